#include "uDvRadioButton.h"

#include <QEvent>

TDvRadioButton::TDvRadioButton(const QString& aText, QWidget* aParent) : QRadioButton(aText, aParent) {
  setAutoExclusive(false);
  setFocusPolicy(Qt::ClickFocus);
  resize(113, 17);
}

void TDvRadioButton::SetChecked(bool aChecked) {
  if (aChecked == theChecked) return;
  theChecked = aChecked;
  // Only the checked button of a group is a tab stop.
  setFocusPolicy(aChecked ? Qt::StrongFocus : Qt::ClickFocus);
  setChecked(aChecked);
  if (!aChecked) return;
  if (parentWidget() != nullptr)
    for (TDvRadioButton* lSibling : parentWidget()->findChildren<TDvRadioButton*>(Qt::FindDirectChildrenOnly))
      if (lSibling != this) lSibling->SetChecked(false);
  if (!theClicksDisabled) emit onClick();
}

void TDvRadioButton::SetAlignment(Qt::AlignmentFlag aAlignment) {
  if (aAlignment == theAlignment) return;
  theAlignment = aAlignment;
  // The text on the left: the button laid out the other way round.
  setLayoutDirection(aAlignment == Qt::AlignLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void TDvRadioButton::nextCheckState() {
  // A click checks; it never unchecks.
  SetChecked(true);
  setChecked(true);
}

bool TDvRadioButton::event(QEvent* aEvent) {
  if (aEvent->type() == QEvent::Shortcut) {
    if (isEnabled() && isVisible()) setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return QRadioButton::event(aEvent);
}

QSize TDvRowHeightDelegate::sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const {
  QSize lSize = QStyledItemDelegate::sizeHint(aOption, aIndex);
  if (theRowHeight > 0) lSize.setHeight(theRowHeight);
  return lSize;
}

TDvListView::TDvListView(QWidget* aParent) : QTreeView(aParent), theDelegate(new TDvRowHeightDelegate(this)) {
  setItemDelegate(theDelegate);
  setRootIsDecorated(false);
}

void TDvListView::SetRowHeight(int aHeight) {
  theDelegate->theRowHeight = aHeight;
  scheduleDelayedItemsLayout();
  viewport()->update();
}

#include "uDvkPageControl.h"

#include <QApplication>
#include <QKeyEvent>

#include <stdexcept>

#include "uDvkThemes.h"

TDvkTabSheet::TDvkTabSheet(QWidget* aParent) : QWidget(aParent) { setAutoFillBackground(!DvkThemesActive()); }

void TDvkTabSheet::SetPageControl(TDvkPageControl* aControl) {
  if (aControl == thePageControl) return;
  if (thePageControl != nullptr) thePageControl->removeWidget(this);
  thePageControl = aControl;
  if (aControl == nullptr) return;
  aControl->addWidget(this);
  // A new sheet joins behind the shown one; the first becomes the shown sheet.
  if (aControl->theActivePage == nullptr) aControl->SetActivePage(this);
  aControl->setCurrentWidget(aControl->theActivePage);
}

int TDvkTabSheet::PageIndex() const { return thePageControl == nullptr ? -1 : thePageControl->indexOf(this); }

void TDvkTabSheet::SetPageIndex(int aIndex) {
  if (thePageControl == nullptr) return;
  if (aIndex < 0 || aIndex >= thePageControl->count()) throw std::out_of_range("Sheet index error");
  TDvkPageControl* lControl = thePageControl;
  TDvkTabSheet* lActive = lControl->theActivePage;
  const QSignalBlocker lQuiet(lControl);
  lControl->removeWidget(this);
  lControl->insertWidget(aIndex, this);
  lControl->setCurrentWidget(lActive);
  lControl->theActiveIndex = lControl->indexOf(lActive);
}

TDvkPageControl::TDvkPageControl(QWidget* aParent) : QStackedWidget(aParent) {
  resize(175, 250);
  setAutoFillBackground(!DvkThemesActive());
  connect(this, &QStackedWidget::widgetRemoved, this, &TDvkPageControl::PageRemoved);
}

TDvkTabSheet* TDvkPageControl::Page(int aIndex) const { return qobject_cast<TDvkTabSheet*>(widget(aIndex)); }

TDvkTabSheet* TDvkPageControl::FindNextPage(const TDvkTabSheet* aCurrent, bool aGoForward) const {
  const int lIndex = aCurrent == nullptr ? -1 : indexOf(aCurrent);
  if (lIndex < 0 || count() == 0) return nullptr;
  return Page((lIndex + (aGoForward ? 1 : count() - 1)) % count());
}

void TDvkPageControl::SelectNextPage(bool aGoForward) { SetActivePage(FindNextPage(theActivePage, aGoForward)); }

void TDvkPageControl::SetActivePage(TDvkTabSheet* aSheet) {
  if (aSheet == nullptr || indexOf(aSheet) < 0 || aSheet == theActivePage) return;
  QWidget* lFocus = QApplication::focusWidget();
  const bool lFocusInside = lFocus != nullptr && isAncestorOf(lFocus);
  theActivePage = aSheet;
  theActiveIndex = indexOf(aSheet);
  setCurrentWidget(aSheet);
  if (lFocusInside) {
    // The first control of the sheet that takes the focus by Tab.
    QWidget* lFirst = nullptr;
    for (QWidget* lChild : aSheet->findChildren<QWidget*>())
      if ((lChild->focusPolicy() & Qt::TabFocus) && lChild->isEnabled() && lChild->isVisibleTo(aSheet)) {
        lFirst = lChild;
        break;
      }
    (lFirst != nullptr ? lFirst : static_cast<QWidget*>(this))->setFocus(Qt::TabFocusReason);
  }
  emit pageChanged();
}

int TDvkPageControl::ActivePageIndex() const { return theActivePage == nullptr ? -1 : indexOf(theActivePage); }

void TDvkPageControl::SetActivePageIndex(int aIndex) {
  if (aIndex >= 0 && aIndex < count()) SetActivePage(Page(aIndex));
}

void TDvkPageControl::PageRemoved(int aIndex) {
  if (aIndex != theActiveIndex) {
    theActiveIndex = ActivePageIndex();
    return;
  }
  // The shown sheet left: the one after it in page order (the first after the last) is shown, quietly.
  theActivePage = count() == 0 ? nullptr : Page(aIndex % count());
  theActiveIndex = ActivePageIndex();
  if (theActivePage != nullptr) setCurrentWidget(theActivePage);
}

void TDvkPageControl::keyPressEvent(QKeyEvent* aEvent) {
  const bool lControl = aEvent->modifiers() & Qt::ControlModifier;
  if (lControl && (aEvent->key() == Qt::Key_Tab || aEvent->key() == Qt::Key_Backtab)) {
    SelectNextPage(aEvent->key() == Qt::Key_Tab && !(aEvent->modifiers() & Qt::ShiftModifier));
    aEvent->accept();
    return;
  }
  QStackedWidget::keyPressEvent(aEvent);
}

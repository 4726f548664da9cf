// A radio button with its own check state and its own exclusion among the radio buttons of one parent; its
// accelerator only moves the focus to it. Beside it a list view whose rows can have a fixed height.
#pragma once

#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeView>

class TDvRadioButton : public QRadioButton {
  Q_OBJECT
 public:
  explicit TDvRadioButton(const QString& aText = QString(), QWidget* aParent = nullptr);

  bool Checked() const { return theChecked; }
  // Checking unchecks the other radio buttons of the same parent and runs onClick (unless clicks are off);
  // unchecking runs nothing.
  void SetChecked(bool aChecked);
  // Text on the right of the button (the default) or on its left.
  void SetAlignment(Qt::AlignmentFlag aAlignment);
  Qt::AlignmentFlag Alignment() const { return theAlignment; }
  void SetClicksDisabled(bool aDisabled) { theClicksDisabled = aDisabled; }

 signals:
  void onClick();

 protected:
  void nextCheckState() override;
  bool event(QEvent* aEvent) override;

 private:
  bool theChecked = false;
  bool theClicksDisabled = false;
  Qt::AlignmentFlag theAlignment = Qt::AlignRight;
};

// Rows of a fixed height when the height is positive, else the measured height.
class TDvRowHeightDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int theRowHeight = 0;
  QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
};

class TDvListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TDvListView(QWidget* aParent = nullptr);
  int RowHeight() const { return theDelegate->theRowHeight; }
  void SetRowHeight(int aHeight);

 private:
  TDvRowHeightDelegate* theDelegate;
};

// A page container without tabs: one of its sheets is shown, switched by the program or by Ctrl+Tab and
// Ctrl+Shift+Tab.
#pragma once

#include <QPointer>
#include <QStackedWidget>

class TDvkPageControl;

class TDvkTabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TDvkTabSheet(QWidget* aParent = nullptr);

  TDvkPageControl* PageControl() const { return thePageControl; }
  // Joins aControl's pages at the end (leaving the previous control), or none for nullptr.
  void SetPageControl(TDvkPageControl* aControl);
  // The sheet's place among the pages, -1 without a page control.
  int PageIndex() const;
  // Moves the sheet; an index past the last raises "Sheet index error".
  void SetPageIndex(int aIndex);
  QString theCaption;
  int theImageIndex = -1;

 private:
  friend class TDvkPageControl;
  TDvkPageControl* thePageControl = nullptr;
};

class TDvkPageControl : public QStackedWidget {
  Q_OBJECT
 public:
  explicit TDvkPageControl(QWidget* aParent = nullptr);

  int PageCount() const { return count(); }
  TDvkTabSheet* Page(int aIndex) const;
  // The sheet after aCurrent (the first after the last) or before it (the last before the first); none when
  // aCurrent is not one of this control's sheets.
  TDvkTabSheet* FindNextPage(const TDvkTabSheet* aCurrent, bool aGoForward) const;
  void SelectNextPage(bool aGoForward);
  TDvkTabSheet* ActivePage() const { return theActivePage; }
  // Shows aSheet; none, a sheet of another control or the shown sheet change nothing. The focus, when it was
  // inside, goes to the first control of the new sheet that takes it.
  void SetActivePage(TDvkTabSheet* aSheet);
  int ActivePageIndex() const;
  // An index outside the pages changes nothing.
  void SetActivePageIndex(int aIndex);

 signals:
  void pageChanged();

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override;

 private:
  friend class TDvkTabSheet;
  void PageRemoved(int aIndex);

  QPointer<TDvkTabSheet> theActivePage;
  int theActiveIndex = -1;
};

#include "uDvkQtAccel.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

class TButtonCaption : public IDvkCaptionTarget {
 public:
  explicit TButtonCaption(QAbstractButton* aButton) : theButton(aButton) {}
  std::string Caption() const override { return theButton->text().toStdString(); }
  void SetCaption(const std::string& aCaption) override { theButton->setText(QString::fromStdString(aCaption)); }
  const void* Identity() const override { return theButton; }

 private:
  QAbstractButton* theButton;
};

class TLabelCaption : public IDvkCaptionTarget {
 public:
  explicit TLabelCaption(QLabel* aLabel) : theLabel(aLabel) {}
  std::string Caption() const override { return theLabel->text().toStdString(); }
  void SetCaption(const std::string& aCaption) override { theLabel->setText(QString::fromStdString(aCaption)); }
  const void* Identity() const override { return theLabel; }

 private:
  QLabel* theLabel;
};

class TActionCaption : public IDvkCaptionTarget {
 public:
  explicit TActionCaption(QAction* aAction) : theAction(aAction) {}
  std::string Caption() const override { return theAction->text().toStdString(); }
  void SetCaption(const std::string& aCaption) override { theAction->setText(QString::fromStdString(aCaption)); }
  bool IsMenuItem() const override { return true; }
  const void* Identity() const override { return theAction; }

 private:
  QAction* theAction;
};

class TTabCaption : public IDvkCaptionTarget {
 public:
  TTabCaption(QTabWidget* aTabs, QWidget* aPage) : theTabs(aTabs), thePage(aPage) {}
  std::string Caption() const override { return theTabs->tabText(theTabs->indexOf(thePage)).toStdString(); }
  void SetCaption(const std::string& aCaption) override {
    theTabs->setTabText(theTabs->indexOf(thePage), QString::fromStdString(aCaption));
  }
  const void* Identity() const override { return thePage; }

 private:
  QTabWidget* theTabs;
  QWidget* thePage;
};

}  // namespace

IDvkCaptionTarget* TDvkQtAccelForm::Own(std::unique_ptr<IDvkCaptionTarget> aTarget) {
  theTargets.push_back(std::move(aTarget));
  return theTargets.back().get();
}

void TDvkQtAccelForm::BuildAccelList(TDvkAccelCharList& aList) {
  theTargets.clear();
  if (theForm == nullptr) return;
  if (QMenuBar* lBar = theForm->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    const auto lAddMenu = [this](const auto& aSelf, const QList<QAction*>& aActions, TDvkAccelCharList& aTo) -> void {
      for (QAction* lAction : aActions) {
        if (lAction->isSeparator()) continue;
        std::unique_ptr<TDvkAccelCharList> lItems;
        if (QMenu* lMenu = lAction->menu()) {
          lItems = std::make_unique<TDvkAccelCharList>();
          aSelf(aSelf, lMenu->actions(), *lItems);
        }
        aTo.AddComp(Own(std::make_unique<TActionCaption>(lAction)), std::move(lItems));
      }
    };
    lAddMenu(lAddMenu, lBar->actions(), aList);
  }
  AddChildren(theForm, aList);
}

void TDvkQtAccelForm::AddPages(QWidget* aPages, TDvkAccelCharList& aList) {
  auto* lTabs = qobject_cast<QTabWidget*>(aPages);
  auto* lStack = qobject_cast<QStackedWidget*>(aPages);
  const int lCount = lTabs != nullptr ? lTabs->count() : lStack->count();
  for (int i = 0; i < lCount; ++i) {
    QWidget* lPage = lTabs != nullptr ? lTabs->widget(i) : lStack->widget(i);
    auto lItems = std::make_unique<TDvkAccelCharList>();
    AddChildren(lPage, *lItems);
    aList.AddComp(lTabs != nullptr ? Own(std::make_unique<TTabCaption>(lTabs, lPage)) : nullptr, std::move(lItems));
  }
}

void TDvkQtAccelForm::AddChildren(QWidget* aParent, TDvkAccelCharList& aList) {
  for (QWidget* lChild : aParent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Windows of their own (dialogs, pop-ups) are not seen with the form.
    if (lChild->isWindow() || qobject_cast<QMenuBar*>(lChild) != nullptr) continue;
    if (qobject_cast<QTabWidget*>(lChild) != nullptr || qobject_cast<QStackedWidget*>(lChild) != nullptr) {
      AddPages(lChild, aList);
      continue;
    }
    auto* lLabel = qobject_cast<QLabel*>(lChild);
    if (lLabel != nullptr && lLabel->buddy() != nullptr) {
      aList.AddComp(Own(std::make_unique<TLabelCaption>(lLabel)));
    } else if (auto* lButton = qobject_cast<QAbstractButton*>(lChild);
               lButton != nullptr && qobject_cast<QLineEdit*>(lChild->parentWidget()) == nullptr) {
      aList.AddComp(Own(std::make_unique<TButtonCaption>(lButton)));
    }
    AddChildren(lChild, aList);
  }
}

TDvkAutoAccelManagerQt::TDvkAutoAccelManagerQt(QWidget* aForm)
    : QObject(aForm), theWatched(aForm), theForm(aForm), theManager(theForm) {
  aForm->installEventFilter(this);
}

bool TDvkAutoAccelManagerQt::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched != theWatched) return false;
  // The form handles the event first; the recalculation follows.
  const bool lShow = aEvent->type() == QEvent::Show || aEvent->type() == QEvent::Hide;
  const bool lOwn = aEvent->type() >= QEvent::User && aEvent->type() <= QEvent::MaxUser;
  if (!lShow && !lOwn) return false;
  static_cast<QObject*>(theWatched)->event(aEvent);
  if (lShow) {
    theManager.FormEvent(TDvkFormEvent::feShowWindow);
  } else {
    theManager.FormEvent(TDvkFormEvent::feMessage, static_cast<std::uint32_t>(aEvent->type()));
  }
  // Handled here: the form has had it already.
  return true;
}

// The accelerator manager on a Qt form: the form's menu bar and controls as captions (pages of stacked and tab
// widgets as lists of their own), recalculated after the form is shown or hidden, or on an event type of its own.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "uDvkAutoAccelManager.h"

// The captions of aForm's menu bar and controls, their targets owned by the form adapter while a list is built.
class TDvkQtAccelForm : public IDvkAccelForm {
 public:
  explicit TDvkQtAccelForm(QWidget* aForm) : theForm(aForm) {}
  void BuildAccelList(TDvkAccelCharList& aList) override;

 private:
  void AddChildren(QWidget* aParent, TDvkAccelCharList& aList);
  void AddPages(QWidget* aPages, TDvkAccelCharList& aList);
  IDvkCaptionTarget* Own(std::unique_ptr<IDvkCaptionTarget> aTarget);

  QPointer<QWidget> theForm;
  std::vector<std::unique_ptr<IDvkCaptionTarget>> theTargets;
};

class TDvkAutoAccelManagerQt : public QObject {
  Q_OBJECT
 public:
  explicit TDvkAutoAccelManagerQt(QWidget* aForm);

  TDvkAutoAccelManager& Manager() { return theManager; }
  // The event type that recalculates under acCustomMessage.
  void SetCustomEvent(QEvent::Type aType) { theManager.theCustomMessage = static_cast<std::uint32_t>(aType); }
  void IgnoreControl(const QWidget* aControl) { theManager.theIgnoreControls.push_back(aControl); }
  void CalcAccelerators() { theManager.CalcAccelerators(); }

 protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  QWidget* theWatched;
  TDvkQtAccelForm theForm;
  TDvkAutoAccelManager theManager;
};

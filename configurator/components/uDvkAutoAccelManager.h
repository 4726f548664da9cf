// Gives a form's captions unique accelerators by itself, when the form is shown or on a message of the form's
// own, or when asked; letters and controls can be kept out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uDvkAccelChars.h"

// The form whose captions the manager handles: it fills a list with its menu, then its controls.
class IDvkAccelForm {
 public:
  virtual ~IDvkAccelForm() = default;
  virtual void BuildAccelList(TDvkAccelCharList& aList) = 0;
};

enum class TDvkAutoCalcEvent { acNone, acShow, acCustomMessage };

// What reached the form: it was shown or hidden, or a message of the form's own came.
enum class TDvkFormEvent { feShowWindow, feMessage };

// The letter set without the characters of aExclude ("a"-"z" taken as capitals; characters outside "0"-"Z" do
// nothing).
TDvkLetters DvkUsableLetters(const std::string& aExclude);

class TDvkAutoAccelManager {
 public:
  explicit TDvkAutoAccelManager(IDvkAccelForm& aForm) : theForm(aForm) {}

  TDvkAutoCalcEvent theAutoCalcOnEvent = TDvkAutoCalcEvent::acNone;
  std::uint32_t theCustomMessage = 0;
  std::string theExcludeLetters;
  // Controls whose captions are left alone, by the identity of their caption targets.
  std::vector<const void*> theIgnoreControls;

  // Recalculates every accelerator of the form now.
  void CalcAccelerators();
  // Called after the form handled aEvent (aMessage for feMessage): recalculates when the event is the chosen one.
  // True when it did.
  bool FormEvent(TDvkFormEvent aEvent, std::uint32_t aMessage = 0);

 private:
  IDvkAccelForm& theForm;
};

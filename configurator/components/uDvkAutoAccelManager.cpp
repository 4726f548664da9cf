#include "uDvkAutoAccelManager.h"

TDvkLetters DvkUsableLetters(const std::string& aExclude) {
  TDvkLetters lLetters = DvkAllLetters();
  for (char lChar : aExclude) {
    if (lChar >= 'a' && lChar <= 'z') lChar = static_cast<char>(lChar - 'a' + 'A');
    if (lChar >= '0' && lChar <= 'Z') lLetters[static_cast<std::size_t>(lChar - '0')] = false;
  }
  return lLetters;
}

void TDvkAutoAccelManager::CalcAccelerators() {
  TDvkAccelCharList lList;
  theForm.BuildAccelList(lList);
  for (const void* lControl : theIgnoreControls) lList.ExcludeControl(lControl);
  lList.CalcCaptions(DvkUsableLetters(theExcludeLetters), true);
}

bool TDvkAutoAccelManager::FormEvent(TDvkFormEvent aEvent, std::uint32_t aMessage) {
  const bool lCalc = (aEvent == TDvkFormEvent::feShowWindow && theAutoCalcOnEvent == TDvkAutoCalcEvent::acShow) ||
                     (aEvent == TDvkFormEvent::feMessage && aMessage == theCustomMessage &&
                      theAutoCalcOnEvent == TDvkAutoCalcEvent::acCustomMessage);
  if (lCalc) CalcAccelerators();
  return lCalc;
}

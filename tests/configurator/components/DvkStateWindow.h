// A container for language-aware controls in tests: its state and language are set by the test, and it counts how
// often a control asked it to rebuild its key texts.
#pragma once

#include "uDvkDvLabel.h"

struct TDvkStateWindow : IDvkStateControl {
  TDvkState State() const override { return theState; }
  const IDvkLangSource* Lang() const override { return theLang; }
  const IDvkUserSource* User() const override { return theLang; }
  void KeyTextsChanged() override { ++theRebuilds; }
  TDvkState theState = sBrowse;
  const TDvkLang* theLang = nullptr;
  int theRebuilds = 0;
};

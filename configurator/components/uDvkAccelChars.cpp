#include "uDvkAccelChars.h"

#include <algorithm>

namespace {

bool IsBlankOrControl(char aChar) { return static_cast<unsigned char>(aChar) <= ' ' || aChar == '\x7F'; }

bool IsBlank(const std::string& aText) { return std::all_of(aText.begin(), aText.end(), IsBlankOrControl); }

// The number of characters of UTF-8 text.
std::size_t Length(const std::string& aText) {
  return static_cast<std::size_t>(std::count_if(
      aText.begin(), aText.end(), [](char aChar) { return (static_cast<unsigned char>(aChar) & 0xC0) != 0x80; }));
}

using TCounters = std::array<int, 43>;

// Every eligible character of the work captions counted, repeats again; each entry's count of distinct free ones.
TCounters CountLetters(const std::vector<TCompCapt*>& aWork, const TDvkLetters& aLetters,
                       const std::vector<TDvkLetters>& aListLetters) {
  TCounters lCounters{};
  for (std::size_t i = 0; i < aWork.size(); ++i) {
    TDvkLetters lSeen{};
    int lDistinct = 0;
    for (const char lChar : aWork[i]->Text()) {
      const int lIndex = DvkLetterIndex(lChar);
      if (lIndex < 0) continue;
      ++lCounters[static_cast<std::size_t>(lIndex)];
      const auto lAt = static_cast<std::size_t>(lIndex);
      if (!lSeen[lAt] && aLetters[lAt] && aListLetters[i][lAt]) ++lDistinct;
      lSeen[lAt] = true;
    }
    aWork[i]->SetLetterCount(lDistinct);
  }
  return lCounters;
}

}  // namespace

TDvkLetters DvkAllLetters() {
  TDvkLetters lLetters;
  lLetters.fill(true);
  return lLetters;
}

std::string DvkStripAccelMarks(const std::string& aCaption) {
  std::string lText;
  for (std::size_t i = 0; i < aCaption.size(); ++i) {
    if (aCaption[i] == '&') {
      if (++i == aCaption.size()) break;
    }
    lText += aCaption[i];
  }
  return lText;
}

int DvkLetterIndex(char aChar) {
  const char lUpper = aChar >= 'a' && aChar <= 'z' ? static_cast<char>(aChar - 'a' + 'A') : aChar;
  if (lUpper >= '0' && lUpper <= '9') return lUpper - '0';
  if (lUpper >= 'A' && lUpper <= 'Z') return lUpper - '0';
  return -1;
}

TCompCapt::TCompCapt(TDvkAccelCharList* aParent, IDvkCaptionTarget* aTarget, std::unique_ptr<TDvkAccelCharList> aItems)
    : theParent(aParent), theItems(std::move(aItems)), theTarget(aTarget) {
  if (theItems) theItems->theParent = this;
  // The whole caption is kept, however long.
  if (theTarget != nullptr) theText = DvkStripAccelMarks(theTarget->Caption());
}

std::string TCompCapt::Caption() const {
  std::string lCaption;
  for (std::size_t i = 0; i < theText.size(); ++i) {
    if (i == theAccel) lCaption += '&';
    if (theText[i] == '&') lCaption += '&';
    lCaption += theText[i];
  }
  return lCaption;
}

void TCompCapt::ApplyCaption() {
  // An excluded caption and everything below it stay as they are.
  if (theTarget != nullptr && theParent->IsExcluded(theTarget)) return;
  if (theTarget != nullptr) theTarget->SetCaption(Caption());
  if (theItems) theItems->ApplyCaptions();
}

std::size_t TDvkAccelCharList::AddComp(IDvkCaptionTarget* aTarget, std::unique_ptr<TDvkAccelCharList> aItems) {
  theItems.push_back(std::make_unique<TCompCapt>(this, aTarget, std::move(aItems)));
  return theItems.size() - 1;
}

void TDvkAccelCharList::Clear() {
  theItems.clear();
  theExclude.clear();
}

bool TDvkAccelCharList::IsExcluded(const IDvkCaptionTarget* aTarget) const {
  for (const TDvkAccelCharList* lList = this; lList != nullptr;
       lList = lList->theParent != nullptr ? lList->theParent->Parent() : nullptr)
    if (std::find(lList->theExclude.begin(), lList->theExclude.end(), aTarget->Identity()) != lList->theExclude.end())
      return true;
  return false;
}

void TDvkAccelCharList::SetLettersBelow(const TDvkLetters& aLetters) {
  theLetters = aLetters;
  for (const auto& lItem : theItems)
    if (lItem->Items() != nullptr) lItem->Items()->SetLettersBelow(aLetters);
}

void TDvkAccelCharList::MarkUsedBelow(int aLetter) {
  theLetters[static_cast<std::size_t>(aLetter)] = false;
  for (const auto& lItem : theItems)
    if (lItem->Items() != nullptr) lItem->Items()->MarkUsedBelow(aLetter);
}

void TDvkAccelCharList::CollectWork(std::vector<TCompCapt*>& aWork) const {
  for (const auto& lItem : theItems) {
    if (lItem->Component() != nullptr && IsExcluded(lItem->Component())) continue;
    if (lItem->Component() != nullptr && !IsBlank(lItem->Text())) aWork.push_back(lItem.get());
    const bool lMenu = lItem->Component() != nullptr && lItem->Component()->IsMenuItem();
    if (lItem->Items() != nullptr && !lMenu) lItem->Items()->CollectWork(aWork);
  }
}

void TDvkAccelCharList::CalcCaptions(const TDvkLetters& aLetters, bool aApply) {
  SetLettersBelow(aLetters);
  std::vector<TCompCapt*> lWork;
  CollectWork(lWork);
  while (!lWork.empty()) {
    std::vector<TDvkLetters> lListLetters;
    for (const TCompCapt* lEntry : lWork) lListLetters.push_back(lEntry->Parent()->theLetters);
    const TCounters lCounters = CountLetters(lWork, aLetters, lListLetters);
    const auto lFirst = std::min_element(lWork.begin(), lWork.end(), [](const TCompCapt* aA, const TCompCapt* aB) {
      if (aA->LetterCount() != aB->LetterCount()) return aA->LetterCount() < aB->LetterCount();
      return Length(aA->Text()) < Length(aB->Text());
    });
    TCompCapt& lEntry = **lFirst;
    TDvkAccelCharList& lList = *lEntry.Parent();
    std::size_t lChosen = TCompCapt::NoAccel;
    for (std::size_t i = 0; i < lEntry.Text().size(); ++i) {
      const int lIndex = DvkLetterIndex(lEntry.Text()[i]);
      if (lIndex < 0 || !lList.theLetters[static_cast<std::size_t>(lIndex)]) continue;
      if (lChosen == TCompCapt::NoAccel ||
          lCounters[static_cast<std::size_t>(lIndex)] <
              lCounters[static_cast<std::size_t>(DvkLetterIndex(lEntry.Text()[lChosen]))])
        lChosen = i;
    }
    if (lChosen != TCompCapt::NoAccel) {
      const int lIndex = DvkLetterIndex(lEntry.Text()[lChosen]);
      lList.MarkUsedBelow(lIndex);
      for (TCompCapt* lUp = lList.theParent; lUp != nullptr; lUp = lUp->Parent()->theParent)
        lUp->Parent()->theLetters[static_cast<std::size_t>(lIndex)] = false;
      lEntry.SetAccelPosition(lChosen);
      // Only this caption: the lists below are written as their own captions are chosen.
      if (aApply) lEntry.Component()->SetCaption(lEntry.Caption());
    }
    if (lEntry.Component()->IsMenuItem() && lEntry.Items() != nullptr) lEntry.Items()->CalcMenuItems(aApply);
    lWork.erase(lFirst);
  }
}

void TDvkAccelCharList::CalcMenuItems(bool aApply) {
  TDvkLetters lLetters = DvkAllLetters();
  for (const auto& lItem : theItems) {
    const std::string& lText = lItem->Text();
    for (std::size_t i = 0; i < lText.size(); ++i) {
      const int lIndex = DvkLetterIndex(lText[i]);
      if (lIndex < 0 || !lLetters[static_cast<std::size_t>(lIndex)]) continue;
      lLetters[static_cast<std::size_t>(lIndex)] = false;
      lItem->SetAccelPosition(i);
      if (aApply && lItem->Component() != nullptr) lItem->Component()->SetCaption(lItem->Caption());
      break;
    }
  }
  for (const auto& lItem : theItems)
    if (lItem->Items() != nullptr) lItem->Items()->CalcMenuItems(aApply);
}

void TDvkAccelCharList::ApplyCaptions() {
  for (const auto& lItem : theItems) lItem->ApplyCaption();
}

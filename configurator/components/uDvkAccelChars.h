// Unique keyboard accelerators for the captions of a form: the captions are collected into a tree of lists that
// mirrors the form (pages and submenus become nested lists), stripped of their marks, given one character each so
// that no two captions seen together share one, and written back with "&" before it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A control or menu item whose caption takes an accelerator; captions carry "&" marks, "&&" for a literal "&".
class IDvkCaptionTarget {
 public:
  virtual ~IDvkCaptionTarget() = default;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& aCaption) = 0;
  // Menu items get their letters per submenu, apart from the controls.
  virtual bool IsMenuItem() const { return false; }
  // What the exclusion lists name: the control or menu item behind the caption.
  virtual const void* Identity() const { return this; }
};

// The characters "0" to "Z" (codes 48 to 90); true is free. Only the digits and capitals are ever chosen.
using TDvkLetters = std::array<bool, 43>;

TDvkLetters DvkAllLetters();
// The caption's text without its accelerator marks: "&" is dropped and the character after it kept, so "&&" reads
// as one "&".
std::string DvkStripAccelMarks(const std::string& aCaption);
// The index of aChar in a letter set when it can be an accelerator ("a"-"z" folded to capitals), else -1.
int DvkLetterIndex(char aChar);

class TDvkAccelCharList;

// One caption of a list: its target (none for a group of pages without a caption), its text and the position of
// the chosen accelerator, and the nested list of its pages or submenu.
class TCompCapt {
 public:
  static constexpr std::size_t NoAccel = std::string::npos;

  TCompCapt(TDvkAccelCharList* aParent, IDvkCaptionTarget* aTarget, std::unique_ptr<TDvkAccelCharList> aItems);

  IDvkCaptionTarget* Component() const { return theTarget; }
  TDvkAccelCharList* Items() const { return theItems.get(); }
  TDvkAccelCharList* Parent() const { return theParent; }
  // The text without marks, and where its accelerator goes.
  const std::string& Text() const { return theText; }
  std::size_t AccelPosition() const { return theAccel; }
  // The caption to write back: "&" before the chosen character, every other "&" doubled.
  std::string Caption() const;
  void SetAccelPosition(std::size_t aPosition) { theAccel = aPosition; }
  int LetterCount() const { return theLetterCount; }
  void SetLetterCount(int aCount) { theLetterCount = aCount; }

  // Writes the caption to the target, then the nested list's captions; nothing for an excluded target.
  void ApplyCaption();

 private:
  TDvkAccelCharList* theParent;
  std::unique_ptr<TDvkAccelCharList> theItems;
  IDvkCaptionTarget* theTarget;
  std::string theText;
  std::size_t theAccel = NoAccel;
  int theLetterCount = 0;
};

class TDvkAccelCharList {
 public:
  TDvkAccelCharList() = default;
  TDvkAccelCharList(const TDvkAccelCharList&) = delete;
  TDvkAccelCharList& operator=(const TDvkAccelCharList&) = delete;

  // Adds the caption of aTarget with the nested list aItems (pages or a submenu); returns its index.
  std::size_t AddComp(IDvkCaptionTarget* aTarget, std::unique_ptr<TDvkAccelCharList> aItems = nullptr);
  std::size_t Count() const { return theItems.size(); }
  TCompCapt& Item(std::size_t aIndex) const { return *theItems[aIndex]; }
  TCompCapt* Parent() const { return theParent; }
  void Clear();

  // A control left alone (by the identity of its caption target), here and in every list below.
  void ExcludeControl(const void* aControl) { theExclude.push_back(aControl); }
  void ExcludeControl(const IDvkCaptionTarget* aTarget) { theExclude.push_back(aTarget->Identity()); }
  void ClearExcludeList() { theExclude.clear(); }

  // Chooses the accelerators of the controls among aLetters (menu items per submenu); with aApply each caption
  // is written as soon as it is chosen.
  void CalcCaptions(const TDvkLetters& aLetters, bool aApply);
  void CalcCaptionsUsingAllLetters(bool aApply) { CalcCaptions(DvkAllLetters(), aApply); }
  // Menu items: the first free character of each caption, every submenu with all characters free again.
  void CalcMenuItems(bool aApply);
  void ApplyCaptions();

 private:
  friend class TCompCapt;
  bool IsExcluded(const IDvkCaptionTarget* aTarget) const;
  void SetLettersBelow(const TDvkLetters& aLetters);
  void MarkUsedBelow(int aLetter);
  void CollectWork(std::vector<TCompCapt*>& aWork) const;

  TCompCapt* theParent = nullptr;
  std::vector<std::unique_ptr<TCompCapt>> theItems;
  TDvkLetters theLetters = DvkAllLetters();
  std::vector<const void*> theExclude;
};

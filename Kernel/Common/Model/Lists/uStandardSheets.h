// The standard sheets of one material: an ordered list that numbers new entries from 1 and reports additions
// and removals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Lists/uIStandardSheets.h"
#include "Model/Events/uStandardSheetChangeEvent.h"
#include "uZrIndexedList.h"

class TStandardSheets : public IStandardSheets {
 public:
  TStandardSheets() = default;
  // Copies of aOther's entries in order, keeping their new temporary ids; events without subscribers.
  explicit TStandardSheets(const IStandardSheets& aOther);
  TStandardSheets(const TStandardSheets& aOther) : TStandardSheets(static_cast<const IStandardSheets&>(aOther)) {}
  TStandardSheets& operator=(const TStandardSheets&) = delete;

  void Assign(const IStandardSheets& aOther) override;
  void Clear() override;
  void Add(const std::shared_ptr<IStandardSheet>& aStandardSheet) override;
  void DeleteByIndex(int32_t aIndex) override;
  void Remove(const std::shared_ptr<IStandardSheet>& aStandardSheet) override;
  int32_t IndexOf(const std::shared_ptr<IStandardSheet>& aStandardSheet) const override;
  std::shared_ptr<IStandardSheet> FindMatching(uint32_t aLength, uint32_t aWidth, TOrnament aOrnament, uint32_t aWest,
                                               uint32_t aNorth, uint32_t aEast, uint32_t aSouth) const override;
  std::shared_ptr<IStandardSheet> FindMatchingAnyOrnament(uint32_t aLength, uint32_t aWidth, uint32_t aWest,
                                                          uint32_t aNorth, uint32_t aEast,
                                                          uint32_t aSouth) const override;
  bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IStandardSheet>& aExcept) const override;
  int32_t Count() const override { return theList.Count(); }
  std::shared_ptr<IStandardSheet> Items(int32_t aIndex) const override;
  IStandardSheetChangeEvent& GetOnAdd() override { return theOnAdd; }
  IStandardSheetChangeEvent& GetOnRemove() override { return theOnRemove; }

 private:
  std::shared_ptr<IStandardSheet> Find(uint32_t aLength, uint32_t aWidth, const TOrnament* aOrnament, uint32_t aWest,
                                       uint32_t aNorth, uint32_t aEast, uint32_t aSouth) const;

  TZrIndexedList<std::shared_ptr<IStandardSheet>> theList;
  TStandardSheetChangeEvent theOnAdd;
  TStandardSheetChangeEvent theOnRemove;
};

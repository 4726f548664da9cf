// The defects or holes of a stock item (or the holes of a waste region): an ordered list that reports every
// entry added or removed through its OnAdd and OnRemove.
#pragma once

#include <vector>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Model/Events/uSheetDefectChangeEvent.h"
#include "uZrIndexedList.h"

class TSheetDefects : public ISheetDefects {
 public:
  TSheetDefects() = default;
  // New defects, each a copy of the corresponding entry of aOther, and new events; nothing is invoked.
  explicit TSheetDefects(const ISheetDefects& aOther);
  TSheetDefects(const TSheetDefects& aOther) : TSheetDefects(static_cast<const ISheetDefects&>(aOther)) {}
  TSheetDefects& operator=(const TSheetDefects&) = delete;

  void Assign(const ISheetDefects& aOther) override;
  void Clear() override;
  void Add(const std::shared_ptr<ISheetDefect>& aDefect) override;
  void Delete(int32_t aIndex) override;
  void Remove(const std::shared_ptr<ISheetDefect>& aDefect) override;
  int32_t IndexOf(const std::shared_ptr<ISheetDefect>& aDefect) const override;
  std::shared_ptr<ISheetDefect> Find(uint32_t aPosX, uint32_t aPosY, uint32_t aLength, uint32_t aWidth) const override;
  int32_t GetCount() const override { return theList.Count(); }
  std::shared_ptr<ISheetDefect> GetItems(int32_t aIndex) const override;

  ISheetDefectChangeEvent& GetOnAdd() override { return theOnAdd; }
  ISheetDefectChangeEvent& GetOnRemove() override { return theOnRemove; }

 private:
  TZrIndexedList<std::shared_ptr<ISheetDefect>> theList;
  TSheetDefectChangeEvent theOnAdd;
  TSheetDefectChangeEvent theOnRemove;
};

// The owning list of the input pieces of an "ostra" run.
#pragma once

#include <cstdint>
#include <memory>

#include "Ostra/Model/uKvOstraPiece.h"
#include "uZrIndexedList.h"

class TKvOstraPieces {
 public:
  TKvOstraPieces() = default;
  // A copy of every piece of aOther, in order.
  TKvOstraPieces(const TKvOstraPieces& aOther);
  TKvOstraPieces& operator=(const TKvOstraPieces&) = delete;

  // Frees the pieces held and takes copies of aOther's, in order.
  void Assign(const TKvOstraPieces& aOther);
  std::int32_t Add(std::unique_ptr<TKvOstraPiece> aPiece);
  void Clear() { theItems.Clear(); }
  std::int32_t Count() const { return theItems.Count(); }
  // EArgumentOutOfRangeException for an index outside the list.
  TKvOstraPiece* GetItem(std::int32_t aIndex) const { return theItems.At(aIndex).get(); }
  TKvOstraPiece* operator[](std::int32_t aIndex) const { return GetItem(aIndex); }

 private:
  TZrIndexedList<std::unique_ptr<TKvOstraPiece>> theItems;
};

// The owning list of the belts that one roll layout places.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Model/uKvVelmarPiece.h"

class TKvVelmarPieces {
 public:
  TKvVelmarPiece& Add(std::unique_ptr<TKvVelmarPiece> aPiece);
  int Count() const { return static_cast<int>(theItems.size()); }
  TKvVelmarPiece& operator[](int aIndex) const { return *theItems.at(static_cast<std::size_t>(aIndex)); }
  // Sum of the effective area (or count) of each piece times its quantity.
  std::int64_t TotalField() const;
  int TotalQuantity() const;

 private:
  std::vector<std::unique_ptr<TKvVelmarPiece>> theItems;
};

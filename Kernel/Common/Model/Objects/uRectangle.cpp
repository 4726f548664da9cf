/*
 * Changes the four sides through one helper that fires only for a differing value, while Assign
 * brackets all four in one update.
 */
#include "Model/Objects/uRectangle.h"

TRectangle::TRectangle(const IRectangle& aOther) { Assign(aOther); }

void TRectangle::SetSide(std::int32_t& aSide, std::int32_t aValue) {
  if (aSide == aValue) return;
  aSide = aValue;
  theChange.DoChange(this);
}

void TRectangle::Assign(const IRectangle& aOther) {
  BeginUpdate();
  try {
    SetNorth(aOther.GetNorth());
    SetSouth(aOther.GetSouth());
    SetWest(aOther.GetWest());
    SetEast(aOther.GetEast());
  } catch (...) {
    // Keeps the update calls paired when a getter throws.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

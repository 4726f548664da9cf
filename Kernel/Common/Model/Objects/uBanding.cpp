#include "Model/Objects/uBanding.h"

TBanding::TBanding(const IBanding& aOther) { Assign(aOther); }

void TBanding::SetSide(std::shared_ptr<IBand>& aSide, const std::shared_ptr<IBand>& aValue) {
  if (aSide == aValue) return;
  aSide = aValue;
  theChange.DoChange(this);
}

void TBanding::Assign(const IBanding& aOther) {
  BeginUpdate();
  try {
    SetNorth(aOther.GetNorth());
    SetSouth(aOther.GetSouth());
    SetWest(aOther.GetWest());
    SetEast(aOther.GetEast());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

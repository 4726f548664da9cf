#include "Model/Objects/uSheetDefect.h"

TSheetDefect::TSheetDefect(const ISheetDefect& aOther)
    : thePosX(aOther.GetPosX()),
      thePosY(aOther.GetPosY()),
      theLength(aOther.GetLength()),
      theWidth(aOther.GetWidth()) {}

void TSheetDefect::SetValue(uint32_t& aField, uint32_t aValue) {
  if (aField == aValue) return;
  aField = aValue;
  theChange.DoChange(this);
}

void TSheetDefect::SetPosX(uint32_t aValue) { SetValue(thePosX, aValue); }
void TSheetDefect::SetPosY(uint32_t aValue) { SetValue(thePosY, aValue); }
void TSheetDefect::SetLength(uint32_t aValue) { SetValue(theLength, aValue); }
void TSheetDefect::SetWidth(uint32_t aValue) { SetValue(theWidth, aValue); }

void TSheetDefect::Assign(const ISheetDefect& aOther) {
  BeginUpdate();
  SetPosX(aOther.GetPosX());
  SetPosY(aOther.GetPosY());
  SetLength(aOther.GetLength());
  SetWidth(aOther.GetWidth());
  EndUpdate();
}

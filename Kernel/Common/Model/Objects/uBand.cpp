#include "Model/Objects/uBand.h"

namespace {

TKvTemporaryIds theTemporaryIds;

}  // namespace

TBand::TBand() : theId(theTemporaryIds.Next()) {}

TBand::TBand(const IBand& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theWidth(aOther.GetWidth()),
      theMaxMaterialThickness(aOther.GetMaxMaterialThickness()),
      theThickness(aOther.GetThickness()),
      theSurplus(aOther.GetSurplus()),
      thePreviewColor(aOther.GetPreviewColor()) {}

void TBand::SetId(std::int64_t aValue) {
  if (theId == aValue) return;
  const std::int64_t lOldId = theId;
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

std::shared_ptr<IBand> TBand::Clone() const { return std::make_shared<TBand>(*this); }

void TBand::Assign(const IBand& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetWidth(aOther.GetWidth());
    SetMaxMaterialThickness(aOther.GetMaxMaterialThickness());
    SetThickness(aOther.GetThickness());
    SetSurplus(aOther.GetSurplus());
    SetPreviewColor(aOther.GetPreviewColor());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

/*
 * Creates edge bands, searches them and keeps their names distinct within one repository. A name
 * counts as taken only when title, width and thickness all match, so one title can serve several
 * sizes. The title searches walk List() from the front and build on one another: the fixing check
 * uses the plain check first and then FindUniqueName, which in turn asks FindByTitle. The
 * in-memory repository refuses the history and material-band calls by throwing.
 */
#include "Model/Lists/uBands.h"

#include "Model/Objects/uBand.h"

namespace {

bool SameTechnical(const IBand& aLeft, const IBand& aRight) {
  return aLeft.GetWidth() == aRight.GetWidth() && aLeft.GetMaxMaterialThickness() == aRight.GetMaxMaterialThickness() &&
         aLeft.GetThickness() == aRight.GetThickness() && aLeft.GetSurplus() == aRight.GetSurplus();
}

bool HasNameKey(const IBand& aBand, const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) {
  return aBand.GetTitle() == aTitle && aBand.GetWidth() == aWidth && aBand.GetThickness() == aThickness;
}

}  // namespace

std::shared_ptr<IBand> TBandsBase::CreateBand() { return std::make_shared<TBand>(); }

// Bands have no second group of figures to compare, so the last predicate accepts whatever band it
// is given; devices compare their costs there.
std::shared_ptr<IBand> TBandsBase::FindDuplicate(const std::shared_ptr<IBand>& aBand, bool aByTitle) const {
  return KvFindScoredDuplicate(
      List(), aBand, aByTitle, [&](const std::shared_ptr<IBand>& aHeld) { return SameTechnical(*aHeld, *aBand); },
      [](const std::shared_ptr<IBand>&) { return true; });
}

std::shared_ptr<IBand> TBandsBase::FindByTitle(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const {
  for (const auto& lBand : List())
    if (HasNameKey(*lBand, aTitle, aWidth, aThickness)) return lBand;
  return nullptr;
}

std::string TBandsBase::FindUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const {
  return KvFindUniqueName(
      aTitle, [&](const std::string& aCandidate) { return FindByTitle(aCandidate, aWidth, aThickness) != nullptr; });
}

bool TBandsBase::CheckUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness,
                                 const std::shared_ptr<IBand>& aExcept) const {
  for (const auto& lBand : List())
    if (lBand != aExcept && HasNameKey(*lBand, aTitle, aWidth, aThickness)) return false;
  return true;
}

// The result describes the title as it was on entry: false with aFix set means the band has since
// been renamed. The band is passed as its own exception, so it does not clash with itself when
// already listed.
bool TBandsBase::CheckUniqueName(const std::shared_ptr<IBand>& aBand, bool aFix) {
  if (!aBand) throw EArgumentNilException("aBand");
  const uint32_t lWidth = aBand->GetWidth();
  const uint32_t lThickness = aBand->GetThickness();
  const bool lResult = CheckUniqueName(aBand->GetTitle(), lWidth, lThickness, aBand);
  if (!lResult && aFix) aBand->SetTitle(FindUniqueName(aBand->GetTitle(), lWidth, lThickness));
  return lResult;
}

void TBandsMemory::AddMaterialBandToHistory(const std::shared_ptr<IMaterial>&, const std::shared_ptr<IBand>&) {
  throw ENotSupportedException("History is not supported!");
}

std::shared_ptr<IBands> TBandsMemory::LoadMaterialBandsFromHistory(const std::shared_ptr<IMaterial>&, int32_t) {
  throw ENotSupportedException("History is not supported!");
}

std::shared_ptr<IBands> TBandsMemory::LoadMaterialBands(const std::shared_ptr<IMaterial>&) {
  throw ENotSupportedException("Not supported!");
}

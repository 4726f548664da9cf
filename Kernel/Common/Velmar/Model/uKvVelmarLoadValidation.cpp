/*
 * Refuses settings, materials, stock items and pieces that the velmar layout could not honour, at
 * the moment each is validated. VelmarJsonLoadValidator first checks the shape of the JSON, then,
 * for an entity whose material uses velmar, builds the layout model's records from it and passes
 * them to the validators of uKvVelmarInput. The records are dropped afterwards; what counts is
 * whether something raises. A piece is checked with its material's splice settings as defaults,
 * and its refusals name a stock item when a matching one is found.
 */
#include "Velmar/Model/uKvVelmarLoadValidation.h"

#include <string>

#include <fmt/printf.h>

#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Interfaces/uIKvProjectData.h"
#include "Settings/uKvGlobalConfig.h"
#include "Velmar/Model/uKvVelmarConfigRecords.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarJsonValidation.h"
#include "uZrExceptions.h"

namespace {

// The caller has made sure that the material exists and uses velmar. It may have no device, in
// which case the device builder receives null.
void CheckMaterial(const IMaterial& aMaterial) {
  const TVelmarMaterialConfig lMaterial = BuildVelmarMaterialConfig(&aMaterial, KvGlobalConfig());
  (void)BuildVelmarDeviceConfig(aMaterial.GetDevice().get());
  ValidateReuseWasteBounds(lMaterial.Reusable);
  ValidateCutExcess(aMaterial.GetCutExcess());
  ValidateKerf(lMaterial.Kerf);
  // With an empty list of pieces only the material's own allowances are checked; the pieces follow
  // one by one in CheckPiece.
  ValidateSpliceSettings(lMaterial, TKvVelmarPieces());
}

void CheckStock(const std::shared_ptr<ISheet>& aSheet) {
  // Not null here, because MaterialUsesVelmar returns false for a missing material and the caller
  // tests that first.
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  const TVelmarRollConfig lRoll = BuildVelmarRollConfig(aSheet);
  ValidateRollEdging(lRoll, BuildVelmarMaterialConfig(lMaterial.get(), KvGlobalConfig()),
                     BuildVelmarDeviceConfig(lMaterial->GetDevice().get()));
}

// The stock item on which a piece is checked: the first one of its material that is already read (the stock is
// read before the pieces), so that a refusal names where the piece would have been planned. Without one the piece
// is named alone.
std::string PieceContext(const IFormat& aFormat) {
  const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial();
  const IKvProjectData* lModule = KvProjectData();
  // Without a material, a project or a stock list the search is skipped and the context is just
  // "piece 7".
  if (lMaterial && lModule != nullptr && lModule->Sheets()) {
    const ISheets& lSheets = *lModule->Sheets();
    for (std::int32_t i = 0; i < lSheets.GetCount(); ++i) {
      const std::shared_ptr<ISheet> lSheet = lSheets.GetItems(i);
      const std::shared_ptr<IMaterial> lSheetMaterial = lSheet ? lSheet->GetMaterial() : nullptr;
      // Materials are matched by id, not by pointer, and the first match in list order wins,
      // giving for example "piece 7 / stock 3".
      if (lSheetMaterial && lSheetMaterial->GetId() == lMaterial->GetId())
        return fmt::sprintf("piece %d / stock %d", aFormat.GetId(), lSheet->GetId());
    }
  }
  return fmt::sprintf("piece %d", aFormat.GetId());
}

// A piece as a run on that stock item would see it: its size, the material's splice settings and its own
// overrides. Every refusal begins with the context.
void CheckPiece(const IFormat& aFormat) {
  const std::string lContext = PieceContext(aFormat);
  ValidateNoOrderGroups(aFormat.GetGroup(), aFormat.GetOrder(), lContext);
  const std::shared_ptr<IMaterial> lMaterialItem = aFormat.GetMaterial();
  const TVelmarMaterialConfig lMaterial = BuildVelmarMaterialConfig(lMaterialItem.get(), KvGlobalConfig());
  // Turning needs both a 2D material and its rotation flag; for other kinds the flag is ignored
  // and only the piece's length is tried below.
  const bool lCanRotate = lMaterialItem->GetKind() == mk2D && lMaterialItem->GetCanRotate();
  TKvVelmarPiece lPiece(aFormat.GetId(), aFormat.GetTotalLength(), aFormat.GetTotalWidth(), 1, aFormat.GetPriority(),
                        1.0, lCanRotate, aFormat.GetSellingPrice(), aFormat.GetStorageCost());
  // These four start from the material and are replaced one by one, so a piece that overrides only
  // the allowance keeps the material's code, series allowance and reduction.
  std::string lCode = lMaterial.SpliceCode;
  std::int64_t lSeries = lMaterial.SpliceSeriesAllowance;
  std::int64_t lBelt = lMaterial.SpliceBeltAllowance;
  std::int64_t lReduction = lMaterial.SpliceBeltReduction;
  if (const std::shared_ptr<IKvAlgorithmData> lData = aFormat.GetAlgorithmData()) {
    const auto lLength = [&](const char* aPath, std::int64_t aDefault) -> std::int64_t {
      return lData->GetLength(aPath, static_cast<std::int32_t>(aDefault));
    };
    lSeries = lLength("velmar.splice.seriesAllowance", lSeries);
    lBelt = lLength("velmar.splice.perBeltAllowance", lBelt);
    lReduction = lLength("velmar.splice.perBeltReduction", lReduction);
    lCode = lData->GetString("velmar.splice.code", lCode);
  }
  // Must come before the length test below, which takes the piece itself and no separate splice
  // values.
  lPiece.SetSplice(lCode, lSeries, lBelt, lReduction);
  ValidateSpliceAllowances(lContext + ": piece.algorithmData.velmar.splice", lReduction, lBelt, lSeries);
  // A belt must come out of the roll with some length in at least one of the orientations it may take.
  if (!HasPositiveProductionLength(lPiece, lPiece.PieceLength) &&
      !(lPiece.CanRotate && HasPositiveProductionLength(lPiece, lPiece.PieceWidth)))
    throw EArgumentException(lContext +
                             ": piece.algorithmData.velmar.splice has no positive effective production length.");
  // Stricter than the length test above: a long belt may still come out with a positive length,
  // yet a reduction of 30 against an allowance of 20 is refused.
  ValidateSpliceReduction(lContext, lReduction, lBelt);
}

}  // namespace

// A material with a device gets its algorithm name from the algorithm selection, one without a
// device from its own setting. A null material counts as not using velmar, which spares the
// callers a test of their own.
bool MaterialUsesVelmar(const std::shared_ptr<IMaterial>& aMaterial) {
  if (!aMaterial) return false;
  std::string lName;
  if (aMaterial->GetDevice())
    KvAlgorithmSelection().ExplicitAlgorithmName(aMaterial, lName);
  else
    lName = aMaterial->GetAlgorithm();
  return lName == cVelmarAlgorithmName;
}

void VelmarJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                             const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  if (aKind == jvkSettings) {
    // The shape check comes first, so a malformed key is reported by its path before the builder
    // below reads any values.
    ValidateVelmarSettings(&aJson, aUnits, true);
    // The record is built only to let a refusal inside the builder reach the caller; with no
    // settings object this step is skipped.
    if (aSettings != nullptr) (void)BuildVelmarOptimizerConfig(nullptr, aSettings, vopNormal);
    return;
  }
  // Runs before the algorithm is known, so a malformed velmar section is refused even on an item
  // whose material uses another algorithm.
  ValidateVelmarSettings(&aJson, aUnits, false);
  switch (aKind) {
    case jvkMaterial:
      // An entity of another type casts to null, which MaterialUsesVelmar answers with false. The
      // stock and piece cases need their own null test, because they call GetMaterial on the
      // result of the cast.
      if (const auto lMaterial = std::dynamic_pointer_cast<IMaterial>(aEntity); MaterialUsesVelmar(lMaterial))
        CheckMaterial(*lMaterial);
      return;
    case jvkStock:
      if (const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity);
          lSheet && MaterialUsesVelmar(lSheet->GetMaterial()))
        CheckStock(lSheet);
      return;
    case jvkPiece:
      if (const auto lFormat = std::dynamic_pointer_cast<IFormat>(aEntity);
          lFormat && MaterialUsesVelmar(lFormat->GetMaterial()))
        CheckPiece(*lFormat);
      return;
    // Any other kind has had its velmar section checked for shape and needs no more.
    default: return;
  }
}

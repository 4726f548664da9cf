/*
 * Keeps a kernel data module of its own and makes it the process-wide one for as long as the
 * fixture lives. The constructor points dmNxCommon at the new module before it loads the input,
 * and the destructor puts the former pointer back, so fixtures whose lives overlap must end in the
 * reverse order of their creation. Add appends a used sheet to the caller's list and returns a
 * builder that holds plain references to the fixture and to that sheet, so both must outlive the
 * chain of builder calls.
 */
#include "support/LayoutFixture.h"

#include "Driver/uDmNxCommon.h"
#include "Input/uFormatsJson.h"
#include "Input/uKvInputJson.h"
#include "Input/uSheetsJson.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uSheetDefect.h"
#include "uZrExceptions.h"

TUsedSheetBuilder& TUsedSheetBuilder::Piece(std::int64_t aPieceId, std::int32_t aX, std::int32_t aY,
                                            std::uint16_t aRotation, bool aMirrored) {
  // The piece is looked up through the fixture, so an unknown id throws here before anything is
  // added to the used sheet.
  theUsed.GetUsedFormats().Add(theFixture.Piece(aPieceId), aX, aY, aRotation, aMirrored);
  return *this;
}

TUsedSheetBuilder& TUsedSheetBuilder::Cut(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX,
                                          std::int32_t aTarY) {
  theUsed.GetStoredCuts().Add(-1)->SetLine(aPosX, aPosY, aTarX, aTarY);
  return *this;
}

TUsedSheetBuilder& TUsedSheetBuilder::Curve(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aPosXp,
                                            std::int32_t aPosYp, std::int32_t aTarXp, std::int32_t aTarYp,
                                            std::int32_t aTarX, std::int32_t aTarY) {
  TCut* lCut = theUsed.GetStoredCuts().Add(-1);
  lCut->SetKind(ckCurve);
  lCut->SetLine(aPosX, aPosY, aTarX, aTarY);
  lCut->SetPosXp(aPosXp);
  lCut->SetPosYp(aPosYp);
  lCut->SetTarXp(aTarXp);
  lCut->SetTarYp(aTarYp);
  return *this;
}

TUsedSheetBuilder& TUsedSheetBuilder::Waste(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                                            TWaste::TIsReusable aReusable,
                                            const std::vector<std::array<std::uint32_t, 4>>& aHoles) {
  std::shared_ptr<TSheetDefects> lHoles;
  // The hole list is made only when there is a hole to put in it; without holes a null pointer
  // goes to the waste list instead of an empty one.
  if (!aHoles.empty()) lHoles = std::make_shared<TSheetDefects>();
  for (const auto& lHole : aHoles) {
    auto lRect = std::make_shared<TSheetDefect>();
    lRect->SetPosX(lHole[0]);
    lRect->SetPosY(lHole[1]);
    lRect->SetLength(lHole[2]);
    lRect->SetWidth(lHole[3]);
    lHoles->Add(lRect);
  }
  theUsed.GetWaste().Add(aX, aY, aLength, aWidth, aReusable, nullptr, {}, -1, lHoles);
  return *this;
}

TLayoutFixture::TLayoutFixture(const std::string& aInputJson)
    : theModule(std::make_unique<TdmNxCommon>()), thePrevious(dmNxCommon) {
  dmNxCommon = theModule.get();
  try {
    const TKvInputLimits lLimits = TKvInputJson::Limits();
    TKvInputJson::LoadInput(*theModule, TKvInputJson::ParseInputText(aInputJson, "input", lLimits.MaxInputDepth));
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the former module has to be put
    // back here; otherwise the global would point at a module destroyed during unwinding.
    dmNxCommon = thePrevious;
    throw;
  }
}

TLayoutFixture::~TLayoutFixture() { dmNxCommon = thePrevious; }

std::shared_ptr<ISheet> TLayoutFixture::Sheet(std::int64_t aId) const {
  std::shared_ptr<ISheet> lSheet = theModule->RawSheets()->GetById(aId);
  // A null result of the lookup becomes an exception, which lets Add and the tests use the
  // returned pointer without a check of their own.
  if (!lSheet) throw EListError("Item not found");
  return lSheet;
}

std::shared_ptr<IFormat> TLayoutFixture::Piece(std::int64_t aId) const {
  std::shared_ptr<IFormat> lPiece = theModule->RawFormats()->GetById(aId);
  if (!lPiece) throw EListError("Item not found");
  return lPiece;
}

TUsedSheetBuilder TLayoutFixture::Add(TUsedSheets& aList, std::int64_t aSheetId, std::int32_t aQuantity) const {
  TUsedSheet* lUsed = aList.Add(-1);
  lUsed->SetSheet(Sheet(aSheetId));
  lUsed->SetQuantity(aQuantity);
  return {*this, *lUsed};
}

#include "Model/Objects/uStandardSheet.h"

#include "Model/Objects/uRectangle.h"

namespace {

TKvTemporaryIds theTemporaryIds;

}  // namespace

TStandardSheet::TStandardSheet() : theId(theTemporaryIds.Next()), theEdging(std::make_shared<TRectangle>()) {
  Subscribe();
}

TStandardSheet::TStandardSheet(const IStandardSheet& aOther)
    : theId(theTemporaryIds.Next()),
      theTitle(aOther.GetTitle()),
      theLength(aOther.GetLength()),
      theWidth(aOther.GetWidth()),
      theOrnament(aOther.GetOrnament()),
      theEdging(std::make_shared<TRectangle>(*aOther.GetEdging())) {
  Subscribe();
}

TStandardSheet::~TStandardSheet() { theEdging->GetOnChange().Remove(theOnEdgingChangeHandler); }

void TStandardSheet::Subscribe() {
  // The edging may outlive the sheet; the destructor takes this handler off again.
  theOnEdgingChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  theEdging->GetOnChange().Add(theOnEdgingChangeHandler);
}

std::shared_ptr<IStandardSheet> TStandardSheet::Clone() const {
  return std::make_shared<TStandardSheet>(static_cast<const IStandardSheet&>(*this));
}

void TStandardSheet::SetId(int64_t aValue) {
  if (aValue == theId) return;
  const int64_t lOldId = theId;
  theId = aValue;
  theOnIdChange.Invoke(this, aValue, lOldId);
}

void TStandardSheet::SetTitle(const std::string& aValue) {
  if (aValue == theTitle) return;
  theTitle = aValue;
  DoChange();
}

void TStandardSheet::SetLength(uint32_t aValue) {
  if (aValue == theLength) return;
  theLength = aValue;
  DoChange();
}

void TStandardSheet::SetWidth(uint32_t aValue) {
  if (aValue == theWidth) return;
  theWidth = aValue;
  DoChange();
}

void TStandardSheet::SetOrnament(TOrnament aValue) {
  if (aValue == theOrnament) return;
  theOrnament = aValue;
  DoChange();
}

void TStandardSheet::Assign(const IStandardSheet& aOther) {
  BeginUpdate();
  try {
    SetTitle(aOther.GetTitle());
    SetLength(aOther.GetLength());
    SetWidth(aOther.GetWidth());
    SetOrnament(aOther.GetOrnament());
    theEdging->Assign(*aOther.GetEdging());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

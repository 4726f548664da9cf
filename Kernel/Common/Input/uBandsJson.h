// The repository of the input's veneers (edge bands): the in-memory band repository that also reads the
// "veneers" array of an input document (an object, or a file holding one).
#pragma once

#include <memory>
#include <string>

#include "Base/uNotifyEvent.h"
#include "Input/uKvInputJson.h"
#include "Model/Lists/uBands.h"

class TBandsJson : public TKvJsonRepository<TBandsMemory> {
 public:
  TBandsJson();
  ~TBandsJson() override;

  // Reads "defaultUnits" (ignored when not an object) and "veneers" of aData and adds one band per object entry
  // (other entries are skipped); aTriggerCb is handed to the additions. The first failure ends the load: the
  // bands added before it stay.
  void Load(const TKvJson& aData, bool aTriggerCb);
  // Stores aFilePath as the file of Reload, reads the file (see TKvInputJson::LoadInputFile; a missing file
  // fails) and loads its object.
  void Load(const std::string& aFilePath, bool aTriggerCb);
  // The object aData already read from aFilePath (as a whole input is read once for all kinds): stores
  // aFilePath as the file of Reload and loads aData.
  void Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb);
  // Clear, then a load of the stored file with notification; without a stored file only the clearing happens.
  void Reload() override;

 protected:
  void SubscribeItem(const std::shared_ptr<IBand>& aItem) override;
  void UnsubscribeItem(const std::shared_ptr<IBand>& aItem) override;

 private:
  std::shared_ptr<IBand> ReadBand(const TKvJson& aEntry, const TDefaultUnits& aUnits);

  std::shared_ptr<TNotifyEventHandler> theOnChangeBandHandler;
};

// The repository of the input's devices: the in-memory device repository that also reads the "devices" array of
// an input document (an object, or a file holding one).
#pragma once

#include <memory>
#include <string>

#include "Base/uNotifyEvent.h"
#include "Input/uKvInputJson.h"
#include "Model/Lists/uDevices.h"

class TDevicesJson : public TKvJsonRepository<TDevicesMemory> {
 public:
  TDevicesJson();
  ~TDevicesJson() override;

  // Reads "defaultUnits" and "devices" of aData and adds one device per entry; aTriggerCb is handed to the
  // additions. The first failure ends the load: the devices added before it stay.
  void Load(const TKvJson& aData, bool aTriggerCb);
  // Stores aFilePath as the file of Reload, reads the file (see TKvInputJson::LoadInputFile; a missing file
  // fails) and loads its object.
  void Load(const std::string& aFilePath, bool aTriggerCb);
  // The object aData already read from aFilePath (as a whole input is read once for all kinds): stores
  // aFilePath as the file of Reload and loads aData.
  void Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb);
  // Clear and a load of the stored file with notification, both inside one update bracket; without a stored
  // file only the clearing happens.
  void Reload() override;

 protected:
  void SubscribeItem(const std::shared_ptr<IDevice>& aItem) override;
  void UnsubscribeItem(const std::shared_ptr<IDevice>& aItem) override;

 private:
  std::shared_ptr<IDevice> ReadDevice(const TKvJson& aEntry, const TDefaultUnits& aUnits);

  std::shared_ptr<TNotifyEventHandler> theOnChangeDeviceHandler;
};

// The repository of the input's materials: the in-memory material repository that also reads the "materials"
// array of an input document (an object, or a file holding one), each material with its standard stock items.
#pragma once

#include <memory>
#include <string>

#include "Base/uNotifyEvent.h"
#include "Input/uKvInputJson.h"
#include "Model/Events/uStandardSheetChangeEvent.h"
#include "Model/Lists/uMaterials.h"

class TMaterialsJson : public TKvJsonRepository<TMaterialsMemory> {
 public:
  TMaterialsJson();
  ~TMaterialsJson() override;

  // Reads "defaultUnits" and "materials" of aData and adds one material per entry; aTriggerCb is handed to the
  // additions. A material's device is looked up in the device repository of the kernel data module
  // (dmNxCommon), which is loaded first. The first failure ends the load: the materials added before it stay.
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
  void SubscribeItem(const std::shared_ptr<IMaterial>& aItem) override;
  void UnsubscribeItem(const std::shared_ptr<IMaterial>& aItem) override;

 private:
  std::shared_ptr<IMaterial> ReadMaterial(const TKvJson& aEntry, const TDefaultUnits& aUnits);
  void ReadStandardSheets(const TKvJson& aEntry, const TDefaultUnits& aUnits,
                          const std::shared_ptr<IMaterial>& aMaterial);

  std::shared_ptr<TNotifyEventHandler> theOnChangeMaterialHandler;
  std::shared_ptr<TStandardSheetChangeEventHandler> theOnStandardSheetAddedHandler;
  std::shared_ptr<TStandardSheetChangeEventHandler> theOnStandardSheetRemovedHandler;
  std::shared_ptr<TStandardSheetChangeEventHandler> theOnStandardSheetChangedHandler;
};

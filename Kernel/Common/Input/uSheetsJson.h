// The repository of the input's stock: the in-memory stock repository that reads the "stock" array of an input
// document (an object or a file) and remembers whether anything changed since it was created.
#pragma once

#include <memory>
#include <string>

#include "Base/uKvDefaultUnits.h"
#include "Interfaces/Events/uISheetDefectChangeEvent.h"
#include "Json/uKvJsonText.h"
#include "Model/Lists/uSheets.h"

class TSheetsJson : public TSheetsMemory {
 public:
  TSheetsJson();
  ~TSheetsJson() override;

  // Adds one sheet per entry of aData's "stock" array, in the document's units; aTriggerCb is handed to the
  // add operation (true fires OnAdd per sheet). Each sheet's material must already be in the material
  // repository of the kernel data module. The first refused entry ends the load with its message; the sheets
  // added before it stay.
  void Load(const TKvJson& aData, bool aTriggerCb);
  // Remembers aFilePath for Reload, reads the file (see TKvInputJson::LoadInputFile; a missing file fails) and
  // loads its object as above.
  void Load(const std::string& aFilePath, bool aTriggerCb);
  // The object aData already read from aFilePath (as a whole input is read once for all kinds): stores
  // aFilePath as the file of Reload and loads aData.
  void Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb);
  // Removes every sheet, from the last to the first, each with OnRemove.
  void Clear();
  // Clear, then Load from the remembered file with OnAdd, both inside one update bracket (closed also when the
  // load fails); without a remembered file only the clearing happens.
  void Reload() override;

  // True once a sheet was added or removed, or a held sheet or one of its defects changed; never reset.
  bool GetChanged() const { return theChanged; }
  const std::string& GetFilePath() const { return theFilePath; }

 protected:
  void DoAdd(const TItemRef& aItem, bool aNotify) override;
  void DoDelete(int32_t aIndex, const TItemRef& aItem, bool aNotify) override;

 private:
  // One entry read and checked, not yet added.
  std::shared_ptr<ISheet> ReadSheet(const TKvJson& aEntry, const TDefaultUnits& aUnits);
  void Subscribe(ISheet& aSheet);
  void Unsubscribe(ISheet& aSheet);

  std::string theFilePath;
  bool theChanged = false;
  std::shared_ptr<INotifyEventHandler> theOnChangeSheetHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnSheetDefectAddedHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnSheetDefectRemovedHandler;
  std::shared_ptr<ISheetDefectChangeEventHandler> theOnSheetDefectChangedHandler;
};

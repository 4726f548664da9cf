// The repository of the input's pieces (formats): the in-memory format repository that reads the "pieces" array
// of an input document (an object or a file) and remembers whether anything changed since it was created. The
// input carries no projects, so loading the formats of a project reads nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonText.h"
#include "Model/Lists/uFormats.h"

class TFormatsJson : public TFormatsMemory {
 public:
  TFormatsJson();
  ~TFormatsJson() override;

  // Adds one format per entry of aData's "pieces" array, in the document's units, without project; aTriggerCb
  // is handed to the add operation (true fires OnAdd per format). Materials and veneers are looked up in the
  // repositories of the kernel data module, which must hold them already. The sum of all quantities held may
  // not pass the configuration's limit. The first refused entry ends the load with its message; the formats
  // added before it stay.
  void Load(const TKvJson& aData, bool aTriggerCb);
  // Remembers aFilePath for Reload, reads the file (see TKvInputJson::LoadInputFile; a missing file fails) and
  // loads its object as above.
  void Load(const std::string& aFilePath, bool aTriggerCb);
  // The object aData already read from aFilePath (as a whole input is read once for all kinds): stores
  // aFilePath as the file of Reload and loads aData.
  void Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb);
  // Clear of the format repository, then Load from the remembered file with OnAdd, both inside one update
  // bracket (closed also when the load fails); without a remembered file only the clearing happens.
  void Reload() override;

  void LoadByProject(const std::shared_ptr<IProject>&, const std::shared_ptr<IFormats>&) override {}
  void LoadByProject(const std::shared_ptr<IProject>&) override {}

  // True once a format was added or removed, or a held format changed; never reset.
  bool GetChanged() const { return theChanged; }
  const std::string& GetFilePath() const { return theFilePath; }

 protected:
  void DoAdd(const TItemRef& aItem, bool aNotify) override;
  void DoDelete(int32_t aIndex, const TItemRef& aItem, bool aNotify) override;

 private:
  // One entry read and checked, not yet added.
  std::shared_ptr<IFormat> ReadFormat(const TKvJson& aEntry, const TDefaultUnits& aUnits);

  std::string theFilePath;
  bool theChanged = false;
  std::shared_ptr<INotifyEventHandler> theOnChangeFormatHandler;
};

// The engine's kernel data module: the input's devices, materials, bands, stock and pieces live in the JSON
// repositories, results, projects and templates in memory.
#pragma once

#include <memory>

#include "Driver/uDmCommonBase.h"
#include "Input/uKvInputJson.h"

class TdmNxCommon : public TdmCommonBase, public IKvInputRepositories {
 public:
  // Creates the five JSON repositories (empty), then runs the construction of the common module.
  TdmNxCommon();
  ~TdmNxCommon() override;

  // The JSON repositories by their own type: the same objects as Devices(), Materials(), Bands(), Sheets() and
  // Formats(), kept alive by those.
  TDevicesJson* RawDevices() const override { return theRawDevices; }
  TMaterialsJson* RawMaterials() const override { return theRawMaterials; }
  TBandsJson* RawBands() const override { return theRawBands; }
  TSheetsJson* RawSheets() const override { return theRawSheets; }
  TFormatsJson* RawFormats() const override { return theRawFormats; }

  using TdmCommonBase::CreateDefaultProject;
  // A new project of the module's project repository, not added to it.
  std::shared_ptr<IProject> CreateDefaultProject() override;
  void ForceTaskWorkersUpdate() override {}

  // Each of the result, project and template operations creates a new, empty in-memory repository per call.
  std::shared_ptr<IDevices> GetDevices() override;
  std::shared_ptr<IMaterials> GetMaterials() override;
  std::shared_ptr<IBands> GetBands() override;
  std::shared_ptr<IResults> GetResults() override;
  std::shared_ptr<ISheets> GetSheets() override;
  std::shared_ptr<IFormats> GetFormats() override;
  std::shared_ptr<IProjects> GetProjects() override;
  std::shared_ptr<ITemplates> GetTemplates() override;

 protected:
  void StartTransaction() override {}
  void CommitTransaction() override {}
  void RollbackTransaction() override {}

 private:
  // The new JSON repositories between their creation and the moment the common module holds them.
  struct TNewRepositories;
  std::unique_ptr<TNewRepositories> theNew;

  TDevicesJson* theRawDevices = nullptr;
  TMaterialsJson* theRawMaterials = nullptr;
  TBandsJson* theRawBands = nullptr;
  TSheetsJson* theRawSheets = nullptr;
  TFormatsJson* theRawFormats = nullptr;
};

// The process's kernel data module: the program entry creates it, stores it here and frees it after the run.
// nullptr while there is none.
extern TdmNxCommon* dmNxCommon;

/*
 * Builds the data module in two steps: the constructor creates the JSON repositories in theNew,
 * then Open takes them through the Get methods below. Once theNew is released, the same Get
 * methods answer with what the base class holds. Results, projects and templates come from fresh
 * in-memory objects on each call instead.
 */
#include "Driver/uDmNxCommon.h"

#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Model/Lists/uProjects.h"
#include "Model/Lists/uResults.h"
#include "Model/Lists/uTemplates.h"

TdmNxCommon* dmNxCommon = nullptr;

struct TdmNxCommon::TNewRepositories {
  std::shared_ptr<TDevicesJson> Devices = std::make_shared<TDevicesJson>();
  std::shared_ptr<TMaterialsJson> Materials = std::make_shared<TMaterialsJson>();
  std::shared_ptr<TBandsJson> Bands = std::make_shared<TBandsJson>();
  std::shared_ptr<TSheetsJson> Sheets = std::make_shared<TSheetsJson>();
  std::shared_ptr<TFormatsJson> Formats = std::make_shared<TFormatsJson>();
};

TdmNxCommon::TdmNxCommon() : theNew(std::make_unique<TNewRepositories>()) {
  // The model objects and the loaders find the process's module (dmNxCommon) through this source.
  SetKvProjectDataSource([]() -> IKvProjectData* { return dmNxCommon; });
  // Taken while theNew still exists. The plain pointers stay valid afterwards because Open has
  // stored shared pointers to the same objects in the base class.
  theRawDevices = theNew->Devices.get();
  theRawMaterials = theNew->Materials.get();
  theRawBands = theNew->Bands.get();
  theRawSheets = theNew->Sheets.get();
  theRawFormats = theNew->Formats.get();
  Open();
  // Only now may theNew go: during Open the base's own fields are still empty, so the Get methods
  // would return null pointers without it.
  theNew.reset();
}

TdmNxCommon::~TdmNxCommon() = default;

std::shared_ptr<IProject> TdmNxCommon::CreateDefaultProject() { return Projects()->CreateProject(); }

std::shared_ptr<IDevices> TdmNxCommon::GetDevices() { return theNew ? theNew->Devices : Devices(); }
std::shared_ptr<IMaterials> TdmNxCommon::GetMaterials() { return theNew ? theNew->Materials : Materials(); }
std::shared_ptr<IBands> TdmNxCommon::GetBands() { return theNew ? theNew->Bands : Bands(); }
std::shared_ptr<IResults> TdmNxCommon::GetResults() { return std::make_shared<TResultsMemory>(); }
std::shared_ptr<ISheets> TdmNxCommon::GetSheets() { return theNew ? theNew->Sheets : Sheets(); }
std::shared_ptr<IFormats> TdmNxCommon::GetFormats() { return theNew ? theNew->Formats : Formats(); }
std::shared_ptr<IProjects> TdmNxCommon::GetProjects() { return std::make_shared<TProjectsMemory>(); }
std::shared_ptr<ITemplates> TdmNxCommon::GetTemplates() { return std::make_shared<TTemplatesMemory>(); }

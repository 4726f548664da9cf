// The common kernel data module: one repository per kind of project data, the clean-up after the repositories
// are filled, the registry of algorithm classes and the choice of the algorithm for a material or a stock sheet.
// The project priority, the outline helpers and the input checks live with the model, the geometry and the
// loaders; the module keeps their names. A derived module chooses the repository classes; one instance serves
// the process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Input/uKvInputChecks.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/uIKvProjectData.h"

class IBands;
class IDevices;
class ISheet;
class TKvAlgorithm;
class TKvWorkerThread;
class IFormat;
class IFormats;
class IMaterial;
class IMaterials;
class IProjects;
class IRectangle;
class IResults;
class ISheetDefects;
class ISheets;
class ITemplates;

class TdmCommonBase : public IKvProjectData {
 public:
  ~TdmCommonBase() override;
  TdmCommonBase(const TdmCommonBase&) = delete;
  TdmCommonBase& operator=(const TdmCommonBase&) = delete;

  // The repositories, valid from the end of construction until destruction.
  const std::shared_ptr<IDevices>& Devices() const override { return theDevices; }
  const std::shared_ptr<IMaterials>& Materials() const override { return theMaterials; }
  const std::shared_ptr<IBands>& Bands() const override { return theBands; }
  const std::shared_ptr<IResults>& Results() const { return theResults; }
  const std::shared_ptr<ISheets>& Sheets() const override { return theSheets; }
  const std::shared_ptr<IFormats>& Formats() const { return theFormats; }
  const std::shared_ptr<IProjects>& Projects() const { return theProjects; }
  const std::shared_ptr<ITemplates>& Templates() const { return theTemplates; }
  // True from the start of destruction: model objects that report to their owners skip that work then.
  bool IsDestroying() const override { return theDestroying; }

  // A new project for the formats that have none; the module decides whether and where it is stored.
  virtual std::shared_ptr<IProject> CreateDefaultProject() = 0;
  // Without a body here: both raise EAbstractError unless a derived module provides them.
  virtual std::shared_ptr<IProject> CreateDefaultProject(const std::string& aTitle, double aTargetDate,
                                                         TProjectState aState);
  virtual std::shared_ptr<IProject> CreateDefaultProject(const std::shared_ptr<IProjects>& aProjects,
                                                         const std::string& aTitle, double aTargetDate,
                                                         TProjectState aState);
  // A new project of the project repository with priority prpNormal and state prsReady, not added to it.
  virtual std::shared_ptr<IProject> CreateFlatProject();
  // Called by the task workers when a run has finished (from their threads).
  virtual void ForceTaskWorkersUpdate() = 0;

  // The model's project priority by due date (uProject), under the module's name.
  static TProjectPriority CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject);

  // The outline routines of the geometry units (uKvPathDataHelper), under the module's names.
  static std::string Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight,
                                  double aRotation, bool aMirror);
  static std::string Build2DShape(const std::string& aPathData, bool aMirror, double aRotation);
  static int64_t CalcPathField(const std::string& aPathData);

  // ---- Algorithm registry ----
  // Builds an instance of one algorithm class for a worker thread (or none): the class reference of the registry.
  using TAlgorithmFactory = std::function<std::unique_ptr<TKvAlgorithm>(TKvWorkerThread* aThread)>;
  // The factory of an algorithm class constructed from its thread: RegisterAlgorithm("x", AlgorithmClass<TX>()).
  template <typename TAlgorithmClass>
  static TAlgorithmFactory AlgorithmClass() {
    return [](TKvWorkerThread* aThread) -> std::unique_ptr<TKvAlgorithm> {
      return std::make_unique<TAlgorithmClass>(aThread);
    };
  }

  // Registers the class under aAlgorithmName, replacing any class registered under it before. Names are compared
  // exactly (no trimming, no case folding). EArgumentException "Algorithm name cannot be empty" for an empty name,
  // EArgumentNilException "aClass" for no factory. The registry is process-wide; registrations belong to the
  // start-up (RegisterBuiltinAlgorithms), lookups may come from any thread. Also installs the used sheets' cut
  // calculator, which creates the sheet's algorithm through this registry.
  static void RegisterAlgorithm(const std::string& aAlgorithmName, TAlgorithmFactory aClass);
  // Installs the module's rules as the process's algorithm selection (IKvAlgorithmSelection), through which the
  // families ask them: done before main, by every registration and by every algorithm's construction.
  static void InstallAlgorithmSelection();
  // Takes the name out of the registry (tests, an algorithm taken out of service); an unknown name is ignored.
  static void UnregisterAlgorithm(const std::string& aAlgorithmName);
  // False for an empty name; else whether a class is registered under the name.
  static bool IsAlgorithmRegistered(const std::string& aAlgorithmName);
  // The class registered under the name; Exception "Algorithm "<name>" is not registered" when there is none.
  static TAlgorithmFactory GetAlgorithmClass(const std::string& aAlgorithmName);
  // A new instance of the class registered under aAlgorithmName, owned by the caller; Exception
  // "Unknown algorithm type!" for a name that is not registered.
  static std::unique_ptr<TKvAlgorithm> CreateAlgorithm(const std::string& aAlgorithmName, TKvWorkerThread* aThread);
  // CreateAlgorithm with the algorithm GetAlgorithmName chooses for the material.
  static std::unique_ptr<TKvAlgorithm> CreateAlgorithm(const std::shared_ptr<IMaterial>& aMaterial,
                                                       TKvWorkerThread* aThread);
  // CreateAlgorithm with the algorithm GetSheetAlgorithmName chooses for the stock sheet.
  static std::unique_ptr<TKvAlgorithm> CreateSheetAlgorithm(const std::shared_ptr<ISheet>& aSheet,
                                                            TKvWorkerThread* aThread);

  // ---- Algorithm choice ----
  // The choice reads the project model only; a name it gives fails only when an instance is created.

  // The two algorithms for rectangular pieces: free placement, or the guillotine algorithm that can keep clear of
  // defects and edges.
  enum TRectangleAlgorithmSelection : std::uint8_t { rasRectangles = 0, rasGuillotine = 1 };
  // One minimum edge distance per side, in the order West, East, North, South; -1 means absent.
  using TSideDistances = std::array<std::int32_t, 4>;

  // The algorithm the material itself asks for: its own "algorithm" text unless empty or "default"; else
  // "linear" for a 1D material on a device that cuts slants, "any-shapes" for a 2D material on a device that
  // cuts any shapes, "stripes" on a device that cuts in strips. True with aName set when there is a choice, false
  // with aName empty otherwise. EArgumentNilException "Material" or "Material device" when either is missing.
  static bool GetExplicitAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial, std::string& aName);
  // The first of the three candidates (in order of precedence) that is 0 or more, else 0. EArgumentException
  // "Minimum edge distance must be -1 (absent) or greater than or equal to zero." when one is below -1.
  static std::int32_t ResolveMinEdgeDistance(std::int32_t aFirst, std::int32_t aSecond, std::int32_t aThird);
  // Guillotine when the sheet has defects, the device keeps a minimum distance between cuts, or a side keeps a
  // positive distance from the edge; else rectangles. EArgumentException "Effective minimum edge distance must be
  // greater than or equal to zero." when a side distance is negative.
  static TRectangleAlgorithmSelection SelectRectangleAlgorithm(bool aHasDefects, std::uint32_t aMinCutDistance,
                                                               const TSideDistances& aSideDistances);
  // "rectangles" or "guillotine2D"; Exception "Unknown rectangle algorithm selection" for any other value.
  static std::string RectangleAlgorithmName(TRectangleAlgorithmSelection aSelection);
  // The algorithm for the material: its explicit choice, else the rectangle selection over the material's and
  // the device's edge distances (no defects).
  static std::string GetAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial);
  // The algorithm for the stock sheet: the explicit choice of its material unless that is "rectangles" or
  // absent; else the rectangle selection over the sheet's defects and its, the material's and the device's edge
  // distances. A material that forces "rectangles" on a sheet that needs the guillotine algorithm raises
  // EArgumentException naming the sheet id. EArgumentNilException "Sheet" for no sheet.
  static std::string GetSheetAlgorithmName(const std::shared_ptr<ISheet>& aSheet);

 protected:
  TdmCommonBase() = default;

  // The construction proper, run by the most derived constructor once its own fields stand: takes the eight
  // repositories (devices, materials, bands, results, sheets, projects, formats, templates, once each in this
  // order), then runs AfterLoad.
  void Open();

  virtual std::shared_ptr<IDevices> GetDevices() = 0;
  virtual std::shared_ptr<IMaterials> GetMaterials() = 0;
  virtual std::shared_ptr<IBands> GetBands() = 0;
  virtual std::shared_ptr<IResults> GetResults() = 0;
  virtual std::shared_ptr<ISheets> GetSheets() = 0;
  virtual std::shared_ptr<IFormats> GetFormats() = 0;
  virtual std::shared_ptr<IProjects> GetProjects() = 0;
  virtual std::shared_ptr<ITemplates> GetTemplates() = 0;

  virtual void StartTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

  // Loads the formats of the open projects and those without project, then inside one transaction gives the
  // formats without project the first project (creating one when there is none), a missing material kind to
  // every material, and every device a single material kind (a copy of the device serves the materials of the
  // other kind).
  void AfterLoad();

 private:
  std::shared_ptr<IDevices> theDevices;
  std::shared_ptr<IMaterials> theMaterials;
  std::shared_ptr<IBands> theBands;
  std::shared_ptr<IResults> theResults;
  std::shared_ptr<ISheets> theSheets;
  std::shared_ptr<IFormats> theFormats;
  std::shared_ptr<IProjects> theProjects;
  std::shared_ptr<ITemplates> theTemplates;
  bool theDestroying = false;
};

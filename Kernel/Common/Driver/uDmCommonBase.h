// The common kernel data module: one repository per kind of project data, the clean-up after the repositories
// are filled, the project priority by due date, the outline helpers of the model, the input checks of stock and
// pieces, the registry of algorithm classes and the choice of the algorithm for a material or a stock sheet. A
// derived module chooses the repository classes; one instance serves the process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "uICommon.h"
#include "uIProject.h"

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

class TdmCommonBase {
 public:
  virtual ~TdmCommonBase();
  TdmCommonBase(const TdmCommonBase&) = delete;
  TdmCommonBase& operator=(const TdmCommonBase&) = delete;

  // The repositories, valid from the end of construction until destruction.
  const std::shared_ptr<IDevices>& Devices() const { return theDevices; }
  const std::shared_ptr<IMaterials>& Materials() const { return theMaterials; }
  const std::shared_ptr<IBands>& Bands() const { return theBands; }
  const std::shared_ptr<IResults>& Results() const { return theResults; }
  const std::shared_ptr<ISheets>& Sheets() const { return theSheets; }
  const std::shared_ptr<IFormats>& Formats() const { return theFormats; }
  const std::shared_ptr<IProjects>& Projects() const { return theProjects; }
  const std::shared_ptr<ITemplates>& Templates() const { return theTemplates; }
  // True from the start of destruction: model objects that report to their owners skip that work then.
  bool IsDestroying() const { return theDestroying; }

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

  // prpNormal without a project; the project's own priority unless it is prpDefault; else by the days left until
  // the target date: more than the configuration's HighPriorityWhenDaysLeft prpNormal, fewer than its
  // CriticalPriorityWhenDaysLeft prpCritical, prpHigh between. Without a configuration its defaults apply.
  static TProjectPriority CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject);

  // The outline "M0,0 h%f l%f,%f h%f z" of a bar aLength x aWidth whose ends are cut at aAngleLeft and
  // aAngleRight (radians): the top edge loses tan(angle) x aWidth at each end with a positive angle, the right
  // end runs tan(aAngleRight) x aWidth to the right, the left end comes back over tan(aAngleLeft) x aWidth. A
  // half turn (aRotation, radians) or a mirror, but not both, turns the bar end for end.
  static std::string Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight,
                                  double aRotation, bool aMirror);
  // The path text turned about the origin by aRotation (radians), then with aMirror scaled by (-1, 1), in the
  // path-data text form.
  static std::string Build2DShape(const std::string& aPathData, bool aMirror, double aRotation);
  // The area of the outline flattened with a chord tolerance of 2.5: the first polygon's absolute area minus
  // those of the following ones, to the nearest integer (ties to even).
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
  // start-up (RegisterBuiltinAlgorithms), lookups may come from any thread.
  static void RegisterAlgorithm(const std::string& aAlgorithmName, TAlgorithmFactory aClass);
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

// ---- Input checks ----------------------------------------------------------------------------------------------
// Each raises EArgumentException with the message named, and returns when everything passes.

// The size and edging of a stock item (or standard stock item) of aMaterial. aLabel goes in front of every
// message (": dimensions must be positive." and the others). aMinEdgeDistance is the item's own (or nullptr);
// on a side where it is negative the material's applies, then the device's.
void ValidateStockGeometry(const std::shared_ptr<IMaterial>& aMaterial, uint32_t aLength, uint32_t aWidth,
                           const std::string& aLabel, const std::shared_ptr<IRectangle>& aMinEdgeDistance,
                           const std::shared_ptr<IRectangle>& aEdging);
// Every rectangle (defect or hole) must lie inside the stock: "%s[%d]: rectangle is outside stock bounds.".
void ValidateStockRects(const std::shared_ptr<ISheetDefects>& aRects, uint32_t aLength, uint32_t aWidth,
                        const std::string& aLabel);
// The piece's cutting size before and after its transformations must lie in 1..2147483647.
void ValidatePieceDimensions(const std::shared_ptr<IFormat>& aPiece);

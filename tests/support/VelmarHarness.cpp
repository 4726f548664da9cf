/*
 * Turns a JSON job into one optimiser run and a text dump that tests can compare. Reading fills a
 * job record section by section through small typed getters, which supply a default for an absent
 * key and throw for a value of the wrong type. The job is then validated, which may change it in
 * place, before the optimiser is built on references to its parts. Layouts come back through a
 * callback that copies each one into the result, so the last one handed over is the one dumped.
 * The copied layout still points at the belts of the job, so the job has to outlive any use of
 * those pointers.
 */
#include "VelmarHarness.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "Velmar/Model/uKvVelmarSwitches.h"
#include "uZrExceptions.h"

namespace {

using nlohmann::json;

// Being noreturn lets the getters read the value straight after their type check without another
// branch. The path and the expectation form the whole message, e.g. "job.roll.length must be an
// integer."
[[noreturn]] void Refuse(const std::string& aPath, const char* aWhat) {
  throw EArgumentException(fmt::format("{} must be {}.", aPath, aWhat));
}

// The field's path and value, null when the key is absent.
const json* Field(const json& aObject, const char* aKey) {
  // A key present with the JSON value null is not absent: it gives a pointer to a null value,
  // which the getters' type checks then refuse instead of using the default.
  const auto lIt = aObject.find(aKey);
  return lIt == aObject.end() ? nullptr : &*lIt;
}

// Only JSON integers pass, so 2.5 and even 3.0 are refused rather than rounded. Lengths are in
// 1/100 mm, which makes 3000 mm the number 300000.
std::int64_t Int(const json& aObject, const std::string& aPath, const char* aKey, std::int64_t aDefault) {
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return aDefault;
  if (!lV->is_number_integer()) Refuse(aPath + "." + aKey, "an integer");
  return lV->get<std::int64_t>();
}

// Unlike Int, this takes both number forms: 12 and 12.0 give the same double.
double Num(const json& aObject, const std::string& aPath, const char* aKey, double aDefault) {
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return aDefault;
  if (!lV->is_number()) Refuse(aPath + "." + aKey, "a number");
  return lV->get<double>();
}

bool Bool(const json& aObject, const std::string& aPath, const char* aKey, bool aDefault) {
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return aDefault;
  if (!lV->is_boolean()) Refuse(aPath + "." + aKey, "a boolean");
  return lV->get<bool>();
}

std::string Text(const json& aObject, const std::string& aPath, const char* aKey, const std::string& aDefault) {
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return aDefault;
  if (!lV->is_string()) Refuse(aPath + "." + aKey, "a string");
  return lV->get<std::string>();
}

// An absent object reads as an empty one, so callers can go on and get the default of each field
// without testing for the section. The empty object is static because a reference is returned; a
// local one would dangle. Otherwise the reference points into aObject, which must stay alive while
// it is used.
const json& Object(const json& aObject, const std::string& aPath, const char* aKey) {
  static const json cEmpty = json::object();
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return cEmpty;
  if (!lV->is_object()) Refuse(aPath + "." + aKey, "an object");
  return *lV;
}

// Checks the array itself but not its elements; callers that read fields from the elements test
// each one for being an object.
const json& Array(const json& aObject, const std::string& aPath, const char* aKey) {
  static const json cEmpty = json::array();
  const json* lV = Field(aObject, aKey);
  if (lV == nullptr) return cEmpty;
  if (!lV->is_array()) Refuse(aPath + "." + aKey, "an array");
  return *lV;
}

TVelmarEdging ReadEdging(const json& aObject, const std::string& aPath) {
  TVelmarEdging lE;
  lE.Left = Int(aObject, aPath, "left", 0);
  lE.Right = Int(aObject, aPath, "right", 0);
  lE.Top = Int(aObject, aPath, "top", 0);
  lE.Bottom = Int(aObject, aPath, "bottom", 0);
  return lE;
}

void ReadRoll(const json& aJson, TVelmarHarnessJob& aJob) {
  const json& lR = Object(aJson, "job", "roll");
  TVelmarRollConfig& lRoll = aJob.Roll;
  lRoll.Id = Int(lR, "job.roll", "id", 1);
  lRoll.RollLength = Int(lR, "job.roll", "length", 0);
  lRoll.RollWidth = Int(lR, "job.roll", "width", 0);
  lRoll.Edging = ReadEdging(Object(lR, "job.roll", "edging"), "job.roll.edging");
  lRoll.PricePerSqM = Num(lR, "job.roll", "pricePerSqM", 0.0);
  lRoll.NarrowBlankTrimAllowance = Int(lR, "job.roll", "narrowBlankTrimAllowance", 0);
  // Without the key the record keeps its own initial values for both the distances and their
  // flags.
  if (Field(lR, "minEdgeDistance") != nullptr) {
    const json& lD = Object(lR, "job.roll", "minEdgeDistance");
    lRoll.MinEdgeDistance = ReadEdging(lD, "job.roll.minEdgeDistance");
    // The flags tell a distance given as 0 from one not given, which the numbers alone cannot.
    // With {"left": 0} all four distances are 0, but only the flag for left is true.
    lRoll.MinEdgeDistanceSet = {Field(lD, "left") != nullptr, Field(lD, "right") != nullptr,
                                Field(lD, "top") != nullptr, Field(lD, "bottom") != nullptr};
  }
  const json& lHoles = Array(lR, "job.roll", "holes");
  for (std::size_t lI = 0; lI < lHoles.size(); ++lI) {
    // The index is part of the path, so a bad second hole is reported as job.roll.holes[1].
    const std::string lPath = fmt::format("job.roll.holes[{}]", lI);
    if (!lHoles[lI].is_object()) Refuse(lPath, "an object");
    lRoll.Holes.push_back({Int(lHoles[lI], lPath, "x", 0), Int(lHoles[lI], lPath, "y", 0),
                           Int(lHoles[lI], lPath, "length", 0), Int(lHoles[lI], lPath, "width", 0)});
  }
  // Only the number of defects is kept, for the check that refuses them; the entries themselves
  // are not looked at.
  aJob.StockDefects = static_cast<int>(Array(lR, "job.roll", "defects").size());
}

void ReadMaterial(const json& aJson, TVelmarHarnessJob& aJob) {
  const std::string lP = "job.material";
  const json& lM = Object(aJson, "job", "material");
  TVelmarMaterialConfig& lMat = aJob.Material;
  lMat.Kerf = Int(lM, lP, "kerf", 0);
  // The cut excess goes to the job rather than the material record, because here it serves only
  // the input check.
  aJob.CutExcess = Int(lM, lP, "cutExcess", 0);
  lMat.PricePerSqM = Num(lM, lP, "pricePerSqM", 0.0);
  lMat.CutCostPerMeter = Num(lM, lP, "cutCostPerMeter", 0.0);
  lMat.ReuseCost = Num(lM, lP, "reuseCost", 0.0);
  lMat.SpliceBeltAllowance = Int(lM, lP, "spliceBeltAllowance", 0);
  lMat.SpliceBeltReduction = Int(lM, lP, "spliceBeltReduction", 0);
  lMat.SpliceSeriesAllowance = Int(lM, lP, "spliceSeriesAllowance", 0);
  lMat.SetBaseExtra = Int(lM, lP, "setBaseExtra", 0);
  lMat.SetPerBeltExtra = Int(lM, lP, "setPerBeltExtra", 0);
  const std::string lRP = lP + ".reusable";
  const json& lR = Object(lM, lP, "reusable");
  TVelmarReusableConfig& lRe = lMat.Reusable;
  lRe.Enabled = Bool(lR, lRP, "enabled", false);
  lRe.AllowStairs = Bool(lR, lRP, "allowStairs", false);
  lRe.MinLongerLength = Int(lR, lRP, "minLongerLength", 0);
  lRe.MinShorterLength = Int(lR, lRP, "minShorterLength", 0);
  lRe.MinStepLength = Int(lR, lRP, "minStepLength", 0);
  lRe.MinStepWidth = Int(lR, lRP, "minStepWidth", 0);
  lRe.MaxLongerLength = Int(lR, lRP, "maxLongerLength", 0);
  lRe.MaxShorterLength = Int(lR, lRP, "maxShorterLength", 0);
  lRe.MaxStepLength = Int(lR, lRP, "maxStepLength", 0);
  lRe.MaxStepWidth = Int(lR, lRP, "maxStepWidth", 0);
  lRe.MaxStepCount = static_cast<int>(Int(lR, lRP, "maxStepCount", 0));
  lRe.ValueFactor = Num(lR, lRP, "valueFactor", 0.0);
}

void ReadDevice(const json& aJson, TVelmarHarnessJob& aJob) {
  const std::string lP = "job.device";
  const json& lD = Object(aJson, "job", "device");
  // The cutting and reuse costs exist for the device and for the material. Each is stored in its
  // own record, and nothing is merged here.
  aJob.Device.CutCostPerMeter = Num(lD, lP, "cutCostPerMeter", 0.0);
  aJob.Device.ReuseCost = Num(lD, lP, "reuseCost", 0.0);
  aJob.Device.MinCutDistance = Int(lD, lP, "minCutDistance", 0);
  aJob.Device.MinCutSize = Int(lD, lP, "minCutSize", 0);
  aJob.Device.OptionalEdging = Bool(lD, lP, "optionalEdging", false);
}

void ReadConfig(const json& aJson, TVelmarHarnessJob& aJob) {
  const std::string lP = "job.optimizer";
  const json& lO = Object(aJson, "job", "optimizer");
  TVelmarOptimizerConfig& lC = aJob.Config;
  lC.TimeoutMs = Int(lO, lP, "timeoutMs", 0);
  lC.TimeoutHardCapMs = Int(lO, lP, "timeoutHardCapMs", 0);
  // These two default to 3 and 2, where the other numbers of this section default to 0.
  lC.FirstStepTries = static_cast<int>(Int(lO, lP, "firstStepTries", 3));
  lC.NextStepTries = static_cast<int>(Int(lO, lP, "nextStepTries", 2));
  lC.DynMethodSwitchOn = Bool(lO, lP, "dynMethodSwitchOn", false);
  lC.DynMethodSwitchMs = Int(lO, lP, "dynMethodSwitchMs", 0);
  lC.WorkBudget = Int(lO, lP, "workBudget", 0);
  lC.WorkBudgetHardCap = Int(lO, lP, "workBudgetHardCap", 0);
  lC.DynMethodSwitchWork = Int(lO, lP, "dynMethodSwitchWork", 0);
  lC.PreferAreaFirst = Bool(lO, lP, "preferAreaFirst", false);
  lC.PreferFewerRemnants = Bool(lO, lP, "preferFewerRemnants", false);
  lC.PieceSelectionMode = Text(lO, lP, "pieceSelectionMode", "");
  lC.OptionalPriorityBelow = static_cast<int>(Int(lO, lP, "optionalPriorityBelow", 0));
  lC.MandatoryCoverageSafety = Bool(lO, lP, "mandatoryCoverageSafety", false);
  lC.TimeoutHardDeadlineTick = static_cast<std::uint64_t>(Int(lO, lP, "timeoutHardDeadlineTick", 0));
  lC.RecursiveFillMaxDepth = static_cast<int>(Int(lO, lP, "recursiveFillMaxDepth", 0));
  lC.RecursiveFillMaxRects = static_cast<int>(Int(lO, lP, "recursiveFillMaxRects", 0));
  lC.RecursiveFillMaxAnchors = static_cast<int>(Int(lO, lP, "recursiveFillMaxAnchors", 0));
  lC.RecursiveFillMaxOptions = static_cast<int>(Int(lO, lP, "recursiveFillMaxOptions", 0));
  // The purpose is assigned only when the flag is true; otherwise the configuration's own initial
  // value stands.
  if (Bool(lO, lP, "fromEmpty", false)) lC.OptimizationPurpose = vopFromEmpty;
  const std::string lNP = lP + ".narrowBlank";
  const json& lN = Object(lO, lP, "narrowBlank");
  lC.NarrowBlank.Enabled = Bool(lN, lNP, "enabled", false);
  lC.NarrowBlank.AllowSeries = Bool(lN, lNP, "allowSeries", false);
  lC.NarrowBlank.AllowDifferentWidths = Bool(lN, lNP, "allowDifferentWidths", false);
  lC.NarrowBlank.AllowDifferentSpliceAllowances = Bool(lN, lNP, "allowDifferentSpliceAllowances", false);
  lC.NarrowBlank.MaxWidth = Int(lN, lNP, "maxWidth", 0);
  double lMultiplier = 0.5;
  // The value settings come from "velmar", a sibling of "optimizer" in the job, and an absent one
  // is passed on as an empty object.
  ReadVelmarValueConfig(Object(aJson, "job", "velmar"), lC.Value, lMultiplier);
}

void ReadPieces(const json& aJson, TVelmarHarnessJob& aJob) {
  const json& lList = Array(aJson, "job", "pieces");
  for (std::size_t lI = 0; lI < lList.size(); ++lI) {
    const std::string lP = fmt::format("job.pieces[{}]", lI);
    const json& lJ = lList[lI];
    if (!lJ.is_object()) Refuse(lP, "an object");
    // A belt without an id gets its position counted from 1, so the third entry becomes 3; nothing
    // here compares it with ids given explicitly. The fields are read as function arguments, whose
    // order of evaluation C++ leaves open, so with two mistyped fields either one may be named in
    // the error.
    auto lPiece = std::make_unique<TKvVelmarPiece>(
        Int(lJ, lP, "id", static_cast<std::int64_t>(lI) + 1), Int(lJ, lP, "length", 0), Int(lJ, lP, "width", 0),
        static_cast<int>(Int(lJ, lP, "quantity", 1)), static_cast<int>(Int(lJ, lP, "priority", 0)),
        Num(lJ, lP, "weight", 1.0), Bool(lJ, lP, "canRotate", false), Num(lJ, lP, "price", 0.0), 0.0);
    lPiece->PlanningPriority = static_cast<int>(Int(lJ, lP, "planningPriority", 0));
    lPiece->SetSplice(Text(lJ, lP, "spliceCode", "default"), Int(lJ, lP, "spliceSeriesAllowance", 0),
                      Int(lJ, lP, "spliceBeltAllowance", 0), Int(lJ, lP, "spliceBeltReduction", 0));
    lPiece->ApplySetOptions(Bool(lJ, lP, "allowSet", false), Text(lJ, lP, "setCode", ""),
                            Int(lJ, lP, "setBaseExtra", 0), Int(lJ, lP, "setPerBeltExtra", 0));
    // Added in step with the belt below, one entry for each, because CheckVelmarHarnessJob pairs
    // the two lists by index.
    aJob.OrderGroups.emplace_back(static_cast<int>(Int(lJ, lP, "group", 0)), static_cast<int>(Int(lJ, lP, "order", 0)));
    aJob.Pieces.Add(std::move(lPiece));
  }
}

void DumpStrips(std::string& aOut, const TKvVelmarCandidate& aC) {
  for (const TVelmarStrip& lS : aC.Strips) {
    // Enum kinds are written as their numbers and booleans as 1 or 0, so renumbering an enum
    // changes the dumps even when the layout is the same.
    aOut += fmt::format("strip group={} kind={} x={} y={} length={} allowance={} width={}\n", lS.GroupId,
                        static_cast<int>(lS.Kind), lS.X, lS.Y, lS.StripLength, lS.RightSpliceAllowance, lS.StripWidth);
    for (const TVelmarBlock& lB : lS.Blocks) {
      aOut += fmt::format("  block kind={} offset={} length={} width={} narrow={}\n", static_cast<int>(lB.Kind),
                          lB.OffsetX, lB.BlockLength, lB.BlockWidth, lB.ContainsNarrowPieces ? 1 : 0);
      for (const TVelmarStripMember& lM : lB.Members) {
        // Member positions are printed as the stored offsets, without adding the block's or the
        // strip's position. A member with no source piece shows as piece=-1.
        aOut += fmt::format("    member piece={} x={} y={} length={} width={} rotated={}\n",
                            lM.SourcePiece != nullptr ? lM.SourcePiece->Id : -1, lM.OffsetX, lM.OffsetY, lM.MemberLen,
                            lM.MemberWid, lM.Rotated ? 1 : 0);
      }
    }
  }
}

// The label also carries the indentation, as in "  step" for the rectangles nested under a
// remnant.
void DumpRects(std::string& aOut, const char* aLabel, const std::vector<TVelmarRect>& aRects) {
  for (const TVelmarRect& lR : aRects)
    aOut += fmt::format("{} x={} y={} length={} width={}\n", aLabel, lR.X, lR.Y, lR.RectLength, lR.RectWidth);
}

}  // namespace

// The sections are read in a fixed order and the first fault throws, so a job with faults in both
// the roll and the pieces reports the one in the roll.
std::unique_ptr<TVelmarHarnessJob> ReadVelmarHarnessJob(const json& aJson) {
  if (!aJson.is_object()) Refuse("job", "an object");
  auto lJob = std::make_unique<TVelmarHarnessJob>();
  ReadRoll(aJson, *lJob);
  ReadMaterial(aJson, *lJob);
  ReadDevice(aJson, *lJob);
  ReadConfig(aJson, *lJob);
  ReadPieces(aJson, *lJob);
  const json& lEnv = Object(aJson, "job", "env");
  for (const auto& [lName, lValue] : lEnv.items()) {
    if (!lValue.is_string()) Refuse("job.env." + lName, "a string");
    lJob->Env.emplace_back(lName, lValue.get<std::string>());
  }
  return lJob;
}

std::unique_ptr<TVelmarHarnessJob> ReadVelmarHarnessJobFile(const std::string& aPath) {
  std::ifstream lIn(aPath);
  if (!lIn) throw EArgumentException("cannot open " + aPath);
  json lJson;
  try {
    lJson = json::parse(lIn);
  } catch (const json::exception& lError) {
    // Parse errors are rethrown as the exception type the field checks use, with the file's path
    // in front. Field errors arise after this block and name only the JSON path.
    throw EArgumentException(aPath + ": " + lError.what());
  }
  return ReadVelmarHarnessJob(lJson);
}

// Each validator signals a fault by throwing, so the order decides which message a job with
// several faults gives. Holes and weights are normalised in the job itself, not in a copy.
void CheckVelmarHarnessJob(TVelmarHarnessJob& aJob) {
  NormalizeAndValidateStockHoles(aJob.Roll);
  ValidateNoStockDefects(aJob.StockDefects, aJob.Roll.Id);
  for (int lI = 0; lI < aJob.Pieces.Count(); ++lI) {
    const auto& [lGroup, lOrder] = aJob.OrderGroups[static_cast<std::size_t>(lI)];
    ValidateNoOrderGroups(lGroup, lOrder, fmt::format("piece {}", aJob.Pieces[lI].Id));
  }
  NormalizePieceWeights(aJob.Pieces);
  ValidateRollEdging(aJob.Roll, aJob.Material, aJob.Device);
  ValidateReuseWasteBounds(aJob.Material.Reusable);
  ValidateCutExcess(aJob.CutExcess);
  ValidateKerf(aJob.Material.Kerf);
  ValidateSpliceSettings(aJob.Material, aJob.Pieces);
}

TVelmarHarnessResult RunVelmarHarnessJob(TVelmarHarnessJob& aJob, const TVelmarHarnessOptions& aOptions) {
  CheckVelmarHarnessJob(aJob);
  const std::map<std::string, std::string> lEnvMap(aJob.Env.begin(), aJob.Env.end());
  const TVelmarGetEnv lGetEnv = [&lEnvMap](const char* aName) -> const char* {
    const auto lIt = lEnvMap.find(aName);
    // A name the job does not list gives null, as getenv does for an unset variable, and the
    // process environment is not consulted. The returned text belongs to lEnvMap, which is
    // declared before the optimiser and therefore outlives it.
    return lIt == lEnvMap.end() ? nullptr : lIt->second.c_str();
  };
  TKvVelmarOptimizer lOptimizer(aJob.Pieces, aJob.Config, aJob.Device, aJob.Material, aJob.Roll,
                                ReadVelmarOptimizerSwitches(lGetEnv), ReadVelmarSwitches(lGetEnv));
  lOptimizer.SetRunEnvironment(lGetEnv);
  if (aOptions.Clock) lOptimizer.SetClock(aOptions.Clock);
  if (aOptions.Trace) lOptimizer.SetTraceSink(aOptions.Trace);
  lOptimizer.SetCancelFlag(aOptions.Cancel);
  TVelmarHarnessResult lResult;
  lOptimizer.SetOnFoundBetter([&lResult](const TKvVelmarCandidate& aCandidate) {
    ++lResult.FoundBetterCalls;
    // The callback only lends the layout, so it is copied. Each call replaces the copy before it,
    // and with no call the pointer stays null and the dump says found=0.
    lResult.Candidate = std::make_unique<TKvVelmarCandidate>(aCandidate);
  });
  lOptimizer.SetOnWorkProgress([&lResult, &aOptions](std::int64_t aWork) {
    lResult.Progress.push_back(aWork);
    if (aOptions.OnProgress) aOptions.OnProgress(aWork);
  });
  // Runs after the harness has set everything, so a test can still replace any of these settings,
  // callbacks included.
  if (aOptions.BeforeRun) aOptions.BeforeRun(lOptimizer);
  lOptimizer.Run();
  lResult.WorkConsumed = lOptimizer.WorkConsumed();
  // The dump is made while the job is certainly alive, since it follows the members' pointers to
  // read the belt ids.
  lResult.Dump = VelmarHarnessDump(lResult.Candidate.get(), lResult.WorkConsumed);
  return lResult;
}

TVelmarHarnessResult RunVelmarHarnessJob(std::unique_ptr<TVelmarHarnessJob> aJob,
                                         const TVelmarHarnessOptions& aOptions) {
  TVelmarHarnessResult lResult = RunVelmarHarnessJob(*aJob, aOptions);
  // Moving the pointer hands over ownership without moving the job in memory, so the layout's belt
  // pointers stay valid. The overload taking a reference leaves Job null, and there the caller
  // must keep the job.
  lResult.Job = std::move(aJob);
  return lResult;
}

std::string VelmarHarnessDump(const TKvVelmarCandidate* aCandidate, std::int64_t aWorkConsumed) {
  std::string lOut;
  if (aCandidate == nullptr) {
    // Without a layout the dump is just this line and the work line.
    lOut += "found=0\n";
  } else {
    const TKvVelmarCandidate& lC = *aCandidate;
    lOut += fmt::format("found=1 placed={} strips={} segments={}\n", lC.PlacedCount(), lC.Strips.size(),
                        lC.IsSegmentLayout ? 1 : 0);
    DumpStrips(lOut, lC);
    for (const TVelmarCut& lCut : lC.Cuts) {
      lOut += fmt::format("cut {} x1={} y1={} x2={} y2={}\n", lCut.Direction == vcdVertical ? "V" : "H", lCut.X1,
                          lCut.Y1, lCut.X2, lCut.Y2);
    }
    DumpRects(lOut, "waste", lC.Waste);
    DumpRects(lOut, "absorbed", lC.AbsorbedWaste);
    for (std::size_t lI = 0; lI < lC.ReusableWaste.size(); ++lI) {
      lOut += fmt::format("remnant {} steps={}\n", lI, lC.ReusableWaste[lI].Steps.size());
      DumpRects(lOut, "  step", lC.ReusableWaste[lI].Steps);
    }
    char lScore[64];
    // Seventeen significant digits identify a double exactly, so two different scores cannot print
    // alike; 0.1 appears as 0.10000000000000001. The longest such text is 24 characters, well
    // within the buffer.
    std::snprintf(lScore, sizeof lScore, "%.17g", lC.Score());
    lOut += fmt::format("score={}\n", lScore);
  }
  lOut += fmt::format("work={}\n", aWorkConsumed);
  return lOut;
}

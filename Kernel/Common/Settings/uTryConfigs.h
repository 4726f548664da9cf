// Try configurations: the named settings of one optimisation job (limits, sheet order, first direction, step
// tries, optimisation levels, genetic search sizes), their key, difference mask and binary form, and their list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/uKvEnumInfo.h"
#include "uZrIndexedList.h"

class TZrBinaryStream;

KV_DECLARE_ENUM(TSheetOrder, soFromLarge, soFromSmall, soRandom, soCustom, soAllPermutations);
KV_DECLARE_ENUM(TTryDirection, tdByLength, tdByWidth, tdAuto);

KV_DECLARE_ENUM(TOptimizationLevel, olPredict, olLastSheetOptimization, olGrouping, olFirstFullFit, olOnlyFastMethod,
                olEqualAndMoreEqual, olReserved1, olAdaptive, olAI);

// A set of optimisation levels in 16 bits: bit n stands for the level of ordinal n. Bits without a level are kept
// as they were loaded, so that a set read from a stream is saved again unchanged.
class TOptimizationLevels {
 public:
  constexpr TOptimizationLevels() = default;
  constexpr TOptimizationLevels(std::initializer_list<TOptimizationLevel> aLevels) {
    for (const TOptimizationLevel lLevel : aLevels) Include(lLevel);
  }
  static constexpr TOptimizationLevels FromWord(uint16_t aBits) {
    TOptimizationLevels lResult;
    lResult.theBits = aBits;
    return lResult;
  }

  constexpr uint16_t ToWord() const { return theBits; }
  constexpr bool Empty() const { return theBits == 0; }
  constexpr bool Contains(TOptimizationLevel aLevel) const { return (theBits & Bit(aLevel)) != 0; }
  constexpr TOptimizationLevels& Include(TOptimizationLevel aLevel) {
    theBits = static_cast<uint16_t>(theBits | Bit(aLevel));
    return *this;
  }
  constexpr TOptimizationLevels& Exclude(TOptimizationLevel aLevel) {
    theBits = static_cast<uint16_t>(theBits & ~Bit(aLevel));
    return *this;
  }

  friend constexpr bool operator==(TOptimizationLevels, TOptimizationLevels) = default;

 private:
  static constexpr uint16_t Bit(TOptimizationLevel aLevel) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(aLevel));
  }

  uint16_t theBits = 0;
};

// One try. The fields are the settings themselves (copied whole by the copy constructor and Assign); their
// member defaults are what InitConfig stores, apart from DynMethodSwitch, which it takes from CalcDynMethodSwitch.
class TTryConfig {
 public:
  // The bits of Diff, one per group of settings.
  static constexpr uint16_t DiffSheetCombs = 0x0001;
  static constexpr uint16_t DiffSheetTime = 0x0002;
  static constexpr uint16_t DiffTaskCombs = 0x0004;
  static constexpr uint16_t DiffTaskTime = 0x0008;
  static constexpr uint16_t DiffJobCombs = 0x0010;
  static constexpr uint16_t DiffJobTime = 0x0020;
  static constexpr uint16_t DiffMinWaste = 0x0040;
  static constexpr uint16_t DiffOptimizationLevels = 0x0080;
  static constexpr uint16_t DiffDynMethodSwitch = 0x0100;
  static constexpr uint16_t DiffLastPaneFastMet = 0x0200;
  static constexpr uint16_t DiffSheetOrder = 0x0400;
  static constexpr uint16_t DiffFirstTryDirection = 0x0800;
  static constexpr uint16_t DiffFirstStepTries = 0x1000;
  static constexpr uint16_t DiffNextStepTries = 0x2000;
  static constexpr uint16_t DiffAdaptiveDepth = 0x4000;
  static constexpr uint16_t DiffAiLevel = 0x8000;

  // The optimisation levels a new try has.
  static constexpr TOptimizationLevels DefaultOptimizationLevels{olPredict,      olLastSheetOptimization, olGrouping,
                                                                 olFirstFullFit, olEqualAndMoreEqual,     olAdaptive};

  // InitConfig, then the name, then Active.
  explicit TTryConfig(std::string aName = {});
  TTryConfig(const TTryConfig& aOther) = default;
  TTryConfig(TTryConfig&& aOther) = default;
  TTryConfig& operator=(const TTryConfig& aOther) = default;
  TTryConfig& operator=(TTryConfig&& aOther) = default;
  virtual ~TTryConfig() = default;

  // Every field, name and Active included.
  void Assign(const TTryConfig& aOther) { *this = aOther; }
  // The defaults of every field except the name and Active.
  void InitConfig();

  // The default DynMethodSwitch in seconds, within 0.3..10: the override when one is set, else the figure of
  // the environment variable KV_DYN_METHOD_SWITCH (seconds), else MeasureCpuBenchmark in seconds. The last two
  // are found once per process, on the first call (or the first after ForgetMachineDynMethodSwitch).
  static double CalcDynMethodSwitch();
  // Milliseconds that this machine takes for a fixed integer and memory-copy workload. Runs at the priority the
  // process has.
  static int32_t MeasureCpuBenchmark();
  // Replaces the machine's figure in CalcDynMethodSwitch (so that results need not depend on the machine); no
  // value goes back to it.
  static void SetDynMethodSwitchOverride(std::optional<double> aSeconds);
  // The override in force, if any.
  static std::optional<double> DynMethodSwitchOverride();
  // Drops the machine's figure found so far: the next call of CalcDynMethodSwitch without an override reads the
  // environment variable (or measures) again. For tests of that first call.
  static void ForgetMachineDynMethodSwitch();
  // The seconds of an override text (the environment variable's form): a finite decimal number, blanks around
  // it allowed; no value for anything else.
  static std::optional<double> ParseDynMethodSwitch(std::string_view aText);

  // Sizes of the genetic search by AiLevel; Exception "Unknown AI level!" for a level outside 0..4. The
  // individuals are rounded up to a multiple of the core count (the machine's physical cores when not given;
  // a count below 1 counts as 1).
  int32_t GetGaPopulations() const;
  int32_t GetGaIndividuals() const;
  int32_t GetGaIndividuals(int32_t aCoreCount) const;

  // The settings (not the name, not Active) as decimal numbers joined by ";".
  std::string GetKey() const;
  // A mask of the Diff* groups in which this try and aTryConfig differ. Not symmetric: DiffAiLevel looks at
  // aTryConfig's levels only.
  uint16_t Diff(const TTryConfig& aTryConfig) const;

  // The binary form, always as module version 65. Load accepts the older layouts too; fields a layout lacks
  // keep their values. Exception "Wrong module version!" for an unknown version, EZrBinaryStream "Error reading
  // file!" for a short stream; the fields read until then stay changed. Both return true.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream);

  bool operator==(const TTryConfig& aOther) const = default;

  std::string theName;
  bool theActive = true;
  int64_t theMaxSheetCombs = 5000000;
  bool theMaxSheetCombsOn = false;
  int32_t theMaxSheetTimeS = 60;
  bool theMaxSheetTimeOn = false;
  int64_t theMaxTaskCombs = 50000000;
  bool theMaxTaskCombsOn = false;
  int32_t theMaxTaskTimeS = 0;
  bool theMaxTaskTimeOn = false;
  int64_t theMaxJobCombs = 50000000;
  bool theMaxJobCombsOn = false;
  int32_t theMaxJobTimeS = 0;
  bool theMaxJobTimeOn = false;
  int32_t theMinWastePercent = 0;
  bool theMinWastePercentOn = false;
  TOptimizationLevels theOptimizationLevels = DefaultOptimizationLevels;
  double theDynMethodSwitch = 0;  // seconds; set by InitConfig
  bool theDynMethodSwitchOn = true;
  int32_t theLastPaneFastMet = 80;
  bool theLastPaneFastMetOn = true;
  TSheetOrder theSheetOrder = soFromLarge;
  bool theSwitchSheetOrderThresholdOn = false;
  int32_t theSwitchSheetOrderThreshold = 20;
  bool theSmallSheetTriesOn = false;
  int32_t theSmallSheetTries = 5;
  int32_t theRandomTries = 10;
  bool theAdaptiveSheetOrderChangeOn = true;
  int32_t theAdaptiveSheetOrderChangeThreshold = 15;
  int32_t theAdaptiveSheetOrderChangeMaxTries = 3;
  int32_t theAdaptiveSheetOrderChangeMaxCycles = 1;
  TTryDirection theFirstTryDirection = tdAuto;
  int32_t theFirstStepTries = 2147483647;
  int32_t theNextStepTries = 1;
  int32_t theAiLevel = 0;  // 0..4
  int32_t theAdaptiveDepth = 5;

 private:
  // Leaves every field at its member default, without asking for CalcDynMethodSwitch.
  struct TNoInit {};
  explicit TTryConfig(TNoInit) {}

  void LoadLayout55(TZrBinaryStream& aStream);
  void LoadLayout36(TZrBinaryStream& aStream, uint16_t aVersion);
  void LoadLayout20(TZrBinaryStream& aStream, uint16_t aVersion);
  void LoadLayout6(TZrBinaryStream& aStream, uint16_t aVersion);
  void LoadOldLimits(TZrBinaryStream& aStream);
  // The run every layout from 20 on shares: the method switch flag through the order-change cycles.
  void LoadMethodAndOrderRun(TZrBinaryStream& aStream);
};

// The list of tries; owns its items. An index outside the list raises EArgumentOutOfRangeException.
class TTryConfigs {
 public:
  TTryConfigs() = default;
  TTryConfigs(const TTryConfigs&) = delete;
  TTryConfigs& operator=(const TTryConfigs&) = delete;

  int32_t Count() const { return theItems.Count(); }

  TTryConfig& GetItem(int32_t aIdx);
  const TTryConfig& GetItem(int32_t aIdx) const;
  TTryConfig& Items(int32_t aIdx) { return GetItem(aIdx); }
  const TTryConfig& Items(int32_t aIdx) const { return GetItem(aIdx); }
  TTryConfig& operator[](int32_t aIdx) { return GetItem(aIdx); }
  const TTryConfig& operator[](int32_t aIdx) const { return GetItem(aIdx); }
  // Stores aItem at the index and frees the item that was there. EArgumentNilException "aItem" for no item.
  void SetItem(int32_t aIdx, std::unique_ptr<TTryConfig> aItem);

  // Number of items with Active set.
  int32_t ActiveCount() const;
  // The aIdx-th active item in list order, counting from 0; nullptr when there are fewer.
  TTryConfig* GetActiveItem(int32_t aIdx);
  const TTryConfig* GetActiveItem(int32_t aIdx) const;
  TTryConfig* ActiveItems(int32_t aIdx) { return GetActiveItem(aIdx); }
  const TTryConfig* ActiveItems(int32_t aIdx) const { return GetActiveItem(aIdx); }

  void Clear() { theItems.Clear(); }
  // The first item whose name equals aName exactly (case-sensitive); -1 / nullptr for none.
  int32_t IndexOf(std::string_view aName) const;
  TTryConfig* FindByName(std::string_view aName);
  const TTryConfig* FindByName(std::string_view aName) const;
  // The index of the item named aName; when there is none, a new try of that name with the defaults is
  // appended first.
  int32_t Add(std::string_view aName);
  // Appends a copy of aTryConfig; its index.
  int32_t AddTry(const TTryConfig& aTryConfig);
  // Frees the item and removes it.
  void Delete(int32_t aIdx);

 private:
  TZrIndexedList<std::unique_ptr<TTryConfig>> theItems;
};

/*
 * Fills a try's settings with defaults, turns them into a key or a difference mask, writes and
 * reads their binary form, and manages the list that owns the tries. One default depends on the
 * machine: it comes from an override, an environment variable or a timed workload, and the last
 * two are cached for the process behind a lock. Saving uses a single layout, while loading picks
 * one of four readers by the version found in the stream and then reads the optimisation levels,
 * which end each layout. Both directions rely on the exact order of the stream calls, so a change
 * on one side needs its counterpart on the other.
 */
#include "Settings/uTryConfigs.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrSystem.h"

namespace {

// The layout that Save writes; Load knows it and the older ones down to 6.
constexpr uint16_t TryConfigVersion = 65;

// Bounds in seconds that CalcDynMethodSwitch applies to whichever source it used. A measured 250
// ms, for example, becomes 0.3. Values read by Load do not pass through them.
constexpr double MinDynMethodSwitch = 0.3;
constexpr double MaxDynMethodSwitch = 10.0;

// Separate from theMachineLock, so that setting or reading the override does not wait for a
// measurement that is running.
std::mutex theOverrideLock;
std::optional<double> theDynMethodSwitchOverride;  // guarded by theOverrideLock

// Forces aValue into a register and makes it unknown to the optimiser, so that the work that produced it and the
// work that follows from it cannot be folded away.
template <typename T>
inline void KeepOpaque(T& aValue) {
#if defined(__GNUC__)
  // The "+r" operand counts as both read and written, so the compiler must produce the value
  // beforehand and can assume nothing about it afterwards.
  asm volatile("" : "+r"(aValue));
#else
  volatile T lCopy = aValue;
  aValue = lCopy;
#endif
}

// Tells the optimiser that the memory at aData is read and written here, so that copies into it are made.
inline void TouchMemory(void* aData) {
#if defined(__GNUC__)
  // The "memory" clobber together with the pointer operand makes the compiler assume that the
  // buffer is inspected at this point.
  asm volatile("" : : "r"(aData) : "memory");
#else
  static void* volatile lSink;
  lSink = aData;
#endif
}

// Held while the machine's figure is found, so that concurrent first calls measure once.
std::mutex theMachineLock;
std::optional<double> theMachineDynMethodSwitch;  // guarded by theMachineLock

// The machine's figure in seconds (environment variable or measurement), found on the first call after the
// process start or ForgetMachineDynMethodSwitch.
double MachineDynMethodSwitch() {
  // Stays locked through the whole measurement. The code called below must not reach
  // CalcDynMethodSwitch, which could come back here and lock the same non-recursive mutex again.
  std::lock_guard lLock(theMachineLock);
  if (!theMachineDynMethodSwitch) {
    theMachineDynMethodSwitch = [] {
      // A variable that is set but cannot be parsed is ignored and the measurement runs instead. A
      // parsed figure is cached as given: "60" is kept as 60 and only limited to 10 by
      // CalcDynMethodSwitch.
      if (const char* lText = std::getenv("KV_DYN_METHOD_SWITCH")) {
        if (const auto lValue = TTryConfig::ParseDynMethodSwitch(lText)) return *lValue;
      }
      // The floating-point divisor keeps the fraction: 850 ms becomes 0.85, where an integer
      // division would give 0.
      return TTryConfig::MeasureCpuBenchmark() / 1000.0;
    }();
  }
  return *theMachineDynMethodSwitch;
}

// Old layouts stored times in minutes.
int32_t MinutesToSeconds(int32_t aMinutes) {
  // Multiplies in 64 bits because the product can leave the 32-bit range: 40000000 minutes are
  // 2400000000 seconds, which the clamp turns into 2147483647.
  const int64_t lSeconds = int64_t{aMinutes} * 60;
  return static_cast<int32_t>(
      std::clamp<int64_t>(lSeconds, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

struct TGaSizes {
  int32_t thePopulations;
  int32_t theIndividuals;  // before rounding to the cores
};

// Indexed by the AI level, so the order of the rows matters: level 2 means 80 populations and 25
// individuals.
constexpr TGaSizes GaSizes[] = {{20, 15}, {50, 20}, {80, 25}, {140, 30}, {200, 40}};

const TGaSizes& GaSizesOf(int32_t aAiLevel) {
  // theAiLevel is a public field that Load fills straight from the stream, so its range is checked
  // here, where it is used as an index.
  if (aAiLevel < 0 || aAiLevel >= static_cast<int32_t>(std::size(GaSizes))) throw Exception("Unknown AI level!");
  return GaSizes[aAiLevel];
}

}  // namespace

// --- TTryConfig ---

TTryConfig::TTryConfig(std::string aName) {
  // The member defaults are already in place at this point; what InitConfig adds is
  // theDynMethodSwitch. The first try built in a process may therefore take as long as the CPU
  // measurement, unless an override or the environment variable supplies the figure.
  InitConfig();
  theName = std::move(aName);
  theActive = true;
}

void TTryConfig::InitConfig() {
  // The assignment below overwrites the whole object, so the name and Active are put aside first.
  // It uses the TNoInit constructor because the public one calls InitConfig and would recurse
  // without end.
  std::string lName = std::move(theName);
  const bool lActive = theActive;
  *this = TTryConfig(TNoInit{});
  theName = std::move(lName);
  theActive = lActive;
  // Has to follow the reset, which leaves this field at 0.
  theDynMethodSwitch = CalcDynMethodSwitch();
}

double TTryConfig::CalcDynMethodSwitch() {
  std::optional<double> lOverride;
  {
    // The lock covers just the copy and is released before the machine's figure is sought, which
    // can take long.
    std::lock_guard lLock(theOverrideLock);
    lOverride = theDynMethodSwitchOverride;
  }
  // With an override present the machine's figure is not requested at all, so neither the
  // environment variable nor the measurement is touched.
  const double lSeconds = lOverride ? *lOverride : MachineDynMethodSwitch();
  return std::clamp(lSeconds, MinDynMethodSwitch, MaxDynMethodSwitch);
}

void TTryConfig::SetDynMethodSwitchOverride(std::optional<double> aSeconds) {
  // A NaN would pass through the comparisons of std::clamp unchanged and end up in new tries.
  // Finite values outside the bounds are accepted and stored as given: after setting 20,
  // DynMethodSwitchOverride returns 20 while CalcDynMethodSwitch returns 10.
  if (aSeconds && !std::isfinite(*aSeconds)) throw EArgumentOutOfRangeException("aSeconds");
  std::lock_guard lLock(theOverrideLock);
  theDynMethodSwitchOverride = aSeconds;
}

std::optional<double> TTryConfig::DynMethodSwitchOverride() {
  std::lock_guard lLock(theOverrideLock);
  return theDynMethodSwitchOverride;
}

void TTryConfig::ForgetMachineDynMethodSwitch() {
  // Waits for a measurement in progress. Tries that already exist keep the figure they were given.
  std::lock_guard lLock(theMachineLock);
  theMachineDynMethodSwitch.reset();
}

std::optional<double> TTryConfig::ParseDynMethodSwitch(std::string_view aText) {
  // Blanks have to be removed by hand, since std::from_chars does not skip leading ones and the
  // end check below would reject trailing ones.
  const auto lBlank = [](char aChar) { return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r'; };
  while (!aText.empty() && lBlank(aText.front())) aText.remove_prefix(1);
  while (!aText.empty() && lBlank(aText.back())) aText.remove_suffix(1);
  double lValue = 0;
  const auto [lEnd, lError] = std::from_chars(aText.data(), aText.data() + aText.size(), lValue);
  // The whole text must be consumed: " 1.5 " gives 1.5, but "1,5" stops at the comma and yields no
  // value, whatever the locale. "inf" is parsed by from_chars and then dropped by the finiteness
  // test. Negative numbers pass and are raised to the lower bound later.
  if (aText.empty() || lError != std::errc() || lEnd != aText.data() + aText.size() || !std::isfinite(lValue))
    return std::nullopt;
  return lValue;
}

int32_t TTryConfig::MeasureCpuBenchmark() {
  // Unlike the first form of this measurement, the process priority is left alone: raising it would disturb
  // the other work of the machine, and a server may not be allowed to.
  constexpr size_t lHalf = 10000;
  // The largest intermediate value in the loop is 4 * lRounds = 400000000, which fits in int32_t;
  // more than 536870911 rounds would overflow. The elapsed time itself becomes the default method
  // switch, so changing these counts shifts that default on every machine that measures.
  constexpr int32_t lRounds = 100000000;
  constexpr int32_t lCopies = 100000;
  // The memory starts uninitialised. The first half is cleared because it is the source of the
  // copies; the second half is only ever written.
  const auto lBuffer = std::make_unique_for_overwrite<uint8_t[]>(2 * lHalf);
  std::memset(lBuffer.get(), 0, lHalf);

  // A steady clock is not affected by adjustments of the system time during the run.
  const auto lStart = std::chrono::steady_clock::now();
  size_t lSlot = 0;
  for (int32_t i = 1; i <= lRounds; ++i) {
    int32_t c = 2 * i;
    KeepOpaque(c);  // or c would be known to be 4
    // For i = 3, c goes from 6 to 12 / 3 = 4. The division by a value that changes each round is
    // the integer work being timed.
    if (i != 0) c = 2 * c / i;
    KeepOpaque(c);
    lBuffer[lSlot] = static_cast<uint8_t>(c);
    // The slot runs from 0 to 9999 and wraps, which keeps the stores inside the first half of the
    // buffer.
    if (++lSlot == lHalf) lSlot = 0;
  }
  for (int32_t lCopy = 0; lCopy < lCopies; ++lCopy) {
    std::memcpy(lBuffer.get() + lHalf, lBuffer.get(), lHalf);
    // Nothing reads the second half, so without this call the repeated copies could be removed as
    // dead stores.
    TouchMemory(lBuffer.get());
  }
  const auto lElapsed = std::chrono::steady_clock::now() - lStart;
  return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(lElapsed).count());
}

int32_t TTryConfig::GetGaPopulations() const { return GaSizesOf(theAiLevel).thePopulations; }

// The result depends on the machine; pass a core count to the overload below for a reproducible
// one.
int32_t TTryConfig::GetGaIndividuals() const { return GetGaIndividuals(ZrSystem().NumberOfCPUs()); }

int32_t TTryConfig::GetGaIndividuals(int32_t aCoreCount) const {
  const int32_t lBase = GaSizesOf(theAiLevel).theIndividuals;
  const int32_t lCores = std::max(aCoreCount, 1);
  // Integer ceiling division, then back to a multiple. At level 1 the base is 20, so 8 cores give
  // (20 + 7) / 8 = 3 and thus 24 individuals. With 16 cores at level 0, the base of 15 becomes 16.
  return lCores * ((lBase + lCores - 1) / lCores);
}

// Values are identified by position alone, so inserting or moving one changes the key of every
// try. Limits are included even when their flag is off, hence two tries that differ only in an
// inactive limit have different keys.
std::string TTryConfig::GetKey() const {
  // Flags are written as 1 or 0 because fmt would print a bool as "true" or "false".
  const auto lFlag = [](bool aValue) { return aValue ? 1 : 0; };
  // Thousandths of a second, rounded to the nearest (ties to even in the default rounding mode).
  const long long lDynMethodSwitch = std::llrint(theDynMethodSwitch * 1000);
  std::string lKey;
  auto lOut = std::back_inserter(lKey);
  lOut = fmt::format_to(lOut, "{};{};{};{};", theMaxSheetCombs, lFlag(theMaxSheetCombsOn), theMaxSheetTimeS,
                        lFlag(theMaxSheetTimeOn));
  lOut = fmt::format_to(lOut, "{};{};{};{};", theMaxTaskCombs, lFlag(theMaxTaskCombsOn), theMaxTaskTimeS,
                        lFlag(theMaxTaskTimeOn));
  lOut = fmt::format_to(lOut, "{};{};{};{};", theMaxJobCombs, lFlag(theMaxJobCombsOn), theMaxJobTimeS,
                        lFlag(theMaxJobTimeOn));
  // The method switch enters in whole milliseconds, so 0.8501 and 0.8504 both give 850 and the
  // same key, although Diff reports them as different.
  lOut = fmt::format_to(lOut, "{};{};{};{};{};", theMinWastePercent, lFlag(theMinWastePercentOn),
                        theOptimizationLevels.ToWord(), lDynMethodSwitch, lFlag(theDynMethodSwitchOn));
  lOut = fmt::format_to(lOut, "{};{};{};", theLastPaneFastMet, lFlag(theLastPaneFastMetOn),
                        static_cast<int>(theSheetOrder));
  lOut = fmt::format_to(lOut, "{};{};{};{};{};", lFlag(theSwitchSheetOrderThresholdOn), theSwitchSheetOrderThreshold,
                        lFlag(theSmallSheetTriesOn), theSmallSheetTries, theRandomTries);
  lOut =
      fmt::format_to(lOut, "{};{};{};{};", lFlag(theAdaptiveSheetOrderChangeOn), theAdaptiveSheetOrderChangeThreshold,
                     theAdaptiveSheetOrderChangeMaxTries, theAdaptiveSheetOrderChangeMaxCycles);
  // The last value has no separator after it, and nothing is appended later, so the returned
  // iterator is not kept.
  fmt::format_to(lOut, "{};{};{};{};{}", static_cast<int>(theFirstTryDirection), theFirstStepTries, theNextStepTries,
                 theAiLevel, theAdaptiveDepth);
  return lKey;
}

// All 16 bits of the mask are in use, so a further group needs a wider type. A result of 0 is
// weaker than operator==: the name, Active and the adaptive sheet order change settings are not
// compared. As an example of the asymmetry, take A without olAI at level 0 and B with olAI at
// level 3: A.Diff(B) contains DiffAiLevel, B.Diff(A) does not.
uint16_t TTryConfig::Diff(const TTryConfig& aTryConfig) const {
  const TTryConfig& lOther = aTryConfig;
  uint16_t lResult = 0;
  const auto lMark = [&lResult](bool aDiffers, uint16_t aBit) {
    if (aDiffers) lResult = static_cast<uint16_t>(lResult | aBit);
  };
  // A limit differs by its flag or by its value, whether it applies or not.
  lMark(theMaxSheetCombsOn != lOther.theMaxSheetCombsOn || theMaxSheetCombs != lOther.theMaxSheetCombs, DiffSheetCombs);
  lMark(theMaxSheetTimeOn != lOther.theMaxSheetTimeOn || theMaxSheetTimeS != lOther.theMaxSheetTimeS, DiffSheetTime);
  lMark(theMaxTaskCombsOn != lOther.theMaxTaskCombsOn || theMaxTaskCombs != lOther.theMaxTaskCombs, DiffTaskCombs);
  lMark(theMaxTaskTimeOn != lOther.theMaxTaskTimeOn || theMaxTaskTimeS != lOther.theMaxTaskTimeS, DiffTaskTime);
  lMark(theMaxJobCombsOn != lOther.theMaxJobCombsOn || theMaxJobCombs != lOther.theMaxJobCombs, DiffJobCombs);
  lMark(theMaxJobTimeOn != lOther.theMaxJobTimeOn || theMaxJobTimeS != lOther.theMaxJobTimeS, DiffJobTime);
  lMark(theMinWastePercentOn != lOther.theMinWastePercentOn || theMinWastePercent != lOther.theMinWastePercent,
        DiffMinWaste);
  lMark(theOptimizationLevels != lOther.theOptimizationLevels, DiffOptimizationLevels);
  // Differences of up to a millionth of a second count as equal, so a tiny deviation of the
  // floating-point value does not set the bit.
  lMark(theDynMethodSwitchOn != lOther.theDynMethodSwitchOn ||
            std::fabs(theDynMethodSwitch - lOther.theDynMethodSwitch) > 0.000001,
        DiffDynMethodSwitch);
  lMark(theLastPaneFastMetOn != lOther.theLastPaneFastMetOn || theLastPaneFastMet != lOther.theLastPaneFastMet,
        DiffLastPaneFastMet);

  // With equal orders, only the parameters that belong to that order are compared. Two soRandom
  // tries with different theSmallSheetTries are the same here, while different theRandomTries set
  // the bit.
  bool lOrderDiffers = theSheetOrder != lOther.theSheetOrder;
  if (!lOrderDiffers) {
    switch (theSheetOrder) {
      case soFromLarge:
        lOrderDiffers = theSwitchSheetOrderThresholdOn != lOther.theSwitchSheetOrderThresholdOn ||
                        theSwitchSheetOrderThreshold != lOther.theSwitchSheetOrderThreshold;
        break;
      case soFromSmall:
        lOrderDiffers =
            theSmallSheetTriesOn != lOther.theSmallSheetTriesOn || theSmallSheetTries != lOther.theSmallSheetTries;
        break;
      case soRandom: lOrderDiffers = theRandomTries != lOther.theRandomTries; break;
      default: break;  // the other orders have no parameters
    }
  }
  lMark(lOrderDiffers, DiffSheetOrder);

  lMark(theFirstTryDirection != lOther.theFirstTryDirection, DiffFirstTryDirection);
  lMark(theFirstStepTries != lOther.theFirstStepTries, DiffFirstStepTries);
  lMark(theNextStepTries != lOther.theNextStepTries, DiffNextStepTries);
  // The depth matters only when both tries use olAdaptive. If just one does,
  // DiffOptimizationLevels already reports it.
  lMark(theOptimizationLevels.Contains(olAdaptive) && lOther.theOptimizationLevels.Contains(olAdaptive) &&
            theAdaptiveDepth != lOther.theAdaptiveDepth,
        DiffAdaptiveDepth);
  // Only the other try's levels decide whether the AI level counts.
  lMark(lOther.theOptimizationLevels.Contains(olAI) && theAiLevel != lOther.theAiLevel, DiffAiLevel);
  return lResult;
}

// The sequence of writes is the format, and LoadLayout55 must read the same types in the same
// order. A new field needs a higher TryConfigVersion and a version test in the reader, or streams
// saved earlier would be misread.
bool TTryConfig::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion(TryConfigVersion);
  aStream.WriteString(theName);
  aStream.WriteBoolean(theActive);
  aStream.WriteInt64(theMaxSheetCombs);
  aStream.WriteBoolean(theMaxSheetCombsOn);
  aStream.WriteInteger(theMaxSheetTimeS);
  aStream.WriteBoolean(theMaxSheetTimeOn);
  aStream.WriteInt64(theMaxTaskCombs);
  aStream.WriteBoolean(theMaxTaskCombsOn);
  aStream.WriteInteger(theMaxTaskTimeS);
  aStream.WriteBoolean(theMaxTaskTimeOn);
  aStream.WriteInt64(theMaxJobCombs);
  aStream.WriteBoolean(theMaxJobCombsOn);
  aStream.WriteInteger(theMaxJobTimeS);
  aStream.WriteBoolean(theMaxJobTimeOn);
  aStream.WriteInteger(theMinWastePercent);
  aStream.WriteBoolean(theMinWastePercentOn);
  aStream.WriteExtended(theDynMethodSwitch);
  aStream.WriteBoolean(theDynMethodSwitchOn);
  aStream.WriteInteger(theLastPaneFastMet);
  aStream.WriteBoolean(theLastPaneFastMetOn);
  // Stored as the enumerator's number, so reordering TSheetOrder would change the meaning of saved
  // streams. The same holds for the direction and the optimisation levels below.
  aStream.WriteInteger(static_cast<int32_t>(theSheetOrder));
  aStream.WriteInteger(theSwitchSheetOrderThreshold);
  aStream.WriteBoolean(theSwitchSheetOrderThresholdOn);
  aStream.WriteInteger(theSmallSheetTries);
  aStream.WriteBoolean(theSmallSheetTriesOn);
  aStream.WriteInteger(theRandomTries);
  aStream.WriteBoolean(theAdaptiveSheetOrderChangeOn);
  aStream.WriteInteger(theAdaptiveSheetOrderChangeThreshold);
  aStream.WriteInteger(theAdaptiveSheetOrderChangeMaxTries);
  aStream.WriteInteger(theAdaptiveSheetOrderChangeMaxCycles);
  aStream.WriteByte(static_cast<uint8_t>(theFirstTryDirection));
  aStream.WriteInteger(theFirstStepTries);
  aStream.WriteInteger(theNextStepTries);
  aStream.WriteInteger(theAiLevel);
  aStream.WriteInteger(theAdaptiveDepth);
  // Must stay last, because Load reads the levels itself after the layout reader has returned.
  aStream.WriteWord(theOptimizationLevels.ToWord());
  return true;
}

bool TTryConfig::Load(TZrBinaryStream& aStream) {
  // Versions 13 to 19 are not accepted. Version 48, for example, goes to LoadLayout36 and version
  // 10 to LoadLayout6. Since older layouts leave some fields untouched, load into a fresh try if
  // those fields should have their defaults.
  const uint16_t lVersion = aStream.ReadModuleVersionInRanges({{6, 12}, {20, TryConfigVersion}});
  if (lVersion >= 55)
    LoadLayout55(aStream);
  else if (lVersion >= 36)
    LoadLayout36(aStream, lVersion);
  else if (lVersion >= 20)
    LoadLayout20(aStream, lVersion);
  else
    LoadLayout6(aStream, lVersion);
  // Every layout ends with the levels.
  theOptimizationLevels = TOptimizationLevels::FromWord(aStream.ReadWord());
  return true;
}

void TTryConfig::LoadLayout55(TZrBinaryStream& aStream) {
  theName = aStream.ReadString(0);
  theActive = aStream.ReadBoolean();
  theMaxSheetCombs = aStream.ReadInt64();
  theMaxSheetCombsOn = aStream.ReadBoolean();
  theMaxSheetTimeS = aStream.ReadInteger();
  theMaxSheetTimeOn = aStream.ReadBoolean();
  theMaxTaskCombs = aStream.ReadInt64();
  theMaxTaskCombsOn = aStream.ReadBoolean();
  theMaxTaskTimeS = aStream.ReadInteger();
  theMaxTaskTimeOn = aStream.ReadBoolean();
  theMaxJobCombs = aStream.ReadInt64();
  theMaxJobCombsOn = aStream.ReadBoolean();
  theMaxJobTimeS = aStream.ReadInteger();
  theMaxJobTimeOn = aStream.ReadBoolean();
  theMinWastePercent = aStream.ReadInteger();
  theMinWastePercentOn = aStream.ReadBoolean();
  theDynMethodSwitch = aStream.ReadExtended();
  // The shared run starts after theDynMethodSwitch because the stored type of that value depends
  // on the version, so each layout reads it itself.
  LoadMethodAndOrderRun(aStream);
  theFirstTryDirection = static_cast<TTryDirection>(aStream.ReadByte());
  theFirstStepTries = aStream.ReadInteger();
  theNextStepTries = aStream.ReadInteger();
  theAiLevel = aStream.ReadInteger();
  theAdaptiveDepth = aStream.ReadInteger();
}

void TTryConfig::LoadLayout36(TZrBinaryStream& aStream, uint16_t aVersion) {
  theName = aStream.ReadString(0);
  theActive = aStream.ReadBoolean();
  // LoadOldLimits stops after the task time, so the flag belonging to it has to be the next read.
  // This layout has no task combinations and no job limits; those fields keep their values.
  LoadOldLimits(aStream);
  theMaxTaskTimeOn = aStream.ReadBoolean();
  theMinWastePercent = aStream.ReadInteger();
  theMinWastePercentOn = aStream.ReadBoolean();
  // Up to version 48 the stream holds whole seconds as an integer, later an extended number.
  // Choosing the wrong one would shift every read that follows.
  theDynMethodSwitch = aVersion <= 48 ? aStream.ReadInteger() : aStream.ReadExtended();
  LoadMethodAndOrderRun(aStream);
  theFirstTryDirection = static_cast<TTryDirection>(aStream.ReadByte());
  theFirstStepTries = aStream.ReadInteger();
  theNextStepTries = aStream.ReadInteger();
  theAiLevel = aStream.ReadInteger();
  theAdaptiveDepth = aStream.ReadInteger();
  // Read and discarded so that the stream stands at the levels when Load continues.
  if (aVersion < 45) aStream.ReadInteger();  // a setting that is gone
}

void TTryConfig::LoadLayout20(TZrBinaryStream& aStream, uint16_t aVersion) {
  theName = aStream.ReadString(0);
  theActive = aStream.ReadBoolean();
  LoadOldLimits(aStream);
  theMaxTaskTimeOn = aStream.ReadBoolean();
  theMinWastePercent = aStream.ReadInteger();
  theMinWastePercentOn = aStream.ReadBoolean();
  theDynMethodSwitch = aStream.ReadInteger();
  LoadMethodAndOrderRun(aStream);
  // Versions 20 to 33 stored the direction as a Boolean, which cannot express tdAuto.
  if (aVersion >= 34)
    theFirstTryDirection = static_cast<TTryDirection>(aStream.ReadByte());
  else
    theFirstTryDirection = aStream.ReadBoolean() ? tdByWidth : tdByLength;
  theFirstStepTries = aStream.ReadInteger();
  theNextStepTries = aStream.ReadInteger();
  // This integer sits where LoadLayout36 finds theAiLevel, but it is not that setting; theAiLevel
  // keeps its value.
  aStream.ReadInteger();  // a setting that is gone
  theAdaptiveDepth = aStream.ReadInteger();
  if (aVersion >= 34) {
    aStream.ReadInteger();  // two settings that are gone
    aStream.ReadInteger();
  }
}

void TTryConfig::LoadLayout6(TZrBinaryStream& aStream, uint16_t aVersion) {
  theName = aStream.ReadString(0);
  // Of the versions read here, only 12 stores Active; for 6 to 11 the field stays as it was before
  // the call.
  if (aVersion == 12) theActive = aStream.ReadBoolean();
  LoadOldLimits(aStream);
  theMaxTaskTimeOn = aStream.ReadBoolean();
  theMinWastePercent = aStream.ReadInteger();
  theMinWastePercentOn = aStream.ReadBoolean();
  theDynMethodSwitch = aStream.ReadInteger();
  theDynMethodSwitchOn = aStream.ReadBoolean();
  theLastPaneFastMet = aStream.ReadInteger();
  theLastPaneFastMetOn = aStream.ReadBoolean();
  // A Boolean covers only these two orders. Their parameters are not in this layout and remain
  // unchanged.
  theSheetOrder = aStream.ReadBoolean() ? soFromLarge : soFromSmall;
  theFirstTryDirection = aStream.ReadBoolean() ? tdByWidth : tdByLength;
  theFirstStepTries = aStream.ReadInteger();
  // Version 6 has no next step tries, so the levels follow directly after the first step tries.
  if (aVersion >= 7) theNextStepTries = aStream.ReadInteger();
}

void TTryConfig::LoadOldLimits(TZrBinaryStream& aStream) {
  // The old layouts hold this count in 32 bits; it is widened to the 64-bit field.
  theMaxSheetCombs = aStream.ReadInteger();
  theMaxSheetCombsOn = aStream.ReadBoolean();
  // Two stored minutes become 120 seconds.
  theMaxSheetTimeS = MinutesToSeconds(aStream.ReadInteger());
  theMaxSheetTimeOn = aStream.ReadBoolean();
  theMaxTaskTimeS = MinutesToSeconds(aStream.ReadInteger());
}

void TTryConfig::LoadMethodAndOrderRun(TZrBinaryStream& aStream) {
  theDynMethodSwitchOn = aStream.ReadBoolean();
  theLastPaneFastMet = aStream.ReadInteger();
  theLastPaneFastMetOn = aStream.ReadBoolean();
  theSheetOrder = static_cast<TSheetOrder>(aStream.ReadInteger());
  theSwitchSheetOrderThreshold = aStream.ReadInteger();
  theSwitchSheetOrderThresholdOn = aStream.ReadBoolean();
  theSmallSheetTries = aStream.ReadInteger();
  theSmallSheetTriesOn = aStream.ReadBoolean();
  theRandomTries = aStream.ReadInteger();
  theAdaptiveSheetOrderChangeOn = aStream.ReadBoolean();
  theAdaptiveSheetOrderChangeThreshold = aStream.ReadInteger();
  theAdaptiveSheetOrderChangeMaxTries = aStream.ReadInteger();
  theAdaptiveSheetOrderChangeMaxCycles = aStream.ReadInteger();
}

// --- TTryConfigs ---

TTryConfig& TTryConfigs::GetItem(int32_t aIdx) { return *theItems.At(aIdx); }

const TTryConfig& TTryConfigs::GetItem(int32_t aIdx) const { return *theItems.At(aIdx); }

void TTryConfigs::SetItem(int32_t aIdx, std::unique_ptr<TTryConfig> aItem) {
  theItems.CheckIndex(aIdx);
  // The other methods dereference the items without a test, so an empty pointer must not get into
  // the list. The checks come before the assignment, which leaves the old item in place when one
  // of them throws.
  if (!aItem) throw EArgumentNilException("aItem");
  theItems.At(aIdx) = std::move(aItem);  // frees the item that was there
}

// Counted afresh on each call, because theActive is a public field that can change without the
// list being told.
int32_t TTryConfigs::ActiveCount() const {
  return static_cast<int32_t>(
      std::count_if(theItems.begin(), theItems.end(), [](const auto& aItem) { return aItem->theActive; }));
}

TTryConfig* TTryConfigs::GetActiveItem(int32_t aIdx) {
  // std::as_const selects the const overload; without it this method would call itself. Casting
  // const away is valid because the items themselves are not const.
  return const_cast<TTryConfig*>(std::as_const(*this).GetActiveItem(aIdx));
}

const TTryConfig* TTryConfigs::GetActiveItem(int32_t aIdx) const {
  if (aIdx < 0) return nullptr;
  for (const auto& lItem : theItems) {
    // The short-circuit means that only active items count down aIdx. With active, inactive,
    // active and aIdx = 1, the first lowers it to 0, the second is skipped and the third is
    // returned.
    if (lItem->theActive && aIdx-- == 0) return lItem.get();
  }
  return nullptr;
}

// Names need not be unique, since AddTry appends without looking and theName can be edited freely;
// the earliest match wins.
int32_t TTryConfigs::IndexOf(std::string_view aName) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (theItems.At(i)->theName == aName) return i;
  }
  return -1;
}

TTryConfig* TTryConfigs::FindByName(std::string_view aName) {
  return const_cast<TTryConfig*>(std::as_const(*this).FindByName(aName));
}

const TTryConfig* TTryConfigs::FindByName(std::string_view aName) const {
  const int32_t lIdx = IndexOf(aName);
  // The pointer refers to the object owned by the list, so it must not be used after that item is
  // replaced, deleted or cleared.
  return lIdx < 0 ? nullptr : theItems.At(lIdx).get();
}

int32_t TTryConfigs::Add(std::string_view aName) {
  const int32_t lIdx = IndexOf(aName);
  // An existing try is returned with its settings untouched, not reset to the defaults.
  if (lIdx >= 0) return lIdx;
  return theItems.Add(std::make_unique<TTryConfig>(std::string(aName)));
}

int32_t TTryConfigs::AddTry(const TTryConfig& aTryConfig) {
  // The name and Active are copied too, so a second item with the same name can result. The copy
  // is complete before the list is changed, so aTryConfig may itself be an item of this list.
  return theItems.Add(std::make_unique<TTryConfig>(aTryConfig));
}

void TTryConfigs::Delete(int32_t aIdx) { theItems.Delete(aIdx); }

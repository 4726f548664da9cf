// Finished copies of roll layouts: the remnants of a copy are finished and the copy tested; a copy that fails has
// the remnants along too closely spaced cuts demoted, and failing that every remnant turned into plain waste. The
// search compares layouts by their finished form through the look-aheads built on it, and keeps a profile of what
// the finishing cost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "uZrExceptions.h"

// The counters of one profile slot.
struct TVelmarFinalizeSlot {
  std::int64_t Calls = 0;
  std::int64_t Rejects = 0;
  std::int64_t PlainAttempts = 0;
  std::int64_t PlainValid = 0;
  std::int64_t TotalMs = 0;
  std::int64_t PrimaryMs = 0;
  std::int64_t PlainMs = 0;
};

constexpr int cVelmarFinalizeSlots = 7;
// The slot a kind counts in: the first of its fixed words the kind holds, else 0.
int VelmarFinalizeSlotOf(const std::string& aKind);
// The slot's name in the profile lines.
const char* VelmarFinalizeSlotName(int aSlot);

class TVelmarCandidateFinisher {
 public:
  using TFinish = std::function<void(TKvVelmarCandidate&)>;
  using TWarn = std::function<void(const std::string&)>;

  // aFinish finishes the remnants of a copy (the remnant finishing unless given); aWarn gets the warnings (the
  // process log unless given).
  explicit TVelmarCandidateFinisher(const TVelmarJudgeSettings& aSettings, TFinish aFinish = nullptr,
                                    TWarn aWarn = nullptr);

  // The finished layout's validity: separable, spaced, clear of the edges.
  bool LayoutValid(const TKvVelmarCandidate* aCandidate);
  bool DerivedParallelCutSpacingOK(const TKvVelmarCandidate* aCandidate);
  // Demotes to plain waste the remnants that border a cut too close to a parallel one, then finishes again; true
  // when one was demoted and the result is valid (then rescored).
  bool DemoteCutSpacingReusables(TKvVelmarCandidate* aCandidate);
  // A finished copy of aSource in aResult (aSource unchanged). A copy the finishing refuses for a cap or an area
  // balance is dropped, and the demotion and then the plain-waste copy are tried; false only when neither gives a
  // valid layout. aFinalKind (when given) gets the kind with the way that succeeded.
  bool FinalizeCandidateCopy(const TVelmarOptimizerCandidate* aSource,
                             std::unique_ptr<TVelmarOptimizerCandidate>& aResult, const std::string& aKind,
                             std::string* aFinalKind = nullptr);
  bool FinalizeCandidateInPlace(std::unique_ptr<TVelmarOptimizerCandidate>& aCandidate, const std::string& aKind);

  // The finished copy's remnant worth less its handling; false when no copy can be finished.
  bool ProjectedReuseNet(const TVelmarOptimizerCandidate& aCandidate, double& aNet);
  // The finished copy's search score, -1e300 when it cannot be finished.
  double FinalizedScorePreview(const TVelmarOptimizerCandidate* aCandidate);
  bool IsBetterByProjectedReuse(const TVelmarOptimizerCandidate* aCandidate, const TVelmarOptimizerCandidate* aBest);
  bool IsBetterForIncumbent(const TVelmarOptimizerCandidate* aCandidate, const TVelmarOptimizerCandidate* aBest);
  bool IsBetterByFinalizedPreview(const TVelmarOptimizerCandidate* aCandidate, const TVelmarOptimizerCandidate* aBest);

  const std::array<TVelmarFinalizeSlot, cVelmarFinalizeSlots>& Profile() const { return theProfile; }
  const TVelmarSpacingCounters& Spacing() const { return theSpacing; }

 private:
  TVelmarSpacingCounters* SpacingCounters() { return theSettings.FinalizeProfile ? &theSpacing : nullptr; }
  enum class TFinishResult { Valid, Invalid, Refused };
  // Finishes and tests a copy (rescored when valid); a refusal for a cap or the area balance is caught and warned
  // about, and the copy must then be dropped.
  TFinishResult FinishAndTest(TKvVelmarCandidate& aCopy, const std::string& aKind, const char* aStage);
  void Warn(const TKvVelmarCandidate& aCopy, const std::string& aKind, const char* aStage, const Exception& aError);
  std::unique_ptr<TVelmarOptimizerCandidate> PlainWasteCopy(const TVelmarOptimizerCandidate& aSource,
                                                            TVelmarFinalizeSlot& aSlot, const std::string& aKind);

  const TVelmarJudgeSettings& theSettings;
  TFinish theFinish;
  TWarn theWarn;
  std::array<TVelmarFinalizeSlot, cVelmarFinalizeSlots> theProfile{};
  TVelmarSpacingCounters theSpacing;
};

/*
 * Exercises TKvAlgorithm from two sides: the static registry of policies kept per algorithm name,
 * and the state that one instance carries. The registry outlives a single test, so the policy
 * tests register under made-up names, read the answers back through the static queries, and leave
 * it to the fixture to remove the names. The instance tests use a subclass that makes counters and
 * event triggers public, so a test can act them out without a real run. Where a call should fail,
 * Outcome gives the exception's class and message as text, which is compared whole.
 */
#include "Driver/uKvAlgorithm.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

// An algorithm whose run is driven by the test: it sets the counters and fires the events the test asks for.
class TDrivenAlgorithm : public TKvAlgorithm {
 public:
  using TKvAlgorithm::AddCombinations;
  using TKvAlgorithm::DoFinished;
  using TKvAlgorithm::DoFoundBetter;
  using TKvAlgorithm::DoProgress;
  using TKvAlgorithm::DoReadyForSuspend;
  using TKvAlgorithm::SetCombinationCount;
  using TKvAlgorithm::SetCurrentStep;
  using TKvAlgorithm::SetDefaults;
  using TKvAlgorithm::SetSteps;
  using TKvAlgorithm::TKvAlgorithm;

  // Leaves an empty cut list whatever the sheet and direction, so the last test can expect "ok"
  // here while the operations without an implementation raise the abstract error.
  void CalculateCuts(TUsedSheet&, TCuts& aCuts, TCutDirection) override { aCuts.Clear(); }
};

// The policy names of this file; none of them belongs to a real algorithm.
constexpr const char* CopyName = "kvalgorithm-test-copy";
constexpr const char* GroupName = "kvalgorithm-test-group";
constexpr const char* FlagName = "kvalgorithm-test-flag";

// Depends on the sheet: true for a new one, whose quantity is 1, false once the quantity is 2.
// That tells it apart from CopyNever and from the default answer, which is true.
bool CopyOnlySingles(const TUsedSheet& aUsedSheet) { return aUsedSheet.GetQuantity() == 1; }
bool CopyNever(const TUsedSheet&) { return false; }

void BuildNoIdentity(std::span<const TKvAlgorithmDemandItem>, const TKvAlgorithmPieces&,
                     const std::shared_ptr<IMaterial>&, const TTryConfig&, std::vector<TKvAlgorithmFormatIdentity>&) {}

// One identity per demand item, keyed by its count.
void BuildByCount(std::span<const TKvAlgorithmDemandItem> aDemand, const TKvAlgorithmPieces&,
                  const std::shared_ptr<IMaterial>&, const TTryConfig&,
                  std::vector<TKvAlgorithmFormatIdentity>& aIdentities) {
  // The id is the list size before the push plus one, so it starts at 1 only when the list arrives
  // empty. Counts 4 and 9 give {1, "4"} and {2, "9"}; one stale entry would shift the ids to 2 and
  // 3.
  for (const TKvAlgorithmDemandItem& lItem : aDemand)
    aIdentities.push_back({static_cast<std::int64_t>(aIdentities.size()) + 1, std::to_string(lItem.Count)});
}

// Cleans the shared registry after each policy test. A second sheet-copy or pre-grouping policy
// for the same key raises, so a leftover registration could make a later test in the same process
// fail.
class AlgorithmPolicyTest : public testing::Test {
 protected:
  void TearDown() override {
    // Not every test registers something under all three names, so UnregisterPolicies has to
    // accept a name without entries.
    for (const char* lName : {CopyName, GroupName, FlagName}) TKvAlgorithm::UnregisterPolicies(lName);
  }
};

TEST_F(AlgorithmPolicyTest, KeysIgnoreSurroundingControlCharactersAndLetterCase) {
  EXPECT_EQ(TKvAlgorithm::PolicyKey(" \t\x01Ostra-2D \r\n"), "ostra-2d");
  EXPECT_EQ(TKvAlgorithm::PolicyKey("Guillotine2D"), "guillotine2d");
  EXPECT_EQ(TKvAlgorithm::PolicyKey("a b"), "a b");  // inner blanks stay
  // The literal is split because b and e are hex digits and would be taken into the escape before
  // them. Where char is signed these two bytes are negative, so a plain comparison with the blank
  // would trim them.
  EXPECT_EQ(TKvAlgorithm::PolicyKey("\xC3\x9C"
                                    "ber"),
            "\xC3\x9C"
            "ber");  // bytes above 127 are no blanks

  const std::string lSpaced = std::string(" \t") + "KvAlgorithm-Test-Copy ";
  // The registered values are the opposite of the defaults (copying allowed, minimum size
  // required, purpose supported, replay unsupported), so a lookup that missed its entry would give
  // a wrong answer below.
  TKvAlgorithm::RegisterSheetQuantityCopyPolicy(lSpaced, CopyNever);
  TKvAlgorithm::RegisterPreGroupingPolicy(" KVALGORITHM-TEST-GROUP", BuildByCount);
  TKvAlgorithm::RegisterPieceMinCutSizeRequirement("KvAlgorithm-Test-Flag\n", false);
  TKvAlgorithm::RegisterSheetOptimizationPurposeSupport(" kvalgorithm-TEST-flag", false);
  TKvAlgorithm::RegisterSheetLayoutReplaySupport("\tKVALGORITHM-test-FLAG\t");

  TUsedSheet lSheet(nullptr, -1);
  for (const char* lAsked : {"kvalgorithm-test-copy", "KVALGORITHM-TEST-COPY", " KvAlgorithm-Test-Copy\t"})
    EXPECT_FALSE(TKvAlgorithm::CanCopySheetQuantity(lAsked, lSheet)) << lAsked;
  EXPECT_TRUE(TKvAlgorithm::HasPreGroupingPolicy("kvalgorithm-test-group"));
  EXPECT_TRUE(TKvAlgorithm::HasPreGroupingPolicy("KvAlgorithm-Test-Group  "));
  EXPECT_FALSE(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize("KVALGORITHM-TEST-FLAG"));
  EXPECT_FALSE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose("kvalgorithm-test-flag"));
  EXPECT_TRUE(TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay("KvAlgorithm-Test-Flag"));
}

TEST_F(AlgorithmPolicyTest, UnregisteredNamesGetTheDefaults) {
  TUsedSheet lSheet(nullptr, -1);
  // The leftover entry shows that the list is emptied even when no builder is registered. It
  // matters in the first pass; the later ones start with the list already empty.
  std::vector<TKvAlgorithmFormatIdentity> lIdentities = {{7, "left over"}};
  // Lookups with an empty or blank name fall back to the defaults, whereas registrations refuse
  // such a name.
  for (const std::string& lName : {std::string(FlagName), std::string(), std::string("  ")}) {
    EXPECT_TRUE(TKvAlgorithm::CanCopySheetQuantity(lName, lSheet)) << lName;
    EXPECT_TRUE(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize(lName)) << lName;
    EXPECT_FALSE(TKvAlgorithm::HasPreGroupingPolicy(lName)) << lName;
    EXPECT_TRUE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(lName)) << lName;
    EXPECT_FALSE(TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay(lName)) << lName;
    EXPECT_FALSE(TKvAlgorithm::TryBuildPreGroupingIdentities(lName, {}, TKvAlgorithmPieces(), nullptr, TTryConfig(),
                                                             lIdentities));
    EXPECT_TRUE(lIdentities.empty());
  }
}

TEST_F(AlgorithmPolicyTest, RegistrationErrorsCarryTheirMessages) {
  struct TCase {
    const char* theTitle;
    std::function<void()> theCall;
    std::string theOutcome;
  };
  // A name counts as missing when nothing remains after trimming, so a tab or line break is
  // refused like the empty string. A missing callback raises EArgumentNilException with just the
  // parameter name as its message.
  const std::vector<TCase> lCases = {
      {"copy policy, blank name", [] { TKvAlgorithm::RegisterSheetQuantityCopyPolicy(" \t", CopyNever); },
       "EArgumentException: A sheet-copy policy requires an algorithm name."},
      {"copy policy, none", [] { TKvAlgorithm::RegisterSheetQuantityCopyPolicy(CopyName, nullptr); },
       "EArgumentNilException: aPolicy"},
      {"min cut size, empty name", [] { TKvAlgorithm::RegisterPieceMinCutSizeRequirement("", true); },
       "EArgumentException: A piece-minimum-size requirement requires an algorithm name."},
      {"pre-grouping, blank name", [] { TKvAlgorithm::RegisterPreGroupingPolicy("\n", BuildByCount); },
       "EArgumentException: A pre-grouping policy requires an algorithm name."},
      {"pre-grouping, none", [] { TKvAlgorithm::RegisterPreGroupingPolicy(GroupName, nullptr); },
       "EArgumentNilException: aBuilder"},
      {"purpose, empty name", [] { TKvAlgorithm::RegisterSheetOptimizationPurposeSupport("", false); },
       "EArgumentException: A sheet-optimization-purpose capability requires an algorithm name."},
      {"replay, blank name", [] { TKvAlgorithm::RegisterSheetLayoutReplaySupport("   "); },
       "EArgumentException: Sheet-layout replay support requires an algorithm name."},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(Outcome(lCase.theCall), lCase.theOutcome) << lCase.theTitle;
  // A refused registration leaves nothing behind.
  EXPECT_FALSE(TKvAlgorithm::HasPreGroupingPolicy(GroupName));
  TUsedSheet lSheet(nullptr, -1);
  EXPECT_TRUE(TKvAlgorithm::CanCopySheetQuantity(CopyName, lSheet));
}

TEST_F(AlgorithmPolicyTest, SecondPolicyRaisesWhileSecondCapabilityOverwrites) {
  TKvAlgorithm::RegisterSheetQuantityCopyPolicy(CopyName, CopyOnlySingles);
  // The spelling differs from CopyName but yields the same key, so it counts as a duplicate. The
  // message quotes the key, not the name as passed.
  EXPECT_EQ(Outcome([] { TKvAlgorithm::RegisterSheetQuantityCopyPolicy(" KvAlgorithm-Test-Copy", CopyNever); }),
            "EArgumentException: A sheet-copy policy is already registered for algorithm "
            "\"kvalgorithm-test-copy\".");
  TKvAlgorithm::RegisterPreGroupingPolicy(GroupName, BuildByCount);
  EXPECT_EQ(Outcome([] { TKvAlgorithm::RegisterPreGroupingPolicy("KVALGORITHM-TEST-GROUP", BuildNoIdentity); }),
            "EArgumentException: A pre-grouping policy is already registered for algorithm "
            "\"kvalgorithm-test-group\".");

  // The first registrations stay in force.
  TUsedSheet lSheet(nullptr, -1);
  // Quantity 1 gives true, which rules out CopyNever; quantity 2 gives false, which rules out the
  // default. Together they show that CopyOnlySingles is still registered.
  EXPECT_TRUE(TKvAlgorithm::CanCopySheetQuantity(CopyName, lSheet));
  lSheet.SetQuantity(2);
  EXPECT_FALSE(TKvAlgorithm::CanCopySheetQuantity(CopyName, lSheet));
  std::vector<TKvAlgorithmFormatIdentity> lIdentities;
  // One item is enough to make BuildByCount deliver an identity; with BuildNoIdentity in force the
  // call would return false.
  const std::vector<TKvAlgorithmDemandItem> lDemand = {{nullptr, 3}};
  EXPECT_TRUE(TKvAlgorithm::TryBuildPreGroupingIdentities(GroupName, lDemand, TKvAlgorithmPieces(), nullptr,
                                                          TTryConfig(), lIdentities));

  // Each value differs from the one in force before it, beginning with the default true, so every
  // pass shows that the write took effect. The loop ends on false, which lets the checks after
  // UnregisterPolicies see the return to true.
  for (const bool lValue : {false, true, false}) {
    TKvAlgorithm::RegisterPieceMinCutSizeRequirement(FlagName, lValue);
    TKvAlgorithm::RegisterSheetOptimizationPurposeSupport(FlagName, lValue);
    TKvAlgorithm::RegisterPieceGroupingSupport(FlagName, lValue);
    EXPECT_EQ(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize(FlagName), lValue);
    EXPECT_EQ(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(FlagName), lValue);
    EXPECT_EQ(TKvAlgorithm::AlgorithmGroupsPieces(FlagName), lValue);
  }
  TKvAlgorithm::RegisterSheetLayoutReplaySupport(FlagName);
  // Replay support carries no value, so registering it again changes nothing and must not raise.
  TKvAlgorithm::RegisterSheetLayoutReplaySupport(FlagName);
  EXPECT_TRUE(TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay(FlagName));

  TKvAlgorithm::UnregisterPolicies(" KVALGORITHM-TEST-FLAG ");
  EXPECT_TRUE(TKvAlgorithm::AlgorithmRequiresPieceMinCutSize(FlagName));
  EXPECT_TRUE(TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(FlagName));
  EXPECT_TRUE(TKvAlgorithm::AlgorithmGroupsPieces(FlagName));
  EXPECT_FALSE(TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay(FlagName));
}

// The result says whether identities came out, not whether a policy exists: a registered builder
// that adds nothing gives false, just like a missing one.
TEST_F(AlgorithmPolicyTest, PreGroupingSucceedsOnlyWithAnIdentity) {
  TKvAlgorithm::RegisterPreGroupingPolicy(GroupName, BuildNoIdentity);
  TKvAlgorithm::RegisterPreGroupingPolicy(FlagName, BuildByCount);
  const std::vector<TKvAlgorithmDemandItem> lDemand = {{nullptr, 4}, {nullptr, 9}};
  const TKvAlgorithmPieces lPieces;
  const TTryConfig lTry;

  std::vector<TKvAlgorithmFormatIdentity> lIdentities = {{1, "stale"}};
  EXPECT_TRUE(TKvAlgorithm::HasPreGroupingPolicy(GroupName));
  EXPECT_FALSE(TKvAlgorithm::TryBuildPreGroupingIdentities(GroupName, lDemand, lPieces, nullptr, lTry, lIdentities));
  EXPECT_TRUE(lIdentities.empty());

  lIdentities = {{1, "stale"}};  // emptied before the builder runs: it does not see old entries
  ASSERT_TRUE(TKvAlgorithm::TryBuildPreGroupingIdentities(FlagName, lDemand, lPieces, nullptr, lTry, lIdentities));
  ASSERT_EQ(lIdentities.size(), 2u);
  EXPECT_EQ(lIdentities[0].FormatId, 1);
  EXPECT_EQ(lIdentities[0].Identity, "4");
  EXPECT_EQ(lIdentities[1].FormatId, 2);
  EXPECT_EQ(lIdentities[1].Identity, "9");
  // An empty demand gives BuildByCount nothing to loop over, so the call returns false although
  // the policy is registered.
  EXPECT_FALSE(TKvAlgorithm::TryBuildPreGroupingIdentities(FlagName, {}, lPieces, nullptr, lTry, lIdentities));
}

TEST(AlgorithmInstanceTest, StartsClearWithAFreeStandingUsedSheet) {
  TDrivenAlgorithm lAlgorithm(nullptr);
  EXPECT_EQ(lAlgorithm.GetThread(), nullptr);
  EXPECT_FALSE(lAlgorithm.GetRequireAI());
  EXPECT_FALSE(lAlgorithm.GetExternalTransformation());
  EXPECT_EQ(lAlgorithm.GetCombinationCount(), 0u);
  EXPECT_EQ(lAlgorithm.GetSteps(), 0u);
  EXPECT_EQ(lAlgorithm.GetCurrentStep(), 0u);
  EXPECT_FALSE(lAlgorithm.GetOnFinished() || lAlgorithm.GetOnFoundBetter() || lAlgorithm.GetOnProgress() ||
               lAlgorithm.GetOnReadyForSuspend());
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetList(), nullptr);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetId(), -1);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetQuantity(), 1);
}

TEST(AlgorithmInstanceTest, EventsReachTheirHandlersWithTheSenderAndResetClearsEverything) {
  TDrivenAlgorithm lAlgorithm(nullptr);
  std::vector<std::string> lFired;
  // Builds a handler that checks the sender and notes its event name. The names are string
  // literals, so keeping the pointer is enough; lFired and lAlgorithm are captured by reference
  // and must exist whenever a handler fires.
  const auto lRecord = [&](const char* aName) {
    return [&lFired, &lAlgorithm, aName](TKvAlgorithm* aSender) {
      EXPECT_EQ(aSender, &lAlgorithm);
      lFired.push_back(aName);
    };
  };
  // No handler: firing is harmless.
  lAlgorithm.DoProgress();
  lAlgorithm.DoFinished();
  lAlgorithm.SetOnFinished(lRecord("finished"));
  lAlgorithm.SetOnFoundBetter(lRecord("better"));
  lAlgorithm.SetOnProgress(lRecord("progress"));
  lAlgorithm.SetOnReadyForSuspend(lRecord("suspend"));
  lAlgorithm.DoProgress();
  lAlgorithm.DoFoundBetter();
  lAlgorithm.DoReadyForSuspend();
  lAlgorithm.DoFinished();
  EXPECT_EQ(lFired, (std::vector<std::string>{"progress", "better", "suspend", "finished"}));

  // Each value differs from its initial one, so the checks after Reset cannot pass by accident.
  // Reset drops the handlers as well, so they have to be set again before a further run that
  // should report events.
  lAlgorithm.SetCombinationCount(5);
  lAlgorithm.SetSteps(8);
  lAlgorithm.SetCurrentStep(3);
  lAlgorithm.GetUsedSheet().SetQuantity(4);
  lAlgorithm.GetUsedSheet().SetAlgorithmName("driven");
  lAlgorithm.Reset();
  EXPECT_EQ(lAlgorithm.GetCombinationCount(), 0u);
  EXPECT_EQ(lAlgorithm.GetSteps(), 0u);
  EXPECT_EQ(lAlgorithm.GetCurrentStep(), 0u);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetQuantity(), 1);
  EXPECT_EQ(lAlgorithm.GetUsedSheet().GetAlgorithmName(), "");
  EXPECT_FALSE(lAlgorithm.GetOnFinished() || lAlgorithm.GetOnFoundBetter() || lAlgorithm.GetOnProgress() ||
               lAlgorithm.GetOnReadyForSuspend());
  lFired.clear();
  lAlgorithm.DoProgress();
  lAlgorithm.DoFinished();
  EXPECT_TRUE(lFired.empty());
}

TEST(AlgorithmInstanceTest, CountersNeitherWrapNorDivideByZero) {
  TDrivenAlgorithm lAlgorithm(nullptr);
  EXPECT_EQ(lAlgorithm.GetProgressPercent(), 0.0);  // no steps yet
  // With zero steps the percentage stays 0 whatever the current step is; no division takes place
  // that could yield infinity or NaN.
  lAlgorithm.SetCurrentStep(3);
  EXPECT_EQ(lAlgorithm.GetProgressPercent(), 0.0);

  // Twice 40000 pieces: beyond a 16-bit step count.
  lAlgorithm.SetSteps(80000);
  // 20000 of 80000 is 25 percent. A 16-bit step count would hold 80000 - 65536 = 14464 and put
  // this step past the end.
  lAlgorithm.SetCurrentStep(20000);
  EXPECT_DOUBLE_EQ(lAlgorithm.GetProgressPercent(), 25.0);
  lAlgorithm.SetCurrentStep(80001);  // a step past the end shows as done
  EXPECT_DOUBLE_EQ(lAlgorithm.GetProgressPercent(), 100.0);

  // The low 32 bits of both values are zero, so a 32-bit counter would read 0 here. The 64-bit sum
  // is 1112396529664.
  lAlgorithm.SetCombinationCount(std::uint64_t{1} << 40);
  lAlgorithm.AddCombinations(std::uint64_t{3} << 32);
  EXPECT_EQ(lAlgorithm.GetCombinationCount(), (std::uint64_t{1} << 40) + (std::uint64_t{3} << 32));
}

TEST(AlgorithmInstanceTest, OperationsLeftOutRaiseTheAbstractError) {
  TDrivenAlgorithm lAlgorithm(nullptr);
  TUsedSheet lUsed(nullptr, -1);
  TCuts lCuts;
  // Each name is also the tail of the expected message, so it must be spelled exactly as the base
  // reports it.
  const std::vector<std::pair<const char*, std::function<void()>>> lCalls = {
      {"SetDefaults", [&] { lAlgorithm.SetDefaults(); }},
      {"Configure", [&] { lAlgorithm.Configure(nullptr, TTryConfig(), TKvAlgorithmPieces(), 0); }},
      {"Run", [&] { lAlgorithm.Run(); }},
      {"Cancel", [&] { lAlgorithm.Cancel(); }},
      {"RequestSuspend", [&] { lAlgorithm.RequestSuspend(); }},
  };
  for (const auto& [lName, lCall] : lCalls)
    EXPECT_EQ(Outcome(lCall), std::string("EAbstractError: Abstract Error: the algorithm does not implement ") + lName);
  // What the base itself provides.
  EXPECT_EQ(Outcome([&] { lAlgorithm.SetSheetOptimizationPurpose(sopRefine); }), "ok");
  EXPECT_EQ(Outcome([&] { lAlgorithm.CalculateCuts(lUsed, lCuts, cdAny); }), "ok");
}

}  // namespace

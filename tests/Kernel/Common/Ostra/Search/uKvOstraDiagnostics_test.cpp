// The diagnostic outputs of an ostra run: the trace keeps to its line limit, the profile is one JSON object, a
// file that cannot be opened costs the run nothing, and a whole run writes each output only when it is named.
#include "Ostra/Search/uKvOstraDiagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Json/uKvJsonText.h"
#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "support/TempDir.h"

namespace {

// Gives an empty list both for an empty file and for one that cannot be opened, so a test that
// cares about the difference has to check for the file itself.
std::vector<std::string> Lines(const std::string& aPath) {
  std::ifstream lFile(aPath);
  std::vector<std::string> lLines;
  for (std::string lLine; std::getline(lFile, lLine);) lLines.push_back(lLine);
  return lLines;
}

// Binary mode hands the bytes to the JSON parser unchanged; a file that cannot be opened reads as
// an empty string.
std::string ReadAll(const std::string& aPath) {
  std::ifstream lFile(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(lFile), std::istreambuf_iterator<char>()};
}

TEST(OstraSearchTrace, KeepsToItsLimitAndCountsWhatItDrops) {
  const TTempDir lDir;
  for (const std::int32_t lLimit : {0, 2, -5}) {
    SCOPED_TRACE(lLimit);
    const std::string lPath = lDir.File("trace.txt");
    // The temporary stream closes at the end of this statement, so the old line is on disk before
    // the trace opens. The exact comparison below then shows that opening replaces earlier
    // content, even at limit 0.
    std::ofstream(lPath) << "an earlier trace\n";
    const auto lTrace = TKvOstraSearchTrace::Open(lPath, lLimit);
    ASSERT_NE(lTrace, nullptr);
    for (const char* lLine : {"a", "b", "c"}) lTrace->Write(lLine);
    // A negative limit keeps nothing, like zero: -5 gives 0 written and 3 dropped, while 2 gives 2
    // written and 1 dropped.
    const std::int64_t lKept = std::max(lLimit, 0);
    EXPECT_EQ(lTrace->LinesWritten(), lKept);
    EXPECT_EQ(lTrace->LinesDropped(), 3 - lKept);
    const std::vector<std::string> lAll{"a", "b", "c"};
    // The trace object is still alive here, so kept lines must reach the file without waiting for
    // its destruction.
    EXPECT_EQ(Lines(lPath), std::vector<std::string>(lAll.begin(), lAll.begin() + lKept));
  }
}

// A null result is the only sign of failure: no name, a missing parent folder and a path that is
// itself a folder all end the same way, without an exception.
TEST(OstraSearchTrace, NoNameOrAFileThatCannotBeOpenedGivesNoTrace) {
  const TTempDir lDir;
  EXPECT_EQ(TKvOstraSearchTrace::Open("", 10), nullptr);
  EXPECT_EQ(TKvOstraSearchTrace::Open(lDir.File("missing/trace.txt"), 10), nullptr);
  EXPECT_EQ(TKvOstraSearchTrace::Open(lDir.Path(), 10), nullptr);  // a folder
}

TEST(OstraRunProfile, IsOneJsonObjectAndAFailedWriteIsOnlyReported) {
  const TTempDir lDir;
  TKvOstraRunProfile lProfile;
  lProfile.VariantsExpanded = 7;
  lProfile.TraceLines = 3;
  const std::string lPath = lDir.File("profile.json");
  ASSERT_TRUE(WriteOstraRunProfile(lPath, lProfile));
  // HaveBest is still unset, so the score has to appear as JSON null and not as a number that
  // could pass for a real result.
  const TKvJson lNoBest = TKvJson::parse(ReadAll(lPath));
  EXPECT_EQ(lNoBest["variantsExpanded"], 7);
  EXPECT_EQ(lNoBest["traceLines"], 3);
  EXPECT_TRUE(lNoBest["bestScore"].is_null());
  lProfile.HaveBest = true;
  lProfile.BestScore = 12.5;
  lProfile.BestWaste = 40;
  // Written to the same path a second time: the file must be replaced, because two objects in a
  // row would not parse.
  ASSERT_TRUE(WriteOstraRunProfile(lPath, lProfile));
  const TKvJson lWithBest = TKvJson::parse(ReadAll(lPath));
  EXPECT_EQ(lWithBest["bestScore"], 12.5);
  EXPECT_EQ(lWithBest["bestWaste"], 40);
  // An empty name means that no profile is wanted and counts as success; only a named file that
  // cannot be written returns false.
  EXPECT_TRUE(WriteOstraRunProfile("", lProfile));
  EXPECT_FALSE(WriteOstraRunProfile(lDir.File("missing/profile.json"), lProfile));
  EXPECT_FALSE(WriteOstraRunProfile(lDir.Path(), lProfile));
}

// A whole run over eight pieces: each output that is named is written, the trace within its limit and the profile
// counting the lines the trace kept; without names the run writes nothing.
TEST(OstraDiagnosticOutputs, AWholeRunWritesOnlyTheNamedOutputs) {
  struct TCase {
    const char* theName;
    bool theProfile;
    bool theTrace;
    std::int32_t theLimit;
  };
  const TCase lCases[] = {
      {"both at the default limit", true, true, -1},
      {"both, the trace limited", true, true, 2},
      {"the trace alone", false, true, -1},
      {"the profile alone", true, false, 2},
      {"neither", false, false, 2},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    const TTempDir lDir;
    ostra_test::TSearchWorld w;
    for (std::int64_t lId = 1; lId <= 8; ++lId) w.Add(lId, {});
    w.theConfig.HardTimeLimitSeconds = 1;
    w.Configure();
    w.theOptimizer.theCallingThreadBudgeted = true;
    w.theOptimizer.theMaxThreads = 1;
    const std::string lProfilePath = lDir.File("profile.json"), lTracePath = lDir.File("trace.txt");
    if (c.theProfile) w.theOptimizer.theProfileFileName = lProfilePath;
    if (c.theTrace) w.theOptimizer.theSearchTraceFileName = lTracePath;
    w.theOptimizer.theSearchTraceLimit = c.theLimit;
    w.theOptimizer.Run();
    ASSERT_TRUE(w.theOptimizer.HasBestScore());

    // The whole folder is listed instead of looking for the two names, so an unexpected extra file
    // fails the test too. Directory order is unspecified, hence the sort; lExpected is filled in
    // alphabetical order already.
    std::vector<std::string> lWritten;
    for (const auto& lEntry : std::filesystem::directory_iterator(lDir.Path()))
      lWritten.push_back(lEntry.path().filename().string());
    std::sort(lWritten.begin(), lWritten.end());
    std::vector<std::string> lExpected;
    if (c.theProfile) lExpected.push_back("profile.json");
    if (c.theTrace) lExpected.push_back("trace.txt");
    EXPECT_EQ(lWritten, lExpected);

    // Stays empty when no trace was named, which makes the traceLines comparison below expect 0
    // for the profile alone.
    const std::vector<std::string> lTrace = c.theTrace ? Lines(lTracePath) : std::vector<std::string>();
    if (c.theTrace) {
      ASSERT_FALSE(lTrace.empty());
      // rfind with position 0 is a prefix test: it can match only at the very start of the line.
      EXPECT_EQ(lTrace.front().rfind("finished ms=", 0), 0u) << lTrace.front();
      // Any negative limit stands for the default of 4000 lines. This is only an upper bound, as a
      // short run may write fewer.
      const std::size_t lLimit = c.theLimit < 0 ? 4000u : static_cast<std::size_t>(c.theLimit);
      EXPECT_LE(lTrace.size(), lLimit);
    }
    if (!c.theProfile) continue;
    const TKvJson lProfile = TKvJson::parse(ReadAll(lProfilePath));
    EXPECT_GT(lProfile["variantsExpanded"].get<std::int64_t>(), 0);
    // Compared exactly, so the score must survive being written as text and parsed again without
    // losing digits.
    EXPECT_EQ(lProfile["bestScore"], w.theOptimizer.GetBestScore());
    EXPECT_FALSE(lProfile["failed"].get<bool>());
    EXPECT_EQ(lProfile["traceLines"].get<std::size_t>(), lTrace.size());
    // The limited trace of this run drops lines: the search finishes more than two layouts.
    if (c.theTrace && c.theLimit == 2) {
      EXPECT_EQ(lTrace.size(), 2u);
      EXPECT_GT(lProfile["traceLinesDropped"].get<std::int64_t>(), 0);
    }
  }
}

}  // namespace

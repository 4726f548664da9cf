// The node table as source: what is written reads back bit for bit, and a damaged source is refused by node.
#include "Ostra/Search/uKvOstraTableSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "uZrExceptions.h"

namespace {

using namespace ostra;

// Round-trips node tables through their source text and feeds the reader broken copies of that
// text. The table checks compare raw bits, because == would take -0.0 for 0.0 and so miss a lost
// sign. The refusal cases each start from one well-formed source, change one spot and expect the
// exact error message.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameTable(const TMlTable& a, const TMlTable& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Adds the node index to a failure message, since the checks below don't print it.
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].Leaf, b[i].Leaf);
    EXPECT_EQ(a[i].Feature, b[i].Feature);
    EXPECT_TRUE(SameBits(a[i].Threshold, b[i].Threshold)) << a[i].Threshold << " " << b[i].Threshold;
    EXPECT_EQ(a[i].Left, b[i].Left);
    EXPECT_EQ(a[i].Right, b[i].Right);
    EXPECT_TRUE(SameBits(a[i].Value, b[i].Value)) << a[i].Value << " " << b[i].Value;
  }
}

// A fitted table with awkward numbers: random residuals over random features, and a few extreme values.
TMlTable FittedTable() {
  // The fixed seed makes each run of the same build fit the same table.
  std::mt19937 lRandom(5);
  std::uniform_real_distribution<double> lAny(-1.0, 1.0);
  std::vector<TMlSample> lSamples(300);
  for (TMlSample& s : lSamples) {
    // Dividing by 3, and the targets by 7, gives values with long binary fractions that a writer
    // with too few digits would not bring back.
    for (const TMlFeature f : cMlSplitFeatures) s.Features[f] = lAny(lRandom) * 1e7 / 3;
    s.Target = lAny(lRandom) * 65000.0 / 7;
  }
  TMlFitOptions lOptions;
  lOptions.LearningRate = 0.37;
  TMlTable lTable = FitCorrectionTrees(MlNodeTable(), lSamples, lOptions);
  // Set after the fit, which would hardly produce them: a zero with a sign, the smallest subnormal
  // double and the most negative finite one.
  lTable[46].Value = -0.0;
  lTable[47].Value = 5e-324;
  lTable[77].Value = -std::numeric_limits<double>::max();
  return lTable;
}

}  // namespace

TEST(KvOstraTableSource, WrittenTablesReadBackExactly) {
  for (const TMlTable& lTable : {MlNodeTable(), FittedTable()}) {
    const std::string lSource = WriteMlTableSource(lTable, "trained by: ostra_rank_train --seed 7\n\nseed 7");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The empty line in the note must come out as a bare "//".
    EXPECT_EQ(lSource.rfind("// trained by: ostra_rank_train --seed 7\n//\n// seed 7\nconstexpr TMlNode", 0), 0u)
        << lSource.substr(0, 200);
    ExpectSameTable(ReadMlTableSource(lSource), lTable);
  }
}

TEST(KvOstraTableSource, ADamagedSourceIsRefusedByNode) {
  const std::string lGood = WriteMlTableSource(MlNodeTable(), "");
  // Works on a copy and replaces the first match only. The texts looked for are tied to the
  // table's present numbers and the writer's spacing, so a new table needs new ones.
  const auto lReplaced = [&](const std::string& aFrom, const std::string& aTo) {
    std::string s = lGood;
    const std::size_t p = s.find(aFrom);
    EXPECT_NE(p, std::string::npos) << aFrom;
    return s.replace(p, aFrom.size(), aTo);
  };
  // Cutting this text out leaves 929 nodes and doubling it gives 931, even if an equal line stands
  // earlier.
  const std::string lLastNode = lGood.substr(lGood.rfind("    {"), lGood.rfind("};") - lGood.rfind("    {"));
  struct TCase {
    const char* theName;
    std::string theSource;
    const char* theMessage;
  };
  const TCase lCases[] = {
      {"no table", "// nothing here\n", "Learned table source: no node table found."},
      {"feature out of range", lReplaced("{false, 0, 4236713.529", "{false, 33, 4236713.529"),
       "Learned table source, node 0: feature \"33\" is not an integer from 0 through 32."},
      {"child out of table", lReplaced("4236713.529, 1, 16,", "4236713.529, 1, 930,"),
       "Learned table source, node 0: right child \"930\" is not an integer from 0 through 929."},
      {"threshold not a number", lReplaced("1618290.83,", "1618290.83x,"),
       "Learned table source, node 1: \"1618290.83x\" is not a finite number."},
      {"infinite threshold", lReplaced("1618290.83,", "inf,"),
       "Learned table source, node 1: \"inf\" is not a finite number."},
      {"bad leaf flag", lReplaced("{false, 0, 1618290.83", "{maybe, 0, 1618290.83"),
       "Learned table source, node 1: leaf flag \"maybe\" is neither true nor false."},
      {"missing brace", lReplaced("{false, 0, 1618290.83", "false, 0, 1618290.83"),
       "Learned table source, node 1: '{' expected."},
      {"a node short", lReplaced(lLastNode, ""), "Learned table source: 929 nodes instead of 930."},
      {"a node too many", lReplaced(lLastNode, lLastNode + lLastNode), "Learned table source: more than 930 nodes."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    try {
      ReadMlTableSource(c.theSource);
      // Reached only when the reader throws nothing; the loop then still runs the remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.theMessage);
    }
  }
  // The writer has to refuse a NaN itself.
  EXPECT_THROW(WriteMlTableSource(
                   [] {
                     TMlTable t = MlNodeTable();
                     t[4].Value = std::numeric_limits<double>::quiet_NaN();
                     return t;
                   }(),
                   ""),
               Exception);
}

// Reuse templates of a single-piece job: the strips' sizes and the templates built in each orientation.
#include "Ostra/Reuse/uKvOstraReuseTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// Remnants 150 to 450 mm on their shorter side, 10 mm cut excess, on the 1000 x 500 mm sheet.
TKvConfiguration TemplateConfiguration() {
  TKvConfiguration c = SearchConfiguration();
  c.ReuseWaste = true;
  // Sizes are in hundredths of a millimetre. The excess exceeds two 440 kerfs by 120, and that
  // remainder is the separator counted in every column below.
  c.CutExcess = 1000;
  c.MinRecycleShorterDim = 15000;
  c.MaxRecycleShorterDim = 45000;
  c.MinRecycleLongerDim = 10000;
  return c;
}

}  // namespace

// Both strips must lie within 15000 to 45000, and a column of 10560 plus two kerfs comes off the
// length first. At 60000 a second strip of 45000 would leave the first only 3560, so the first is
// held at 15000 and the second gets 33560. At 40000 just 28560 is left, less than two least
// strips. At 120000 the first would be 63560, above the largest.
TEST(OstraSinglePieceReuseStripsTest, Table) {
  struct TCase {
    const char* Name;
    std::int32_t Length, PieceLength;
    bool Built;
    std::int32_t First, Second;
  };
  // The column is the 120 separator, a kerf and the piece; two kerfs more between the strips.
  const std::vector<TCase> lCases = {
      {"the second strip at the largest size", 100000, 10000, true, 100000 - 10560 - 45000 - 880, 45000},
      {"short sheet: the second strip takes what the least first leaves", 60000, 10000, true, 15000,
       60000 - 10560 - 880 - 15000},
      {"no room for two strips", 40000, 10000, false, 0, 0},
      {"long sheet: the first strip too large", 120000, 10000, false, 0, 0},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    const auto r = ostra::SinglePieceReuseStrips(TemplateConfiguration(), t.Length, t.PieceLength);
    ASSERT_EQ(r.has_value(), t.Built);
    // Rows that expect no result stop here, so their zero sizes are never compared.
    if (!r) continue;
    EXPECT_EQ(r->first, t.First);
    EXPECT_EQ(r->second, t.Second);
  }
  // An excess of exactly two kerfs leaves a separator of zero width. The same lengths gave strips
  // in the first row, so only the excess decides here.
  TKvConfiguration c = TemplateConfiguration();
  c.CutExcess = 2 * c.Kerf;
  EXPECT_FALSE(ostra::SinglePieceReuseStrips(c, 100000, 10000)) << "no separating strip";
}

TEST(OstraSinglePieceReuseTemplatesTest, Table) {
  struct TCase {
    const char* Name;
    TFormatSpec Piece;
    std::int32_t Pieces;
    bool Reuse;
    std::vector<bool> Rotations;
  };
  // Rotations lists the expected templates in order, unturned before turned. In the "too low" row
  // the unturned piece is 10000 long, for which the table above does find strips, so strip lengths
  // alone do not decide whether a template is built.
  const std::vector<TCase> lCases = {
      {"a square: both orientations, same strips", {10000, 10000, true}, 1, true, {false, true}},
      {"a square that may not turn", {10000, 10000, false}, 1, true, {false}},
      {"standing too wide one way", {10000, 40000, true}, 1, true, {false}},
      {"too low one way", {10000, 9000, true}, 1, true, {true}},
      {"two pieces", {10000, 10000, true}, 2, true, {}},
      {"no waste reuse", {10000, 10000, true}, 1, false, {}},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    w.theConfig = TemplateConfiguration();
    w.theConfig.ReuseWaste = t.Reuse;
    for (std::int32_t i = 0; i < t.Pieces; ++i) w.Add(1, t.Piece);
    w.Configure();
    TKvOstraVariants lTemplates;
    w.theOptimizer.AddSinglePieceReuseTemplates(lTemplates);
    // Must stop the test on a mismatch, since the loop indexes Rotations by template.
    ASSERT_EQ(lTemplates.size(), t.Rotations.size());
    for (std::size_t i = 0; i < lTemplates.size(); ++i) {
      const TKvOstraCandidate& c = *lTemplates[i];
      // The piece's extent along the sheet's length: turning swaps in its width.
      const std::int32_t a = t.Rotations[i] ? t.Piece.Width : t.Piece.Length;
      const auto lStrips = ostra::SinglePieceReuseStrips(w.theConfig, 100000, a);
      ASSERT_TRUE(lStrips);
      EXPECT_TRUE(c.GetFirstLevel());
      EXPECT_TRUE(c.GetColumnFirstReuseSeed());
      ASSERT_EQ(c.GetRecyclableWaste().size(), 2u);
      // Sorted on both sides, so the test does not depend on which strip was reserved first.
      std::vector<std::int32_t> lLengths;
      for (const TKvWaste& r : c.GetRecyclableWaste()) lLengths.push_back(r.Length);
      std::sort(lLengths.begin(), lLengths.end());
      EXPECT_EQ(lLengths, (std::vector<std::int32_t>{std::min(lStrips->first, lStrips->second),
                                                     std::max(lStrips->first, lStrips->second)}));
      // What is left is the piece's column.
      ASSERT_NE(c.GetSegment(), nullptr);
      // Only a lower bound: the segment may be longer than the piece itself.
      EXPECT_GE(c.GetSegment()->GetLength(), a);
    }
  }
}

/*
 * Converts the learned node table to C++ array text and back. Both directions rely on the same
 * array head: the writer emits it after the comment lines, and the reader searches for it and
 * starts right behind it. TNodeReader then takes one node after another until the closing brace,
 * and any deviation ends the read with an exception instead of a partial table.
 */
#include "Ostra/Search/uKvOstraTableSource.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "uZrExceptions.h"

namespace ostra {

namespace {

// The text ends with the opening brace, so reading resumes at the first node. Writer and reader
// must keep it identical to the character.
constexpr std::string_view cArrayHead = "constexpr TMlNode cTrainedTable[cMlNodeCount] = {";

// A cursor over the text, which it views without copying, so the source must outlive the reader.
// Blanks and comments are skipped before each token and each expected character.
class TNodeReader {
 public:
  explicit TNodeReader(std::string_view aText) : theText(aText) {}

  // The field order must match the line WriteMlTableSource writes. The comma after the closing
  // brace is required for the last node too.
  TMlNode ReadNode(std::int32_t aIndex) {
    // Kept for Fail, which names the node in its message.
    theIndex = aIndex;
    Expect('{');
    TMlNode n;
    n.Leaf = ReadWord() == "true";
    Expect(',');
    n.Feature = static_cast<std::int16_t>(ReadInteger(0, cMlFeatureCount - 1, "feature"));
    Expect(',');
    n.Threshold = ReadDouble();
    Expect(',');
    n.Left = ReadInteger(0, cMlNodeCount - 1, "left child");
    Expect(',');
    n.Right = ReadInteger(0, cMlNodeCount - 1, "right child");
    Expect(',');
    n.Value = ReadDouble();
    Expect('}');
    Expect(',');
    return n;
  }

  // Skips blanks and "//" comments; true when aChar is next (and taken).
  bool Take(char aChar) {
    SkipBlanks();
    if (thePos < theText.size() && theText[thePos] == aChar) {
      ++thePos;
      return true;
    }
    return false;
  }

 private:
  void SkipBlanks() {
    while (thePos < theText.size()) {
      if (std::isspace(static_cast<unsigned char>(theText[thePos]))) {
        ++thePos;
      } else if (theText.substr(thePos, 2) == "//") {
        const std::size_t lEnd = theText.find('\n', thePos);
        // The position stops on the line break, which the next round skips as a blank. A comment
        // without one runs to the end of the text.
        thePos = lEnd == std::string_view::npos ? theText.size() : lEnd;
      } else {
        break;
      }
    }
  }
  void Expect(char aChar) {
    if (!Take(aChar)) Fail(fmt::format("'{}' expected", aChar));
  }
  // Stops before a comma, closing brace or blank without taking it. The token can be empty, which
  // each of its callers rejects.
  std::string_view ReadToken() {
    SkipBlanks();
    const std::size_t lStart = thePos;
    while (thePos < theText.size() && theText[thePos] != ',' && theText[thePos] != '}' &&
           !std::isspace(static_cast<unsigned char>(theText[thePos])))
      ++thePos;
    return theText.substr(lStart, thePos - lStart);
  }
  std::string_view ReadWord() {
    const std::string_view w = ReadToken();
    if (w != "true" && w != "false") Fail(fmt::format("leaf flag \"{}\" is neither true nor false", w));
    return w;
  }
  std::int32_t ReadInteger(std::int32_t aMin, std::int32_t aMax, const char* aWhat) {
    const std::string_view w = ReadToken();
    std::int32_t v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    // The end pointer must reach the end of the token, so "12x" fails; a number too large for 32
    // bits fails through the error code.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || v < aMin || v > aMax)
      Fail(fmt::format("{} \"{}\" is not an integer from {} through {}", aWhat, w, aMin, aMax));
    return v;
  }
  double ReadDouble() {
    // strtod needs a terminated string, which a view into the source does not offer.
    const std::string lWord(ReadToken());
    char* lEnd = nullptr;
    const double v = std::strtod(lWord.c_str(), &lEnd);
    // Rejects trailing characters as in "1.5f", and also "nan", "inf" and an overflowing "1e999".
    if (lWord.empty() || lEnd != lWord.c_str() + lWord.size() || !std::isfinite(v))
      Fail(fmt::format("\"{}\" is not a finite number", lWord));
    return v;
  }
  [[noreturn]] void Fail(const std::string& aWhat) const {
    throw Exception(fmt::format("Learned table source, node {}: {}.", theIndex, aWhat));
  }

  std::string_view theText;
  std::size_t thePos = 0;
  std::int32_t theIndex = 0;
};

}  // namespace

std::string WriteMlTableSource(const TMlTable& aTable, std::string_view aComment) {
  std::string lOut;
  std::size_t lStart = 0;
  // The comment "a\n\nb" becomes "// a", "//" and "// b". An empty comment gives no line, and a
  // final line break adds none.
  while (lStart < aComment.size()) {
    std::size_t lEnd = aComment.find('\n', lStart);
    if (lEnd == std::string_view::npos) lEnd = aComment.size();
    const std::string_view lLine = aComment.substr(lStart, lEnd - lStart);
    lOut += lLine.empty() ? std::string("//\n") : fmt::format("// {}\n", lLine);
    lStart = lEnd + 1;
  }
  lOut += cArrayHead;
  lOut += '\n';
  for (std::int32_t i = 0; i < cMlNodeCount; ++i) {
    const TMlNode& n = aTable[static_cast<std::size_t>(i)];
    // Such a number would print as a word like "inf", which ReadDouble refuses.
    if (!std::isfinite(n.Threshold) || !std::isfinite(n.Value))
      throw Exception(fmt::format("Learned table node {} holds a number that is not finite.", i));
    // Doubled braces print as single ones. A line reads like "{false, 3, 0.5, 1, 2, -1.25},  // 0
    // name"; a leaf's trailing comment has the index alone.
    lOut += fmt::format("    {{{}, {}, {}, {}, {}, {}}},  // {}{}\n", n.Leaf ? "true" : "false", n.Feature, n.Threshold,
                        n.Left, n.Right, n.Value, i, n.Leaf ? "" : fmt::format(" {}", MlFeatureName(n.Feature)));
  }
  lOut += "};\n";
  return lOut;
}

TMlTable ReadMlTableSource(std::string_view aSource) {
  const std::size_t lHead = aSource.find(cArrayHead);
  if (lHead == std::string_view::npos) throw Exception("Learned table source: no node table found.");
  TNodeReader lReader(aSource.substr(lHead + cArrayHead.size()));
  TMlTable lTable{};
  std::int32_t lCount = 0;
  // Each node's own braces are consumed by ReadNode, so a closing brace found here ends the array.
  while (!lReader.Take('}')) {
    // Tested before the store, so a surplus node cannot write past the table.
    if (lCount == cMlNodeCount) throw Exception("Learned table source: more than 930 nodes.");
    lTable[static_cast<std::size_t>(lCount)] = lReader.ReadNode(lCount);
    ++lCount;
  }
  if (lCount != cMlNodeCount) throw Exception(fmt::format("Learned table source: {} nodes instead of 930.", lCount));
  return lTable;
}

}  // namespace ostra

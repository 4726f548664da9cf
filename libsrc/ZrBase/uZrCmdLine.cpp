#include "uZrCmdLine.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

bool IsBlank(char aChar) { return static_cast<unsigned char>(aChar) <= 32; }

char AsciiUpper(char aChar) { return (aChar >= 'a' && aChar <= 'z') ? static_cast<char>(aChar - 'a' + 'A') : aChar; }

bool AsciiEquals(std::string_view aLeft, std::string_view aRight, bool aIgnoreCase) {
  if (aLeft.size() != aRight.size()) return false;
  if (!aIgnoreCase) return aLeft == aRight;
  for (std::size_t i = 0; i < aLeft.size(); ++i)
    if (AsciiUpper(aLeft[i]) != AsciiUpper(aRight[i])) return false;
  return true;
}

bool IsSwitchChar(char aChar) { return aChar == '-' || aChar == '/'; }

// The process-wide text. Readers take a reference to the current text under the lock and parse it outside,
// so a parse never copies the text and SetCommandLine never waits for a parse.
class TCommandLineText {
 public:
  TCommandLineText() : theText(std::make_shared<const std::string>(ReadProcessCommandLine())) {}

  std::shared_ptr<const std::string> Get() {
    std::lock_guard lLock(theMutex);
    return theText;
  }
  void Set(std::string aText) {
    auto lText = std::make_shared<const std::string>(std::move(aText));
    std::lock_guard lLock(theMutex);
    theText.swap(lText);
  }

 private:
  // The arguments of the process as the kernel holds them, NUL-separated, each quoted for the parser.
  static std::string ReadProcessCommandLine() {
    std::ifstream lFile("/proc/self/cmdline", std::ios::binary);
    const std::string lRaw((std::istreambuf_iterator<char>(lFile)), std::istreambuf_iterator<char>());
    std::string lText;
    std::size_t lStart = 0;
    while (lStart < lRaw.size()) {
      std::size_t lEnd = lRaw.find('\0', lStart);
      if (lEnd == std::string::npos) lEnd = lRaw.size();
      if (lStart > 0) lText += ' ';
      lText += TZrCmdLine::QuoteParam(lRaw.substr(lStart, lEnd - lStart));
      lStart = lEnd + 1;
    }
    return lText;
  }

  std::mutex theMutex;
  std::shared_ptr<const std::string> theText;
};

// Created on first use, which reads the process's arguments once; thread-safe by the rules of local statics.
TCommandLineText& CommandLineText() {
  static TCommandLineText theInstance;
  return theInstance;
}

// Walks the parameters after the program name of one snapshot of the text.
class TParamWalker {
 public:
  explicit TParamWalker(std::shared_ptr<const std::string> aText) : theText(std::move(aText)) {
    std::string lProgramName;
    TZrCmdLine::ScanParam(*theText, thePos, lProgramName);
  }
  bool Next(std::string& aParam) { return TZrCmdLine::ScanParam(*theText, thePos, aParam); }

 private:
  std::shared_ptr<const std::string> theText;
  std::size_t thePos = 0;
};

}  // namespace

bool TZrCmdLine::ScanParam(std::string_view aText, std::size_t& aPos, std::string& aParam) {
  aParam.clear();
  const std::size_t lSize = aText.size();
  while (aPos < lSize && IsBlank(aText[aPos])) ++aPos;
  if (aPos >= lSize) return false;

  bool lInQuotes = false;
  while (aPos < lSize) {
    const char lChar = aText[aPos];
    if (!lInQuotes && IsBlank(lChar)) break;
    if (lChar == '"') {
      lInQuotes = !lInQuotes;
      ++aPos;
    } else if (lChar == '\\') {
      std::size_t lRun = 1;
      while (aPos + lRun < lSize && aText[aPos + lRun] == '\\') ++lRun;
      if (aPos + lRun < lSize && aText[aPos + lRun] == '"') {
        aParam.append(lRun / 2, '\\');
        aPos += lRun;
        if (lRun % 2 != 0) {
          aParam += '"';
          ++aPos;
        }
        // After an even run the quote is left to toggle the quoted part.
      } else {
        aParam.append(lRun, '\\');
        aPos += lRun;
      }
    } else {
      aParam += lChar;
      ++aPos;
    }
  }
  return true;
}

std::vector<std::string> TZrCmdLine::SplitCommandLine(std::string_view aText) {
  std::vector<std::string> lParams;
  std::size_t lPos = 0;
  std::string lParam;
  while (ScanParam(aText, lPos, lParam)) lParams.push_back(lParam);
  return lParams;
}

std::string TZrCmdLine::QuoteParam(const std::string& aParam) {
  bool lNeedsQuotes = aParam.empty();
  for (char lChar : aParam)
    if (IsBlank(lChar) || lChar == '"') {
      lNeedsQuotes = true;
      break;
    }
  // Unquoted, backslashes are literal unless a quote follows, and no quote occurs.
  if (!lNeedsQuotes) return aParam;

  std::string lResult;
  lResult.reserve(aParam.size() + 2);
  lResult += '"';
  std::size_t lBackslashes = 0;
  for (char lChar : aParam) {
    if (lChar == '\\') {
      ++lBackslashes;
      continue;
    }
    if (lChar == '"') {
      // n backslashes before a literal quote become 2n + 1, the last one escaping the quote.
      lResult.append(2 * lBackslashes + 1, '\\');
    } else {
      lResult.append(lBackslashes, '\\');
    }
    lBackslashes = 0;
    lResult += lChar;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled.
  lResult.append(2 * lBackslashes, '\\');
  lResult += '"';
  return lResult;
}

void TZrCmdLine::SetCommandLine(std::string aText) { CommandLineText().Set(std::move(aText)); }

void TZrCmdLine::SetArgs(int aArgc, const char* const* aArgv) {
  std::string lText;
  for (int i = 0; i < aArgc; ++i) {
    if (i > 0) lText += ' ';
    lText += QuoteParam(aArgv[i] ? aArgv[i] : "");
  }
  SetCommandLine(std::move(lText));
}

std::string TZrCmdLine::CommandLine() { return *CommandLineText().Get(); }

int TZrCmdLine::ParamCount() {
  TParamWalker lWalker(CommandLineText().Get());
  std::string lParam;
  int lCount = 0;
  while (lWalker.Next(lParam)) ++lCount;
  return lCount;
}

std::string TZrCmdLine::GetParamStr(int aIndex) {
  if (aIndex <= 0) {
    std::error_code lError;
    const std::filesystem::path lPath = std::filesystem::read_symlink("/proc/self/exe", lError);
    return lError ? std::string() : lPath.string();
  }
  TParamWalker lWalker(CommandLineText().Get());
  std::string lParam;
  for (int i = 1; i <= aIndex; ++i)
    if (!lWalker.Next(lParam)) return std::string();
  return lParam;
}

const TZrCmdLineChars& TZrCmdLine::DefaultSwitchChars() {
  static const TZrCmdLineChars theChars{'-', '/'};
  return theChars;
}

bool TZrCmdLine::IsSwitchValue(std::string_view aNext) {
  if (aNext.empty()) return true;
  if (aNext.front() == '-')
    return aNext.size() > 1 && (std::isdigit(static_cast<unsigned char>(aNext[1])) || aNext[1] == '.');
  if (aNext.front() == '/') return aNext.size() == 1 || aNext.find_first_of("/.", 1) != std::string_view::npos;
  return true;
}

bool TZrCmdLine::FindCmdLineSwitch(std::string_view aSwitch, const TZrCmdLineChars& aChars, bool aIgnoreCase) {
  TParamWalker lWalker(CommandLineText().Get());
  std::string lParam;
  while (lWalker.Next(lParam)) {
    if (lParam.empty()) {
      if (aSwitch.empty() && aChars.Empty()) return true;
      continue;
    }
    std::string_view lName = lParam;
    if (!aChars.Empty()) {
      if (!aChars.Contains(lName.front())) continue;
      lName.remove_prefix(1);
    }
    if (AsciiEquals(lName, aSwitch, aIgnoreCase)) return true;
  }
  return false;
}

bool TZrCmdLine::FindCmdLineSwitch(std::string_view aSwitch, std::string& aValue, bool aIgnoreCase,
                                   TZrCmdLineSwitchTypes aSwitchTypes) {
  aValue.clear();
  const std::size_t lLength = aSwitch.size();
  TParamWalker lWalker(CommandLineText().Get());
  std::string lParam;
  while (lWalker.Next(lParam)) {
    if (lParam.empty() || !IsSwitchChar(lParam.front())) continue;
    if (lParam.size() < lLength + 1 || !AsciiEquals(std::string_view(lParam).substr(1, lLength), aSwitch, aIgnoreCase))
      continue;

    if (lParam.size() > lLength + 1) {
      // Characters follow the switch name: a value only when appended values are allowed, else another switch.
      if (!aSwitchTypes.Contains(clstValueAppended)) continue;
      std::string_view lRest = std::string_view(lParam).substr(lLength + 1);
      if (lRest.front() == ':') lRest.remove_prefix(1);
      aValue = lRest;
      return true;
    }

    const bool lForce = aSwitchTypes.Contains(clstValueNextParamForce);
    if (lForce || aSwitchTypes.Contains(clstValueNextParam)) {
      std::string lNext;
      if (lWalker.Next(lNext) && (lForce || IsSwitchValue(lNext))) aValue = lNext;
    }
    return true;
  }
  return false;
}

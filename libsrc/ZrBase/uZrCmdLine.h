// Command-line parser: splits a Windows-style command-line text into parameters and finds switches in it.
// The text is process-wide; it starts as the process's own arguments, quoted so that the parser gives them back.
#pragma once

#include <bitset>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum TZrCmdLineSwitchType : unsigned char { clstValueNextParam, clstValueAppended, clstValueNextParamForce };

// A set of switch types, written as a braced list: {clstValueNextParam, clstValueAppended}.
struct TZrCmdLineSwitchTypes {
  unsigned char theBits = 0;

  constexpr TZrCmdLineSwitchTypes() = default;
  constexpr TZrCmdLineSwitchTypes(std::initializer_list<TZrCmdLineSwitchType> aTypes) {
    for (TZrCmdLineSwitchType lType : aTypes) theBits |= static_cast<unsigned char>(1u << lType);
  }
  constexpr bool Contains(TZrCmdLineSwitchType aType) const { return (theBits >> aType) & 1u; }
};

// A set of single-byte switch characters, written as a braced list: {'-', '/'}. Only ASCII characters can
// be members: the first byte of a multi-byte UTF-8 character is never in the set.
struct TZrCmdLineChars {
  std::bitset<128> theChars;

  TZrCmdLineChars() = default;
  TZrCmdLineChars(std::initializer_list<char> aChars) {
    for (char lChar : aChars) Include(lChar);
  }
  // Every byte of aChars becomes a member.
  explicit TZrCmdLineChars(std::string_view aChars) {
    for (char lChar : aChars) Include(lChar);
  }
  bool Empty() const { return theChars.none(); }
  bool Contains(char aChar) const {
    const auto lCode = static_cast<unsigned char>(aChar);
    return lCode < 128 && theChars.test(lCode);
  }

 private:
  void Include(char aChar) {
    const auto lCode = static_cast<unsigned char>(aChar);
    if (lCode < 128) theChars.set(lCode);
  }
};

// Never instantiated: every operation is class-level. Parameters are UTF-8 byte strings; case folding is
// ASCII-only. All operations are thread-safe; a parse sees the text as it was when the call began.
class TZrCmdLine {
 public:
  TZrCmdLine() = delete;

  // Replaces the command-line text for every later call. The first parameter is the program name.
  static void SetCommandLine(std::string aText);
  // Replaces the command-line text with the given argument vector, each argument quoted by QuoteParam.
  static void SetArgs(int aArgc, const char* const* aArgv);
  // The current command-line text.
  static std::string CommandLine();

  // Number of parameters after the program name.
  static int ParamCount();
  // aIndex 0 or less: the full path of the running program, from the system (never from the text);
  // aIndex n: the n-th parameter after the program name, empty when there are fewer.
  static std::string GetParamStr(int aIndex);
  static std::string ParamStr(int aIndex) { return GetParamStr(aIndex); }

  // True when a parameter 1..count, stripped of its first character (which must be in aChars), equals
  // aSwitch. With an empty aChars whole parameters are compared.
  static bool FindCmdLineSwitch(std::string_view aSwitch, const TZrCmdLineChars& aChars, bool aIgnoreCase = true);
  // The same with the switch characters '-' and '/'. Only a real bool selects this form, so that a character
  // text passed by mistake does not turn into the case flag.
  template <std::same_as<bool> TBool>
  static bool FindCmdLineSwitch(std::string_view aSwitch, TBool aIgnoreCase) {
    return FindCmdLineSwitch(aSwitch, DefaultSwitchChars(), aIgnoreCase);
  }
  static bool FindCmdLineSwitch(std::string_view aSwitch) {
    return FindCmdLineSwitch(aSwitch, DefaultSwitchChars(), true);
  }
  // True when the switch (after '-' or '/') is present; aValue receives its value as aSwitchTypes allow:
  // appended to the switch (optionally after one ':') or as the next parameter.
  static bool FindCmdLineSwitch(std::string_view aSwitch, std::string& aValue, bool aIgnoreCase = true,
                                TZrCmdLineSwitchTypes aSwitchTypes = {clstValueNextParam, clstValueAppended});

  // Whether the parameter after a value switch is its value rather than the next switch. Here paths start with
  // "/", so "/tmp/in.json" or "/in.json" is a value while "/i" is a switch; "-5" and "-.5" are negative numbers.
  static bool IsSwitchValue(std::string_view aNext);

  // Scans one parameter of aText from aPos by the Windows rules (blanks and control characters separate,
  // quotes group and are dropped, 2n backslashes + quote give n backslashes, 2n+1 give n and a literal
  // quote). False when no parameter is left; otherwise aParam holds it and aPos is past it.
  static bool ScanParam(std::string_view aText, std::size_t& aPos, std::string& aParam);
  // Every parameter of aText, the program name included.
  static std::vector<std::string> SplitCommandLine(std::string_view aText);
  // Quotes one argument so that ScanParam gives it back unchanged.
  static std::string QuoteParam(const std::string& aParam);

 private:
  static const TZrCmdLineChars& DefaultSwitchChars();
};

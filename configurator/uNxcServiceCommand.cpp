/*
 * Turns stored settings into the engine's argument list, and writes and reads back the program
 * line of the systemd unit. NxcSystemdQuote and SystemdWords are counterparts: an escape added to
 * the first must also be understood by the second, or a written unit can no longer be read.
 * NxcJoinCommandLine has simpler quoting rules of its own and its result is not meant for the
 * unit. The functions share no state.
 */
#include "uNxcServiceCommand.h"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "uNxcUnitTemplate.h"

// Port 8080, no configuration and a certificate without a key give just "-s -q -p 8080".
std::vector<std::string> NxcServiceArguments(const TNxcSettings& aSettings) {
  std::vector<std::string> lArguments{"-s", "-q", "-p", std::to_string(aSettings.thePort)};
  if (!aSettings.theConfigPath.empty()) lArguments.insert(lArguments.end(), {"-c", aSettings.theConfigPath});
  if (aSettings.UsesTls())
    lArguments.insert(lArguments.end(), {"-cert", aSettings.theCertPath, "-key", aSettings.theKeyPath});
  return lArguments;
}

std::string NxcJoinCommandLine(const std::vector<std::string>& aArguments) {
  std::string lLine;
  for (const std::string& lArgument : aArguments) {
    if (!lLine.empty()) lLine += ' ';
    // An empty argument is quoted too, as it would otherwise vanish from the line; it shows as "".
    if (!lArgument.empty() && lArgument.find_first_of(" \t\"\\'") == std::string::npos) {
      lLine += lArgument;
      continue;
    }
    lLine += '"';
    for (char c : lArgument) {
      if (c == '"' || c == '\\') lLine += '\\';
      lLine += c;
    }
    lLine += '"';
  }
  return lLine;
}

std::string NxcUnitText(const std::string& aWrapperPath) {
  std::string lText = NxcUnitTemplate;
  const std::string lPlaceholder = "ExecStart=/usr/local/bin/orlent-engine-service";
  const std::size_t lAt = lText.find(lPlaceholder);
  // Only the matched text is replaced, so whatever the template has before and after it stays. A
  // template without that text is returned unchanged.
  if (lAt != std::string::npos) lText.replace(lAt, lPlaceholder.size(), "ExecStart=" + NxcSystemdQuote(aWrapperPath));
  return lText;
}

// For example, /opt/50% a becomes "/opt/50%% a", quotes included, and a byte 0x1B becomes \x1b.
std::string NxcSystemdQuote(const std::string& aText) {
  std::string lWord = "\"";
  for (const char c : aText) {
    switch (c) {
      case '\\': lWord += "\\\\"; break;
      case '"': lWord += "\\\""; break;
      case '%': lWord += "%%"; break;
      case '\n': lWord += "\\n"; break;
      case '\t': lWord += "\\t"; break;
      case '\r': lWord += "\\r"; break;
      default:
        // The cast matters where char is signed: the bytes of a UTF-8 character would be negative
        // there and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
          lWord += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        else
          lWord += c;
    }
  }
  return lWord + '"';
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The words of a systemd command line; nothing on what NxcSystemdQuote never writes.
std::optional<std::vector<std::string>> SystemdWords(std::string_view aLine) {
  std::vector<std::string> lWords;
  std::string lWord;
  // Kept apart from lWord because a quoted empty word has no characters but still counts as a
  // word.
  bool lInWord = false;
  char lQuote = 0;
  for (std::size_t i = 0; i < aLine.size(); ++i) {
    const char c = aLine[i];
    if (lQuote == 0 && (c == ' ' || c == '\t')) {
      if (lInWord) lWords.push_back(std::exchange(lWord, {}));
      lInWord = false;
      continue;
    }
    // A quote opens a quoted word only at the word's start; later in an unquoted word it is kept
    // as a plain character.
    if (!lInWord && (c == '"' || c == '\'')) {
      lInWord = true;
      lQuote = c;
      continue;
    }
    lInWord = true;
    if (c == lQuote) {
      // A closing quote ends the word.
      if (i + 1 < aLine.size() && aLine[i + 1] != ' ' && aLine[i + 1] != '\t') return std::nullopt;
      lQuote = 0;
      continue;
    }
    // Variables are expanded in the arguments only; specifiers everywhere.
    const bool lSpecial = c == '%' || (c == '$' && !lWords.empty());
    // lWords stays empty until the first word has ended, so "$" in the program word is plain text.
    // A doubled sign yields one character and the extra step skips its twin; a single one makes
    // the line unreadable here.
    if (lSpecial && i + 1 < aLine.size() && aLine[i + 1] == c) {
      lWord += c;
      ++i;
    } else if (lSpecial) {
      return std::nullopt;
    } else if (c == '\\') {
      if (++i == aLine.size()) return std::nullopt;
      switch (aLine[i]) {
        case '\\':
        case '"':
        case '\'': lWord += aLine[i]; break;
        case 'n': lWord += '\n'; break;
        case 't': lWord += '\t'; break;
        case 'r': lWord += '\r'; break;
        case 'x': {
          // Both digits must lie within the line before either is read. "\x1b" gives 1 and 11, so
          // 1 * 16 + 11 = 27.
          const int lHigh = i + 2 < aLine.size() ? HexValue(aLine[i + 1]) : -1;
          const int lLow = lHigh >= 0 ? HexValue(aLine[i + 2]) : -1;
          if (lLow < 0) return std::nullopt;
          lWord += static_cast<char>(lHigh * 16 + lLow);
          // Moves to the second digit; the loop's own step then goes past it.
          i += 2;
          break;
        }
        default: return std::nullopt;
      }
    } else {
      lWord += c;
    }
  }
  if (lQuote != 0) return std::nullopt;
  // The last word has no blank after it to store it.
  if (lInWord) lWords.push_back(lWord);
  return lWords;
}

}  // namespace

// The line break in the key ties the match to a line's start, so "#ExecStart=" is passed over. The
// first such line counts.
std::optional<std::vector<std::string>> NxcUnitExecStart(const std::string& aUnitText) {
  const std::string lKey = "\nExecStart=";
  const std::size_t lAt = aUnitText.find(lKey);
  if (lAt == std::string::npos) return std::nullopt;
  const std::size_t lStart = lAt + lKey.size();
  const std::size_t lEnd = aUnitText.find('\n', lStart);
  // Without a closing line break the length is npos, and substr then takes the rest of the text.
  return SystemdWords(std::string_view(aUnitText).substr(lStart, lEnd == std::string::npos ? lEnd : lEnd - lStart));
}

#include "uNxcServiceCommand.h"

#include "uNxcUnitTemplate.h"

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
  if (lAt != std::string::npos) lText.replace(lAt, lPlaceholder.size(), "ExecStart=" + aWrapperPath);
  return lText;
}

// The stand-in service manager of the configurator tests: where it logs, how it behaves, and its log read back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

struct TNxcStubCall {
  long long theMs = 0;
  std::string theVerb;  // "stop", "start", "is-active"
};

class TNxcStubSystemctl {
 public:
  // aMode: "ok", "missing", "hang" or "dies" (see stub-systemctl.sh).
  explicit TNxcStubSystemctl(const char* aMode = "ok")
      : theLogEnv("STUB_SYSTEMCTL_LOG", theDir.File("systemctl.log").c_str()),
        theModeEnv("STUB_SYSTEMCTL_MODE", aMode) {}

  static std::string Program() { return ORLENT_STUB_SYSTEMCTL; }

  std::vector<TNxcStubCall> Calls() const {
    std::vector<TNxcStubCall> lCalls;
    std::ifstream lIn(theDir.File("systemctl.log"));
    std::string lLine;
    while (std::getline(lIn, lLine)) {
      std::istringstream lWords(lLine);
      TNxcStubCall lCall;
      std::string lUser;
      std::string lUnit;
      lWords >> lCall.theMs >> lUser >> lCall.theVerb >> lUnit;
      lCalls.push_back(lCall);
    }
    return lCalls;
  }
  std::vector<std::string> Verbs() const {
    std::vector<std::string> lVerbs;
    for (const TNxcStubCall& lCall : Calls()) lVerbs.push_back(lCall.theVerb);
    return lVerbs;
  }

 private:
  TTempDir theDir;
  TScopedEnv theLogEnv;
  TScopedEnv theModeEnv;
};

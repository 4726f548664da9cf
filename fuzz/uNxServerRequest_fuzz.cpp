// Job server requests: one text frame in, its reply out, against a server with a job store in a temporary folder.
// Every text that is JSON gets a reply that is a JSON object with "id" and "success"; text that is not gets
// none. Jobs the requests add are run to their end by hand, so that the store and the finished jobs'
// read-back are exercised too.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Json/uKvJsonText.h"
#include "uNxServer.h"

namespace {

TNxWebSocketServer& Server() {
  static std::unique_ptr<TNxWebSocketServer> gServer = [] {
    char lTemplate[] = "/tmp/uNxServerRequest_fuzz.XXXXXX";
    const char* lFolder = mkdtemp(lTemplate);
    if (lFolder == nullptr) __builtin_trap();
    static const std::string gFolder = lFolder;
    atexit([] {
      std::error_code lIgnored;
      std::filesystem::remove_all(gFolder, lIgnored);
    });
    TNxServerOptions lOptions;
    lOptions.thePort = 0;
    lOptions.theStorePath = (std::filesystem::path(lFolder) / "store").string();
    lOptions.theKeepFinishedJobs = std::chrono::milliseconds(0);
    return std::make_unique<TNxWebSocketServer>(lOptions);
  }();
  return *gServer;
}

// Valid JSON by the grammar alone: a text nested deeper than the readers take or naming a key twice is JSON too,
// and is answered (with a refusal).
bool ParsesAsJson(const std::string& aText) { return TKvJson::accept(aText); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  TNxWebSocketServer& lServer = Server();
  const std::string lText(reinterpret_cast<const char*>(aData), aSize);
  std::vector<TKvJson> lEvents;
  const std::optional<std::string> lReply = lServer.HandleRequest(lText, "127.0.0.1", lEvents);
  if (lReply.has_value() != ParsesAsJson(lText)) __builtin_trap();
  if (lReply) {
    const TKvJson lAnswer = TKvJsonText::Parse(*lReply);
    if (!lAnswer.is_object() || !lAnswer.contains("id") || !lAnswer.contains("success")) __builtin_trap();
  }
  while (lServer.StartNewJob()) {
    if (!lServer.TakeActiveJobMsg()) __builtin_trap();
    lServer.SendJobResults(TKvJson::object());
    lServer.FinalizeActiveJob(ecOK, "");
  }
  static int gRuns = 0;
  if (++gRuns % 256 == 0) lServer.Cleanup();
  return 0;
}

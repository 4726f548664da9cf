/*
 * Runs the engine program on one job as a child process and turns what comes back into data a
 * benchmark can report. RunEngineJob is the centre: it writes the job's files into a folder, has
 * RunEngine start and time the child there, then sorts the outcome into a problem text or parsed
 * JSON. The folder comes from MakeWorkDir and must exist before the run, as the input, output,
 * captured streams and engine settings all go into it. CheckWithKernel and GreatestPieceEnd then
 * work on the output, while the CSV and option helpers serve to prepare jobs.
 */
#include "engine_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "Driver/uDmNxCommon.h"
#include "Input/uKvInputJson.h"
#include "Layout/uLayoutChecker.h"
#include "uNxOutputCheck.h"

extern char** environ;

namespace bench {

std::string ReadFile(const fs::path& aPath) {
  std::ifstream lStream(aPath, std::ios::binary);
  if (!lStream) throw std::runtime_error(fmt::format("cannot read {}", aPath.string()));
  return {std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& aPath, const std::string& aText) {
  std::ofstream lStream(aPath, std::ios::binary);
  lStream << aText;
  if (!lStream) throw std::runtime_error(fmt::format("cannot write {}", aPath.string()));
}

// Walks the text once, with lQuoted telling whether commas and line breaks are data or separators.
// Inside quotes a doubled quote stands for one: a,"b ""c"", d" gives the two fields a and b "c",
// d.
std::vector<std::vector<std::string>> ParseCsv(const std::string& aText) {
  std::vector<std::vector<std::string>> lRows;
  std::vector<std::string> lRow;
  std::string lField;
  bool lQuoted = false;
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (lQuoted) {
      if (c == '"' && i + 1 < aText.size() && aText[i + 1] == '"')
        lField += '"', ++i;
      else if (c == '"')
        lQuoted = false;
      else
        lField += c;
    } else if (c == '"') {
      lQuoted = true;
    } else if (c == ',') {
      lRow.push_back(std::move(lField));
      // A moved-from string has no promised content, so the clear is what makes the next field
      // start empty.
      lField.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line break; a CR or LF alone ends a row too.
      if (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
      lRow.push_back(std::move(lField));
      lField.clear();
      // A blank line arrives here as one empty field and is dropped, whereas a line holding just a
      // comma has two empty fields and is kept.
      if (!(lRow.size() == 1 && lRow[0].empty())) lRows.push_back(std::move(lRow));
      lRow.clear();
    } else {
      lField += c;
    }
  }
  // Text that doesn't end in a line break still has its last row pending here.
  if (!lField.empty() || !lRow.empty()) {
    lRow.push_back(std::move(lField));
    lRows.push_back(std::move(lRow));
  }
  return lRows;
}

std::int64_t ToInteger(const std::string& aText, const std::string& aWhere) {
  std::size_t lEnd = 0;
  std::int64_t lValue = 0;
  try {
    lValue = std::stoll(aText, &lEnd);
  } catch (const std::exception&) {
    lEnd = std::string::npos;
  }
  // The whole text must have been consumed: "12x" stops at 2 of 3 characters and is refused. Empty
  // or out-of-range text makes stoll throw, and the npos set in the handler can't equal the size,
  // so it ends in the same error.
  if (lEnd != aText.size()) throw std::runtime_error(fmt::format("{}: \"{}\" is not an integer", aWhere, aText));
  return lValue;
}

// The first row names the columns and each later row becomes a map from name to text. A short row
// simply lacks the keys of its missing columns, fields beyond the header are dropped, and of two
// columns with the same name the later one wins.
std::vector<std::map<std::string, std::string>> ReadTable(const fs::path& aPath) {
  const auto lRows = ParseCsv(ReadFile(aPath));
  if (lRows.empty()) throw std::runtime_error(fmt::format("{}: empty file", aPath.string()));
  std::vector<std::map<std::string, std::string>> lTable;
  for (std::size_t r = 1; r < lRows.size(); ++r) {
    std::map<std::string, std::string> lRecord;
    for (std::size_t c = 0; c < lRows[0].size() && c < lRows[r].size(); ++c) lRecord[lRows[0][c]] = lRows[r][c];
    lTable.push_back(std::move(lRecord));
  }
  return lTable;
}

// Starts the program with its streams redirected to files in aFolder, then polls until it ends or
// the watchdog kills it. If the start fails, theStarted isn't set and the other results keep their
// defaults, so callers must look at it first.
TProcessResult RunEngine(const std::string& aProgram, const std::vector<std::string>& aArgs, const fs::path& aFolder,
                         double aWatchdogS) {
  std::vector<std::string> lEnvironment;
  // Inherited values of the two variables are left out so that the ones added below are the only
  // entries, which keeps the engine's settings inside aFolder.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view lEntry(*e);
    if (!lEntry.starts_with("XDG_DATA_HOME=") && !lEntry.starts_with("XDG_CONFIG_HOME="))
      lEnvironment.emplace_back(lEntry);
  }
  lEnvironment.push_back("XDG_DATA_HOME=" + (aFolder / "home").string());
  lEnvironment.push_back("XDG_CONFIG_HOME=" + (aFolder / "home").string());
  std::vector<char*> lEnv;
  // The pointers are taken only once lEnvironment is complete: another push_back could reallocate
  // it and leave them dangling. The same holds for lArgTexts below.
  for (std::string& lEntry : lEnvironment) lEnv.push_back(lEntry.data());
  lEnv.push_back(nullptr);
  std::vector<std::string> lArgTexts{aProgram};
  lArgTexts.insert(lArgTexts.end(), aArgs.begin(), aArgs.end());
  std::vector<char*> lArgv;
  for (std::string& lArg : lArgTexts) lArgv.push_back(lArg.data());
  lArgv.push_back(nullptr);

  const std::string lStdout = (aFolder / "stdout.txt").string();
  const std::string lStderr = (aFolder / "stderr.txt").string();
  posix_spawn_file_actions_t lActions;
  posix_spawn_file_actions_init(&lActions);
  // With output going to files rather than pipes, the child can't block on a full pipe while the
  // loop below merely polls.
  posix_spawn_file_actions_addopen(&lActions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&lActions, 1, lStdout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&lActions, 2, lStderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  TProcessResult lResult;
  const auto lStart = std::chrono::steady_clock::now();
  pid_t lPid = 0;
  const int lError = posix_spawn(&lPid, aProgram.c_str(), &lActions, nullptr, lArgv.data(), lEnv.data());
  posix_spawn_file_actions_destroy(&lActions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (lError != 0) return lResult;
  lResult.theStarted = true;
  int lStatus = 0;
  rusage lUsage{};
  for (;;) {
    // wait4 rather than waitpid, because it also hands over the resource usage of this one child.
    // WNOHANG makes it return 0 while the child runs, so the measured time can be late by about
    // one 20 ms sleep.
    const pid_t lDone = wait4(lPid, &lStatus, WNOHANG, &lUsage);
    if (lDone == lPid) break;
    const double lElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
    if (lDone < 0) return lResult;
    // The kill is sent once and the loop goes on, so that wait4 still reaps the child and fills in
    // its usage.
    if (lElapsed > aWatchdogS && !lResult.theTimedOut) {
      lResult.theTimedOut = true;
      kill(lPid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  lResult.theSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lStart).count();
  lResult.theMaxRssKb = lUsage.ru_maxrss;
  if (WIFEXITED(lStatus)) lResult.theExitCode = WEXITSTATUS(lStatus);
  if (WIFSIGNALED(lStatus)) lResult.theSignal = WTERMSIG(lStatus);
  return lResult;
}

// Loads the input into a module of its own and checks the output against it. aRoom bounds the
// total size of aFaults, counting entries already there; the message for an exception is added
// even when that room is used up.
void CheckWithKernel(const std::string& aInput, const std::string& aOutputText, std::size_t aRoom,
                     std::vector<std::string>& aFaults) {
  TdmNxCommon lModule;
  TdmNxCommon* const lPrevious = dmNxCommon;
  // The global points to the local module only during the check. It must be put back before
  // lModule goes out of scope, which is why the exception is caught here rather than passed on.
  dmNxCommon = &lModule;
  try {
    const TKvInputLimits lLimits = TKvInputJson::Limits();
    TKvInputJson::LoadInput(lModule, TKvInputJson::ParseInputText(aInput, "input", lLimits.MaxInputDepth));
    TLayoutCheckOptions lOptions;
    lOptions.MaterialRotationRule = true;
    for (const TLayoutFault& lFault : CheckOutputJson(lModule, aOutputText, lOptions))
      if (aFaults.size() < aRoom) aFaults.push_back(fmt::format("{}: {}", lFault.Rule, lFault.Text));
  } catch (const std::exception& lError) {
    aFaults.push_back(fmt::format("the layout checker could not load the input: {}", lError.what()));
  }
  dmNxCommon = lPrevious;
}

// An empty theProblem means the engine exited with 0 and left output that parses. Time and peak
// memory are filled in before the outcome is judged, so a failed run still reports them.
TEngineJob RunEngineJob(const std::string& aEngine, const fs::path& aFolder, const std::string& aInput,
                        const std::string& aConfig, std::int32_t aTimeLimit,
                        const std::vector<std::string>& aExtraArgs) {
  TEngineJob lJob;
  fs::create_directories(aFolder / "home");
  WriteFile(aFolder / "input.json", aInput);
  WriteFile(aFolder / "config.json", aConfig);
  const fs::path lOutputPath = aFolder / "output.json";
  // Absolute paths go appended to their switch: a next parameter beginning with "/" is not taken as a value.
  std::vector<std::string> lArgs{"-q",
                                 "-c:" + (aFolder / "config.json").string(),
                                 "-i:" + (aFolder / "input.json").string(),
                                 "-o:" + lOutputPath.string(),
                                 "-tl",
                                 std::to_string(aTimeLimit)};
  lArgs.insert(lArgs.end(), aExtraArgs.begin(), aExtraArgs.end());
  // Far above the limit so that a mere overrun is measured and not killed: a limit of 2 s gives 36
  // s.
  const double lWatchdog = 3.0 * aTimeLimit + 30.0;
  const TProcessResult lRun = RunEngine(aEngine, lArgs, aFolder, lWatchdog);
  lJob.theSeconds = lRun.theSeconds;
  lJob.theMaxRssKb = lRun.theMaxRssKb;
  // Gives the first 200 characters of the error stream, with line breaks turned into spaces so the
  // problem stays on one line.
  const auto lStderrTail = [&] {
    std::string lText = fs::exists(aFolder / "stderr.txt") ? ReadFile(aFolder / "stderr.txt") : "";
    std::replace(lText.begin(), lText.end(), '\n', ' ');
    return lText.size() > 200 ? lText.substr(0, 200) + "..." : lText;
  };
  if (!lRun.theStarted) {
    lJob.theProblem = fmt::format("cannot start {}", aEngine);
  } else if (lRun.theTimedOut) {
    lJob.theProblem = fmt::format("hang: killed after {:.0f} s (limit {} s)", lWatchdog, aTimeLimit);
  } else if (lRun.theSignal != 0) {
    lJob.theProblem = fmt::format("crash: signal {} ({}) {}", lRun.theSignal, strsignal(lRun.theSignal), lStderrTail());
  } else if (lRun.theExitCode != 0) {
    lJob.theProblem = fmt::format("exit code {}: {}", lRun.theExitCode, lStderrTail());
  } else if (!fs::exists(lOutputPath)) {
    lJob.theProblem = "no output file";
  } else {
    lJob.theOutputText = ReadFile(lOutputPath);
    try {
      lJob.theOutput = TJson::parse(lJob.theOutputText);
    } catch (const std::exception& lError) {
      lJob.theProblem = fmt::format("output is not JSON: {}", lError.what());
    }
  }
  return lJob;
}

fs::path DefaultDataDir() {
  const char* lData = std::getenv("ORLENT_BENCH_DATA");
  if (lData != nullptr && *lData != '\0') return lData;
  return fs::path(ORLENT_SOURCE_DIR) / ".." / "shared" / "bench-data";
}

TJson OneProfileConfig(const TJson& aLimits) {
  // The extra brace level around the profile makes "profiles" an array of one object.
  return TJson{{"version", 3},
               {"profiles",
                {{{"name", "bench"},
                  {"active", true},
                  {"algorithms",
                   {{"deduction", true},
                    {"lastStockItem", true},
                    {"grouping", true},
                    {"adaptive", {{"enabled", true}, {"level", 1}}}}},
                  {"limits", aLimits},
                  {"advanced", {{"dynamicMethodSwitch", {{"enabled", true}, {"threshold", 1}}}}}}}}};
}

// Sets one option from KEY=VALUE text, where dots in the key descend into nested objects: "a.b=2"
// for "velmar" sets aOptions["velmar"]["a"]["b"] to 2. Only the first equals sign splits, so the
// value may contain more.
void AddAlgorithmOption(TJson& aOptions, const std::string& aAlgorithm, const std::string& aAssignment) {
  const std::size_t lEqual = aAssignment.find('=');
  if (lEqual == std::string::npos || lEqual == 0)
    throw std::runtime_error(fmt::format("--{} needs KEY=VALUE, got \"{}\"", aAlgorithm, aAssignment));
  const std::string lValueText = aAssignment.substr(lEqual + 1);
  TJson lValue = TJson::parse(lValueText, nullptr, false);
  // Text that isn't valid JSON is taken as a plain string, so true becomes a boolean and fast
  // needs no quotes.
  if (lValue.is_discarded()) lValue = lValueText;
  TJson* lTarget = &aOptions[aAlgorithm];
  std::istringstream lKey(aAssignment.substr(0, lEqual));
  std::vector<std::string> lParts;
  for (std::string lPart; std::getline(lKey, lPart, '.');) lParts.push_back(lPart);
  for (std::size_t i = 0; i + 1 < lParts.size(); ++i) lTarget = &(*lTarget)[lParts[i]];
  (*lTarget)[lParts.back()] = lValue;
}

// A folder named in aKeep is created if needed and used as it is, with earlier contents left in
// place; otherwise a new temporary one is made. EndWorkDir must get the same aKeep, as that
// decides whether the folder is deleted.
fs::path MakeWorkDir(const std::string& aKeep, const std::string& aPrefix) {
  if (!aKeep.empty()) {
    const fs::path lWork = fs::absolute(aKeep);
    fs::create_directories(lWork);
    return lWork;
  }
  std::string lPattern = (fs::temp_directory_path() / (aPrefix + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so lPattern holds the real path afterwards.
  if (mkdtemp(lPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return lPattern;
}

void EndWorkDir(const fs::path& aWork, const std::string& aKeep) {
  if (aKeep.empty()) {
    std::error_code lError;
    // The error_code form keeps a failed clean-up from throwing after the runs are done.
    fs::remove_all(aWork, lError);
  } else {
    fmt::print("run folders kept in {}\n", aWork.string());
  }
}

namespace {

// A bare number is in radians, while text must carry its unit directly after the number: "90deg"
// gives about 1.571, but "90" and "90 deg" are refused.
double RotationRadians(const TJson& aRotation) {
  if (aRotation.is_number()) return aRotation.get<double>();
  const std::string lText = aRotation.get<std::string>();
  std::size_t lEnd = 0;
  double lValue = 0;
  try {
    lValue = std::stod(lText, &lEnd);
  } catch (const std::exception&) {
    lEnd = 0;
  }
  const std::string_view lUnit = std::string_view(lText).substr(lEnd);
  if (lEnd > 0 && lUnit == "rad") return lValue;
  if (lEnd > 0 && lUnit == "deg") return lValue * std::numbers::pi / 180.0;
  throw std::runtime_error(fmt::format("a piece rotation \"{}\" is neither radians nor degrees", lText));
}

}  // namespace

// The box sizes are those before rotation, and the result is the upright rectangle around the
// turned box. A 1000 x 500 box at 90 degrees extends 500 along and 1000 across; the absolute
// values make 180 degrees give the same as 0.
TPlacedExtent PlacedPieceExtent(const TJson& aPiece) {
  const TJson& lBox = aPiece.at("bbox");
  const double lLength = lBox.value("length", 0.0);
  const double lWidth = lBox.value("width", 0.0);
  const double lAngle = aPiece.contains("rotation") ? RotationRadians(aPiece.at("rotation")) : 0.0;
  const double lCos = std::fabs(std::cos(lAngle));
  const double lSin = std::fabs(std::sin(lAngle));
  return {lCos * lLength + lSin * lWidth, lSin * lLength + lCos * lWidth};
}

std::int64_t GreatestPieceEnd(const TJson& aOutput) {
  double lEnd = 0;
  for (const TJson& lCutting : aOutput.value("cuttings", TJson::array()))
    for (const TJson& lPiece : lCutting.value("pieces", TJson::array()))
      lEnd = std::max(lEnd, lPiece.value("x", 0.0) + PlacedPieceExtent(lPiece).theAlong);
  // Rounding removes the tiny residue of the trigonometry, as the cosine of 90 degrees isn't
  // exactly 0 in floating point. Output without pieces gives 0.
  return std::llround(lEnd);
}

}  // namespace bench

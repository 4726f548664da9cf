// The desktop configurator of the engine service: one instance per user, its warnings in the shared Log.txt, and
// the configuration wizard as its only window.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

#include "uNxcConfigWizard.h"
#include "uNxcDesktop.h"
#include "uZrApplication.h"
#include "uZrRunLock.h"

namespace {

// The folder of the engine's control interface, where the configurator keeps its own lock beside the engine's.
std::string ControlFolder() {
  const char* lRuntime = std::getenv("XDG_RUNTIME_DIR");
  std::string lFolder = lRuntime != nullptr && lRuntime[0] == '/'
                            ? std::string(lRuntime)
                            : ZrSystem().AppDataPath() + TZrApplication::MakerName;
  if (lFolder.back() != '/') lFolder += '/';
  return lFolder + "OrlentEngine/";
}

// "Examples/" beside the program, else the installed examples of the engine ("<prefix>/share/orlent/examples/"
// for a program in "<prefix>/bin/").
QString ExamplesFolder(const std::string& aAppFolder) {
  std::error_code lError;
  if (std::filesystem::is_directory(aAppFolder + "Examples", lError))
    return QString::fromStdString(aAppFolder + "Examples/");
  const std::filesystem::path lInstalled = std::filesystem::path(aAppFolder) / ".." / "share" / "orlent" / "examples";
  if (std::filesystem::is_directory(lInstalled, lError))
    return QString::fromStdString(std::filesystem::weakly_canonical(lInstalled, lError).string() + "/");
  return QString::fromStdString(aAppFolder + "Examples/");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string lFolder = ControlFolder();
  std::error_code lError;
  std::filesystem::create_directories(lFolder, lError);
  ::chmod(lFolder.c_str(), 0700);
  TZrRunLock lRunLock;  // held until the process ends
  int lLockError = 0;
  // Another configurator runs: end at once, without a window or a log line. A lock that cannot be made at all
  // does not keep the wizard from opening.
  if (!lRunLock.TryAcquire(lFolder + "configurator.lock", &lLockError) && lLockError == EWOULDBLOCK) return 0;

  TZrApplication& lApplication = ZrApplication();
  lApplication.SetName("Orlent Engine");
  lApplication.SetId("OrlentEngine");
  try {
    lApplication.LogToFile();
  } catch (const std::exception&) {
    // Without a writable data folder only the log is lost.
  }
  lApplication.Log().SetLogLevel(TZrLogLevel::llWarning);

  QApplication lQt(argc, argv);
  const std::unique_ptr<INxcDesktop> lDesktop = NxcCreateDesktop();
  TNxcWizardEnv lEnv;
  lEnv.theStore = lApplication.KeyStore();
  lEnv.theAppFolder = QString::fromStdString(lApplication.AppPath());
  lEnv.theExamplesFolder = ExamplesFolder(lApplication.AppPath());
  lEnv.theDesktop = lDesktop.get();
  TNxcConfigWizard lWizard(std::move(lEnv));
  lWizard.show();
  lQt.exec();
  return 0;
}

/*
 * Restarts the user service by running the service manager as a child process, one process per
 * command. Run blocks its caller and turns each failure it detects into an ENxcService exception,
 * so Restart is a plain sequence that ends at the first failing step: a failed stop means no start
 * is tried.
 */
#include "uNxcServiceController.h"

#include <thread>

#include <QProcess>

namespace {

// Text for messages only; the process gets its arguments as a list, so no shell splits or expands
// them.
std::string CommandText(const TNxcServiceOptions& aOptions, const QString& aVerb) {
  return QString("%1 --user %2 %3").arg(aOptions.theSystemctl, aVerb, aOptions.theUnit).toStdString();
}

// Puts the error output first. Reading empties the process's buffers, so a second call would find
// nothing.
std::string Output(QProcess& aProcess) {
  const QString lText = QString::fromLocal8Bit(aProcess.readAllStandardError() + aProcess.readAllStandardOutput());
  return lText.trimmed().toStdString();
}

}  // namespace

TNxcServiceOptions NxcLoadServiceOptions(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion) {
  TNxcServiceOptions lOptions;
  TZrRegistry lRegistry(std::move(aStore), true);
  if (!lRegistry.OpenKey(std::string(NxcBaseKey) + "\\" + aVersion.theBase, false)) return lOptions;
  const std::string lSystemctl = lRegistry.ReadStringDef("Systemctl Path", "");
  if (!lSystemctl.empty()) lOptions.theSystemctl = QString::fromStdString(lSystemctl);
  const int32_t lSeconds = lRegistry.ReadIntegerDef("Service Timeout", 90);
  // Values outside 1 to 3600 keep the default. A negative time-out would make QProcess wait
  // without limit.
  if (lSeconds > 0 && lSeconds <= 3600) lOptions.theTimeoutMs = lSeconds * 1000;
  return lOptions;
}

QString TNxcSystemctlController::Run(const QString& aVerb, bool aAnyExitCode) const {
  QProcess lProcess;
  lProcess.start(theOptions.theSystemctl, {"--user", aVerb, theOptions.theUnit});
  if (!lProcess.waitForStarted(theOptions.theTimeoutMs))
    throw ENxcService("Cannot run " + CommandText(theOptions, aVerb) + ": " + lProcess.errorString().toStdString());
  if (!lProcess.waitForFinished(theOptions.theTimeoutMs)) {
    // The short wait lets the killed process end before lProcess is destroyed.
    lProcess.kill();
    lProcess.waitForFinished(1000);
    // Rounds up to whole seconds: 1500 ms is reported as (1500 + 999) / 1000 = 2 s.
    throw ENxcService(CommandText(theOptions, aVerb) + " did not finish within " +
                      std::to_string((theOptions.theTimeoutMs + 999) / 1000) + " s.");
  }
  // Checked before the exit code, which has a meaning only after a normal exit.
  if (lProcess.exitStatus() != QProcess::NormalExit)
    throw ENxcService(CommandText(theOptions, aVerb) + " ended abnormally.");
  if (!aAnyExitCode && lProcess.exitCode() != 0) {
    const int lCode = lProcess.exitCode();
    const std::string lOutput = Output(lProcess);
    throw ENxcService(CommandText(theOptions, aVerb) + " failed (exit code " + std::to_string(lCode) + ")" +
                      (lOutput.empty() ? "." : ":\n" + lOutput));
  }
  return QString::fromLocal8Bit(lProcess.readAllStandardOutput());
}

void TNxcSystemctlController::Restart() {
  Run("stop");
  std::this_thread::sleep_for(std::chrono::milliseconds(theOptions.thePauseMs));
  Run("start");
  // A unit that fails at once (a port in use, an unreadable key file) is not active any more.
  const QString lState = Run("is-active", true).trimmed();
  // is-active prints the state but exits with a non-zero code when the unit is not active, hence
  // the call that accepts any code. Any other state, "activating" included, counts as a failure.
  if (lState != "active")
    throw ENxcService("The service " + theOptions.theUnit.toStdString() + " is not running after the start (" +
                      (lState.isEmpty() ? std::string("no state") : lState.toStdString()) +
                      "). Its log: journalctl --user -u " + theOptions.theUnit.toStdString());
}

// Restarting the engine's user service after its settings changed: stop, a pause, start, then the unit must be
// active. Every call of the service manager has a time-out, so that a hanging stop cannot lock the wizard.
#pragma once

#include <memory>
#include <string>

#include <QString>

#include "uNxcSettings.h"
#include "uZrExceptions.h"

ZR_DECLARE_EXCEPTION(ENxcService, Exception);

struct TNxcServiceOptions {
  QString theSystemctl = "systemctl";  // the program, found on PATH when it names no folder
  QString theUnit = "orlent-engine.service";
  int theTimeoutMs = 90000;  // per call
  int thePauseMs = 1000;     // between the stop and the start
};

// "Systemctl Path" (text) and "Service Timeout" (seconds) of the running version's key, else the defaults.
TNxcServiceOptions NxcLoadServiceOptions(std::shared_ptr<IZrKeyStore> aStore, const TNxcVersion& aVersion);

class INxcServiceController {
 public:
  virtual ~INxcServiceController() = default;
  // Runs on a worker thread and touches nothing else. Raises ENxcService with a message for people: the failing
  // command and what it printed, a time-out, or a unit that is not active after the start.
  virtual void Restart() = 0;
};

// "systemctl --user stop|start|is-active <unit>" through QProcess.
class TNxcSystemctlController : public INxcServiceController {
 public:
  explicit TNxcSystemctlController(TNxcServiceOptions aOptions) : theOptions(std::move(aOptions)) {}
  void Restart() override;
  const TNxcServiceOptions& Options() const { return theOptions; }

 private:
  // The command's standard output; raises for a failure to start, a time-out or a non-zero exit unless
  // aAnyExitCode.
  QString Run(const QString& aVerb, bool aAnyExitCode = false) const;

  TNxcServiceOptions theOptions;
};

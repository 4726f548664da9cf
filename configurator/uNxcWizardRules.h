// The service page's rules: the checks before a save, in their order, and whether the edits differ from what is
// stored.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "uNxcSettings.h"

enum class TNxcField { nfPort, nfConfigPath, nfCertPath, nfKeyPath };

struct TNxcServiceEdits {
  int thePort = 8080;
  QString theConfigPath;
  QString theCertPath;
  QString theKeyPath;
};

struct TNxcRefusal {
  int theRow = 0;  // 1 to 6, the order of the checks
  QString theMessage;
  TNxcField theFocus = TNxcField::nfPort;
};

// The question asked for a port below 1024 (row 2); a No refuses the save.
inline const QString NxcLowPortQuestion =
    "Port numbers between 0 and 1023 are usually reserved for other uses. Are you sure you want to continue?";

// The first check the edits fail, nothing when they may be saved. aConfirmLowPort is asked the question of row 2
// and answers true for Yes. File checks follow symbolic links.
std::optional<TNxcRefusal> NxcCheckServiceEdits(const TNxcServiceEdits& aEdits,
                                                const std::function<bool()>& aConfirmLowPort);

// Whether a save would change anything: only in service mode; texts compare exactly.
bool NxcSettingsChanged(const TNxcSettings& aStored, const TNxcServiceEdits& aEdits);

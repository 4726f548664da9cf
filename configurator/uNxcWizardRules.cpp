/*
 * Decides whether the service page may be saved and whether saving would change anything. The
 * checks run cheapest first: number ranges, then which paths are filled in, then the disk, and the
 * first failure is returned with the field to focus.
 */
#include "uNxcWizardRules.h"

#include <QFileInfo>

namespace {

bool FileExists(const QString& aPath) {
  const QFileInfo lInfo(aPath);  // follows symbolic links
  return lInfo.exists() && !lInfo.isDir();
}

}  // namespace

std::optional<TNxcRefusal> NxcCheckServiceEdits(const TNxcServiceEdits& aEdits,
                                                const std::function<bool()>& aConfirmLowPort) {
  if (aEdits.thePort < 0 || aEdits.thePort > 65535)
    return TNxcRefusal{1, "Invalid websocket port number given. Please fix it!", TNxcField::nfPort};
  // The question is asked only for 0 to 1023, since the range check has already returned; at 1024
  // the callback is not called.
  if (aEdits.thePort < 1024 && !aConfirmLowPort()) return TNxcRefusal{2, NxcLowPortQuestion, TNxcField::nfPort};
  const bool lHasCert = !aEdits.theCertPath.isEmpty();
  const bool lHasKey = !aEdits.theKeyPath.isEmpty();
  // Focus goes to the empty one of the pair. Both empty passes, which means no TLS.
  if (lHasCert != lHasKey)
    return TNxcRefusal{3, "In order for SSL to work, you need to provide both certificate and key files!",
                       lHasKey ? TNxcField::nfCertPath : TNxcField::nfKeyPath};
  if (lHasCert && !FileExists(aEdits.theCertPath))
    return TNxcRefusal{4, "Provided certificate file path does not seem to be valid!", TNxcField::nfCertPath};
  if (lHasKey && !FileExists(aEdits.theKeyPath))
    return TNxcRefusal{5, "Provided private key file path does not seem to be valid!", TNxcField::nfKeyPath};
  if (!aEdits.theConfigPath.isEmpty() && !FileExists(aEdits.theConfigPath))
    return TNxcRefusal{6, "Provided config file path does not seem to be valid!", TNxcField::nfConfigPath};
  return std::nullopt;
}

bool NxcSettingsChanged(const TNxcSettings& aStored, const TNxcServiceEdits& aEdits) {
  // Outside service mode the edits are not compared at all.
  if (aStored.theMode != TNxcMode::nmService) return false;
  return aEdits.theConfigPath.toStdString() != aStored.theConfigPath || aEdits.thePort != aStored.thePort ||
         aEdits.theCertPath.toStdString() != aStored.theCertPath ||
         aEdits.theKeyPath.toStdString() != aStored.theKeyPath;
}

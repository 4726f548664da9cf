/*
 * Checks the rules for edits of the service settings: NxcCheckServiceEdits, which gives the first
 * refusal with its row, message and field to focus, and NxcSettingsChanged, which compares edits
 * with what is stored. The first test runs a table of edits against real files, links and a folder
 * in a temporary directory, and answers the low-port question through a callback. The second
 * changes one field at a time and repeats each comparison for a standalone installation.
 */
#include "uNxcWizardRules.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

TEST(NxcWizardRules, TheChecksRefuseInTheirOrderWithMessageAndFocus) {
  TTempDir lDir;
  const QString lCert = QString::fromStdString(lDir.File("c.pem"));
  const QString lKey = QString::fromStdString(lDir.File("k.pem"));
  const QString lConfig = QString::fromStdString(lDir.File("cfg.json"));
  // The temporary stream creates the file and closes it at the end of the statement, so the files
  // are in place before the checks look for them.
  for (const QString& lFile : {lCert, lKey, lConfig}) std::ofstream(lFile.toStdString()) << "x";
  const QString lLinkToCert = QString::fromStdString(lDir.File("link.pem"));
  std::filesystem::create_symlink(lCert.toStdString(), lLinkToCert.toStdString());
  const QString lDangling = QString::fromStdString(lDir.File("dangling.pem"));
  // The target is never created: the link exists but leads nowhere, and the check must refuse it
  // like a missing file.
  std::filesystem::create_symlink(lDir.File("gone.pem"), lDangling.toStdString());
  const QString lMissing = QString::fromStdString(lDir.File("missing"));
  // Exists on disk but is not a file, so a mere test for existence would wrongly accept it.
  const QString lFolder = QString::fromStdString(lDir.Path());

  const struct {
    const char* theName;
    // The edits list port, configuration, certificate and key, in this order.
    TNxcServiceEdits theEdits;
    // Matters only for ports 0 to 1023; elsewhere the question must not be asked.
    bool theAnswer;  // to the low-port question
    int theRow;      // 0: may be saved
    TNxcField theFocus;
  } lCases[] = {
      {"negative port", {-1, "", "", ""}, true, 1, TNxcField::nfPort},
      {"port above 65535", {65536, "", "", ""}, true, 1, TNxcField::nfPort},
      {"port 0 answered No", {0, "", "", ""}, false, 2, TNxcField::nfPort},
      {"port 1023 answered No", {1023, "", "", ""}, false, 2, TNxcField::nfPort},
      {"port 0 answered Yes goes on", {0, "", lCert, ""}, true, 3, TNxcField::nfKeyPath},
      {"key alone", {8080, "", "", lKey}, true, 3, TNxcField::nfCertPath},
      {"certificate alone", {8080, "", lCert, ""}, true, 3, TNxcField::nfKeyPath},
      {"certificate missing", {8080, "", lMissing, lKey}, true, 4, TNxcField::nfCertPath},
      {"certificate is a folder", {8080, "", lFolder, lKey}, true, 4, TNxcField::nfCertPath},
      {"certificate link dangles", {8080, "", lDangling, lKey}, true, 4, TNxcField::nfCertPath},
      {"key missing", {8080, "", lCert, lMissing}, true, 5, TNxcField::nfKeyPath},
      {"configuration missing", {8080, lMissing, lCert, lKey}, true, 6, TNxcField::nfConfigPath},
      {"all files through a link", {8080, lConfig, lLinkToCert, lKey}, true, 0, TNxcField::nfPort},
      {"nothing but the port", {1024, "", "", ""}, true, 0, TNxcField::nfPort},
      {"highest port", {65535, "", "", ""}, true, 0, TNxcField::nfPort},
  };
  // Indexed by theRow, so the order here must follow the row numbers; entry 0 only fills the place
  // of "may be saved".
  const char* const lMessages[] = {
      "",
      "Invalid websocket port number given. Please fix it!",
      "Port numbers between 0 and 1023 are usually reserved for other uses. Are you sure you want to continue?",
      "In order for SSL to work, you need to provide both certificate and key files!",
      "Provided certificate file path does not seem to be valid!",
      "Provided private key file path does not seem to be valid!",
      "Provided config file path does not seem to be valid!",
  };
  for (const auto& lCase : lCases) {
    int lQuestions = 0;
    // Counts its calls, so a question asked twice, or for a port that needs none, is noticed.
    const std::optional<TNxcRefusal> lRefusal = NxcCheckServiceEdits(lCase.theEdits, [&] {
      ++lQuestions;
      return lCase.theAnswer;
    });
    // One question for 0 and 1023, none for -1, 1024 or 65536.
    EXPECT_EQ(lQuestions, lCase.theEdits.thePort >= 0 && lCase.theEdits.thePort < 1024 ? 1 : 0) << lCase.theName;
    if (lCase.theRow == 0) {
      // The streamed text is evaluated only when the check fails, and then lRefusal holds a value,
      // so reading theRow is valid.
      EXPECT_FALSE(lRefusal) << lCase.theName << ": row " << lRefusal->theRow;
      continue;
    }
    // The checks below read through lRefusal, so a missing refusal has to end the test here.
    ASSERT_TRUE(lRefusal) << lCase.theName;
    EXPECT_EQ(lRefusal->theRow, lCase.theRow) << lCase.theName;
    EXPECT_EQ(lRefusal->theMessage.toStdString(), lMessages[lCase.theRow]) << lCase.theName;
    // When only one of certificate and key is given, the focus goes to the path left out: a key
    // alone leads to nfCertPath.
    EXPECT_EQ(lRefusal->theFocus, lCase.theFocus) << lCase.theName;
  }
}

TEST(NxcWizardRules, OnlyAServiceInstallationHasChangesAndTextsCompareExactly) {
  // The mode comes first here and the port third, while TNxcServiceEdits starts with the port;
  // both lines describe the same values.
  const TNxcSettings lStored{TNxcMode::nmService, "/x/cfg.json", 9001, "/x/c.pem", "/x/k.pem"};
  const TNxcServiceEdits lSame{9001, "/x/cfg.json", "/x/c.pem", "/x/k.pem"};
  EXPECT_FALSE(NxcSettingsChanged(lStored, lSame));
  const struct {
    const char* theName;
    TNxcServiceEdits theEdits;
  } lChanges[] = {
      {"port", {9002, "/x/cfg.json", "/x/c.pem", "/x/k.pem"}},
      {"configuration letter case", {9001, "/x/Cfg.json", "/x/c.pem", "/x/k.pem"}},
      {"certificate", {9001, "/x/cfg.json", "", "/x/k.pem"}},
      {"key with a trailing blank", {9001, "/x/cfg.json", "/x/c.pem", "/x/k.pem "}},
  };
  for (const auto& lChange : lChanges) {
    // Texts are neither trimmed nor folded: "Cfg.json" for "cfg.json" or one blank after "k.pem"
    // is a change.
    EXPECT_TRUE(NxcSettingsChanged(lStored, lChange.theEdits)) << lChange.theName;
    // A copy that differs in the mode alone, so the opposite answer for the same edits is due to
    // the mode.
    TNxcSettings lStandalone = lStored;
    lStandalone.theMode = TNxcMode::nmStandalone;
    EXPECT_FALSE(NxcSettingsChanged(lStandalone, lChange.theEdits)) << lChange.theName;
  }
}

}  // namespace

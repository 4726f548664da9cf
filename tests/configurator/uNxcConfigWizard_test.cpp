/*
 * Runs the complete configuration wizard against a settings store in memory, a desktop that
 * records boxes and opened targets, and a stub for the service manager. A test fills the store if
 * it wants service mode, opens the wizard, works its widgets by object name and then compares
 * page, focus, stored values and the recorded desktop calls. The store must be filled before Open,
 * because the start page and the fields come from it. A restart goes on after the click has
 * returned, so tests that start one wait for RestartFinished before they check its outcome.
 */
#include "uNxcConfigWizard.h"

#include <deque>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "NxcStubSystemctl.h"
#include "support/TempDir.h"
#include "uDvLineLabel.h"
#include "uDvkAnimatedImage.h"
#include "uDvkButtonEdit.h"
#include "uDvkDvLabel.h"
#include "uDvkGlyphButton.h"
#include "uDvkPageControl.h"

namespace {

const TNxcVersion Running{"1.0", 1, 0};
// The last part must equal the version text in Running: the tests store settings under this key,
// and the wizard looks them up by the version it is given.
const std::string VersionKey = std::string(NxcBaseKey) + "\\1.0";

// One box as the user would see it. Messages and questions go into the same list, so their order
// is kept.
struct TShown {
  bool theIsQuestion = false;
  QString theCaption;
  TNxcIcon theIcon = TNxcIcon::niInformation;
  QString theText;
  QString theFocus;  // the window's focus widget when the box came up
};

// Records what the wizard shows and answers its questions from a script (Yes when the script has run out).
class TFakeDesktop : public INxcDesktop {
 public:
  void Message(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) override {
    theShown.push_back({false, aCaption, aIcon, aText, FocusName(aParent)});
  }
  bool Ask(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) override {
    // Recorded before the answer is taken, so the last entry is the box just answered.
    theShown.push_back({true, aCaption, aIcon, aText, FocusName(aParent)});
    if (theAnswers.empty()) return true;
    // Answers are used from the front: with false, then true, the first question keeps the window
    // and the second lets it close.
    const bool lAnswer = theAnswers.front();
    theAnswers.pop_front();
    return lAnswer;
  }
  std::optional<QString> ChooseFile(QWidget*, const TNxcFileChoice& aChoice) override {
    theChoices.push_back(aChoice);
    // An empty optional stands for a cancelled dialog, which is also the state a new desktop
    // starts in.
    return theChosenFile;
  }
  void OpenUrl(const QUrl& aUrl) override { theOpened.push_back(aUrl); }
  void ShowItem(const QString& aPath) override { theItems.push_back(aPath); }

  std::vector<TShown> theShown;
  std::deque<bool> theAnswers;
  std::vector<TNxcFileChoice> theChoices;
  std::optional<QString> theChosenFile;
  std::vector<QUrl> theOpened;
  QStringList theItems;

 private:
  static QString FocusName(QWidget* aParent) {
    // A missing parent or a window without a focus widget gives an empty name.
    return aParent != nullptr && aParent->focusWidget() != nullptr ? aParent->focusWidget()->objectName() : QString();
  }
};

// Waits until the wizard reports the end of a restart; false when it does not come within the time.
bool WaitForRestart(TNxcConfigWizard& aWizard, int aTimeoutMs = 20000) {
  QEventLoop lLoop;
  bool lFinished = false;
  // The loop is the context object, so the connection ends with it and the callback cannot outlive
  // the locals it refers to. The signal must not have been sent yet, so callers wait directly
  // after the click, before events are processed again.
  QObject::connect(&aWizard, &TNxcConfigWizard::RestartFinished, &lLoop, [&] {
    lFinished = true;
    lLoop.quit();
  });
  // On a timeout the loop ends with lFinished still false, so a restart that never reports fails
  // the test instead of blocking it.
  QTimer::singleShot(aTimeoutMs, &lLoop, &QEventLoop::quit);
  lLoop.exec();
  return lFinished;
}

std::string ReadText(const QString& aFile) {
  QFile lFile(aFile);
  // A file that cannot be opened reads as empty, so a later search for its text fails.
  return lFile.open(QIODevice::ReadOnly) ? lFile.readAll().toStdString() : std::string();
}

// A click of the mouse on a path edit's button.
void ClickEditButton(QWidget& aButton) {
  // The full press and release pair is sent, since the button's action needs a complete click.
  for (const QEvent::Type lType : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent lEvent(lType, QPointF(4, 4), aButton.mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                       lType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&aButton, &lEvent);
  }
}

void Screenshot(QWidget& aWindow, const char* aName) {
  // mkpath also succeeds when the folder already exists, so the order of the tests does not
  // matter.
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(aWindow.grab().save(QString(ORLENT_SCREENSHOT_DIR "/%1.png").arg(aName)));
}

class NxcConfigWizard : public testing::Test {
 protected:
  // Settings as the service setup and an earlier save leave them, the service manager being the stub.
  void StoreService(int aPort, const std::string& aCert = "", const std::string& aKey = "") {
    TZrRegistry lRegistry(theStore);
    // The true creates the key, as the store is empty at the start of a test.
    ASSERT_TRUE(lRegistry.OpenKey(VersionKey, true));
    lRegistry.WriteString("Mode", "service");
    lRegistry.WriteInteger("Port", aPort);
    lRegistry.WriteString("SSL Certificate Path", aCert);
    lRegistry.WriteString("SSL Key Path", aKey);
    // Sends the restart to the stub program instead of the system's own service manager.
    lRegistry.WriteString("Systemctl Path", TNxcStubSystemctl::Program());
    // Two seconds keeps the hanging case short, and that case expects the number in its message.
    lRegistry.WriteInteger("Service Timeout", 2);
  }
  std::optional<int64_t> StoredInteger(const std::string& aKey, const std::string& aName) const {
    // Reads the store directly, below the registry layer. The store's path lacks the first
    // character of the key that OpenKey takes, hence substr(1).
    const std::optional<TZrKeyValue> lValue = theStore->ReadValue(aKey.substr(1), aName);
    // A missing value stays an empty optional, so it cannot be mistaken for a stored 0.
    return lValue ? std::optional<int64_t>(lValue->theInteger) : std::nullopt;
  }
  std::unique_ptr<TNxcConfigWizard> Open() {
    TNxcWizardEnv lEnv;
    // The store is shared with the test, so a second Open sees what the first wizard saved.
    lEnv.theStore = theStore;
    lEnv.theVersion = Running;
    // The space in the folder name is deliberate input: the address of the test page must show it
    // encoded as %20.
    lEnv.theAppFolder = "/opt/My Apps/orlent/";
    // The wizard only borrows the desktop, which belongs to the fixture and outlives wizards held
    // in a test's locals.
    lEnv.theDesktop = &theDesktop;
    auto lWizard = std::make_unique<TNxcConfigWizard>(std::move(lEnv));
    lWizard->show();
    return lWizard;
  }
  template <typename T>
  static T* Find(const TNxcConfigWizard& aWizard, const char* aName) {
    // The search goes through all levels of children and needs both the type and the object name
    // to match.
    T* lWidget = aWizard.findChild<T*>(aName);
    EXPECT_NE(lWidget, nullptr) << aName;
    return lWidget;
  }
  static QString FocusName(const TNxcConfigWizard& aWizard) {
    return aWizard.focusWidget() != nullptr ? aWizard.focusWidget()->objectName() : QString();
  }
  // click does nothing on a disabled button, so this acts like a user and cannot bypass a disabled
  // state.
  static void Click(const TNxcConfigWizard& aWizard, const char* aName) { Find<QPushButton>(aWizard, aName)->click(); }

  TTempDir theDir;
  std::shared_ptr<IZrKeyStore> theStore = ZrCreateMemoryKeyStore();
  TFakeDesktop theDesktop;
};

TEST_F(NxcConfigWizard, IsAFixedDialogWithItsCaption) {
  auto lWizard = Open();
  EXPECT_EQ(lWizard->size(), QSize(611, 477));
  // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
  EXPECT_EQ(lWizard->minimumSize(), lWizard->maximumSize());
  EXPECT_EQ(lWizard->windowTitle().toStdString(), "Configuration Wizard \u00bb Orlent Engine");
}

TEST_F(NxcConfigWizard, WithoutSettingsItStartsOnTheTestPageAndWalksToTheDocs) {
  auto lWizard = Open();
  QPushButton* lBack = Find<QPushButton>(*lWizard, "bBack");
  QPushButton* lNext = Find<QPushButton>(*lWizard, "bNext");
  QPushButton* lClose = Find<QPushButton>(*lWizard, "bClose");
  // The store is empty, so no service mode is set and the service page is skipped.
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
  EXPECT_FALSE(lBack->isEnabled());
  EXPECT_TRUE(lNext->isEnabled());
  // The accelerator sign is removed first, because which letter is marked depends on the other
  // captions.
  EXPECT_EQ(DvkStripAccelChars(lNext->text()), "Next >");
  EXPECT_TRUE(lNext->isDefault());
  EXPECT_EQ(FocusName(*lWizard), "chUsingSSL");
  EXPECT_TRUE(Find<QSpinBox>(*lWizard, "nbTestPort")->isEnabled());
  EXPECT_TRUE(theDesktop.theOpened.empty()) << "the test waits for the user outside service mode";
  Screenshot(*lWizard, "test-connection-standalone");

  lNext->click();
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npDocs);
  EXPECT_FALSE(lNext->isEnabled());
  EXPECT_TRUE(lBack->isEnabled());
  // Next is disabled on the last page, so Enter has to go to Close.
  EXPECT_TRUE(lClose->isDefault());
  lBack->click();
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
  // Back is the first page's disabled button again, so the wizard has to stay where it is.
  lBack->click();
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection) << "no service page outside service mode";
  EXPECT_TRUE(theDesktop.theShown.empty());
}

TEST_F(NxcConfigWizard, InServiceModeItStartsOnTheServicePageWithTheStoredValues) {
  // The two files need not exist here: the page shows stored paths as they are, and this test does
  // not save.
  StoreService(9001, "/x/c.pem", "/x/k.pem");
  auto lWizard = Open();
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npService);
  EXPECT_EQ(Find<QSpinBox>(*lWizard, "nePort")->value(), 9001);
  EXPECT_EQ(Find<QLineEdit>(*lWizard, "eCertPath")->text(), "/x/c.pem");
  // On this page the Next button also saves, and its caption says so.
  EXPECT_EQ(DvkStripAccelChars(Find<QPushButton>(*lWizard, "bNext")->text()), "Save >");
  EXPECT_FALSE(Find<QPushButton>(*lWizard, "bBack")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*lWizard, "bClose")->isDefault());
  EXPECT_EQ(FocusName(*lWizard), "nePort");
  Screenshot(*lWizard, "service");
}

// The accelerator letter of a caption, 0 without one.
QChar AccelLetter(const QString& aCaption) {
  for (qsizetype i = 0; i + 1 < aCaption.size(); ++i) {
    // Finds the first single ampersand. A doubled one is a literal character, so both are skipped:
    // in "A && &b" the result is B. An ampersand at the very end marks nothing.
    if (aCaption[i] != '&') continue;
    // Upper case, because Alt+S and Alt+s are the same key.
    if (aCaption[i + 1] != '&') return aCaption[i + 1].toUpper();
    ++i;
  }
  return QChar();
}

// The accelerators seen together with aPage: its own controls' and those outside the page control.
QStringList SeenCaptions(const TNxcConfigWizard& aWizard, const QWidget* aPage) {
  QStringList lCaptions;
  for (const QWidget* lWidget : aWizard.findChildren<QWidget*>()) {
    // Climbs from the widget to the sheet that holds it. No sheet means the widget is outside the
    // page control and is seen with every page; another sheet's widgets are left out.
    const QWidget* lSheet = lWidget;
    while (lSheet != nullptr && qobject_cast<const TDvkTabSheet*>(lSheet) == nullptr) lSheet = lSheet->parentWidget();
    if (lSheet != nullptr && lSheet != aPage) continue;
    if (const auto* lButton = qobject_cast<const QAbstractButton*>(lWidget)) lCaptions << lButton->text();
    // A label's letter counts only with a buddy, since without one it has nowhere to send the
    // focus.
    if (const auto* lLabel = qobject_cast<const QLabel*>(lWidget); lLabel != nullptr && lLabel->buddy() != nullptr)
      lCaptions << lLabel->text();
  }
  return lCaptions;
}

TEST_F(NxcConfigWizard, AcceleratorsAreUniqueOnEachPageAndTheLinksKeepTheirAddresses) {
  // Service mode is needed so that the service page is the start and its Next button changes from
  // Save to Next later on.
  StoreService(9001);
  auto lWizard = Open();
  for (const TNxcConfigWizard::TPage lPage : {TNxcConfigWizard::npService, TNxcConfigWizard::npTestConnection,
                                              TNxcConfigWizard::npDocs, TNxcConfigWizard::npProgress}) {
    QSet<QChar> lLetters;
    for (const QString& lCaption : SeenCaptions(*lWizard, lWizard->Page(lPage))) {
      // Controls without a letter are skipped, so only letters given twice count as a conflict.
      const QChar lLetter = AccelLetter(lCaption);
      if (lLetter.isNull()) continue;
      EXPECT_FALSE(lLetters.contains(lLetter)) << lCaption.toStdString() << " on page " << int(lPage);
      lLetters.insert(lLetter);
    }
    // Without a lower bound the uniqueness check would also pass on a page that got no letters.
    EXPECT_GE(lLetters.size(), 3) << int(lPage);
  }
  EXPECT_EQ(Find<QLabel>(*lWizard, "llSSL")->text(), "SSL Configuration:") << "a heading has no accelerator";
  EXPECT_EQ(Find<QLabel>(*lWizard, "lDocs")->text(), "1. Review the documentation") << "a label without a buddy";
  Click(*lWizard, "bNext");
  ASSERT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection) << "nothing changed, nothing restarted";
  EXPECT_EQ(DvkStripAccelChars(Find<QPushButton>(*lWizard, "bNext")->text()), "Next >");
  // The caption was replaced after the letters were given out, which drops its old mark, so a new
  // one must have been assigned.
  EXPECT_FALSE(AccelLetter(Find<QPushButton>(*lWizard, "bNext")->text()).isNull()) << "the new caption gets one";
  Click(*lWizard, "bNext");
  // The buttons show addresses as captions, so an ampersand put into one would spoil the text on
  // display.
  for (const char* lName : {"bDocs", "bFaq", "bDiscord", "bContactForm"})
    EXPECT_TRUE(Find<QPushButton>(*lWizard, lName)->text().startsWith("https://")) << lName;
}

TEST_F(NxcConfigWizard, ThePageControlLineLabelAndBusyImageStandInTheirPlaces) {
  StoreService(9001);
  auto lWizard = Open();
  auto* lPages = Find<TDvkPageControl>(*lWizard, "nbMain");
  EXPECT_EQ(lPages->PageCount(), 4);
  EXPECT_EQ(lPages->ActivePageIndex(), TNxcConfigWizard::npService);
  auto* lSsl = Find<TDvLineLabel>(*lWizard, "llSSL");
  EXPECT_TRUE(lSsl->font().bold());
  // Each line is a pair of start and end positions, so start below end means that it has a visible
  // length.
  EXPECT_LT(lSsl->LeftLine().first, lSsl->LeftLine().second) << "a line before the text";
  EXPECT_GT(lSsl->RightLine().second - lSsl->RightLine().first, 200) << "and a long one after it";
  auto* lBusy = Find<TDvkAnimatedImage>(*lWizard, "aiProgress");
  EXPECT_EQ(lBusy->size(), QSize(32, 32));
  // An animation needs at least two frames.
  EXPECT_GE(lBusy->Frames().size(), 2u);
  EXPECT_FALSE(lBusy->IsRunning()) << "still while its page is not shown";
  // Found as a plain QLabel first, so a wrong class is reported separately from a missing name.
  for (const char* lName : {"lDocs", "lExamples", "lFaq", "lDiscord", "lContactForm"})
    EXPECT_NE(qobject_cast<TDvkDvLabel*>(Find<QLabel>(*lWizard, lName)), nullptr) << lName;

  // Enter in a path edit stays there: the form's default button does not save.
  auto* lConfig = Find<TDvkButtonEdit>(*lWizard, "eConfigPath");
  lConfig->setFocus();
  // The changed port makes a save visible: had Enter reached the default button, the stored 9001
  // would not remain.
  Find<QSpinBox>(*lWizard, "nePort")->setValue(9100);
  QKeyEvent lEnter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(lConfig, &lEnter);
  EXPECT_FALSE(lWizard->Saving());
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npService);
  EXPECT_EQ(StoredInteger(VersionKey, "Port"), 9001);
}

TEST_F(NxcConfigWizard, TheServicePageRefusesBadEditsWithTheServiceBoxAndFocus) {
  const std::string lCert = theDir.File("c.pem");
  const std::string lKey = theDir.File("k.pem");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // wizard checks it.
  std::ofstream(lCert) << "c";
  std::ofstream(lKey) << "k";
  const std::string lMissing = theDir.File("missing.json");
  // The rows follow the checks one by one: the low port is asked about first, then certificate and
  // key must come together, then the named files must exist. The second row answers Yes to the
  // port question to show that the remaining checks still run.
  const struct {
    const char* theName;
    int thePort;
    std::string theConfig, theCert, theKey;
    std::deque<bool> theAnswers;
    const char* theMessage;  // the last box shown
    bool theIsQuestion;
    const char* theFocus;
  } lCases[] = {
      {"low port answered No", 80, "", "", "", {false}, "Port numbers between 0 and 1023", true, "nePort"},
      {"low port answered Yes, then key alone",
       80,
       "",
       "",
       lKey,
       {true},
       "In order for SSL to work",
       false,
       "eCertPath"},
      {"certificate alone", 8080, "", lCert, "", {}, "In order for SSL to work", false, "eKeyPath"},
      {"certificate missing", 8080, "", lMissing, lKey, {}, "Provided certificate file path", false, "eCertPath"},
      {"key missing", 8080, "", lCert, lMissing, {}, "Provided private key file path", false, "eKeyPath"},
      {"configuration missing", 8080, lMissing, "", "", {}, "Provided config file path", false, "eConfigPath"},
  };
  for (const auto& lCase : lCases) {
    StoreService(8080);
    // A new desktop drops the boxes and leftover answers of the previous row.
    theDesktop = TFakeDesktop();
    theDesktop.theAnswers = lCase.theAnswers;
    auto lWizard = Open();
    Find<QSpinBox>(*lWizard, "nePort")->setValue(lCase.thePort);
    Find<QLineEdit>(*lWizard, "eConfigPath")->setText(QString::fromStdString(lCase.theConfig));
    Find<QLineEdit>(*lWizard, "eCertPath")->setText(QString::fromStdString(lCase.theCert));
    Find<QLineEdit>(*lWizard, "eKeyPath")->setText(QString::fromStdString(lCase.theKey));
    // The focus is put on the button first, so finding it in the field afterwards proves that the
    // wizard moved it there.
    Find<QPushButton>(*lWizard, "bNext")->setFocus();
    Click(*lWizard, "bNext");
    ASSERT_FALSE(theDesktop.theShown.empty()) << lCase.theName;
    // The last box is the one that stopped the save; in the second row the port question comes
    // before it.
    const TShown& lLast = theDesktop.theShown.back();
    EXPECT_EQ(lLast.theCaption, "Service") << lCase.theName;
    EXPECT_EQ(lLast.theIcon, TNxcIcon::niWarning) << lCase.theName;
    EXPECT_EQ(lLast.theIsQuestion, lCase.theIsQuestion) << lCase.theName;
    EXPECT_TRUE(lLast.theText.startsWith(lCase.theMessage)) << lCase.theName << ": " << lLast.theText.toStdString();
    EXPECT_EQ(FocusName(*lWizard).toStdString(), lCase.theFocus) << lCase.theName;
    EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npService) << lCase.theName;
    EXPECT_EQ(StoredInteger(VersionKey, "Port"), 8080) << lCase.theName << ": nothing saved";
    // The edits are still unsaved, so closing asks, and the answer must be Yes for the window to
    // go.
    theDesktop.theAnswers = {true};
    lWizard->close();  // unsaved changes: answered Yes
  }
}

TEST_F(NxcConfigWizard, ASavedChangeRestartsTheServiceThenRunsTheTest) {
  // Created before the wizard is used, so the restart finds a stub that succeeds and logs its
  // calls.
  TNxcStubSystemctl lStub;
  StoreService(8080);
  auto lWizard = Open();
  Find<QSpinBox>(*lWizard, "nePort")->setValue(9100);
  Click(*lWizard, "bNext");

  // While the restart runs: the progress page, no button, no close.
  EXPECT_TRUE(lWizard->Saving());
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npProgress);
  EXPECT_EQ(Find<QLabel>(*lWizard, "lProgress")->text(), "Restarting service...");
  EXPECT_TRUE(Find<TDvkAnimatedImage>(*lWizard, "aiProgress")->IsRunning()) << "busy";
  for (const char* lName : {"bBack", "bNext", "bClose"}) EXPECT_FALSE(Find<QPushButton>(*lWizard, lName)->isEnabled());
  EXPECT_EQ(StoredInteger(VersionKey, "Port"), 9100) << "saved before the restart";
  Screenshot(*lWizard, "progress");
  // Closing the window and Escape's reject take different ways into the dialog, and both must be
  // refused during the restart.
  lWizard->close();
  lWizard->reject();
  EXPECT_TRUE(lWizard->isVisible());

  ASSERT_TRUE(WaitForRestart(*lWizard));
  EXPECT_FALSE(lWizard->Saving());
  EXPECT_FALSE(lWizard->NeedRestart());
  const std::vector<TNxcStubCall> lCalls = lStub.Calls();
  // The restart is a stop, a start and then a query whether the service is running.
  ASSERT_EQ(lStub.Verbs(), (std::vector<std::string>{"stop", "start", "is-active"}));
  // Between the stop and the start at least one second must pass.
  EXPECT_GE(lCalls[1].theMs - lCalls[0].theMs, 1000);

  // Service mode without TLS: the test page has the new port fixed and has run the test at once.
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
  QSpinBox* lTestPort = Find<QSpinBox>(*lWizard, "nbTestPort");
  EXPECT_EQ(lTestPort->value(), 9100);
  // In service mode the port comes from the saved settings, so the user cannot test a different
  // one here.
  EXPECT_FALSE(lTestPort->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(*lWizard, "chUsingSSL")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(*lWizard, "bBack")->isEnabled());
  ASSERT_EQ(theDesktop.theOpened.size(), 1u);
  // The wizard opens a small local file that leads on to the test page with its parameters, and it
  // keeps a list of such files.
  const QString lRedirect = theDesktop.theOpened[0].toLocalFile();
  EXPECT_EQ(lWizard->RedirectFiles().Files(), QStringList{lRedirect});
  // The address stands inside HTML, so its ampersands are written as &amp;.
  EXPECT_NE(ReadText(lRedirect).find("TestConnection.html?aHost=localhost&amp;aPort=9100&amp;aSSL=0\""),
            std::string::npos)
      << ReadText(lRedirect);
  Screenshot(*lWizard, "test-connection-service");

  // Nothing changed since: Save from the service page goes straight on without a restart.
  Click(*lWizard, "bBack");
  Click(*lWizard, "bNext");
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
  // Still the three calls of the first restart, so the second save started none.
  EXPECT_EQ(lStub.Calls().size(), 3u);
  EXPECT_TRUE(theDesktop.theShown.empty());
}

TEST_F(NxcConfigWizard, AFailedOrHangingRestartShowsTheServiceBoxOnTheServicePage) {
  // One stub refuses because the unit is unknown, the other runs past the stored limit of 2
  // seconds. Both must end in the same error box.
  const struct {
    const char* theMode;
    const char* theOutput;
  } lCases[] = {{"missing", "Unit orlent-engine.service not found."}, {"hang", "did not finish within 2 s."}};
  for (const auto& lCase : lCases) {
    TNxcStubSystemctl lStub(lCase.theMode);
    StoreService(8080);
    theDesktop = TFakeDesktop();
    auto lWizard = Open();
    Find<QSpinBox>(*lWizard, "nePort")->setValue(9200);
    Click(*lWizard, "bNext");
    // True means that the restart has ended, not that it worked; a failure reports its end as
    // well.
    ASSERT_TRUE(WaitForRestart(*lWizard)) << lCase.theMode;
    ASSERT_EQ(theDesktop.theShown.size(), 1u) << lCase.theMode;
    EXPECT_EQ(theDesktop.theShown[0].theCaption, "Service");
    EXPECT_EQ(theDesktop.theShown[0].theIcon, TNxcIcon::niError);
    EXPECT_TRUE(theDesktop.theShown[0].theText.contains(lCase.theOutput))
        << theDesktop.theShown[0].theText.toStdString();
    EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npService) << lCase.theMode;
    // The settings are saved but the service has not taken them over, and this flag keeps that in
    // mind for the next save and for closing.
    EXPECT_TRUE(lWizard->NeedRestart());
    EXPECT_FALSE(lWizard->Saving());
    for (const char* lName : {"bNext", "bClose"}) EXPECT_TRUE(Find<QPushButton>(*lWizard, lName)->isEnabled());
    EXPECT_EQ(StoredInteger(VersionKey, "Port"), 9200) << "the settings stay saved";

    // Closing now asks; No keeps the window.
    theDesktop.theAnswers = {false};
    lWizard->close();
    EXPECT_TRUE(lWizard->isVisible()) << lCase.theMode;
    // The first box is the restart error, so the question on closing is the second.
    ASSERT_EQ(theDesktop.theShown.size(), 2u);
    EXPECT_EQ(theDesktop.theShown[1].theCaption, "Configuration");
    EXPECT_EQ(theDesktop.theShown[1].theIcon, TNxcIcon::niQuestion);
  }
}

TEST_F(NxcConfigWizard, ASecondSaveAfterAFailedRestartRestartsAgainWithoutChanges) {
  // Held in an optional so that the stub can be replaced while the wizard stays open.
  std::optional<TNxcStubSystemctl> lStub(std::in_place, "missing");
  StoreService(8080);
  auto lWizard = Open();
  Find<QSpinBox>(*lWizard, "nePort")->setValue(9300);
  Click(*lWizard, "bNext");
  ASSERT_TRUE(WaitForRestart(*lWizard));
  ASSERT_TRUE(lWizard->NeedRestart());
  // emplace destroys the failing stub before it builds the working one, so the two do not exist at
  // the same time.
  lStub.emplace("ok");
  // No field has changed since the last save; the restart now comes from NeedRestart alone.
  Click(*lWizard, "bNext");
  EXPECT_EQ(Find<QLabel>(*lWizard, "lProgress")->text(), "Restarting service...");
  ASSERT_TRUE(WaitForRestart(*lWizard));
  // One set of three verbs: the failed first attempt does not appear in the new stub's record.
  EXPECT_EQ(lStub->Verbs(), (std::vector<std::string>{"stop", "start", "is-active"}));
  EXPECT_FALSE(lWizard->NeedRestart());
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
}

// A store that reads but takes no value, as a settings file on a full or read-only disk.
class TReadOnlyStore : public IZrKeyStore {
 public:
  explicit TReadOnlyStore(std::shared_ptr<IZrKeyStore> aInner) : theInner(std::move(aInner)) {}
  bool KeyExists(const std::string& aPath) override { return theInner->KeyExists(aPath); }
  // Succeeds for an existing key, so the settings can still be opened and the refusal comes only
  // when a value is written.
  bool CreateKey(const std::string& aPath) override { return theInner->KeyExists(aPath); }
  bool DeleteKey(const std::string&) override { return false; }
  std::vector<std::string> SubKeyNames(const std::string& aPath) override { return theInner->SubKeyNames(aPath); }
  std::vector<std::string> ValueNames(const std::string& aPath) override { return theInner->ValueNames(aPath); }
  std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) override {
    return theInner->ReadValue(aPath, aName);
  }
  bool WriteValue(const std::string&, const std::string&, const TZrKeyValue&) override { return false; }
  bool DeleteValue(const std::string&, const std::string&) override { return false; }

 private:
  // Reads pass through to the store the test filled, so the wizard starts with normal settings.
  std::shared_ptr<IZrKeyStore> theInner;
};

TEST_F(NxcConfigWizard, ASaveTheStoreRefusesIsReportedAndNothingIsRestarted) {
  TNxcStubSystemctl lStub;
  StoreService(8080);
  // Wrapped only after StoreService, which needs a store that accepts values.
  theStore = std::make_shared<TReadOnlyStore>(theStore);
  auto lWizard = Open();
  Find<QSpinBox>(*lWizard, "nePort")->setValue(9400);
  Click(*lWizard, "bNext");
  ASSERT_EQ(theDesktop.theShown.size(), 1u);
  EXPECT_EQ(theDesktop.theShown[0].theCaption, "Service");
  EXPECT_EQ(theDesktop.theShown[0].theIcon, TNxcIcon::niError);
  // The message names the value the store refused, which shows where the save stopped.
  EXPECT_EQ(theDesktop.theShown[0].theText.toStdString(),
            "The settings could not be saved: Failed to set data for 'ConfigPath'");
  EXPECT_FALSE(lWizard->Saving());
  // Nothing reached the store, so the running service still matches it and needs no restart.
  EXPECT_FALSE(lWizard->NeedRestart());
  EXPECT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npService);
  for (const char* lName : {"bNext", "bClose"}) EXPECT_TRUE(Find<QPushButton>(*lWizard, lName)->isEnabled());
  // The save has to succeed before the service is touched, so the stub was not called at all.
  EXPECT_TRUE(lStub.Calls().empty());
  // The change is still unsaved: Close asks.
  theDesktop.theAnswers = {false};
  lWizard->close();
  EXPECT_TRUE(lWizard->isVisible());
}

TEST_F(NxcConfigWizard, AnUnsavedChangeMakesCloseAskAndNoKeepsTheWindow) {
  StoreService(8080);
  auto lWizard = Open();
  lWizard->close();
  EXPECT_FALSE(lWizard->isVisible()) << "nothing changed: no question";
  EXPECT_TRUE(theDesktop.theShown.empty());

  lWizard = Open();
  Find<QLineEdit>(*lWizard, "eConfigPath")->setText("/x/other.json");
  // One answer for the Close button and one for the reject below.
  theDesktop.theAnswers = {false, true};
  Click(*lWizard, "bClose");
  ASSERT_EQ(theDesktop.theShown.size(), 1u);
  EXPECT_EQ(theDesktop.theShown[0].theCaption, "Configuration");
  EXPECT_TRUE(theDesktop.theShown[0].theIsQuestion);
  EXPECT_TRUE(theDesktop.theShown[0].theText.startsWith("Some settings have been changed but not saved."));
  // The first answer was No, so the window and the edit in it remain for the second attempt.
  EXPECT_TRUE(lWizard->isVisible());
  lWizard->reject();  // Escape asks the same
  EXPECT_EQ(theDesktop.theShown.size(), 2u);
  EXPECT_FALSE(lWizard->isVisible());
}

TEST_F(NxcConfigWizard, WithTlsTheTestNeedsTheCertificatesHostName) {
  // Real files, so that a check of the stored paths finds nothing to object to.
  std::ofstream(theDir.File("c.pem")) << "c";
  std::ofstream(theDir.File("k.pem")) << "k";
  StoreService(8443, theDir.File("c.pem"), theDir.File("k.pem"));
  auto lWizard = Open();
  Click(*lWizard, "bNext");  // no changes: on to the test page
  ASSERT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npTestConnection);
  QCheckBox* lSsl = Find<QCheckBox>(*lWizard, "chUsingSSL");
  QLineEdit* lHost = Find<QLineEdit>(*lWizard, "eSslHostname");
  // The certificate and key in the settings decide this box, so it is ticked and locked.
  EXPECT_TRUE(lSsl->isChecked());
  EXPECT_FALSE(lSsl->isEnabled());
  EXPECT_TRUE(lHost->isEnabled());
  EXPECT_EQ(lHost->text(), "");
  EXPECT_EQ(FocusName(*lWizard), "eSslHostname");
  // Unlike service mode without TLS, the test does not start by itself here, because the host name
  // is still empty.
  EXPECT_TRUE(theDesktop.theOpened.empty());

  // Moves the focus away from the host field, so the later check shows that the warning brings it
  // back.
  Find<QPushButton>(*lWizard, "bTestConnection")->setFocus();
  Click(*lWizard, "bTestConnection");
  ASSERT_EQ(theDesktop.theShown.size(), 1u);
  EXPECT_EQ(theDesktop.theShown[0].theCaption, "Connection Test");
  EXPECT_EQ(theDesktop.theShown[0].theIcon, TNxcIcon::niWarning);
  EXPECT_EQ(theDesktop.theShown[0].theText.toStdString(),
            "To test SSL connection you need to provide the hostname used to generate the certificate.");
  EXPECT_EQ(FocusName(*lWizard), "eSslHostname");
  EXPECT_TRUE(theDesktop.theOpened.empty());

  lHost->setText("engine.example.com");
  Click(*lWizard, "bTestConnection");
  ASSERT_EQ(theDesktop.theOpened.size(), 1u);
  // With TLS the entered host replaces localhost and aSSL is 1. The folder's space is encoded for
  // the URL, while the ampersands are escaped for HTML.
  EXPECT_NE(ReadText(theDesktop.theOpened[0].toLocalFile())
                .find("file:///opt/My%20Apps/orlent/TestConnection.html?aHost=engine.example.com&amp;aPort=8443&amp;"
                      "aSSL=1\""),
            std::string::npos);
  Screenshot(*lWizard, "test-connection-tls");
}

TEST_F(NxcConfigWizard, TheDocsLinksOpenTheirTargetsAndTheExamplesFolder) {
  auto lWizard = Open();
  Click(*lWizard, "bNext");
  ASSERT_EQ(lWizard->ActivePage(), TNxcConfigWizard::npDocs);
  for (const char* lName : {"bDocs", "bFaq", "bDiscord", "bContactForm"}) {
    QPushButton* lLink = Find<QPushButton>(*lWizard, lName);
    lLink->click();
    ASSERT_FALSE(theDesktop.theOpened.empty());
    // The opened address is compared with the caption, so the text the user reads is also the
    // place the button leads to.
    EXPECT_EQ(theDesktop.theOpened.back().toString(), lLink->text()) << lName << ": the caption is the target";
    EXPECT_EQ(theDesktop.theOpened.back().scheme(), "https") << lName;
  }
  EXPECT_EQ(theDesktop.theOpened.size(), 4u);
  EXPECT_EQ(Find<QPushButton>(*lWizard, "bExamples")->text(), "/opt/My Apps/orlent/Examples/");
  Click(*lWizard, "bExamples");
  // The caption ends with a slash, but the path handed to the desktop does not.
  EXPECT_EQ(theDesktop.theItems, QStringList{"/opt/My Apps/orlent/Examples"});
  Screenshot(*lWizard, "docs");
}

TEST_F(NxcConfigWizard, ThePathButtonsOfferTheirFilesAndTakeTheChoice) {
  StoreService(8080);
  auto lWizard = Open();
  QLineEdit* lCert = Find<QLineEdit>(*lWizard, "eCertPath");
  // The text already in the edit becomes the dialog's starting file.
  lCert->setText("/etc/ssl/old.pem");
  theDesktop.theChosenFile = "/etc/ssl/new.pem";
  ClickEditButton(*Find<TDvkEditButton>(*lWizard, "eCertPathButton"));
  ASSERT_EQ(theDesktop.theChoices.size(), 1u);
  EXPECT_EQ(theDesktop.theChoices[0].theTitle, "Certificate File");
  EXPECT_EQ(theDesktop.theChoices[0].theFilter, "Certificate Files (*.pem);;All Files (*)");
  EXPECT_EQ(theDesktop.theChoices[0].theDefaultSuffix, "pem");
  EXPECT_EQ(theDesktop.theChoices[0].theInitialFile, "/etc/ssl/old.pem");
  EXPECT_EQ(lCert->text(), "/etc/ssl/new.pem");

  // From here the dialog counts as cancelled, so an edit must keep the text it has.
  theDesktop.theChosenFile.reset();  // cancelled
  ClickEditButton(*Find<TDvkEditButton>(*lWizard, "eConfigPathButton"));
  EXPECT_EQ(theDesktop.theChoices.back().theTitle, "Default Configuration File");
  EXPECT_EQ(theDesktop.theChoices.back().theFilter, "Configuration Files (*.json);;All Files (*)");
  ClickEditButton(*Find<TDvkEditButton>(*lWizard, "eKeyPathButton"));
  EXPECT_EQ(theDesktop.theChoices.back().theTitle, "Private Encryption Key File");
  // The stored key path was empty and the choice was cancelled, so it is still empty.
  EXPECT_EQ(Find<QLineEdit>(*lWizard, "eKeyPath")->text(), "");

  // Alt+Down in an edit presses its button.
  QLineEdit* lKey = Find<QLineEdit>(*lWizard, "eKeyPath");
  QKeyEvent lDown(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QApplication::sendEvent(lKey, &lDown);
  // The certificate, configuration and key buttons made three choices, and this key press makes
  // the fourth.
  EXPECT_EQ(theDesktop.theChoices.size(), 4u);
  EXPECT_EQ(theDesktop.theChoices.back().theTitle, "Private Encryption Key File");
  // Down without Alt must not open the dialog, so the count stays at 4.
  QKeyEvent lPlainDown(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(lKey, &lPlainDown);
  EXPECT_EQ(theDesktop.theChoices.size(), 4u);
}

TEST_F(NxcConfigWizard, ThePlacementComesBackAndAMissingScreensIsPulledIntoThePresentOne) {
  auto lWizard = Open();
  lWizard->move(100, 200);
  // The placement is written on closing, so the stored values can be read right after it.
  lWizard->close();
  const std::string lPlacement = VersionKey + "\\Window Sizes\\fNxcConfigWizard";
  EXPECT_EQ(StoredInteger(lPlacement, "Left"), 100);
  EXPECT_EQ(StoredInteger(lPlacement, "Top"), 200);
  EXPECT_EQ(StoredInteger(lPlacement, "WindowState"), 0);
  lWizard = Open();
  EXPECT_EQ(lWizard->pos(), QPoint(100, 200));
  lWizard->close();

  // Saved on a screen far to the right and below that is gone.
  TZrRegistry lRegistry(theStore);
  // The false asks for an existing key without creating one; the close above has already made it.
  ASSERT_TRUE(lRegistry.OpenKey(lPlacement, false));
  // The saved corner and the saved monitor centre both lie far beyond the present screen, as if
  // that monitor had been removed.
  lRegistry.WriteInteger("Left", 5000);
  lRegistry.WriteInteger("Top", 4000);
  lRegistry.WriteInteger("Monitor Center X", 5960);
  lRegistry.WriteInteger("Monitor Center Y", 4540);
  lWizard = Open();
  const QRect lArea = lWizard->screen()->availableGeometry();
  EXPECT_TRUE(lArea.intersects(lWizard->frameGeometry())) << lWizard->pos().x() << "," << lWizard->pos().y();
  // The saved position was too far right, so the frame is moved back just until its right edge
  // meets the edge of the usable area.
  EXPECT_EQ(lWizard->frameGeometry().right(), lArea.right());
}

}  // namespace

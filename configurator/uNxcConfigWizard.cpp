#include "uNxcConfigWizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

#include "uDvLineLabel.h"
#include "uDvkAccelChars.h"
#include "uDvkAnimatedImage.h"
#include "uDvkButtonEdit.h"
#include "uDvkDvLabel.h"
#include "uDvkPageControl.h"
#include "uDvkQtAccel.h"
#include "uNxcWindowPlacement.h"
#include "uZrApplication.h"

namespace {

constexpr int ClientWidth = 611;
constexpr int ClientHeight = 477;

const QString DocsUrl = "https://docs.brisold.com/orlent-engine/";
const QString FaqUrl = "https://docs.brisold.com/orlent-engine/faq/";
const QString DiscordUrl = "https://discord.gg/brisold-orlent";
const QString ContactUrl = "https://www.brisold.com/contact/";

const QString ServiceCaption = "Service";
const QString ConnectionTestCaption = "Connection Test";
const QString UnsavedQuestion =
    "Some settings have been changed but not saved. Are you sure you want to close the configuration wizard "
    "without saving your changes?";

QLabel* WrappedLabel(const QString& aText, QWidget* aParent) {
  QLabel* lLabel = new QLabel(aText, aParent);
  lLabel->setWordWrap(true);
  return lLabel;
}

QFrame* Line(QWidget* aParent) {
  QFrame* lLine = new QFrame(aParent);
  lLine->setFrameShape(QFrame::HLine);
  lLine->setFrameShadow(QFrame::Sunken);
  return lLine;
}

// The product's mark: a blue tile with the initials, drawn so that no image file has to be shipped.
QPixmap Logo() {
  QPixmap lLogo(48, 48);
  lLogo.fill(Qt::transparent);
  QPainter lPainter(&lLogo);
  lPainter.setRenderHint(QPainter::Antialiasing);
  lPainter.setPen(Qt::NoPen);
  lPainter.setBrush(QColor(0x1f, 0x5f, 0xae));
  lPainter.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);
  QFont lFont = lPainter.font();
  lFont.setBold(true);
  lFont.setPixelSize(20);
  lPainter.setFont(lFont);
  lPainter.setPen(Qt::white);
  lPainter.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, "OE");
  return lLogo;
}

// The picture of the path edits' buttons: three dots in a row.
QImage DotsHorizontal() {
  QImage lDots(12, 4, QImage::Format_ARGB32_Premultiplied);
  lDots.fill(Qt::transparent);
  QPainter lPainter(&lDots);
  lPainter.setRenderHint(QPainter::Antialiasing);
  lPainter.setPen(Qt::NoPen);
  lPainter.setBrush(QColor(0x30, 0x30, 0x30));
  for (int i = 0; i < 3; ++i) lPainter.drawEllipse(QRectF(i * 4.5, 0.5, 3, 3));
  return lDots;
}

// The busy indicator's frames: a ring of twelve spokes, the bright one going round.
std::vector<QImage> BusyFrames() {
  std::vector<QImage> lFrames;
  for (int lFrame = 0; lFrame < 12; ++lFrame) {
    QImage lImage(32, 32, QImage::Format_ARGB32_Premultiplied);
    lImage.fill(Qt::transparent);
    QPainter lPainter(&lImage);
    lPainter.setRenderHint(QPainter::Antialiasing);
    lPainter.translate(16, 16);
    for (int lSpoke = 0; lSpoke < 12; ++lSpoke) {
      const int lAge = (lFrame - lSpoke + 12) % 12;
      lPainter.setPen(QPen(QColor(0x1f, 0x5f, 0xae, 255 - lAge * 18), 3, Qt::SolidLine, Qt::RoundCap));
      lPainter.drawLine(QPointF(0, -8), QPointF(0, -14));
      lPainter.rotate(30);
    }
    lFrames.push_back(lImage);
  }
  return lFrames;
}

QPushButton* WizardButton(const QString& aText, const char* aName, QWidget* aParent) {
  QPushButton* lButton = new QPushButton(aText, aParent);
  lButton->setObjectName(aName);
  lButton->setAutoDefault(false);  // the default button is chosen per page, not by the focus
  return lButton;
}

}  // namespace

TNxcConfigWizard::TNxcConfigWizard(TNxcWizardEnv aEnv, QWidget* aParent) : QDialog(aParent), theEnv(std::move(aEnv)) {
  setObjectName(WindowName);
  setWindowTitle(QString::fromUtf8("Configuration Wizard \u00bb Orlent Engine"));
  setFixedSize(ClientWidth, ClientHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  QVBoxLayout* lMain = new QVBoxLayout(this);
  lMain->setContentsMargins(0, 0, 0, 0);
  lMain->setSpacing(0);
  lMain->addWidget(BuildHeader());
  lMain->addWidget(Line(this));

  nbMain = new TDvkPageControl(this);
  nbMain->setObjectName("nbMain");
  for (TDvkTabSheet* lPage : {BuildServicePage(), BuildTestConnectionPage(), BuildDocsPage(), BuildProgressPage()})
    lPage->SetPageControl(nbMain);
  lMain->addWidget(nbMain, 1);
  lMain->addWidget(Line(this));

  QHBoxLayout* lButtons = new QHBoxLayout();
  lButtons->setContentsMargins(12, 10, 12, 10);
  lButtons->addStretch(1);
  bBack = WizardButton("< Back", "bBack", this);
  bNext = WizardButton("Next >", "bNext", this);
  bClose = WizardButton("Close", "bClose", this);
  lButtons->addWidget(bBack);
  lButtons->addWidget(bNext);
  lButtons->addSpacing(8);
  lButtons->addWidget(bClose);
  lMain->addLayout(lButtons);
  bNext->setDefault(true);

  connect(bBack, &QPushButton::clicked, this, &TNxcConfigWizard::BackClick);
  connect(bNext, &QPushButton::clicked, this, &TNxcConfigWizard::NextClick);
  connect(bClose, &QPushButton::clicked, this, &TNxcConfigWizard::close);
  connect(&theRestart, &QFutureWatcher<QString>::finished, this, &TNxcConfigWizard::RestartDone);

  // The accelerators are given when the form is shown; the links keep their addresses as they are.
  aamMain = new TDvkAutoAccelManagerQt(this);
  aamMain->setObjectName("aamMain");
  aamMain->Manager().theAutoCalcOnEvent = TDvkAutoCalcEvent::acShow;
  for (const char* lLink : {"bDocs", "bExamples", "bFaq", "bDiscord", "bContactForm"})
    aamMain->IgnoreControl(findChild<QPushButton*>(lLink));
}

TNxcConfigWizard::~TNxcConfigWizard() { theRestart.waitForFinished(); }

QWidget* TNxcConfigWizard::BuildHeader() {
  QWidget* lHeader = new QWidget(this);
  lHeader->setObjectName("pHeader");
  lHeader->setAutoFillBackground(true);
  QPalette lPalette = lHeader->palette();
  lPalette.setColor(QPalette::Window, Qt::white);
  lPalette.setColor(QPalette::WindowText, Qt::black);
  lHeader->setPalette(lPalette);
  QHBoxLayout* lLayout = new QHBoxLayout(lHeader);
  lLayout->setContentsMargins(14, 10, 14, 10);
  QLabel* lLogo = new QLabel(lHeader);
  lLogo->setObjectName("iLogo");
  lLogo->setPixmap(Logo());
  lLogo->setFixedSize(48, 48);
  lLayout->addWidget(lLogo, 0, Qt::AlignTop);
  QVBoxLayout* lTexts = new QVBoxLayout();
  QLabel* lTitle = new QLabel("Welcome to Orlent Engine!", lHeader);
  lTitle->setObjectName("lTitle");
  QFont lTitleFont = lTitle->font();
  lTitleFont.setBold(true);
  lTitleFont.setPointSizeF(lTitleFont.pointSizeF() * 1.3);
  lTitle->setFont(lTitleFont);
  QLabel* lInfo = WrappedLabel(
      "Before you start working with the program, we will help you a bit with the configuration...", lHeader);
  lInfo->setObjectName("lInfo");
  lTexts->addWidget(lTitle);
  lTexts->addWidget(lInfo);
  lLayout->addLayout(lTexts, 1);
  return lHeader;
}

TDvkButtonEdit* TNxcConfigWizard::AddPathEdit(QWidget* aPage, const char* aName, const QString& aHint,
                                              const TNxcFileChoice& aChoice) {
  auto* lEdit = new TDvkButtonEdit(aPage);
  lEdit->setObjectName(aName);
  lEdit->SetTextHint(aHint);
  lEdit->Button()->setObjectName(QString(aName) + "Button");
  lEdit->Button()->setToolTip(aChoice.theTitle);
  lEdit->Button()->SetImages({DotsHorizontal()});
  lEdit->Button()->SetImageIndex(0);
  // The button, or Alt+Down in the edit, offers the file.
  connect(lEdit, &TDvkButtonEdit::buttonClicked, this, [this, lEdit, aChoice] { ChooseFile(lEdit, aChoice); });
  return lEdit;
}

TDvkTabSheet* TNxcConfigWizard::BuildServicePage() {
  auto* lPage = new TDvkTabSheet(this);
  lPage->setObjectName("npService");
  QVBoxLayout* lLayout = new QVBoxLayout(lPage);
  lLayout->setContentsMargins(14, 10, 14, 6);
  lLayout->addWidget(WrappedLabel(
      "Service version of Orlent Engine is starting automatically when you log in, so it needs to be configured "
      "first. The only mandatory setting is port number. The rest of the settings are optional.",
      lPage));

  QGridLayout* lGrid = new QGridLayout();
  lGrid->setColumnStretch(1, 1);
  nePort = new QSpinBox(lPage);
  nePort->setObjectName("nePort");
  nePort->setRange(0, 65535);
  nePort->setValue(8080);
  nePort->setAlignment(Qt::AlignRight);
  nePort->setFixedWidth(100);
  // Each field's label takes the field's accelerator.
  const auto lField = [lPage, lGrid](const char* aText, QWidget* aField, int aRow, Qt::Alignment aAlign = {}) {
    QLabel* lLabel = new QLabel(aText, lPage);
    lLabel->setBuddy(aField);
    lGrid->addWidget(lLabel, aRow, 0);
    lGrid->addWidget(aField, aRow, 1, aAlign);
  };
  lField("Websocket Port:", nePort, 0, Qt::AlignLeft);
  QLabel* lPortNote = WrappedLabel(
      "Make sure the port number you choose is not used by any other service or application. You can check it by "
      "running `ss -ltnp` in a terminal.",
      lPage);
  lGrid->addWidget(lPortNote, 1, 1);

  eConfigPath = AddPathEdit(lPage, "eConfigPath", "Select default configuration file path...",
                            {"Default Configuration File", "Configuration Files (*.json);;All Files (*)", "json", {}});
  lField("Default configuration:", eConfigPath, 2);

  auto* lSsl = new TDvLineLabel("SSL Configuration:", lPage);
  lSsl->setObjectName("llSSL");
  QFont lBold = lSsl->font();
  lBold.setBold(true);
  lSsl->setFont(lBold);
  lGrid->addWidget(lSsl, 3, 0, 1, 2);

  eCertPath = AddPathEdit(lPage, "eCertPath", "Select SSL certificate file path...",
                          {"Certificate File", "Certificate Files (*.pem);;All Files (*)", "pem", {}});
  lField("Certificate Path:", eCertPath, 4);
  eKeyPath = AddPathEdit(lPage, "eKeyPath", "Select SSL key file path...",
                         {"Private Encryption Key File", "Private Key Files (*.pem);;All Files (*)", "pem", {}});
  lField("Key Path:", eKeyPath, 5);
  lLayout->addLayout(lGrid);

  lLayout->addWidget(WrappedLabel(
      "SSL is optional. If you don't specify the files, the server will still work but only under \"ws:\" protocol. "
      "To make it work over \"wss:\" protocol you need to provide the certificate and key files above.",
      lPage));
  QLabel* lAccount = WrappedLabel(
      "The service runs under your user account. Make sure your user can read the configuration and SSL files!", lPage);
  lAccount->setObjectName("lServiceAccount");
  lAccount->setStyleSheet("QLabel { color: #8a1f11; background: #fff4d6; padding: 4px; }");
  lLayout->addWidget(lAccount);
  lLayout->addStretch(1);
  return lPage;
}

TDvkTabSheet* TNxcConfigWizard::BuildTestConnectionPage() {
  auto* lPage = new TDvkTabSheet(this);
  lPage->setObjectName("npTestConnection");
  QVBoxLayout* lLayout = new QVBoxLayout(lPage);
  lLayout->setContentsMargins(14, 10, 14, 6);
  chUsingSSL = new QCheckBox("Using SSL certificate", lPage);
  chUsingSSL->setObjectName("chUsingSSL");
  lLayout->addWidget(chUsingSSL);
  eSslHostname = new QLineEdit(lPage);
  eSslHostname->setObjectName("eSslHostname");
  eSslHostname->setPlaceholderText("Enter hostname the SSL certificate was generated for...");
  lLayout->addWidget(eSslHostname);
  lLayout->addWidget(WrappedLabel(
      "When using SSL, we need to use the hostname the certificate was generated for. So, please enter the hostname "
      "above if you want to check whether Orlent Engine is working correctly.",
      lPage));
  QHBoxLayout* lPortRow = new QHBoxLayout();
  lPortRow->addWidget(new QLabel("Port:", lPage));
  nbTestPort = new QSpinBox(lPage);
  nbTestPort->setObjectName("nbTestPort");
  nbTestPort->setRange(1, 65535);
  nbTestPort->setValue(8080);
  nbTestPort->setAlignment(Qt::AlignRight);
  nbTestPort->setFixedWidth(100);
  lPortRow->addWidget(nbTestPort);
  lPortRow->addStretch(1);
  bTestConnection = WizardButton("Test Connection", "bTestConnection", lPage);
  lPortRow->addWidget(bTestConnection);
  lLayout->addLayout(lPortRow);
  lLayout->addWidget(
      WrappedLabel("The test page opens in your web browser and tells whether Orlent Engine answers.", lPage));
  lLayout->addStretch(1);

  connect(chUsingSSL, &QCheckBox::toggled, eSslHostname, &QLineEdit::setEnabled);
  connect(bTestConnection, &QPushButton::clicked, this, &TNxcConfigWizard::TestConnectionClick);
  eSslHostname->setEnabled(false);
  return lPage;
}

TDvkTabSheet* TNxcConfigWizard::BuildDocsPage() {
  auto* lPage = new TDvkTabSheet(this);
  lPage->setObjectName("npDocs");
  QVBoxLayout* lLayout = new QVBoxLayout(lPage);
  lLayout->setContentsMargins(14, 10, 14, 6);
  lLayout->addWidget(WrappedLabel(
      "Orlent Engine is a very powerful tool, but it requires some learning to use it to its full potential. "
      "Therefore, we encourage you to review the documentation and explore the examples.",
      lPage));
  QGridLayout* lGrid = new QGridLayout();
  lGrid->setColumnStretch(1, 1);
  struct TRow {
    const char* theText;
    const char* theName;
  };
  const TRow lRows[] = {{"1. Review the documentation", "bDocs"},
                        {"2. Explore the examples", "bExamples"},
                        {"3. Check our FAQ", "bFaq"},
                        {"4. Join our Discord server", "bDiscord"},
                        {"5. Contact us", "bContactForm"}};
  int lRow = 0;
  for (const TRow& lEntry : lRows) {
    auto* lLabel = new TDvkDvLabel(lEntry.theText, lPage);
    lLabel->setObjectName(QString(lEntry.theName).replace(0, 1, "l"));
    lGrid->addWidget(lLabel, lRow, 0);
    QPushButton* lLink = WizardButton(QString(), lEntry.theName, lPage);
    lLink->setFlat(true);
    lLink->setCursor(Qt::PointingHandCursor);
    lLink->setStyleSheet("QPushButton { color: #0645ad; text-decoration: underline; text-align: left; border: none; }");
    lGrid->addWidget(lLink, lRow++, 1);
  }
  lLayout->addLayout(lGrid);
  lLayout->addStretch(1);

  const auto lOpen = [this](const char* aName, const QString& aUrl) {
    QPushButton* lButton = findChild<QPushButton*>(aName);
    lButton->setProperty("nxcTarget", aUrl);
    connect(lButton, &QPushButton::clicked, this, [this, aUrl] { theEnv.theDesktop->OpenUrl(QUrl(aUrl)); });
  };
  lOpen("bDocs", DocsUrl);
  lOpen("bFaq", FaqUrl);
  lOpen("bDiscord", DiscordUrl);
  lOpen("bContactForm", ContactUrl);
  bExamples = findChild<QPushButton*>("bExamples");
  connect(bExamples, &QPushButton::clicked, this, [this] { theEnv.theDesktop->ShowItem(ExamplesFolder().chopped(1)); });
  return lPage;
}

TDvkTabSheet* TNxcConfigWizard::BuildProgressPage() {
  auto* lPage = new TDvkTabSheet(this);
  lPage->setObjectName("npProgress");
  QVBoxLayout* lLayout = new QVBoxLayout(lPage);
  lLayout->addStretch(1);
  aiProgress = new TDvkAnimatedImage(lPage);
  aiProgress->setObjectName("aiProgress");
  aiProgress->setFixedSize(32, 32);
  aiProgress->SetCenter(true);
  aiProgress->SetFrames(BusyFrames());
  aiProgress->setEnabled(false);  // still until a save starts it
  lLayout->addWidget(aiProgress, 0, Qt::AlignHCenter);
  lProgress = new QLabel(lPage);
  lProgress->setObjectName("lProgress");
  lProgress->setAlignment(Qt::AlignCenter);
  lLayout->addWidget(lProgress);
  lLayout->addStretch(1);
  return lPage;
}

QString TNxcConfigWizard::ExamplesFolder() const {
  return theEnv.theExamplesFolder.isEmpty() ? theEnv.theAppFolder + "Examples/" : theEnv.theExamplesFolder;
}

int TNxcConfigWizard::ActivePage() const { return nbMain->ActivePageIndex(); }

QWidget* TNxcConfigWizard::Page(TPage aPage) const { return nbMain->widget(aPage); }

std::string TNxcConfigWizard::VersionKey() const { return std::string(NxcBaseKey) + "\\" + theEnv.theVersion.theBase; }

void TNxcConfigWizard::showEvent(QShowEvent* aEvent) {
  QDialog::showEvent(aEvent);
  if (theShown) return;
  theShown = true;
  FormShow();
}

void TNxcConfigWizard::FormShow() {
  NxcReadWindowRect(*this, theEnv.theStore, NxcBaseKey, theEnv.theVersion, WindowName, false);
  theNeedRestart = false;
  theSaving = false;
  for (QPushButton* lLink : findChildren<QPushButton*>())
    if (lLink->property("nxcTarget").isValid()) lLink->setText(lLink->property("nxcTarget").toString());
  bExamples->setText(ExamplesFolder());
  LoadSettings();
  if (theStored.theMode == TNxcMode::nmService) {
    ShowPage(npService);
    theStartPageIndex = npService;
  } else {
    ShowTestConnectionPage();
    theStartPageIndex = npTestConnection;
  }
  UpdateWizardButtons();
}

void TNxcConfigWizard::LoadSettings() {
  std::optional<TNxcSettings> lLoaded;
  try {
    lLoaded = NxcLoadSettings(theEnv.theStore, theEnv.theVersion);
  } catch (const std::exception& e) {
    theEnv.theDesktop->Message(this, "Configuration", TNxcIcon::niError,
                               QString("The settings cannot be read: %1").arg(QString::fromStdString(e.what())));
  }
  if (!lLoaded) return;  // no settings at all: not a service installation, the edits keep their first values
  theStored = *lLoaded;
  eConfigPath->setText(QString::fromStdString(theStored.theConfigPath));
  nePort->setValue(theStored.thePort);
  eCertPath->setText(QString::fromStdString(theStored.theCertPath));
  eKeyPath->setText(QString::fromStdString(theStored.theKeyPath));
}

TNxcServiceEdits TNxcConfigWizard::Edits() const {
  return {nePort->value(), eConfigPath->text(), eCertPath->text(), eKeyPath->text()};
}

void TNxcConfigWizard::SaveSettings() {
  TNxcSettings lEdited = theStored;
  const TNxcServiceEdits lEdits = Edits();
  lEdited.thePort = lEdits.thePort;
  lEdited.theConfigPath = lEdits.theConfigPath.toStdString();
  lEdited.theCertPath = lEdits.theCertPath.toStdString();
  lEdited.theKeyPath = lEdits.theKeyPath.toStdString();
  NxcSaveSettings(theEnv.theStore, theEnv.theVersion, lEdited);
  theStored = lEdited;  // only what reached the store counts as saved
}

bool TNxcConfigWizard::SettingsChanged() const { return NxcSettingsChanged(theStored, Edits()); }

void TNxcConfigWizard::ShowPage(TPage aPage) {
  nbMain->SetActivePageIndex(aPage);
  aiProgress->setEnabled(aPage == npProgress);  // it turns only while its page shows
  // As a page control does: the focus goes to the page's first control that takes it by Tab.
  QWidget* lPage = nbMain->currentWidget();
  for (QWidget* lNext = lPage->nextInFocusChain(); lNext != lPage && lPage->isAncestorOf(lNext);
       lNext = lNext->nextInFocusChain()) {
    if ((lNext->focusPolicy() & Qt::TabFocus) && lNext->isEnabled()) {
      lNext->setFocus();
      break;
    }
  }
}

void TNxcConfigWizard::ShowProgressPage(const QString& aText) {
  lProgress->setText(aText);
  ShowPage(npProgress);
}

void TNxcConfigWizard::UpdateWizardButtons() {
  const int lPage = ActivePage();
  bClose->setEnabled(!theSaving);
  bBack->setEnabled(!theSaving && lPage > theStartPageIndex && lPage != npProgress);
  bNext->setEnabled(!theSaving && lPage < npDocs);
  SetButtonCaption(bNext, lPage == npService ? "Save >" : "Next >");
  const bool lCloseIsDefault = lPage == npDocs;
  bClose->setDefault(lCloseIsDefault);
  bNext->setDefault(!lCloseIsDefault);
}

void TNxcConfigWizard::BackClick() {
  if (ActivePage() == npDocs)
    ShowPage(npTestConnection);
  else if (ActivePage() == npTestConnection && theStored.theMode == TNxcMode::nmService)
    ShowPage(npService);
  UpdateWizardButtons();
}

QWidget* TNxcConfigWizard::FieldWidget(TNxcField aField) const {
  switch (aField) {
    case TNxcField::nfPort: return nePort;
    case TNxcField::nfConfigPath: return eConfigPath;
    case TNxcField::nfCertPath: return eCertPath;
    case TNxcField::nfKeyPath: return eKeyPath;
  }
  return nePort;
}

void TNxcConfigWizard::NextClick() {
  if (ActivePage() == npTestConnection) {
    ShowPage(npDocs);
  } else if (ActivePage() == npService) {
    const std::optional<TNxcRefusal> lRefusal = NxcCheckServiceEdits(Edits(), [this] {
      return theEnv.theDesktop->Ask(this, ServiceCaption, TNxcIcon::niWarning, NxcLowPortQuestion);
    });
    if (lRefusal) {
      // The question of a low port has had its answer; every other refusal is told.
      if (lRefusal->theRow != 2)
        theEnv.theDesktop->Message(this, ServiceCaption, TNxcIcon::niWarning, lRefusal->theMessage);
      FieldWidget(lRefusal->theFocus)->setFocus();
      UpdateWizardButtons();
      return;
    }
    SaveChanges();
  }
  UpdateWizardButtons();
}

void TNxcConfigWizard::SaveChanges() {
  const bool lChanged = SettingsChanged();
  if (lChanged || theNeedRestart) {
    theSaving = true;
    UpdateWizardButtons();
    if (lChanged) {
      ShowProgressPage("Saving configuration...");
      try {
        SaveSettings();
      } catch (const std::exception& e) {
        theSaving = false;
        ShowPage(npService);
        UpdateWizardButtons();
        theEnv.theDesktop->Message(
            this, ServiceCaption, TNxcIcon::niError,
            QString("The settings could not be saved: %1").arg(QString::fromStdString(e.what())));
        return;
      }
      theNeedRestart = true;
    }
    if (theNeedRestart && theStored.theMode == TNxcMode::nmService) {
      ShowProgressPage("Restarting service...");
      std::shared_ptr<INxcServiceController> lController = theEnv.theController;
      if (!lController)
        lController =
            std::make_shared<TNxcSystemctlController>(NxcLoadServiceOptions(theEnv.theStore, theEnv.theVersion));
      theRestart.setFuture(QtConcurrent::run([lController]() -> QString {
        try {
          lController->Restart();
          return {};
        } catch (const std::exception& e) {
          return QString::fromStdString(e.what());
        } catch (...) {
          return QStringLiteral("The service could not be restarted.");
        }
      }));
      return;
    }
    theSaving = false;
    UpdateWizardButtons();
  }
  ShowTestConnectionPage();
  UpdateWizardButtons();
}

void TNxcConfigWizard::RestartDone() {
  const QString lError = theRestart.result();
  theSaving = false;
  if (!lError.isEmpty()) {
    ShowPage(npService);
    UpdateWizardButtons();
    ZrApplication().Log().Error("Service restart failed: {}", lError.toStdString());
    theEnv.theDesktop->Message(this, ServiceCaption, TNxcIcon::niError, lError);
  } else {
    theNeedRestart = false;
    ShowTestConnectionPage();
    UpdateWizardButtons();
  }
  emit RestartFinished(lError.isEmpty());
}

void TNxcConfigWizard::SetButtonCaption(QPushButton* aButton, const QString& aCaption) {
  if (DvkStripAccelMarks(aButton->text().toStdString()) == aCaption.toStdString()) return;
  aButton->setText(aCaption);
  if (theShown) aamMain->CalcAccelerators();
}

void TNxcConfigWizard::ChooseFile(TDvkButtonEdit* aEdit, const TNxcFileChoice& aChoice) {
  TNxcFileChoice lChoice = aChoice;
  lChoice.theInitialFile = aEdit->text();
  if (const std::optional<QString> lFile = theEnv.theDesktop->ChooseFile(this, lChoice)) aEdit->setText(*lFile);
}

void TNxcConfigWizard::ShowTestConnectionPage() {
  if (theStored.theMode == TNxcMode::nmService) {
    chUsingSSL->setChecked(theStored.UsesTls());
    chUsingSSL->setEnabled(false);
    eSslHostname->setEnabled(chUsingSSL->isChecked());
    if (!chUsingSSL->isChecked()) eSslHostname->setText("localhost");
    nbTestPort->setValue(theStored.thePort);
    nbTestPort->setEnabled(false);
  } else {
    chUsingSSL->setEnabled(true);
    nbTestPort->setEnabled(true);
    eSslHostname->setEnabled(chUsingSSL->isChecked());
  }
  ShowPage(npTestConnection);
  if (chUsingSSL->isEnabled()) {
    chUsingSSL->setFocus();
  } else if (eSslHostname->isEnabled()) {
    if (eSslHostname->text() == "localhost") eSslHostname->clear();
    eSslHostname->setFocus();
  } else {
    bTestConnection->setFocus();
    bTestConnection->click();
  }
}

void TNxcConfigWizard::TestConnectionClick() {
  if (eSslHostname->isEnabled() && eSslHostname->text().isEmpty()) {
    theEnv.theDesktop->Message(this, ConnectionTestCaption, TNxcIcon::niWarning,
                               "To test SSL connection you need to provide the hostname used to generate the "
                               "certificate.");
    eSslHostname->setFocus();
    return;
  }
  NavigateTestConnection();
}

void TNxcConfigWizard::NavigateTestConnection() {
  const QUrl lAddress = NxcTestAddress(theEnv.theAppFolder, eSslHostname->text(),
                                       static_cast<quint16>(nbTestPort->value()), chUsingSSL->isChecked());
  try {
    theEnv.theDesktop->OpenUrl(QUrl::fromLocalFile(theRedirectFiles.Write(lAddress)));
  } catch (const std::exception& e) {
    theEnv.theDesktop->Message(this, ConnectionTestCaption, TNxcIcon::niError, QString::fromStdString(e.what()));
  }
}

void TNxcConfigWizard::reject() { close(); }

void TNxcConfigWizard::closeEvent(QCloseEvent* aEvent) {
  // No close while a save or restart runs: its end would find no window.
  if (theSaving) {
    aEvent->ignore();
    return;
  }
  if ((theNeedRestart || SettingsChanged()) &&
      !theEnv.theDesktop->Ask(this, "Configuration", TNxcIcon::niQuestion, UnsavedQuestion)) {
    aEvent->ignore();
    return;
  }
  try {
    NxcSaveWindowRect(*this, theEnv.theStore, VersionKey(), WindowName);
  } catch (const std::exception& e) {
    ZrApplication().Log().Warning("The window placement could not be saved: {}", e.what());
  }
  aEvent->accept();
}

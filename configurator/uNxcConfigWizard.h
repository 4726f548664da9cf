// The configurator's only window: a fixed-size dialog that edits the engine service's port, default configuration
// and TLS files, saves them and restarts the service when they changed, then leads to the connection test and to a
// page of documentation links.
#pragma once

#include <memory>

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include "uNxcDesktop.h"
#include "uNxcServiceController.h"
#include "uNxcSettings.h"
#include "uNxcTestAddress.h"
#include "uNxcWizardRules.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDvkAnimatedImage;
class TDvkAutoAccelManagerQt;
class TDvkButtonEdit;
class TDvkPageControl;
class TDvkTabSheet;

struct TNxcWizardEnv {
  std::shared_ptr<IZrKeyStore> theStore;
  TNxcVersion theVersion = NxcOwnVersion();
  QString theAppFolder;               // the program's folder with a trailing "/"
  QString theExamplesFolder;          // with a trailing "/"; empty: "Examples/" in the program's folder
  INxcDesktop* theDesktop = nullptr;  // not owned; outlives the wizard
  // Null: a systemctl controller with the options stored at the time of each restart.
  std::shared_ptr<INxcServiceController> theController;
};

class TNxcConfigWizard : public QDialog {
  Q_OBJECT

 public:
  // The pages in the order of the page control.
  enum TPage { npService = 0, npTestConnection = 1, npDocs = 2, npProgress = 3 };
  static constexpr const char* WindowName = "fNxcConfigWizard";

  explicit TNxcConfigWizard(TNxcWizardEnv aEnv, QWidget* aParent = nullptr);
  ~TNxcConfigWizard() override;

  int ActivePage() const;
  int StartPage() const { return theStartPageIndex; }
  bool Saving() const { return theSaving; }
  bool NeedRestart() const { return theNeedRestart; }
  const TNxcSettings& Stored() const { return theStored; }
  const TNxcRedirectFiles& RedirectFiles() const { return theRedirectFiles; }
  // The page widget of the page control, for tests and screenshots.
  QWidget* Page(TPage aPage) const;

 public slots:
  // Escape and Close go through the close question like the window's own close.
  void reject() override;

 signals:
  // A restart of the service ended (on the main thread, after the wizard has shown its result).
  void RestartFinished(bool aSucceeded);

 protected:
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

 private:
  QWidget* BuildHeader();
  TDvkTabSheet* BuildServicePage();
  TDvkTabSheet* BuildTestConnectionPage();
  TDvkTabSheet* BuildDocsPage();
  TDvkTabSheet* BuildProgressPage();
  TDvkButtonEdit* AddPathEdit(QWidget* aPage, const char* aName, const QString& aHint, const TNxcFileChoice& aChoice);

  void FormShow();
  void LoadSettings();
  void SaveSettings();
  TNxcServiceEdits Edits() const;
  bool SettingsChanged() const;
  void SaveChanges();
  void ShowPage(TPage aPage);
  void ShowProgressPage(const QString& aText);
  void ShowTestConnectionPage();
  void UpdateWizardButtons();
  void BackClick();
  void NextClick();
  void ChooseFile(TDvkButtonEdit* aEdit, const TNxcFileChoice& aChoice);
  // Sets a caption the accelerators handle, and gives the form its accelerators again when it changed.
  void SetButtonCaption(QPushButton* aButton, const QString& aCaption);
  void TestConnectionClick();
  void NavigateTestConnection();
  void RestartDone();
  QWidget* FieldWidget(TNxcField aField) const;
  std::string VersionKey() const;
  QString ExamplesFolder() const;

  TNxcWizardEnv theEnv;
  TNxcSettings theStored;  // the last loaded or saved values
  int theStartPageIndex = npTestConnection;
  bool theNeedRestart = false;
  bool theSaving = false;
  bool theShown = false;
  TNxcRedirectFiles theRedirectFiles;
  QFutureWatcher<QString> theRestart;  // the restart's error text, empty on success

  TDvkPageControl* nbMain = nullptr;
  TDvkAutoAccelManagerQt* aamMain = nullptr;
  QSpinBox* nePort = nullptr;
  TDvkButtonEdit* eConfigPath = nullptr;
  TDvkButtonEdit* eCertPath = nullptr;
  TDvkButtonEdit* eKeyPath = nullptr;
  QCheckBox* chUsingSSL = nullptr;
  QLineEdit* eSslHostname = nullptr;
  QSpinBox* nbTestPort = nullptr;
  QPushButton* bTestConnection = nullptr;
  QLabel* lProgress = nullptr;
  TDvkAnimatedImage* aiProgress = nullptr;
  QPushButton* bBack = nullptr;
  QPushButton* bNext = nullptr;
  QPushButton* bClose = nullptr;
  QPushButton* bExamples = nullptr;
};

// What the wizard asks of the desktop: message boxes, questions, the file dialog and opening links and folders.
// Tests replace it to script the answers and record what was shown.
#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QUrl>

class QWidget;

enum class TNxcIcon { niInformation, niWarning, niError, niQuestion };

struct TNxcFileChoice {
  QString theTitle;
  QString theFilter;         // Qt's form: "Certificate Files (*.pem);;All Files (*)"
  QString theDefaultSuffix;  // without the point
  QString theInitialFile;
};

class INxcDesktop {
 public:
  virtual ~INxcDesktop() = default;
  virtual void Message(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Ask(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) = 0;
  // The chosen existing file, nothing when the user cancels.
  virtual std::optional<QString> ChooseFile(QWidget* aParent, const TNxcFileChoice& aChoice) = 0;
  // Opens a link or file with the user's default program.
  virtual void OpenUrl(const QUrl& aUrl) = 0;
  // Shows a folder in the file manager with the item aPath selected, else opens the folder holding it.
  virtual void ShowItem(const QString& aPath) = 0;
};

// Qt's message boxes and file dialog, the default browser and the desktop's file manager.
std::unique_ptr<INxcDesktop> NxcCreateDesktop();

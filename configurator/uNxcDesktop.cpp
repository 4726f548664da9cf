/*
 * Carries out the wizard's desktop requests with modal Qt dialogs, QDesktopServices and one call
 * on the D-Bus session bus. Every dialog is a local object run by exec(), so a call returns only
 * after the user has answered and nothing is kept between calls. Callers get the class through its
 * interface from the factory at the end.
 */
#include "uNxcDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added without a case;
// the return below it covers values outside the enumeration.
QMessageBox::Icon BoxIcon(TNxcIcon aIcon) {
  switch (aIcon) {
    case TNxcIcon::niInformation: return QMessageBox::Information;
    case TNxcIcon::niWarning: return QMessageBox::Warning;
    case TNxcIcon::niError: return QMessageBox::Critical;
    case TNxcIcon::niQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

class TNxcQtDesktop : public INxcDesktop {
 public:
  void Message(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) override {
    QMessageBox lBox(BoxIcon(aIcon), aCaption, aText, QMessageBox::Ok, aParent);
    lBox.exec();
  }

  bool Ask(QWidget* aParent, const QString& aCaption, TNxcIcon aIcon, const QString& aText) override {
    QMessageBox lBox(BoxIcon(aIcon), aCaption, aText, QMessageBox::Yes | QMessageBox::No, aParent);
    // Escape or closing the box counts as No, because No is the one button with a refusing role.
    return lBox.exec() == QMessageBox::Yes;
  }

  std::optional<QString> ChooseFile(QWidget* aParent, const TNxcFileChoice& aChoice) override {
    QFileDialog lDialog(aParent, aChoice.theTitle);
    lDialog.setFileMode(QFileDialog::ExistingFile);
    lDialog.setNameFilter(aChoice.theFilter);
    lDialog.setDefaultSuffix(aChoice.theDefaultSuffix);
    // The folder is set before the name, so that the dialog opens where the earlier file lies with
    // that file preselected.
    if (!aChoice.theInitialFile.isEmpty()) {
      const QFileInfo lInitial(aChoice.theInitialFile);
      lDialog.setDirectory(lInitial.absolutePath());
      lDialog.selectFile(lInitial.fileName());
    }
    if (lDialog.exec() != QDialog::Accepted || lDialog.selectedFiles().isEmpty()) return std::nullopt;
    return lDialog.selectedFiles().first();
  }

  void OpenUrl(const QUrl& aUrl) override { QDesktopServices::openUrl(aUrl); }

  void ShowItem(const QString& aPath) override {
    QDBusMessage lCall = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                        "org.freedesktop.FileManager1", "ShowItems");
    lCall << QStringList{QUrl::fromLocalFile(aPath).toString()} << QString();
    // Waits at most 5 seconds. An error reply, a time-out or a missing file manager service gives
    // another message type and leads to the plain folder below.
    const QDBusMessage lReply = QDBusConnection::sessionBus().call(lCall, QDBus::Block, 5000);
    if (lReply.type() == QDBusMessage::ReplyMessage) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(aPath).absolutePath()));
  }
};

}  // namespace

std::unique_ptr<INxcDesktop> NxcCreateDesktop() { return std::make_unique<TNxcQtDesktop>(); }

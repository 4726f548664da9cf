// A focusable caption shown as a hyperlink that opens its target when clicked, or on Enter or the release of
// Space; only web, mail and file addresses are ever opened.
#pragma once

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>

enum class TDvkLinkType { ltHTML, ltEMAIL, ltFILE, ltOTHER, ltStandard };

// The address aLink of aType opens, or an empty URL when it opens nothing: a web link without a scheme gets
// "http://", a mail link "mailto:", a file link is a local path; anything but http, https, mailto or file is
// refused.
QUrl DvkLinkUrl(TDvkLinkType aType, const QString& aLink);

class TDvkLink : public QWidget {
  Q_OBJECT
 public:
  using TOpener = std::function<bool(const QUrl&)>;

  explicit TDvkLink(QWidget* aParent = nullptr);

  QString Caption() const { return theCaption; }
  void SetCaption(const QString& aCaption);
  QString theLink;
  TDvkLinkType theLinkType = TDvkLinkType::ltStandard;
  void SetAlignment(Qt::Alignment aAlignment);
  void SetPressedColor(const QColor& aColor);
  QColor PressedColor() const { return thePressedColor; }
  void SetMargin(int aMargin);
  int Margin() const { return theMargin; }
  void SetAutoSize(bool aAutoSize);
  // What opens the addresses; the desktop's handler by default.
  void SetOpener(TOpener aOpener) { theOpener = std::move(aOpener); }

  // The area that reacts to the mouse: the text with the margin around it.
  QRect TextRect() const;
  // The colour the text is drawn in now.
  QColor TextColor() const;
  // Opens the target; a standard link emits clicked instead.
  void Click();

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  void mouseMoveEvent(QMouseEvent* aEvent) override;
  void mouseReleaseEvent(QMouseEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;
  void keyReleaseEvent(QKeyEvent* aEvent) override;
  void focusOutEvent(QFocusEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;

 private:
  void AdjustSize();

  QString theCaption;
  Qt::Alignment theAlignment = Qt::AlignLeft | Qt::AlignTop;
  QColor thePressedColor = Qt::red;
  int theMargin = 2;
  bool theAutoSize = false;
  bool theMouseDown = false;
  bool theMouseInside = false;
  bool theSpaceDown = false;
  TOpener theOpener;
};

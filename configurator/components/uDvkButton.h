// A small button without focus that shows one of three pictures (active, inactive, disabled) centred on a
// push-button face; its types bring their own arrow and ellipsis pictures.
#pragma once

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

enum class TDvkButtonType {
  btToolbar,
  btSpinUp,
  btSpinDown,
  btSpinLeft,
  btSpinRight,
  btDropDown,
  btEllipsis,
  btCustomDropDown,
  btCustom
};

// 256 entries from black up to aFace and on to white; a picture mapped onto it is aFace-tinted grey.
std::array<QRgb, 256> DvkGreyRamp(const QColor& aFace);

class TDvkButton : public QWidget {
  Q_OBJECT
 public:
  using TCustomDraw = std::function<void(QPainter&, bool aMouseDown, bool aMouseIn, bool aEnabled)>;
  using TDrawForeground = std::function<void(QPainter&, const QRect&, bool aMouseDown, bool aMouseIn, bool aEnabled)>;

  explicit TDvkButton(QWidget* aParent = nullptr);

  TDvkButtonType ButtonType() const { return theButtonType; }
  void SetButtonType(TDvkButtonType aType);
  bool Flat() const { return theFlat; }
  void SetFlat(bool aFlat);
  // The source picture of 1 to 4 cells side by side; the cell count follows its proportions until NumGlyphs is set.
  const QImage& Glyph() const { return theGlyph; }
  void SetGlyph(const QImage& aGlyph);
  int NumGlyphs() const { return theNumGlyphs; }
  void SetNumGlyphs(int aCount);
  QSize GlyphSize() const { return {theGlyphWidth, theGlyphHeight}; }
  void SetCustomDraw(TCustomDraw aDraw) { theCustomDraw = std::move(aDraw); }
  void SetDrawForeground(TDrawForeground aDraw) { theDrawForeground = std::move(aDraw); }

  // The pictures for the three looks, built when first asked.
  const QImage& ActiveGlyph();
  const QImage& InactiveGlyph();
  const QImage& DisabledGlyph();
  // The picture the button shows now.
  const QImage& CurrentPicture();
  bool IsMouseDown() const { return theMouseDown; }
  bool IsMouseIn() const { return theMouseIn; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  void mouseMoveEvent(QMouseEvent* aEvent) override;
  void mouseReleaseEvent(QMouseEvent* aEvent) override;
  void enterEvent(QEnterEvent* aEvent) override;
  void leaveEvent(QEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;

 private:
  void GlyphChanged(bool aCanCalc);
  void BuildBuiltInPicture();
  QImage Cell(int aIndex) const;
  void DrawThemed(QPainter& aPainter);
  void DrawClassic(QPainter& aPainter);
  void DrawForeground(QPainter& aPainter, const QRect& aRect);

  bool theFlat = false;
  bool theMouseDown = false;
  bool theMouseIn = false;
  bool theInside = false;
  TDvkButtonType theButtonType = TDvkButtonType::btCustom;
  QImage theGlyph;
  int theNumGlyphs = 1;
  int theGlyphWidth = 0;
  int theGlyphHeight = 0;
  QImage theActiveGlyph;
  QImage theInactiveGlyph;
  QImage theDisabledGlyph;
  TCustomDraw theCustomDraw;
  TDrawForeground theDrawForeground;
};

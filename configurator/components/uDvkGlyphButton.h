// The pack's push or tool button with a caption and a glyph: it draws its state pictures when first shown in a
// state, in the style's themed look or the classic one, and follows a QAction's text, checked state and icon.
#pragma once

#include <QAction>
#include <QImage>
#include <QMetaObject>
#include <QPointer>

#include "uDvkThemedControl.h"

enum class TDvkGlyphButtonType { btPushButton, btToolButton };
enum class TDvkVerticalAlignment { vjTop, vjCenter, vjBottom };
enum class TDvkHorizontalAlignment { hjLeft, hjCenter, hjRight };
// Where the glyph sits beside the text.
enum class TDvkButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The caption without its accelerator marks: each "&" is dropped and the next character kept as it is; a final
// "&" becomes a blank.
QString DvkStripAccelChars(const QString& aCaption);

class TDvkGlyphButton : public TDvkThemedControl {
  Q_OBJECT
 public:
  explicit TDvkGlyphButton(QWidget* aParent = nullptr);

  TDvkGlyphButtonType ButtonType() const { return theButtonType; }
  void SetButtonType(TDvkGlyphButtonType aType);
  bool Flat() const { return theFlat; }
  void SetFlat(bool aFlat);
  // The glyph of NumGlyphs cells side by side: enabled, disabled, inactive. A glyph whose width is 1 to 4 times
  // its height sets the cell count.
  const QImage& Glyph() const { return theGlyph; }
  void SetGlyph(const QImage& aGlyph);
  int NumGlyphs() const { return theNumGlyphs; }
  // At least 1; the cells are cut again, the count is not derived from the glyph.
  void SetNumGlyphs(int aCount);
  QSize GlyphCellSize() const { return theCellSize; }
  TDvkVerticalAlignment VerticalAlignment() const { return theVerticalAlignment; }
  void SetVerticalAlignment(TDvkVerticalAlignment aAlignment);
  TDvkHorizontalAlignment HorizontalAlignment() const { return theHorizontalAlignment; }
  void SetHorizontalAlignment(TDvkHorizontalAlignment aAlignment);
  TDvkButtonLayout Layout() const { return theLayout; }
  void SetLayout(TDvkButtonLayout aLayout);
  int Margin() const { return theMargin; }
  void SetMargin(int aMargin);
  int Spacing() const { return theSpacing; }
  void SetSpacing(int aSpacing);
  bool StretchGlyph() const { return theStretchGlyph; }
  void SetStretchGlyph(bool aStretch);
  bool TransparentGlyph() const { return theTransparentGlyph; }
  void SetTransparentGlyph(bool aTransparent);
  bool WordWrap() const { return theWordWrap; }
  void SetWordWrap(bool aWrap);
  // Handed to the dialog the button is on when it is clicked (0: none).
  int ModalResult() const { return theModalResult; }
  void SetModalResult(int aResult) { theModalResult = aResult; }

  // The looks derived from the glyph: the first cell, premultiplied; the third cell, or the first at 60 percent
  // alpha; the second cell, or none.
  const QImage& ActiveGlyph() const { return theActiveGlyph; }
  const QImage& InactiveGlyph() const { return theInactiveGlyph; }
  const QImage& DisabledGlyph() const { return theDisabledGlyph; }
  // Where the glyph and the text go in a picture of the button's size.
  QRect GlyphRect(const TDvkButtonStates& aStates) const;
  QRect TextRect(const TDvkButtonStates& aStates) const;

  // The button follows aAction (none for nullptr): text, tip, enabled, visible, checked and icon; a click
  // triggers it.
  void SetAction(QAction* aAction);
  QAction* Action() const { return theAction; }

  void NeedPicture() override;
  void Click() override;

 protected:
  // The action changed: the button takes what it links.
  virtual void ActionChanged();
  // The image of aIcon at the button's small icon size, transparent where the icon draws nothing.
  QImage IconImage(const QIcon& aIcon) const;
  QImage DrawPicture(const TDvkButtonStates& aStates) const;

  void changeEvent(QEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;

 private:
  void GlyphChanged(bool aCanCalc);
  template <typename T>
  void SetAndClear(T& aField, T aValue);
  void DrawFace(QPainter& aPainter, const TDvkButtonStates& aStates) const;
  void BlockRects(const TDvkButtonStates& aStates, QRect& aGlyph, QRect& aText) const;
  const QImage& LookFor(const TDvkButtonStates& aStates) const;

  TDvkGlyphButtonType theButtonType = TDvkGlyphButtonType::btPushButton;
  bool theFlat = false;
  QImage theGlyph;
  int theNumGlyphs = 1;
  QSize theCellSize;
  QImage theActiveGlyph;
  QImage theInactiveGlyph;
  QImage theDisabledGlyph;
  TDvkVerticalAlignment theVerticalAlignment = TDvkVerticalAlignment::vjCenter;
  TDvkHorizontalAlignment theHorizontalAlignment = TDvkHorizontalAlignment::hjCenter;
  TDvkButtonLayout theLayout = TDvkButtonLayout::blGlyphTop;
  int theMargin = 0;
  int theSpacing = 2;
  bool theStretchGlyph = false;
  bool theTransparentGlyph = true;
  bool theWordWrap = false;
  int theModalResult = 0;
  // The caption the pictures were drawn with; another one empties them.
  QString thePicturesText;

  QPointer<QAction> theAction;
  QMetaObject::Connection theActionChanged;
  QMetaObject::Connection theClickTriggers;
  QImage theActionImage;  // the action's icon as the button last took it
  bool theActionChecked = false;
};

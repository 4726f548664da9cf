// A one-line section heading with an engraved horizontal line on both sides of its text.
#pragma once

#include <QLabel>

class TDvLineLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TDvLineLabel(const QString& aText = QString(), QWidget* aParent = nullptr);

  // "&" marks the accelerator (and the buddy takes the focus) when on.
  void SetShowAccelChar(bool aShow);
  bool ShowAccelChar() const { return theShowAccelChar; }
  // Fixed when made: classic drawing fills the background, themed drawing lets the parent show through.
  bool IsOpaque() const { return theOpaque; }

  // Where the text goes, one line high also for an empty text.
  QRect TextRect() const;
  // The row of the lines' shadow (the highlight lies one below), and the columns of the left and right lines
  // (first to last pixel; empty when there is no room).
  int LineRow() const;
  std::pair<int, int> LeftLine() const;
  std::pair<int, int> RightLine() const;

 protected:
  void paintEvent(QPaintEvent* aEvent) override;

 private:
  int TextFlags() const;

  bool theShowAccelChar = true;
  bool theOpaque;
};

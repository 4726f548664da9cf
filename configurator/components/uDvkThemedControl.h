// The base of the pack's push buttons: a button with default and cancel roles, Enter and Space keys, grouped
// "down" buttons, and a picture of its own for each of the 64 sets of its six visual states, filled on demand.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QRegion>

#include <array>
#include <functional>

// The six visual states; the picture of a set is number Down*32 + Pressed*16 + Hover*8 + Focus*4 + Active*2 + Enable.
struct TDvkButtonStates {
  bool theDown = false;     // drawn pushed
  bool thePressed = false;  // mouse or Space held on the button
  bool theHover = false;    // mouse inside
  bool theFocus = false;    // has the keyboard focus
  bool theActive = false;   // the button Enter activates
  bool theEnable = true;

  int Index() const {
    return theDown * 32 + thePressed * 16 + theHover * 8 + theFocus * 4 + theActive * 2 + int(theEnable);
  }
};

class TDvkThemedControl : public QAbstractButton {
  Q_OBJECT
 public:
  using TNeedPicture = std::function<void(TDvkThemedControl&, QImage&, const TDvkButtonStates&)>;
  using TDownChanging = std::function<void(TDvkThemedControl&, bool& aDown)>;
  using TMouseHover = std::function<void(TDvkThemedControl&, Qt::KeyboardModifiers, QPoint)>;

  explicit TDvkThemedControl(QWidget* aParent = nullptr);
  ~TDvkThemedControl() override;

  const QImage& Pictures(const TDvkButtonStates& aStates) const { return thePictures[aStates.Index()]; }
  // Copies aPicture into the picture of aStates.
  void SetPictures(const TDvkButtonStates& aStates, const QImage& aPicture);
  void ClearAllPictures();
  // The picture of the current state set.
  const QImage& Picture() const { return thePictures[thePictureIndex]; }
  int PictureIndex() const { return thePictureIndex; }

  bool Down() const { return theDown; }
  void SetDown(bool aDown);
  int GroupIndex() const { return theGroupIndex; }
  void SetGroupIndex(int aIndex);
  bool AllowAllUp() const { return theAllowAllUp; }
  void SetAllowAllUp(bool aAllow);
  bool AllowUp() const { return theAllowUp; }
  void SetAllowUp(bool aAllow) { theAllowUp = aAllow; }
  bool Default() const { return theDefault; }
  void SetDefault(bool aDefault);
  bool Cancel() const { return theCancel; }
  void SetCancel(bool aCancel) { theCancel = aCancel; }
  // True when Enter activates this button: it has the focus, or it is the default and no other button has it.
  bool Active() const { return theActive; }
  bool Hovered() const { return theMouseIn; }
  void SetHovered(bool aHovered);
  bool AutoSize() const { return theAutoSize; }
  void SetAutoSize(bool aAutoSize);
  bool Stretch() const { return theStretch; }
  void SetStretch(bool aStretch);
  bool Center() const { return theCenter; }
  void SetCenter(bool aCenter);
  bool Proportional() const { return theProportional; }
  void SetProportional(bool aProportional);
  bool UseWindowRegion() const { return theUseWindowRegion; }
  void SetUseWindowRegion(bool aUse);
  bool IsMouseDown() const { return theMouseDown; }
  bool IsSpaceDown() const { return theSpaceDown; }

  TNeedPicture theOnNeedPicture;
  TDownChanging theOnDownChanging;
  TMouseHover theOnMouseHover;
  std::function<void(TDvkThemedControl&)> theOnMouseLeave;

  virtual TDvkButtonStates GetStates() const;
  // Fills the current picture when it is empty.
  virtual void NeedPicture();
  // Passes the click on, unless the mouse or Space is held.
  virtual void Click();
  // Where the picture goes in the client area.
  QRect TargetRect() const;

 protected:
  // The window's shape for a state set; none here.
  virtual QRegion CreateRegion(const TDvkButtonStates& aStates) const;
  virtual void DoDownChanging(bool& aDown);
  void UpdatePicture();
  // The picture of the current state set, to be filled in place by a descendant.
  QImage& CurrentPictureSlot() { return thePictures[thePictureIndex]; }

  void paintEvent(QPaintEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  void mouseMoveEvent(QMouseEvent* aEvent) override;
  void mouseReleaseEvent(QMouseEvent* aEvent) override;
  void leaveEvent(QEvent* aEvent) override;
  void keyPressEvent(QKeyEvent* aEvent) override;
  void keyReleaseEvent(QKeyEvent* aEvent) override;
  void focusInEvent(QFocusEvent* aEvent) override;
  void focusOutEvent(QFocusEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;
  bool event(QEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  TDvkThemedControl* GroupDownButton() const;
  bool AnyInGroupDown() const;
  bool CanTakeFocus() const;
  void EnterDown();
  void CancelSpace();
  void FocusChanged(QWidget* aNow);
  void WatchWindow();

  std::array<QImage, 64> thePictures;
  int thePictureIndex = 1;
  bool thePictureLocked = false;
  bool theActive = false;
  bool theDefault = false;
  bool theCancel = false;
  bool theAllowAllUp = false;
  bool theAllowUp = true;
  int theGroupIndex = 0;
  bool theStretch = false;
  bool theCenter = false;
  bool theProportional = false;
  bool theAutoSize = false;
  bool theDown = false;
  bool theMouseDown = false;
  bool theMouseIn = false;
  bool theSpaceDown = false;
  bool theUseWindowRegion = false;
  QRegion theCurrentRegion;
  QPointer<QWidget> theWatchedWindow;
};

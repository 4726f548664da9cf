// Plays a list of frames in a loop (the busy indicator of the configurator): the frames step on a timer while
// the control is enabled and has two or more of them.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

class TDvkAnimatedImage : public QWidget {
  Q_OBJECT
 public:
  explicit TDvkAnimatedImage(QWidget* aParent = nullptr);

  // The frames, restarting at the first; an animated picture file read with every frame, false when unreadable.
  void SetFrames(std::vector<QImage> aFrames);
  bool LoadFrames(const QString& aFileName);
  const std::vector<QImage>& Frames() const { return theFrames; }
  int ActiveFrame() const { return theActive; }

  void SetStretch(bool aStretch);
  void SetCenter(bool aCenter);
  void SetProportional(bool aProportional);
  void SetTransparent(bool aTransparent);
  void SetAutoSize(bool aAutoSize);
  int Interval() const { return theInterval; }
  // Takes effect at once, also while running.
  void SetInterval(int aInterval);
  bool IsRunning() const { return theTimer.isActive(); }

  // Where the active frame goes in the client area.
  QRect DestRect() const;
  // Moves to the next frame (the timer's step).
  void StepFrame();

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;

 private:
  void PictureChanged();
  void StartOrStop();

  QTimer theTimer;
  std::vector<QImage> theFrames;
  int theActive = 0;
  bool theStretch = false;
  bool theCenter = false;
  bool theTransparent = false;
  bool theProportional = false;
  bool theAutoSize = false;
  int theInterval = 50;
};

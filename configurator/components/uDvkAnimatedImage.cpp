#include "uDvkAnimatedImage.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

TDvkAnimatedImage::TDvkAnimatedImage(QWidget* aParent) : QWidget(aParent) {
  theTimer.setInterval(theInterval);
  connect(&theTimer, &QTimer::timeout, this, &TDvkAnimatedImage::StepFrame);
  resize(105, 105);
}

void TDvkAnimatedImage::SetFrames(std::vector<QImage> aFrames) {
  theFrames = std::move(aFrames);
  PictureChanged();
}

bool TDvkAnimatedImage::LoadFrames(const QString& aFileName) {
  QImageReader lReader(aFileName);
  std::vector<QImage> lFrames;
  for (QImage lFrame = lReader.read(); !lFrame.isNull(); lFrame = lReader.read()) {
    lFrames.push_back(lFrame);
    if (!lReader.canRead()) break;
  }
  if (lFrames.empty()) return false;
  SetFrames(std::move(lFrames));
  return true;
}

void TDvkAnimatedImage::SetStretch(bool aStretch) {
  if (aStretch == theStretch) return;
  theStretch = aStretch;
  PictureChanged();
}

void TDvkAnimatedImage::SetCenter(bool aCenter) {
  if (aCenter == theCenter) return;
  theCenter = aCenter;
  PictureChanged();
}

void TDvkAnimatedImage::SetProportional(bool aProportional) {
  if (aProportional == theProportional) return;
  theProportional = aProportional;
  PictureChanged();
}

void TDvkAnimatedImage::SetTransparent(bool aTransparent) {
  if (aTransparent == theTransparent) return;
  theTransparent = aTransparent;
  PictureChanged();
}

void TDvkAnimatedImage::SetAutoSize(bool aAutoSize) {
  theAutoSize = aAutoSize;
  PictureChanged();
}

void TDvkAnimatedImage::SetInterval(int aInterval) {
  if (aInterval == theInterval) return;
  theInterval = aInterval;
  theTimer.setInterval(aInterval);
}

void TDvkAnimatedImage::PictureChanged() {
  const QSize lSize = theFrames.empty() ? QSize() : theFrames.front().size();
  if (theAutoSize && lSize.width() > 0 && lSize.height() > 0) resize(lSize);
  theActive = 0;
  StartOrStop();
  update();
}

void TDvkAnimatedImage::StartOrStop() {
  if (isEnabled() && theFrames.size() > 1) {
    theTimer.start(theInterval);
  } else {
    theTimer.stop();
  }
}

void TDvkAnimatedImage::StepFrame() {
  if (theFrames.empty()) return;
  theActive = (theActive + 1) % static_cast<int>(theFrames.size());
  update();
}

QRect TDvkAnimatedImage::DestRect() const {
  const bool lValid = !theFrames.empty() && !theFrames[static_cast<std::size_t>(theActive)].isNull();
  const int lW = lValid ? theFrames[static_cast<std::size_t>(theActive)].width() : 0;
  const int lH = lValid ? theFrames[static_cast<std::size_t>(theActive)].height() : 0;
  const int lCw = width(), lCh = height();
  int lDw = lW, lDh = lH;
  if (theStretch || (theProportional && (lCw < lW || lCh < lH))) {
    if (theProportional && lW > 0 && lH > 0) {
      const double lRatio = static_cast<double>(lW) / lH;
      if (lW > lH) {
        lDw = lCw;
        lDh = static_cast<int>(lCw / lRatio);
        if (lDh > lCh) {
          lDh = lCh;
          lDw = static_cast<int>(lCh * lRatio);
        }
      } else {
        lDh = lCh;
        lDw = static_cast<int>(lCh * lRatio);
        if (lDw > lCw) {
          lDw = lCw;
          lDh = static_cast<int>(lCw / lRatio);
        }
      }
    } else {
      lDw = lCw;
      lDh = lCh;
    }
  }
  QRect lRect(0, 0, lDw, lDh);
  if (theCenter) lRect.translate((lCw - lDw) / 2, (lCh - lDh) / 2);
  return lRect;
}

void TDvkAnimatedImage::paintEvent(QPaintEvent*) {
  if (theFrames.empty()) return;
  QPainter lPainter(this);
  lPainter.setRenderHint(QPainter::SmoothPixmapTransform);
  lPainter.drawImage(DestRect(), theFrames[static_cast<std::size_t>(theActive)]);
}

void TDvkAnimatedImage::changeEvent(QEvent* aEvent) {
  QWidget::changeEvent(aEvent);
  // Disabled, the current frame stays; enabled again, the animation goes on from it.
  if (aEvent->type() == QEvent::EnabledChange) StartOrStop();
}

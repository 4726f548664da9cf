/*
 * Stores where a window lies and puts it back there later, tolerating screens that have been moved
 * or removed since. Saving walks a TZrRegistry down to the window's own key and writes integers
 * there. Reading looks for the newest usable version key, copies an older version's sizes forward
 * when needed, then applies the state or a clamped position. The centre of the screen is what
 * links the two halves: it is saved with the placement and picks the target area on reading. When
 * nothing is restored and no special state was read, the window is centred.
 */
#include "uNxcWindowPlacement.h"

#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr const char* WindowSizesKey = "Window Sizes";

// Asked anew on each use, so a screen plugged in or removed since the last call counts. The
// available geometry leaves out taskbars and docks.
QList<QRect> AvailableAreas() {
  QList<QRect> lAreas;
  for (const QScreen* lScreen : QGuiApplication::screens()) lAreas.append(lScreen->availableGeometry());
  return lAreas;
}

// Works depth first and creates the target before listing names, so a key without values or
// subkeys is copied too. aTo must not lie below aFrom, or the recursion would keep finding its own
// copies. A value that cannot be read is left out.
void CopyTree(IZrKeyStore& aStore, const std::string& aFrom, const std::string& aTo) {
  aStore.CreateKey(aTo);
  for (const std::string& lName : aStore.ValueNames(aFrom))
    if (const std::optional<TZrKeyValue> lValue = aStore.ReadValue(aFrom, lName))
      aStore.WriteValue(aTo, lName, *lValue);
  for (const std::string& lSub : aStore.SubKeyNames(aFrom)) CopyTree(aStore, aFrom + "\\" + lSub, aTo + "\\" + lSub);
}

// Makes "\Software\App\" into "Software\App", the form CopyTree joins its paths from when it
// addresses the store without a TZrRegistry. A key of nothing but backslashes becomes empty.
std::string StorePath(const std::string& aKey) {
  std::string lPath = aKey;
  while (!lPath.empty() && lPath.front() == '\\') lPath.erase(0, 1);
  while (!lPath.empty() && lPath.back() == '\\') lPath.pop_back();
  return lPath;
}

// Works on the frame rather than the client area, because move() takes the frame's top left
// corner.
void CentreOnScreen(QWidget& aWindow) {
  const QRect lArea = NxcNearestArea(AvailableAreas(), aWindow.frameGeometry().center());
  QRect lFrame = aWindow.frameGeometry();
  lFrame.moveCenter(lArea.center());
  aWindow.move(lFrame.topLeft());
}

// Steps of the read that find the stored placement; false for the centring fall-back.
bool RestoreStored(QWidget& aWindow, TZrRegistry& aRegistry, bool aAllowMinimised, int& aState) {
  // Handed out before anything else is read, since the caller centres only when this is 0.
  aState = aRegistry.ReadIntegerDef("WindowState", 0);
  if (aState == 2) {
    aWindow.setWindowState(aWindow.windowState() | Qt::WindowMaximized);
    return true;
  }
  // Counts as restored even when minimising is not allowed; the window then keeps the position and
  // size it already has.
  if (aState == 1) {
    if (aAllowMinimised) aWindow.setWindowState(aWindow.windowState() | Qt::WindowMinimized);
    return true;
  }
  if (!aRegistry.ValueExists("Left") || !aRegistry.ValueExists("Top")) return false;
  const QPoint lCentre(aRegistry.ReadIntegerDef("Monitor Center X", 0),
                       aRegistry.ReadIntegerDef("Monitor Center Y", 0));
  const QRect lArea = NxcNearestArea(AvailableAreas(), lCentre);
  // Equal minimum and maximum sizes mean a fixed window, whose stored size is ignored.
  const bool lSizeable = aWindow.minimumSize() != aWindow.maximumSize();
  QSize lSize = aWindow.size();
  if (lSizeable)
    lSize = QSize(aRegistry.ReadIntegerDef("Width", lSize.width()), aRegistry.ReadIntegerDef("Height", lSize.height()));
  // The position is the frame's; the clamp takes the frame's size too.
  const QSize lFrameExtra = aWindow.frameGeometry().size() - aWindow.size();
  const QRect lWanted(QPoint(aRegistry.ReadIntegerDef("Left", 0), aRegistry.ReadIntegerDef("Top", 0)),
                      lSize + lFrameExtra);
  const QRect lPlaced = NxcClampToArea(lWanted, lArea);
  // The flags go first so that the size and position below apply to a normal window.
  aWindow.setWindowState(aWindow.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  // resize() takes the client size without the frame, move() the frame's corner, hence lSize here
  // and not the size of lPlaced.
  if (lSizeable) aWindow.resize(lSize);
  aWindow.move(lPlaced.topLeft());
  return true;
}

}  // namespace

// An empty list gives a null rectangle, and of two equally distant areas the first wins. Squared
// distances suffice for comparing: with an area 1920 wide from 0, right() is 1919, so the point
// (2000, 500) is 81 away across and 0 down, giving 6561.
QRect NxcNearestArea(const QList<QRect>& aAreas, const QPoint& aPoint) {
  QRect lBest;
  long long lBestDistance = std::numeric_limits<long long>::max();
  for (const QRect& lArea : aAreas) {
    if (lArea.contains(aPoint)) return lArea;
    const long long lDx =
        aPoint.x() < lArea.left() ? lArea.left() - aPoint.x() : std::max(0, aPoint.x() - lArea.right());
    const long long lDy =
        aPoint.y() < lArea.top() ? lArea.top() - aPoint.y() : std::max(0, aPoint.y() - lArea.bottom());
    const long long lDistance = lDx * lDx + lDy * lDy;
    if (lDistance < lBestDistance) lBestDistance = lDistance, lBest = lArea;
  }
  return lBest;
}

// Changes the position, never the size, and leaves a window that is partly visible where it is.
// With an area from 0 to 1920, a window 800 wide at x = 1950 moves to 1120.
QRect NxcClampToArea(const QRect& aWindow, const QRect& aArea) {
  QRect lWindow = aWindow;
  // QRect's right() and bottom() are the last pixel inside; the edges here are the first pixel outside.
  const int lAreaRight = aArea.x() + aArea.width();
  const int lAreaBottom = aArea.y() + aArea.height();
  if (lWindow.x() + lWindow.width() < aArea.x()) lWindow.moveLeft(aArea.x());
  if (lWindow.x() >= lAreaRight) lWindow.moveLeft(lAreaRight - lWindow.width());
  if (lWindow.y() + lWindow.height() < aArea.y()) lWindow.moveTop(aArea.y());
  if (lWindow.y() >= lAreaBottom) lWindow.moveTop(lAreaBottom - lWindow.height());
  return lWindow;
}

void NxcSaveWindowRect(const QWidget& aWindow, std::shared_ptr<IZrKeyStore> aStore, const std::string& aKey,
                       const std::string& aWindowName) {
  TZrRegistry lRegistry(std::move(aStore));
  // Each step opens its key below the one before, so the order is the path itself; the first
  // failure ends the chain.
  if (!lRegistry.OpenKey(aKey, true) || !lRegistry.OpenKey(WindowSizesKey, true) ||
      !lRegistry.OpenKey(aWindowName, true))
    throw ERegistryException("Cannot create the key of the window placement " + aWindowName + "!");
  // The normal placement, also for a maximised window, so that it comes back there when restored.
  const QRect lNormal = aWindow.isMaximized() || aWindow.isMinimized() ? aWindow.normalGeometry() : aWindow.geometry();
  const QPoint lFramePos = aWindow.isMaximized() || aWindow.isMinimized() ? lNormal.topLeft() : aWindow.pos();
  lRegistry.WriteInteger("Left", lFramePos.x());
  lRegistry.WriteInteger("Top", lFramePos.y());
  lRegistry.WriteInteger("Width", lNormal.width());
  lRegistry.WriteInteger("Height", lNormal.height());
  // Minimised is tested first, so a window that is both is stored as 1.
  lRegistry.WriteInteger("WindowState", aWindow.isMinimized() ? 1 : aWindow.isMaximized() ? 2 : 0);
  // The centre of an area lies inside that area, so while the screens stay as they are, reading
  // finds the same one by containment.
  const QRect lArea = NxcNearestArea(AvailableAreas(), aWindow.frameGeometry().center());
  lRegistry.WriteInteger("Monitor Center X", lArea.center().x());
  lRegistry.WriteInteger("Monitor Center Y", lArea.center().y());
}

void NxcReadWindowRect(QWidget& aWindow, std::shared_ptr<IZrKeyStore> aStore, const std::string& aBaseKey,
                       const TNxcVersion& aVersion, const std::string& aWindowName, bool aAllowMinimised) {
  int lState = 0;
  try {
    TZrRegistry lRegistry(aStore);
    std::string lFound;
    if (lRegistry.KeyExists(aBaseKey) &&
        lRegistry.OpenAppRootKey(aBaseKey, lFound, aVersion.theBase, aVersion.theMajor, aVersion.theMinor) &&
        lRegistry.OpenKey(WindowSizesKey, false)) {
      // The settings came from another version's key. Its sizes are copied below the running
      // version, and the registry is then moved onto that copy.
      if (lFound != aVersion.theBase) {
        const std::string lBase = StorePath(aBaseKey);
        CopyTree(*aStore, lBase + "\\" + lFound + "\\" + WindowSizesKey,
                 lBase + "\\" + aVersion.theBase + "\\" + WindowSizesKey);
        lRegistry.OpenKey(aBaseKey + "\\" + aVersion.theBase + "\\" + WindowSizesKey, false);
      }
      if (lRegistry.OpenKey(aWindowName, false) && RestoreStored(aWindow, lRegistry, aAllowMinimised, lState)) return;
    }
  } catch (const std::exception&) {
  }
  // Reached when nothing was stored or something raised. A state already read as maximised or
  // minimised keeps the window from being centred.
  if (lState == 0) CentreOnScreen(aWindow);
}

// A window's placement kept in the settings store under "<key>\Window Sizes\<window name>": position and size in
// Qt's device-independent pixels, the window state and the centre of the screen it was on. A placement stored only
// by an older version is copied forward on the first read. Where the platform lets no program place its own windows
// (Wayland), only the size and the state take effect.
#pragma once

#include <memory>
#include <string>

#include <QList>
#include <QPoint>
#include <QRect>

#include "uNxcSettings.h"

class QWidget;

// Writes Left, Top, Width, Height, WindowState (0 normal, 1 minimised, 2 maximised) and the centre of the available
// area of the window's screen. Raises ERegistryException when the store cannot take them.
void NxcSaveWindowRect(const QWidget& aWindow, std::shared_ptr<IZrKeyStore> aStore, const std::string& aKey,
                       const std::string& aWindowName);

// Restores the placement stored under aBaseKey's running version (or the newest older one, copied forward):
// maximised shows maximised, minimised only when aAllowMinimised; otherwise the position (and, for a window that
// can be resized, the size) on the screen nearest to the stored centre, pulled back into its available area.
// Without a stored placement the window is centred on its screen. Never raises.
void NxcReadWindowRect(QWidget& aWindow, std::shared_ptr<IZrKeyStore> aStore, const std::string& aBaseKey,
                       const TNxcVersion& aVersion, const std::string& aWindowName, bool aAllowMinimised);

// The area of aAreas nearest to aPoint (the one holding it, else the one of the least distance).
QRect NxcNearestArea(const QList<QRect>& aAreas, const QPoint& aPoint);

// Moves a window that lies wholly left of or above the area to its left or top edge, and one that starts at or
// beyond its right or bottom edge back so that it ends there.
QRect NxcClampToArea(const QRect& aWindow, const QRect& aArea);

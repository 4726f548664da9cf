// The shape of a linear piece: a bar whose two ends are cut at an angle (radians; 0 is a square end).
#pragma once

#include "Interfaces/Objects/uIShape.h"

class ILinearShape : public virtual IShape {
 public:
  virtual double GetLeftAngle() const = 0;
  // Fires OnChange when the angle changes.
  virtual void SetLeftAngle(double aValue) = 0;
  virtual double GetRightAngle() const = 0;
  virtual void SetRightAngle(double aValue) = 0;
};

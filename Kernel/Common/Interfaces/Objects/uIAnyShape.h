// The shape of a free outline, held as SVG path text in kernel lengths.
#pragma once

#include <string>

#include "Interfaces/Objects/uIShape.h"

class IAnyShape : public virtual IShape {
 public:
  virtual std::string GetPath() const = 0;
  // Fires OnChange when the text changes.
  virtual void SetPath(const std::string& aPath) = 0;
};

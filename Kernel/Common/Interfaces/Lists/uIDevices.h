// The device repository: the cutting machines of the input, by id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Interfaces/Events/uIDeviceChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IDevice;

class IDevices : public IKvRepository<IDevice, IDeviceChangeEvent>, public IKvUpdateBracket {
 public:
  // A new, empty device with a temporary id; not added.
  virtual std::shared_ptr<IDevice> CreateDevice() = 0;

  // The held device that duplicates aDevice: every technical setting equal scores 2, the title and the costs
  // equal too score one more; the best score of at least 2 wins, the earlier one on ties. With aByTitle only
  // devices named like aDevice, or like the numbered titles FindUniqueName hands out ("Saw", "Saw 1", ...), are
  // looked at. nullptr when none.
  virtual std::shared_ptr<IDevice> FindDuplicate(const std::shared_ptr<IDevice>& aDevice, bool aByTitle) const = 0;
  // The first held device with exactly this title, or nullptr.
  virtual std::shared_ptr<IDevice> FindByTitle(const std::string& aTitle) const = 0;
  // aTitle when no held device has it, else the first of "aTitle 1", "aTitle 2", ... that is free.
  virtual std::string FindUniqueName(const std::string& aTitle) const = 0;
  // False when a held device other than aExcept has the title.
  virtual bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IDevice>& aExcept) const = 0;
  // Whether aDevice's title is free of the others'; when it is not and aFix is set, the device is renamed to
  // FindUniqueName of its title (the result stays false).
  virtual bool CheckUniqueName(const std::shared_ptr<IDevice>& aDevice, bool aFix) = 0;
};

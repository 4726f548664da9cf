// The device repositories: the base with its events, update bracket and title searches, and the in-memory
// repository that numbers its devices.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Lists/uIDevices.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Model/Events/uDeviceChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

// Compile-time settings that shape TKvRepository for devices, including the item event raised with
// a device as its argument.
struct TDevicesTraits {
  using TInterface = IDevices;
  using TItem = IDevice;
  using TItemEvent = TDeviceChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  // Goes with the four bracket overrides in TDevicesBase, which need the template's bracket.
  static constexpr bool HasBracket = true;
  static constexpr std::string_view TakenIdMessage = "Device already exists!";
};

class TDevicesBase : public TKvRepository<TDevicesTraits> {
 public:
  std::shared_ptr<IDevice> CreateDevice() override;

  // This and the next three overrides only forward: the bracket's state and its change event live
  // in the template, not in this class.
  INotifyEvent& GetOnChange() override { return BracketOnChange(); }
  void BeginUpdate() override { BracketBegin(); }
  void EndUpdate() override { BracketEnd(); }
  bool IsUpdating() const override { return BracketOpen(); }

  std::shared_ptr<IDevice> FindDuplicate(const std::shared_ptr<IDevice>& aDevice, bool aByTitle) const override;
  std::shared_ptr<IDevice> FindByTitle(const std::string& aTitle) const override;
  std::string FindUniqueName(const std::string& aTitle) const override;
  bool CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IDevice>& aExcept) const override;
  // The only one of the title methods here that can alter a device.
  bool CheckUniqueName(const std::shared_ptr<IDevice>& aDevice, bool aFix) override;
};

// Needs no code of its own: TDevicesBase brings creation and title rules, TKvMemoryRepository the
// in-memory storage.
class TDevicesMemory : public TKvMemoryRepository<TDevicesBase> {};

// The project data of the process as the model objects, the loaders and the algorithm families see it: the
// repositories they look items up in by id, and whether the data is being torn down. The kernel data module is that
// data; it installs the source through which the units below it find the process's module.
#pragma once

#include <atomic>
#include <memory>

class IBands;
class IDevices;
class IMaterials;
class ISheets;

class IKvProjectData {
 public:
  virtual ~IKvProjectData() = default;

  virtual const std::shared_ptr<IDevices>& Devices() const = 0;
  virtual const std::shared_ptr<IMaterials>& Materials() const = 0;
  virtual const std::shared_ptr<IBands>& Bands() const = 0;
  // The stock as far as it is read.
  virtual const std::shared_ptr<ISheets>& Sheets() const = 0;
  // True from the start of destruction: model objects that report to their owners skip that work then.
  virtual bool IsDestroying() const = 0;
};

// Gives the process's project data, nullptr while there is none.
using TKvProjectDataSource = IKvProjectData* (*)();

namespace KvProjectDataDetail {
inline std::atomic<TKvProjectDataSource> theSource{nullptr};
}  // namespace KvProjectDataDetail

// Installed by the kernel data module when one is created; the same source every time.
inline void SetKvProjectDataSource(TKvProjectDataSource aSource) { KvProjectDataDetail::theSource.store(aSource); }

// The process's project data; nullptr while there is none.
inline IKvProjectData* KvProjectData() {
  const TKvProjectDataSource lSource = KvProjectDataDetail::theSource.load();
  return lSource != nullptr ? lSource() : nullptr;
}

// How the process chooses the algorithm family of a material or a stock sheet, as the families ask it (to find the
// materials and sheets that are theirs) without reaching the data module that makes the choice. The data module
// installs the one selection when the kernel's driver is linked in, before the program's main runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class IMaterial;
class ISheet;

class IKvAlgorithmSelection {
 public:
  virtual ~IKvAlgorithmSelection() = default;

  // The algorithm the material itself asks for; true with aName set when it asks for one, false with aName empty.
  virtual bool ExplicitAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial, std::string& aName) const = 0;
  // The algorithm for the material, and the one for the stock sheet (which may differ by the sheet's defects and
  // edge distances).
  virtual std::string MaterialAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial) const = 0;
  virtual std::string SheetAlgorithmName(const std::shared_ptr<ISheet>& aSheet) const = 0;
  // The minimum edge distance that applies: the first of the three candidates that is 0 or more, else 0.
  virtual std::int32_t MinEdgeDistance(std::int32_t aFirst, std::int32_t aSecond, std::int32_t aThird) const = 0;
};

namespace KvAlgorithmSelectionDetail {
inline std::atomic<const IKvAlgorithmSelection*> theSelection{nullptr};
}  // namespace KvAlgorithmSelectionDetail

inline void SetKvAlgorithmSelection(const IKvAlgorithmSelection* aSelection) {
  KvAlgorithmSelectionDetail::theSelection.store(aSelection);
}

// The installed selection; std::logic_error when none is (no data module linked in).
inline const IKvAlgorithmSelection& KvAlgorithmSelection() {
  const IKvAlgorithmSelection* lSelection = KvAlgorithmSelectionDetail::theSelection.load();
  if (lSelection == nullptr) throw std::logic_error("No algorithm selection is installed");
  return *lSelection;
}

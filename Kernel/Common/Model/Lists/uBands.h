// The edge band (veneer) repositories: the base with its events and title searches, and the in-memory
// repository that numbers its bands.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Objects/uIBand.h"
#include "Model/Events/uBandChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

// Compile-time settings for TKvRepository: the types it works with, whether it has an update
// bracket, and the text for an id that is already taken.
struct TBandsTraits {
  using TInterface = IBands;
  using TItem = IBand;
  using TItemEvent = TBandChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  // TBandsBase accordingly declares no BeginUpdate or EndUpdate, unlike the device repository.
  static constexpr bool HasBracket = false;
  static constexpr std::string_view TakenIdMessage = "Band already exists!";
};

class TBandsBase : public TKvRepository<TBandsTraits> {
 public:
  std::shared_ptr<IBand> CreateBand() override;

  std::shared_ptr<IBand> FindDuplicate(const std::shared_ptr<IBand>& aBand, bool aByTitle) const override;
  std::shared_ptr<IBand> FindByTitle(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const override;
  std::string FindUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const override;
  // Only reads: it skips the band that is the same object as aExcept, so an equal copy of that
  // band would still clash.
  bool CheckUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness,
                       const std::shared_ptr<IBand>& aExcept) const override;
  // Not const, and it may change the band's title when aFix is set.
  bool CheckUniqueName(const std::shared_ptr<IBand>& aBand, bool aFix) override;
};

// Keeps no band history.
class TBandsMemory : public TKvMemoryRepository<TBandsBase> {
 public:
  // This override and the two below throw ENotSupportedException whatever the arguments, so code
  // working through IBands must be ready for that.
  void AddMaterialBandToHistory(const std::shared_ptr<IMaterial>& aMaterial,
                                const std::shared_ptr<IBand>& aBand) override;
  std::shared_ptr<IBands> LoadMaterialBandsFromHistory(const std::shared_ptr<IMaterial>& aMaterial,
                                                       int32_t aMaxCount) override;
  std::shared_ptr<IBands> LoadMaterialBands(const std::shared_ptr<IMaterial>& aMaterial) override;
};

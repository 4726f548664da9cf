// The material repositories: the base with its events and title searches, and the in-memory repository that
// numbers its materials.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Model/Events/uMaterialChangeEvent.h"
#include "Model/Lists/uKvRepository.h"

// Fills in the parameters that TKvRepository and TKvMemoryRepository read for materials.
struct TMaterialsTraits {
  using TInterface = IMaterials;
  using TItem = IMaterial;
  using TItemEvent = TMaterialChangeEvent;
  using TIdCounter = TKvRepositoryIdCounter;
  // Without the bracket the repository does not subscribe to the materials' change events, and an
  // add or remove fires its event at once instead of being remembered.
  static constexpr bool HasBracket = false;
  // Thrown by Add of the in-memory level when a material brings an id of 0 or more that is already
  // held.
  static constexpr std::string_view TakenIdMessage = "Material already exists!";
};

class TMaterialsBase : public TKvRepository<TMaterialsTraits> {
 public:
  std::shared_ptr<IMaterial> CreateMaterial() override;
  std::shared_ptr<IStandardSheet> CreateStandardSheet() override;

  std::shared_ptr<IMaterial> FindDuplicate(const std::shared_ptr<IMaterial>& aMaterial, bool aByTitle) const override;
  std::shared_ptr<IMaterial> FindByTitle(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                         uint32_t aThickness) const override;
  std::string FindUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                             uint32_t aThickness) const override;
  bool CheckUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth, uint32_t aThickness,
                       const std::shared_ptr<IMaterial>& aExcept) const override;
  bool CheckUniqueName(const std::shared_ptr<IMaterial>& aMaterial, bool aFix) override;
};

// Add numbers a material whose id is negative, starting at 10000000000. A material added with its
// own id 10000000005 moves the counter, so the next one numbered gets 10000000006.
class TMaterialsMemory : public TKvMemoryRepository<TMaterialsBase> {};

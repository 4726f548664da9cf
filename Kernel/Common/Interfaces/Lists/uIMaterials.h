// The material repository, by id. A material's name key is its title with its kind, width and thickness: two
// materials of the same title but another width do not clash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Interfaces/Events/uIMaterialChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IMaterial;
class IStandardSheet;

class IMaterials : public IKvRepository<IMaterial, IMaterialChangeEvent> {
 public:
  // A new, empty material with a temporary id; not added.
  virtual std::shared_ptr<IMaterial> CreateMaterial() = 0;
  // A new standard sheet, not added anywhere.
  virtual std::shared_ptr<IStandardSheet> CreateStandardSheet() = 0;

  // The held material that duplicates aMaterial (scored as for devices: technical settings 2, name and the
  // further settings one more; see IDevices::FindDuplicate), or nullptr.
  virtual std::shared_ptr<IMaterial> FindDuplicate(const std::shared_ptr<IMaterial>& aMaterial,
                                                   bool aByTitle) const = 0;
  // The first held material with this name key, or nullptr.
  virtual std::shared_ptr<IMaterial> FindByTitle(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                                 uint32_t aThickness) const = 0;
  // aTitle when the name key is free, else the first free of "aTitle 1", "aTitle 2", ...
  virtual std::string FindUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                     uint32_t aThickness) const = 0;
  // False when a held material other than aExcept has the name key.
  virtual bool CheckUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth, uint32_t aThickness,
                               const std::shared_ptr<IMaterial>& aExcept) const = 0;
  // Whether aMaterial's name key is free of the others'; when not and aFix is set, the material is renamed to
  // FindUniqueName of its key (the result stays false).
  virtual bool CheckUniqueName(const std::shared_ptr<IMaterial>& aMaterial, bool aFix) = 0;
};

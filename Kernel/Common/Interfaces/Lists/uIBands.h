// The edge band (veneer) repository, by id. A band's name key is its title with its width and thickness.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Interfaces/Events/uIBandChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IBand;
class IMaterial;

class IBands : public IKvRepository<IBand, IBandChangeEvent> {
 public:
  // A new, empty band with a temporary id; not added.
  virtual std::shared_ptr<IBand> CreateBand() = 0;

  // The band history of a material (the bands last used on it). No repository of this system keeps one: in
  // memory the first two fail with ENotSupportedException "History is not supported!", the last with
  // "Not supported!".
  virtual void AddMaterialBandToHistory(const std::shared_ptr<IMaterial>& aMaterial,
                                        const std::shared_ptr<IBand>& aBand) = 0;
  virtual std::shared_ptr<IBands> LoadMaterialBandsFromHistory(const std::shared_ptr<IMaterial>& aMaterial,
                                                               int32_t aMaxCount) = 0;
  virtual std::shared_ptr<IBands> LoadMaterialBands(const std::shared_ptr<IMaterial>& aMaterial) = 0;

  // The held band whose width, maximum material thickness, thickness and surplus equal aBand's (with aByTitle
  // only among the bands named like it or like the numbered titles of FindUniqueName), the one with the same
  // title first; nullptr when none.
  virtual std::shared_ptr<IBand> FindDuplicate(const std::shared_ptr<IBand>& aBand, bool aByTitle) const = 0;
  virtual std::shared_ptr<IBand> FindByTitle(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const = 0;
  virtual std::string FindUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) const = 0;
  virtual bool CheckUniqueName(const std::string& aTitle, uint32_t aWidth, uint32_t aThickness,
                               const std::shared_ptr<IBand>& aExcept) const = 0;
  virtual bool CheckUniqueName(const std::shared_ptr<IBand>& aBand, bool aFix) = 0;
};

// An edge band (veneer) that can be glued onto the edges of a piece. Lengths in hundredths of a millimetre.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

class IBand : public virtual IKvObject {
 public:
  // A changed id fires OnIdChange (sender, new id, old id) and no OnChange.
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual std::uint32_t GetWidth() const = 0;
  virtual void SetWidth(std::uint32_t aValue) = 0;
  // The thickest material the band covers.
  virtual std::uint32_t GetMaxMaterialThickness() const = 0;
  virtual void SetMaxMaterialThickness(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetThickness() const = 0;
  virtual void SetThickness(std::uint32_t aValue) = 0;
  // The surplus added to a piece for the band.
  virtual std::uint32_t GetSurplus() const = 0;
  virtual void SetSurplus(std::uint32_t aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;

  // A copy with a new temporary id and events without subscribers.
  virtual std::shared_ptr<IBand> Clone() const = 0;
  // Takes over every setting of aOther but its id, firing OnChange at most once.
  virtual void Assign(const IBand& aOther) = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;

  // Preview colour: -1 none, -2 random, otherwise 0xRRGGBB.
  virtual std::int32_t GetPreviewColor() const = 0;
  virtual void SetPreviewColor(std::int32_t aValue) = 0;
};

// A template: a titled, described set of formats kept in a format repository of its own, so that a ready-made
// list of pieces can be stored and reused. The additions, removals and changes of its formats come out as the
// template's own format events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIFormatChangeEvent.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

class IFormats;

// Title and description setters of an equal text do nothing; a change fires OnChange (once at the outermost
// EndUpdate while the update lock is held); a changed id fires OnIdChange only. Changes of the formats do not
// fire OnChange.
class ITemplate : public virtual IKvObject {
 public:
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual std::string GetDescription() const = 0;
  virtual void SetDescription(const std::string& aValue) = 0;
  // The template's own in-memory format repository.
  virtual std::shared_ptr<IFormats> GetFormats() const = 0;
  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;
  // (template, format, position) when a format was added to the repository, removed from it, or changed (its
  // current position).
  virtual IFormatChangeEvent& GetOnFormatAdded() = 0;
  virtual IFormatChangeEvent& GetOnFormatRemoved() = 0;
  virtual IFormatChangeEvent& GetOnFormatChanged() = 0;
  // Takes over title and description through the setters, and copies of aOther's formats (with new ids) in place
  // of its own, inside one update lock.
  virtual void Assign(const ITemplate& aOther) = 0;
  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
};

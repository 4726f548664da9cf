// A standard sheet: a catalogue size in which a material is bought (title, length, width, grain, edging per side).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

class IRectangle;

// Lengths in hundredths of a millimetre. Setters of an equal value do nothing; a change fires OnChange (once at
// the outermost EndUpdate while the update lock is held); a changed id fires OnIdChange only.
class IStandardSheet : public virtual IKvObject {
 public:
  virtual int64_t GetId() const = 0;
  virtual void SetId(int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual uint32_t GetLength() const = 0;
  virtual void SetLength(uint32_t aValue) = 0;
  virtual uint32_t GetWidth() const = 0;
  virtual void SetWidth(uint32_t aValue) = 0;
  virtual TOrnament GetOrnament() const = 0;
  virtual void SetOrnament(TOrnament aValue) = 0;
  // The edging width on each side; owned by the sheet, a change of it is a change of the sheet.
  virtual std::shared_ptr<IRectangle> GetEdging() const = 0;
  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;

  // Takes over title, sizes, grain and edging (never the id), firing OnChange at most once.
  virtual void Assign(const IStandardSheet& aOther) = 0;
  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without an open BeginUpdate.
  virtual void EndUpdate() = 0;
};

// The format (piece) repository, by id: totals, the formats of one project, and the searches by content and
// size.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Base/uICommon.h"
#include "Interfaces/Events/uIFormatChangeEvent.h"
#include "Interfaces/Lists/uIKvRepository.h"

class IFormat;
class IMaterial;
class IProject;

class IFormats : public IKvRepository<IFormat, IFormatChangeEvent>, public IKvUpdateBracket {
 public:
  using IKvRepository<IFormat, IFormatChangeEvent>::IndexOf;

  // A new, empty format with a temporary id; not added.
  virtual std::shared_ptr<IFormat> CreateFormat() = 0;

  // The largest format length, 0 when empty.
  virtual int32_t CalcMaxLength() const = 0;
  virtual int32_t TotalQuantity() const = 0;
  // The sum of quantity x total field.
  virtual int64_t TotalArea() const = 0;

  // A flag for the repository's users; the repository itself does not act on it.
  virtual bool GetLoading() const = 0;
  virtual void SetLoading(bool aValue) = 0;

  // A new in-memory repository with the formats of the project: those the project records, taken from this
  // repository, when the project reports itself loaded; else whatever LoadByProject(aProject, target) gives.
  virtual std::shared_ptr<IFormats> GetByProject(const std::shared_ptr<IProject>& aProject) = 0;
  // Takes out (with notification, from the last position down) every format whose project is aProject.
  virtual void UnloadByProject(const std::shared_ptr<IProject>& aProject) = 0;
  // Takes the format out; a format that is not held fails with the index error.
  virtual void UnloadFormat(const std::shared_ptr<IFormat>& aFormat) = 0;
  // Reads the formats of a project (nullptr: the formats without project) into aTarget, or into this
  // repository. In memory both fail with "Does not make sense!"; the input's repository reads nothing.
  virtual void LoadByProject(const std::shared_ptr<IProject>& aProject, const std::shared_ptr<IFormats>& aTarget) = 0;
  virtual void LoadByProject(const std::shared_ptr<IProject>& aProject) = 0;
  // Deletes every held format (last first), then adds a copy of each of aOther's formats, without project and
  // with new ids from this repository's counter.
  virtual void Assign(const IFormats& aOther) = 0;
  // Deletes every held format, last first.
  virtual void Clear() = 0;

  // The position of the first held format (other than the one with id aExcludeId) that describes the same piece
  // as aFormat, as it lies (aRotated false) or turned by 90 degrees (aRotated true); -1 when none. Every compared
  // format must have a material. aRotated is written only on a match.
  virtual int32_t IndexOf(const std::shared_ptr<IFormat>& aFormat, int64_t aExcludeId, bool& aRotated) const = 0;
  // Among the formats of aMaterial whose ids are in aIds (sorted ascending), the one of the highest effective
  // priority whose total size is aLength x aWidth with grain aOrnament allowed, as it lies or turned; its
  // position in this repository, -1 when none. On a match aRotated tells whether it is turned and aPosition
  // holds the index of its id in aIds.
  virtual int32_t IndexOf(std::span<const int64_t> aIds, const std::shared_ptr<IMaterial>& aMaterial, int32_t aLength,
                          int32_t aWidth, TOrnament aOrnament, bool& aRotated, int32_t& aPosition) const = 0;
  // The first held format without shape of size aLength x aWidth (aRotated false) or aWidth x aLength (true).
  virtual std::shared_ptr<IFormat> Find(int32_t aLength, int32_t aWidth, bool& aRotated) const = 0;
};

// A project: a titled group of formats with a priority, dates and a state, and running statistics over its
// formats (pieces wanted and produced, their area on sheet material and length on bar material, the number of
// materials they use). The project does not own its formats; each format reports to its project.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvEnumInfo.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

class IFormat;
class IFormats;

KV_DECLARE_ENUM(TProjectState, prsNew, prsReady, prsPending, prsDone, prsCanceled, prsDeleted);

// Dates are days since 30 December 1899 (the fraction being the time of day). Setters of an equal value do
// nothing; a change fires OnChange (once at the outermost EndUpdate while the update lock is held); a changed id
// fires OnIdChange only. Loading and Loaded fire nothing.
class IProject : public virtual IKvObject {
 public:
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  virtual std::string GetDescription() const = 0;
  virtual void SetDescription(const std::string& aValue) = 0;
  // prpDefault lets the target date decide.
  virtual TProjectPriority GetPriority() const = 0;
  virtual void SetPriority(TProjectPriority aValue) = 0;
  virtual double GetCreateDate() const = 0;
  virtual void SetCreateDate(double aValue) = 0;
  virtual double GetTargetDate() const = 0;
  virtual void SetTargetDate(double aValue) = 0;
  virtual TProjectState GetState() const = 0;
  virtual void SetState(TProjectState aValue) = 0;

  // The statistics, kept up to date by the format operations below (outside loading).
  // Sum of the formats' quantities.
  virtual std::int32_t GetPieceCount() const = 0;
  virtual void SetPieceCount(std::int32_t aValue) = 0;
  // Sum of quantity x total field over the formats on sheet material (mk2D).
  virtual std::int64_t GetPieceField2D() const = 0;
  virtual void SetPieceField2D(std::int64_t aValue) = 0;
  // Sum of quantity x total length over the formats on bar material.
  virtual std::int64_t GetPieceLength1D() const = 0;
  virtual void SetPieceLength1D(std::int64_t aValue) = 0;
  // The same three with the processed quantities.
  virtual std::int32_t GetProcessedCount() const = 0;
  virtual void SetProcessedCount(std::int32_t aValue) = 0;
  virtual std::int64_t GetProcessedField2D() const = 0;
  virtual void SetProcessedField2D(std::int64_t aValue) = 0;
  virtual std::int64_t GetProcessedLength1D() const = 0;
  virtual void SetProcessedLength1D(std::int64_t aValue) = 0;
  // Number of materials the formats use.
  virtual std::int32_t GetMaterialGroupCount() const = 0;
  virtual void SetMaterialGroupCount(std::int32_t aValue) = 0;
  // While set, format additions, removals and changes keep the per-format records and material counters but
  // leave the sums, the material group count and OnChange alone; UpdateStats afterwards brings the sums up to
  // date.
  virtual bool GetLoading() const = 0;
  virtual void SetLoading(bool aValue) = 0;
  // The project's formats are loaded into the format repository.
  virtual bool GetLoaded() const = 0;
  virtual void SetLoaded(bool aValue) = 0;

  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;

  // A copy with a new temporary id, the same title, description, priority, dates and state, and empty
  // statistics.
  virtual std::shared_ptr<IProject> Clone() const = 0;
  // Takes over title, description, priority, dates and state through the setters inside one update lock.
  virtual void Assign(const IProject& aOther) = 0;
  // Recomputes the sums from the formats that aFormats holds under the recorded ids, then fires OnChange. Every
  // recorded id must be held by aFormats.
  virtual void UpdateStats(IFormats& aFormats) = 0;
  // Called by a format that joins the project. An id already recorded raises EListError ("Duplicates not
  // allowed") and changes nothing.
  virtual void FormatAdded(const IFormat& aFormat) = 0;
  // Called by a format that leaves the project (also from its destructor). An id never recorded raises
  // EListError ("Item not found") and changes nothing.
  virtual void FormatRemoved(const IFormat& aFormat) = 0;
  // Called by a format after a change: its old contribution is taken off and the new one added. An id never
  // recorded raises as FormatRemoved.
  virtual void FormatChanged(const IFormat& aFormat) = 0;
  // Moves the record of aOldId to aNewId. An old id never recorded or a new id already recorded raises
  // EListError as above and changes nothing.
  virtual void FormatIdChanged(const IFormat& aFormat, std::int64_t aNewId, std::int64_t aOldId) = 0;
  // Adds this project's formats to aTarget: with aScan every format of aSource whose project is this project, in
  // aSource's order; else the formats aSource holds under the recorded ids.
  virtual void GetFormats(IFormats& aTarget, IFormats& aSource, bool aScan) = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
};

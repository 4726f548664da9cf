// The page of a used sheet: how its layout goes to the cutting plotter. Keeps the layout cuts and derives the
// plotter cuts from them (turned, mirrored and put into machine order), and converts points between layout and
// plotter coordinates.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uICommon.h"
#include "Interfaces/Objects/uIDevice.h"

class IPlotterInfo;
class TCuts;
class TZrBinaryStream;

KV_DECLARE_ENUM(TPageStatus, sPlotted, sSaved);
// A set of TPageStatus, bit n for ordinal n.
using TPageStatuses = std::uint8_t;

constexpr TPageStatuses PageStatusBit(TPageStatus aStatus) { return static_cast<TPageStatuses>(1u << aStatus); }

struct TPagePoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPagePoint&, const TPagePoint&) = default;
};

class TPageData {
 public:
  // Index -1, rotation 0, no mirror or status, empty cut lists, a new default plotter description, kerf, sheet
  // size and edging 0.
  TPageData();
  // Index -1; everything else copied, the cut lists and the plotter description as copies of their own.
  TPageData(const TPageData& aOther);
  TPageData& operator=(const TPageData&) = delete;
  ~TPageData();

  // Takes over everything but the index; the plotter description is assigned, not shared.
  void Assign(const TPageData& aOther);
  // Rotation 0, no mirror or status, both cut lists empty, kerf, size and edging 0; the index and the plotter
  // description stay.
  void Clear();

  std::int32_t GetIndex() const { return theIndex; }
  void SetIndex(std::int32_t aValue) { theIndex = aValue; }
  std::int32_t GetRotation() const { return theRotation; }
  // Degrees (0, 90, 180, 270); a change regenerates the plotter cuts.
  void SetRotation(std::int32_t aValue);
  TMirrors GetMirror() const { return theMirror; }
  void SetMirror(TMirrors aValue);
  TPageStatuses GetStatus() const { return theStatus; }
  void SetStatus(TPageStatuses aValue) { theStatus = aValue; }

  // The layout cuts as the algorithm laid them out.
  const TCuts& GetTrueOrigCuts() const { return *theTrueOrigCuts; }
  // The plotter cuts: the layout cuts in the plotter's axes and order.
  TCuts& GetCuts() { return *theCuts; }
  const TCuts& GetCuts() const { return *theCuts; }
  // With a list: the layout cuts become a copy of it and the plotter cuts are regenerated; with nullptr both lists
  // are emptied. A failure of the cut ordering passes on (the plotter cuts are then empty).
  void SetCuts(const TCuts* aValue);

  const std::shared_ptr<IPlotterInfo>& GetPlotterInfo() const { return thePlotterInfo; }
  // Shares the description (not copied) and regenerates; nullptr is refused with EArgumentNilException.
  void SetPlotterInfo(const std::shared_ptr<IPlotterInfo>& aValue);

  std::int32_t GetKerf() const { return theKerf; }
  void SetKerf(std::int32_t aValue) { theKerf = aValue; }
  std::int32_t GetSheetLength() const { return theSheetLength; }
  void SetSheetLength(std::int32_t aValue) { theSheetLength = aValue; }
  std::int32_t GetSheetWidth() const { return theSheetWidth; }
  void SetSheetWidth(std::int32_t aValue) { theSheetWidth = aValue; }
  std::int32_t GetSheetEdgingLeft() const { return theSheetEdgingLeft; }
  void SetSheetEdgingLeft(std::int32_t aValue) { theSheetEdgingLeft = aValue; }
  std::int32_t GetSheetEdgingTop() const { return theSheetEdgingTop; }
  void SetSheetEdgingTop(std::int32_t aValue) { theSheetEdgingTop = aValue; }
  std::int32_t GetSheetEdgingRight() const { return theSheetEdgingRight; }
  void SetSheetEdgingRight(std::int32_t aValue) { theSheetEdgingRight = aValue; }
  std::int32_t GetSheetEdgingBottom() const { return theSheetEdgingBottom; }
  void SetSheetEdgingBottom(std::int32_t aValue) { theSheetEdgingBottom = aValue; }

  // The plotter's default turn and mirror combined with the page's own and with the plotter's axes; the rotation
  // in [0, 360).
  void GetEffectiveModificator(std::int32_t& aRotation, TMirrors& aMirror) const;
  // Layout point to plotter coordinates and back; "TPageData.CalcPoint - wrong angle!" and
  // "TPageData.UnCalcPoint - wrong angle!" for an effective rotation that is not a quarter turn.
  void CalcPoint(std::int32_t& aX, std::int32_t& aY) const;
  void UnCalcPoint(std::int32_t& aX, std::int32_t& aY) const;
  void CalcPointF(double& aX, double& aY) const;
  void UnCalcPointF(double& aX, double& aY) const;
  // Where the plotter's origin lies on the layout.
  void GetOriginPoint(std::int32_t& aX, std::int32_t& aY) const;
  // The signs (+1 or -1) of the plotter's axes on the layout; "TPageData.GetDirection - wrong angle!".
  TPagePoint GetDirection() const;

  // Module version 65. Load knows the layouts down to version 5, clears sSaved and keeps the stored plotter cuts.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream);

 private:
  void Regenerate();
  template <typename T>
  void Transform(T& aX, T& aY, bool aInverse, const char* aMessage) const;

  std::int32_t theIndex = -1;
  std::int32_t theRotation = 0;
  TMirrors theMirror = 0;
  TPageStatuses theStatus = 0;
  std::unique_ptr<TCuts> theTrueOrigCuts;
  std::unique_ptr<TCuts> theCuts;
  std::shared_ptr<IPlotterInfo> thePlotterInfo;
  std::int32_t theKerf = 0;
  std::int32_t theSheetLength = 0;
  std::int32_t theSheetWidth = 0;
  std::int32_t theSheetEdgingLeft = 0;
  std::int32_t theSheetEdgingTop = 0;
  std::int32_t theSheetEdgingRight = 0;
  std::int32_t theSheetEdgingBottom = 0;
};

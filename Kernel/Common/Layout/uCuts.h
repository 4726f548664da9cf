// The cuts of one used sheet or page: straight or curved knife paths on the stock sheet, kept in cutting order,
// cleaned up, put into the plotter's order, turned and mirrored for the plotter, and saved in binary form.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIPlotterInfo.h"
#include "uZrIndexedList.h"

class TZrBinaryStream;

KV_DECLARE_ENUM(TCutKind, ckLine, ckCurve);

// One knife path from the start (Pos) to the target (Tar); a curve is the cubic Bezier through the first control
// point (PosXp, PosYp) and the second (TarXp, TarYp), in that order. Lines keep their control points at 0.
class TCut {
 public:
  // A line with all points 0 and no shift.
  explicit TCut(std::int32_t aId) : theId(aId) {}
  // Every field of aOther under the identifier aId.
  TCut(std::int32_t aId, const TCut& aOther);
  TCut(const TCut&) = delete;
  TCut& operator=(const TCut&) = delete;

  // Every field but the identifier.
  void Assign(const TCut& aOther);
  // Euclidean length of a line, arc length of a curve, 0 for an unknown kind.
  double CalcLength() const;

  std::int32_t GetId() const { return theId; }
  TCutKind GetKind() const { return theKind; }
  void SetKind(TCutKind aValue) { theKind = aValue; }
  std::int32_t GetPosX() const { return thePosX; }
  void SetPosX(std::int32_t aValue) { thePosX = aValue; }
  std::int32_t GetPosY() const { return thePosY; }
  void SetPosY(std::int32_t aValue) { thePosY = aValue; }
  std::int32_t GetTarX() const { return theTarX; }
  void SetTarX(std::int32_t aValue) { theTarX = aValue; }
  std::int32_t GetTarY() const { return theTarY; }
  void SetTarY(std::int32_t aValue) { theTarY = aValue; }
  std::int32_t GetPosXp() const { return thePosXp; }
  void SetPosXp(std::int32_t aValue) { thePosXp = aValue; }
  std::int32_t GetPosYp() const { return thePosYp; }
  void SetPosYp(std::int32_t aValue) { thePosYp = aValue; }
  std::int32_t GetTarXp() const { return theTarXp; }
  void SetTarXp(std::int32_t aValue) { theTarXp = aValue; }
  std::int32_t GetTarYp() const { return theTarYp; }
  void SetTarYp(std::int32_t aValue) { theTarYp = aValue; }
  // The machine must shift the stock by ShiftDistance before this cut.
  bool GetNeedShift() const { return theNeedShift; }
  void SetNeedShift(bool aValue) { theNeedShift = aValue; }
  std::int32_t GetShiftDistance() const { return theShiftDistance; }
  void SetShiftDistance(std::int32_t aValue) { theShiftDistance = aValue; }

  // Sets the start and the target of a line in one go.
  void SetLine(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY);
  bool IsLine() const { return theKind == ckLine; }
  // A line of equal x at both ends (a single point counts as vertical too).
  bool IsVertical() const { return theKind == ckLine && thePosX == theTarX; }
  bool IsHorizontal() const { return theKind == ckLine && thePosY == theTarY; }
  // Runs the cut the other way: start and target exchange, and so do a curve's control points, so that the curve
  // keeps its shape.
  void Reverse();

 private:
  const std::int32_t theId;
  TCutKind theKind = ckLine;
  std::int32_t thePosX = 0;
  std::int32_t thePosY = 0;
  std::int32_t theTarX = 0;
  std::int32_t theTarY = 0;
  std::int32_t thePosXp = 0;
  std::int32_t thePosYp = 0;
  std::int32_t theTarXp = 0;
  std::int32_t theTarYp = 0;
  bool theNeedShift = false;
  std::int32_t theShiftDistance = 0;
};

// The ordered cuts of one layout; owns its cuts. Identifiers are unique within the list.
class TCuts {
 public:
  // Empty, counter 0, both flags true.
  TCuts() = default;
  // aOther's counter, flags and a copy of every cut under the same identifier, in the same order.
  explicit TCuts(const TCuts& aOther);
  TCuts& operator=(const TCuts&) = delete;

  // Clear, then as the copy constructor.
  void Assign(const TCuts& aOther);
  // Frees every cut; both flags true, counter 0.
  void Clear();

  std::int32_t Count() const { return theList.Count(); }
  // EArgumentOutOfRangeException "List index out of bounds (%d)" outside 0..Count()-1.
  TCut* GetIndex(std::int32_t aIdx) const;
  TCut* operator[](std::int32_t aIdx) const { return GetIndex(aIdx); }

  // Appends a new line cut. A negative or already used aId gives the cut the counter's value instead; the counter
  // then becomes the identifier used + 1 when that was above the counter, else grows by one.
  TCut* Add(std::int32_t aId);
  // Removes the cut with that identifier; an identifier not in the list raises the list's index error.
  void Delete(std::int32_t aId);
  void DeleteIndex(std::int32_t aIdx);
  // Position of the cut with that identifier, or -1.
  std::int32_t IndexById(std::int32_t aId) const;
  // Position of the first cut whose start and target are exactly these points (same orientation, any kind), or -1.
  std::int32_t IndexOfLine(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY) const;

  // The binary form, always as module version 65. Load clears the list first and accepts the older layouts
  // (5-12, 20-65; older coordinates were stored in tenths of a millimetre and are converted); any other version
  // raises "Wrong module version!". A load that fails leaves the list empty.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream);

  // Frees the line cuts on or outside the sheet border. Needs CanOptimize (assertion failure otherwise).
  void RemoveInvalid(std::int32_t aLength, std::int32_t aWidth);
  // Frees every later line cut with exactly the start and target of an earlier one. Needs CanOptimize.
  void RemoveDuplicates();
  // Puts the cuts into the order in which the plotter runs them: guillotine order (by strips and cut depth) when
  // the plotter runs full cuts only, else nearest neighbour. Nothing happens with fewer than two cuts or without
  // CanOptimize. A failure of the guillotine order ("Max cut depth exceeded!", a curved or slanted cut, an unknown
  // strip direction) leaves the list as it was and is raised to the caller.
  void Optimize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aEdgingLeft, std::int32_t aEdgingTop,
                std::int32_t aEdgingRight, std::int32_t aEdgingBottom, std::int32_t aKerf,
                const IPlotterInfo& aPlotterInfo);
  // Turns every point by a multiple of 90 degrees on a sheet of aLength x aWidth (before the turn); other angles
  // raise "TCuts.Rotate - wrong angle!" when the list holds a cut.
  void Rotate(std::int32_t aAngle, std::int32_t aLength, std::int32_t aWidth);
  // Mirrors every point; aLength x aWidth is the sheet before aRotation, so 90 and 270 exchange them first.
  void Mirror(TMirrors aMirror, std::int32_t aRotation, std::int32_t aLength, std::int32_t aWidth);

  // The clean-up and ordering operations may change the cuts; false for algorithms whose order is final.
  bool GetCanOptimize() const { return theCanOptimize; }
  void SetCanOptimize(bool aValue) { theCanOptimize = aValue; }
  // The cuts may be discarded and computed again by the sheet's algorithm.
  bool GetCanRegenerate() const { return theCanRegenerate; }
  void SetCanRegenerate(bool aValue) { theCanRegenerate = aValue; }
  // The next identifier to hand out.
  std::int32_t GetCurrentId() const { return theCurrentId; }

 private:
  struct TRegion;

  using TList = TZrIndexedList<std::unique_ptr<TCut>>;

  void EraseAt(std::int32_t aIdx);
  void LoadLines(TZrBinaryStream& aStream, bool aYFirst, bool aNeedShift);
  void LoadCuts(TZrBinaryStream& aStream, std::uint16_t aVersion);
  void OrderGuillotine(std::int32_t aLength, std::int32_t aWidth, std::int32_t aEdgingLeft, std::int32_t aEdgingTop,
                       std::int32_t aEdgingRight, std::int32_t aEdgingBottom, std::int32_t aKerf,
                       const IPlotterInfo& aPlotterInfo);
  void SplitRegion(const TRegion& aRegion, const IPlotterInfo& aPlotterInfo, std::vector<bool>& aTaken,
                   std::vector<std::size_t>& aOrder) const;
  void OrientFromOrigin();
  void MergeTouchingCuts();
  void OrderNearestNeighbour(bool aTwoDimensionMoves);
  // The error of the first cut that is a curve or a slanted line, which guillotine cutting cannot run.
  void CheckStraightAxisParallel() const;

  TList theList;
  std::unordered_set<std::int32_t> theIds;
  std::int32_t theCurrentId = 0;
  bool theCanOptimize = true;
  bool theCanRegenerate = true;
};

// The length of a cut: 0 for no cut, the distance from start to target for a line, the arc length for a curve
// (adaptive Simpson on the speed of the cubic, to about one length unit), 0 for any other kind.
double CalcCutLength(const TCut* aCut);

// The same-stock groups of a task as the "ostra" adapter learns them from the demand: per group id its members in
// the original and in the current demand with their value and credit, whether grouping is active, and the
// metadata each input piece gets from them.
#pragma once

#include <cstdint>
#include <map>
#include <span>

class IMaterial;
class TKvAlgorithmPiece;
class TKvAlgorithmPieces;
class TKvOstraPiece;
struct TKvAlgorithmDemandItem;

struct TOstraSameStockGroupContext {
  // The group index, -1 until a piece meets the group.
  std::int32_t Index = -1;
  std::int32_t MemberCount = 0;
  std::int32_t CurrentMemberCount = 0;
  double Value = 0.0;
  double CreditSum = 0.0;
};

namespace ostra {

// What the physical members of a piece (a virtual piece's through the members of its piece group) say of their
// same-stock group: how many there are, the group id of the first, and whether some member has no group or
// another group than the first.
struct TSameStockMembers {
  std::int64_t PhysicalCount = 0;
  std::int32_t FirstId = 0;
  bool Mixed = false;
};
TSameStockMembers WalkSameStockMembers(const TKvAlgorithmPiece& aPiece);

// Adds the demand items of aMaterialId's formats with a positive count and group to the contexts of their groups
// (created as needed): member count, value and credit. "Original task demand contains a missing format." and
// "format %d: same-stock group member count exceeds Integer range." refuse the demand, and so do the group-id
// errors.
void AddOriginalSameStockDemand(std::span<const TKvAlgorithmDemandItem> aDemand, std::int64_t aMaterialId,
                                std::map<std::int32_t, TOstraSameStockGroupContext>& aContexts);

}  // namespace ostra

class TKvOstraSameStockDemand {
 public:
  // The contexts of the demand items of aMaterial's formats in aPieces' original demand, and, when grouping is
  // enabled and some group has more than one member, their members in the current demand. Raises the demand
  // errors ("Original task demand contains a missing format." and the others) and the group-id errors.
  TKvOstraSameStockDemand(const TKvAlgorithmPieces& aPieces, const IMaterial& aMaterial, bool aEnabled);

  bool IsActive() const { return theActive; }
  const std::map<std::int32_t, TOstraSameStockGroupContext>& GetContexts() const { return theContexts; }

  // Gives aPiece the metadata of its group (only while active): its physical members (a virtual piece through
  // its piece group's members) must all be of one group with more than one member; the group gets the next index
  // when this piece is the first to meet it. "Same-stock virtual wrapper mixes distinct group identities." for
  // members of several groups, "Eligible same-stock pieces exceed the current material-demand snapshot." for
  // more members than the current demand holds.
  void AssignMetadata(TKvOstraPiece& aPiece);

 private:
  void AddCurrent(const TKvAlgorithmPieces& aPieces);
  bool OfMaterial(const TKvAlgorithmPiece* aPiece) const;

  std::int64_t theMaterialId;
  bool theActive = false;
  std::int32_t theNextIndex = 0;
  std::map<std::int32_t, TOstraSameStockGroupContext> theContexts;
};

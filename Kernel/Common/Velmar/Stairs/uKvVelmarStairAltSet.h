// The keeper of the best way to re-cut a free region of a roll into reusable stairs and plain waste: each offered
// set of stairs is checked, priced as the roll's remnants after the remnant budget, and the best one is held until
// the caller takes it over.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// The worth of a roll's remnants of the given net values after the remnant budget (order of the values is free).
double PostBudgetRemnantValue(const TKvVelmarCandidate& aCandidate, std::vector<double> aValues);

class TVelmarStairAltSet {
 public:
  explicit TVelmarStairAltSet(const TKvVelmarCandidate& aCandidate);

  void Reset();
  // Prices later sets together with the candidate's remnants whose indices are not in aSourceIdx (the sources are
  // the remnants a set replaces; indices out of range are ignored).
  void UseSheetPostBudgetExcluding(const std::vector<int>& aSourceIdx);
  double AltSetValue(const std::vector<TVelmarStairWaste>& aStairs) const;
  // True for every valid set; a better one is taken over (both arguments are then emptied).
  bool Offer(std::vector<TVelmarStairWaste>& aStairs, std::vector<TVelmarRect>& aWaste);
  // Appends the runs of aStair's steps as stairs of their own; a run ends after step i when bit i of aMask is set.
  static void SplitStairByMask(const TVelmarStairWaste& aStair, unsigned aMask, std::vector<TVelmarStairWaste>& aList);
  // Offers every split of aA and aB (aB may be null) behind copies of aOthers; true when any offer was valid.
  bool ConsiderSplits(const TVelmarStairWaste& aA, const TVelmarStairWaste* aB,
                      const std::vector<TVelmarStairWaste>& aOthers, const std::vector<TVelmarRect>& aWaste,
                      bool aSplit);
  // Offers the region as stair A of the steps aA and, when aB is not empty, stair B of the steps aB, each cut back
  // to the step limits; the pieces cut off become one-step stairs where valid, plain waste otherwise.
  void Consider(const std::vector<TVelmarRect>& aA, const std::vector<TVelmarRect>& aB = {});
  // Offers the region as one stair that must cover it whole: nothing when a piece cut off would be plain waste.
  void ConsiderFullCoverage(const std::vector<TVelmarRect>& aRaw);
  // Moves the best stairs to the end of aTarget, then resets.
  void Detach(std::vector<TVelmarStairWaste>& aTarget);

  void SetBase(int aBase) { theBase = aBase; }
  void SetMaxStairs(int aMaxStairs) { theMaxStairs = aMaxStairs; }
  int Cap() const { return theCap; }
  int MaxStairs() const { return theMaxStairs; }
  bool Have() const { return theHave; }
  double Score() const { return theScore; }
  std::int64_t Area() const { return theArea; }
  int Count() const { return theCount; }
  const std::vector<TVelmarStairWaste>& Stairs() const { return theStairs; }
  const std::vector<TVelmarRect>& Waste() const { return theWaste; }
  // A test hook that sees every shape passed to Consider (B empty when absent).
  std::function<void(const std::vector<TVelmarRect>&, const std::vector<TVelmarRect>&)> OnConsider;

 private:
  bool ConsiderClipped(TVelmarStairWaste& aA, TVelmarStairWaste* aB, std::vector<TVelmarStairWaste>& aExtra,
                       std::vector<TVelmarRect>& aWaste, bool aCheckMinima, bool aSplit);

  const TKvVelmarCandidate& theCand;
  int theCap = 0;
  int theBase = 0;
  std::vector<TVelmarStairWaste> theStairs;
  std::vector<TVelmarRect> theWaste;
  double theScore = 0.0;
  std::int64_t theArea = 0;
  int theCount = 0;
  int theMaxStairs = 0;
  bool theHave = false;
  bool theUseSheetValue = false;
  std::vector<double> theSheetBaseValues;
};

/*
 * Cuts a right-aligned stair back to its step limits in three stages: trim single steps, join
 * steps that became equally long, then drop steps from the top until the rest fits. The order
 * matters, because joining and dropping change the positions from which the limits are taken.
 */
#include "Velmar/Stairs/uKvVelmarStairTrim.h"

#include "Velmar/Stairs/uKvVelmarRemnantValue.h"

namespace {

void Keep(std::vector<TVelmarRect>* aCutOff, const TVelmarRect& aPiece) {
  if (aCutOff != nullptr && aPiece.RectLength > 0 && aPiece.RectWidth > 0) aCutOff->push_back(aPiece);
}

// A bound of zero or less is not applied, and the minimum counts only when asked for.
bool Within(std::int64_t aValue, std::int64_t aMin, std::int64_t aMax, bool aCheckMinima) {
  if (aMax > 0 && aValue > aMax) return false;
  return !(aCheckMinima && aMin > 0 && aValue < aMin);
}

bool PrefixFits(const TVelmarReusableConfig& aReusable, const std::vector<TVelmarRect>& aSteps, int aCount,
                bool aCheckMinima) {
  for (int lI = 0; lI < aCount; ++lI) {
    const TVelmarRect& lStep = aSteps[static_cast<std::size_t>(lI)];
    // Limits depend on the prefix length: dropping the top step makes the one below it the new
    // top, with other limits.
    const TVelmarStepLimits lL = StairStepLimits(aReusable, StairStepPosition(lI, aCount));
    if (!Within(lStep.RectLength, lL.MinLength, lL.MaxLength, aCheckMinima)) return false;
    if (!Within(lStep.RectWidth, lL.MinWidth, lL.MaxWidth, aCheckMinima)) return false;
    if (lI > 0 && lStep.RectLength >= aSteps[static_cast<std::size_t>(lI) - 1].RectLength) return false;
  }
  return true;
}

}  // namespace

bool TrimStairToStepLimits(const TVelmarReusableConfig& aReusable, TVelmarStairWaste& aStair,
                           std::vector<TVelmarRect>* aCutOff, bool aCheckMinima) {
  if (aStair.Orientation != soRightAligned) return false;
  std::vector<TVelmarRect>& lSteps = aStair.Steps;
  bool lChanged = false;
  const int lN = static_cast<int>(lSteps.size());
  for (int lI = 0; lI < lN; ++lI) {
    TVelmarRect& lStep = lSteps[static_cast<std::size_t>(lI)];
    const int lPosition = StairStepPosition(lI, lN);
    const TVelmarStepLimits lL = StairStepLimits(aReusable, lPosition);
    if (lL.MaxLength > 0 && lStep.RectLength > lL.MaxLength) {
      const std::int64_t lOff = lStep.RectLength - lL.MaxLength;
      // Length goes from the left so that the right end stays put. With a maximum of 1000, a step
      // at X 0 of length 1200 gives up {0, Y, 200, width} and starts at X 200.
      Keep(aCutOff, {lStep.X, lStep.Y, lOff, lStep.RectWidth});
      lStep.X += lOff;
      lStep.RectLength = lL.MaxLength;
      lChanged = true;
    }
    // Only the top step (or a single one) can give up width without parting the stair.
    if (lL.MaxWidth > 0 && lStep.RectWidth > lL.MaxWidth && (lPosition == 2 || lPosition == 3)) {
      const std::int64_t lOff = lStep.RectWidth - lL.MaxWidth;
      Keep(aCutOff, {lStep.X, lStep.Y, lStep.RectLength, lOff});
      lStep.Y += lOff;
      lStep.RectWidth = lL.MaxWidth;
      lChanged = true;
    }
  }
  // Two steps capped to the same length form one rectangle; the lower one grows up to the upper
  // one's Y. Going backwards keeps the indices still to visit valid after an erase.
  for (std::size_t lI = lSteps.size(); lI-- > 1;) {
    if (lSteps[lI - 1].RectLength != lSteps[lI].RectLength) continue;
    lSteps[lI - 1].RectWidth += lSteps[lI].RectWidth;
    lSteps[lI - 1].Y = lSteps[lI].Y;
    lSteps.erase(lSteps.begin() + static_cast<std::ptrdiff_t>(lI));
    lChanged = true;
  }
  // When not even the bottom step fits, lKeep reaches 0 and the stair ends up without steps.
  int lKeep = static_cast<int>(lSteps.size());
  while (lKeep > 0 && !PrefixFits(aReusable, lSteps, lKeep, aCheckMinima)) --lKeep;
  while (static_cast<int>(lSteps.size()) > lKeep) {
    Keep(aCutOff, lSteps.back());
    lSteps.pop_back();
    lChanged = true;
  }
  return lChanged;
}

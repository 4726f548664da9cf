#include "uDvkColorFader.h"

#include <algorithm>
#include <cmath>

namespace {

double Length(double aR, double aG, double aB) { return std::sqrt(aR * aR + aG * aG + aB * aB); }

bool SameRgb(const QColor& aA, const QColor& aB) { return aA.rgb() == aB.rgb(); }

}  // namespace

TDvkColorFader::TDvkColorFader(const QColor& aColor) : theStartUpColor(aColor), theLastColor(aColor) {}

TDvkColorFader::TDvkColorFader(bool aSmooth, bool aCyclic, std::int32_t aFadeTime)
    : theSmooth(aSmooth), theCyclic(aCyclic), theFadeTime(aFadeTime) {}

void TDvkColorFader::DeleteStep(int aIndex) {
  if (aIndex >= 0 && aIndex < StepCount()) theSteps.erase(theSteps.begin() + aIndex);
  theLastStep = std::min(theLastStep, theSteps.empty() ? 0 : theSteps.size() - 1);
}

int TDvkColorFader::FindStep(std::int32_t aTime) const {
  for (std::size_t i = 0; i < theSteps.size(); ++i)
    if (theSteps[i].theTime == aTime) return static_cast<int>(i);
  return -1;
}

int TDvkColorFader::FindStep(const QColor& aColor) const {
  for (std::size_t i = 0; i < theSteps.size(); ++i)
    if (theSteps[i].theTargetColor == aColor) return static_cast<int>(i);
  return -1;
}

int TDvkColorFader::FindStep(std::int32_t aTime, const QColor& aColor) const {
  for (std::size_t i = 0; i < theSteps.size(); ++i)
    if (theSteps[i].theTime == aTime && theSteps[i].theTargetColor == aColor) return static_cast<int>(i);
  return -1;
}

void TDvkColorFader::SetCurrentColor(const QColor& aColor) {
  theLastStep = 0;
  theLastStepStart.Update();
  theStartUp = true;
  theStartUpColor = aColor;
}

QColor TDvkColorFader::StepColor(std::size_t aStep, std::int64_t aTime) const {
  const TDvkColorFadeStep& lStep = theSteps[aStep];
  if (!theSmooth || theFadeTime <= 0) return lStep.theTargetColor;
  const std::int64_t lHalf = theFadeTime / 2;
  const double lFade = theFadeTime;
  if (aTime < lHalf) {
    const std::size_t lPrevious = aStep == 0 ? theSteps.size() - 1 : aStep - 1;
    return VectorInterpolate(lStep.theTargetColor, theSteps[lPrevious].theTargetColor, aTime / lFade + 0.5);
  }
  if (aTime <= lStep.theTime - lHalf) return lStep.theTargetColor;
  if (aStep + 1 == theSteps.size() && !theCyclic) return lStep.theTargetColor;
  const std::size_t lNext = (aStep + 1) % theSteps.size();
  return VectorInterpolate(theSteps[lNext].theTargetColor, lStep.theTargetColor, 0.5 - (lStep.theTime - aTime) / lFade);
}

QColor TDvkColorFader::FadeInTarget() const {
  std::size_t lStep = 0;
  std::int64_t lTime = theStartUpFadeTime;
  // Steps of no time are not walked through: the walk ends on them.
  while (theSteps[lStep].theTime > 0 && lTime >= theSteps[lStep].theTime) {
    lTime -= theSteps[lStep].theTime;
    lStep = (lStep + 1) % theSteps.size();
  }
  return StepColor(lStep, lTime);
}

QColor TDvkColorFader::CurrentColor() {
  if (theSteps.empty()) {
    theStartUp = false;
    return theLastColor;
  }
  std::int64_t lElapsed = theLastStepStart.GetDiffFromNowMs();
  if (theStartUp) {
    const QColor lTarget = FadeInTarget();
    if (lElapsed < theStartUpFadeTime) {
      theLastColor = VectorInterpolate(lTarget, theStartUpColor, static_cast<double>(lElapsed) / theStartUpFadeTime);
      return theLastColor;
    }
    theStartUp = false;
    theLastStep = 0;
    theLastStepStart.Update();
    theLastColor = lTarget;
    return theLastColor;
  }
  if (theSteps.size() == 1) {
    theLastColor = theSteps[0].theTargetColor;
    return theLastColor;
  }
  // Ends at the last step of a list that does not cycle, and on a cycle whose steps all last no time.
  std::size_t lSkipped = 0;
  while (theSteps[theLastStep].theTime < lElapsed && lSkipped <= theSteps.size()) {
    if (theLastStep + 1 == theSteps.size() && !theCyclic) break;
    lSkipped = theSteps[theLastStep].theTime > 0 ? 0 : lSkipped + 1;
    lElapsed -= theSteps[theLastStep].theTime;
    theLastStep = (theLastStep + 1) % theSteps.size();
    theLastStepStart.Update();
    theLastStepStart.AddSeconds(-static_cast<long double>(lElapsed) / 1000.0L);
  }
  theLastColor = theSmooth ? StepColor(theLastStep, lElapsed) : theSteps[theLastStep].theTargetColor;
  return theLastColor;
}

int TDvkColorFader::Clamp(double aValue) {
  if (!(aValue > 0)) return 0;
  return static_cast<int>(std::min(255.0, std::round(aValue)));
}

QColor TDvkColorFader::VectorInterpolate(const QColor& aColor1, const QColor& aColor2, double aMix) {
  if (SameRgb(aColor1, aColor2)) return aColor1;
  const double lR = aMix * aColor1.red() + (1 - aMix) * aColor2.red();
  const double lG = aMix * aColor1.green() + (1 - aMix) * aColor2.green();
  const double lB = aMix * aColor1.blue() + (1 - aMix) * aColor2.blue();
  const double lMixedLength = aMix * Length(aColor1.red(), aColor1.green(), aColor1.blue()) +
                              (1 - aMix) * Length(aColor2.red(), aColor2.green(), aColor2.blue());
  const double lLength = Length(lR, lG, lB);
  // A mix that comes out black (all of a black colour) stays black instead of scaling 0 by 0.
  const double lScale = lLength > 0 ? lMixedLength / lLength : 0;
  return QColor(Clamp(lR * lScale), Clamp(lG * lScale), Clamp(lB * lScale));
}

QColor TDvkColorFader::Lighten(const QColor& aColor, double aValue) {
  float lH = 0, lS = 0, lL = 0;
  aColor.getHslF(&lH, &lS, &lL);
  return QColor::fromHslF(lH, lS, std::min(1.0F, static_cast<float>(lL + aValue * lL)));
}

QColor TDvkColorFader::Darken(const QColor& aColor, double aValue) {
  float lH = 0, lS = 0, lL = 0;
  aColor.getHslF(&lH, &lS, &lL);
  return QColor::fromHslF(lH, lS, std::max(0.0F, static_cast<float>(lL - aValue * lL)));
}

QColor TDvkColorFader::AddColor(const QColor& aColor, int aR, int aG, int aB) {
  return QColor(std::clamp(aColor.red() + aR, 0, 255), std::clamp(aColor.green() + aG, 0, 255),
                std::clamp(aColor.blue() + aB, 0, 255));
}

QColor TDvkColorFader::MulColor(const QColor& aColor, double aR, double aG, double aB) {
  return QColor(Clamp(aColor.red() * aR), Clamp(aColor.green() * aG), Clamp(aColor.blue() * aB));
}

const std::vector<std::pair<QString, QColor>>& TDvkColorFader::ColorNames() {
  static const std::vector<std::pair<QString, QColor>> Names = [] {
    // The named colours of the style sheets, each grey spelled one way ("lightgrey", else "gray").
    const QStringList lSkipped = {"darkgrey",  "darkslategrey", "dimgrey",     "grey",         "lightslategrey",
                                  "slategrey", "lightgray",     "transparent", "rebeccapurple"};
    QStringList lNames = QColor::colorNames();
    lNames.sort();
    std::vector<std::pair<QString, QColor>> lTable;
    for (const QString& lName : lNames)
      if (!lSkipped.contains(lName)) lTable.emplace_back(lName, QColor::fromString(lName));
    return lTable;
  }();
  return Names;
}

QString TDvkColorFader::Color2HTML(const QColor& aColor, bool aIncludeHash) {
  const QString lHash = aIncludeHash ? "#" : "";
  if (!aColor.isValid()) return lHash + "000000";
  for (const auto& [lName, lColor] : ColorNames())
    if (SameRgb(lColor, aColor)) return lHash + lName;
  return lHash + QString::asprintf("%02X%02X%02X", aColor.red(), aColor.green(), aColor.blue());
}

QColor TDvkColorFader::TranslateColorName(const QString& aName) {
  for (const auto& [lName, lColor] : ColorNames())
    if (lName == aName) return lColor;
  return QColor();
}

QColor TDvkColorFader::HTML2Color(const QString& aHTML) {
  const QString lDigits = aHTML.startsWith('#') ? aHTML.mid(1) : aHTML;
  bool lOk = lDigits.size() == 6;
  const uint lValue = lOk ? lDigits.toUInt(&lOk, 16) : 0;
  if (lOk && !lDigits.contains('+') && !lDigits.contains('-') && !lDigits.contains(' '))
    return QColor((lValue >> 16) & 0xFF, (lValue >> 8) & 0xFF, lValue & 0xFF);
  const QColor lNamed = TranslateColorName(aHTML.toLower());
  return lNamed.isValid() ? lNamed : QColor(0, 0, 0);
}

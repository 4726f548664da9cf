// A colour that changes over time through timed steps, with cross-fades between them, an optional cycle and a
// fade-in from a start colour; and the colour helpers of the component pack (mixing, lightening, HTML texts).
#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

#include "uHighResTimer.h"

struct TDvkColorFadeStep {
  std::int32_t theTime = 0;  // how long the step lasts, ms
  QColor theTargetColor;
};

class TDvkColorFader {
 public:
  explicit TDvkColorFader(const QColor& aColor);
  TDvkColorFader(bool aSmooth, bool aCyclic, std::int32_t aFadeTime);

  void AddStep(std::int32_t aTime, const QColor& aTargetColor) { theSteps.push_back({aTime, aTargetColor}); }
  void DeleteStep(int aIndex);
  void DeleteAllSteps() { theSteps.clear(); }
  const TDvkColorFadeStep& GetStep(int aIndex) const { return theSteps.at(static_cast<std::size_t>(aIndex)); }
  int StepCount() const { return static_cast<int>(theSteps.size()); }
  // The first step of that time, colour or both; -1 when there is none.
  int FindStep(std::int32_t aTime) const;
  int FindStep(const QColor& aColor) const;
  int FindStep(std::int32_t aTime, const QColor& aColor) const;

  bool theSmooth = true;
  bool theCyclic = false;
  std::int32_t theFadeTime = 100;

  // The colour now; it becomes the last colour.
  QColor CurrentColor();
  // Starts the steps again with a fade-in from aColor.
  void SetCurrentColor(const QColor& aColor);

  // aMix of the first colour and 1 - aMix of the second, blended as vectors whose length is blended too.
  static QColor VectorInterpolate(const QColor& aColor1, const QColor& aColor2, double aMix);
  static int Clamp(double aValue);
  static QColor Lighten(const QColor& aColor, double aValue);
  static QColor Darken(const QColor& aColor, double aValue);
  static QColor AddColor(const QColor& aColor, int aR, int aG, int aB);
  static QColor MulColor(const QColor& aColor, double aR, double aG, double aB);
  // The colour's name when it has one, else six upper-case hexadecimal digits; "000000" for an invalid colour.
  static QString Color2HTML(const QColor& aColor, bool aIncludeHash = false);
  // "#RRGGBB", "RRGGBB" or a colour name in any case; black when none of these.
  static QColor HTML2Color(const QString& aHTML);
  // The colour of a lower-case name, invalid when there is no such name.
  static QColor TranslateColorName(const QString& aName);
  // The names in alphabetical order, each spelled one way only.
  static const std::vector<std::pair<QString, QColor>>& ColorNames();

 private:
  QColor StepColor(std::size_t aStep, std::int64_t aTime) const;
  QColor FadeInTarget() const;

  bool theStartUp = false;
  QColor theStartUpColor;
  std::int32_t theStartUpFadeTime = 500;
  QColor theLastColor;
  std::size_t theLastStep = 0;
  THighResTimer theLastStepStart{true};
  std::vector<TDvkColorFadeStep> theSteps;
};

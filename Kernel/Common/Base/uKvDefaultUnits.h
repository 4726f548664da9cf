// The unit choices of the kernel's JSON boundary: in which unit a plain number is taken or a value is written.
// Inside the kernel lengths are hundredths of a millimetre, times seconds, angles radians, weights kilograms.
#pragma once

#include "Base/uKvEnumInfo.h"

KV_DECLARE_ENUM(TTimeUnits, tuDefault, tuSeconds, tuMinutes, tuHours, tuDays);
KV_DECLARE_ENUM(TPercentUnits, puDefault, puPercent);
KV_DECLARE_ENUM(TLengthUnits, luDefault, luMillimeters, luCentimeters, luInches, luMicrometers);
KV_DECLARE_ENUM(TFieldUnits, fuDefault, fuSquareMillimeters, fuSquareCentimeters, fuSquareMeters, fuSquareInches,
                fuSquareFeet);
KV_DECLARE_ENUM(TAngleUnits, auDefault, auDegrees, auRadians);
KV_DECLARE_ENUM(TPriceUnits, pruDefault);
KV_DECLARE_ENUM(TWeightUnits, wuDefault, wuMilligrams, wuGrams, wuKilograms, wuTons, wuOunces, wuPounds, wuShortTons,
                wuStones, wuTroyOunces);

// What a "defaultUnits" JSON object selects; a zero-filled record means "default" everywhere.
struct TDefaultUnits {
  TTimeUnits Time = tuDefault;
  TPercentUnits Percent = puDefault;
  TLengthUnits Length = luDefault;
  TFieldUnits Field = fuDefault;
  TAngleUnits Angle = auDefault;
  TPriceUnits Price = pruDefault;
  TWeightUnits Weight = wuDefault;

  friend bool operator==(const TDefaultUnits&, const TDefaultUnits&) = default;
};

// The process-wide default units: every member at its default value.
inline constexpr TDefaultUnits KvDefaultUnits{};

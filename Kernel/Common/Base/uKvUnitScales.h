// The scales of the kernel's inner units: lengths are hundredths of a millimetre and fields their squares, so a
// metre and a square metre are these many of them.
#pragma once

inline constexpr double KvUnitsPerMeter = 100000.0;
inline constexpr double KvUnitsPerSquareMeter = 1e10;

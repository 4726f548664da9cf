// The credits and bounds of the "ostra" search: what a placed piece takes off a candidate, the credit and
// priority of a piece, the value of a remnant, the plain and the rigorous money bound of a candidate, the variant
// score that ranks children, the admission test of a child and the optimistic order of reuse-strip roots. The
// optimiser's members for these are defined here; this header holds the outward rounding the rigorous bound uses.
#pragma once

namespace ostra {

// The next double above a finite non-zero value; a positive subnormal value gives the smallest normal double, a
// negative subnormal one 0. Zero, NaN and the infinities come back as they are.
double RoundUpOutward(double aValue);
// The mirror image: the next double below.
double RoundDownOutward(double aValue);

}  // namespace ostra

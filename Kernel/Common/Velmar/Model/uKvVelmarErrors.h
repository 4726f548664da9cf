// The exception kinds by which one layout candidate is refused while the run goes on: a finished layout that
// breaks a hard cap of the material or the machine, or whose parts cover more than the roll.
#pragma once

#include "uZrExceptions.h"

// A candidate that only a changed layout can bring back within a cap (remnants per sheet, production width of a
// narrow-blank strip). The candidate is half finished and must be thrown away.
ZR_DECLARE_EXCEPTION(EVelmarCapExceeded, Exception);
// A finished candidate whose placed belts and remnants cover more than the usable area of its roll.
ZR_DECLARE_EXCEPTION(EVelmarAreaConservation, Exception);

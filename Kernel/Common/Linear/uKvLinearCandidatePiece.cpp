#include "Linear/uKvLinearCandidatePiece.h"

#include "uKvLinearCandidatePiece.h"

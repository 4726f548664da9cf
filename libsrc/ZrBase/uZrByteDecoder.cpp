#include "uZrByteDecoder.h"

TZrByteDecoder::~TZrByteDecoder() = default;

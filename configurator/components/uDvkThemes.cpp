#include "uDvkThemes.h"

#include <atomic>

namespace {
std::atomic<bool> theThemesActive{true};
}  // namespace

bool DvkThemesActive() { return theThemesActive.load(); }

void DvkSetThemesActive(bool aActive) { theThemesActive.store(aActive); }

/*
 * Formats the library's refusal messages and checks single numbers, each check handing its
 * argument back unchanged so that it can wrap a value inside an expression.
 */
#include "uKvNestingError.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

std::string KvFormat(const char* aFormat, ...) {
  va_list lArguments;
  va_start(lArguments, aFormat);
  va_list lCopy;
  // Measuring uses up the list it is given, so it reads a copy and the writing pass keeps the
  // original.
  va_copy(lCopy, lArguments);
  const int lLength = std::vsnprintf(nullptr, 0, aFormat, lCopy);
  va_end(lCopy);
  std::string lText(lLength > 0 ? static_cast<size_t>(lLength) : 0, '\0');
  if (lLength > 0) std::vsnprintf(lText.data(), lText.size() + 1, aFormat, lArguments);
  va_end(lArguments);
  return lText;
}

double KvRequireFinite(const char* aName, double aValue) {
  if (!std::isfinite(aValue)) throw KvNestingError(KvFormat("%s must be a finite number, got %g", aName, aValue));
  return aValue;
}

double KvRequireNotNegative(const char* aName, double aValue) {
  // NaN compares false with 0, so the sign test alone would let it through.
  if (!std::isfinite(aValue) || aValue < 0.0)
    throw KvNestingError(KvFormat("%s must be a finite number not below 0, got %g", aName, aValue));
  return aValue;
}

double KvRequirePositive(const char* aName, double aValue) {
  if (!std::isfinite(aValue) || aValue <= 0.0)
    throw KvNestingError(KvFormat("%s must be a finite number greater than 0, got %g", aName, aValue));
  return aValue;
}

/*
 * Raises the default out-of-range failure, quoting the rejected position.
 */
#include "uZrIndexedList.h"

#include <fmt/format.h>

void TZrListIndexError::Raise(std::int32_t aIndex) {
  throw EArgumentOutOfRangeException(fmt::format("List index out of bounds ({})", aIndex));
}

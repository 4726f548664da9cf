// The nesting library's one error type and the checks of numbers that come in through its interface. Every
// refusal inside the library is a KvNestingError; the exported functions turn it into the thread's error text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class KvNestingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// printf-style text, for the messages of KvNestingError.
std::string KvFormat(const char* aFormat, ...) __attribute__((format(printf, 1, 2)));

// aValue itself, or a refusal "<aName> must be a finite number, got <aValue>".
double KvRequireFinite(const char* aName, double aValue);
// aValue itself, or a refusal "<aName> must be a finite number not below 0, got <aValue>".
double KvRequireNotNegative(const char* aName, double aValue);
// aValue itself, or a refusal "<aName> must be a finite number greater than 0, got <aValue>".
double KvRequirePositive(const char* aName, double aValue);

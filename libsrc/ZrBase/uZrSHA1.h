// SHA-1 digests of data, strings and byte arrays as 40 upper-case hexadecimal digits (the signatures of the
// optimisation result cache).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "uZrByteArray.h"

class TZrSHA1 {
 public:
  TZrSHA1();

  // Kept for the callers that set it. Digests need no key container here, so it changes nothing.
  bool UseNamedContext() const { return theUseNamedContext; }
  void SetUseNamedContext(bool aValue) { theUseNamedContext = aValue; }
  // "BrisoldSoftware[" + the user's login name (at most 128 characters) + "]".
  const std::string& BaseContextName() const { return theBaseContextName; }
  // The container of the last successful digest: always the unnamed one, "".
  const std::string& ContextName() const { return theContextName; }

  // True and the digest; false (aHash unchanged) after an error-level log when the digest fails.
  bool HashData(const void* aData, size_t aSize, std::string& aHash);
  // Over the UTF-16LE bytes, two per code unit.
  bool HashString(std::u16string_view aString, std::string& aHash);
  // Over the bytes as they are.
  bool HashString(std::string_view aString, std::string& aHash);
  // Over the UTF-16LE bytes of UTF-8 text: the same digest as HashString of the text as UTF-16.
  bool HashStringUtf16(std::string_view aUtf8, std::string& aHash);
  bool HashArray(const TZrByteArray& aArray, std::string& aHash);

 private:
  bool theUseNamedContext = false;
  std::string theBaseContextName;
  std::string theContextName;
};

/*
 * Computes SHA-1 digests with OpenSSL's one-shot EVP_Digest. The string and array methods only
 * turn their input into bytes and end in HashData, which writes aHash and clears theContextName on
 * success alone.
 */
#include "uZrSHA1.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "uZrApplication.h"
#include "uZrCodePage.h"
#include "uZrHex.h"

namespace {

constexpr size_t MaxUserNameLength = 128;

std::string UserName() {
  std::vector<char> lBuffer(16384);
  passwd lEntry{};
  passwd* lResult = nullptr;
  std::string lName;
  // lEntry's strings lie in lBuffer, so the name is copied before the buffer goes. An unknown user
  // gives an empty name and thus "BrisoldSoftware[]".
  if (getpwuid_r(geteuid(), &lEntry, lBuffer.data(), lBuffer.size(), &lResult) == 0 && lResult != nullptr &&
      lResult->pw_name != nullptr)
    lName = lResult->pw_name;
  if (lName.size() > MaxUserNameLength) lName.resize(MaxUserNameLength);
  return lName;
}

}  // namespace

TZrSHA1::TZrSHA1() : theBaseContextName("BrisoldSoftware[" + UserName() + "]") {}

bool TZrSHA1::HashData(const void* aData, size_t aSize, std::string& aHash) {
  // Sized for the largest digest; SetCount later cuts it to the 20 bytes of SHA-1, which become 40
  // digits.
  TZrByteArray lDigest(EVP_MAX_MD_SIZE);
  unsigned int lSize = 0;
  // A missing buffer with a size is refused here rather than read.
  if ((aData == nullptr && aSize > 0) ||
      EVP_Digest(aSize > 0 ? aData : "", aSize, lDigest.Memory(), &lSize, EVP_sha1(), nullptr) != 1) {
    ZrApplication().Log().Error("TZrSHA1: Failed to hash data! Error: {}.", ERR_get_error());
    return false;
  }
  lDigest.SetCount(static_cast<int>(lSize));
  aHash = TZrHex::Encode(lDigest);
  theContextName.clear();
  return true;
}

bool TZrSHA1::HashString(std::u16string_view aString, std::string& aHash) {
  TZrByteArray lBytes;
  lBytes.AppendBytes(aString);
  return HashArray(lBytes, aHash);
}

bool TZrSHA1::HashString(std::string_view aString, std::string& aHash) {
  return HashData(aString.data(), aString.size(), aHash);
}

bool TZrSHA1::HashStringUtf16(std::string_view aUtf8, std::string& aHash) {
  // The temporary UTF-16 string lives until the call returns, so the view into it stays valid.
  return HashString(std::u16string_view(TZrCodePage::Utf8ToUtf16(aUtf8)), aHash);
}

bool TZrSHA1::HashArray(const TZrByteArray& aArray, std::string& aHash) {
  return HashData(aArray.Memory(), static_cast<size_t>(aArray.Count()), aHash);
}

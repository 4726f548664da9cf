/*
 * Tests language id arithmetic, machine and user names, the user GUID and registry key deletion.
 * Calls that report through a TZrError are checked for both their result and the error state. The
 * deletion test runs on an in-memory key store that two registry objects share, and its steps
 * build on each other: the second deletion fails because the first one succeeded.
 */
#include "uZrWindows.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include <gtest/gtest.h>

#include "uZrRegistry.h"

namespace {

// The sub-language sits above the ten bits of the primary language: 1 << 10 is 0x400, and 0x409
// splits into 1 and 9.
static_assert(TZrWindows::MAKELANGID(0, 1) == 0x400);
static_assert(TZrWindows::PRIMARYLANGID(0x409) == 9);
static_assert(TZrWindows::SUBLANGID(0x409) == 1);

TEST(WindowsTest, LanguageIdsSplitAndJoin) {
  for (uint16_t primary : {0, 9, 0x3FF})
    for (uint16_t sub : {0, 1, 0x3F}) {
      const uint16_t id = TZrWindows::MAKELANGID(primary, sub);
      EXPECT_EQ(TZrWindows::PRIMARYLANGID(id), primary);
      EXPECT_EQ(TZrWindows::SUBLANGID(id), sub);
    }
  EXPECT_EQ(TZrWindows::SUBLANGID(0xFFFF), 0x3F);  // the top bits belong to neither part
}

std::string HostName() {
  char buffer[256] = {};
  // Passing one byte less than the buffer keeps the last zero, so the text stays terminated even
  // if a long name is cut.
  gethostname(buffer, sizeof buffer - 1);
  return buffer;
}

TEST(WindowsTest, ComputerAndUserName) {
  TZrError error;
  // Preset to a failure, so the check below proves that success resets the error and does not
  // merely leave it alone.
  error.SetError(zreFailed);
  EXPECT_EQ(TZrWindows::GetComputerName(&error), HostName());
  EXPECT_EQ(error.ErrCode(), zreOK);

  const passwd* entry = getpwuid(geteuid());
  error.SetError(zreFailed);
  const std::string user = TZrWindows::GetUserName(&error);
  if (entry == nullptr) {  // a container user without a passwd entry
    EXPECT_EQ(user, "");
    EXPECT_TRUE(error.IsError());
  } else {
    EXPECT_EQ(user, HostName() + "\\" + entry->pw_name);
    EXPECT_EQ(error.ErrCode(), zreOK);
  }
}

TEST(WindowsTest, UserGUIDIsStableAndGuidShaped) {
  TZrError error;
  const std::string id = TZrWindows::GetUserGUID(&error);
  if (id.empty()) GTEST_SKIP() << "no machine id here: " << error.Description();
  EXPECT_EQ(error.ErrCode(), zreOK);
  // The fixed 8 and the [89AB] are the UUID version and variant digits; the rest may be any
  // upper-case hex.
  EXPECT_TRUE(
      std::regex_match(id, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << id;
  EXPECT_EQ(TZrWindows::GetUserGUID(), id);
}

TEST(WindowsTest, SHDeleteKeyReportsWhyItFailed) {
  auto store = ZrCreateMemoryKeyStore();
  TZrRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
  TZrError error;
  // The key was created as A\B, so this also shows that names match in any letter case, and that
  // the subkey C goes with its parent.
  EXPECT_TRUE(TZrWindows::SHDeleteKey(reg, "\\a\\b", &error));  // from the root, whatever key is current
  EXPECT_EQ(error.ErrCode(), zreOK);
  EXPECT_FALSE(store->KeyExists("A\\B"));
  EXPECT_TRUE(store->KeyExists("A"));

  EXPECT_FALSE(TZrWindows::SHDeleteKey(reg, "A\\B", &error));
  EXPECT_EQ(error.ErrCode(), zreWindows);
  EXPECT_EQ(error.WinErrCode(), ENOENT);
  // The root itself cannot be deleted; that is reported as access denied, not as a missing key.
  EXPECT_FALSE(TZrWindows::SHDeleteKey(reg, "\\", &error));
  EXPECT_EQ(error.WinErrCode(), EACCES);
  // A second registry on the same store, opened read-only: key A exists, so the refusal comes from
  // the mode and A must survive.
  TZrRegistry readOnly(store, true);
  EXPECT_FALSE(TZrWindows::SHDeleteKey(readOnly, "A", &error));
  EXPECT_EQ(error.WinErrCode(), EACCES);
  EXPECT_TRUE(store->KeyExists("A"));
}

}  // namespace

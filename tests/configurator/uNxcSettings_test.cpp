/*
 * Checks how the configurator's settings are loaded from and saved to a key store that keeps one
 * key per program version. Put writes raw values past the code under test, so a test can plant
 * wrong types, odd words or other versions before NxcLoadSettings reads them. Saves are checked by
 * reading the same store back, and TRefusingStore supplies the case where writing fails.
 */
#include "uNxcSettings.h"

#include <gtest/gtest.h>

namespace {

// The version each test loads and saves as; 0.9 and 0.10 count as older than it, 1.1 as newer.
const TNxcVersion Running{"1.0", 1, 0};

// The store is addressed without the first character of NxcBaseKey, hence the substr(1).
std::string Key(const std::string& aVersion) { return std::string(NxcBaseKey).substr(1) + "\\" + aVersion; }

void Put(IZrKeyStore& aStore, const std::string& aVersion, const std::string& aName, TZrKeyValue aValue) {
  aStore.CreateKey(Key(aVersion));
  aStore.WriteValue(Key(aVersion), aName, aValue);
}

// The kind says which member holds the value; the others stay at zero or empty.
TZrKeyValue Text(const std::string& aText) { return {TZrValueKind::vkString, 0, 0.0, aText, {}}; }
TZrKeyValue Integer(int64_t aValue) { return {TZrValueKind::vkInteger, aValue, 0.0, {}, {}}; }

// A store that holds keys but refuses to write values, as a full disk or a read-only file would.
class TRefusingStore : public IZrKeyStore {
 public:
  // Keys still work here, so a save gets as far as its first value and fails there, not when it
  // opens the key.
  bool KeyExists(const std::string& aPath) override { return theInner->KeyExists(aPath); }
  bool CreateKey(const std::string& aPath) override { return theInner->CreateKey(aPath); }
  bool DeleteKey(const std::string& aPath) override { return false; }
  std::vector<std::string> SubKeyNames(const std::string& aPath) override { return theInner->SubKeyNames(aPath); }
  std::vector<std::string> ValueNames(const std::string& aPath) override { return theInner->ValueNames(aPath); }
  std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) override {
    return theInner->ReadValue(aPath, aName);
  }
  // Reports the refusal by its result alone; the exception the test expects is raised by the code
  // that calls the store.
  bool WriteValue(const std::string&, const std::string&, const TZrKeyValue&) override { return false; }
  bool DeleteValue(const std::string&, const std::string&) override { return false; }

 private:
  std::shared_ptr<IZrKeyStore> theInner = ZrCreateMemoryKeyStore();
};

TEST(NxcSettings, AnEmptyStoreHoldsNoSettings) {
  // Without a key for any version the result is nullopt, which differs from settings that hold
  // defaults.
  EXPECT_FALSE(NxcLoadSettings(ZrCreateMemoryKeyStore(), Running).has_value());
}

TEST(NxcSettings, ReadsTheRunningVersionsValuesAndTheModeAsAWord) {
  const struct {
    const char* theMode;
    TNxcMode theExpected;
  } lCases[] = {{"service", TNxcMode::nmService},
                {"standalone", TNxcMode::nmStandalone},
                {"Service", TNxcMode::nmNone},
                {"", TNxcMode::nmNone}};
  for (const auto& lCase : lCases) {
    // A new store for each case, so that no value of an earlier case can be read.
    auto lStore = ZrCreateMemoryKeyStore();
    Put(*lStore, "1.0", "Mode", Text(lCase.theMode));
    Put(*lStore, "1.0", "Port", Integer(9001));
    Put(*lStore, "1.0", "ConfigPath", Text("/x/cfg.json"));
    Put(*lStore, "1.0", "SSL Certificate Path", Text("/x/c.pem"));
    Put(*lStore, "1.0", "SSL Key Path", Text("/x/k.pem"));
    const std::optional<TNxcSettings> lSettings = NxcLoadSettings(lStore, Running);
    ASSERT_TRUE(lSettings) << lCase.theMode;
    // The word must match in letter case too: "Service" gives nmNone, yet the load succeeds and
    // the other values are read.
    EXPECT_EQ(lSettings->theMode, lCase.theExpected) << lCase.theMode;
    EXPECT_EQ(lSettings->thePort, 9001);
    EXPECT_EQ(lSettings->theConfigPath, "/x/cfg.json");
    EXPECT_EQ(lSettings->theCertPath, "/x/c.pem");
    EXPECT_EQ(lSettings->theKeyPath, "/x/k.pem");
  }
}

// Nothing is converted and the load does not fail: the text "9001" gives the default port 8080,
// and the integer 2 is not taken as a mode.
TEST(NxcSettings, ValuesOfTheWrongTypeReadAsTheirDefaults) {
  auto lStore = ZrCreateMemoryKeyStore();
  Put(*lStore, "1.0", "Mode", Integer(2));
  Put(*lStore, "1.0", "Port", Text("9001"));
  Put(*lStore, "1.0", "ConfigPath", Integer(7));
  const std::optional<TNxcSettings> lSettings = NxcLoadSettings(lStore, Running);
  ASSERT_TRUE(lSettings);
  EXPECT_EQ(lSettings->theMode, TNxcMode::nmNone);
  EXPECT_EQ(lSettings->thePort, 8080);
  EXPECT_EQ(lSettings->theConfigPath, "");
}

TEST(NxcSettings, FallsBackToTheNewestOlderVersionAndSavesForward) {
  auto lStore = ZrCreateMemoryKeyStore();
  Put(*lStore, "0.9", "Mode", Text("service"));
  Put(*lStore, "0.9", "Port", Integer(9001));
  Put(*lStore, "0.10", "Mode", Text("service"));
  Put(*lStore, "0.10", "Port", Integer(9010));  // 0.10 is newer than 0.9
  Put(*lStore, "1.1", "Port", Integer(9999));   // newer than the running program: never read
  std::optional<TNxcSettings> lSettings = NxcLoadSettings(lStore, Running);
  ASSERT_TRUE(lSettings);
  // Versions compare by number, part by part: 10 is above 9, so 0.10 wins, while a comparison as
  // text would choose 0.9.
  EXPECT_EQ(lSettings->thePort, 9010);
  EXPECT_EQ(lSettings->theMode, TNxcMode::nmService);

  lSettings->thePort = 9100;
  NxcSaveSettings(lStore, Running, *lSettings);
  EXPECT_EQ(lStore->ReadValue(Key("1.0"), "Port")->theInteger, 9100);
  // The settings just saved hold nmService, so the missing value shows that the save leaves the
  // mode out, not that there was none to write.
  EXPECT_FALSE(lStore->ReadValue(Key("1.0"), "Mode")) << "the configurator never writes the mode";
  EXPECT_EQ(lStore->ReadValue(Key("0.10"), "Port")->theInteger, 9010) << "the older version keeps its values";
  // The running version now has a key of its own, so the load no longer falls back to 0.10 and its
  // 9010.
  EXPECT_EQ(NxcLoadSettings(lStore, Running)->thePort, 9100);
}

TEST(NxcSettings, ASaveTheStoreRefusesRaisesWithTheReason) {
  auto lStore = std::make_shared<TRefusingStore>();
  try {
    NxcSaveSettings(lStore, Running, TNxcSettings{});
    FAIL() << "no exception";
  } catch (const ERegistryException& e) {
    // All writes are refused, so the text names the value whose refusal ended the save; writing
    // another value before ConfigPath would change it.
    EXPECT_STREQ(e.what(), "Failed to set data for 'ConfigPath'");
  }
  EXPECT_THROW(NxcWriteServiceMode(lStore, Running), ERegistryException);
}

TEST(NxcSettings, TheServiceSetupWritesTheMode) {
  auto lStore = ZrCreateMemoryKeyStore();
  NxcWriteServiceMode(lStore, Running);
  EXPECT_EQ(NxcLoadSettings(lStore, Running)->theMode, TNxcMode::nmService);
}

}  // namespace

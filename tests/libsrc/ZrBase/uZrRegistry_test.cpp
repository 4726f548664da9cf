/*
 * Exercises TZrRegistry, a tree of named keys with typed values, on top of interchangeable key
 * stores. The first group of tests runs once on a memory store and once on a file store, and
 * covers paths, typed reads and writes, deletion, read-only use and the choice of a version key.
 * The second group looks at the file store itself: its JSON layout, sharing between store objects,
 * permissions, and what happens to files it cannot read. A registry object holds a current key and
 * reaches the settings through its store, so two registries on one file must see each other's
 * changes.
 */
#include "uZrRegistry.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Reads the whole file in one go. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string ReadAll(const std::string& aFileName) {
  std::ifstream file(aFileName);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces the previous content. The stream is closed on return, so a store opened afterwards
// finds the text on disk.
void WriteAll(const std::string& aFileName, const std::string& aText) {
  std::ofstream file(aFileName, std::ios::trunc);
  file << aText;
}

// Lists the direct entries, without going into sub folders. A set makes the comparison independent
// of the order in which the system returns them.
std::set<std::string> FolderEntries(const std::string& aFolder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(aFolder)) names.insert(entry.path().filename());
  return names;
}

// Runs the call and returns the text of the expected exception. One of another type passes through
// and fails the test, and a call that raises nothing returns a marker that matches none of the
// expected messages.
template <typename TException>
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const TException& e) {
    return e.what();
  }
  return "<nothing raised>";
}

// ---- Behaviour both stores must show ---------------------------------------------------------------------

enum class TStoreKind { skMemory, skFile };

// Each test gets its own fixture object, and with it its own directory and store, so settings do
// not leak from one test to the next.
class RegistryTest : public ::testing::TestWithParam<TStoreKind> {
 protected:
  // The two kinds differ on a second call: memory gives a new, empty store, while the file kind
  // gives another store on the same file and so the same settings. Tests that want a second view
  // of the settings therefore use Registry, and tests that loop over cases must remove the file
  // themselves.
  std::shared_ptr<IZrKeyStore> NewStore() {
    return GetParam() == TStoreKind::skMemory ? ZrCreateMemoryKeyStore()
                                              : ZrCreateFileKeyStore(theDir.File("registry.json"));
  }
  void SetUp() override { theStore = NewStore(); }

  // A registry over the same settings as theStore (the same object for memory, a second one for a file).
  TZrRegistry Registry(bool aReadOnly = false) {
    return TZrRegistry(GetParam() == TStoreKind::skMemory ? theStore : NewStore(), aReadOnly);
  }

  // Declared before theStore, so it is built first and destroyed last: the fixture's store is
  // released before the directory object goes.
  TTempDir theDir;
  std::shared_ptr<IZrKeyStore> theStore;
};

TEST_P(RegistryTest, ValuesOfEveryKindRoundTripAndNamesIgnoreLetterCase) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Brisold\\Engine", true));
  EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Brisold\\Engine");
  const std::vector<uint8_t> bytes = {0x00, 0x7F, 0x80, 0xFF};
  reg.WriteInteger("Port", -8080);
  reg.WriteInt64("Big", std::numeric_limits<int64_t>::min());
  reg.WriteFloat("Ratio", 0.1);
  // The length is passed because the text holds a NUL at index 18; without it the string would end
  // there. All 26 characters must come back.
  reg.WriteString("Name", std::string("line\nwith \"quotes\"\0and NUL", 26));
  reg.WriteBinaryData("Blob", bytes);
  reg.WriteBool("Enabled", true);

  // For the file kind this is a second store object, so what it reads has gone through the file.
  TZrRegistry other = Registry();
  ASSERT_TRUE(other.OpenKey("\\software\\BRISOLD\\engine", false));
  EXPECT_EQ(other.ReadInteger("PORT"), -8080);
  EXPECT_EQ(other.ReadInt64("big"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(other.ReadFloat("Ratio"), 0.1);
  EXPECT_EQ(other.ReadString("name"), std::string("line\nwith \"quotes\"\0and NUL", 26));
  EXPECT_EQ(other.ReadBinaryData("blob"), bytes);
  EXPECT_TRUE(other.ReadBool("Enabled"));
  EXPECT_EQ(other.ReadInteger("Enabled"), 1);  // a Boolean is stored as the integer 1

  // Rewriting under another letter case keeps the first name and its place.
  reg.WriteInteger("PORT", 1);
  EXPECT_THAT(other.GetValueNames(), ElementsAre("Port", "Big", "Ratio", "Name", "Blob", "Enabled"));
  EXPECT_EQ(other.ReadInteger("port"), 1);
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE", false));
  EXPECT_THAT(other.GetKeyNames(), ElementsAre("Brisold"));
}

TEST_P(RegistryTest, FloatsKeepEveryBitIncludingTheNonFiniteOnes) {
  TZrRegistry reg(theStore);
  // The samples include negative zero, the smallest positive double and both infinities. JSON has
  // no number form for infinity or NaN, so the file store cannot write those as plain numbers.
  const std::vector<double> samples = {1.0 / 3, -0.0, 1e308, 5e-324, HUGE_VAL, -HUGE_VAL};
  // No key has been opened, so the values go into the root key, where the second registry also
  // starts.
  for (size_t i = 0; i < samples.size(); ++i) reg.WriteFloat("f" + std::to_string(i), samples[i]);
  reg.WriteFloat("nan", std::nan(""));
  TZrRegistry other = Registry();
  for (size_t i = 0; i < samples.size(); ++i) {
    const double read = other.ReadFloat("f" + std::to_string(i));
    EXPECT_EQ(read, samples[i]) << i;
    // Negative zero equals zero in a comparison, so the sign has to be checked separately.
    EXPECT_EQ(std::signbit(read), std::signbit(samples[i])) << i;
  }
  // NaN is not equal to itself, which is why it is kept out of the sample list.
  EXPECT_TRUE(std::isnan(other.ReadFloat("nan")));
}

TEST_P(RegistryTest, KeysOpenRelativeToTheCurrentKeyOrFromTheRootWithABackslash) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("A\\B", true));
  // Without a leading backslash the path is taken from the current key, so C is created inside
  // A\B.
  ASSERT_TRUE(reg.OpenKey("C", true));
  EXPECT_EQ(reg.CurrentPath(), "A\\B\\C");
  EXPECT_TRUE(reg.KeyExists("\\a\\b"));
  EXPECT_FALSE(reg.KeyExists("A"));  // relative: A\B\C\A
  // A failed open leaves the current key as it was.
  EXPECT_FALSE(reg.OpenKey("\\Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "A\\B\\C");
  EXPECT_FALSE(reg.KeyExists("\\Missing"));
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  EXPECT_EQ(reg.CurrentPath(), "A");
  // Closing returns to the root, whose path is empty, so the key list that follows holds the
  // top-level names.
  reg.CloseKey();
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre("A"));
}

// Strict reads need the exact stored type and do not convert, not even from a 32-bit integer to a
// 64-bit one. The message tells a missing value from one of another type and quotes the name.
TEST_P(RegistryTest, StrictReadsRaiseForMissingValuesAndOtherTypes) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("\\K", true));
  reg.WriteString("Port", "8080");
  reg.WriteInteger("Count", 3);
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadInteger("Port"); }), "Invalid data type for 'Port'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadInteger("Nothing"); }), "Failed to get data for 'Nothing'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadInt64("Count"); }), "Invalid data type for 'Count'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadFloat("Count"); }), "Invalid data type for 'Count'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadString("Count"); }), "Invalid data type for 'Count'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadBool("Port"); }), "Invalid data type for 'Port'");
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadBinaryData("Port"); }), "Invalid data type for 'Port'");
}

// The same type rules as for the strict reads apply, but a mismatch or a missing value yields the
// caller's default instead of an exception.
TEST_P(RegistryTest, DefaultReadsFallBackForMissingValuesAndOtherTypes) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("\\K", true));
  reg.WriteString("Text", "12");
  reg.WriteInteger("Zero", 0);
  reg.WriteInteger("Seven", 7);
  // Two to the power of 40 does not fit 32 bits, so reading it as an integer must give the default
  // and not a truncated number.
  reg.WriteInt64("Wide", 1LL << 40);
  reg.WriteFloat("Real", 2.5);

  EXPECT_EQ(reg.ReadIntegerDef("Missing", 42), 42);
  EXPECT_EQ(reg.ReadIntegerDef("Text", 42), 42);  // a string is no integer, even when it reads like one
  EXPECT_EQ(reg.ReadIntegerDef("Wide", 42), 42);
  EXPECT_EQ(reg.ReadIntegerDef("Seven", 42), 7);
  EXPECT_EQ(reg.ReadInt64Def("Seven", -1), -1);
  EXPECT_EQ(reg.ReadInt64Def("Wide", -1), 1LL << 40);
  EXPECT_EQ(reg.ReadFloatDef("Seven", -1.5), -1.5);
  EXPECT_EQ(reg.ReadFloatDef("Real", -1.5), 2.5);
  EXPECT_EQ(reg.ReadStringDef("Seven", "dflt"), "dflt");
  EXPECT_EQ(reg.ReadStringDef("Text", "dflt"), "12");
  EXPECT_TRUE(reg.ReadBoolDef("Text", true));
  // The defaults here are the opposite of the expected results, so a read that wrongly fell back
  // would be noticed. A stored 0 is false, and another integer such as 7 is true.
  EXPECT_FALSE(reg.ReadBoolDef("Zero", true));
  EXPECT_TRUE(reg.ReadBoolDef("Seven", false));
  // A current key that has gone away reads defaults too.
  ASSERT_TRUE(reg.DeleteKey("\\K"));
  // The registry still has the deleted key as its current one; reads treat that as a missing value
  // and do not raise.
  EXPECT_EQ(reg.ReadIntegerDef("Seven", 42), 42);
  EXPECT_FALSE(reg.ValueExists("Seven"));
}

TEST_P(RegistryTest, DeleteTreeWithABackslashStartsAtTheRootWhateverKeyIsCurrent) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("\\Tree\\Sub\\Deep", true));
  reg.WriteInteger("v", 1);
  ASSERT_TRUE(reg.OpenKey("\\Other\\Tree", true));  // a key of the same name below the current one
  // From here "\Tree" and "Tree" name two different keys, so a deletion that mixed up root and
  // current key would remove the wrong one.
  ASSERT_TRUE(reg.OpenKey("\\Other", false));

  EXPECT_TRUE(reg.DeleteTree("\\Tree"));
  EXPECT_FALSE(reg.KeyExists("\\Tree"));
  EXPECT_TRUE(reg.KeyExists("\\Other\\Tree"));
  EXPECT_EQ(reg.CurrentPath(), "Other");

  EXPECT_TRUE(reg.DeleteTree("Tree"));  // relative to the current key
  EXPECT_FALSE(reg.KeyExists("\\Other\\Tree"));
  EXPECT_TRUE(reg.KeyExists("\\Other"));
  // Deleting a key that is already gone reports false and does not raise.
  EXPECT_FALSE(reg.DeleteTree("Tree"));
  EXPECT_FALSE(reg.DeleteTree("\\"));  // the root key stays
}

TEST_P(RegistryTest, DeleteKeyAndDeleteValue) {
  TZrRegistry reg(theStore);
  ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  reg.WriteInteger("x", 1);
  EXPECT_TRUE(reg.DeleteValue("X"));
  // The first call, in the other letter case, has already removed the value, so this one finds
  // nothing.
  EXPECT_FALSE(reg.DeleteValue("x"));
  EXPECT_TRUE(reg.DeleteKey("b"));  // with its sub keys
  EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
  EXPECT_FALSE(reg.DeleteKey("B"));
  EXPECT_TRUE(reg.KeyExists("\\A"));
  // Writing into a key that has been deleted under us fails instead of bringing it back.
  ASSERT_TRUE(reg.DeleteKey("\\A"));
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.WriteInteger("x", 1); }), "Failed to set data for 'x'");
  EXPECT_FALSE(reg.KeyExists("\\A"));
}

TEST_P(RegistryTest, AReadOnlyRegistryChangesNothing) {
  {
    TZrRegistry writer(theStore);
    ASSERT_TRUE(writer.OpenKey("\\K\\Sub", true));
    writer.WriteInteger("v", 5);
  }
  // For the file kind the read-only registry has its own store object, so it finds the key and
  // value in the file the writer left behind.
  TZrRegistry reg = Registry(true);
  EXPECT_FALSE(reg.OpenKey("\\New", true));
  ASSERT_TRUE(reg.OpenKey("\\K\\Sub", false));
  EXPECT_EQ(reg.ReadInteger("v"), 5);
  // Refusals come in two forms: a write raises an exception, while creating and deleting return
  // false. Callers that delete must look at the result.
  EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.WriteInteger("v", 6); }), "Failed to set data for 'v'");
  EXPECT_FALSE(reg.DeleteValue("v"));
  EXPECT_FALSE(reg.DeleteKey("\\K\\Sub"));
  EXPECT_FALSE(reg.DeleteTree("\\K"));
  EXPECT_EQ(reg.ReadInteger("v"), 5);

  // OpenKeyReadOnly switches a writable registry object to read-only.
  TZrRegistry switched = Registry();
  ASSERT_TRUE(switched.OpenKeyReadOnly("\\K\\Sub"));
  EXPECT_TRUE(switched.ReadOnly());
  EXPECT_THROW(switched.WriteInteger("v", 6), ERegistryException);
  // The switch stays in force after OpenKeyReadOnly, so a later request to create a key is refused
  // too.
  EXPECT_FALSE(switched.OpenKey("\\K\\Other", true));
}

// ---- The versioned root key --------------------------------------------------------------------------------

// Base key "\SOFTWARE\Brisold\App" with the given version sub keys, each holding the value "Id" = its name.
TZrRegistry VersionTree(std::shared_ptr<IZrKeyStore> aStore, const std::vector<std::string>& aVersions) {
  TZrRegistry reg(std::move(aStore));
  // EXPECT is used because the fatal ASSERT forms return without a value and so cannot stand in a
  // function that returns a registry.
  EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\Brisold\\App", true));
  for (const std::string& version : aVersions) {
    // The path starts at the root each time. A relative one would nest each version inside the one
    // before.
    EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\Brisold\\App\\" + version, true));
    reg.WriteString("Id", version);
  }
  // Moves away from the base key, so a test can tell whether OpenAppRootKey changed the current
  // key.
  reg.OpenKey("\\Elsewhere", true);
  return reg;
}

TEST_P(RegistryTest, OpenAppRootKeyChoosesTheOwnOrTheNewestOlderVersion) {
  struct TCase {
    const char* theTitle;
    std::vector<std::string> theKeys;
    uint16_t theMajor, theMinor;
    bool theResult;
    std::string theVersion;  // reported, and the key opened when true
  };
  // Names are compared as two numbers, the major first: 2.10 is newer than 2.9 although it sorts
  // before it as text, and 2.0 beats 1.99. A version above the requested one is not taken, so with
  // 3.1 and 10.0 present and 3.0 wanted the result is false and the reported version is 3.0.
  const std::vector<TCase> cases = {
      {"newest older, compared by number", {"2.9", "2.10", "3.1"}, 3, 0, true, "2.10"},
      {"own key wins over newer ones", {"2.10", "3.0", "3.1", "4.0"}, 3, 0, true, "3.0"},
      {"names without a point are skipped", {"beta", "1.9"}, 3, 0, true, "1.9"},
      {"a major of its own beats a higher minor", {"1.99", "2.0"}, 2, 5, true, "2.0"},
      {"only newer keys", {"3.1", "10.0"}, 3, 0, false, "3.0"},
      {"no version keys at all", {}, 3, 0, false, "3.0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.theTitle);
    TZrRegistry reg = VersionTree(NewStore(), c.theKeys);
    const std::string baseVersion = fmt::format("{}.{}", c.theMajor, c.theMinor);
    // A start value that no case expects shows that the version is filled in on failure as well.
    std::string version = "unset";
    EXPECT_EQ(reg.OpenAppRootKey("\\SOFTWARE\\Brisold\\App", version, baseVersion, c.theMajor, c.theMinor),
              c.theResult);
    EXPECT_EQ(version, c.theVersion);
    if (c.theResult) {
      // Each version key holds its own name in "Id", so this proves which key was opened,
      // independently of the version reported.
      EXPECT_EQ(reg.ReadString("Id"), c.theVersion);
    } else {
      EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Brisold\\App");  // the base key stays open
    }
    // With the file kind the next case would otherwise find the keys of this one. For the memory
    // kind there is no file, and removing a missing file does no harm.
    std::filesystem::remove(theDir.File("registry.json"));
  }
}

TEST_P(RegistryTest, OpenAppRootKeyWithoutABaseKeyReportsSuccessAndStaysWhereItWas) {
  TZrRegistry reg = VersionTree(theStore, {"2.9"});
  ASSERT_TRUE(reg.OpenKey("\\Elsewhere", true));
  std::string version;
  // True does not mean that a key was opened: with the base key missing, the current key stays put
  // and the caller's own version is reported.
  EXPECT_TRUE(reg.OpenAppRootKey("\\SOFTWARE\\Brisold\\Missing", version, "3.0", 3, 0));
  EXPECT_EQ(version, "3.0");
  EXPECT_EQ(reg.CurrentPath(), "Elsewhere");
}

TEST_P(RegistryTest, OpenAppRootKeyRaisesForAVersionNameThatIsNoNumber) {
  // Each of these names contains a point, so it is not skipped like "beta" but read as a version,
  // and one of its parts is not a whole number. The valid 2.9 beside it does not prevent the
  // error.
  for (const char* bad : {"2.x", "x.1", "2.", "1.2.3"}) {
    SCOPED_TRACE(bad);
    TZrRegistry reg = VersionTree(NewStore(), {"2.9", bad});
    std::string version;
    EXPECT_THROW(reg.OpenAppRootKey("\\SOFTWARE\\Brisold\\App", version, "3.0", 3, 0), EConvertError);
    std::filesystem::remove(theDir.File("registry.json"));
  }
  // The own key is opened before any other name is looked at.
  TZrRegistry reg = VersionTree(NewStore(), {"2.x", "3.0"});
  std::string version;
  EXPECT_TRUE(reg.OpenAppRootKey("\\SOFTWARE\\Brisold\\App", version, "3.0", 3, 0));
  EXPECT_EQ(version, "3.0");
}

// Runs each test of the fixture once per store kind and ends the test name in "Memory" or "File",
// so a failure shows which store it concerns.
INSTANTIATE_TEST_SUITE_P(Stores, RegistryTest, ::testing::Values(TStoreKind::skMemory, TStoreKind::skFile),
                         [](const auto& aInfo) { return aInfo.param == TStoreKind::skMemory ? "Memory" : "File"; });

// ---- The file store ------------------------------------------------------------------------------------------

class FileKeyStoreTest : public ::testing::Test {
 protected:
  std::string FileName() const { return theDir.File("registry.json"); }
  TTempDir theDir;
};

// The inner scope destroys the first registry and its store, so the later read can be served only
// from the file.
TEST_F(FileKeyStoreTest, SettingsOutliveTheStoreObject) {
  {
    TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\App", true));
    reg.WriteInteger("Port", 8080);
  }
  TZrRegistry reg(ZrCreateFileKeyStore(FileName()), true);
  ASSERT_TRUE(reg.OpenKey("\\software\\app", false));
  EXPECT_EQ(reg.ReadInteger("Port"), 8080);
}

TEST_F(FileKeyStoreTest, TheFileHasTheDocumentedLayout) {
  TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Zeta", true));
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\alpha", true));
  reg.WriteInteger("Port", 8080);
  // The largest 64-bit value has to be written as an integer; as a double it would be rounded to a
  // number one higher.
  reg.WriteInt64("Big", INT64_MAX);
  reg.WriteFloat("Ratio", 0.25);
  reg.WriteString("Name", "x");
  reg.WriteBinaryData("Blob", {0x0A, 0xFF});
  // The ordered JSON type also compares the order of members. Keys are sorted without regard to
  // letter case, so "alpha" comes before "Zeta" though it was created later, while values stay in
  // the order in which they were written. The bytes 0x0A and 0xFF appear as the lower-case hex
  // text "0aff".
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(ReadAll(FileName()));
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"({
    "keys": {"SOFTWARE": {
      "keys": {
        "alpha": {"keys": {}, "values": {
          "Port": {"type": "integer", "value": 8080},
          "Big": {"type": "int64", "value": 9223372036854775807},
          "Ratio": {"type": "float", "value": 0.25},
          "Name": {"type": "string", "value": "x"},
          "Blob": {"type": "binary", "value": "0aff"}}},
        "Zeta": {"keys": {}, "values": {}}},
      "values": {}}},
    "values": {}})");
  EXPECT_EQ(json, expected) << json.dump(2);
}

TEST_F(FileKeyStoreTest, EachStoreObjectSeesTheOthersWrites) {
  // Two store objects on one file stand in for two processes.
  TZrRegistry first(ZrCreateFileKeyStore(FileName()));
  TZrRegistry second(ZrCreateFileKeyStore(FileName()));
  ASSERT_TRUE(first.OpenKey("\\K", true));
  first.WriteInteger("a", 1);
  ASSERT_TRUE(second.OpenKey("\\K", false));
  EXPECT_EQ(second.ReadInteger("a"), 1);
  second.WriteInteger("b", 2);
  // The first registry already had the key open when the second one wrote, so its read must pick
  // up the changed file and not rely on what it loaded earlier.
  EXPECT_EQ(first.ReadInteger("b"), 2);
  // A write starts from the file as it is, so neither loses the other's change.
  first.WriteInteger("c", 3);
  EXPECT_THAT(second.GetValueNames(), ElementsAre("a", "b", "c"));
  EXPECT_TRUE(second.DeleteKey("\\K"));
  EXPECT_FALSE(first.ValueExists("a"));
}

TEST_F(FileKeyStoreTest, ConcurrentWritersLoseNothing) {
  constexpr int Writes = 20;
  // Each thread has its own store on the shared file. A write reads the file, changes it and
  // writes it back, so without a lock around the whole sequence one thread could overwrite the
  // other's new value.
  auto writer = [&](const std::string& aPrefix) {
    TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
    reg.OpenKey("\\K", true);
    // The prefixes keep the names of the two threads apart, so the final count must be 2 * 20 = 40
    // and a lost write shows as a smaller number.
    for (int i = 0; i < Writes; ++i) reg.WriteInteger(aPrefix + std::to_string(i), i);
  };
  std::thread one(writer, "one"), two(writer, "two");
  one.join();
  two.join();
  TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
  ASSERT_TRUE(reg.OpenKey("\\K", false));
  EXPECT_EQ(reg.GetValueNames().size(), 2u * Writes);
}

TEST_F(FileKeyStoreTest, WritesLeaveNoTemporaryFilesAndReadsCreateNone) {
  // Two folder levels are missing, so the first write has to create both.
  const std::string folder = theDir.File("new/deeper");
  TZrRegistry reg(ZrCreateFileKeyStore(folder + "/registry.json"));
  EXPECT_FALSE(reg.OpenKey("\\K", false));
  EXPECT_FALSE(reg.KeyExists("\\K"));
  EXPECT_FALSE(std::filesystem::exists(theDir.File("new")));  // reading a missing file creates nothing

  ASSERT_TRUE(reg.OpenKey("\\K", true));
  for (int i = 0; i < 5; ++i) reg.WriteInteger("v" + std::to_string(i), i);
  reg.DeleteValue("v0");
  // The complete listing would reveal a leftover temporary file. The lock file stays beside the
  // settings after the writes.
  EXPECT_EQ(FolderEntries(folder), (std::set<std::string>{"registry.json", "registry.json.lock"}));
  for (const std::string& created : {theDir.File("new"), folder}) {
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    // Both newly created levels, not just the innermost, must be open to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  struct stat info {};
  ASSERT_EQ(::stat((folder + "/registry.json").c_str(), &info), 0);
  // The mask picks the bits of group and others, which must be clear; the owner's bits are left
  // open.
  EXPECT_EQ(info.st_mode & 0077, 0u);  // the settings are the user's own
}

TEST_F(FileKeyStoreTest, AFailedWriteLeavesFileAndTreeAsTheyWere) {
  TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
  ASSERT_TRUE(reg.OpenKey("\\K", true));
  reg.WriteString("Good", "ok");
  const std::string before = ReadAll(FileName());
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the value cannot be written as JSON text and
  // the write fails while the new content is being made.
  EXPECT_THROW(reg.WriteString("Bad", "\xFF\xFE not UTF-8"), ERegistryException);
  EXPECT_EQ(ReadAll(FileName()), before);
  // The value must be gone from the tree in memory too; otherwise a later successful write would
  // try to save it again.
  EXPECT_FALSE(reg.ValueExists("Bad"));
  EXPECT_EQ(FolderEntries(theDir.Path()), (std::set<std::string>{"registry.json", "registry.json.lock"}));
}

TEST_F(FileKeyStoreTest, ACorruptFileReadsEmptyAndIsKeptAsideByTheNextWrite) {
  // Each text breaks one rule of the layout. 4294967296 is two to the power of 32, one more than
  // 32 bits can hold, and "K" and "k" clash because key names ignore letter case.
  const std::vector<std::string> corrupt = {
      "{\"keys\": {\"K\": ",                                                              // cut short
      "[1, 2]",                                                                           // no key object
      R"({"keys": {"K": {"values": {"v": {"type": "integer", "value": 4294967296}}}}})",  // out of range
      R"({"keys": {"K": {}, "k": {}}})",                                                  // same name twice
      R"({"keys": {"K": {"values": {"v": {"type": "binary", "value": "0g"}}}}})",         // not hex
      R"({"keys": {"K": {"colour": "blue"}}})",                                           // unknown member
  };
  for (const std::string& text : corrupt) {
    SCOPED_TRACE(text);
    // Removes the copy kept by the previous round, so the comparison below can only match this
    // round's text.
    std::filesystem::remove(theDir.File("registry.json.bad"));
    WriteAll(FileName(), text);
    TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
    EXPECT_FALSE(reg.KeyExists("\\K"));
    EXPECT_TRUE(reg.GetKeyNames().empty());
    ASSERT_TRUE(reg.OpenKey("\\New", true));
    reg.WriteInteger("v", 1);
    // The damaged text is preserved byte for byte, while the new file starts from an empty tree
    // and holds just the new key.
    EXPECT_EQ(ReadAll(theDir.File("registry.json.bad")), text);
    TZrRegistry fresh(ZrCreateFileKeyStore(FileName()));
    EXPECT_THAT(fresh.GetKeyNames(), ElementsAre("New"));
    ASSERT_TRUE(fresh.OpenKey("\\New", false));
    EXPECT_EQ(fresh.ReadInteger("v"), 1);
  }
}

// Not being able to read a file differs from reading a damaged one: here the content may be fine,
// so the store neither replaces it nor moves it aside. Reads find nothing, and creating a key
// returns false.
TEST_F(FileKeyStoreTest, AnUnreadableFileIsNeverWrittenOver) {
  // A folder in the file's place cannot be read, whoever we are.
  std::filesystem::create_directories(theDir.File("registry.json/inside"));
  {
    TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
    EXPECT_FALSE(reg.KeyExists("\\inside"));
    EXPECT_FALSE(reg.OpenKey("\\New", true));
    EXPECT_TRUE(std::filesystem::exists(theDir.File("registry.json/inside")));
    EXPECT_FALSE(std::filesystem::exists(theDir.File("registry.json.bad")));
  }
  if (::geteuid() == 0) return;  // root reads every file
  // Clears the folder from the first half, so that a plain file can take its name.
  std::filesystem::remove_all(FileName());
  WriteAll(FileName(), R"({"keys": {"K": {}}})");
  // The owner may write but not read, so a store that skipped the failed read and simply wrote
  // would lose the settings.
  ASSERT_EQ(::chmod(FileName().c_str(), 0200), 0);
  TZrRegistry reg(ZrCreateFileKeyStore(FileName()));
  EXPECT_FALSE(reg.KeyExists("\\K"));
  EXPECT_FALSE(reg.OpenKey("\\New", true));
  EXPECT_FALSE(std::filesystem::exists(theDir.File("registry.json.bad")));
  // Reading is allowed again so that the test itself can compare the content.
  ASSERT_EQ(::chmod(FileName().c_str(), 0600), 0);
  EXPECT_EQ(ReadAll(FileName()), R"({"keys": {"K": {}}})");
}

// A file that would stall or crash the reader (nested too deep for it, endless, a pipe, too big) reads as the
// defaults with the reason told, and is kept aside at once, so that the next change starts a whole file.
TEST_F(FileKeyStoreTest, AFileThatWouldStallOrCrashTheReaderReadsAsDefaultsAndIsKeptAside) {
  std::string nested;
  // Each round opens two objects, so 15000 rounds nest 30000 deep. The closing braces match, which
  // leaves the depth as the sole reason to refuse the text.
  for (int i = 0; i < 15000; ++i) nested += R"({"keys":{"K":)";
  nested += "{}";
  for (int i = 0; i < 15000; ++i) nested += "}}";
  struct TCase {
    const char* theWhat;
    // Puts the case's object at the given path. That path must be free, since creating a link or a
    // pipe fails when the name exists.
    std::function<void(const std::string&)> theMake;
    size_t theMaxSize;
    std::string theReason;
  };
  // Following the link would deliver zero bytes without end, and opening a pipe with no writer for
  // reading would normally block. The last case is well formed, but its 5000 characters exceed the
  // limit of 4096 bytes given for it.
  const TCase cases[] = {
      {"nested 30000 deep", [&](const std::string& aPath) { WriteAll(aPath, nested); }, ZrMaxKeyStoreFileSize,
       "(it nests deeper than 200 levels)"},
      {"a link to an endless device",
       [](const std::string& aPath) { std::filesystem::create_symlink("/dev/zero", aPath); }, ZrMaxKeyStoreFileSize,
       "(it is not a regular file)"},
      {"a pipe", [](const std::string& aPath) { ASSERT_EQ(::mkfifo(aPath.c_str(), 0600), 0); }, ZrMaxKeyStoreFileSize,
       "(it is not a regular file)"},
      {"too big",
       [](const std::string& aPath) {
         WriteAll(aPath,
                  R"({"keys":{"K":{"values":{"v":{"type":"string","value":")" + std::string(5000, 'x') + "\"}}}}}");
       },
       4096, "(it is larger than 4096 bytes)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.theWhat);
    std::filesystem::remove(theDir.File("registry.json.bad"));
    c.theMake(FileName());
    // The store is kept in a variable of its own because the reason for the failed load is asked
    // of the store, not of the registry.
    const std::shared_ptr<IZrKeyStore> store = ZrCreateFileKeyStore(FileName(), c.theMaxSize);
    TZrRegistry reg(store);
    // This first access loads the file, so the reason and the renamed file can be checked right
    // after it.
    EXPECT_FALSE(reg.KeyExists("\\K"));
    EXPECT_EQ(store->LoadFault(), "The settings file \"" + FileName() + "\" cannot be read " + c.theReason +
                                      ": the defaults apply, and the file is kept as \"" + FileName() + ".bad\".");
    // The link itself is examined here, not the device it points to, so the check is about the
    // moved directory entry.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(theDir.File("registry.json.bad"))));
    // The original name is free before anything has been written, whereas a merely damaged file is
    // checked above only after a write.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(FileName())));
    ASSERT_TRUE(reg.OpenKey("\\New", true));
    reg.WriteInteger("v", 1);
    const std::shared_ptr<IZrKeyStore> fresh = ZrCreateFileKeyStore(FileName());
    EXPECT_THAT(TZrRegistry(fresh).GetKeyNames(), ElementsAre("New"));
    // A file that loads properly leaves the reason empty, so the earlier fault does not carry over
    // to a new store.
    EXPECT_EQ(fresh->LoadFault(), "");
    // Frees the name for the next case, which has to create its own object there.
    std::filesystem::remove(FileName());
  }
}

}  // namespace

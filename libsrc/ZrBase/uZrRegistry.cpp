#include "uZrRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "uZrApplication.h"
#include "uZrFileStream.h"
#include "uZrWindows.h"

namespace {

// ---- Names and paths --------------------------------------------------------------------------------------

std::string Fold(std::string_view aName) {
  std::string folded(aName);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The names of a key path; empty parts (doubled, leading or trailing "\") are dropped.
std::vector<std::string> SplitPath(std::string_view aPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= aPath.size()) {
    size_t end = aPath.find('\\', start);
    if (end == std::string_view::npos) end = aPath.size();
    if (end > start) parts.emplace_back(aPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinPath(const std::vector<std::string>& aParts) {
  std::string path;
  for (const std::string& part : aParts) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

// ---- The key tree both stores keep ------------------------------------------------------------------------

struct TZrKeyNode {
  std::string theName;                                         // as first created
  std::map<std::string, std::unique_ptr<TZrKeyNode>> theKeys;  // by folded name, so listed in name order
  std::vector<std::pair<std::string, TZrKeyValue>> theValues;  // in the order they were first written

  TZrKeyNode* Child(std::string_view aName) const {
    auto found = theKeys.find(Fold(aName));
    return found == theKeys.end() ? nullptr : found->second.get();
  }
  const TZrKeyValue* Value(std::string_view aName) const {
    const std::string folded = Fold(aName);
    for (const auto& [name, value] : theValues)
      if (Fold(name) == folded) return &value;
    return nullptr;
  }
};

enum class TZrChange { chFailed, chUnchanged, chChanged };

// The operations of IZrKeyStore on a tree; the stores add locking and persistence.
class TZrKeyTree {
 public:
  void Clear() { theRoot = TZrKeyNode(); }
  TZrKeyNode& Root() { return theRoot; }

  TZrKeyNode* Find(const std::string& aPath) {
    TZrKeyNode* node = &theRoot;
    for (const std::string& name : SplitPath(aPath)) {
      node = node->Child(name);
      if (node == nullptr) return nullptr;
    }
    return node;
  }

  bool KeyExists(const std::string& aPath) { return Find(aPath) != nullptr; }

  TZrChange CreateKey(const std::string& aPath) {
    TZrKeyNode* node = &theRoot;
    TZrChange change = TZrChange::chUnchanged;
    for (const std::string& name : SplitPath(aPath)) {
      std::unique_ptr<TZrKeyNode>& child = node->theKeys[Fold(name)];
      if (!child) {
        child = std::make_unique<TZrKeyNode>();
        child->theName = name;
        change = TZrChange::chChanged;
      }
      node = child.get();
    }
    return change;
  }

  TZrChange DeleteKey(const std::string& aPath) {
    std::vector<std::string> parts = SplitPath(aPath);
    if (parts.empty()) return TZrChange::chFailed;  // the root stays
    const std::string name = parts.back();
    parts.pop_back();
    TZrKeyNode* parent = Find(JoinPath(parts));
    if (parent == nullptr || parent->theKeys.erase(Fold(name)) == 0) return TZrChange::chFailed;
    return TZrChange::chChanged;
  }

  std::vector<std::string> SubKeyNames(const std::string& aPath) {
    std::vector<std::string> names;
    if (const TZrKeyNode* node = Find(aPath))
      for (const auto& entry : node->theKeys) names.push_back(entry.second->theName);
    return names;
  }

  std::vector<std::string> ValueNames(const std::string& aPath) {
    std::vector<std::string> names;
    if (const TZrKeyNode* node = Find(aPath))
      for (const auto& entry : node->theValues) names.push_back(entry.first);
    return names;
  }

  std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) {
    const TZrKeyNode* node = Find(aPath);
    const TZrKeyValue* value = node != nullptr ? node->Value(aName) : nullptr;
    if (value == nullptr) return std::nullopt;
    return *value;
  }

  // An existing value keeps its place and the letter case of its name.
  TZrChange WriteValue(const std::string& aPath, const std::string& aName, const TZrKeyValue& aValue) {
    TZrKeyNode* node = Find(aPath);
    if (node == nullptr) return TZrChange::chFailed;
    const std::string folded = Fold(aName);
    for (auto& entry : node->theValues)
      if (Fold(entry.first) == folded) {
        entry.second = aValue;
        return TZrChange::chChanged;
      }
    node->theValues.emplace_back(aName, aValue);
    return TZrChange::chChanged;
  }

  TZrChange DeleteValue(const std::string& aPath, const std::string& aName) {
    TZrKeyNode* node = Find(aPath);
    if (node == nullptr) return TZrChange::chFailed;
    const std::string folded = Fold(aName);
    auto found = std::find_if(node->theValues.begin(), node->theValues.end(),
                              [&](const auto& entry) { return Fold(entry.first) == folded; });
    if (found == node->theValues.end()) return TZrChange::chFailed;
    node->theValues.erase(found);
    return TZrChange::chChanged;
  }

 private:
  TZrKeyNode theRoot;
};

// ---- Memory store -------------------------------------------------------------------------------------------

class TZrMemoryKeyStore : public IZrKeyStore {
 public:
  bool KeyExists(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    return theTree.KeyExists(aPath);
  }
  bool CreateKey(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    return theTree.CreateKey(aPath) != TZrChange::chFailed;
  }
  bool DeleteKey(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    return theTree.DeleteKey(aPath) != TZrChange::chFailed;
  }
  std::vector<std::string> SubKeyNames(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    return theTree.SubKeyNames(aPath);
  }
  std::vector<std::string> ValueNames(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    return theTree.ValueNames(aPath);
  }
  std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) override {
    std::lock_guard lock(theLock);
    return theTree.ReadValue(aPath, aName);
  }
  bool WriteValue(const std::string& aPath, const std::string& aName, const TZrKeyValue& aValue) override {
    std::lock_guard lock(theLock);
    return theTree.WriteValue(aPath, aName, aValue) != TZrChange::chFailed;
  }
  bool DeleteValue(const std::string& aPath, const std::string& aName) override {
    std::lock_guard lock(theLock);
    return theTree.DeleteValue(aPath, aName) != TZrChange::chFailed;
  }

 private:
  std::mutex theLock;
  TZrKeyTree theTree;
};

// ---- File store: JSON layout ----------------------------------------------------------------------------------
//
// Every key is an object with the members "keys" (sub keys by name) and "values" (values by name); the file is
// the root key. A value is {"type": T, "value": V} with T one of
//   "integer" (V a JSON integer in the 32-bit range), "int64" (a JSON integer),
//   "float"   (a JSON number, or "NaN", "Infinity", "-Infinity"),
//   "string"  (a JSON string), "binary" (a string of two lower-case hex digits per byte).
// Sub keys are written in name order, values in the order they were first written.

using TJson = nlohmann::ordered_json;

// Raised while reading a file whose content does not have the layout above.
struct TZrBadLayout {};

const char* KindName(TZrValueKind aKind) {
  switch (aKind) {
    case TZrValueKind::vkInteger: return "integer";
    case TZrValueKind::vkInt64: return "int64";
    case TZrValueKind::vkFloat: return "float";
    case TZrValueKind::vkString: return "string";
    case TZrValueKind::vkBinary: return "binary";
  }
  return "string";
}

TJson ValueToJson(const TZrKeyValue& aValue) {
  TJson value;
  switch (aValue.theKind) {
    case TZrValueKind::vkInteger:
    case TZrValueKind::vkInt64: value = aValue.theInteger; break;
    case TZrValueKind::vkFloat:
      if (std::isnan(aValue.theFloat))
        value = "NaN";
      else if (std::isinf(aValue.theFloat))
        value = aValue.theFloat > 0 ? "Infinity" : "-Infinity";
      else
        value = aValue.theFloat;
      break;
    case TZrValueKind::vkString: value = aValue.theText; break;
    case TZrValueKind::vkBinary: {
      std::string hex;
      hex.reserve(aValue.theBinary.size() * 2);
      for (uint8_t byte : aValue.theBinary) hex += fmt::format("{:02x}", byte);
      value = hex;
      break;
    }
  }
  TJson entry = TJson::object();
  entry["type"] = KindName(aValue.theKind);
  entry["value"] = std::move(value);
  return entry;
}

TJson NodeToJson(const TZrKeyNode& aNode) {
  TJson keys = TJson::object();
  for (const auto& entry : aNode.theKeys) keys[entry.second->theName] = NodeToJson(*entry.second);
  TJson values = TJson::object();
  for (const auto& [name, value] : aNode.theValues) values[name] = ValueToJson(value);
  TJson node = TJson::object();
  node["keys"] = std::move(keys);
  node["values"] = std::move(values);
  return node;
}

void Check(bool aCondition) {
  if (!aCondition) throw TZrBadLayout();
}

int HexDigit(char aChar) {
  if (aChar >= '0' && aChar <= '9') return aChar - '0';
  if (aChar >= 'a' && aChar <= 'f') return aChar - 'a' + 10;
  if (aChar >= 'A' && aChar <= 'F') return aChar - 'A' + 10;
  throw TZrBadLayout();
}

int64_t JsonInteger(const TJson& aValue) {
  if (aValue.is_number_unsigned()) {
    Check(aValue.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX));
    return static_cast<int64_t>(aValue.get<uint64_t>());
  }
  Check(aValue.is_number_integer());
  return aValue.get<int64_t>();
}

TZrKeyValue ValueFromJson(const TJson& aEntry) {
  Check(aEntry.is_object() && aEntry.size() == 2 && aEntry.contains("type") && aEntry.contains("value"));
  const TJson& type = aEntry["type"];
  const TJson& value = aEntry["value"];
  Check(type.is_string());
  const std::string kind = type.get<std::string>();
  TZrKeyValue result;
  if (kind == "integer") {
    result.theKind = TZrValueKind::vkInteger;
    result.theInteger = JsonInteger(value);
    Check(result.theInteger >= INT32_MIN && result.theInteger <= INT32_MAX);
  } else if (kind == "int64") {
    result.theKind = TZrValueKind::vkInt64;
    result.theInteger = JsonInteger(value);
  } else if (kind == "float") {
    result.theKind = TZrValueKind::vkFloat;
    if (value.is_number()) {
      result.theFloat = value.get<double>();
    } else {
      Check(value.is_string());
      const std::string text = value.get<std::string>();
      if (text == "NaN")
        result.theFloat = std::nan("");
      else if (text == "Infinity")
        result.theFloat = HUGE_VAL;
      else if (text == "-Infinity")
        result.theFloat = -HUGE_VAL;
      else
        throw TZrBadLayout();
    }
  } else if (kind == "string") {
    Check(value.is_string());
    result.theKind = TZrValueKind::vkString;
    result.theText = value.get<std::string>();
  } else if (kind == "binary") {
    Check(value.is_string());
    const std::string hex = value.get<std::string>();
    Check(hex.size() % 2 == 0);
    result.theKind = TZrValueKind::vkBinary;
    for (size_t i = 0; i < hex.size(); i += 2)
      result.theBinary.push_back(static_cast<uint8_t>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
  } else {
    throw TZrBadLayout();
  }
  return result;
}

void NodeFromJson(const TJson& aJson, TZrKeyNode& aNode) {
  Check(aJson.is_object());
  for (const auto& [member, content] : aJson.items()) {
    if (member == "keys") {
      Check(content.is_object());
      for (const auto& [name, child] : content.items()) {
        // A key name is not empty and has no "\"; two names may not differ in letter case only.
        Check(!name.empty() && name.find('\\') == std::string::npos);
        std::unique_ptr<TZrKeyNode>& slot = aNode.theKeys[Fold(name)];
        Check(!slot);
        slot = std::make_unique<TZrKeyNode>();
        slot->theName = name;
        NodeFromJson(child, *slot);
      }
    } else if (member == "values") {
      Check(content.is_object());
      for (const auto& [name, entry] : content.items()) {
        Check(aNode.Value(name) == nullptr);
        aNode.theValues.emplace_back(name, ValueFromJson(entry));
      }
    } else {
      throw TZrBadLayout();
    }
  }
}

// ---- File store ---------------------------------------------------------------------------------------------

// Whether the JSON text nests arrays and objects deeper than aMaxDepth levels (strings passed over).
bool NestsDeeper(std::string_view aText, int aMaxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > aMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

// What a stat of the file shows; a rename always brings a new inode, and the times change with every write.
struct TZrFileStamp {
  bool theExists = false;
  dev_t theDevice = 0;
  ino_t theInode = 0;
  off_t theSize = 0;
  int64_t theModifiedNs = 0;
  int64_t theChangedNs = 0;

  static TZrFileStamp Of(const struct stat& aStat) {
    TZrFileStamp stamp;
    stamp.theExists = true;
    stamp.theDevice = aStat.st_dev;
    stamp.theInode = aStat.st_ino;
    stamp.theSize = aStat.st_size;
    stamp.theModifiedNs = int64_t{aStat.st_mtim.tv_sec} * 1000000000 + aStat.st_mtim.tv_nsec;
    stamp.theChangedNs = int64_t{aStat.st_ctim.tv_sec} * 1000000000 + aStat.st_ctim.tv_nsec;
    return stamp;
  }
  bool operator==(const TZrFileStamp&) const = default;
};

class TZrFd {
 public:
  explicit TZrFd(int aFd = -1) : theFd(aFd) {}
  ~TZrFd() {
    if (theFd >= 0) ::close(theFd);
  }
  TZrFd(const TZrFd&) = delete;
  TZrFd& operator=(const TZrFd&) = delete;
  int Get() const { return theFd; }
  // Closes now and reports whether the close went well (a write error may only show here).
  bool Close() {
    const int fd = std::exchange(theFd, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int theFd;
};

// Creates the folder and its missing parents, each with mode 0700.
bool MakeFolders(const std::string& aFolder) {
  if (aFolder.empty()) return true;
  struct stat info {};
  if (::stat(aFolder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const size_t slash = aFolder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(aFolder.substr(0, slash))) return false;
  return ::mkdir(aFolder.c_str(), 0700) == 0 || errno == EEXIST;
}

class TZrFileKeyStore : public IZrKeyStore {
 public:
  TZrFileKeyStore(std::string aFileName, size_t aMaxSize, int aMaxDepth)
      : theFileName(std::move(aFileName)), theMaxSize(aMaxSize), theMaxDepth(aMaxDepth) {
    const size_t slash = theFileName.find_last_of('/');
    theFolder = slash == std::string::npos ? std::string(".") : theFileName.substr(0, slash == 0 ? 1 : slash);
  }

  bool KeyExists(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    Refresh();
    return theTree.KeyExists(aPath);
  }
  bool CreateKey(const std::string& aPath) override {
    return Change([&](TZrKeyTree& aTree) { return aTree.CreateKey(aPath); });
  }
  bool DeleteKey(const std::string& aPath) override {
    return Change([&](TZrKeyTree& aTree) { return aTree.DeleteKey(aPath); });
  }
  std::vector<std::string> SubKeyNames(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    Refresh();
    return theTree.SubKeyNames(aPath);
  }
  std::vector<std::string> ValueNames(const std::string& aPath) override {
    std::lock_guard lock(theLock);
    Refresh();
    return theTree.ValueNames(aPath);
  }
  std::optional<TZrKeyValue> ReadValue(const std::string& aPath, const std::string& aName) override {
    std::lock_guard lock(theLock);
    Refresh();
    return theTree.ReadValue(aPath, aName);
  }
  bool WriteValue(const std::string& aPath, const std::string& aName, const TZrKeyValue& aValue) override {
    return Change([&](TZrKeyTree& aTree) { return aTree.WriteValue(aPath, aName, aValue); });
  }
  bool DeleteValue(const std::string& aPath, const std::string& aName) override {
    return Change([&](TZrKeyTree& aTree) { return aTree.DeleteValue(aPath, aName); });
  }
  std::string LoadFault() override {
    std::lock_guard lock(theLock);
    Refresh();
    return theFault;
  }

 private:
  enum class TZrFileState { fsGood, fsCorrupt, fsUnreadable };

  // Reloads when the file is not the one last read (another store object or process wrote it).
  void Refresh() {
    struct stat info {};
    TZrFileStamp stamp;
    if (::stat(theFileName.c_str(), &info) == 0) stamp = TZrFileStamp::Of(info);
    if (!theLoaded || !(stamp == theStamp)) Load(true);
  }

  // Reads the file into the tree. A missing file is an empty tree; an unreadable or corrupt one is seen as
  // an empty tree too, with the state telling the writer what to do about it. Without aKeepAside the caller
  // holds the lock file and keeps a corrupt file aside itself.
  void Load(bool aKeepAside) {
    theLoaded = true;
    theTree.Clear();
    theStamp = TZrFileStamp();
    theState = TZrFileState::fsGood;
    theFault.clear();
    // Not blocking: a pipe put in the file's place is refused below instead of waited on.
    TZrFd fd(::open(theFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
      if (errno != ENOENT) Unreadable(std::strerror(errno));
      return;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
      Unreadable(std::strerror(errno));
      return;
    }
    theStamp = TZrFileStamp::Of(info);
    // A folder is someone's on purpose and stays as it is; a pipe, a device or a socket is kept aside.
    if (S_ISDIR(info.st_mode)) return Unreadable(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return Corrupt("it is not a regular file", aKeepAside);
    if (static_cast<uint64_t>(info.st_size) > theMaxSize)
      return Corrupt(fmt::format("it is larger than {} bytes", theMaxSize), aKeepAside);
    std::string text;
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        Unreadable(std::strerror(errno));
        return;
      }
      if (count == 0) break;
      text.append(buffer, static_cast<size_t>(count));
      if (text.size() > theMaxSize) return Corrupt(fmt::format("it is larger than {} bytes", theMaxSize), aKeepAside);
    }
    // The tree is read level by level: its depth is bounded before the text is taken apart.
    if (NestsDeeper(text, theMaxDepth))
      return Corrupt(fmt::format("it nests deeper than {} levels", theMaxDepth), aKeepAside);
    const TJson json = TJson::parse(text, nullptr, false);
    try {
      Check(!json.is_discarded());
      NodeFromJson(json, theTree.Root());
    } catch (const TZrBadLayout&) {
      Corrupt("it is not a store of settings", aKeepAside);
    } catch (const nlohmann::json::exception&) {
      Corrupt("it is not a store of settings", aKeepAside);
    }
  }

  void Unreadable(const std::string& aReason) {
    theState = TZrFileState::fsUnreadable;
    theFault = fmt::format("The settings file \"{}\" cannot be read ({}): the defaults apply.", theFileName, aReason);
    ZrApplication().Log().Warning(theFault);
  }

  void Corrupt(const std::string& aReason, bool aKeepAside) {
    theTree.Clear();
    theState = TZrFileState::fsCorrupt;
    const bool kept = aKeepAside && KeepAside();
    theFault = fmt::format(
        "The settings file \"{}\" cannot be read ({}): the defaults apply, and the file {} \"{}.bad\".", theFileName,
        aReason, kept ? "is kept as" : "is kept as soon as a setting is saved, as", theFileName);
    ZrApplication().Log().Warning(theFault);
  }

  // Moves the file just found corrupt to "<file>.bad", under the lock file and only while it is still that file;
  // true when it moved. The store is then an empty tree of a missing file.
  bool KeepAside() {
    TZrFd lockFd(::open((theFileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lockFd.Get() < 0) return false;
    while (::flock(lockFd.Get(), LOCK_EX) != 0)
      if (errno != EINTR) return false;
    struct stat info {};
    if (::stat(theFileName.c_str(), &info) != 0 || info.st_dev != theStamp.theDevice ||
        info.st_ino != theStamp.theInode)
      return false;
    if (::rename(theFileName.c_str(), (theFileName + ".bad").c_str()) != 0) return false;
    theStamp = TZrFileStamp();
    theState = TZrFileState::fsGood;
    return true;
  }

  // One change: under the lock file, read the file as it is now, apply, write back through a new file.
  bool Change(const std::function<TZrChange(TZrKeyTree&)>& aChange) {
    std::lock_guard lock(theLock);
    if (!MakeFolders(theFolder)) return false;
    TZrFd lockFd(::open((theFileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lockFd.Get() < 0) return false;
    while (::flock(lockFd.Get(), LOCK_EX) != 0)
      if (errno != EINTR) return false;
    Load(false);
    if (theState == TZrFileState::fsUnreadable) return false;
    const TZrChange change = aChange(theTree);
    if (change != TZrChange::chChanged) return change != TZrChange::chFailed;
    // A corrupt file is kept aside once, so that nothing of it is lost by writing over it.
    if (theState == TZrFileState::fsCorrupt && ::rename(theFileName.c_str(), (theFileName + ".bad").c_str()) != 0) {
      theLoaded = false;
      return false;
    }
    if (!Save()) {
      theLoaded = false;  // the tree holds a change that is not in the file
      return false;
    }
    // The tree is what was just written; nobody else can write while we hold the lock file.
    struct stat info {};
    theLoaded = ::stat(theFileName.c_str(), &info) == 0;
    if (theLoaded) theStamp = TZrFileStamp::Of(info);
    theState = TZrFileState::fsGood;
    return true;
  }

  bool Save() {
    std::string text;
    try {
      text = NodeToJson(theTree.Root()).dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
      return false;  // a name or text that is not UTF-8
    }
    try {
      // The store holds user settings: readable by its owner only.
      ZrWriteFileAtomic(theFileName, text, 0600);
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  std::mutex theLock;
  std::string theFileName;
  size_t theMaxSize;
  int theMaxDepth;
  std::string theFault;
  std::string theFolder;
  TZrKeyTree theTree;
  TZrFileStamp theStamp;
  bool theLoaded = false;
  TZrFileState theState = TZrFileState::fsGood;
};

// ---- Helpers of TZrRegistry -------------------------------------------------------------------------------------

// The whole text as a decimal integer with an optional sign; raises EConvertError otherwise.
int StrToInt(const std::string& aText) {
  std::string_view text(aText);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw EConvertError(fmt::format("'{}' is not a valid integer value", aText));
  return value;
}

}  // namespace

std::shared_ptr<IZrKeyStore> ZrCreateMemoryKeyStore() { return std::make_shared<TZrMemoryKeyStore>(); }

std::shared_ptr<IZrKeyStore> ZrCreateFileKeyStore(const std::string& aFileName, size_t aMaxSize, int aMaxDepth) {
  return std::make_shared<TZrFileKeyStore>(aFileName, aMaxSize, aMaxDepth);
}

// ---- TZrRegistry --------------------------------------------------------------------------------------------

TZrRegistry::TZrRegistry(std::shared_ptr<IZrKeyStore> aStore, bool aReadOnly)
    : theStore(std::move(aStore)), theReadOnly(aReadOnly) {
  if (!theStore) throw EArgumentNilException("The registry needs a key store");
}

std::string TZrRegistry::Resolve(const std::string& aKey) const {
  if (!aKey.empty() && aKey.front() == '\\') return JoinPath(SplitPath(aKey));
  return JoinPath(SplitPath(theCurrentPath + "\\" + aKey));
}

bool TZrRegistry::OpenKey(const std::string& aKey, bool aCanCreate) {
  const std::string path = Resolve(aKey);
  if (!theStore->KeyExists(path) && !(aCanCreate && !theReadOnly && theStore->CreateKey(path))) return false;
  theCurrentPath = path;
  return true;
}

bool TZrRegistry::OpenKeyReadOnly(const std::string& aKey) {
  theReadOnly = true;
  return OpenKey(aKey, false);
}

void TZrRegistry::CloseKey() { theCurrentPath.clear(); }

bool TZrRegistry::KeyExists(const std::string& aKey) { return theStore->KeyExists(Resolve(aKey)); }

bool TZrRegistry::ValueExists(const std::string& aName) { return Find(aName).has_value(); }

std::vector<std::string> TZrRegistry::GetKeyNames() { return theStore->SubKeyNames(theCurrentPath); }

std::vector<std::string> TZrRegistry::GetValueNames() { return theStore->ValueNames(theCurrentPath); }

bool TZrRegistry::DeleteKey(const std::string& aKey) {
  const std::string path = Resolve(aKey);
  return !theReadOnly && !path.empty() && theStore->DeleteKey(path);
}

bool TZrRegistry::DeleteValue(const std::string& aName) {
  return !theReadOnly && theStore->DeleteValue(theCurrentPath, aName);
}

std::optional<TZrKeyValue> TZrRegistry::Find(const std::string& aName) {
  return theStore->ReadValue(theCurrentPath, aName);
}

namespace {

const TZrKeyValue& Expect(const std::optional<TZrKeyValue>& aValue, const std::string& aName, TZrValueKind aKind) {
  if (!aValue) throw ERegistryException(fmt::format("Failed to get data for '{}'", aName));
  if (aValue->theKind != aKind) throw ERegistryException(fmt::format("Invalid data type for '{}'", aName));
  return *aValue;
}

}  // namespace

int32_t TZrRegistry::ReadInteger(const std::string& aName) {
  return static_cast<int32_t>(Expect(Find(aName), aName, TZrValueKind::vkInteger).theInteger);
}

int64_t TZrRegistry::ReadInt64(const std::string& aName) {
  return Expect(Find(aName), aName, TZrValueKind::vkInt64).theInteger;
}

double TZrRegistry::ReadFloat(const std::string& aName) {
  return Expect(Find(aName), aName, TZrValueKind::vkFloat).theFloat;
}

bool TZrRegistry::ReadBool(const std::string& aName) { return ReadInteger(aName) != 0; }

std::string TZrRegistry::ReadString(const std::string& aName) {
  return Expect(Find(aName), aName, TZrValueKind::vkString).theText;
}

std::vector<uint8_t> TZrRegistry::ReadBinaryData(const std::string& aName) {
  return Expect(Find(aName), aName, TZrValueKind::vkBinary).theBinary;
}

void TZrRegistry::Write(const std::string& aName, const TZrKeyValue& aValue) {
  if (theReadOnly || !theStore->WriteValue(theCurrentPath, aName, aValue))
    throw ERegistryException(fmt::format("Failed to set data for '{}'", aName));
}

void TZrRegistry::WriteInteger(const std::string& aName, int32_t aValue) {
  TZrKeyValue value;
  value.theKind = TZrValueKind::vkInteger;
  value.theInteger = aValue;
  Write(aName, value);
}

void TZrRegistry::WriteInt64(const std::string& aName, int64_t aValue) {
  TZrKeyValue value;
  value.theKind = TZrValueKind::vkInt64;
  value.theInteger = aValue;
  Write(aName, value);
}

void TZrRegistry::WriteFloat(const std::string& aName, double aValue) {
  TZrKeyValue value;
  value.theKind = TZrValueKind::vkFloat;
  value.theFloat = aValue;
  Write(aName, value);
}

void TZrRegistry::WriteBool(const std::string& aName, bool aValue) { WriteInteger(aName, aValue ? 1 : 0); }

void TZrRegistry::WriteString(const std::string& aName, const std::string& aValue) {
  TZrKeyValue value;
  value.theKind = TZrValueKind::vkString;
  value.theText = aValue;
  Write(aName, value);
}

void TZrRegistry::WriteBinaryData(const std::string& aName, const std::vector<uint8_t>& aValue) {
  TZrKeyValue value;
  value.theKind = TZrValueKind::vkBinary;
  value.theBinary = aValue;
  Write(aName, value);
}

// The default reads look at the value themselves rather than catching the strict reads' exceptions; a store
// that fails in an unexpected way still yields the default.
namespace {

template <typename T, typename TGet>
T ReadOr(TZrRegistry& aRegistry, const std::string& aName, TZrValueKind aKind, T aDefault, TGet aGet) {
  try {
    std::optional<TZrKeyValue> value = aRegistry.Store().ReadValue(aRegistry.CurrentPath(), aName);
    if (value && value->theKind == aKind) return aGet(*value);
  } catch (const std::exception&) {
  }
  return aDefault;
}

}  // namespace

int32_t TZrRegistry::ReadIntegerDef(const std::string& aKey, int32_t aDefault) {
  return ReadOr(*this, aKey, TZrValueKind::vkInteger, aDefault,
                [](const TZrKeyValue& aValue) { return static_cast<int32_t>(aValue.theInteger); });
}

double TZrRegistry::ReadFloatDef(const std::string& aKey, double aDefault) {
  return ReadOr(*this, aKey, TZrValueKind::vkFloat, aDefault,
                [](const TZrKeyValue& aValue) { return aValue.theFloat; });
}

bool TZrRegistry::ReadBoolDef(const std::string& aKey, bool aDefault) {
  return ReadOr(*this, aKey, TZrValueKind::vkInteger, aDefault,
                [](const TZrKeyValue& aValue) { return aValue.theInteger != 0; });
}

std::string TZrRegistry::ReadStringDef(const std::string& aKey, const std::string& aDefault) {
  return ReadOr(*this, aKey, TZrValueKind::vkString, aDefault,
                [](const TZrKeyValue& aValue) { return aValue.theText; });
}

int64_t TZrRegistry::ReadInt64Def(const std::string& aKey, int64_t aDefault) {
  return ReadOr(*this, aKey, TZrValueKind::vkInt64, aDefault,
                [](const TZrKeyValue& aValue) { return aValue.theInteger; });
}

bool TZrRegistry::DeleteTree(const std::string& aKey) { return TZrWindows::SHDeleteKey(*this, Resolve(aKey)); }

bool TZrRegistry::OpenAppRootKey(const std::string& aAppBaseRootKey, std::string& aVersion) {
  const TZrApplication& application = ZrApplication();
  return OpenAppRootKey(aAppBaseRootKey, aVersion, application.BaseVersion(), application.VersionMajor(),
                        application.VersionMinor());
}

bool TZrRegistry::OpenAppRootKey(const std::string& aAppBaseRootKey, std::string& aVersion,
                                 const std::string& aBaseVersion, uint16_t aVersionMajor, uint16_t aVersionMinor) {
  aVersion = aBaseVersion;
  if (!OpenKey(aAppBaseRootKey, false)) return true;  // no settings yet: the caller reads its defaults
  if (OpenKey(aBaseVersion, false)) return true;

  // Take over the settings of the newest older version.
  const std::pair<int, int> own(aVersionMajor, aVersionMinor);
  std::optional<std::pair<int, int>> best;
  std::string bestName;
  for (const std::string& name : GetKeyNames()) {
    const size_t point = name.find('.');
    if (point == std::string::npos) continue;
    const std::pair<int, int> version(StrToInt(name.substr(0, point)), StrToInt(name.substr(point + 1)));
    if (version < own && (!best || version > *best)) {
      best = version;
      bestName = name;
    }
  }
  if (!best) return false;
  aVersion = bestName;
  return OpenKey(bestName, false);
}

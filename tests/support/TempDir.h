// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "orlent-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    thePath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::permissions(thePath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(thePath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return thePath; }
  std::filesystem::path Dir() const { return thePath; }
  std::string File(const std::string& aName) const { return (std::filesystem::path(thePath) / aName).string(); }

 private:
  std::string thePath;
};

// A file with the given name and text in a fresh folder of its own, removed with the folder when the holder goes.
class TTempFile {
 public:
  TTempFile(const std::string& aName, const std::string& aText) : thePath(theDir.File(aName)) {
    std::ofstream(thePath, std::ios::binary) << aText;
  }
  const std::string& Path() const { return thePath; }

 private:
  TTempDir theDir;
  std::string thePath;
};

// Sets an environment variable for the lifetime of the object and restores the old value afterwards.
class TScopedEnv {
 public:
  TScopedEnv(const char* aName, const char* aValue) : theName(aName) {
    if (const char* old = std::getenv(aName)) theOld = old, theHadOld = true;
    if (aValue != nullptr)
      ::setenv(aName, aValue, 1);
    else
      ::unsetenv(aName);
  }
  ~TScopedEnv() {
    if (theHadOld)
      ::setenv(theName.c_str(), theOld.c_str(), 1);
    else
      ::unsetenv(theName.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string theName;
  std::string theOld;
  bool theHadOld = false;
};

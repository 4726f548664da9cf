// A cache of transformed polygons by text key, shared by the runs of a group's instances on any number of threads:
// readers share its lock, an insert takes it alone. An insert keeps an entry that is already there.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "uKvNestingTypes.h"

class KvPolygonCache {
 public:
  bool Contains(const std::string& aKey) const;
  // The polygons under aKey, shared with the cache; refused when the key is absent.
  std::shared_ptr<const KvPaths> Get(const std::string& aKey) const;
  // Keeps aPolygons under aKey unless the key has an entry; returns the entry the cache holds afterwards. The
  // polygons are computed by the caller before, outside the lock.
  std::shared_ptr<const KvPaths> Insert(const std::string& aKey, KvPaths aPolygons);
  size_t Size() const;

 private:
  mutable std::shared_mutex theLock;
  std::unordered_map<std::string, std::shared_ptr<const KvPaths>> theEntries;
};

/*
 * Polygons are kept by key, and no method here removes or replaces an entry, so a key once found
 * by Contains stays available to Get.
 */
#include "uKvPolygonCache.h"

#include <mutex>

#include "uKvNestingError.h"

bool KvPolygonCache::Contains(const std::string& aKey) const {
  std::shared_lock lLock(theLock);
  return theEntries.count(aKey) != 0;
}

std::shared_ptr<const KvPaths> KvPolygonCache::Get(const std::string& aKey) const {
  std::shared_lock lLock(theLock);
  const auto lEntry = theEntries.find(aKey);
  if (lEntry == theEntries.end()) throw KvNestingError(KvFormat("No cached polygons for \"%s\"", aKey.c_str()));
  return lEntry->second;
}

std::shared_ptr<const KvPaths> KvPolygonCache::Insert(const std::string& aKey, KvPaths aPolygons) {
  // Made before the lock is taken and destroyed after it is released, so a copy that loses to an
  // earlier insert is freed without delaying readers.
  auto lPolygons = std::make_shared<const KvPaths>(std::move(aPolygons));
  std::unique_lock lLock(theLock);
  return theEntries.try_emplace(aKey, std::move(lPolygons)).first->second;
}

size_t KvPolygonCache::Size() const {
  std::shared_lock lLock(theLock);
  return theEntries.size();
}

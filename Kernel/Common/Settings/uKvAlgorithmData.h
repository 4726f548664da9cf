// The algorithm data of a model object: its JSON text and units behind one lock, read by worker threads through
// an immutable parsed snapshot that the first reading after a change builds and later readings share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/uNotifyEvent.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "uZrCriticalSection.h"

class TKvAlgorithmDataSnapshot : public IKvAlgorithmDataSnapshot {
 public:
  // Parses aData without raising; keeps the result only when it is an object.
  TKvAlgorithmDataSnapshot(const std::string& aData, const TDefaultUnits& aUnits);

  const TKvJson* GetJson() const override { return theJson ? &*theJson : nullptr; }
  TDefaultUnits GetUnits() const override { return theUnits; }

 private:
  std::optional<TKvJson> theJson;
  TDefaultUnits theUnits;
};

class TKvAlgorithmData : public IKvAlgorithmData {
 public:
  using TSnapshotRef = std::shared_ptr<const IKvAlgorithmDataSnapshot>;

  TKvAlgorithmData() = default;
  TKvAlgorithmData(const TKvAlgorithmData&) = delete;
  TKvAlgorithmData& operator=(const TKvAlgorithmData&) = delete;

  std::string GetData() const override;
  void SetData(const std::string& aData) override;
  TDefaultUnits GetUnits() const override;
  void SetUnits(const TDefaultUnits& aUnits) override;
  void GetDataAndUnits(std::string& aData, TDefaultUnits& aUnits) const override;
  void SetDataAndUnits(const std::string& aData, const TDefaultUnits& aUnits) override;

  std::int32_t GetLength(std::string_view aPath, std::int32_t aDefault) const override;
  double GetTime(std::string_view aPath, double aDefault) const override;
  std::int32_t GetPercent(std::string_view aPath, std::int32_t aDefault) const override;
  double GetAngle(std::string_view aPath, double aDefault) const override;
  double GetPrice(std::string_view aPath, double aDefault) const override;
  double GetWeight(std::string_view aPath, double aDefault) const override;
  double GetDouble(std::string_view aPath, double aDefault) const override;
  std::string GetString(std::string_view aPath, const std::string& aDefault) const override;
  bool GetBoolean(std::string_view aPath, bool aDefault) const override;

  bool IsSame(const std::shared_ptr<IKvAlgorithmData>& aOther) const override;
  std::string SavePersisted() const override;
  void LoadPersisted(const std::string& aText) override;
  INotifyEvent& GetOnChange() override { return theOnChange; }

  std::int32_t GetInteger(std::string_view aPath, std::int32_t aDefault) const override;
  std::int32_t GetArrayCount(std::string_view aPointer) const override;
  std::int32_t GetLengthAt(std::string_view aPointer, std::int32_t aDefault) const override;
  double GetTimeAt(std::string_view aPointer, double aDefault) const override;
  std::int32_t GetPercentAt(std::string_view aPointer, std::int32_t aDefault) const override;
  double GetAngleAt(std::string_view aPointer, double aDefault) const override;
  double GetPriceAt(std::string_view aPointer, double aDefault) const override;
  double GetWeightAt(std::string_view aPointer, double aDefault) const override;
  std::int32_t GetIntegerAt(std::string_view aPointer, std::int32_t aDefault) const override;
  double GetDoubleAt(std::string_view aPointer, double aDefault) const override;
  std::string GetStringAt(std::string_view aPointer, const std::string& aDefault) const override;
  bool GetBooleanAt(std::string_view aPointer, bool aDefault) const override;

  // The parse of the current text and units, cached until the next change. Two readers that find none may
  // both parse; only one result is cached, and a parse overtaken by a change is returned but not cached.
  TSnapshotRef GetSnapshot() const;

  // Raises EArgumentException "algorithmData must be a JSON object; got ...." unless aData is empty or the
  // text of a JSON object.
  static void CheckData(const std::string& aData);

 private:
  // Stores aData and aUnits (nullptr: the stored one) under one lock, the default units with an empty text;
  // fires OnChange after the lock when anything differs.
  void Store(const std::string* aData, const TDefaultUnits* aUnits);

  template <typename T, typename TRead>
  T ReadPath(std::string_view aPath, T aDefault, bool (*aAccepts)(const TKvJson&), TRead aRead) const;
  template <typename T, typename TRead>
  T ReadPointer(std::string_view aPointer, T aDefault, bool (*aAccepts)(const TKvJson&), TRead aRead) const;

  std::string theData;
  TDefaultUnits theUnits;
  mutable TZrCriticalSection theLock;
  mutable TSnapshotRef theSnapshot;
  // Counts the changes, so that a reader knows whether the text it parsed is still the stored one.
  std::uint64_t theGeneration = 0;
  TNotifyEvent theOnChange;
};

// One input piece of an "ostra" run: the algorithm piece it stands for, its total size and area as the format
// gives them, and the same-stock grouping metadata, kept only while some value differs from its default.
#pragma once

#include <cstdint>
#include <memory>

class TKvAlgorithmPiece;

// Same-stock grouping values of a piece; a piece holds the record only while one of them is not the default.
struct TSameStockMetadata {
  std::int32_t GroupId = 0;  // 0: not in a same-stock group
  std::int32_t GroupIndex = -1;
  std::int32_t GroupMemberCount = 0;
  std::int32_t CurrentMemberCount = 0;
  double GroupValue = 0.0;
  double GroupCreditSum = 0.0;
  std::int32_t PhysicalMemberCount = 0;
  bool operator==(const TSameStockMetadata&) const = default;
};

// Length and width of a piece as it lies.
struct TEffectiveMetrics {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
};

class TKvOstraPiece {
 public:
  // Reads the total length, width and field of aPiece's format; aPiece is referenced, never freed here.
  explicit TKvOstraPiece(TKvAlgorithmPiece* aPiece);
  // The same piece reference and sizes, with a metadata record of its own when aOther has one.
  TKvOstraPiece(const TKvOstraPiece& aOther);
  TKvOstraPiece& operator=(const TKvOstraPiece&) = delete;
  ~TKvOstraPiece();

  TKvAlgorithmPiece* GetPiece() const { return thePiece; }
  std::int32_t GetLength() const { return theLength; }
  std::int32_t GetWidth() const { return theWidth; }
  std::int64_t GetField() const { return theField; }
  // (length, width), swapped when aRotated.
  TEffectiveMetrics CalcEffectiveMetrics(bool aRotated) const;
  void CalcEffectiveMetrics(bool aRotated, TEffectiveMetrics& aMetrics) const {
    aMetrics = CalcEffectiveMetrics(aRotated);
  }

  // Same-stock values: the default without a record; setting the last non-default value back frees the record.
  std::int32_t GetSameStockGroupId() const { return theMetadata ? theMetadata->GroupId : 0; }
  std::int32_t GetSameStockGroupIndex() const { return theMetadata ? theMetadata->GroupIndex : -1; }
  std::int32_t GetSameStockGroupMemberCount() const { return theMetadata ? theMetadata->GroupMemberCount : 0; }
  std::int32_t GetSameStockGroupCurrentMemberCount() const { return theMetadata ? theMetadata->CurrentMemberCount : 0; }
  double GetSameStockGroupValue() const { return theMetadata ? theMetadata->GroupValue : 0.0; }
  double GetSameStockGroupCreditSum() const { return theMetadata ? theMetadata->GroupCreditSum : 0.0; }
  std::int32_t GetSameStockPhysicalMemberCount() const { return theMetadata ? theMetadata->PhysicalMemberCount : 0; }
  void SetSameStockGroupId(std::int32_t aValue) { SetMetadata(&TSameStockMetadata::GroupId, aValue, 0); }
  void SetSameStockGroupIndex(std::int32_t aValue) { SetMetadata(&TSameStockMetadata::GroupIndex, aValue, -1); }
  void SetSameStockGroupMemberCount(std::int32_t aValue) {
    SetMetadata(&TSameStockMetadata::GroupMemberCount, aValue, 0);
  }
  void SetSameStockGroupCurrentMemberCount(std::int32_t aValue) {
    SetMetadata(&TSameStockMetadata::CurrentMemberCount, aValue, 0);
  }
  void SetSameStockGroupValue(double aValue) { SetMetadata(&TSameStockMetadata::GroupValue, aValue, 0.0); }
  void SetSameStockGroupCreditSum(double aValue) { SetMetadata(&TSameStockMetadata::GroupCreditSum, aValue, 0.0); }
  void SetSameStockPhysicalMemberCount(std::int32_t aValue) {
    SetMetadata(&TSameStockMetadata::PhysicalMemberCount, aValue, 0);
  }
  // The record, or none while every value is the default.
  const TSameStockMetadata* GetSameStockMetadata() const { return theMetadata.get(); }

  // Class of same-size pieces and search group; -1 until the adapter sets them.
  std::int32_t SameSizeId = -1;
  std::int32_t SearchGroupId = -1;

 private:
  template <typename T>
  void SetMetadata(T TSameStockMetadata::*aField, T aValue, T aDefault);

  TKvAlgorithmPiece* thePiece;
  std::int32_t theLength;
  std::int32_t theWidth;
  std::int64_t theField;
  std::unique_ptr<TSameStockMetadata> theMetadata;
};

template <typename T>
void TKvOstraPiece::SetMetadata(T TSameStockMetadata::*aField, T aValue, T aDefault) {
  if (aValue == aDefault) {
    if (!theMetadata) return;
    (*theMetadata).*aField = aValue;
    if (*theMetadata == TSameStockMetadata{}) theMetadata.reset();
    return;
  }
  if (!theMetadata) theMetadata = std::make_unique<TSameStockMetadata>();
  (*theMetadata).*aField = aValue;
}

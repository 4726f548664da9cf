// Throughput of the binary stream on a realistic mix of elements (integers, doubles, flags, short strings), in
// memory: through std::stringstream and through a minimal stream buffer over a vector.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "uZrBinaryStream.h"
#include "uZrCodePage.h"

namespace {

constexpr int RecordsPerRun = 10000;
// Has to equal the number of values WriteRecord writes per index, since Report multiplies by it:
// 10000 records give 80000 items per iteration.
constexpr int ElementsPerRecord = 8;

const std::string ShortNames[] = {"Sheet", "Piece 12", "Oak 18mm", "Birch veneer", "Über-Länge", "W"};

// ReadRecord has to read the same types in the same order, so a change here needs its counterpart
// there.
void WriteRecord(TZrBinaryStream& aStream, int aIndex) {
  aStream.WriteInteger(aIndex);
  // Widened before multiplying: from index 2148 on, the product no longer fits in 32 bits.
  aStream.WriteInt64(int64_t{aIndex} * 1000003);
  aStream.WriteDouble(aIndex * 0.25);
  // The + 1 avoids dividing by zero at index 0.
  aStream.WriteDouble(1.0 / (aIndex + 1));
  aStream.WriteBoolean((aIndex & 1) != 0);
  // The 6 here and below is the length of ShortNames. The offset of 3 makes the two strings of a
  // record differ: index 4 writes "Über-Länge" and "Piece 12".
  aStream.WriteString(ShortNames[aIndex % 6]);
  aStream.WriteWord(static_cast<uint16_t>(aIndex));
  aStream.WriteString(ShortNames[(aIndex + 3) % 6]);
}

// Folds each value into one sum that callers pass to DoNotOptimize, so the compiler cannot discard
// the reads. The sum itself is not checked.
int64_t ReadRecord(TZrBinaryStream& aStream) {
  int64_t lSum = aStream.ReadInteger();
  lSum += aStream.ReadInt64();
  lSum += static_cast<int64_t>(aStream.ReadDouble());
  lSum += static_cast<int64_t>(aStream.ReadDouble());
  lSum += aStream.ReadBoolean() ? 1 : 0;
  lSum += static_cast<int64_t>(aStream.ReadString().size());
  lSum += aStream.ReadWord();
  lSum += static_cast<int64_t>(aStream.ReadString().size());
  return lSum;
}

// The smallest useful in-memory stream buffer: appends to a vector, reads from it.
class TVectorBuffer : public std::streambuf {
 public:
  // Clearing keeps the vector's capacity, so later iterations append without regrowing it. The
  // read pointers are dropped because they would point at old contents.
  void ResetForWriting() {
    theData.clear();
    setg(nullptr, nullptr, nullptr);
  }
  // Call it after the last write: appending can move the vector's storage and leave these pointers
  // dangling.
  void ResetForReading() { setg(theData.data(), theData.data(), theData.data() + theData.size()); }
  size_t Size() const { return theData.size(); }

 protected:
  std::streamsize xsputn(const char* aData, std::streamsize aSize) override {
    theData.insert(theData.end(), aData, aData + aSize);
    return aSize;
  }
  // No put area is ever set, so each character written singly arrives here. An eof argument stores
  // nothing and still reports success.
  int_type overflow(int_type aChar) override {
    if (!traits_type::eq_int_type(aChar, traits_type::eof())) theData.push_back(traits_type::to_char_type(aChar));
    return traits_type::not_eof(aChar);
  }

 private:
  std::vector<char> theData;
};

void Report(benchmark::State& aState, size_t aBytesPerRun) {
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * aBytesPerRun));
  aState.SetItemsProcessed(aState.iterations() * RecordsPerRun * ElementsPerRecord);
}

void BM_WriteMix_StringStream(benchmark::State& aState) {
  std::stringstream lStream;
  size_t lBytes = 0;
  for (auto _ : aState) {
    lStream.str(std::string());
    TZrBinaryStream lBinary(lStream);
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) WriteRecord(lBinary, lIndex);
    // str() above put the write position back to the start, so this is the size of one run, not a
    // running total.
    lBytes = static_cast<size_t>(lStream.tellp());
    benchmark::ClobberMemory();
  }
  Report(aState, lBytes);
}

void BM_ReadMix_StringStream(benchmark::State& aState) {
  std::stringstream lStream;
  {
    TZrBinaryStream lBinary(lStream);
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) WriteRecord(lBinary, lIndex);
  }
  // Taken only for its size; the timed loop reads from lStream itself.
  const std::string lData = lStream.str();
  for (auto _ : aState) {
    // Flags go first, because seekg does nothing while the fail bit is set.
    lStream.clear();
    lStream.seekg(0);
    TZrBinaryStream lBinary(lStream);
    int64_t lSum = 0;
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) lSum += ReadRecord(lBinary);
    benchmark::DoNotOptimize(lSum);
  }
  Report(aState, lData.size());
}

void BM_WriteMix_VectorBuffer(benchmark::State& aState) {
  TVectorBuffer lBuffer;
  // The stream only points to the buffer, so lBuffer is declared first and outlives it.
  std::iostream lStream(&lBuffer);
  for (auto _ : aState) {
    lBuffer.ResetForWriting();
    TZrBinaryStream lBinary(lStream);
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) WriteRecord(lBinary, lIndex);
    benchmark::ClobberMemory();
  }
  Report(aState, lBuffer.Size());
}

void BM_ReadMix_VectorBuffer(benchmark::State& aState) {
  TVectorBuffer lBuffer;
  std::iostream lStream(&lBuffer);
  {
    TZrBinaryStream lBinary(lStream);
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) WriteRecord(lBinary, lIndex);
  }
  for (auto _ : aState) {
    // Rewinds for each pass, and gives the first one its read area.
    lBuffer.ResetForReading();
    TZrBinaryStream lBinary(lStream);
    int64_t lSum = 0;
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) lSum += ReadRecord(lBinary);
    benchmark::DoNotOptimize(lSum);
  }
  Report(aState, lBuffer.Size());
}

// Strings of older writers: bytes in a code page, converted to UTF-8 on reading (half of them not ASCII).
void BM_ReadLegacyStrings_CP1252(benchmark::State& aState) {
  std::stringstream lStream;
  {
    TZrBinaryStream lBinary(lStream);
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) {
      const std::string lBytes = TZrCodePage::Utf8ToCodePage(lIndex % 2 == 0 ? "Oak 18mm" : "Über-Länge", 1252);
      // The length counts code page bytes: "Über-Länge" takes 10 in code page 1252 but 12 in
      // UTF-8.
      lBinary.WriteInteger(static_cast<int32_t>(lBytes.size()));
      lBinary.WriteBytes(lBytes.data(), lBytes.size());
    }
  }
  const size_t lSize = lStream.str().size();
  for (auto _ : aState) {
    lStream.clear();
    lStream.seekg(0);
    TZrBinaryStream lBinary(lStream);
    size_t lTotal = 0;
    for (int lIndex = 0; lIndex < RecordsPerRun; ++lIndex) lTotal += lBinary.ReadString(1252).size();
    benchmark::DoNotOptimize(lTotal);
  }
  // Counts the stored bytes, lengths included, not the UTF-8 produced. Report is not used because
  // an item here is one string, not an eighth of a record.
  aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * lSize));
  aState.SetItemsProcessed(aState.iterations() * RecordsPerRun);
}

}  // namespace

BENCHMARK(BM_WriteMix_StringStream);
BENCHMARK(BM_ReadMix_StringStream);
BENCHMARK(BM_WriteMix_VectorBuffer);
BENCHMARK(BM_ReadMix_VectorBuffer);
BENCHMARK(BM_ReadLegacyStrings_CP1252);

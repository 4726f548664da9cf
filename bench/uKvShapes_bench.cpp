// Net and gross outlines of 100,000 piece shapes of every kind, of varied sizes and parameters, with an edge band
// on every edge: what building the outlines of a large order costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Interfaces/Objects/uIAnyShape.h"
#include "Model/Objects/uBand.h"
#include "Shapes/uKvShape.h"

namespace {

// Times the outline paths of a fixed, seeded set of shapes, once over the whole set and once for a
// single kind at a time. MakePieces creates each shape, sets parameters that fit its drawn size
// and puts a band on its edges; Pieces keeps the result for the whole process. Both benchmarks
// fetch that set before their timed loop, so building it is not measured, and both only ask the
// shapes for their net and gross paths.
constexpr int cShapeCount = 100000;

// The size is kept beside the shape because the path calls take length and width as arguments.
struct TPiece {
  std::shared_ptr<IShape> theShape;
  int32_t theLength = 0;
  int32_t theWidth = 0;
};

std::vector<TPiece> MakePieces() {
  std::mt19937 lRandom(20240611);
  // Both ends are inclusive. All draws share one generator, so an added, removed or reordered call
  // changes every piece after it.
  const auto lBetween = [&](int32_t aLow, int32_t aHigh) {
    return std::uniform_int_distribution<int32_t>(aLow, aHigh)(lRandom);
  };
  std::vector<std::shared_ptr<IBand>> lBands;
  for (uint32_t lThickness : {50u, 100u, 200u}) {
    auto lBand = std::make_shared<TBand>();
    lBand->SetThickness(lThickness);
    lBands.push_back(lBand);
  }
  std::vector<TPiece> lPieces;
  lPieces.reserve(cShapeCount);
  for (int i = 0; i < cShapeCount; ++i) {
    // Kinds cycle through the values from 1 and skip 0: with N enumerators, i = N - 2 gives N - 1
    // and i = N - 1 starts again at 1.
    const auto lKind = static_cast<TShapeType>(1 + i % (EnumCount<TShapeType>() - 1));
    // Braces fix the order of evaluation, so the length is drawn before the width.
    TPiece lPiece{ShapeClasses[lKind]->Create(), lBetween(30000, 200000), lBetween(20000, 120000)};
    IShape& lShape = *lPiece.theShape;
    const int32_t L = lPiece.theLength, W = lPiece.theWidth;
    switch (lKind) {
      case stLinear:
        lShape.SetParamByName("leftAngle", lBetween(-450, 450));
        lShape.SetParamByName("rightAngle", lBetween(-450, 450));
        // Replaces the width drawn above with a much narrower one; W still holds the old value.
        lPiece.theWidth = lBetween(2000, 10000);
        break;
      // With L = 100000 and W = 60000 the path runs to (100000,0), down to (100000,30000), by an
      // arc of radius 30000 to (70000,60000), then back to x = 0 and closes.
      case stAny:
        std::dynamic_pointer_cast<IAnyShape>(lPiece.theShape)
            ->SetPath("M0,0 h" + std::to_string(L) + " v" + std::to_string(W / 2) + " a" + std::to_string(W / 2) + "," +
                      std::to_string(W / 2) + " 0 0 1 -" + std::to_string(W / 2) + "," + std::to_string(W / 2) +
                      " H0 Z");
        break;
      case stSlantRectangle:
        // W is at least 20000, so the range is never empty: there it is 5000 to 19000.
        lShape.SetParamByName("vertLength", lBetween(W / 4, W - 1000));
        lShape.SetParamByName("horzLength", lBetween(L / 4, L - 1000));
        lShape.SetParamByName("slantCorner", lBetween(0, 3));
        break;
      case stL:
        lShape.SetParamByName("vertLength", lBetween(W / 4, W - 1000));
        lShape.SetParamByName("horzLength", lBetween(L / 4, L - 1000));
        lShape.SetParamByName("recessedCorner", lBetween(0, 3));
        break;
      case stRightTriangle: lShape.SetParamByName("rightAnglePos", lBetween(0, 3)); break;
      case stSlopeRectangle:
        lShape.SetParamByName("toWidth", lBetween(W / 4, W - 1000));
        lShape.SetParamByName("slopeDirection", lBetween(0, 1));
        break;
      case stTrapezoid:
        // Each slope takes at most a quarter of the length, so the two leave at least half of it.
        lShape.SetParamByName("leftSlopeLength", lBetween(0, L / 4));
        lShape.SetParamByName("rightSlopeLength", lBetween(0, L / 4));
        break;
      case stOctagon:
        // Each cut is at most a quarter of the shorter side, so two cuts along one side cannot
        // meet.
        for (const char* lName : {"tlV", "tlH", "trV", "trH", "brV", "brH", "blV", "blH"})
          lShape.SetParamByName(lName, lBetween(0, std::min(L, W) / 4));
        break;
      case stCircle: lShape.SetParamByName("variant", lBetween(0, 3)); break;
      case stHoop: lShape.SetParamByName("innerRadius", lBetween(1000, std::min(L, W) / 4)); break;
      default: break;
    }
    // Runs after the switch, so the edges are counted on the shape with its parameters or path
    // already set.
    for (int32_t e = 0; e < lShape.GetEdgeCount(); ++e)
      lShape.SetEdgeBandByIndex(e, lBands[static_cast<std::size_t>(lBetween(0, 2))]);
    lPieces.push_back(std::move(lPiece));
  }
  return lPieces;
}

const std::vector<TPiece>& Pieces() {
  // Built on the first call only; later benchmarks reuse the same pieces.
  static const std::vector<TPiece> lPieces = MakePieces();
  return lPieces;
}

// One iteration: the net and the gross outline of every shape, with surplus 5 mm and margin 2 mm (the outline
// grown by 3 mm, polygons through the clipping library).
void BM_NetAndGrossOutlines(benchmark::State& aState) {
  const std::vector<TPiece>& lPieces = Pieces();
  const auto lSurplus = static_cast<int32_t>(aState.range(0));
  const auto lMargin = static_cast<int32_t>(aState.range(1));
  std::size_t lBytes = 0;
  for (auto _ : aState) {
    for (const TPiece& lPiece : lPieces) {
      const std::string lNet = lPiece.theShape->GetNetPath(lPiece.theLength, lPiece.theWidth, lSurplus, lMargin);
      const std::string lGross = lPiece.theShape->GetGrossPath(lPiece.theLength, lPiece.theWidth, lSurplus, lMargin);
      lBytes += lNet.size() + lGross.size();
      benchmark::DoNotOptimize(lNet.data());
      benchmark::DoNotOptimize(lGross.data());
    }
  }
  aState.SetItemsProcessed(static_cast<int64_t>(aState.iterations()) * cShapeCount);
  // Net and gross characters together, averaged per shape.
  aState.counters["bytes/shape"] =
      static_cast<double>(lBytes) / (static_cast<double>(aState.iterations()) * cShapeCount);
}

// The same per shape kind, over the first 1000 shapes of the kind, to show where the time goes.
void BM_OutlinesOfOneKind(benchmark::State& aState) {
  const auto lKind = static_cast<TShapeType>(aState.range(0));
  std::vector<const TPiece*> lOfKind;
  // The pointers stay valid because the static vector is const and never reallocates.
  for (const TPiece& lPiece : Pieces())
    if (lPiece.theShape->GetShapeType() == lKind && lOfKind.size() < 1000) lOfKind.push_back(&lPiece);
  for (auto _ : aState) {
    for (const TPiece* lPiece : lOfKind) {
      // Lengths are in hundredths of a millimetre: 5 mm surplus and 2 mm margin.
      benchmark::DoNotOptimize(lPiece->theShape->GetNetPath(lPiece->theLength, lPiece->theWidth, 500, 200));
      benchmark::DoNotOptimize(lPiece->theShape->GetGrossPath(lPiece->theLength, lPiece->theWidth, 500, 200));
    }
  }
  aState.SetLabel(std::string(EnumIdentifier(lKind)));
  aState.SetItemsProcessed(static_cast<int64_t>(aState.iterations()) * static_cast<int64_t>(lOfKind.size()));
}

}  // namespace

// DenseRange includes its upper end, so this covers the same kinds MakePieces cycles through.
BENCHMARK(BM_OutlinesOfOneKind)->DenseRange(1, EnumCount<TShapeType>() - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetAndGrossOutlines)->Args({500, 200})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

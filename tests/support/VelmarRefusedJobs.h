// Belt-roll jobs of the engine program's tests that "velmar" cannot honour, each with the text by which the load
// refuses it, and jobs next to them that load and run. The command line and the job server are given the same table,
// so both report the same refusals.
#pragma once

#include <string>
#include <vector>

namespace VelmarRefusedJobs {

// A belt-roll job: one 3000 x 400 mm belt type, twice, on a 20 x 1.2 m roll of a material without kerf planned
// with theAlgorithm. The texts add members to the material, the stock item and the piece.
struct TJob {
  std::string theAlgorithm = "velmar";
  std::string theMaterial{};
  std::string theStock{};
  std::string thePiece{};
  std::string theKerf = "0";
  std::string thePieceSize = R"("length": 3000, "width": 400)";
  bool theWithStock = true;     // false: the job has no stock item
  std::string theMorePieces{};  // more entries of the piece list, each beginning with a comma

  std::string Text() const {
    const std::string lStock =
        theWithStock ? R"({"id": 7, "materialId": 10, "length": 20000, "width": 1200, "quantity": 1)" + theStock + "}"
                     : "";
    return R"({"defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Belt cutter", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Belt", "kind": "2d", "thickness": 3, "deviceId": 1, "kerf": )" +
           theKerf + R"(, "canRotate": true, "algorithm": ")" + theAlgorithm + "\"" + theMaterial + R"(}],
    "stock": [)" +
           lStock + R"(],
    "pieces": [{"id": 1001, "materialId": 10, )" +
           thePieceSize + R"(, "quantity": 2)" + thePiece + "}" + theMorePieces + "]}";
  }
};

struct TCase {
  const char* theName;
  std::string theInput;
  std::string theMessage;  // empty: loads and runs
};

// Velmar data whose splice gives each belt aReduction and aAllowance (mm).
inline std::string Splice(double aReduction, double aAllowance) {
  return R"(, "algorithmData": {"velmar": {"splice": {"perBeltReduction": )" + std::to_string(aReduction) +
         R"(, "perBeltAllowance": )" + std::to_string(aAllowance) + "}}}";
}

// The refusal of belt 1001 on stock 7 for a reduction beyond its allowance, the values as written (mm).
inline std::string Overlap(const std::string& aReduction, const std::string& aAllowance) {
  return "piece 1001 / stock 7: piece.algorithmData.velmar.splice.perBeltReduction (" + aReduction +
         " mm) exceeds perBeltAllowance (" + aAllowance + " mm); the belt would overlap its neighbour on the roll.";
}

inline std::vector<TCase> Cases() {
  const std::string lDefects = R"(, "defects": [{"x": 10, "y": 10, "length": 5, "width": 5},
                                               {"x": 100, "y": 10, "length": 5, "width": 5}])";
  const std::string lLowHole = R"(, "holes": [{"x": 0, "y": 100, "length": 500, "width": 200}])";
  // Each belt gives up 3000 mm of its length at the splice: nothing is left of either side of a 3000 x 400 belt.
  const std::string lSpliceEats = R"(, "algorithmData": {"velmar": {"splice": {"perBeltReduction": 3000}}})";
  // 2500 mm eat the 400 mm length, not the 3000 mm width: the belt is made turned.
  const std::string lSpliceLeavesTheWidth = R"(, "algorithmData": {"velmar": {"splice": {"perBeltReduction": 2500}}})";
  return {
      {"kerf", TJob{.theKerf = "0.1"}.Text(),
       "material.kerf is 0.100 mm. Velmar does not support a kerf (cuts are ideal lines); set material.kerf to 0."},
      {"cut excess", TJob{.theMaterial = R"(, "cutShift": {"cutExcess": 1})"}.Text(),
       "material.cutShift.cutExcess is 1.000 mm. Velmar does not support cut excess (overrun); set "
       "material.cutShift.cutExcess to 0."},
      {"defects", TJob{.theStock = lDefects}.Text(),
       "stock 7 has 2 defect(s). Velmar does not support stock defects; "},
      {"order group", TJob{.thePiece = R"(, "group": 1)"}.Text(),
       "piece 1001 / stock 7: Velmar does not support order groups (group=1, order=0). "},
      {"order without stock", TJob{.thePiece = R"(, "order": 2)", .theWithStock = false}.Text(),
       "piece 1001: Velmar does not support order groups (group=0, order=2). "},
      {"low hole", TJob{.theStock = lLowHole}.Text(),
       "Velmar stair stock holes must be aligned to the top edge (y=0)."},
      {"piece splice that eats the belt", TJob{.thePiece = lSpliceEats}.Text(),
       "piece 1001 / stock 7: piece.algorithmData.velmar.splice has no positive effective production length."},
      {"material splice that eats the belt", TJob{.theMaterial = lSpliceEats}.Text(),
       "piece 1001 / stock 7: piece.algorithmData.velmar.splice has no positive effective production length."},
      {"velmar data of another kind",
       TJob{.theAlgorithm = "default", .thePiece = R"(, "algorithmData": {"velmar": 1})"}.Text(),
       "algorithmData.velmar must be an object."},
      {"splice code of a number",
       TJob{.theMaterial = R"(, "algorithmData": {"velmar": {"splice": {"code": 12}}})"}.Text(),
       "algorithmData.velmar.splice.code: must be a string"},
      // The turned side keeps length, so the belt is refused for its reduction alone, not for a missing length.
      {"splice that leaves the turned side",
       TJob{.thePiece = lSpliceLeavesTheWidth, .thePieceSize = R"("length": 400, "width": 3000)"}.Text(),
       "piece 1001 / stock 7: piece.algorithmData.velmar.splice.perBeltReduction (2500.000 mm) exceeds "
       "perBeltAllowance (0.000 mm); the belt would overlap its neighbour on the roll."},
      // A belt shortened by more than its allowance would be laid shorter than its piece.
      {"piece reduction beyond the allowance", TJob{.thePiece = Splice(100, 50)}.Text(), Overlap("100.000", "50.000")},
      {"material reduction beyond the allowance", TJob{.theMaterial = Splice(100, 50)}.Text(),
       Overlap("100.000", "50.000")},
      {"material reduction beyond the piece's allowance",
       TJob{.theMaterial = Splice(100, 150), .thePiece = R"(, "algorithmData": {"velmar": {"splice":
                                                              {"perBeltAllowance": 99.5}}})"}
           .Text(),
       Overlap("100.000", "99.500")},
      {"reduction equal to the allowance", TJob{.thePiece = Splice(100, 100)}.Text(), ""},
      {"reduction below the allowance", TJob{.theMaterial = Splice(100, 150)}.Text(), ""},
      {"defects on another algorithm",
       TJob{.theAlgorithm = "default", .theStock = lDefects, .thePiece = R"(, "group": 1)", .theKerf = "4"}.Text(), ""},
  };
}

}  // namespace VelmarRefusedJobs

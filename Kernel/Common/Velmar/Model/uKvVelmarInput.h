// Turning the "velmar" settings and a job's roll, material, device and belts into the layout model's records, and
// refusing input the belt-roll search cannot honour. Every refusal is an EArgumentException with a fixed message;
// nothing is repaired silently except that stock holes are sorted and belt weights are rescaled.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Velmar/Model/uKvVelmarPieces.h"
#include "Velmar/Model/uKvVelmarRecords.h"

// A length in hundredths of a millimetre, in millimetres.
double LengthToMm(std::int64_t aLength);

// Reads the object at "config.internals.algorithms.velmar" (null or absent: the defaults) into aValue and
// aRemnantValueMultiplier.
void ReadVelmarValueConfig(const nlohmann::json& aSettings, TVelmarValueConfig& aValue,
                           double& aRemnantValueMultiplier);
// The readers behind it: aPath is the key's path below "config.internals.algorithms.velmar.".
bool ReadVelmarBool(const nlohmann::json& aObject, const std::string& aKey, const std::string& aPath, bool aDefault);
double ReadVelmarUnitNumber(const nlohmann::json& aObject, const std::string& aKey, const std::string& aPath,
                            double aDefault);

// Rescales every belt's Weight into the whole numbers 1..500 (all equal: 1 each).
void NormalizePieceWeights(TKvVelmarPieces& aPieces);
// The length produced along the roll for a belt of aLength with the splice reduction and allowance; false when it
// is not positive or saturates.
bool EffectiveProductionLength(std::int64_t& aResult, std::int64_t aBeltReduction, std::int64_t aBeltAllowance,
                               std::int64_t aLength);
bool HasPositiveProductionLength(const TKvVelmarPiece& aPiece, std::int64_t aLength);
bool PieceFitsRoll(const TKvVelmarPiece& aPiece, std::int64_t aRollLength, std::int64_t aRollWidth);
bool PieceFitsRollConfig(const TKvVelmarPiece& aPiece, const TVelmarRollConfig& aRoll);
bool EdgingAnyPositive(const TVelmarEdging& aEdging);

// Checks the holes and sorts them (X ascending, wider first): they must form one staircase cut out of the top-left
// corner whose width never grows to the right.
void NormalizeAndValidateStockHoles(TVelmarRollConfig& aRoll);
void ValidateRollEdging(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                        const TVelmarDeviceConfig& aDevice);
void ValidateReuseWasteBounds(const TVelmarReusableConfig& aReusable);
void ValidateCutExcess(std::int64_t aCutExcess);
void ValidateKerf(std::int64_t aKerf);
void ValidateSpliceAllowances(const std::string& aPrefix, std::int64_t aReduction, std::int64_t aAllowance,
                              std::int64_t aSeriesAllowance);
// A belt whose splice reduction exceeds its allowance is laid out shorter than its piece, which would then overlap the
// next belt on the roll; the refusal begins with aContext.
void ValidateSpliceReduction(const std::string& aContext, std::int64_t aReduction, std::int64_t aAllowance);
// Every belt (and every member of a virtual one) keeps at least one orientation with a positive production length.
void ValidatePieceOrientations(const TKvVelmarPiece& aPiece, const std::string& aLabel);
// The material's allowances, then for every belt its orientations and its reduction.
void ValidateSpliceSettings(const TVelmarMaterialConfig& aMaterial, const TKvVelmarPieces& aPieces);
void ValidateNoStockDefects(int aDefectCount, std::int64_t aStockId);
void ValidateNoOrderGroups(int aGroup, int aOrder, const std::string& aLabel);

// The input checks of stock and pieces that the loaders run on every item they take. Each raises
// EArgumentException with the message named, and returns when everything passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IFormat;
class IMaterial;
class IRectangle;
class ISheetDefects;

// The size and edging of a stock item (or standard stock item) of aMaterial. aLabel goes in front of every
// message (": dimensions must be positive." and the others). aMinEdgeDistance is the item's own (or nullptr);
// on a side where it is negative the material's applies, then the device's.
void ValidateStockGeometry(const std::shared_ptr<IMaterial>& aMaterial, uint32_t aLength, uint32_t aWidth,
                           const std::string& aLabel, const std::shared_ptr<IRectangle>& aMinEdgeDistance,
                           const std::shared_ptr<IRectangle>& aEdging);
// Every rectangle (defect or hole) must lie inside the stock: "%s[%d]: rectangle is outside stock bounds.".
void ValidateStockRects(const std::shared_ptr<ISheetDefects>& aRects, uint32_t aLength, uint32_t aWidth,
                        const std::string& aLabel);
// The piece's cutting size before and after its transformations must lie in 1..2147483647.
void ValidatePieceDimensions(const std::shared_ptr<IFormat>& aPiece);

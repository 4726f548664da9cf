// The picture of one layout: the placed pieces on their stock sheet, drawn with the sheet's defects and saved as
// a PNG file.
#pragma once

#include <memory>
#include <string>

class ISheet;
class TUsedFormats;

// A white picture of round(sheet length x aScale) by round(sheet width x aScale) pixels (at least 1 each); the
// defects filled in translucent red and outlined in red; every placement filled with the colour of its format id
// and outlined in black, its outline shrunk by half a pixel on every side. EFCreateError when the file cannot
// be written.
void SaveLayoutToPNG(const TUsedFormats& aUsedFormats, const std::shared_ptr<ISheet>& aSheet,
                     const std::string& aFileName, double aScale);

/*
 * Paints a sheet in layers onto a cairo image in memory and writes it out as a PNG: white ground,
 * then defects, then placements, so that later layers lie over earlier ones. Sheet coordinates
 * become pixels through the scale alone, with the origin in the upper left corner. Each outline is
 * scaled first and then turned into a cairo path, which keeps the pen one pixel wide at any scale.
 * Cairo reports failures through a status instead of exceptions, and it is checked once, after the
 * write.
 */
#include "Layout/uLayoutPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <cairo.h>
#include <fmt/format.h>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Layout/uUsedFormats.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

struct TSurfaceDeleter {
  void operator()(cairo_surface_t* aSurface) const { cairo_surface_destroy(aSurface); }
};
struct TContextDeleter {
  void operator()(cairo_t* aContext) const { cairo_destroy(aContext); }
};

// Takes the colour as 0xAARRGGBB: 0x33FF0000 gives red 1.0 and alpha 51/255 = 0.2.
void SetColor(cairo_t* aContext, std::uint32_t aArgb) {
  cairo_set_source_rgba(aContext, ((aArgb >> 16) & 0xFF) / 255.0, ((aArgb >> 8) & 0xFF) / 255.0, (aArgb & 0xFF) / 255.0,
                        ((aArgb >> 24) & 0xFF) / 255.0);
}

// Replaces the context's current path; the caller then fills or strokes it, which also clears it.
void AddPath(cairo_t* aContext, const TZrPathData& aPath) {
  cairo_new_path(aContext);
  const auto& lPoints = aPath.Points();
  for (std::size_t lIndex = 0; lIndex < lPoints.size(); ++lIndex) {
    const TZrPathPoint& lPoint = lPoints[lIndex];
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo: cairo_move_to(aContext, lPoint.Point.X, lPoint.Point.Y); break;
      case TZrPathPointKind::LineTo: cairo_line_to(aContext, lPoint.Point.X, lPoint.Point.Y); break;
      case TZrPathPointKind::CurveTo:
        // A curve takes three points in a row: two control points and the end point. If fewer are
        // left, the path ends with what was added so far.
        if (lIndex + 2 >= lPoints.size()) return;
        cairo_curve_to(aContext, lPoint.Point.X, lPoint.Point.Y, lPoints[lIndex + 1].Point.X,
                       lPoints[lIndex + 1].Point.Y, lPoints[lIndex + 2].Point.X, lPoints[lIndex + 2].Point.Y);
        // Skips the two points just used; the loop itself steps over the first.
        lIndex += 2;
        break;
      case TZrPathPointKind::Close: cairo_close_path(aContext); break;
    }
  }
}

}  // namespace

void SaveLayoutToPNG(const TUsedFormats& aUsedFormats, const std::shared_ptr<ISheet>& aSheet,
                     const std::string& aFileName, double aScale) {
  if (!aSheet) throw EArgumentNilException("aSheet");
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  // The lower bound of 1 keeps a tiny scale from asking for an image without pixels.
  const int lWidth = std::max(1, static_cast<int>(std::nearbyint(aSheet->GetLength() * aScale)));
  const int lHeight = std::max(1, static_cast<int>(std::nearbyint(aSheet->GetWidth() * aScale)));

  std::unique_ptr<cairo_surface_t, TSurfaceDeleter> lSurface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, lWidth, lHeight));
  // Declared after the surface, so the context is destroyed before the surface it draws on.
  std::unique_ptr<cairo_t, TContextDeleter> lContext(cairo_create(lSurface.get()));
  cairo_t* lCanvas = lContext.get();
  cairo_set_line_width(lCanvas, 1.0);
  // With the even-odd rule a contour inside another one leaves a hole, whichever way the two run.
  cairo_set_fill_rule(lCanvas, CAIRO_FILL_RULE_EVEN_ODD);

  SetColor(lCanvas, 0xFFFFFFFF);
  // SOURCE replaces the transparent pixels of the new image outright; OVER is set again afterwards
  // so that translucent colours blend.
  cairo_set_operator(lCanvas, CAIRO_OPERATOR_SOURCE);
  cairo_paint(lCanvas);
  cairo_set_operator(lCanvas, CAIRO_OPERATOR_OVER);

  if (const std::shared_ptr<ISheetDefects> lDefects = aSheet->GetDefects()) {
    for (std::int32_t lIndex = 0; lIndex < lDefects->GetCount(); ++lIndex) {
      const std::shared_ptr<ISheetDefect> lDefect = lDefects->GetItems(lIndex);
      const double lLeft = lDefect->GetPosX() * aScale;
      const double lTop = lDefect->GetPosY() * aScale;
      // Added as doubles, since position plus length could exceed 32 bits.
      const double lRight = (static_cast<double>(lDefect->GetPosX()) + lDefect->GetLength()) * aScale;
      const double lBottom = (static_cast<double>(lDefect->GetPosY()) + lDefect->GetWidth()) * aScale;
      cairo_new_path(lCanvas);
      cairo_rectangle(lCanvas, lLeft, lTop, lRight - lLeft, lBottom - lTop);
      SetColor(lCanvas, 0x33FF0000);
      cairo_fill(lCanvas);
      // A stroke covers half a pixel on either side of its line, so the line is drawn half a pixel
      // inwards: a defect from 20 to 30 is outlined from 20.5 to 29.5. One that is at most a pixel
      // wide or high gets the fill only.
      if (lRight - lLeft - 1.0 > 0.0 && lBottom - lTop - 1.0 > 0.0) {
        cairo_rectangle(lCanvas, lLeft + 0.5, lTop + 0.5, lRight - lLeft - 1.0, lBottom - lTop - 1.0);
        SetColor(lCanvas, 0xFFFF0000);
        cairo_stroke(lCanvas);
      }
    }
  }

  for (std::int32_t lIndex = 0; lIndex < aUsedFormats.Count(); ++lIndex) {
    const TUsedFormat* lEntry = aUsedFormats.GetItem(lIndex);
    if (!lEntry->theFormat) continue;
    TZrPathData lPath(aUsedFormats.GetItemOutline(lMaterial, lIndex));
    lPath.Scale(aScale, aScale);
    AddPath(lCanvas, lPath);
    SetColor(lCanvas, UsedFormatColor(lEntry->theFormat->GetId()));
    cairo_fill(lCanvas);

    const TZrRectF lBounds = lPath.GetBounds();
    const double lW = lBounds.Width();
    const double lH = lBounds.Height();
    if (lW > 0.0 && lH > 0.0) {
      const double lCx = (static_cast<double>(lBounds.Left) + lBounds.Right) / 2.0;
      const double lCy = (static_cast<double>(lBounds.Top) + lBounds.Bottom) / 2.0;
      // Scaling works about the origin, so the outline's centre is moved there and back again. At
      // a width of 40 the factor is 39/40, which brings both sides in by 0.5; at a width below 1
      // the factor stops at 0 instead of turning the outline over.
      lPath.Translate(-lCx, -lCy);
      lPath.Scale(std::max(0.0, (lW - 1.0) / lW), std::max(0.0, (lH - 1.0) / lH));
      lPath.Translate(lCx, lCy);
      AddPath(lCanvas, lPath);
      SetColor(lCanvas, 0xFF000000);
      cairo_stroke(lCanvas);
    }
  }

  cairo_surface_flush(lSurface.get());
  const cairo_status_t lStatus = cairo_surface_write_to_png(lSurface.get(), aFileName.c_str());
  if (lStatus != CAIRO_STATUS_SUCCESS)
    throw EFCreateError(fmt::format("Cannot create file \"{}\". {}", aFileName, cairo_status_to_string(lStatus)));
}

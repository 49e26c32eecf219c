/*
 * Writes bitmaps as picture files and makes reduced copies of images. The path's extension alone
 * picks the encoder, and both writers end in writeBitmapFile(), which treats an empty encoding as
 * a failure and leaves the file untouched. Images are turned upright first, so width and height
 * mean what the viewer sees.
 */
#include "platform/media/Pictures.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <cmath>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"

namespace talvo::platform::media {

PictureFileType pictureFileType(const std::string& path)
{
    std::string ext = foundation::pathExtension(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return PictureFileType::Png;
    if (ext == "jpg" || ext == "jpeg") return PictureFileType::Jpeg;
    return PictureFileType::None;
}

bool writeBitmapFile(const ui::Bitmap& bitmap, const std::string& path, double quality)
{
    ui::Bytes bytes;
    switch (pictureFileType(path)) {
    case PictureFileType::Png: bytes = bitmap.encodePng(); break;
    case PictureFileType::Jpeg: bytes = bitmap.encodeJpeg(quality); break;
    case PictureFileType::None: return false;
    }
    return !bytes.empty() && foundation::writeFileBytes(path, bytes, true);
}

bool writePictureFile(const ui::Image& image, const std::string& path, double quality)
{
    auto bitmap = image.uprightBitmap();
    return bitmap && writeBitmapFile(*bitmap, path, quality);
}

std::shared_ptr<ui::Image> thumbnail(const ui::Image& image, ui::Size box)
{
    auto source = image.uprightBitmap();
    if (!source || box.width <= 0 || box.height <= 0) return nullptr;
    // The 1.0 stops enlargement. An image of 200 by 150 points and 400 by 300 pixels in a 100 by
    // 100 box has a fit of 0.5 and becomes 200 by 150 pixels.
    const double fit = std::min({1.0, box.width / image.size().width, box.height / image.size().height});
    // At least one pixel, or a long thin picture would round to nothing.
    const int w = std::max(1, static_cast<int>(std::lround(source->width() * fit)));
    const int h = std::max(1, static_cast<int>(std::lround(source->height() * fit)));
    auto out = std::make_shared<ui::Bitmap>(w, h);
    cairo_t* cr = cairo_create(out->surface());
    // Each axis has its own factor, so the source fills the rounded size exactly.
    cairo_scale(cr, static_cast<double>(w) / source->width(), static_cast<double>(h) / source->height());
    cairo_set_source_surface(cr, source->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    out->markDirty();
    return ui::Image::withBitmap(std::move(out), image.scale(), image.name());
}

}  // namespace talvo::platform::media

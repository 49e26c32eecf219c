// Picture files and thumbnails, beside the views layer's images (which
// already find pictures by name, decode PNG and JPEG, give the pixels as
// premultiplied ARGB and turn camera frames upright).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Image.h"

namespace talvo::platform::media {

// JPEG quality of pictures written without one.
inline constexpr double kDefaultJpegQuality = 0.9;

enum class PictureFileType { None, Png, Jpeg };
// By the path's extension, in any case: ".png", ".jpg" or ".jpeg".
PictureFileType pictureFileType(const std::string& path);

// Writes the upright picture as PNG or JPEG (at `quality`, 0 to 1) by the
// path's extension, atomically. False for another extension, a picture
// without pixels or a failed write.
bool writePictureFile(const ui::Image& image, const std::string& path, double quality = kDefaultJpegQuality);
bool writeBitmapFile(const ui::Bitmap& bitmap, const std::string& path, double quality = kDefaultJpegQuality);

// The picture scaled down to fit within `box` (points, the aspect ratio
// kept, never enlarged), at the picture's scale; nullptr without pixels.
std::shared_ptr<ui::Image> thumbnail(const ui::Image& image, ui::Size box);

}  // namespace talvo::platform::media

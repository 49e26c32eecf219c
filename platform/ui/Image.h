// Pictures. A `Bitmap` holds pixels: premultiplied ARGB, 32 bits per pixel in
// the machine's byte order (bytes B, G, R, A on this little-endian machine),
// rows `stride` bytes apart. An `Image` is a bitmap with a scale (pixels per
// point), the name it was found by (for screen dumps) and the stretchable
// cap insets of resizable images. PNG and JPEG files decode; images encode
// to PNG and JPEG.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace talvo::platform::ui {

using foundation::Bytes;

// The 64-bit FNV-1a hash a bitmap's pixels are shown by, fed byte by byte
// (for pictures held in another form that hash as the bitmap they show).
class PixelHash {
public:
    void add(uint8_t byte)
    {
        m_hash ^= byte;
        m_hash *= 1099511628211ull;
    }
    // 16 hexadecimal digits.
    std::string hex() const;

private:
    uint64_t m_hash = 1469598103934665603ull;
};

class Bitmap {
public:
    // Transparent pixels.
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    uint8_t* data();
    const uint8_t* data() const;
    // 0xAARRGGBB, premultiplied.
    uint32_t pixel(int x, int y) const;
    // A 64-bit FNV-1a hash of the pixels, as 16 hexadecimal digits.
    std::string hash() const;

    // PNG or JPEG bytes; nullptr when they are neither or are damaged.
    static std::shared_ptr<Bitmap> decode(const Bytes& bytes);
    Bytes encodePng() const;
    // Quality 0 (smallest) to 1 (best); 0 to 0.25 write the same (libjpeg's 25).
    Bytes encodeJpeg(double quality) const;

    // For the drawing code of this layer.
    cairo_surface_t* surface() const { return m_surface; }
    // Marks the pixels as changed after drawing into the surface.
    void markDirty();

private:
    int m_width;
    int m_height;
    int m_stride;
    cairo_surface_t* m_surface;
};

// How an image's pixels are turned to show it upright (the platform's
// numbering): Right shows pixels stored turned a quarter left (a camera's
// landscape frame held in portrait) turned a quarter right.
enum class ImageOrientation { Up = 0, Down = 1, Left = 2, Right = 3 };

class Image {
public:
    // A picture of the main bundle by name ("name" for "name.png", "@2x"
    // form preferred on a 2x screen); nullptr when there is none. A file that
    // cannot be decoded still gives an image of the header's size without
    // pixels.
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    // A decoded file (scale 1, or 2 for an "@2x" name); nullptr when it
    // cannot be read or decoded.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<Image> imageWithData(const Bytes& bytes, double scale = 1);
    static std::shared_ptr<Image> withBitmap(std::shared_ptr<Bitmap> bitmap, double scale, std::string name = {});
    // Pixels shown turned by the orientation; the size is the upright one.
    static std::shared_ptr<Image> withBitmap(std::shared_ptr<Bitmap> bitmap, double scale,
                                             ImageOrientation orientation);

    // The bundle name, or the file's last path component, or empty.
    const std::string& name() const { return m_name; }
    // In points.
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    // The pixels (decoded on first use); nullptr when undecodable.
    std::shared_ptr<const Bitmap> bitmap() const;
    ImageOrientation imageOrientation() const { return m_orientation; }
    // The pixels turned upright (the stored ones for Up).
    std::shared_ptr<const Bitmap> uprightBitmap() const;

    // A copy whose middle part stretches, the caps staying as they are.
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets) const;
    // The older form: the right cap is width - left - 1, the bottom cap
    // height - top - 1 (a one-point middle).
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(double leftCapWidth, double topCapHeight) const;
    const EdgeInsets& capInsets() const { return m_capInsets; }
    bool isResizable() const { return m_resizable; }

    // Nothing when the image has no pixels. Both write the upright pixels.
    std::optional<Bytes> pngRepresentation() const;
    std::optional<Bytes> jpegRepresentation(double quality) const;

    Image(std::string name, Size size, double scale, std::string path, std::shared_ptr<Bitmap> bitmap);

private:
    std::string m_name;
    Size m_size;
    double m_scale = 1;
    std::string m_path;  // decoded lazily from here
    mutable std::once_flag m_once;
    mutable std::shared_ptr<Bitmap> m_bitmap;
    EdgeInsets m_capInsets;
    bool m_resizable = false;
    ImageOrientation m_orientation = ImageOrientation::Up;
    mutable std::once_flag m_uprightOnce;
    mutable std::shared_ptr<const Bitmap> m_upright;
};

}  // namespace talvo::platform::ui

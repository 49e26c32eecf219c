/*
 * Turns PNG and JPEG bytes into Cairo-backed pixel buffers and back, and wraps those buffers as
 * pictures measured in points. Bytes are recognised by their leading signature, and both decoders
 * end in the same premultiplied 32-bit layout, so hashing, encoding and turning need only one
 * pixel format. Pictures from the main bundle start as a path and a size; their pixels are read on
 * first use and then shared through a locked cache. Pictures from files or raw bytes are decoded
 * at once. Both encoders work from the upright pixels, which are computed once per picture when it
 * is stored turned.
 */
#include "platform/ui/Image.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"

namespace talvo::platform::ui {

namespace {

// The size is tested first, so a shorter buffer is rejected before its bytes are compared.
bool isPng(const Bytes& b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(const Bytes& b) { return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }

// The read position Cairo's PNG reader needs between calls. It borrows the bytes, which must
// outlive the read; pos never passes their size.
struct ReadCursor {
    const Bytes* bytes;
    size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* c = static_cast<ReadCursor*>(closure);
    // Since pos stays within the size, the unsigned subtraction cannot wrap. A request for more
    // than is left fails whole: with 10 bytes left, asking for 12 copies nothing and ends the
    // decode.
    if (c->bytes->size() - c->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->bytes->data() + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo hands over the encoded file in consecutive pieces, so appending each one rebuilds it in
// order.
cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The manager must stay the first member: libjpeg only passes back a pointer to it, and jpegFail
// casts that pointer to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that its error_exit handler does not return; the long jump goes back to the
// setjmp of the running decode or encode.
void jpegFail(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Replaces the library's handler that reports warnings and trace messages, so recoverable trouble
// in the data neither prints nor stops the decode.
void jpegQuiet(j_common_ptr, int) {}

// libjpeg reports errors by a long jump; everything that changes after the
// jump point lives on the heap, where its value survives the jump.
struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    std::shared_ptr<Bitmap> bitmap;
    std::vector<uint8_t> row;
};

std::shared_ptr<Bitmap> decodeJpeg(const Bytes& bytes)
{
    auto st = std::make_unique<JpegDecode>();
    // jpeg_std_error fills in every handler, so the two replacements have to come after it.
    st->cinfo.err = jpeg_std_error(&st->err.mgr);
    st->err.mgr.error_exit = jpegFail;
    st->err.mgr.emit_message = jpegQuiet;
    // Set before the decompressor is created, so an error in any later libjpeg call lands here.
    // The unique_ptr then releases the bitmap and the row buffer.
    if (setjmp(st->err.jump)) {
        jpeg_destroy_decompress(&st->cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&st->cinfo);
    jpeg_mem_src(&st->cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&st->cinfo, TRUE);
    // Asks for three bytes per pixel whatever the file stores, greyscale included; the row size
    // and the unpacking below rely on it. A colour space libjpeg cannot convert ends at the jump
    // point.
    st->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&st->cinfo);
    constexpr JDIMENSION kMaxSide = 16384;
    // The output size is only settled by jpeg_start_decompress, so it is read after that call.
    JDIMENSION w = st->cinfo.output_width, h = st->cinfo.output_height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
        jpeg_destroy_decompress(&st->cinfo);
        return nullptr;
    }
    st->bitmap = std::make_shared<Bitmap>(static_cast<int>(w), static_cast<int>(h));
    st->row.resize(static_cast<size_t>(w) * 3);
    while (st->cinfo.output_scanline < h) {
        JSAMPROW rows[1] = {st->row.data()};
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        JDIMENSION y = st->cinfo.output_scanline;
        jpeg_read_scanlines(&st->cinfo, rows, 1);
        // Rows are found by the surface's stride, which Cairo chooses, not by the width. Each
        // pixel is packed as opaque, so premultiplying would change nothing: R 0x12, G 0x34, B
        // 0x56 becomes 0xff123456.
        auto* out = reinterpret_cast<uint32_t*>(st->bitmap->data() + static_cast<size_t>(y) * st->bitmap->stride());
        const uint8_t* in = st->row.data();
        for (JDIMENSION x = 0; x < w; ++x)
            out[x] = 0xff000000u | (uint32_t{in[3 * x]} << 16) | (uint32_t{in[3 * x + 1]} << 8) | in[3 * x + 2];
    }
    jpeg_finish_decompress(&st->cinfo);
    jpeg_destroy_decompress(&st->cinfo);
    // The pixels were written behind Cairo's back; without this it could go on using what it had
    // cached of the surface.
    st->bitmap->markDirty();
    return st->bitmap;
}

struct JpegEncode {
    jpeg_compress_struct cinfo{};
    JpegError err{};
    // Null at the start, which makes libjpeg allocate the output itself; encodeJpeg has to release
    // it with std::free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
};

double scaleOfFileName(const std::string& path)
{
    std::string base = foundation::deletingPathExtension(foundation::lastPathComponent(path));
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0) return 2;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@3x") == 0) return 3;
    return 1;
}

}  // namespace

// Sides below 1 are raised to 1, so a request for 0 by 5 gives a 1 by 5 bitmap. The surface is
// created from the clamped members, not from the arguments.
Bitmap::Bitmap(int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height))
{
    m_stride = cairo_image_surface_get_stride(m_surface);
}

Bitmap::~Bitmap() { cairo_surface_destroy(m_surface); }

// The flush completes pending Cairo drawing before the memory is touched directly. After writing
// through the pointer, call markDirty.
uint8_t* Bitmap::data()
{
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

const uint8_t* Bitmap::data() const
{
    cairo_surface_flush(m_surface);
    return cairo_image_surface_get_data(m_surface);
}

void Bitmap::markDirty() { cairo_surface_mark_dirty(m_surface); }

// Outside the bitmap the answer is 0, the same as a fully transparent pixel. Copying four bytes in
// machine order yields 0xAARRGGBB.
uint32_t Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
    uint32_t v;
    std::memcpy(&v, data() + static_cast<size_t>(y) * m_stride + static_cast<size_t>(x) * 4, 4);
    return v;
}

std::string PixelHash::hex() const
{
    // Sixteen digits and the terminating zero; leading zeros are kept, so the text has a fixed
    // length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(m_hash));
    return buf;
}

std::string Bitmap::hash() const
{
    PixelHash h;
    const uint8_t* d = data();
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* row = d + static_cast<size_t>(y) * m_stride;
        // Only the width's own bytes are fed in, four per pixel, so any padding at the end of a
        // row cannot alter the hash.
        for (int i = 0; i < m_width * 4; ++i) h.add(row[i]);
    }
    return h.hex();
}

std::shared_ptr<Bitmap> Bitmap::decode(const Bytes& bytes)
{
    if (isJpeg(bytes)) return decodeJpeg(bytes);
    if (!isPng(bytes)) return nullptr;
    ReadCursor cursor{&bytes};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &cursor);
    // Cairo reports failure through the returned surface's status, not with a null pointer, and
    // even a failed surface is released.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // The PNG surface may have another Cairo format, for instance one without alpha. Painting it
    // into a new Bitmap gives the ARGB32 layout the rest of the code reads; the source operator
    // copies pixels instead of blending them.
    auto bitmap = std::make_shared<Bitmap>(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    cairo_t* cr = cairo_create(bitmap->surface());
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    return bitmap;
}

Bytes Bitmap::encodePng() const
{
    Bytes out;
    cairo_surface_flush(m_surface);
    cairo_surface_write_to_png_stream(m_surface, writePng, &out);
    return out;
}

namespace {
constexpr int kLowestJpegQuality = 25;
}  // namespace

Bytes Bitmap::encodeJpeg(double quality) const
{
    auto st = std::make_unique<JpegEncode>();
    st->cinfo.err = jpeg_std_error(&st->err.mgr);
    st->err.mgr.error_exit = jpegFail;
    // As in decodeJpeg, set before the compressor is created; a failure is answered with empty
    // bytes, which jpegRepresentation turns into nothing.
    if (setjmp(st->err.jump)) {
        jpeg_destroy_compress(&st->cinfo);
        std::free(st->buffer);
        return {};
    }
    jpeg_create_compress(&st->cinfo);
    jpeg_mem_dest(&st->cinfo, &st->buffer, &st->size);
    st->cinfo.image_width = static_cast<JDIMENSION>(m_width);
    st->cinfo.image_height = static_cast<JDIMENSION>(m_height);
    st->cinfo.input_components = 3;
    st->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&st->cinfo);
    // The phone's scale runs from 0 (the strongest compression that still
    // keeps the picture) to 1; libjpeg's below about 25 quantises a pale
    // colour's chroma to nothing (a pale green became grey) and text to
    // blocks, so 0 to 0.25 all write quality 25.
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    // A quality of 0.8 gives 80, while 0.1 gives 10 and is raised to 25.
    jpeg_set_quality(&st->cinfo, std::max(q, kLowestJpegQuality), TRUE);
    jpeg_start_compress(&st->cinfo, TRUE);
    st->row.resize(static_cast<size_t>(m_width) * 3);
    const uint8_t* base = data();
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the source
    // row.
    while (st->cinfo.next_scanline < st->cinfo.image_height) {
        const auto* in = reinterpret_cast<const uint32_t*>(base + static_cast<size_t>(st->cinfo.next_scanline) * m_stride);
        uint8_t* row = st->row.data();
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = in[x];
            unsigned a = p >> 24;
            if (a == 0xff) {  // opaque: nothing to un-premultiply
                row[3 * x] = static_cast<uint8_t>(p >> 16);
                row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(p);
                continue;
            }
            // Un-premultiplied over black: a transparent pixel becomes black.
            auto channel = [a](unsigned v) { return static_cast<uint8_t>(a ? std::min(255u, v * 255 / a) : 0); };
            // Division undoes the premultiplying: with alpha 128, a stored 64 becomes 64 * 255 /
            // 128 = 127. The cap at 255 covers a channel larger than its alpha, which would
            // otherwise wrap in the byte.
            row[3 * x] = channel((p >> 16) & 0xff);
            row[3 * x + 1] = channel((p >> 8) & 0xff);
            row[3 * x + 2] = channel(p & 0xff);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&st->cinfo, rows, 1);
    }
    jpeg_finish_compress(&st->cinfo);
    jpeg_destroy_compress(&st->cinfo);
    // The size is final only after jpeg_finish_compress, and destroying the compressor does not
    // free the output buffer, so it is copied here and then freed.
    Bytes out(st->buffer, st->buffer + st->size);
    std::free(st->buffer);
    return out;
}

// Given a path and no bitmap, the picture decodes on first use; given a bitmap, the path is never
// read.
Image::Image(std::string name, Size size, double scale, std::string path, std::shared_ptr<Bitmap> bitmap)
    : m_name(std::move(name)), m_size(size), m_scale(scale), m_path(std::move(path)), m_bitmap(std::move(bitmap))
{
}

namespace {

// The main bundle's pictures found by name, kept as a phone keeps them: a
// name looked up again is neither searched for on disk nor decoded again.
// Only the current main bundle's are kept; names not found are not.
struct NamedImages {
    std::mutex m;
    uint64_t bundle = 0;
    std::map<std::pair<long, std::string>, std::shared_ptr<Image>> images;  // (screen scale, name)
};

NamedImages& namedImages()
{
    static NamedImages* cache = new NamedImages;  // used until the process ends
    return *cache;
}

}  // namespace

std::shared_ptr<Image> Image::imageNamed(const std::string& name)
{
    foundation::Bundle& bundle = foundation::Bundle::main();
    // The screen scale is part of the key because the same name can resolve to a different file at
    // another scale.
    const std::pair<long, std::string> key{std::lround(foundation::Device::screenScale()), name};
    NamedImages& cache = namedImages();
    {
        std::lock_guard lock(cache.m);
        if (cache.bundle == bundle.identity()) {
            auto it = cache.images.find(key);
            if (it != cache.images.end()) return it->second;
        }
    }
    // The search runs without the lock, so other lookups need not wait for the disk. No pixels are
    // decoded yet: the image gets the path and a null bitmap.
    auto resource = bundle.imageNamed(name);
    if (!resource) return nullptr;
    auto image = std::make_shared<Image>(name, resource->size(), resource->scale, resource->path, nullptr);
    std::lock_guard lock(cache.m);
    // The first picture found in a new main bundle empties the cache of the previous one's
    // pictures.
    if (cache.bundle != bundle.identity()) {
        cache.images.clear();
        cache.bundle = bundle.identity();
    }
    // If another thread stored the same key meanwhile, emplace keeps that entry and it is
    // returned, so both callers share one image and one decode.
    return cache.images.emplace(key, image).first->second;
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    auto bytes = foundation::readFileBytes(path);
    if (!bytes) return nullptr;
    // Decoded at once and without storing the path, so later changes to the file do not affect the
    // image. The name is filled in afterwards because imageWithData leaves it empty.
    auto image = imageWithData(*bytes, scaleOfFileName(path));
    if (image) image->m_name = foundation::lastPathComponent(path);
    return image;
}

std::shared_ptr<Image> Image::imageWithData(const Bytes& bytes, double scale)
{
    auto bitmap = Bitmap::decode(bytes);
    if (!bitmap) return nullptr;
    return withBitmap(std::move(bitmap), scale);
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<Bitmap> bitmap, double scale, std::string name)
{
    if (!bitmap || scale <= 0) return nullptr;
    // The size is in points: 200 by 100 pixels at scale 2 give 100 by 50.
    Size size{bitmap->width() / scale, bitmap->height() / scale};
    return std::make_shared<Image>(std::move(name), size, scale, std::string(), std::move(bitmap));
}

std::shared_ptr<Image> Image::withBitmap(std::shared_ptr<Bitmap> bitmap, double scale, ImageOrientation orientation)
{
    // With two arguments this picks the overload taking a name, left empty here, which also does
    // the null and scale checks.
    auto image = withBitmap(std::move(bitmap), scale);
    if (!image) return nullptr;
    image->m_orientation = orientation;
    // A quarter turn swaps the sides, so 40 by 30 stored is reported as 30 by 40. Down keeps them.
    if (orientation == ImageOrientation::Left || orientation == ImageOrientation::Right)
        image->m_size = Size{image->m_size.height, image->m_size.width};
    return image;
}

std::shared_ptr<const Bitmap> Image::uprightBitmap() const
{
    auto stored = bitmap();
    if (!stored || m_orientation == ImageOrientation::Up) return stored;
    // Turned once even when several threads ask together, then kept beside the stored pixels. The
    // orientation must therefore be set before the first call.
    std::call_once(m_uprightOnce, [this, &stored] {
        const int w = stored->width(), h = stored->height();
        const bool quarter = m_orientation == ImageOrientation::Left || m_orientation == ImageOrientation::Right;
        auto out = std::make_shared<Bitmap>(quarter ? h : w, quarter ? w : h);
        const uint8_t* in = stored->data();
        uint8_t* dst = out->data();
        for (int y = 0; y < out->height(); ++y)
            for (int x = 0; x < out->width(); ++x) {
                int sx = x, sy = y;  // the stored pixel shown at (x, y)
                switch (m_orientation) {
                case ImageOrientation::Down: sx = w - 1 - x; sy = h - 1 - y; break;
                // For 4 by 3 stored pixels the result is 3 by 4: its top left (0, 0) comes from
                // stored (0, 2), the bottom left, and stored (0, 0) lands at the top right. That
                // is a clockwise quarter turn.
                case ImageOrientation::Right: sx = y; sy = h - 1 - x; break;
                // The opposite turn: with the same 4 by 3 pixels, (0, 0) comes from stored (3, 0),
                // the top right.
                case ImageOrientation::Left: sx = w - 1 - y; sy = x; break;
                case ImageOrientation::Up: break;
                }
                std::memcpy(dst + static_cast<size_t>(y) * out->stride() + static_cast<size_t>(x) * 4,
                            in + static_cast<size_t>(sy) * stored->stride() + static_cast<size_t>(sx) * 4, 4);
            }
        out->markDirty();
        m_upright = std::move(out);
    });
    return m_upright;
}

std::shared_ptr<const Bitmap> Image::bitmap() const
{
    // A failed read or decode is remembered too: later calls return null without trying the file
    // again.
    std::call_once(m_once, [this] {
        if (m_bitmap || m_path.empty()) return;
        if (auto bytes = foundation::readFileBytes(m_path)) m_bitmap = Bitmap::decode(*bytes);
    });
    return m_bitmap;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets) const
{
    // A new object is built because the original may be shared through the name cache and must
    // keep its own insets. Asking for the bitmap decodes it now, so both images share the same
    // pixels instead of each decoding the file.
    auto copy = std::make_shared<Image>(m_name, m_size, m_scale, m_path, std::const_pointer_cast<Bitmap>(bitmap()));
    copy->m_capInsets = insets;
    copy->m_resizable = true;
    copy->m_orientation = m_orientation;
    return copy;
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(double leftCapWidth, double topCapHeight) const
{
    // The insets run top, left, bottom, right. A width of 20 with a left cap of 9 gives a right
    // cap of 10, leaving one point to stretch. A cap of 0 leaves the opposite cap at 0 as well, so
    // that whole direction stretches.
    EdgeInsets insets{topCapHeight, leftCapWidth, topCapHeight > 0 ? m_size.height - topCapHeight - 1 : 0,
                      leftCapWidth > 0 ? m_size.width - leftCapWidth - 1 : 0};
    return resizableImageWithCapInsets(insets);
}

std::optional<Bytes> Image::pngRepresentation() const
{
    auto b = uprightBitmap();
    if (!b) return std::nullopt;
    return b->encodePng();
}

std::optional<Bytes> Image::jpegRepresentation(double quality) const
{
    auto b = uprightBitmap();
    if (!b) return std::nullopt;
    Bytes out = b->encodeJpeg(quality);
    // Empty bytes are encodeJpeg's sign of failure, so callers see the same answer as for an image
    // without pixels.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace talvo::platform::ui

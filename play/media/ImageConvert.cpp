/*
 * Packs decoded pictures into tight 4:2:0 planes and encodes such buffers as JPEG, BMP or TIFF.
 * CYuvConvert removes the strides of the decoder's planes; CImageConvert::Convert takes a packed
 * buffer, works out the input bytes and output room the chosen type needs, enlarges its own buffer
 * if necessary and calls the encoder. The BMP and TIFF encoders use one int both ways: capacity on
 * entry, bytes written on return. JPEG encoding is serialised by a static lock, and TIFF goes
 * through a library bound on first use.
 */
#include "play/media/ImageConvert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "play/media/ColorSpace.h"
#include "play/media/JpegEncode.h"

namespace Talvo::Play {

CSFMutex CImageConvert::s_csConvert;

namespace {

constexpr int kBmpInfoHeaderSize = 40;
constexpr int kBmpPlanes = 1;
constexpr int kNeutralChroma = 128;
// Room for a TIFF's header, directory and strip table around its pixels.
constexpr size_t kTiffOverhead = 4096;
constexpr size_t kTiffBytesPerPixel = 3;

// Rounds a row up to a multiple of 4 bytes, as BMP requires: width 5 at 24 bits is 15 bytes,
// stored as 16.
size_t bmpRowBytes(int width, int type)
{
    const size_t pixel = type == SF_IMAGE_BMP32 ? 4 : 3;
    return (static_cast<size_t>(width) * pixel + 3) / 4 * 4;
}

// Shifting writes the low byte first whatever the host's byte order: 0x1234 in 4 bytes becomes 34
// 12 00 00.
void putLE(unsigned char* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Copies count bytes of a row and repeats its last byte up to want
// (neutral chroma when the row has none).
void copyRow(unsigned char* out, const unsigned char* in, int count, int want)
{
    if (want <= 0) {
        return;
    }
    // Bounds the copy on both sides, so a negative count copies nothing and a large one stops at
    // want. With count 3 and want 5, three bytes are copied and the third is repeated twice.
    const int n = std::max(0, std::min(count, want));
    std::memcpy(out, in, static_cast<size_t>(n));
    if (n < want) {
        std::memset(out + n, n > 0 ? out[n - 1] : kNeutralChroma, static_cast<size_t>(want - n));
    }
}

}  // namespace

// Chroma dimensions round up, so 5 x 3 needs 15 + 2 * 3 * 2 = 27 bytes. A result of 0 tells the
// callers that the dimensions are unusable.
size_t PackedPictureSize(int width, int height)
{
    if (width < 1 || height < 1) {
        return 0;
    }
    const size_t cw = (static_cast<size_t>(width) + 1) / 2;
    const size_t ch = (static_cast<size_t>(height) + 1) / 2;
    return static_cast<size_t>(width) * height + 2 * cw * ch;
}

// ---- CYuvConvert ----

CYuvConvert::~CYuvConvert()
{
    delete[] m_data;
}

bool CYuvConvert::Convert(DEC_OUTPUT_PARAM* picture)
{
    if (picture == nullptr || picture->pY == nullptr || picture->pU == nullptr || picture->pV == nullptr) {
        return false;
    }
    const int width = picture->nYWidth;
    const int height = picture->nYHeight;
    const size_t size = PackedPictureSize(width, height);
    if (size == 0 || size > INT_MAX) {
        return false;
    }
    if (static_cast<int>(size) != m_size) {
        delete[] m_data;
        // Reset before allocating: if that fails, the null buffer goes with size 0, which no valid
        // picture has, so the next call allocates again. Pictures of equal packed size reuse the
        // buffer.
        m_size = 0;
        m_data = new (std::nothrow) unsigned char[size];
        if (m_data == nullptr) {
            return false;
        }
        m_size = static_cast<int>(size);
    }
    unsigned char* out = m_data;
    for (int row = 0; row < height; ++row) {
        std::memcpy(out, picture->pY + static_cast<ptrdiff_t>(row) * picture->nYStride, static_cast<size_t>(width));
        out += width;
    }
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const struct {
        const unsigned char* plane;
        int stride, width, height;
    } chroma[2] = {{picture->pU, picture->nUStride, picture->nUWidth, picture->nUHeight},
                   {picture->pV, picture->nVStride, picture->nVWidth, picture->nVHeight}};
    for (const auto& c : chroma) {
        for (int row = 0; row < ch; ++row) {
            if (row < c.height) {
                copyRow(out, c.plane + static_cast<ptrdiff_t>(row) * c.stride, c.width, cw);
            } else {
                // When the plane has fewer rows than the packed layout, the row just written is
                // repeated. If even row 0 is missing, the count of 0 makes copyRow fill it with
                // neutral chroma instead of reading what lies before it.
                copyRow(out, out - cw, row > 0 ? cw : 0, cw);
            }
            out += cw;
        }
    }
    m_width = width;
    m_height = height;
    return true;
}

// ---- BMP ----

size_t BmpFileSize(int width, int height, int type)
{
    if (width < 1 || height < 1 || (type != SF_IMAGE_BMP24 && type != SF_IMAGE_BMP32)) {
        return 0;
    }
    return kBmpHeaderSize + bmpRowBytes(width, type) * static_cast<size_t>(height);
}

int BmpEncode(unsigned char* out, int* size, const unsigned char* yuv, int width, int height, int type)
{
    if (out == nullptr || size == nullptr || yuv == nullptr) {
        return 0;
    }
    // The capacity has to be read before the size is cleared; from then on each refusal reports 0
    // bytes.
    const size_t capacity = *size > 0 ? static_cast<size_t>(*size) : 0;
    *size = 0;
    const size_t total = BmpFileSize(width, height, type);
    if (total == 0 || total > capacity || total > INT_MAX) {
        return 0;
    }
    const size_t rowBytes = bmpRowBytes(width, type);
    // Header fields not set below stay 0, among them the compression field, where 0 means
    // uncompressed.
    std::memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    putLE(out + 2, static_cast<uint32_t>(total), 4);
    putLE(out + 10, kBmpHeaderSize, 4);
    putLE(out + 14, kBmpInfoHeaderSize, 4);
    putLE(out + 18, static_cast<uint32_t>(width), 4);
    // A positive height declares the rows bottom-up, so it must agree with the negative height or
    // mirrored row order used for the pixels below.
    putLE(out + 22, static_cast<uint32_t>(height), 4);
    putLE(out + 26, kBmpPlanes, 2);
    putLE(out + 28, type == SF_IMAGE_BMP32 ? 32 : 24, 2);

    const unsigned char* y = yuv;
    const int cw = (width + 1) / 2;
    const unsigned char* u = yuv + static_cast<size_t>(width) * height;
    const unsigned char* v = u + static_cast<size_t>(cw) * ((height + 1) / 2);
    unsigned char* pixels = out + kBmpHeaderSize;
    // The last picture row comes first in the file.
    if (type == SF_IMAGE_BMP32) {
        yv12_to_rgb32_c(pixels, width, y, u, v, width, cw, width, -height);
    } else if (rowBytes == static_cast<size_t>(width) * 3) {
        // The converter steps by whole pixels and cannot skip padding bytes, so 24-bit rows go
        // through in one call only when the width is a multiple of 4.
        yv12_to_rgb24_c(pixels, width, y, u, v, width, cw, width, -height);
    } else {
        // Rows padded to 4 bytes: converted one at a time.
        std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
        for (int r = 0; r < height; ++r) {
            const int source = height - 1 - r;
            // With a height of 1 the converter reads only its first row, so the right chroma row
            // is selected here: for height 5, file row 0 takes luma row 4 and chroma row 2.
            yv12_to_rgb24_c(row.data(), width, y + static_cast<size_t>(source) * width,
                            u + static_cast<size_t>(source / 2) * cw, v + static_cast<size_t>(source / 2) * cw,
                            width, cw, width, 1);
            unsigned char* line = pixels + static_cast<size_t>(r) * rowBytes;
            std::memcpy(line, row.data(), row.size());
            std::memset(line + row.size(), 0, rowBytes - row.size());
        }
    }
    *size = static_cast<int>(total);
    return 1;
}

// ---- TIFF ----

namespace {

// The lock covers the binding only. Once bound is set the pointers no longer change, and
// TiffEncode reads them after LoadTiffLibrary has returned 0.
struct TiffLibrary {
    std::mutex lock;
    bool bound = false;
    QxsPacketOpen open = nullptr;
    QxsPacketStart start = nullptr;
    QxsPacketClose close = nullptr;
};

TiffLibrary& tiffLibrary()
{
    static TiffLibrary library;
    return library;
}

}  // namespace

int LoadTiffLibrary()
{
    TiffLibrary& l = tiffLibrary();
    std::lock_guard<std::mutex> lock(l.lock);
    if (l.bound) {
        return 0;
    }
    void* handle = CLoadDependLibrary::Load(kTiffLibraryName);
    if (handle == nullptr) {
        return -1;
    }
    l.open = reinterpret_cast<QxsPacketOpen>(CSFSystem::GetProcAddress(handle, "QXS_Packet_Open"));
    l.start = reinterpret_cast<QxsPacketStart>(CSFSystem::GetProcAddress(handle, "QXS_Packet_Start"));
    l.close = reinterpret_cast<QxsPacketClose>(CSFSystem::GetProcAddress(handle, "QXS_Packet_Close"));
    // Set only when all three functions were found; after a failed attempt the next call tries
    // again.
    l.bound = l.open != nullptr && l.start != nullptr && l.close != nullptr;
    return l.bound ? 0 : -1;
}

int TiffEncode(unsigned char* out, int* size, const unsigned char* yuv, int width, int height)
{
    if (out == nullptr || size == nullptr || yuv == nullptr || width < 1 || height < 1) {
        return 0;
    }
    const size_t capacity = *size > 0 ? static_cast<size_t>(*size) : 0;
    *size = 0;
    if (LoadTiffLibrary() < 0) {
        return 0;
    }
    TiffLibrary& l = tiffLibrary();
    QXS_PACKET_PARAM param{QXS_LAYOUT_PLANAR_420, width, height, QXS_SAMPLES_RGB, QXS_COMPRESSION_NONE,
                           QXS_PHOTOMETRIC_RGB, {0, 0}};
    void* handle = l.open(&param);
    if (handle == nullptr) {
        return 0;
    }
    const int cw = (width + 1) / 2;
    auto* y = const_cast<unsigned char*>(yuv);
    unsigned char* u = y + static_cast<size_t>(width) * height;
    unsigned char* v = u + static_cast<size_t>(cw) * ((height + 1) / 2);
    QXS_PACKET_INPUT input{{y, u, v}, nullptr};
    QXS_PACKET_OUTPUT output{nullptr, 0, 0};
    // The handle must be closed on every path, so an exception from the library is caught here,
    // closed over and reported as 0.
    try {
        if (l.start(handle, &input, &output) >= 0 && output.length >= 0 && output.data != nullptr &&
            static_cast<size_t>(output.length) <= capacity) {
            std::memcpy(out, output.data, static_cast<size_t>(output.length));
            *size = output.length;
        }
    } catch (...) {
        l.close(handle);
        return 0;
    }
    l.close(handle);
    // Returned even when the start failed or the output exceeded the capacity; the size is then
    // still 0, so callers must test both.
    return 1;
}

// ---- CImageConvert ----

CImageConvert::~CImageConvert()
{
    delete[] m_buffer;
}

bool CImageConvert::CreateBuffer(int size)
{
    // The old buffer goes first, so its contents are lost even if the new allocation fails; the
    // object is then empty with capacity 0.
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    if (size < 0) {
        return false;
    }
    m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(size)]();
    if (m_buffer == nullptr) {
        return false;
    }
    m_capacity = size;
    return true;
}

bool CImageConvert::Convert(unsigned char* yuv, int length, int width, int height, int yuvType,
                            __SF_IMAGE_TYPE type, int quality)
{
    // Cleared first, so a failed conversion does not leave the size of an earlier image.
    m_imageSize = 0;
    if (yuv == nullptr || width < 1 || height < 1 || length < 0) {
        return false;
    }
    size_t input = 0;
    // Four bytes per pixel also cover padded 24-bit rows: width 5 needs 16 bytes and gets 20. JPEG
    // and TIFF raise this figure if they need more.
    size_t room = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 + kBmpHeaderSize;
    switch (type) {
    case SF_IMAGE_JPEG:
        input = JpegInputSize(yuvType, width, height);
        room = std::max(room, JpegMaxOutputSize(yuvType, width, height));
        if (input == 0) {
            // The encoder names the layout it refuses.
            unsigned char nothing[1];
            int none = 0;
            JpegEncode(nothing, yuv, &none, width, height, yuvType, quality);
            return false;
        }
        break;
    case SF_IMAGE_BMP24:
    case SF_IMAGE_BMP32:
        input = PackedPictureSize(width, height);
        break;
    case SF_IMAGE_TIFF:
        input = PackedPictureSize(width, height);
        room = std::max(room, static_cast<size_t>(width) * height * kTiffBytesPerPixel + kTiffOverhead);
        break;
    default:
        return false;
    }
    // The length given bounds what is read (taken as unused, a short buffer
    // was read past its end).
    if (static_cast<size_t>(length) < input || room > INT_MAX) {
        return false;
    }
    // The buffer only grows here, so smaller images reuse it, and the encoder is told the whole
    // capacity rather than the room computed for this image.
    if (static_cast<size_t>(m_capacity) < room && !CreateBuffer(static_cast<int>(room))) {
        return false;
    }
    int size = m_capacity;
    int ok = 0;
    switch (type) {
    case SF_IMAGE_TIFF:
        ok = TiffEncode(m_buffer, &size, yuv, width, height);
        break;
    case SF_IMAGE_BMP24:
    case SF_IMAGE_BMP32:
        ok = BmpEncode(m_buffer, &size, yuv, width, height, type);
        break;
    default: {
        // The mutex is static, so JPEG encodes of all converter objects run one at a time; BMP and
        // TIFF do not take it.
        CSFAutoMutexLock lock(s_csConvert);
        ok = JpegEncode(m_buffer, yuv, &size, width, height, yuvType, quality);
        break;
    }
    }
    // An encoder that wrote nothing is a failure: reported as success, the
    // snapshot was an empty file and the caller was told it was written.
    if (ok == 0 || size <= 0) {
        return false;
    }
    m_imageSize = size;
    return true;
}

}  // namespace Talvo::Play

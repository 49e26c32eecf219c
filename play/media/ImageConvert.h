// Snapshots: a decoded picture packed into one planar YUV 4:2:0 buffer
// (CYuvConvert), and such a buffer encoded as a JPEG, BMP or TIFF image held
// in a buffer of CImageConvert's own. Writing the file is the caller's.
//
// The packed picture: Y (width x height), then U, then V, each chroma plane
// (width + 1) / 2 by (height + 1) / 2 (a quarter of the luma for the even
// sizes decoders give), rows without padding.
//
// Every encoder writes into a bounded buffer: its size argument holds the
// room on entry and the bytes written on return.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstddef>
#include <cstdint>

#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"
#include "play/media/TiffPacket.h"

namespace Talvo::Play {

class CYuvConvert {
public:
    CYuvConvert() = default;
    virtual ~CYuvConvert();
    CYuvConvert(const CYuvConvert&) = delete;
    CYuvConvert& operator=(const CYuvConvert&) = delete;

    // Packs picture; false for a missing or empty picture or short memory.
    bool Convert(DEC_OUTPUT_PARAM* picture);
    unsigned char* GetData() const { return m_data; }
    int GetSize() const { return m_size; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    unsigned char* m_data = nullptr;
    int m_size = 0;
    int m_width = 0;
    int m_height = 0;
};

enum __SF_IMAGE_TYPE : int {
    SF_IMAGE_JPEG = 0,
    SF_IMAGE_BMP24 = 1,
    SF_IMAGE_BMP32 = 2,
    SF_IMAGE_TIFF = 3,
};

// Bytes of the packed picture of a size (0 for an empty one).
size_t PackedPictureSize(int width, int height);

class CImageConvert {
public:
    CImageConvert() = default;
    virtual ~CImageConvert();
    CImageConvert(const CImageConvert&) = delete;
    CImageConvert& operator=(const CImageConvert&) = delete;

    // Encodes yuv (length bytes; for JPEG in layout yuvType, otherwise the
    // packed picture) as type. False, with an image size of 0, when the
    // input is missing or shorter than its layout needs, the type is
    // unknown, memory is short or the encoder wrote nothing.
    bool Convert(unsigned char* yuv, int length, int width, int height, int yuvType, __SF_IMAGE_TYPE type,
                 int quality);
    // Replaces the buffer by size zeroed bytes; false when memory is short.
    bool CreateBuffer(int size);
    unsigned char* GetImageBuffer() const { return m_buffer; }
    int GetImageSize() const { return m_imageSize; }

    // Held around every JPEG encoding.
    static CSFMutex s_csConvert;

private:
    unsigned char* m_buffer = nullptr;
    int m_capacity = 0;
    int m_imageSize = 0;
};

// BMP header bytes before the pixel rows.
constexpr int kBmpHeaderSize = 54;

// Bytes of the BMP file of a picture (type 1: 24 bits, 2: 32 bits).
size_t BmpFileSize(int width, int height, int type);
// 1 when written, 0 for a null argument, an empty picture, another type or
// too little room.
int BmpEncode(unsigned char* out, int* size, const unsigned char* yuv, int width, int height, int type);

// The TIFF encoder library ("libtiffenc.so", loaded from the program's
// folder on first use, tried again after a failure) and its interface.
constexpr const char* kTiffLibraryName = "libtiffenc.so";

// 0 when the library and its three symbols are bound, -1 otherwise.
int LoadTiffLibrary();
// 1 when the library ran (size set when it produced an image that fits);
// 0 for a null argument, an empty picture, no library or no handle.
int TiffEncode(unsigned char* out, int* size, const unsigned char* yuv, int width, int height);

}  // namespace Talvo::Play

// The snapshot JPEG encoder: baseline, 8-bit, three components with the
// typical Huffman tables, quantisation tables scaled by quality, a restart
// marker after every MCU row but the last, no application segment. Luma is
// stretched from limited to full range; chroma is written as it comes.
//
// Input layouts (yuvType), W4 being the width rounded up to 4:
//   1 packed U Y V Y, 2 packed Y U Y V (4:2:2, (width + 1) / 2 pairs a row);
//   3 planar Y, Cb, Cr: the packed picture, luma rows of width bytes, chroma
//     (width + 1) / 2 by (height + 1) / 2;
//   4 planar Y (rows of W4), Cr then Cb (rows of W4 bytes, the first
//     (width + 1) / 2 used); 5 the same with Cb first;
//   6 planar Y (W4), then rows of W4 bytes holding a Cr half-row then a Cb
//     half-row; 7 the same with Cb first;
//   8 packed Cr, Cb, Y and an ignored byte per pixel (4:4:4);
//   9 planar Y (W4), then interleaved Cb, Cr pairs in rows of W4 bytes.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstddef>
#include <cstdint>

namespace Talvo::Play {

enum JpegYuvType : int {
    JPEG_YUV_UYVY = 1,
    JPEG_YUV_YUYV = 2,
    JPEG_YUV_I420 = 3,
    JPEG_YUV_YV12_WIDE = 4,
    JPEG_YUV_I420_WIDE = 5,
    JPEG_YUV_CR_CB_ROWS = 6,
    JPEG_YUV_CB_CR_ROWS = 7,
    JPEG_YUV_CRCBY = 8,
    JPEG_YUV_NV12 = 9,
};

// Bytes of input a layout needs for a picture; 0 for an unknown layout or
// an empty picture.
size_t JpegInputSize(int yuvType, int width, int height);
// The most bytes JpegEncode can write for a picture in a layout (headers,
// every coefficient at its longest code, byte stuffing, restart markers).
size_t JpegMaxOutputSize(int yuvType, int width, int height);

// Encodes yuv (a picture in layout yuvType) into out. size is the room at
// out on entry and the bytes written on return (0 when nothing was
// written). Returns 1 on success, 0 for a null argument, a picture outside
// 1..65535 on a side, an unknown layout ("Illegal YUVtype." is printed),
// short memory, or output that would not fit. quality is clamped to 1..100.
int JpegEncode(unsigned char* out, const unsigned char* yuv, int* size, int width, int height, int yuvType,
               int quality);

}  // namespace Talvo::Play

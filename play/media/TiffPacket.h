// The interface of the TIFF encoder library the snapshot writer loads by
// name (kTiffLibraryName): open a handle for a picture size, encode a packed
// planar YUV 4:2:0 picture, close. The encoded bytes stay the library's until
// QXS_Packet_Close.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

extern "C" {

// Values of QXS_PACKET_PARAM's fields that the library takes.
enum QxsPacketValue : int32_t {
    QXS_LAYOUT_PLANAR_420 = 3,
    QXS_SAMPLES_RGB = 3,
    QXS_COMPRESSION_NONE = 1,
    QXS_PHOTOMETRIC_RGB = 2,
};

// QXS_Packet_Open's parameter record.
struct QXS_PACKET_PARAM {
    int32_t inputLayout;      // 3: the packed planar 4:2:0 picture
    int32_t width;
    int32_t height;
    int32_t samplesPerPixel;  // 3
    int32_t compression;      // 1: none
    int32_t photometric;      // 2: RGB
    int32_t reserved[2];
};
struct QXS_PACKET_INPUT {
    unsigned char* planes[3];
    void* reserved;
};
struct QXS_PACKET_OUTPUT {
    unsigned char* data;  // the library's until QXS_Packet_Close
    int32_t unused;
    int32_t length;
};
static_assert(sizeof(QXS_PACKET_PARAM) == 32);
static_assert(sizeof(QXS_PACKET_INPUT) == 32);
static_assert(sizeof(QXS_PACKET_OUTPUT) == 16);

// The library's entry points: a handle or null; 0 or a negative failure;
// frees the handle and its bytes.
void* QXS_Packet_Open(QXS_PACKET_PARAM* param);
int QXS_Packet_Start(void* handle, QXS_PACKET_INPUT* input, QXS_PACKET_OUTPUT* output);
void QXS_Packet_Close(void* handle);

}  // extern "C"

using QxsPacketOpen = void* (*)(QXS_PACKET_PARAM*);
using QxsPacketStart = int (*)(void*, QXS_PACKET_INPUT*, QXS_PACKET_OUTPUT*);
using QxsPacketClose = void (*)(void*);


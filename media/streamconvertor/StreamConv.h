// The converter objects' common interface and records: one parsed frame goes
// in as a _CONV_FRAME_INFO plus its payload, the target container comes out.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>

namespace Talvo {
namespace StreamConvertor {

// Converter types: the target and who delivers the output.
enum _SC_TYPE : int {
    SC_TYPE_NONE = -1,
    SC_TYPE_TS = 0,          // transport stream, delivered by the manager
    SC_TYPE_PS = 1,          // program stream, standard packaging
    SC_TYPE_RTP = 2,         // RTP packets, straight to the job's callback
    SC_TYPE_MP4 = 3,         // MP4 file
    SC_TYPE_GDPS = 4,        // program stream, GDPS packaging
    SC_TYPE_GAYS = 5,        // program stream, GAYS packaging
    SC_TYPE_FLV = 6,         // FLV file
    SC_TYPE_ASF = 7,         // ASF file
    SC_TYPE_ASF_STREAM = 8,  // ASF stream
    SC_TYPE_FLV_STREAM = 9,  // FLV stream
    SC_TYPE_TS_NEW = 10,     // transport stream through outside components
    SC_TYPE_PS_NEW = 11,     // program stream through outside components
    SC_TYPE_MP4_NOSEEK = 12, // MP4 for a data callback, one media box per frame
    SC_TYPE_DAV = 13,        // DAV file
    SC_TYPE_DAV_STREAM = 14, // DAV stream
    SC_TYPE_LAST = SC_TYPE_DAV_STREAM,
};

// Whether the converter of a type emits its own output.
bool IsSelfDelivering(int typeId);

enum ConvFrameKind : int {
    CONV_FRAME_KEY = 0,
    CONV_FRAME_VIDEO = 1,
    CONV_FRAME_AUDIO = 2,
};

struct _CONV_FRAME_INFO {
    int32_t frameRate;
    int32_t width;
    int32_t height;
    int32_t encodeType;
    int32_t timeStamp;
    int32_t sampleRate;
    int32_t bitsPerSample;
    int32_t channels;
    int32_t frameKind;  // ConvFrameKind
};
static_assert(sizeof(_CONV_FRAME_INFO) == 36);

// Codes the converters hand to an exception callback.
enum ConvertError : int {
    CONVERT_ERROR_ENCODE = 2,  // a video coding the target cannot hold, or nothing could be opened
    CONVERT_ERROR_WRITE = 7,   // writing the output failed
    CONVERT_ERROR_READ = 8,    // reading the source failed
};

class IStreamConv {
public:
    virtual ~IStreamConv() = default;
    // out/outLen: the caller's buffer, capacity on entry, bytes written on
    // return. 0 done, anything else a failure for this frame.
    virtual int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) = 0;
    virtual int TypeID() = 0;
};

}  // namespace StreamConvertor
}  // namespace Talvo

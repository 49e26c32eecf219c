// Stream packager: wraps elementary audio and video frames into a container
// (the DAV container, MP4, ASF, AVI, FLV or RTP packets).
//
// The boundary is a set of plain functions over an opaque handle. One frame is
// handed in at a time; every piece of output goes to the caller's output
// callback together with the file position where it belongs, so the caller
// decides whether it ends in a file, a socket or memory. Packers never write
// files and never change the caller's frame bytes.
//
// Calling order: SG_CreateHandle, optionally SG_SetParam, SG_CreateHeader,
// SG_InputFrame for every frame, SG_CreateTailer, SG_DestroyHandle.
// SG_GetBackup may be called between frames.
#pragma once

#include <cstddef>
#include <cstdint>

// Packet types of SG_CreateHandle.
enum SGPacketType {
    SG_PACKET_MP4 = 0,           // MP4, one media-data box, movie box at the end
    SG_PACKET_ASF = 1,           // ASF file with simple index
    SG_PACKET_AVI = 2,           // AVI file
    SG_PACKET_DAV = 3,           // the DAV container ("QXAV" frames)
    SG_PACKET_FLV = 4,           // FLV file (header and metadata rewritten at the end)
    SG_PACKET_ASF_STREAM = 5,    // ASF without index, audio declared from the start
    SG_PACKET_FLV_STREAM = 8,    // FLV stream
    SG_PACKET_RTP = 9,           // RTP packets with a 2-byte length prefix
    SG_PACKET_MP4_FRAGMENT = 12  // MP4 with one media-data box per frame
};

// Result codes of the SG_ functions.
enum SGResult {
    SG_OK = 0,
    SG_ERR_HANDLE = 1,  // null handle
    SG_ERR_PARAM = 3    // bad argument or a frame the packer refused
};

// Frame kinds (SGFrameInfo::frame_type).
enum SGFrameType { SG_FRAME_VIDEO = 1, SG_FRAME_AUDIO = 2, SG_FRAME_EXT = 3 };

// Codec numbers (SGFrameInfo::encode_type) the packers know by name.
enum SGEncodeType {
    SG_ENC_MPEG4 = 1,
    SG_ENC_H264 = 2,
    SG_ENC_MJPEG = 3,
    SG_ENC_H264_EX = 4,
    SG_ENC_PCM8 = 7,
    SG_ENC_H265 = 12,
    SG_ENC_G711A = 14,
    SG_ENC_PCM16 = 16,
    SG_ENC_G711U = 22,
    SG_ENC_AAC = 26,
    SG_ENC_MP2 = 31
};

// One piece of output. `data` is valid only during the callback.
struct SGOutputData {
    uint32_t size;    // 32
    uint8_t* data;
    uint32_t length;
    uint32_t mode;    // 0: absolute position `offset`; 1: follows the previous piece
    uint32_t offset;  // low 32 bits of the file position (mode 0), 0 for mode 1
    // High 32 bits of the file position. 0 while the output stays below 4 GiB;
    // only MP4 files grow beyond that.
    uint32_t offset_high;
};
static_assert(sizeof(SGOutputData) == 32);
static_assert(offsetof(SGOutputData, data) == 8);
static_assert(offsetof(SGOutputData, offset) == 24);

typedef uint8_t* (*SGAllocFunc)(int size);
typedef void (*SGReleaseFunc)(void* buffer, int size);
typedef void (*SGOutputFunc)(SGOutputData* out, void* user);

// Creation parameters; every member may be null and then keeps its default.
struct SGCreateParam {
    uint32_t size;          // 40 (not checked)
    void* user;             // handed back to the output callback
    SGAllocFunc alloc;      // large work buffers (default: array allocation)
    SGReleaseFunc release;  // gives such a buffer back, with the size asked for
    SGOutputFunc output;    // receives every piece of output (default: nothing)
};
static_assert(sizeof(SGCreateParam) == 40);

// One input frame; `size` must be 104.
struct SGFrameInfo {
    uint32_t size;
    uint8_t* data;  // elementary stream bytes (H.264/H.265 in Annex B form)
    uint32_t length;
    uint32_t frame_type;   // SGFrameType
    uint32_t sub_type;     // video: 0 I, 1 P, 2 B; aux data: free sub-type
    uint32_t encode_type;  // SGEncodeType
    uint32_t timestamp;    // milliseconds, 0 = none
    uint32_t dav_time;     // packed DAV date-time, 0 = now
    uint32_t width;
    uint32_t height;
    uint32_t frame_rate;
    uint32_t scan_mode;  // 0..2
    uint32_t sample_rate;
    uint32_t bits_per_sample;
    uint32_t channels;
    uint32_t reserved1;
    uint32_t split_flag;
    uint32_t split_dim1;
    uint32_t split_dim2;
    uint32_t reserved2;
    uint8_t* split_data;  // split_dim1 * split_dim2 cells of 16 bytes
    uint32_t ext_8b_value;
    uint32_t reserved3;
};
static_assert(sizeof(SGFrameInfo) == 104);
static_assert(offsetof(SGFrameInfo, length) == 16);
static_assert(offsetof(SGFrameInfo, channels) == 64);
static_assert(offsetof(SGFrameInfo, split_data) == 88);
static_assert(offsetof(SGFrameInfo, ext_8b_value) == 96);

// Parameters of the RTP packer (key 0 of SG_SetParam / SG_GetParam).
struct SGRtpPackageParam {
    uint32_t size;        // 64
    uint32_t max_packet;  // largest output unit incl. the 2-byte length; 0 = 1000
    uint32_t sequence;    // sequence number of the next packet
    uint32_t initial_timestamp;
    uint32_t ssrc;
    uint32_t audio_clock;   // audio RTP clock rate, Hz
    uint32_t payload_type;  // 7 bits
    uint32_t reserved1;
    uint8_t* ext_data;  // RTP header-extension payload
    uint32_t ext_length;
    uint32_t reserved2;
    uint8_t* prefix_data;  // bytes put in front of every packet
    uint32_t prefix_length;  // low byte, read as a signed count (0..127)
    uint32_t reserved3;
};
static_assert(sizeof(SGRtpPackageParam) == 64);
static_assert(offsetof(SGRtpPackageParam, ext_data) == 32);
static_assert(offsetof(SGRtpPackageParam, prefix_data) == 48);

typedef void* SG_HANDLE;

extern "C" {

// Builds the packer of `type`; null for an unknown type. `param` may be null.
SG_HANDLE SG_CreateHandle(int type, SGCreateParam* param);
int SG_CreateHeader(SG_HANDLE handle);
int SG_InputFrame(SG_HANDLE handle, SGFrameInfo* frame);
int SG_CreateTailer(SG_HANDLE handle);
// MP4: the movie box describing what was written so far, to be put at
// out->offset; returns its length (the other packers: `out` zeroed, 0).
int SG_GetBackup(SG_HANDLE handle, SGOutputData* out);
int SG_SetParam(SG_HANDLE handle, int key, const void* param, unsigned size);
int SG_GetParam(SG_HANDLE handle, int key, void* param, unsigned* size);
int SG_DestroyHandle(SG_HANDLE handle);

}  // extern "C"

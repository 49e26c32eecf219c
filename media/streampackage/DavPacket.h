// Packer of the DAV container: every frame becomes one self-describing frame
// "QXAV" header, extension records, payload, "qxav" tail.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

// The 24-byte frame header as written (little-endian fields).
struct Dav_Header {
    uint8_t magic[4];
    uint8_t frame_type;
    uint8_t sub_type;
    uint8_t channel;
    uint8_t sub_frame_index;
    uint32_t sequence;
    uint32_t frame_length;
    uint32_t time;
    uint16_t timestamp;
    uint8_t ext_length;
    uint8_t checksum;
};
static_assert(sizeof(Dav_Header) == 24);
static_assert(offsetof(Dav_Header, sequence) == 8);
static_assert(offsetof(Dav_Header, timestamp) == 20);
static_assert(offsetof(Dav_Header, checksum) == 23);

constexpr uint32_t kDavHeaderSize = 24;
constexpr uint32_t kDavTailSize = 8;
constexpr uint32_t kDavMaxExtLength = 255;

class CDavPacket : public CPackage {
public:
    explicit CDavPacket(const SGCreateParam* param);
    ~CDavPacket() override;

    int Init() override { return 0; }
    int Deinit() override;
    int CreateHeader(SGHeaderInfo*, unsigned) override { return 0; }
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int InputData(SGFrameInfo* frame, Memory::CPacket& packet) override;
    int CreateTailer(SGTailerInfo*, unsigned) override { return 0; }

    // Record builders; each appends one record and returns its length (0 when
    // it cannot be written).
    int AddExHeaderImageSize(uint32_t scanMode, uint32_t width, uint32_t height);
    int AddExHeaderPlayBack(uint32_t frameRate, uint32_t encodeType);
    int AddExHeaderAudioFormat(uint32_t channels, uint32_t encodeType, uint32_t sampleRate);
    int AddExHeaderDataCheck(uint8_t method, const uint8_t* data, uint32_t length);
    int AddExHeaderSplit(const SGFrameInfo* frame);
    // Builds the whole list; -1 when the records exceed 255 bytes or a split
    // record is malformed.
    int AddExHeader(const SGFrameInfo* frame);
    void ClearExHeader() { m_ext.clear(); }

    static uint8_t VideoCodecByte(uint32_t encodeType);
    static uint8_t SampleRateIndex(uint32_t sampleRate);

private:
    enum Kind { kVideo, kAudio, kExt };
    int Dispatch(SGFrameInfo* frame);
    int InputVideoData(SGFrameInfo* frame);
    int InputAudioData(SGFrameInfo* frame);
    int InputExtData(SGFrameInfo* frame);
    int BuildAndOutput(SGFrameInfo* frame, Kind kind, uint8_t frameType, uint8_t subType,
                       uint32_t sequence, uint32_t timestamp);
    // The header and the extension records at w; returns their length.
    int WriteHeader2Memory(ByteWriter& w);
    // The payload and the tail after the header, then the whole frame to the
    // output.
    int OutputFrame(ByteWriter& w, const SGFrameInfo* frame);

    CWorkBuffer m_buffer;
    uint8_t* m_target = nullptr;  // where the current frame is written
    uint32_t m_targetSize = 0;
    uint32_t m_lastLength = 0;
    uint8_t m_checkMethod = 0;

    bool m_haveIFrame = false;
    uint32_t m_encodeType = 0;
    uint32_t m_scanMode = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_frameRate = 0;

    uint32_t m_videoSeq = 1;
    uint32_t m_audioSeq = 1;
    uint32_t m_defaultTimestamp = 0;

    uint32_t m_audioEncodeType = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_audioSampleRate = 0;
    uint32_t m_audioBits = 0;

    Dav_Header m_header{};
    std::vector<uint8_t> m_ext;  // the records of the frame being built
};

}  // namespace StreamPackage
}  // namespace Talvo

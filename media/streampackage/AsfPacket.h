// ASF packer (packet types 1 file with simple index, 5 stream): a header
// object of fixed size (768 bytes), a data object of fixed-size data packets
// (2,076 bytes, one payload each) and, for files, a simple index.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

constexpr uint32_t kAsfHeaderObjectSize = 768;
constexpr uint32_t kAsfDataHeaderSize = 50;
constexpr uint32_t kAsfPacketSize = 2076;
constexpr uint32_t kAsfPayloadMax = 2048;

// 100-ns units since 1601-01-01 of a Unix time.
uint64_t AsfFileTime(uint64_t unixSeconds);

class CAsfPacket : public CPackage {
public:
    CAsfPacket(uint32_t type, const SGCreateParam* param);
    ~CAsfPacket() override;

    int Init() override { return 0; }
    int Deinit() override;
    int CreateHeader(SGHeaderInfo*, unsigned) override { return 0; }
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int CreateTailer(SGTailerInfo*, unsigned) override;

private:
    struct IndexEntry {
        uint32_t packet;
        uint16_t count;
    };
    int InputVideoData(SGFrameInfo* frame);
    int InputAudioData(SGFrameInfo* frame);
    // Header object and data object header (818 bytes).
    void WriteHeader(ByteWriter& w);
    // Cuts one frame into data packets at w.
    void WritePackets(ByteWriter& w, const uint8_t* data, uint32_t length, uint8_t streamNumber,
                      uint8_t objectNumber, uint32_t sendTime);
    static uint32_t PacketCount(uint32_t length) { return (length + kAsfPayloadMax - 1) / kAsfPayloadMax; }

    CWorkBuffer m_buffer;
    bool m_headerWritten = false;
    uint64_t m_creation;

    // Video stream.
    bool m_videoKnown = false;
    uint32_t m_videoCodec = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_frameRate = 25;
    std::vector<uint8_t> m_codecData;
    uint64_t m_videoFrames = 0;
    uint8_t m_videoObject = 1;
    uint32_t m_sendTime = 0;        // ms, of the next video frame
    uint32_t m_lastVideoTime = 0;   // ms, of the last video frame

    // Audio stream.
    bool m_audioDeclared = false;
    uint32_t m_audioTag = 1;
    uint32_t m_channels = 1;
    uint32_t m_sampleRate = 16000;
    uint32_t m_bits = 16;
    uint8_t m_audioObject = 1;

    // Counters.
    uint64_t m_packets = 0;
    uint32_t m_lastIPacket = 0;
    uint16_t m_lastICount = 0;
    bool m_haveI = false;
    std::vector<IndexEntry> m_index;
    uint64_t m_fileSize = 0;
};

}  // namespace StreamPackage
}  // namespace Talvo

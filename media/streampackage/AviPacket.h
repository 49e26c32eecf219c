// AVI packer (packet type 2): RIFF AVI 1.0 with an idx1 index. The header
// area has a fixed size of 2,048 bytes so that it can be written first and
// rewritten in place at the end with the final counts.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

constexpr uint32_t kAviHeaderArea = 2048;

class CAviPacket : public CPackage {
public:
    explicit CAviPacket(const SGCreateParam* param);
    ~CAviPacket() override;

    int Init() override;
    int Deinit() override { return 0; }
    int CreateHeader(SGHeaderInfo*, unsigned) override;
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int CreateTailer(SGTailerInfo*, unsigned) override;

private:
    struct IndexEntry {
        char id[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t length;
    };
    void WriteHeaderArea(ByteWriter& w);
    int WriteChunk(const char* id, const uint8_t* data, uint32_t length, uint32_t flags);

    CWorkBuffer m_buffer;
    bool m_video = false;
    bool m_audio = false;
    bool m_tailWritten = false;  // the index went out: the file ends after it
    uint32_t m_videoCodec = 0;
    uint32_t m_frameRate = 25;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_videoFrames = 0;
    uint64_t m_videoBytes = 0;
    uint32_t m_maxVideo = 0;
    uint32_t m_audioTag = 0;
    uint32_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_bits = 0;
    uint32_t m_audioFrames = 0;
    uint32_t m_audioBytes = 0;
    uint32_t m_maxAudio = 0;
    uint32_t m_moviBytes = 0;  // chunk bytes in the movi list
    std::vector<IndexEntry> m_index;
};

}  // namespace StreamPackage
}  // namespace Talvo

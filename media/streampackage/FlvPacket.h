// FLV packer (packet types 4 file, 8 stream): H.264 video and linear PCM audio.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

class CFlvPacket : public CPackage {
public:
    CFlvPacket(uint32_t type, const SGCreateParam* param);
    ~CFlvPacket() override;

    int Init() override { return 0; }
    int Deinit() override { return 0; }
    int CreateHeader(SGHeaderInfo*, unsigned) override { return 0; }
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int CreateTailer(SGTailerInfo*, unsigned) override;

    // Sound-format byte of linear PCM; -1 for a rate FLV cannot name.
    static int SoundFormat(uint32_t sampleRate, uint32_t bits, uint32_t channels);

private:
    bool m_tooLarge = false;  // the last frame did not fit the work buffer
    int InputVideoData(SGFrameInfo* frame);
    int InputAudioData(SGFrameInfo* frame);
    // Header parts laid out at w: FLV header, metadata tag, AVC sequence header.
    void WriteFileHeader(ByteWriter& w);
    void WriteMetaTag(ByteWriter& w);
    void WriteAvcSequenceTag(ByteWriter& w);
    // Tag header (11 bytes) for a payload of `size`; returns the tag's start.
    void WriteTagHeader(ByteWriter& w, uint8_t type, uint32_t size, uint32_t timestampMs);
    void CaptureParameterSets(const uint8_t* data, size_t length);

    CWorkBuffer m_buffer;
    bool m_headerWritten = false;
    bool m_audioSeen = false;
    uint64_t m_videoFrames = 0;
    uint64_t m_audioBytes = 0;  // since the last video frame
    uint32_t m_videoTs = 0;

    // Metadata values.
    double m_width = 0;
    double m_height = 0;
    double m_frameRate = 0;
    double m_sampleRate = 0;
    double m_sampleSize = 0;
    bool m_stereo = false;
    uint32_t m_rate = 25;

    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
};

}  // namespace StreamPackage
}  // namespace Talvo

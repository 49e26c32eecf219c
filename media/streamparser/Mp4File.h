// MP4 (ISO base media) file reader: indexes the samples of the first video
// and first audio track in file order and reads them back as start-code
// H.264/H.265, MPEG-4 Part 2 with its configuration in front of key frames,
// and AAC with an ADTS header.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaderCommon.h"

namespace Talvo::StreamParser {

class CMP4File : public CContainerFile {
public:
    CMP4File() = default;
    ~CMP4File() override = default;
    CMP4File(const CMP4File&) = delete;
    CMP4File& operator=(const CMP4File&) = delete;

    // 0, 6 no file, 11 second handle not opened, 9 no usable moov, 13 out of
    // memory or a failed frame read.
    int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) override;
    // 0; 6 for a null argument or an offset that was never indexed; 13 when
    // the bytes cannot be read.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

    // Largest moov read into memory.
    static constexpr uint32_t kMaxMoov = 256u * 1024 * 1024;

    struct Track;
    struct Frame {
        int64_t offset;
        uint32_t size;
        uint32_t seq;
        int32_t timeMs;
        uint16_t rate;
        uint8_t type;  // 1 video, 2 audio
        uint8_t key;
    };

private:
    int parseMoov(const unsigned char* data, size_t length, long long fileSize);
    // Header + sample bytes of a frame into `out`. `sample` holds the
    // sample's bytes, or null to read them through the frame handle (false
    // when they cannot be read). `readBody` false: only the header and the
    // length.
    bool buildFrame(const Frame& f, const unsigned char* sample, bool readBody, std::vector<unsigned char>& out,
                    uint32_t& length);
    void fillRecord(const Frame& f, SP_FRAME_INFO& frame) const;
    // B pictures among the H.264 samples that are not key, from the bytes
    // the record points at.

    std::vector<unsigned char> m_requestSample;
    std::vector<Frame> m_frames;  // sorted by offset

    // What the frames need of their tracks.
    int m_videoKind = 0;  // 1 MPEG-4, 2 H.264, 3 MJPEG, 12 H.265
    int m_width = 0;
    int m_height = 0;
    CodecConfig m_videoConfig;
    std::vector<unsigned char> m_mpeg4Config;
    int m_audioKind = 0;
    int m_sampleRate = 0;
    int m_bits = 16;
    int m_channels = 0;
    std::vector<unsigned char> m_aacConfig;
    uint16_t m_audioSkipSamples = 0;  // the priming the audio track's edit list leaves out

public:
    // What the movie fragments need of an indexed track: its number, kind
    // and time scale, and the defaults of its fragments (mvex/trex).
    struct FragmentInfo {
        uint32_t id = 0;
        int handler = -1;  // 0 video, 1 audio, -1 no such track
        uint32_t timescale = 0;
        uint32_t duration = 0;
        uint32_t size = 0;
        uint32_t flags = 0;
    };

private:
    FragmentInfo m_videoTrack;
    FragmentInfo m_audioTrack;
    uint32_t m_samplesOutside = 0;  // samples that lie past the end of the file
};

}  // namespace Talvo::StreamParser

// MPEG-2 transport stream from parsed frames (one PES per frame, PAT and PMT
// before every tenth PES of a stream, Layer II audio at 16 kHz), and the RTP
// converter over the stream packager's RTP packer.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>
#include <vector>

#include "media/streamconvertor/AudioRecode.h"
#include "media/streamconvertor/ContainerConv.h"
#include "media/streamconvertor/StreamConv.h"

namespace Talvo {
namespace StreamConvertor {

enum TS_TYPE : int {
    TS_TYPE_MPEG4 = 2,          // MPEG-4 video
    TS_TYPE_H264 = 3,           // H.264 video (an access unit delimiter leads each PES)
    TS_TYPE_H265 = 4,           // H.265 video (an access unit delimiter leads each PES)
    TS_TYPE_AUDIO_PES = 10,     // audio PES
    TS_TYPE_AUDIO_PACKETS = 11, // audio transport packets
};

constexpr int kTsPacketSize = 188;
constexpr uint16_t kPidPat = 0x0000;
constexpr uint16_t kPidPmt = 0x0010;
constexpr uint16_t kPidVideo = 0x0012;
constexpr uint16_t kPidAudio = 0x0013;
constexpr int kTsAudioTargetRate = 16000;
constexpr int kTablesEvery = 10;

// The TS_TYPE of a video coding.
int VideoTsType(int encodeType);

class CConvToTS : public IStreamConv {
public:
    CConvToTS() = default;
    int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) override;
    int TypeID() override { return SC_TYPE_TS; }

    int64_t Clock() const { return m_clock; }

    // Builds one PES at out; returns its length, or -1 when it does not fit.
    static int FrameData2Pes(const unsigned char* frame, int len, unsigned char* out, int capacity, int64_t pts,
                             bool withTimes, int type);

private:
    struct Counters {
        int table = 0;       // PES count mod 10; tables go out at 0
        uint8_t cc = 0;      // continuity counter of the stream's PID
    };
    int Video2Ts(const unsigned char* frame, int len, unsigned char* out, int& outLen, _CONV_FRAME_INFO* info);
    int Audio2Ts(const unsigned char* data, int len, unsigned char* out, int& outLen, int64_t pts);
    // Cuts a PES into transport packets (tables first when due).
    int Pes2Ts(const unsigned char* pes, int len, unsigned char* out, int& outLen, int64_t pcr, int type,
               Counters& counters);
    void WritePat(unsigned char* p);
    void WritePmt(unsigned char* p);

    CAudioToMpeg2 m_audio;
    bool m_keySeen = false;
    bool m_audioReady = false;
    int m_frameRate = 0;
    int m_videoType = TS_TYPE_H264;
    Counters m_video;
    Counters m_audioCounters;
    int64_t m_clock = 0;
    // The video clock runs as base + 90000 x n / rate over the frames since
    // the rate last changed, so that it does not drift.
    int64_t m_clockBase = 0;
    int64_t m_framesAtRate = 0;
    int m_clockRate = 0;
    bool m_audioBaseSet = false;
    int64_t m_audioBase = 0;
    int64_t m_passSamples = 0;
    std::vector<unsigned char> m_pes;
};

// RTP packets through the packager; every packet goes to the output callback.
class CRtpStreamConv : public IStreamConv {
public:
    explicit CRtpStreamConv(int type);
    ~CRtpStreamConv() override;
    CRtpStreamConv(const CRtpStreamConv&) = delete;
    CRtpStreamConv& operator=(const CRtpStreamConv&) = delete;

    int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) override;
    int TypeID() override { return m_type; }
    void SetOutput(StreamOutputCallback fn, void* user);
    int SetParam(const SGRtpPackageParam& param);
    int GetParam(SGRtpPackageParam& param);

private:
    static void OnOutput(SGOutputData* out, void* user);

    SG_HANDLE m_handle = nullptr;
    int m_type;
    StreamOutputCallback m_callback = nullptr;
    void* m_user = nullptr;
};

}  // namespace StreamConvertor
}  // namespace Talvo

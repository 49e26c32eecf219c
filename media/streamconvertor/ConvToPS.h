// MPEG-2 program stream from parsed frames, in three packagings: the
// standard one (with Layer II audio), GDPS and GAYS.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "media/streamconvertor/AudioRecode.h"
#include "media/streamconvertor/StreamConv.h"

namespace Talvo {
namespace StreamConvertor {

class OutWriter;

// The largest video payload of one PES packet.
constexpr int kPesPieceSize = 61440;
constexpr int kPsMaxFrame = 1048575;
constexpr int kPsAudioTargetRate = 16000;

class IPSPackaging {
public:
    virtual ~IPSPackaging() = default;
    virtual int Packet_I_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, int frameRate,
                               int width, int height, int encodeType) = 0;
    virtual int Packet_P_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen) = 0;
    virtual int Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                                   bool withMap, _CONV_FRAME_INFO* info) = 0;
};

// The pieces a video frame is cut into: each start-code unit (4-byte start
// codes; none looked for when `findUnits` is false) cut into pieces of at most
// kPesPieceSize bytes. Bytes before the first start code form a unit of their
// own. (Dropping them lost picture data, and a unit longer than a PES packet
// can say overflowed its 16-bit length, which corrupted the stream.)
struct FramePiece {
    int offset;
    int length;
};
std::vector<FramePiece> CutFrame(const unsigned char* frame, int len, bool findUnits);

// Shared by the standard and GDPS packagings: 32-bit clocks, pack header,
// stream map and the per-unit PES layout.
class CClockedPSPackaging : public IPSPackaging {
public:
    int Packet_I_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, int frameRate,
                       int width, int height, int encodeType) override;
    int Packet_P_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen) override;

    uint32_t Scr() const { return m_scr; }
    uint32_t Pts() const { return m_pts; }
    uint32_t Dts() const { return m_dts; }
    int FrameCount() const { return m_iCount; }

protected:
    CClockedPSPackaging(uint32_t dts, bool standard);
    uint32_t Step() const { return m_frameRate > 0 ? 90000u / static_cast<uint32_t>(m_frameRate) : 0; }
    void Packet_PS_header(OutWriter& w, bool advance);
    void StreamMap(OutWriter& w);
    void SystemHeader(OutWriter& w);
    int VideoFrame(const unsigned char* frame, int len, OutWriter& w);
    // One video PES; `first` marks the frame's first.
    virtual void Packet_Video_frame(OutWriter& w, const unsigned char* data, int len, bool first) = 0;
    void Packet_Audio_frame_G711(OutWriter& w, const unsigned char* data, int len, uint32_t pts);

    bool m_standard;
    int m_iCount = 0;
    uint32_t m_scr = 0;
    uint32_t m_dts;
    uint32_t m_audioClock = 60000;
    uint32_t m_pts = 60000;
    int m_frameRate = 25;
    int m_width = 352;
    int m_height = 288;
    int m_encodeType = 0;
    int m_mapCounter = 0;
};

class CStdPSPackaging : public CClockedPSPackaging {
public:
    CStdPSPackaging() : CClockedPSPackaging(56400, true) {}
    int Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, bool withMap,
                           _CONV_FRAME_INFO* info) override;

private:
    void Packet_Video_frame(OutWriter& w, const unsigned char* data, int len, bool first) override;

    CAudioToMpeg2 m_audio;
    bool m_audioInit = false;
    bool m_firstPes = true;
    bool m_audioBaseSet = false;
    uint32_t m_audioBase = 0;
    int64_t m_passSamples = 0;  // Layer II frames passed through, in samples
};

class CGDPSPackaging : public CClockedPSPackaging {
public:
    CGDPSPackaging() : CClockedPSPackaging(50000, false) {}
    int Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, bool withMap,
                           _CONV_FRAME_INFO* info) override;

private:
    void Packet_Video_frame(OutWriter& w, const unsigned char* data, int len, bool first) override;
};

class CGAYSPackaging : public IPSPackaging {
public:
    struct ps_pack_param {
        uint64_t scr;
        int width;
        int height;
        int frameRate;
        uint16_t payloadLen;
        bool withHeaders;
        uint8_t encodeType;
        uint8_t frameKind;
    };

    int Packet_I_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, int frameRate,
                       int width, int height, int encodeType) override;
    int Packet_P_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen) override;
    int Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, bool withMap,
                           _CONV_FRAME_INFO* info) override;

    uint64_t Scr() const { return m_scr; }

private:
    void AdvanceClock();
    int VideoFrame(const unsigned char* frame, int len, unsigned char* out, int& outLen, ps_pack_param& p);

    uint64_t m_lastMs = 0;
    uint64_t m_scr = 0;
    int m_frameRate = 0;
};

class CConvToPS : public IStreamConv {
public:
    // Types 1 and 11: standard packaging; 4 GDPS; 5 GAYS; others none.
    explicit CConvToPS(int type);
    int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) override;
    int TypeID() override { return SC_TYPE_PS; }
    IPSPackaging* Packaging() const { return m_packaging.get(); }

private:
    std::unique_ptr<IPSPackaging> m_packaging;
};

}  // namespace StreamConvertor
}  // namespace Talvo

// RTP packetiser (packet type 9): RTP version 2, H.264 as single NAL unit
// packets and FU-A fragments, other codings cut into whole-frame packets.
// Each packet is framed for a byte stream: optional prefix, 2-byte big-endian
// length, RTP packet.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

constexpr uint32_t kRtpDefaultUnit = 1000;
constexpr uint32_t kRtpHeaderSize = 12;

class CRtpPacket : public CPackage {
public:
    explicit CRtpPacket(const SGCreateParam* param);
    ~CRtpPacket() override;

    int Init() override { return 0; }
    int Deinit() override { return 0; }
    int CreateHeader(SGHeaderInfo*, unsigned) override { return 0; }
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int InputData(SGFrameInfo* frame, Memory::CPacket& packet) override;
    int CreateTailer(SGTailerInfo*, unsigned) override { return 0; }
    // Header-extension data (a copy; null clears it).
    int SetParam(const void* data, int length) override;
    int GetParam(void*& data, int& length);
    using CPackage::GetParam;

    // Prefix put in front of every packet; 1 on success, 0 when refused.
    int AppendHeader(const uint8_t* data, int length);
    const std::vector<uint8_t>& GetHeader() const { return m_prefix; }
    void SetAudioSample(uint32_t hz) { m_audioClock = hz; }
    uint32_t GetAudioSample() const { return m_audioClock; }
    void SetPayloadTypeEx(uint32_t pt) { m_payloadType = pt & 0x7F; }
    uint32_t GetPayloadTypeEx() const { return m_payloadType; }
    // 12 + 4 x CSRC count, plus the extension when its bit is set.
    static uint32_t GetHeaderSize(const uint8_t* packet);

    // The SGRtpPackageParam exchange of SG_SetParam / SG_GetParam.
    int SetPackageParam(const SGRtpPackageParam& p);
    void GetPackageParam(SGRtpPackageParam& p) const;

    uint32_t Ssrc() const { return m_ssrc; }

private:
    int Encode(SGFrameInfo* frame, uint8_t* out, size_t capacity, size_t& produced);
    // Bytes the RTP header takes with the current extension.
    uint32_t HeaderSize() const;
    uint32_t PacketLimit() const;  // largest RTP packet (header + payload)
    // Appends one framed packet; false when it does not fit.
    bool PutPacket(ByteWriter& w, bool marker, const uint8_t* pre, size_t preLen, const uint8_t* body,
                   size_t bodyLen);
    bool MultiRtpEncode(ByteWriter& w, const uint8_t* data, size_t len);
    bool H264MultiRtpEncodeVideo(ByteWriter& w, const uint8_t* data, size_t len);
    void AnalyseH264Nal(const uint8_t* data, size_t len);

    CWorkBuffer m_buffer;
    uint16_t m_seq = 0;
    uint32_t m_rtpTs = 0;
    uint32_t m_initialTs = 0;
    uint32_t m_prevMs = 0;
    bool m_havePrev = false;
    uint32_t m_ssrc;
    uint32_t m_audioClock = 0;
    uint32_t m_payloadType = 0;
    uint32_t m_maxUnit = 0;
    std::vector<uint8_t> m_ext;
    std::vector<uint8_t> m_prefix;
    std::vector<std::pair<size_t, size_t>> m_nals;  // begin, length of each NAL unit
};

}  // namespace StreamPackage
}  // namespace Talvo

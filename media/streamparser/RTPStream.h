// Reader of RTP packet streams (stream type 20): one packet per ParseData,
// payload type and coding stated beforehand through the "rtp_" parameters;
// a media container per coding gathers payloads into frames.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <memory>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class CRTPMediaContainer {
public:
    CRTPMediaContainer(bool perPacket, bool newFrame);
    virtual ~CRTPMediaContainer() = default;
    CRTPMediaContainer(const CRTPMediaContainer&) = delete;
    CRTPMediaContainer& operator=(const CRTPMediaContainer&) = delete;

    virtual void Push(const unsigned char* packet, int length);
    virtual void Decode() = 0;

    bool PerPacket() const { return m_perPacket; }
    // Drops a frame that has grown past any picture's size (a sender that
    // never marks a frame's end).
    void Trim();
    void SetCallback(IFrameCallBack* callback) { m_callback = callback; }

    int32_t m_channelCount = 0;
    int32_t m_channelId = 0;
    int32_t m_audioSample = 0;
    int32_t m_audioChannels = 0;
    bool m_discard = false;

protected:
    // RFC 3550 fixed header: true when the packet holds a payload.
    bool ExtractHeader(const unsigned char* packet, int length);
    // Reads the header of a packet and starts a new frame when the last one
    // was finished: false (the frame dropped) for a packet without payload.
    bool BeginPacket(const unsigned char* packet, int length);
    // The payload bytes of the last packet (padding excluded).
    void AppendPayload(const unsigned char* packet, int from, int to);
    // Starts the record of a finished frame and hands it to the callback.
    void Deliver(SP_FRAME_INFO& frame);
    // True (and the loss flag cleared) when the frame is to be dropped.
    bool DroppedForLoss();

    bool m_perPacket;
    CDynamicBuffer m_frame;
    unsigned char m_head[8] = {};
    uint32_t m_ssrc = 0;
    int m_extLength = 0;
    int m_padLength = 0;
    int m_payloadOffset = 0;
    int m_payloadLength = 0;
    uint32_t m_seq = 0;
    uint32_t m_prevSeq = 0;
    uint32_t m_timestamp = 0;
    bool m_loss = false;
    IFrameCallBack* m_callback = nullptr;
    bool m_newFrame;
};

class CRTPStream : public CStreamParseBase, public IFrameCallBack {
public:
    explicit CRTPStream(int option = 0);
    ~CRTPStream() override;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return SP_STREAM_RTP; }
    int GetParam(const char* key, long long& value) override;
    int SetParam(const char* key, long long value) override;
    int OnFrame(SP_FRAME_INFO*) override { return 0; }

protected:
    bool CheckFrameID(int) override { return true; }
    bool BuildFrame(CLogicData*, int, SP_FRAME_INFO&) override { return true; }
    void FrameVerify(CLogicData*, int, SP_FRAME_INFO&) override {}
    bool IsBorderID(int) override { return true; }

private:
    std::unique_ptr<CRTPMediaContainer> m_container;
    int32_t m_payloadType = 0;
    int32_t m_encodeType = 0;
};

}  // namespace Talvo::StreamParser

// Readers of the maker's older stream formats: "QXPT" blocks (stream type 3),
// the frame-header stream 00 00 01 FA..FD (4), the packet stream of 1,040-byte
// packets 00 00 01 F2 (5), and the audio stream 00 00 01 F0 that hands over
// to one of them when their codes appear.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/RawStreams.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class CQXPTStream : public CStreamParseBase {
public:
    int GetType() override { return SP_STREAM_QXPT; }

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;

private:
    void ParseMPEG4Block(unsigned char* block, int n, SP_FRAME_INFO& frame);

    int m_videoCounter = 0;
    int m_audioCounter = 0;
    CFrameHelper m_helper;
    CMPEG4ESParser m_parser;
};

class CNewStream : public CStreamParseBase {
public:
    int GetType() override { return SP_STREAM_NEW; }

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    int DoCallBack(SP_FRAME_INFO* frame) override;

private:
    bool BuildIFrame(CLogicData* data, int start, uint32_t code, SP_FRAME_INFO& frame);
    bool BuildPFrame(CLogicData* data, int start, uint32_t code, SP_FRAME_INFO& frame);
    bool BuildDataFrame(CLogicData* data, int start, SP_FRAME_INFO& frame);
    // Flags, size, interlace rule and time of a 16-byte video header.
    void ReadVideoHeader(const unsigned char* head, SP_FRAME_INFO& frame);

    int m_videoCounter = 1;
    int m_audioCounter = 1;
    int m_dataCounter = 1;
    SP_FRAME_INFO m_keyFrame{};
    CH264ESParser m_parser;
    CFrameHelper m_helper;
};

class CHBStream : public CStreamParseBase, public IFrameCallBack {
public:
    explicit CHBStream(int option = 0);
    ~CHBStream() override;

    int GetType() override { return SP_STREAM_HB; }
    int Init() override;
    int OnFrame(SP_FRAME_INFO* frame) override;
    virtual int ClearInsideMemory();

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    int DoCallBack(SP_FRAME_INFO* frame) override;
    void DoInit() override;

private:
    void OnHBFrame(SP_FRAME_INFO* frame);
    void OnRawFrame(SP_FRAME_INFO* frame);

    int m_option;
    int m_audioCounter = 1;
    uint32_t m_watch = 0;
    SP_FRAME_INFO m_lastPacket{};
    CRawMPEG4StreamEx m_inner;
    CLogicData m_innerData;
    int m_state = 2;  // 0 resynchronising, 1 waiting for an I-frame, 2 passing
    CLinkedBuffer m_copies;
    IFrameCallBack* m_outer = nullptr;
};

class CQXOldStream : public IStreamAnalzyer {
public:
    explicit CQXOldStream(int option = 0);
    ~CQXOldStream() override;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return m_inner != nullptr ? m_inner->GetType() : 0; }

private:
    struct Pending {
        SP_FRAME_INFO frame;
        // Stream positions of the frame and of the payload; a file reader
        // finds them right after the record.
        long long framePos;
        long long payloadPos;
    };
    void DeliverPending(IFrameCallBack* callback);

    std::unique_ptr<IStreamAnalzyer> m_inner;
    int m_audioCounter = 1;
    int m_option;
    int m_headerSize = -1;  // -1 unknown, 0 short, 1 long
    std::vector<Pending> m_pending;
};

}  // namespace Talvo::StreamParser

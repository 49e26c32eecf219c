// Reader of MPEG-2 transport streams (stream type 12): 188-byte packets,
// programs from the PAT, elementary streams from the PMT, one frame per PES
// packet of the video and the audio stream.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/streamparser/AudioFrames.h"
#include "media/streamparser/ESParser.h"
#include "media/streamparser/PSStream.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

struct PROGRAM_TABLE {
    uint16_t program_number;
    uint16_t pmt_pid;
};

class CTSStream : public CStreamParseBase {
public:
    explicit CTSStream(int option = 0);
    ~CTSStream() override;

    // The packet loop of the framework, specialised: packets are found by
    // their sync bytes and handed on without a frame record each.
    int ParseData(CLogicData* data, IFrameCallBack* callback) override;
    int GetType() override { return SP_STREAM_TS; }
    int Init() override;
    // Hands out the frames still waiting for the next unit start (the end of
    // a file).
    int FlushBuffer(CLogicData* data, IFrameCallBack* callback) override;
    virtual int ClearInsideMemory() { return 0; }
    // The data goes on at another place: the frames being gathered there
    // are dropped (they would be completed with the new place's bytes, or
    // handed out with it).
    void NewPlace() override;

protected:
    bool CheckFrameID(int code) override;
    bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) override;
    bool IsBorderID(int code) override;
    int DoCallBack(SP_FRAME_INFO* frame) override;
    void DoInit() override;

private:
    void OnTsFrame(const SP_FRAME_INFO* packet);
    void OnTsPacket(const unsigned char* p);
    void ParseTable(const unsigned char* packet, int pid);
    void ParsePat(const unsigned char* section, int n);
    void ParsePMT(const unsigned char* section, int n);
    int StreamTypeOf(int pid) const;
    bool IsVideo(int pid);
    bool IsAudio(int pid);
    void ComposeFrame(const unsigned char* bytes, int n, bool unitStart, long long pts);
    void BuildAndCallBackFrame(SP_FRAME_INFO& frame);
    // False when a packet of this PID was lost before this one (its
    // continuity counter skipped).
    bool ContinuityHolds(const unsigned char* packet, int pid);

    std::vector<PROGRAM_TABLE> m_programs;
    int m_videoCounter = 1;
    int m_videoRate = 0;
    int m_lastVideoPts = 0;
    CPtsRate m_rate;
    int m_audioEncodeType = -1;
    int m_videoEncodeType = -1;
    int m_parserKind = -1;
    std::unique_ptr<CESParser> m_parser;
    CDynamicBuffer m_videoBuffer;
    long long m_videoPts = -1;     // PTS of the frame being gathered
    PictureMilliseconds m_pictureTime;
    bool m_videoOpen = false;      // a unit start was seen
    bool m_videoDamaged = false;   // a packet of the frame being gathered was lost
    bool m_audioOpen = false;
    bool m_synced = false;         // a packet was found in step with the next
    CAudioFramer m_audio;
    int8_t m_continuity[8192];     // last continuity counter by PID, -1 none
    CLinkedBuffer m_delivered;
    std::vector<std::pair<uint16_t, uint8_t>> m_streamMap;  // PID -> stream_type
    SP_FRAME_INFO m_keyFrame{};
};

}  // namespace Talvo::StreamParser

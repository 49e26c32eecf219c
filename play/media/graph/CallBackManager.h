// The user callbacks of one play port and the records they deliver: the play
// graph reports its events here (a picture or audio block shown, a frame
// about to be decoded, a file end, a file's time span, fisheye information
// of a key frame, data frames) and the manager calls the callbacks the
// caller set. It also routes the stream's IVS data to the port's overlay
// drawer and lets the drawer paint after each picture, as the video render's
// draw callback.
//
// Each (function, user) pair is stored and read as one unit under a small
// lock, and called outside it; the file-end callback runs on a detached
// thread of its own with its own copy of the pair.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <mutex>

#include "media/streamparser/StreamParser.h"
#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"
#include "play/media/VideoRender.h"
#include "play/media/graph/IvsDrawer.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo::Play {

// Data frame sub-types routed to the overlay drawer.
enum SFDataSubType : uint8_t {
    SF_DATA_IVS_TRACK = 7,    // parsed into objects
    SF_DATA_IVS_KIND_12 = 12,
    SF_DATA_IVS_JSON = 15,
    SF_DATA_IVS_KIND_14 = 14,
};


class CCallBackManager : public ISFVideoRenderCallback {
public:
    explicit CCallBackManager(int port) : m_port(port) {}

    int SetFileEndCallBack(fFileEndCBFun callback, void* user);
    int SetDemuxCallBack(fDemuxCBFun callback, void* user);
    int SetVisibleDecodeCallBack(fVisibleDecodeCBFun callback, void* user);
    int SetFileTimeDoneCallBackFunc(fFileTimeDoneCBFun callback, void* user);
    int SetFishEyeInfoCallback(fFishEyeInfoFun callback, void* user);
    void SetIvsDrawer(CIvsDrawer* drawer) { m_drawer = drawer; }
    void SetVideoSeq(int sequence) { m_videoSeq = sequence; }

    // 1 when the visible-decode callback could be given the picture.
    int OnDisplayVideoCallBack(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, DEC_OUTPUT_PARAM* second,
                               unsigned int delay);
    int OnDisplayAudioCallBack(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* audio);
    // 0 when the demux callback asked for the frame to be dropped (or for a
    // null frame), else 1.
    int OnDemuxCallBackFunc(__SF_FRAME_INFO* frame);
    int OnFileEndCBFunc(__SF_PLAY_DIRECTION direction);
    int OnFileTimeDoneCallBack(unsigned int start, unsigned int end);
    int OnFishEyeInfoCallback(unsigned char circleType, unsigned short radius, unsigned short centreX,
                              unsigned short centreY, unsigned int displayWidth, unsigned int displayHeight,
                              unsigned char mode1, unsigned char mode2, unsigned char mode3);
    int OnDataCallBackFunc(__SF_FRAME_INFO* frame);
    int onVideoDraw(void* view, void* context, void* window) override;
    int OnIVS(SP_IVS_PARSE_TYPE kind, void* data, int length);
    static int cbIVS(SP_IVS_PARSE_TYPE kind, void* data, int length, void* user);

    // Notification points without a setter in this engine.
    int OnVideoDecodeCallBack(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, int layer);
    int OnAudioDecodeCallBack(__SF_FRAME_INFO*, __SF_AUDIO_DECODE*) { return 1; }
    // Remembers the size of the last video key frame.
    int OnEncTypeChangeCallBack(__SF_FRAME_INFO* frame);
    int OnWaterMarkCallBack(__SF_FRAME_INFO*) { return 1; }
    int OnAnalyzePositionCallback(const int32_t*) { return 1; }
    int OnFileRefCallBackFunc(int) { return 1; }
    int OnMultiStreamCallBack(int) { return 1; }
    int OnDecInfoCallBack(DEC_EXT_INFO*) { return 1; }
    int OnFileIndexProgressCallBack(float) { return 1; }
    int OnDigitalSignCallBack(__SF_FRAME_INFO*) { return 1; }
    // The recording's notices (kind 1 frame rate, 2 resolution, and the
    // recording error): no callback can be set for them, so they deliver
    // nothing; 1.
    int OnAVIConvertCallbackFunc(int kind, int* result, char* text);
    int OnDataRecordOccurError();

    int LastKeyWidth() const { return m_keyWidth; }
    int LastKeyHeight() const { return m_keyHeight; }

private:
    template <typename F>
    struct Pair {
        F function = nullptr;
        void* user = nullptr;
    };
    template <typename F>
    Pair<F> Read(const Pair<F>& pair)
    {
        std::lock_guard<std::mutex> guard(m_pairLock);
        return pair;
    }
    template <typename F>
    int Write(Pair<F>& pair, F function, void* user)
    {
        std::lock_guard<std::mutex> guard(m_pairLock);
        pair.function = function;
        pair.user = user;
        return 1;
    }

    int m_port;
    std::atomic<int> m_videoSeq{-1};
    CIvsDrawer* m_drawer = nullptr;
    std::mutex m_pairLock;
    Pair<fFileEndCBFun> m_fileEnd;
    Pair<fFileTimeDoneCBFun> m_fileTime;
    Pair<fDemuxCBFun> m_demux;
    Pair<fVisibleDecodeCBFun> m_visibleDecode;
    Pair<fFishEyeInfoFun> m_fishEye;
    int m_keyWidth = 0;
    int m_keyHeight = 0;
};

// Folders and free space of snapshot paths.
class CDirectoryHelper {
public:
    // Paths of this many characters or more are refused.
    static constexpr size_t kMaxPath = 1024;
    // Creates every missing folder along the path; the part after the last
    // separator is the file name and is not created. false for a long path.
    static bool CreateAllDirectory(const char* path);
    // Whether bytes fit into the free space of the path's file system (0
    // free when it cannot be read).
    static bool IsDiskFreeSpaceEnough(const char* path, unsigned long long bytes);
};

}  // namespace Talvo::Play

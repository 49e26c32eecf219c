// The intelligent-video overlay drawer of a port: hands the stream's IVS
// data (object tracks, JSON descriptions) frame by frame to the outside
// drawing library "libIvsDrawer.so" and lets it draw into the view after
// each picture. The engine has no operation that opens a drawer, so input,
// drawing and closing return at once and the library is never loaded; an
// open drawer calls the library only when it was loaded whole.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

namespace Talvo::Play {

// IVS data kinds handed to InputIVSInfo.
enum SFIvsKind : long {
    SF_IVS_KIND_FRAME_4 = 4,
    SF_IVS_KIND_JSON = 5,
    SF_IVS_KIND_TRACK = 6,
    SF_IVS_KIND_FRAME_9 = 9,
};

// The library's entry points, loaded once per process.
class CIvsDrawerSymbol {
public:
    enum Entry {
        kStartup, kCleanup, kOpen, kClose, kReset, kInputJsonData, kInputRuleData, kInputTrackData,
        kInputAlarmData, kInputAlarmDataEx, kInputMoveCheckData, kDraw, kSetEnable, kSetPen, kIoctl,
        kInputJpegData, kRefresh, kIdle, kClean, kSetTime, kSetLifeCount, kEntryCount
    };
    static CIvsDrawerSymbol& Instance();
    bool Loaded() const { return m_loaded; }
    void* Get(Entry entry) const { return m_entries[entry]; }

private:
    CIvsDrawerSymbol();
    bool m_loaded = false;
    void* m_entries[kEntryCount] = {};
};

class CIvsDrawer {
public:
    explicit CIvsDrawer(int port) : m_port(port) {}
    void SetHWnd(void* view) { m_view = view; }
    // 0 when the drawer is not open (or the library is not loaded) or the
    // frame number cannot be read; else 1.
    int InputIVSInfo(char* data, long kind, long length, long value, void* user);
    // 0 when the drawer is not open (or the library is not loaded); else 1.
    int DrawIvs(void* context);
    void Close();
    bool IsOpen() const { return m_open != 0; }

private:
    bool Usable() const;
    bool FrameNumber(int& number) const;

    void* m_view = nullptr;
    int m_port;
    int m_open = 0;
};

}  // namespace Talvo::Play

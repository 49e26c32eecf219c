/*
 * Binds a drawing library's C entry points at run time and forwards one port's overlay data and
 * draw calls to them. A process-wide table resolves the names and runs the library's startup once,
 * when it is first asked for; the per-port drawer then fetches an address from it, casts it to the
 * matching function type and calls it. JSON input and drawing first read the port's render frame
 * number through PLAY_QueryInfo and pass it along, and do nothing when it cannot be read. Closing
 * cleans and closes the port in the library and marks the drawer closed.
 */
#include "play/media/graph/IvsDrawer.h"

#include "play/core/PlayCore.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo::Play {

namespace {

// The order must match the Entry enum: the constructor stores the address of name i in slot i, so
// "DRAW_Draw" has to stand at index 11, where kDraw looks for it. A name out of place would be
// called through the wrong function type.
const char* const kEntryNames[CIvsDrawerSymbol::kEntryCount] = {
    "DRAW_Startup", "DRAW_Cleanup", "DRAW_Open", "DRAW_Close", "DRAW_Reset", "DRAW_InputJsonData",
    "DRAW_InputRuleData", "DRAW_InputTrackData", "DRAW_InputAlarmData", "DRAW_InputAlarmDataEx",
    "DRAW_InputMoveCheckData", "DRAW_Draw", "DRAW_SetEnable", "DRAW_SetPen", "DRAW_Ioctl", "DRAW_InputJpegData",
    "DRAW_Refresh", "DRAW_Idle", "DRAW_Clean", "DRAW_SetTime", "DRAW_SetLifeCount"};

// Overlays live this many seconds of frames.
constexpr int kOverlayLifeSeconds = 3;

using Startup = int (*)();
using InputTrack = int (*)(int, int, char*, long, long);
using InputJson = int (*)(int, char*, long, int);
using SetLifeCount = int (*)(int, int, int);
using Draw = int (*)(int, void*, void*, int);
using Clean = int (*)(int, int);
using CloseFn = int (*)(int);

}  // namespace

CIvsDrawerSymbol& CIvsDrawerSymbol::Instance()
{
    // Built on the first call, by one thread while others wait. A failed load is kept too and not
    // tried again.
    static CIvsDrawerSymbol instance;
    return instance;
}

CIvsDrawerSymbol::CIvsDrawerSymbol()
{
    void* library = CLoadDependLibrary::Load("libIvsDrawer.so");
    if (library == nullptr) {
        SF_TRACE(SF_TRACE_FAILURE, "Load IvsDrawer library fail");
        return;
    }
    // One missing name gives up the whole library; m_loaded stays false although earlier slots are
    // filled.
    for (int i = 0; i < kEntryCount; ++i) {
        m_entries[i] = CSFSystem::GetProcAddress(library, kEntryNames[i]);
        if (m_entries[i] == nullptr) {
            SF_TRACE(SF_TRACE_FAILURE, "Load symbol fail");
            return;
        }
    }
    if (reinterpret_cast<Startup>(m_entries[kStartup])() != 0) {
        SF_TRACE(SF_TRACE_FAILURE, "IVSDrawer startup failed");
        return;
    }
    // Set last, after the startup has answered 0, so Loaded() implies that all entries can be
    // called.
    m_loaded = true;
}

// m_open is tested first, so a closed drawer does not load the library by asking for the instance.
bool CIvsDrawer::Usable() const { return m_open != 0 && CIvsDrawerSymbol::Instance().Loaded(); }

bool CIvsDrawer::FrameNumber(int& number) const
{
    int returned = 0;
    // The query takes no port lock, so it does not wait for a thread that holds it.
    return PLAY_QueryInfo(m_port, PLAY_QUERY_RENDER_NUM, reinterpret_cast<char*>(&number), sizeof(number),
                          &returned) != 0;
}

int CIvsDrawer::InputIVSInfo(char* data, long kind, long length, long value, void*)
{
    if (!Usable())
        return 0;
    const CIvsDrawerSymbol& lib = CIvsDrawerSymbol::Instance();
    if (kind == SF_IVS_KIND_TRACK) {
        reinterpret_cast<InputTrack>(lib.Get(CIvsDrawerSymbol::kInputTrackData))(m_port, 0, data, length, value);
        SF_TRACE(SF_TRACE_INFO, "IVSDraser input trackdata");
    } else if (kind == SF_IVS_KIND_JSON) {
        int frame = 0;
        if (!FrameNumber(frame)) {
            SF_TRACE(SF_TRACE_FAILURE, "PLAY_QueryInfo failed");
            return 0;
        }
        const int result =
            reinterpret_cast<InputJson>(lib.Get(CIvsDrawerSymbol::kInputJsonData))(m_port, data, length, frame);
        SF_TRACE(SF_TRACE_INFO, "IVSDrawer input json data.result=%d, framenum=%d", result, frame);
    } else {
        // An unknown kind is traced and still answers 1, as does a call whose library result was a
        // failure.
        SF_TRACE(SF_TRACE_FAILURE, "IVS info not support %d", static_cast<int>(kind));
    }
    return 1;
}

int CIvsDrawer::DrawIvs(void* context)
{
    if (!Usable())
        return 0;
    const CIvsDrawerSymbol& lib = CIvsDrawerSymbol::Instance();
    int frame = 0;
    if (!FrameNumber(frame)) {
        SF_TRACE(SF_TRACE_FAILURE, "PLAY_QueryInfo failed");
        return 1;
    }
    int rate = 0;
    int returned = 0;
    PLAY_QueryInfo(m_port, PLAY_QUERY_FILE_RATE, reinterpret_cast<char*>(&rate), sizeof(rate), &returned);
    // The byte count tells whether a whole rate was written. At 25 frames per second the life
    // becomes 25 * 3 = 75 frames; without a rate it is left as it was.
    if (returned == static_cast<int>(sizeof(rate)))
        reinterpret_cast<SetLifeCount>(lib.Get(CIvsDrawerSymbol::kSetLifeCount))(m_port, 2,
                                                                                  rate * kOverlayLifeSeconds);
    const int result = reinterpret_cast<Draw>(lib.Get(CIvsDrawerSymbol::kDraw))(m_port, context, m_view, frame);
    SF_TRACE(SF_TRACE_INFO, "IVSDrawer DRAW_Draw. result=%d, HDC=%p, HWND=%p, framenum=%d", result, context, m_view,
             frame);
    return 1;
}

void CIvsDrawer::Close()
{
    if (m_open == 0)
        return;
    if (CIvsDrawerSymbol::Instance().Loaded()) {
        const CIvsDrawerSymbol& lib = CIvsDrawerSymbol::Instance();
        // Clean comes first, as it addresses the port that the next call closes.
        reinterpret_cast<Clean>(lib.Get(CIvsDrawerSymbol::kClean))(m_port, 0);
        reinterpret_cast<CloseFn>(lib.Get(CIvsDrawerSymbol::kClose))(m_port);
    }
    m_open = 0;
    SF_TRACE(SF_TRACE_INFO, "IVSDrawer close success %d", m_port);
}

}  // namespace Talvo::Play

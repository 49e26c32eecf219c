// The bridge's device modes, two-way talk and PTZ control.
#include <cstdio>
#include <cstring>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"

using namespace AV_NETSDK;

namespace {

using FnSetDeviceModeCall = int (*)(void*, int, void*);
using FnStartTalkCall = void* (*)(void*, const void*, void*);
using FnOnTalk = int (*)(void*);
using FnSendTalkDataCall = int (*)(void*, const void*);
using FnStartPTZCall = void* (*)(void*, const void*);
using FnControlPTZCall = int (*)(void*, const void*);
using FnQuerySystemInfoCall = int (*)(void*, void*);

// The cast goes through intptr_t so the integer has the width of a pointer before it becomes one.
// With asHandle this makes a round trip: a library pointer given out as a handle comes back as the
// same pointer.
void* asPtr(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }
LLONG asHandle(void* p) { return static_cast<LLONG>(reinterpret_cast<intptr_t>(p)); }

// Copies four bytes instead of dereferencing, so the offset needs no alignment and the buffer may
// have any type. Nothing is bounds-checked: the caller must know that offset + 4 bytes are
// readable.
int32_t modeWordAt(const void* base, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(base) + offset, 4);
    return v;
}

// Translates the caller's encode code into the library's numbering. The two do not run in
// parallel, for example 3 becomes 7 while 4 becomes 3, and an unlisted code becomes 0 rather than
// an error.
int talkEncodeTypeOf(int32_t sdk)
{
    switch (sdk) {
    case 2: return 2;
    case 3: return 7;
    case 4: return 3;
    case 5: return 4;
    case 8: return 8;
    case 21: return 1;
    default: return 0;
    }
}

// Same idea for the transport kind. Note that 16 gives 4 and 32 gives 3, so the result does not
// rise with the input; an unlisted value gives 0.
int talkTransportKindOf(int32_t sdk)
{
    switch (sdk) {
    case 4: return 1;
    case 8: return 2;
    case 16: return 4;
    case 32: return 3;
    case 128: return 5;
    default: return 0;
    }
}

// The parameter of one PTZ control, built in place.
union PtzParam {
    // Each ptz helper below clears the whole union, fills one member with its own dwSize and
    // returns a pointer into the caller's union. The union must therefore outlive the PtzCall that
    // uses the pointer, and it holds one parameter at a time.
    tagAV_PTZ_Move move;
    tagAV_PTZ_Position position;
    tagAV_PTZ_Value value;
    tagAV_PTZ_Named named;
    tagAV_PTZ_Aux aux;
    tagAV_PTZ_TourPoint tour;
    tagAV_PTZ_Empty empty;
    tagAV_PTZ_GotoPreset preset;
};

tagAV_PTZ_Move* ptzMove(PtzParam& p, float pan, float tilt, float zoom)
{
    std::memset(&p, 0, sizeof p);
    p.move.dwSize = sizeof p.move;
    p.move.nKind = 16;
    p.move.fPan = pan;
    p.move.fTilt = tilt;
    p.move.fZoom = zoom;
    return &p.move;
}

tagAV_PTZ_Value* ptzInt(PtzParam& p, int v)
{
    std::memset(&p, 0, sizeof p);
    p.value.dwSize = sizeof p.value;
    p.value.nValue = v;
    return &p.value;
}

tagAV_PTZ_Value* ptzFloat(PtzParam& p, float v)
{
    std::memset(&p, 0, sizeof p);
    p.value.dwSize = sizeof p.value;
    p.value.fValue = v;
    return &p.value;
}

// The format must contain exactly one int conversion, since index is its only argument. The index
// is stored both as a number and in the text: index 5 with "preset%d" gives nIndex 5 and the name
// preset5. snprintf cuts a name that does not fit.
tagAV_PTZ_Named* ptzNamed(PtzParam& p, int index, const char* format)
{
    std::memset(&p, 0, sizeof p);
    p.named.dwSize = sizeof p.named;
    p.named.dwInnerSize = 72;
    p.named.nIndex = index;
    std::snprintf(p.named.szName, sizeof p.named.szName, format, index);
    return &p.named;
}

tagAV_PTZ_Position* ptzPosition(PtzParam& p, float pan, float tilt, float zoom)
{
    std::memset(&p, 0, sizeof p);
    p.position.dwSize = sizeof p.position;
    p.position.nPositionKind = 16;
    p.position.fPan = pan;
    p.position.fTilt = tilt;
    p.position.fZoom = zoom;
    p.position.nSpeedKind = 16;
    p.position.bValid = 1;
    return &p.position;
}

tagAV_PTZ_Empty* ptzEmpty(PtzParam& p)
{
    std::memset(&p, 0, sizeof p);
    p.empty.dwSize = sizeof p.empty;
    return &p.empty;
}

tagAV_PTZ_Aux* ptzAux(PtzParam& p, const char* name, int enable)
{
    std::memset(&p, 0, sizeof p);
    p.aux.dwSize = sizeof p.aux;
    // Only the pointer is stored, so the name's buffer must stay alive until the control call has
    // been made.
    p.aux.pszName = name;
    p.aux.bEnable = enable;
    return &p.aux;
}

tagAV_PTZ_TourPoint* ptzTourPoint(PtzParam& p, int tour, int preset)
{
    std::memset(&p, 0, sizeof p);
    p.tour.dwSize = sizeof p.tour;
    p.tour.nTour = tour;
    p.tour.nPreset = preset;
    return &p.tour;
}

}  // namespace

// Wraps one control command for an open PTZ session and reduces the library's answer to 1 or 0.
// The slot is not tested here, because PtzControl refuses to start without it. A failure is not
// recorded either; that is left to the caller.
int CAVNetSDKMgr::PtzCall(void* session, int command, void* param)
{
    auto fn = m_api.As<FnControlPTZCall>(AVSlot::ControlPTZ);
    tagAV_IN_ControlPTZ in{};
    in.dwSize = sizeof in;
    in.emCommand = command;
    in.pParam = param;
    return fn(session, &in) != 0 ? 1 : 0;
}

// Modes 0 and 1 pass straight through without a parameter, mode 2 converts an encode record, and
// mode 9 is split into values kept for StartTalk plus library modes 3 and 4. Any other mode is
// refused.
int CAVNetSDKMgr::SetDeviceMode(LLONG handle, int mode, void* param)
{
    DevicePtr record = GetDeviceInfo(handle);
    if (record == nullptr) return Fail(NET_INVALID_HANDLE);
    auto fn = m_api.As<FnSetDeviceModeCall>(AVSlot::SetDeviceMode);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    void* login = asPtr(handle);
    switch (mode) {
    case 0:
    case 1: return fn(login, mode, nullptr) != 0 ? 1 : FailFromLibrary();
    case 2: {
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        tagAV_TalkEncodeParam enc{};
        enc.dwSize = sizeof enc;
        // The words at 4 and 8 change places on the way: for a record starting 3, 16, 8000 the
        // type becomes 7, nValue[0] is 8000 and nValue[1] is 16. The caller's record must have at
        // least 16 readable bytes.
        enc.emEncodeType = talkEncodeTypeOf(modeWordAt(param, 0));
        enc.nValue[0] = modeWordAt(param, 8);
        enc.nValue[1] = modeWordAt(param, 4);
        enc.nValue[2] = modeWordAt(param, 12);
        return fn(login, 2, &enc) != 0 ? 1 : FailFromLibrary();
    }
    case 9: {
        // The talk-mode record: dwSize, three 32-bit values, a 64-bit value
        // at 16, the transport kind at 24 and its value at 28, a 40-character
        // target at 32 and two unsigned 16-bit values at 72 and 74.
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        const char* p = static_cast<const char*>(param);
        {
            // These four values are not sent now. StartTalk reads them under the same lock, so
            // mode 9 has to be set before the talk starts to have an effect on it. The lock is
            // released before the library is called.
            std::lock_guard<std::recursive_mutex> lock(m_tableLock);
            record->nTalkModeValue1 = modeWordAt(p, 4);
            record->nTalkModeValue2 = modeWordAt(p, 8);
            record->nTalkModeValue3 = modeWordAt(p, 12);
            std::memcpy(&record->nTalkModeValue4, p + 16, 8);
        }
        tagAV_TalkTransportParam transport{};
        transport.dwSize = sizeof transport;
        transport.emKind = talkTransportKindOf(modeWordAt(p, 24));
        transport.nValue = modeWordAt(p, 28);
        fn(login, 3, &transport);
        tagAV_TalkTargetParam target{};
        target.dwSize = sizeof target;
        // The text may fill all 40 bytes without a terminator; strnlen then stops the copy before
        // it runs into the 16-bit values at 72.
        std::memcpy(target.szTarget, p + 32, strnlen(p + 32, 40));
        uint16_t first = 0, second = 0;
        std::memcpy(&first, p + 72, 2);
        std::memcpy(&second, p + 74, 2);
        // The order is reversed here: the value at 74 goes to nValueA and the one at 72 to
        // nValueB.
        target.nValueA = second;
        target.nValueB = first;
        fn(login, 4, &target);
        return 1;
    }
    default: return Fail(NET_UNSUPPORTED);
    }
}

// Registers the callback under the login handle, starts the library's talk, then files the same
// entry again under the talk handle. The returned talk handle is the one StopTalk and
// SendAudioData expect.
LLONG CAVNetSDKMgr::StartTalk(LLONG login, pfAudioDataCallBack cb, LLONG user)
{
    DevicePtr record = GetDeviceInfo(login);
    if (record == nullptr) return Fail(NET_INVALID_HANDLE);
    auto fn = m_api.As<FnStartTalkCall>(AVSlot::StartTalk);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    tagAV_IN_StartTalk in{};
    in.dwSize = sizeof in;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableLock);
        in.nTalkModeValue1 = record->nTalkModeValue1;
        in.nTalkModeValue2 = record->nTalkModeValue2;
        in.nTalkModeValue3 = record->nTalkModeValue3;
        in.nTalkModeValue4 = record->nTalkModeValue4;
    }
    std::strcpy(in.szProtocol, "RTP");
    std::strcpy(in.szTransport, "UDP");
    in.cbTalkData = &CAVNetSDKMgr::OnTalkDataCallBack;
    // The library's callback is a plain function, so the manager travels along as user data.
    in.pUserData = this;
    // Data arriving while the talk starts finds the entry under the login.
    CTalkInfo info;
    info.hTalk = asPtr(login);
    info.cbAudio = cb;
    info.dwUser = user;
    AddTalkInfo(login, info);
    tagAV_OUT_StartTalk out{};
    out.dwSize = sizeof out;
    void* talk = fn(asPtr(login), &in, &out);
    if (talk == nullptr) {
        // The provisional entry must go when the start fails, or the login would keep an entry for
        // a talk that does not exist.
        record->RemoveTalk(asPtr(login));
        return FailFromLibrary();
    }
    CTalkInfo kept;
    if (!record->FindTalk(asPtr(login), kept)) return 0;
    // The entry is keyed by hTalk, so changing the handle means removing the old entry and adding
    // the changed copy. The copy carries the callback and user value along.
    record->RemoveTalk(asPtr(login));
    kept.hTalk = talk;
    record->AddTalk(kept);
    return asHandle(talk);
}

int CAVNetSDKMgr::StopTalk(LLONG talk)
{
    if (!IsServiceValid(talk, COnlineDeviceInfo::Talk)) return Fail(NET_INVALID_HANDLE);
    // Only the caller that removed the entry stops the library's talk.
    if (!RemoveTalkInfo(asPtr(talk))) return Fail(NET_INVALID_HANDLE);
    auto fn = m_api.As<FnOnTalk>(AVSlot::StopTalk);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    // The library's result is not consulted: the entry is already gone, so the talk counts as
    // stopped for the caller.
    fn(asPtr(talk));
    return 1;
}

// Pass handleChecked as true only when the talk handle has already been validated, since it skips
// that lookup.
int CAVNetSDKMgr::SendAudioData(LLONG talk, const tagAV_IN_SendTalkData* data, bool handleChecked)
{
    if (!handleChecked && !IsServiceValid(talk, COnlineDeviceInfo::Talk)) return Fail(NET_INVALID_HANDLE);
    // The signed cast refuses more than 0: a size with the top bit set, such as 0xFFFFFFFF, turns
    // into -1 and is rejected too.
    if (data == nullptr || static_cast<int32_t>(data->dwSize) <= 0) return Fail(NET_ILLEGAL_PARAM);
    auto fn = m_api.As<FnSendTalkDataCall>(AVSlot::SendTalkData);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    return fn(asPtr(talk), data) != 0 ? 1 : FailFromLibrary();
}

// Works in two stages. First the command is translated into a library command and parameter, so
// unsupported input is refused before anything is opened. Then a session is started for the
// channel, the control is sent, and the session is stopped again. Returns 1 on success and 0 when
// a control call fails.
int CAVNetSDKMgr::PtzControl(LLONG handle, int channel, unsigned command, int p1, int p2, int p3, bool stop)
{
    auto start = m_api.As<FnStartPTZCall>(AVSlot::StartPTZ);
    // Stopping a PTZ session takes a single handle like stopping a talk, so the same function type
    // serves both.
    auto stopFn = m_api.As<FnOnTalk>(AVSlot::StopPTZ);
    if (start == nullptr || stopFn == nullptr || m_api.Slot(AVSlot::ControlPTZ) == nullptr)
        return Fail(NET_NOT_SUPPORTED);
    PtzParam param;
    void* p = nullptr;
    int libCommand = -1;
    // Speeds arrive in eighths: 8 gives 1.0 and 4 gives 0.5. Values are not clamped. Single-axis
    // moves use s2; the diagonals 32 to 35 take pan from s2 and tilt from s1.
    const float s1 = static_cast<float>(p1) / 8.0f, s2 = static_cast<float>(p2) / 8.0f;
    // Declared outside the switch because ptzAux keeps a pointer to it, and the control call
    // happens after the switch has ended.
    char auxName[10] = {};
    // A stop request overrides the command, whatever it was. That is why the special paths for 14
    // and 36 further down test stop again: with stop set they must send this empty parameter
    // instead.
    if (command == 40 || stop) {
        libCommand = 25;
        p = ptzEmpty(param);
    } else {
        switch (command) {
        case 0: libCommand = 3; p = ptzMove(param, 0, s2, 0); break;
        case 1: libCommand = 3; p = ptzMove(param, 0, -s2, 0); break;
        case 2: libCommand = 3; p = ptzMove(param, -s2, 0, 0); break;
        case 3: libCommand = 3; p = ptzMove(param, s2, 0, 0); break;
        case 4: libCommand = 3; p = ptzMove(param, 0, 0, s2); break;
        case 5: libCommand = 3; p = ptzMove(param, 0, 0, -s2); break;
        case 6: libCommand = 4; p = ptzFloat(param, s2); break;
        case 7: libCommand = 4; p = ptzFloat(param, -s2); break;
        case 8: libCommand = 5; p = ptzFloat(param, s2); break;
        case 9: libCommand = 5; p = ptzFloat(param, -s2); break;
        case 10:
            std::memset(&param, 0, sizeof param);
            param.preset.dwSize = sizeof param.preset;
            param.preset.nPreset = p2;
            param.preset.nOne = 1;
            libCommand = 9;
            p = &param.preset;
            break;
        case 11: libCommand = 8; p = ptzNamed(param, p2, "preset%d"); break;
        case 12: libCommand = 10; p = ptzInt(param, p2); break;
        case 13:
            // Here p3 selects the operation and p1 is its number, except for 99, which takes none.
            // An unknown selector fails before a session exists.
            if (p3 == 76) {
                libCommand = 15;
                p = ptzInt(param, p1);
            } else if (p3 == 96) {
                libCommand = 16;
                p = ptzInt(param, p1);
            } else if (p3 == 99) {
                libCommand = 17;
                p = ptzEmpty(param);
            } else {
                return Fail(NET_SYSTEM_ERROR);
            }
            break;
        case 14: libCommand = 24; break;  // two calls below
        case 32: libCommand = 3; p = ptzMove(param, -s2, s1, 0); break;
        case 33: libCommand = 3; p = ptzMove(param, s2, s1, 0); break;
        case 34: libCommand = 3; p = ptzMove(param, -s2, -s1, 0); break;
        case 35: libCommand = 3; p = ptzMove(param, s2, -s1, 0); break;
        case 36: libCommand = 13; break;  // tour point, below
        case 37: libCommand = 14; p = ptzTourPoint(param, p1, p2); break;
        case 38: libCommand = 12; p = ptzInt(param, p1); break;
        // A fixed pan that ignores the speed arguments; 0.125 equals what command 3 produces for
        // p2 = 1.
        case 39: libCommand = 3; p = ptzMove(param, 0.125f, 0, 0); break;
        case 45: libCommand = 18; p = ptzNamed(param, p1, "Pattern%d"); break;
        case 46: libCommand = 19; p = ptzInt(param, p1); break;
        case 47: libCommand = 21; p = ptzInt(param, p1); break;
        case 48: libCommand = 22; p = ptzInt(param, p1); break;
        case 49: libCommand = 20; p = ptzInt(param, p1); break;
        // Scales by 8192, so 8192 gives 1.0 and -4096 gives -0.5.
        case 51: libCommand = 2; p = ptzPosition(param, p1 / 8192.0f, p2 / 8192.0f, p3 / 8192.0f); break;
        case 52:
        // The auxiliary is addressed by its number written as text, so p1 = 7 becomes the name
        // "7". Command 52 switches it on and 53 off.
        case 53:
            std::snprintf(auxName, sizeof auxName, "%d", p1);
            libCommand = 24;
            p = ptzAux(param, auxName, command == 52 ? 1 : 0);
            break;
        case 54: case 55: case 56: case 57: case 58: case 59: case 60: case 61: {
            // Indexed by command - 54: command 54 sends 6, 58 sends 0 and 61 sends 3. The case
            // labels keep the index within the eight entries.
            static constexpr int kValues[8] = {6, 7, 4, 5, 0, 1, 2, 3};
            libCommand = 23;
            p = ptzInt(param, kValues[command - 54]);
            break;
        }
        case 67:
            libCommand = 0;
            // Maps 0..3600 and 0..900 onto -1..1: p1 = 1800 gives 0, p2 = 900 gives 1. The float
            // literal comes first so that the division is not done in integers. p3 = 64 gives a
            // zoom of 0.5.
            p = ptzPosition(param, 2.0f * p1 / 3600.0f - 1.0f, 2.0f * p2 / 900.0f - 1.0f, p3 / 128.0f);
            break;
        case 68: libCommand = 2; p = ptzPosition(param, 0, 0, 0); break;
        default:
            if (command >= 112 && command <= 127) {
                // Up, down, left, right, left-up, left-down, right-up, right-down.
                static constexpr int kPan[8] = {0, 0, -1, 1, -1, -1, 1, 1};
                static constexpr int kTilt[8] = {1, -1, 0, 0, 1, -1, 1, -1};
                // Two blocks of eight share the direction tables: 112 to 119 zoom with s1, 120 to
                // 127 with -s1. Command 125 with p1 = 4 gives d = 5, so pan, tilt and zoom are all
                // -0.5.
                int d = static_cast<int>(command - (command >= 120 ? 120 : 112));
                float zoom = command >= 120 ? -s1 : s1;
                libCommand = 3;
                p = ptzMove(param, kPan[d] * s1, kTilt[d] * s1, zoom);
            } else {
                return Fail(NET_ILLEGAL_PARAM);
            }
        }
    }
    tagAV_IN_StartPTZ in{};
    in.dwSize = sizeof in;
    in.nChannel = channel;
    void* session = start(asPtr(handle), &in);
    if (session == nullptr) return FailFromLibrary();
    int result = 0;
    if (!stop && command == 14) {
        PtzParam second;
        // One command drives two auxiliaries, with p1 as the switch for both. The wiper is only
        // tried once the light has succeeded, and the result is 1 only if both did.
        result = PtzCall(session, 24, ptzAux(param, "Light", p1));
        if (result != 0) result = PtzCall(session, 24, ptzAux(second, "Wiper", p1));
        if (result == 0) TransmitLastError();
    } else if (!stop && command == 36) {
        // Starts as true so that a missing or failing query skips the creation step and the point
        // is added directly. Only a successful query that does not list the tour leads to creating
        // it.
        bool tourKnown = true;
        auto query = m_api.As<FnQuerySystemInfoCall>(AVSlot::QuerySystemInfo);
        if (query != nullptr) {
            constexpr int kEntries = 128;
            std::vector<tagAV_TourEntry> tours(kEntries);
            tagAV_IN_QuerySystemInfo q{};
            q.dwSize = sizeof q;
            q.nKind1 = 1;
            q.nKind2 = 1;
            q.nChannel = channel;
            q.pBuf = reinterpret_cast<char*>(tours.data());
            q.nBufLen = static_cast<int32_t>(kEntries * sizeof(tagAV_TourEntry));
            if (query(asPtr(handle), &q) != 0) {
                tourKnown = false;
                // The library's own entry size is used as the stride, not sizeof, so entries of
                // another length are still walked correctly. With nRetLen 300 and a size of 100
                // there are three entries, their tour numbers at 4, 104 and 204.
                uint32_t entrySize = tours[0].dwSize;
                // A count the buffer cannot hold is capped to it, and an entry
                // size below 8 counts no entry: a size of 0 divided the count
                // by zero, and a shorter entry holds no tour number at 4.
                std::size_t count = 0;
                if (entrySize >= 8 && q.nRetLen > 0)
                    count = static_cast<std::size_t>(q.nRetLen) / entrySize;
                std::size_t room = kEntries * sizeof(tagAV_TourEntry);
                for (std::size_t i = 0; i < count && (i + 1) * entrySize <= room; ++i) {
                    int32_t tour = modeWordAt(tours.data(), i * entrySize + 4);
                    if (tour == p1) {
                        tourKnown = true;
                        break;
                    }
                }
            }
        }
        // A tour absent from the list is first added by name, for example Tour3 for p1 = 3,
        // because the point needs a tour to belong to.
        if (!tourKnown && PtzCall(session, 11, ptzNamed(param, p1, "Tour%d")) == 0) {
            // The error is passed on before the session is stopped, as a further library call
            // could replace it. This early return has to close the session itself.
            TransmitLastError();
            stopFn(session);
            return 0;
        }
        result = PtzCall(session, 13, ptzTourPoint(param, p1, p2));
    } else {
        result = PtzCall(session, libCommand, p);
    }
    // Reached after success and failure alike, so the session opened above does not stay open.
    stopFn(session);
    return result;
}

// PTZ control: the binary road with its repeat list and the JSON-RPC road
// through a remote PTZ object.
#include <algorithm>
#include <cstring>
#include <new>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/PtzControl.h"

#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/ReqFishEyeEptz.h"
#include "netsdk/core/RealPlay.h"
#include "netsdk/requests/ReqPtz.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

// Source name that the log lines of this unit carry.
constexpr const char* kSource = "ptz_control";

// Tells whether a command goes on until it is stopped: 0 to 9, 32 to 35 and 112 to 127. It takes
// the caller's number, not the one deviceCommand gives: 9 repeats although it is sent as 10, while
// 10 is sent as 16 and goes out once.
bool repeats(uint32_t command)
{
    return command < 10 || (command >= 32 && command <= 35) || (command >= 112 && command <= 127);
}

// Translates the caller's command number into the device's. 6 to 9 move up by one and 10 to 13 are
// reordered, so 10 becomes 16 and 13 becomes 15; other numbers pass unchanged. Repeat entries hold
// the translated number, so a kind read from m_lstPTZ must not be translated again: 6 would become
// 7 and then 8.
int deviceCommand(uint32_t command)
{
    switch (command) {
    case 6: return 7;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 16;
    case 11: return 17;
    case 12: return 18;
    case 13: return 15;
    default: return static_cast<int>(command);
    }
}

// Everything from 128 up is refused, which is why the last range in repeats can end at 127.
bool refused(uint32_t command) { return command == 51 || command == 67 || command >= 128; }

// The device layer's error of a channel it could not open, as it gave it.
uint32_t openError(int error) { return static_cast<uint32_t>(qxcore::OpenChannelFailure(error)); }

// parm is stored as a bare pointer and the text is not copied, so it must live until the send is
// over. QXPTZControl builds the records that enter the repeat list with a null one, so the timer
// does not meet a caller's expired string.
afk_control_channel_param_s controlRecord(int channel, int command, int p1, int p2, int p3, void* parm)
{
    afk_control_channel_param_s r{};
    r.channel = channel;
    r.type = 2;
    r.kind = command;
    r.p1 = p1;
    r.p2 = p2;
    r.p3 = p3;
    r.text = static_cast<const char*>(parm);
    return r;
}

}  // namespace

// ===========================================================================
// Binary road

std::shared_ptr<std::mutex> CRealPlay::Gate(afk_device_s* device, int channel)
{
    // m_csGates guards only the map and is released on return; the caller then locks the gate
    // itself. The shared pointer keeps the mutex alive for a sender still holding it when the map
    // entry is erased.
    std::lock_guard<std::mutex> lock(m_csGates);
    auto& g = m_gates[{device, channel}];
    if (!g) g = std::make_shared<std::mutex>();
    return g;
}

// Delivers one command by opening a control channel with the record as its parameter and closing
// it at once. Callers hold the gate of the record's channel, which keeps the packets of one camera
// in order. A failed open returns the device layer's error; a failed close is only logged and the
// command still counts as sent.
int CRealPlay::SendControl(afk_device_s* device, const afk_control_channel_param_s& record)
{
    // open_channel takes a writable pointer, so it gets a copy and the caller's record stays as it
    // was.
    afk_control_channel_param_s copy = record;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Control, &copy, &error);
    if (ch == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000005, " Failed to open channel.");
        return static_cast<int>(openError(error));
    }
    if (ch->close(ch) == 0) CORE_LOG(kSource, SDKLOG_ERROR, 0x80000006, " Failed to close channel.");
    return 0;
}

// Picks the road for one command. Stops are handled before the switch, so a stop never takes the
// JSON-RPC road: with command 69 it only drops the channel's repeat entry. A start goes by
// JSON-RPC alone, by JSON-RPC with the binary road as fallback (11 and 12), or by the binary road
// alone.
int CRealPlay::QXPTZControl(afk_device_s* device, int channel, uint32_t command, uint8_t p1, uint8_t p2, uint8_t p3,
                            bool stop, void* param)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        return static_cast<int>(NET_INVALID_HANDLE);
    }
    if (refused(command)) {
        CORE_LOG(kSource, SDKLOG_INFO, 0x90000001, "Unspported param dwPTZCommand:%d!", static_cast<int>(command));
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    if (stop) {
        int r = 0;
        if (repeats(command)) {
            // The repeat entry goes and the stop packet follows through the
            // camera's gate, so no repeat sent before can arrive after it.
            std::shared_ptr<std::mutex> gate = Gate(device, channel);
            std::lock_guard<std::mutex> g(*gate);
            // m_csPTZ is taken inside while the gate is held. StartPTZControlCommand takes the two
            // in the same order; the reverse order anywhere could deadlock with the timer.
            const int removed = StopPTZControlCommand(device, channel);
            // A stop carries the same translated command with zero parameters. Its text field is
            // the bare value 1, where a repeating start has null; it is not an address and must
            // not be read as a string.
            r = SendControl(device, controlRecord(channel, deviceCommand(command), 0, 0, 0,
                                                  reinterpret_cast<void*>(static_cast<uintptr_t>(1))));
            // The stop packet goes also when nothing repeated; the result
            // says whether something did.
            return r != 0 ? r : removed;
        }
        // A command that does not repeat has no stop packet. This still ends whatever repeat the
        // channel has, since entries are found by device and channel and not by command.
        return StopPTZControlCommand(device, channel);
    }
    switch (command) {
    case 69:
    case 70:
    case 71:
    case 73:
    case 74:
    case 78:
        // -1 (method not listed) and 0x90000001 (no record) are this road's
        // own results; they become the last error as they are.
        return QXPTZControlForJson(device, channel, command, p2, param);
    case 75:
    case 76: {
        if (param == nullptr) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param while control ptz QX_EXTPTZ_HORSECTORSCAN!");
            return static_cast<int>(NET_ILLEGAL_PARAM);
        }
        // The three values come from the caller's memory as 32-bit integers, because p1 to p3 are
        // single bytes and end at 255. memcpy reads them without asking for any alignment of
        // param.
        int32_t v[3];
        std::memcpy(v, param, sizeof v);
        return StartPTZControlCommand(device, controlRecord(channel, static_cast<int>(command), v[0], v[1], v[2], nullptr),
                                      true, false);
    }
    case 11:
        // Any result but 0 leads to the binary road: the method not listed, a null name, or a
        // failed exchange. p2 is the preset number on the JSON-RPC road, while the binary record
        // carries all three bytes and the name pointer.
        if (QXPTZControlForJson(device, channel, 11, p2, param) == 0) return 0;
        return StartPTZControlCommand(device, controlRecord(channel, 17, p1, p2, p3, param), true, false);
    case 12:
        // Removing a preset needs no name, so the binary record gets a null text here, unlike
        // command 11.
        if (QXPTZControlForJson(device, channel, 12, p2, param) == 0) return 0;
        return StartPTZControlCommand(device, controlRecord(channel, 18, p1, p2, p3, nullptr), true, false);
    default:
        // once is the opposite of repeats: command 3 is sent and then listed for the timer,
        // command 10 is sent as 16 and forgotten.
        return StartPTZControlCommand(device, controlRecord(channel, deviceCommand(command), p1, p2, p3, nullptr),
                                      !repeats(command), false);
    }
}

// Sends one record under the camera's gate and, for a repeating command from a caller, enters it
// in m_lstPTZ for the timer. The timer comes back through this same method with fromTimer set,
// which re-checks the entry before the send and leaves the list alone after it.
int CRealPlay::StartPTZControlCommand(afk_device_s* device, const afk_control_channel_param_s& record,
                                      bool once, bool fromTimer)
{
    // A use reference for the send: a logout waits for it, so the timer's
    // re-sends never touch a device that is being closed.
    if (m_pManager->IsDeviceValid(device, 1) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid device point:%p", static_cast<void*>(device));
        return static_cast<int>(NET_INVALID_HANDLE);
    }
    // Built only once the check above has taken the reference, so each EndDeviceUse has its match
    // on every return path. It is declared before the gate's lock and therefore destroyed after
    // it: the gate is free again before the device may go.
    struct Use {
        CManager* manager;
        afk_device_s* device;
        ~Use() { manager->EndDeviceUse(device); }
    } use{m_pManager, device};
    std::shared_ptr<std::mutex> gate = Gate(device, record.channel);
    std::lock_guard<std::mutex> g(*gate);
    if (fromTimer) {
        // A repeat goes out only while its entry still stands: a stop or a
        // new command decided before this send wins.
        std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
        bool standing = std::any_of(m_lstPTZ.begin(), m_lstPTZ.end(), [&](const PtzControl_Info* p) {
            return p->device == device && p->record.channel == record.channel && p->record.kind == record.kind;
        });
        // A repeat that was overtaken is no failure, so the timer gets 0 and logs nothing.
        if (!standing) return 0;
    }
    // The send comes before the list is touched, so a command that the device layer rejects never
    // starts repeating.
    int r = SendControl(device, record);
    if (r != 0) return r;
    if (once || fromTimer) return 0;

    std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
    // The list holds at most one entry for each device and channel, and the steps below keep it
    // so.
    auto it = std::find_if(m_lstPTZ.begin(), m_lstPTZ.end(), [&](const PtzControl_Info* p) {
        return p->device == device && p->record.channel == record.channel;
    });
    // The same command again only changes its parameters, for instance a new speed. startTick is
    // left as it is, so a running repeat goes on without a new first wait.
    if (it != m_lstPTZ.end() && (*it)->record.kind == record.kind) {
        (*it)->record.p1 = record.p1;
        (*it)->record.p2 = record.p2;
        (*it)->record.p3 = record.p3;
        return 0;
    }
    // Another command takes the place of the old one. With kind 0 repeating, a start of kind 2
    // deletes that entry and adds its own; keeping both would make the timer send the two in turn.
    if (it != m_lstPTZ.end()) {
        delete *it;
        m_lstPTZ.erase(it);
    }
    auto* entry = new (std::nothrow) PtzControl_Info{device, record, CQXTimer::Now()};
    if (entry == nullptr) return static_cast<int>(NET_SYSTEM_ERROR);
    // Zero in startTick means that the first wait is over, so a clock that happens to read 0 is
    // stored as 1.
    if (entry->startTick == 0) entry->startTick = 1;
    m_lstPTZ.push_back(entry);
    // The timer starts with the first repeat and keeps running when the list becomes empty; Uninit
    // ends it. The flag is set only after SetTimer succeeded, so after a failure the next new
    // entry tries again.
    if (!m_bTimerRunning) {
        if (m_timer.SetTimer(100, ptzcontrol_proc, this) == 0) return static_cast<int>(NET_PTZ_SET_TIMER_ERROR);
        m_bTimerRunning = true;
    }
    return 0;
}

// Removes the channel's repeat entry and sends nothing. One match is enough, as there is at most
// one. NET_INVALID_HANDLE here means that nothing was repeating, even when the device itself is
// valid.
int CRealPlay::StopPTZControlCommand(afk_device_s* device, int channel)
{
    std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
    for (auto it = m_lstPTZ.begin(); it != m_lstPTZ.end(); ++it) {
        if ((*it)->device == device && (*it)->record.channel == channel) {
            delete *it;
            m_lstPTZ.erase(it);
            return 0;
        }
    }
    CORE_LOG(kSource, SDKLOG_ERROR, 0x80000007, "Can't find the PtzControl_Info in m_lstPTZ.device:%p",
             static_cast<void*>(device));
    return static_cast<int>(NET_INVALID_HANDLE);
}

std::size_t CRealPlay::RepeatCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
    return m_lstPTZ.size();
}

// Plain function for the timer; SetTimer was given the object as the argument that arrives here.
void CRealPlay::ptzcontrol_proc(void* module)
{
    if (module != nullptr) static_cast<CRealPlay*>(module)->Process_ptzcontrol_proc();
}

// Runs on each timer tick. Copies are needed because a stop may delete the originals between the
// two loops. Sending under m_csPTZ would also take the gate after the list lock, against the order
// used elsewhere, and would hold up every start and stop for the length of a send.
void CRealPlay::Process_ptzcontrol_proc()
{
    // The due entries are copied under the lock and sent without it.
    std::vector<PtzControl_Info> due;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPTZ);
        uint32_t now = CQXTimer::Now();
        for (PtzControl_Info* p : m_lstPTZ) {
            if (p->startTick != 0) {
                // The first repeat waits until 100 ticks have passed since the start: an entry
                // made at 5000 is skipped at 5060 and due at 5160. The unsigned difference
                // survives the counter's wrap: from 0xFFFFFFB0 to 20 it is 100.
                if (static_cast<uint32_t>(now - p->startTick) < 100) continue;
                // From now on the entry is due at each tick.
                p->startTick = 0;
            }
            due.push_back(*p);
        }
    }
    for (const PtzControl_Info& p : due) {
        // A failed send is logged and the entry stays, so the next tick tries again and the other
        // cameras are still served.
        int r = StartPTZControlCommand(p.device, p.record, false, true);
        if (r != 0) CORE_LOG(kSource, SDKLOG_ERROR, r, "PTZ repeat failed, command:%d", p.record.kind);
    }
}

// ===========================================================================
// JSON-RPC road

int CRealPlay::QXPTZControlForJson(afk_device_s* device, int channel, uint32_t command, int p2, void* param)
{
    CReqPtzControl req(m_pManager);
    const int wait = 3000;
    auto missing = [](const char* text) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "%s", text);
        return static_cast<int>(0x90000001u);
    };
    switch (command) {
    case 11: {
        if (param == nullptr) return missing("Invalid param while set ptz preset!");
        tagNET_PTZ_PRESET preset{};
        preset.nIndex = p2;
        // strncpy adds no terminator to a name of 63 characters or more; the zeroed structure
        // supplies it. A name of 70 characters is cut to its first 63.
        std::strncpy(preset.szName, static_cast<const char*>(param), 63);
        return req.PTZControl_SetPreset(device, channel, &preset, wait);
    }
    // Only the number in p2 counts; param is not looked at, so null is fine.
    case 12: {
        tagPTZ_Control_RemovePreset preset{};
        preset.nPresetIndex = p2;
        return req.PTZControl_RemovePreset(device, channel, &preset, wait);
    }
    case 69:
        if (param == nullptr) return missing("Invalid param while control ptz move absolutely!");
        return req.PTZControl_MoveAbsolutely(device, channel, static_cast<tagPTZ_Control_Absolutely*>(param), wait);
    case 70:
        if (param == nullptr) return missing("Invalid param while control ptz move continuously!");
        return req.PTZControl_MoveContinuesly(device, channel, static_cast<tagPTZ_Control_Continuously*>(param),
                                              wait);
    case 71:
        if (param == nullptr) return missing("Invalid param while control ptz goto preset!");
        return req.PTZControl_GotoPreset(device, channel, static_cast<tagPTZ_Control_GotoPreset*>(param), wait);
    case 73:
        if (param == nullptr) return missing("Invalid param while control ptz set view range!");
        return req.PTZControl_SetViewRange(device, channel, static_cast<tagPTZ_VIEW_RANGE_INFO*>(param), wait);
    case 74:
        if (param == nullptr) return missing("Invalid param while control ptz focus absolutely!");
        return req.PTZControl_FocusAbsolutely(device, channel, static_cast<tagPTZ_Focus_Absolutely*>(param), wait);
    case 78:
        if (param == nullptr) return missing("Invalid param while set fisheye eptz!");
        return req.PTZControl_FishEyeEptz(device, channel, param, wait);
    default:
        CORE_LOG(kSource, SDKLOG_INFO, 0x90000001, "Unspported param dwPTZCommand:%d!", static_cast<int>(command));
        return static_cast<int>(0x90000001u);
    }
}

// --- CReqPtzControl ----------------------------------------------------------

int CReqPtzControl::Exchange(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs)
{
    // Callers pass the sequence number from which they made the request's id, so the two belong
    // together.
    return m_pManager->MatrixFunMdl().BlockCommunicate(device, request, sequence, waitMs);
}

// Asks the device for a PTZ object on the channel. The request names object 0, as there is none
// yet. object is written only on success, and the caller then has to end it with
// ptzControlDestroy.
int CReqPtzControl::ptzControlInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid device point:%p", static_cast<void*>(device));
        return static_cast<int>(NET_INVALID_HANDLE);
    }
    uint32_t session = 0;
    device->get_info(device, DeviceInfo::SessionId, &session);
    uint32_t seq = CManager::GetPacketSequence();
    CReqPtzControlInstance req(channel);
    req.SetRequestInfo(tagReqPublicParam{session, qxcore::JsonRequestId(seq, ChannelKind::JsonCallEx), 0});
    int r = Exchange(device, req, seq, waitMs);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90050002, "Failed to get ptz control instance.");
        return r;
    }
    object = req.m_object;
    return 0;
}

// Ends an object made by ptzControlInstance. It takes its own sequence number, as each request on
// the session does.
int CReqPtzControl::ptzControlDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid device point:%p", static_cast<void*>(device));
        return static_cast<int>(NET_INVALID_HANDLE);
    }
    uint32_t session = 0;
    device->get_info(device, DeviceInfo::SessionId, &session);
    uint32_t seq = CManager::GetPacketSequence();
    CReqPtzControlDestroy req;
    req.SetRequestInfo(session, qxcore::JsonRequestId(seq, ChannelKind::JsonCallEx), object);
    int r = Exchange(device, req, seq, waitMs);
    if (r != 0) CORE_LOG(kSource, SDKLOG_ERROR, r, "Failed to destroy ptz control instance.");
    return r;
}

// Common frame of the PTZ requests: check the arguments, check the method, make the object, let
// build send the one real request, destroy the object. in is only tested for null and never read
// here, which lets the reading operations pass their output structure.
template <typename Build>
int CReqPtzControl::Run(afk_device_s* device, int channel, const char* method, const void* in, int waitMs,
                        const char* failText, Build build)
{
    if (device == nullptr || in == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, device:%p, pstPTZControl:%p!",
                 static_cast<void*>(device), in);
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    // Asked before the object is made, so leaving with -1 has nothing to clean up.
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, method, waitMs)) return -1;
    uint32_t object = 0;
    int r = ptzControlInstance(device, channel, object, waitMs);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90050002, "%s",
                 std::strcmp(method, "ptz.setPreset") == 0 ? "Failed to set ptz control instance."
                                                           : "Failed to get ptz control instance.");
        return r;
    }
    uint32_t session = 0;
    device->get_info(device, DeviceInfo::SessionId, &session);
    uint32_t seq = CManager::GetPacketSequence();
    // The header carries the new object's number and a fresh sequence number, since the one used
    // for making the object is spent.
    r = build(tagReqPublicParam{session, qxcore::JsonRequestId(seq, ChannelKind::JsonCallEx), object}, seq);
    if (r != 0) CORE_LOG(kSource, SDKLOG_ERROR, r, "%s", failText != nullptr ? failText : "");
    // Runs after a failed request too, or the object would stay on the device. Its own result is
    // dropped so that the caller sees how the real request went.
    ptzControlDestroy(device, object, waitMs);
    return r;
}

template <typename Request, typename In>
int CReqPtzControl::Send(afk_device_s* d, int ch, const char* method, In* in, int wait, const char* failText)
{
    // The request is built inside the lambda because its header needs the object number, known
    // only once Run has made the object. Capturing by reference works because Run calls the lambda
    // before it returns.
    return Run(d, ch, method, in, wait, failText, [&](const tagReqPublicParam& h, uint32_t seq) {
        Request req;
        // Request classes take either the header as a whole or its three numbers one by one. The
        // compiler picks the form that fits, so a new class with either one needs no change here.
        if constexpr (requires { req.SetRequestInfo(h, in); })
            req.SetRequestInfo(h, in);
        else
            req.SetRequestInfo(h.nSessionID, h.nRequestID, h.nObjectID, in);
        return Exchange(d, req, seq, wait);
    });
}

int CReqPtzControl::PTZControl_MoveAbsolutely(afk_device_s* d, int ch, tagPTZ_Control_Absolutely* in, int wait)
{
    return Send<CReqPtzControlAbsolutely>(d, ch, "ptz.moveAbsolutely", in, wait, nullptr);
}

int CReqPtzControl::PTZControl_MoveContinuesly(afk_device_s* d, int ch, tagPTZ_Control_Continuously* in, int wait)
{
    return Send<CReqPtzControlContinuously>(d, ch, "ptz.moveContinuously", in, wait,
                                            "Failed to control ptz move continuesly.");
}

int CReqPtzControl::PTZControl_GotoPreset(afk_device_s* d, int ch, tagPTZ_Control_GotoPreset* in, int wait)
{
    return Send<CReqPtzGotoPreset>(d, ch, "ptz.gotoPreset", in, wait, "Failed to control ptz goto preset.");
}

int CReqPtzControl::PTZControl_RemovePreset(afk_device_s* d, int ch, tagPTZ_Control_RemovePreset* in, int wait)
{
    return Send<CReqPtzRemovePreset>(d, ch, "ptz.removePreset", in, wait, nullptr);
}

int CReqPtzControl::PTZControl_SetViewRange(afk_device_s* d, int ch, tagPTZ_VIEW_RANGE_INFO* in, int wait)
{
    return Send<CReqPtzSetViewRange>(d, ch, "ptz.setViewRange", in, wait, "Failed to control ptz set view range.");
}

int CReqPtzControl::PTZControl_FocusAbsolutely(afk_device_s* d, int ch, tagPTZ_Focus_Absolutely* in, int wait)
{
    return Send<CReqPtzFocusAbsolutely>(d, ch, "ptz.focusAbsolutely", in, wait,
                                        "Failed to control ptz focus absolutely.");
}

int CReqPtzControl::PTZControl_SetPreset(afk_device_s* d, int ch, tagNET_PTZ_PRESET* in, int wait)
{
    return Send<CReqPtzSetPreset>(d, ch, "ptz.setPreset", in, wait, "Failed to set ptz preset list.");
}

int CReqPtzControl::PTZControl_GetStatus(afk_device_s* d, int ch, QX_PTZ_LOCATION_INFO* out, int wait)
{
    return Run(d, ch, "ptz.getStatus", out, wait, nullptr, [&](const tagReqPublicParam& h, uint32_t seq) {
        CReqPtzStatus req;
        req.SetRequestInfo(h);
        const int r = Exchange(d, req, seq, wait);
        // out is filled only after a successful exchange; on failure it keeps what the caller had
        // in it.
        if (r == 0) req.GetStatusResult(out);
        return r;
    });
}

int CReqPtzControl::PTZControl_GetPresetList(afk_device_s* d, int ch, tagNET_PTZ_PRESET_LIST* out, int wait)
{
    const int r = Run(d, ch, "ptz.getPresets", out, wait, "Failed to get ptz preset list.",
                      [&](const tagReqPublicParam& h, uint32_t seq) {
                          CReqPtzGetPreset req;
                          req.SetRequestInfo(h.nSessionID, h.nRequestID, h.nObjectID);
                          const int sent = Exchange(d, req, seq, wait);
                          // The result of reading the reply becomes the result of the whole call,
                          // so a reply that cannot be turned into a list also ends in Run's error
                          // log.
                          return sent == 0 ? req.GetPresetList(out) : sent;
                      });
    // A device that does not list the method has no presets to give.
    return r == -1 ? static_cast<int>(NET_UNSUPPORTED) : r;
}

// Does by hand what Run does for the others, because it works on a video-input object instead of a
// PTZ one. The first 32 bits of the caller's structure must not be zero; the null tests stand
// before that read.
int CReqPtzControl::PTZControl_FishEyeEptz(afk_device_s* d, int channel, void* in, int wait)
{
    if (d == nullptr || in == nullptr || *static_cast<const uint32_t*>(in) == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, device:%p, pstPTZControl:%p!",
                 static_cast<void*>(d), in);
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    tagPTZ_CONTROL_SET_FISHEYE_EPTZ copy{};
    // The size is set before the conversion, so the converter gets a destination that already
    // states it.
    copy.dwSize = sizeof copy;
    CReqDevVideoInFishEyeEptz::InterfaceParamConvert(static_cast<const tagPTZ_CONTROL_SET_FISHEYE_EPTZ*>(in), &copy);
    CReqDevVideoInFishEyeEptz eptz;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(d, eptz.m_method, wait)) return -1;
    // The channel's video-input object, made and ended by the matrix module.
    uint32_t object = 0;
    int r = m_pManager->MatrixFunMdl().VideoInputInstance(d, channel, object, wait);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90050002, "Failed to get ptz control instance.");
        return r;
    }
    uint32_t session = 0;
    d->get_info(d, DeviceInfo::SessionId, &session);
    // This request's id is its plain sequence number.
    const uint32_t seq = CManager::GetPacketSequence();
    eptz.SetRequestInfo(tagReqPublicParam{session, seq, object}, copy);
    r = Exchange(d, eptz, seq, wait);
    if (r != 0) CORE_LOG(kSource, SDKLOG_ERROR, r, "%s", "");
    // As in Run, the object is ended whether or not the request succeeded, and the request's
    // result is returned.
    m_pManager->MatrixFunMdl().VideoInputDestroy(d, object, wait);
    return r;
}

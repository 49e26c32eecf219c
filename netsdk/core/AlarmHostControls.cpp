// The alarm module's alarm-host controls, one table over the control types:
// arming (228 plain, 265 extended), bypass (255), sub-system activation (261)
// and the silent alarm (409). Passwords travel only as their digest and never
// reach the log. Also the alarm-host states the configuration module asks
// for: channel counts, the input-state word and the input list.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqAlarmHostStates.h"
#include "netsdk/requests/ReqHome.h"

namespace {

const char* const kAlarmHostSource = "AlarmDeal";
// Turns an unsigned SDK code into the int these methods return. A code with the top bit set comes
// out negative: 0x80000190 becomes -2147483248, which is why a plain `r < 0` is enough to
// recognise a refusal.
int hostCode(uint32_t c) { return static_cast<int>(c); }
// The device lists no input-slot query.
constexpr uint32_t NET_UNSUPPORTED_CHANNEL_COUNT = 0x80000190u;

// Reads the leading four-byte size field of a caller's record, which must have at least those four
// bytes readable. memcpy keeps the read independent of the pointer's alignment. A null pointer
// gives 0, so a zero test on the result refuses both a missing record and one whose size was left
// unset.
uint32_t hostSize(const void* param)
{
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    return size;
}

// A query on a fresh "alarm" object: the object is made, `request` is sent
// to it with the caller's copied record, `done` runs when the query
// succeeded, and the object ends whatever the result.
template <typename Request, typename Record, typename Done>
int onAlarmObject(CManager& manager, afk_device_s* device, Request& request, const Record& record, int waitMs,
                  Done done)
{
    CReqAlarmInstance instance;
    // Only a failed instance call ends the query; the object the answer
    // named (0 included) takes the request.
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made < 0) return made;
    // The parameters are drawn after the instance exchange because they carry the object id it
    // returned. The same `p` must fill the request and supply the id waited on below; a second
    // call for either would separate the two.
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, record);
    const int r = manager.MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    // `done` runs before the object is destroyed and for a result of exactly 0, so on a failed
    // query the caller's record and length stay as they were.
    if (r == 0) done();
    CReqAlarmDestroy destroy;
    // The outcome of the destroy exchange is dropped on purpose: the caller gets the query's own
    // result, and a failed clean-up does not turn an answered query into an error.
    qxcore::ObjectExchange(device, destroy, instance.m_object, waitMs);
    return r;
}

// One row of the control table: a control type and the member that carries it out. Handlers must
// share this exact signature to be listed; each casts the untyped parameter to its own record.
struct HostControl {
    int type;
    int (CAlarmDeal::*member)(afk_device_s*, void*, int);
};

}  // namespace

// Finds the handler by a linear search over the table and passes `param` on unchecked, since the
// handlers validate their own records. Type 261, for example, passes the first two rows and calls
// setAlarmSubSystemActiveStatus. A type found nowhere returns NET_UNSUPPORTED without any exchange
// with the device. A new control needs a row here and a member with the row's signature.
int CAlarmDeal::ControlAlarmHost(afk_device_s* device, int type, void* param, int waitMs)
{
    static const HostControl kControls[] = {
        {228, &CAlarmDeal::SetArmMode},
        {255, &CAlarmDeal::setBypassMode},
        {261, &CAlarmDeal::setAlarmSubSystemActiveStatus},
        {265, &CAlarmDeal::SetArmModeEx},
    };
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    // Handled apart from the table because SilentAlarmSet takes no parameter record and so does
    // not fit the row's member type; `param` is ignored for this type.
    if (type == NET_CTRL_SILENT_ALARM_SET) return SilentAlarmSet(device, waitMs);
    for (const HostControl& c : kControls)
        if (c.type == type) return (this->*c.member)(device, param, waitMs);
    return hostCode(NET_UNSUPPORTED);
}

// Arms or disarms with the plain record, which is read in place rather than converted by a
// declared size, so `param` must point to a complete __CTRL_ARM_DISARM_PARAM. The sequence is
// support check, object, request, destroy; each early return comes before an object exists, so
// there is nothing to release on those paths.
int CAlarmDeal::SetArmMode(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr) return hostCode(NET_ILLEGAL_PARAM);
    if (param == nullptr) return hostCode(NET_ILLEGAL_PARAM);
    const auto& arm = *static_cast<const __CTRL_ARM_DISARM_PARAM*>(param);
    CManager& manager = *m_pManager;
    CReqSetArmMode request;
    if (!manager.MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs)) return hostCode(NET_UNSUPPORTED);
    // The target query is made just when the caller names a device id; the short circuit spares
    // everyone else that extra question. With an id but no target support, the request is still
    // sent, with `withTarget` false.
    const bool withTarget =
        arm.szDevID != nullptr && qxcore::IsMethodSupportedTarget(device, request.m_method, waitMs);
    // The -1 stands where the sub-system control passes its channel number: this object is asked
    // for without a particular channel. An id of 0 means that no object was obtained.
    const uint32_t object = manager.DevNewConfig().GetInstance(device, "alarm.factory.instance", -1, waitMs);
    if (object == 0) {
        CORE_LOG(kAlarmHostSource, SDKLOG_ERROR, 0x90003001, "[OperateCommDevice] Get Instance Failed");
        return hostCode(NET_ERROR_GET_INSTANCE);
    }
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, arm, withTarget);
    const int r = manager.MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    // Destroyed whether or not the request succeeded. `r` is already stored, so the clean-up
    // cannot change what the caller sees.
    manager.DevNewConfig().DestroyInstance(device, "alarm.destroy", object, waitMs);
    return r;
}

// Works on a full-size local copy of the caller's record, so the code below can read every field
// even when the caller's record is shorter. The caller's own record is touched again just on a
// refusal, to hand back the output part.
int CAlarmDeal::SetArmModeEx(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr || param == nullptr) return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = static_cast<tagCTRL_ARM_DISARM_PARAM_EX*>(param);
    tagCTRL_ARM_DISARM_PARAM_EX copy{};
    // The outer record and both nested parts each carry their own size, and all three are set
    // before the conversion, which goes by the sizes the records declare.
    copy.dwSize = sizeof copy;
    copy.stuIn.dwSize = sizeof copy.stuIn;
    copy.stuOut.dwSize = sizeof copy.stuOut;
    CReqSetArmModeEx::InterfaceParamConvert(caller, &copy);
    CReqSetArmModeEx request;
    const bool withTarget = copy.stuIn.szDevID != nullptr &&
                            qxcore::IsMethodSupportedTarget(device, request.m_method, waitMs);
    CReqSetArmModeInstance instance;
    CReqSetArmModeDestroy destroy;
    // The request can be filled only when the parameters for its object are known, so the filling
    // is handed over as a function. It captures locals by reference, which is sound because they
    // outlive this call.
    const int r = qxcore::CallSequenceB(
        device, instance, destroy, request,
        [&](const tagReqPublicParam& p) { request.SetRequestInfo(p, copy.stuIn, withTarget); }, waitMs, nullptr);
    // What stood in the way reaches the caller only with a refusal.
    if (r < 0) {
        tagCTRL_ARM_DISARM_PARAM_EX result{};
        result.dwSize = sizeof result;
        result.stuIn.dwSize = sizeof result.stuIn;
        result.stuOut = *request.GetResult();
        // The output part goes back only when the caller's record holds all
        // of it: converted by its own size alone, it was read and written
        // past a shorter record.
        constexpr uint32_t kOutAt = offsetof(tagCTRL_ARM_DISARM_PARAM_EX, stuOut);
        // The first test makes sure the caller's record reaches the output part's size field
        // before that field is read. The sum is then taken in 64 bits so that it cannot wrap. If
        // the offset were 100 and the record 140 bytes, an output size of 40 would fit and 44
        // would not; 0xFFFFFFF0 would wrap to 84 in 32 bits and pass, but in 64 bits it is
        // refused.
        const uint32_t outer = caller->dwSize;
        if (outer >= kOutAt + 4 && static_cast<uint64_t>(kOutAt) + caller->stuOut.dwSize <= outer)
            CReqSetArmModeEx::InterfaceParamConvert(&result.stuOut, &caller->stuOut);
    }
    return r;
}

// Sets the bypass mode of the listed local and extended inputs. The record is checked in full
// before the device is asked anything, then the request goes to a fresh alarm object that is
// destroyed after the answer.
int CAlarmDeal::setBypassMode(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    if (param == nullptr || hostSize(param) == 0) return hostCode(NET_ILLEGAL_PARAM);
    // The copy starts zeroed, so any field the conversion leaves untouched reads as null or 0 and
    // meets the checks below in that state.
    tagNET_CTRL_SET_BYPASS copy{};
    copy.dwSize = sizeof copy;
    CReqAlarmSetBypassMode::InterfaceParamConvert(static_cast<const tagNET_CTRL_SET_BYPASS*>(param), &copy);
    // A count of 0 needs no array, but a positive one does. The password pointer must be present
    // even if the text is empty, and mode values of 0 or below are refused.
    if ((copy.nLocalCount > 0 && copy.pnLocal == nullptr) || (copy.nExtendedCount > 0 && copy.pnExtended == nullptr) ||
        copy.szDevPwd == nullptr || copy.emMode <= 0)
        return hostCode(NET_ILLEGAL_PARAM);
    CReqAlarmSetBypassMode request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    CReqAlarmInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made < 0) return made;
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, copy);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    CReqAlarmDestroy destroy;
    qxcore::ObjectExchange(device, destroy, instance.m_object, waitMs);  // whatever the result
    return r;
}

// Activates or deactivates a sub-system through an object made for that sub-system's channel.
// Support is checked first, so a device without the method is not asked to create an object.
int CAlarmDeal::setAlarmSubSystemActiveStatus(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    if (param == nullptr || hostSize(param) == 0) return hostCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE copy{};
    copy.dwSize = sizeof copy;
    CReqSubSystemActiveSet::InterfaceParamConvert(static_cast<const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE*>(param),
                                                  &copy);
    CReqSubSystemActiveSet request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    // The channel number picks the sub-system at creation, so the record has to be converted
    // before this call. The object serves this one request and is destroyed below.
    const uint32_t object =
        m_pManager->DevNewConfig().GetInstance(device, "alarmSubSystem.factory.instance", copy.nChannelId, waitMs);
    if (object == 0) {
        CORE_LOG(kAlarmHostSource, SDKLOG_ERROR, 0x90003001, "[getAlarmSubSystem] Get Instance Failed");
        // The code is stored as the last error as well as returned, unlike the same failure in
        // SetArmMode, which is logged and returned.
        CManager::SetLastError(NET_ERROR_GET_INSTANCE);
        return hostCode(NET_ERROR_GET_INSTANCE);
    }
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, copy);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    m_pManager->DevNewConfig().DestroyInstance(device, "alarmSubSystem.destroy", object, waitMs);
    return r;
}

// --- states the configuration module asks for ------------------------------------------

int CAlarmDeal::GetAlarmChannelCount(afk_device_s* device, tagNET_ALARM_CHANNEL_COUNT* counts, int waitMs)
{
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    if (counts == nullptr) return hostCode(NET_ILLEGAL_PARAM);
    // Cleared before the device is asked, so a failure leaves zeros and not whatever the caller
    // had there. It also gives the output counts their value when the output method is not listed.
    counts->nLocalAlarmIn = counts->nLocalAlarmOut = counts->nRemoteAlarmIn = counts->nRemoteAlarmOut = 0;
    CMatrixFunMdl& matrix = m_pManager->MatrixFunMdl();
    CReqAlarmGetAllInSlots in;
    // A missing input method is an error with its own code, while a missing output method further
    // down is not: the inputs alone count as an answer.
    if (!matrix.IsMethodSupported(device, in.m_method, waitMs)) return hostCode(NET_UNSUPPORTED_CHANNEL_COUNT);
    int r = qxcore::ObjectExchange(device, in, 0, waitMs);
    if (r < 0) return r;
    counts->nLocalAlarmIn = in.m_local;
    counts->nRemoteAlarmIn = in.m_remote;
    CReqAlarmGetAllOutSlots out;
    // Returns the input query's result, with the output counts still 0. A device with 8 local and
    // 2 remote inputs and no output method thus reports 8 and 2 for the inputs, 0 and 0 for the
    // outputs, and success.
    if (!matrix.IsMethodSupported(device, out.m_method, waitMs)) return r;
    r = qxcore::ObjectExchange(device, out, 0, waitMs);
    if (r >= 0) {
        counts->nLocalAlarmOut = out.m_local;
        counts->nRemoteAlarmOut = out.m_remote;
    }
    // From here the result is the output query's. If that query failed, its error is returned
    // although the input counts are already filled in.
    return r;
}

// --- the channel counts asked at login, without waiting -------------------------------------

namespace {

// One asynchronous count question: its kind (52 inputs, 53 outputs), the
// buffer its channel assembles the answer in and the slots it writes. Freed
// by its reply callback, which the channel calls exactly once: with the
// answer, or without data when the question timed out or the device went.
struct AlarmCountCall {
    ChannelKind kind = ChannelKind::AsyncQuery52;
    // The channel is given a raw pointer into this vector, so it must not be resized or moved from
    // once the channel is open.
    std::vector<unsigned char> reply;
    // This slot and the next are handed to the channel by address, which is why the call lives on
    // the heap and not in the function that opens the channel.
    int32_t replyLength = 0;
    int32_t result = 0;
};

constexpr uint32_t kAsyncCountWaitMs = 3000;  // the channel's own time-out
// The size told to the channel. The buffer itself is allocated 4 bytes larger and zero-filled, so
// zero bytes remain behind even a reply that fills the stated size.
constexpr int kAsyncCountReplySize = 32768;

// Stores the counts an answer carries in the device's kept alarm counts. An
// answer without the slot counts (or a refusal) tells nothing and keeps
// nothing, so a later count query asks the device.
void keepAnsweredCounts(afk_device_s* device, ChannelKind kind, const std::string& text)
{
    const bool inputs = kind == ChannelKind::AsyncQuery52;
    NetSDK::Json::Value reply;
    if (device == nullptr || !NetSDK::Json::Reader().parse(text, reply, false)) return;
    // Lookups go through a const reference because the non-const operator[] of a JSON value
    // inserts a missing key, while the const one yields a null value that the type test then turns
    // away.
    const NetSDK::Json::Value& answer = reply;
    if (answer["params"][inputs ? "inputs" : "outputs"].type() != NetSDK::Json::objectValue) return;
    // The text is decoded a second time by the request class, which knows how to draw local and
    // remote counts from the slots. The parse above serves just to tell a real answer from a
    // refusal.
    CReqAlarmGetSlots request(inputs);
    if (request.Deserialize(text.c_str(), static_cast<int>(text.size())) != 0) return;
    AFK_ALARM_CHANNEL kept{};
    // The record holds both questions' counts, so it is read, changed in part and written back.
    // Slots 0 and 2 are local and remote inputs, 1 and 3 local and remote outputs. An input answer
    // of 8 and 2 turns {0, 4, 0, 1} into {8, 4, 2, 1}; without the read, the output counts would
    // be reset to 0.
    device->get_info(device, DeviceInfo::AlarmCounts, &kept);
    kept.counts[inputs ? 0 : 1] = request.m_local;
    kept.counts[inputs ? 2 : 3] = request.m_remote;
    device->set_info(device, DeviceInfo::AlarmCounts, &kept);
}

// Takes ownership of the call at once, so it is freed on every return path. A reply without data
// stores nothing and still returns 0. The text is built from the given length, so the data needs
// no terminator.
int GetAlarmChCountAsyncCB(afk_channel_s* channel, unsigned char* data, unsigned int length, void*, void* user)
{
    std::unique_ptr<AlarmCountCall> call(static_cast<AlarmCountCall*>(user));
    if (call == nullptr) return -1;
    if (data != nullptr && channel != nullptr && channel->get_device != nullptr)
        keepAnsweredCounts(channel->get_device(channel), call->kind,
                           std::string(reinterpret_cast<const char*>(data), length));
    return 0;
}

}  // namespace

// Sends two independent questions, inputs then outputs, and returns without their answers. Each
// has its own call, buffer and channel, and the replies may come in either order because each
// writes just its own two slots. The return value 0 means that the loop was completed, not that a
// question was sent or answered.
int CAlarmDeal::GetAlarmChannelCountAsyn(afk_device_s* device)
{
    if (device == nullptr) {
        CORE_LOG(kAlarmHostSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return hostCode(NET_INVALID_HANDLE);
    }
    for (const ChannelKind kind : {ChannelKind::AsyncQuery52, ChannelKind::AsyncQuery53}) {
        std::unique_ptr<AlarmCountCall> call(new (std::nothrow) AlarmCountCall);
        if (call != nullptr) {
            try {
                // The nothrow new above covers the call itself, but the vector reports lack of
                // memory by throwing. The catch turns that into a null call, so both cases end in
                // the one check below.
                call->reply.assign(kAsyncCountReplySize + 4, 0);
            } catch (const std::bad_alloc&) {
                call.reset();
            }
        }
        if (call == nullptr) {
            CORE_LOG(kAlarmHostSource, SDKLOG_ERROR, 0x90000002,
                     kind == ChannelKind::AsyncQuery52 ? "Failed to NEW memory" : "Failed to new memory");
            // Ends the whole method. If this is the second pass, the input question already under
            // way is unaffected, since its channel holds its own call.
            return hostCode(NET_SYSTEM_ERROR);
        }
        call->kind = kind;
        const tagReqPublicParam header = qxcore::GetReqPublicParam(device, 0, kind);
        CReqAlarmGetSlots request(kind == ChannelKind::AsyncQuery52);
        request.SetRequestInfo(header);
        int length = 0;
        std::unique_ptr<char[]> text(request.Serialize(length));
        // A question that cannot be serialised is skipped, and the other kind is still tried. The
        // call is freed here by its unique_ptr.
        if (text == nullptr) continue;
        // Two lifetimes meet in this block. The block and the JSON text end with this pass of the
        // loop, while the user data, receive buffer, length slot and result slot belong to the
        // call, which stays until the reply callback.
        afk_json_channel_param block{};
        block.fun = GetAlarmChCountAsyncCB;
        block.userdata = call.get();
        block.requestId = header.nRequestID >> 8;
        block.jsonText = text.get();
        block.jsonLength = length;
        block.kind = kind;
        block.recvBuf = call->reply.data();
        block.recvBufSize = kAsyncCountReplySize;
        block.lengthSlot = &call->replyLength;
        block.prevIndex = -1;
        block.resultSlot = &call->result;
        block.timeoutMs = kAsyncCountWaitMs;
        // The channel lives on until it is answered or times out; its
        // callback then frees the call.
        int error = 0;
        // Ownership passes to the callback when the channel was opened; otherwise the unique_ptr
        // frees the call at the end of the pass. release() merely gives up the pointer without
        // touching the call, so it does no harm if the callback has already run and freed it. A
        // channel that fails to open does not change the return value.
        if (device->open_channel(device, kind, &block, &error) != nullptr) call.release();
    }
    return 0;
}

int CAlarmDeal::GetAlarmInState(afk_device_s* device, uint32_t* state, int waitMs)
{
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    if (state == nullptr) return hostCode(NET_ILLEGAL_PARAM);
    CReqAlarmGetInState request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    const int r = qxcore::ObjectExchange(device, request, 0, waitMs);
    // Written on success only; after a failure the caller's word keeps its earlier value.
    if (r >= 0) *state = request.m_state;
    return r;
}

int CAlarmDeal::GetAlarmInChannels(afk_device_s* device, char* buffer, int length, int* entries, int waitMs)
{
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    // The first element's declared size serves as the distance between elements for the whole
    // array, so the caller has to set it before the call. The sizes of later elements are not
    // consulted.
    const uint32_t stride = hostSize(buffer);
    if (buffer == nullptr || length < 4 || stride == 0) return hostCode(NET_ILLEGAL_PARAM);
    CReqGetAlarmInChannels request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    const int r = qxcore::ObjectExchange(device, request, 0, waitMs);
    if (r < 0) return r;
    // Whole elements of the caller's stride only, each with room for its
    // size field (see ParamConvert::ElementsWithin).
    const std::size_t fit = ParamConvert::ElementsWithin(static_cast<uint64_t>(length), stride);
    // Bounded by both the room and the answer. A buffer of 100 bytes with a stride of 40 holds 2
    // whole elements; if the device lists 5 channels, 2 are written and the last 20 bytes stay
    // untouched.
    const std::size_t n = std::min(fit, request.m_channels.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto* to = reinterpret_cast<tagNET_ALARM_IN_CHANNEL*>(buffer + i * stride);
        // Each element is copied at the stride's size: copied by its own
        // size, a later element declaring more than the stride was written
        // over the next ones and, the last one, past the caller's buffer.
        std::memcpy(to, &stride, sizeof stride);
        CReqGetAlarmInChannels::InterfaceParamConvert(&request.m_channels[i], to);
    }
    // Gives the number of elements written, not the number the device listed. A result equal to
    // the buffer's capacity may therefore mean that there were more channels.
    if (entries != nullptr) *entries = static_cast<int>(n);
    return r;
}

// --- states by type ----------------------------------------------------------------------

int CAlarmDeal::QueryAlarmHostState(afk_device_s* device, int type, void* buffer, int length, int* outLength,
                                    int waitMs)
{
    // A row of the state table, like HostControl but for queries: the members take a byte buffer
    // with its length and report the length used.
    struct HostState {
        int type;
        int (CAlarmDeal::*member)(afk_device_s*, char*, int, int*, int);
    };
    static const HostState kStates[] = {
        {339, &CAlarmDeal::getChannelsState},
        {340, &CAlarmDeal::getAlarmKeyboardCount},
        {341, &CAlarmDeal::getExAlarmChannels},
        {342, &CAlarmDeal::getBypassMode},
        {343, &CAlarmDeal::getActivatedDefenceArea},
        {5472, &CAlarmDeal::getAnalogAlarmChannels},
        {5474, &CAlarmDeal::getAlarmChannels},
        {5475, &CAlarmDeal::getAlarmSubSystemActiveStatus},
    };
    if (device == nullptr) return hostCode(NET_INVALID_HANDLE);
    // Kept out of the table because GetAnalogAlarmData has no outLength parameter. For this type
    // `outLength` is left as the caller had it.
    if (type == 5486) return GetAnalogAlarmData(device, static_cast<char*>(buffer), length, waitMs);
    // The buffer goes on unchecked, null included; each handler tests it against its own
    // structure. A type in no row is refused with NET_UNSUPPORTED.
    for (const HostState& s : kStates)
        if (s.type == type) return (this->*s.member)(device, static_cast<char*>(buffer), length, outLength, waitMs);
    return hostCode(NET_UNSUPPORTED);
}

namespace {

// The arrays a channel-state kind needs: a capacity of at least 1 and the
// array (both arrays for the extension channels).
bool channelArraysPresent(const tagNET_CLIENT_ALARM_CHANNELS_STATE& s)
{
    // Kind 0 asks for all five groups and needs every array; kinds 1 to 5 need their own group
    // alone. Kind 4 with a count of 16 and a state array but no index array is refused, while
    // missing bell arrays do not matter to it.
    const int kind = s.emType;
    // The default for `b` is a non-null dummy that is compared but not dereferenced. It lets the
    // groups with a single array pass the second pointer test.
    auto has = [](int32_t count, const void* a, const void* b = reinterpret_cast<const void*>(1)) {
        return count >= 1 && a != nullptr && b != nullptr;
    };
    if ((kind == 0 || kind == 1) && !has(s.nAlarmInCount, s.pbAlarmInState)) return false;
    if ((kind == 0 || kind == 2) && !has(s.nAlarmOutCount, s.pbAlarmOutState)) return false;
    if ((kind == 0 || kind == 3) && !has(s.nAlarmBellCount, s.pbAlarmBellState)) return false;
    if ((kind == 0 || kind == 4) && !has(s.nExAlarmInCount, s.pbExAlarmInState, s.pnExAlarmInIndex)) return false;
    if ((kind == 0 || kind == 5) && !has(s.nExAlarmOutCount, s.pbExAlarmOutState, s.pnExAlarmOutIndex)) return false;
    // A kind outside 0 to 5, such as -1 or 7, matches none of the tests above and is turned away
    // here.
    return kind >= 0 && kind <= 5;
}

}  // namespace

int CAlarmDeal::getChannelsState(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    const uint32_t size = hostSize(buffer);
    // The order matters: a negative length is caught by `length < 4` before the cast, where -1
    // would become 4294967295 and let any declared size through.
    if (buffer == nullptr || length < 4 || size == 0 || size > static_cast<uint32_t>(length))
        return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_CLIENT_ALARM_CHANNELS_STATE*>(buffer);
    CReqAlarmGetChannelsState request;
    tagNET_CLIENT_ALARM_CHANNELS_STATE copy{};
    copy.dwSize = sizeof copy;
    CReqAlarmGetChannelsState::InterfaceParamConvert(caller, &copy);
    // Checked on the converted copy and before any exchange, so a request with missing arrays
    // costs the device nothing.
    if (!channelArraysPresent(copy)) return hostCode(NET_ILLEGAL_PARAM);
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    CReqAlarmInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made != 0) return made;
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, copy);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r == 0) CReqAlarmGetChannelsState::InterfaceParamConvert(&request.m_state, caller);
    // Reports the size the caller declared, and does so after a failed query too. The return
    // value, not this length, tells whether the states were filled in.
    if (outLength != nullptr) *outLength = static_cast<int>(size);
    CReqAlarmDestroy destroy;
    qxcore::ObjectExchange(device, destroy, instance.m_object, waitMs);  // whatever the result
    return r;
}

int CAlarmDeal::getAlarmKeyboardCount(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    // The whole caller's structure is read and written: it must fit the buffer.
    const uint32_t size = hostSize(buffer);
    if (buffer == nullptr || length < 4 || size == 0 || size > static_cast<uint32_t>(length))
        return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_ALARMKEYBOARD_COUNT*>(buffer);
    CReqGetDeviceCount request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, 0)) return hostCode(NET_UNSUPPORTED);
    // The device count has its own kind of object with its own create and destroy requests, so
    // onAlarmObject, which is tied to the alarm object, cannot serve here.
    CReqGetDeviceCountInstance instance;
    const int made = qxcore::ObjectExchange(device, instance, 0, waitMs);
    if (made != 0) return made;
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, kAlarmKeyboardQuery);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r == 0) {
        // Record and length are written together on a result of 0; after a failure both stay as
        // the caller left them.
        CReqGetDeviceCount::InterfaceParamConvert(&request.m_count, caller);
        if (outLength != nullptr) *outLength = static_cast<int>(size);
    }
    CReqGetDeviceCountDestroy destroy;
    qxcore::ObjectExchange(device, destroy, instance.m_object, waitMs);  // whatever the result
    return r;
}

int CAlarmDeal::getExAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    // The caller's structure is read and written up to its size: it must fit.
    const uint32_t size = hostSize(buffer);
    // The buffer must have room for the whole current structure, even if the caller declares a
    // smaller size in it. The cast of sizeof to int keeps the comparison signed, so a negative
    // length fails here and not after the unsigned cast.
    if (buffer == nullptr || length < static_cast<int>(sizeof(tagNET_EXALARMCHANNELS)) || size == 0 ||
        size > static_cast<uint32_t>(length))
        return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_EXALARMCHANNELS*>(buffer);
    tagNET_EXALARMCHANNELS copy{};
    copy.dwSize = sizeof copy;
    CReqExAlarmChannels::InterfaceParamConvert(caller, &copy);
    // An array may be absent when its count is 0, so a caller can ask for just the extension
    // inputs or just the outputs.
    if ((copy.nExAlarmInCount > 0 && copy.pstuExAlarmInInfo == nullptr) ||
        (copy.nExAlarmOutCount > 0 && copy.pstuExAlarmOutInfo == nullptr))
        return hostCode(NET_ILLEGAL_PARAM);
    CReqExAlarmChannels request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    // onAlarmObject runs the function before it returns, so capturing the request and the caller's
    // pointers by reference is sound. The decoded channels are converted into the caller's own
    // record, not into the copy that was sent.
    return onAlarmObject(*m_pManager, device, request, copy, waitMs, [&] {
        CReqExAlarmChannels::InterfaceParamConvert(&request.m_channels, caller);
        if (outLength != nullptr) *outLength = static_cast<int>(sizeof(tagNET_EXALARMCHANNELS));
    });
}

int CAlarmDeal::getBypassMode(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    const uint32_t size = hostSize(buffer);
    if (buffer == nullptr || length < static_cast<int>(sizeof(tagNET_DEVSTATE_GET_BYPASS)) || size == 0 ||
        size > static_cast<uint32_t>(length))
        return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_DEVSTATE_GET_BYPASS*>(buffer);
    tagNET_DEVSTATE_GET_BYPASS copy{};
    copy.dwSize = sizeof copy;
    CReqAlarmGetBypassMode::InterfaceParamConvert(caller, &copy);
    // Each group needs two arrays here, the input numbers to ask about and the place for their
    // modes. A positive count with either one missing is refused before the device is contacted.
    if ((copy.nLocalCount > 0 && (copy.pnLocal == nullptr || copy.pemLocalMode == nullptr)) ||
        (copy.nExtendedCount > 0 && (copy.pnExtended == nullptr || copy.pemExtendedMode == nullptr)))
        return hostCode(NET_ILLEGAL_PARAM);
    CReqAlarmGetBypassMode request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    return onAlarmObject(*m_pManager, device, request, copy, waitMs, [&] {
        // The length is the full structure's size, not the size the caller declared, and is set
        // just when the query returned 0.
        if (outLength != nullptr) *outLength = static_cast<int>(sizeof(tagNET_DEVSTATE_GET_BYPASS));
    });
}

int CAlarmDeal::getActivatedDefenceArea(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    const uint32_t size = hostSize(buffer);
    if (buffer == nullptr || length < static_cast<int>(sizeof(tagNET_ACTIVATEDEFENCEAREA)) || size == 0 ||
        size > static_cast<uint32_t>(length))
        return hostCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<tagNET_ACTIVATEDEFENCEAREA*>(buffer);
    tagNET_ACTIVATEDEFENCEAREA copy{};
    copy.dwSize = sizeof copy;
    CReqAlarmGetActivateDefenceArea::InterfaceParamConvert(caller, &copy);
    // Local and extension inputs are judged separately: a positive count needs its array, and a
    // group with count 0 may leave it null.
    if ((copy.nAlarmInCount > 0 && copy.pstuAlarmInDefenceAreaInfo == nullptr) ||
        (copy.nExAlarmInCount > 0 && copy.pstuExAlarmInDefenceAreaInfo == nullptr))
        return hostCode(NET_ILLEGAL_PARAM);
    CReqAlarmGetActivateDefenceArea request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return hostCode(NET_UNSUPPORTED);
    return onAlarmObject(*m_pManager, device, request, copy, waitMs, [&] {
        // The conversion goes by the caller's declared size, which the checks at the top have
        // already held to the buffer's length.
        CReqAlarmGetActivateDefenceArea::InterfaceParamConvert(&request.m_areas, caller);
        if (outLength != nullptr) *outLength = static_cast<int>(sizeof(tagNET_ACTIVATEDEFENCEAREA));
    });
}

// The JSON channel's calls beyond the answers: closing (detach and destroy
// calls of subscriptions), pausing a picture transfer, the time-out of
// asynchronous queries and the follow-up calls of file finding, file reading,
// video synopsis and sub-connection authentication.
#include <cstddef>
#include <cstring>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

const char* const kSource = "dvrdevice/dvrjsonchannel";

using Value = NetSDK::Json::Value;

// How the packet id of a message is chosen.
enum PacketId { Fresh, RequestId };

// Members of a detach or destroy call; `object` says whether "object" goes
// into the message, the params by kind.
struct Step {
    // A null name ends the row: a kind with a single call leaves its second step zero-initialised,
    // and channel_close stops there.
    const char* method;
    // Chooses only the packet's id. The JSON "id" member comes from a new sequence number in both
    // cases.
    PacketId packetId;
};
// The array bound matches the limit of 2 in channel_close's loop, so a kind that needs a third
// call needs both changed.
struct DetachRow {
    ChannelKind kind;
    Step steps[2];
};

using K = ChannelKind;
// Steps are sent in the order written, the detach before the destroy. channel_close stops at the
// first row of its kind, so a second row for the same kind would have no effect. A kind without a
// row closes without sending a message from this table.
constexpr DetachRow kDetach[] = {
    {K::TrafficFlowAttach, {{"trafficFlowStat.detach", Fresh}}},
    {K::VideoDiagnosisAttach, {{"videoDiagnosisServer.detach", RequestId}}},
    {K::FileReader, {{"mediaFileReader.detach", Fresh}, {"mediaFileReader.destroy", Fresh}}},
    {K::EventAttach, {{"eventManager.detach", Fresh}}},
    {K::PositionAttach, {{"PositionManager.detachUniformInfo", Fresh}}},
    {K::CanAttach, {{"CAN.detach", Fresh}, {"CAN.destroy", Fresh}}},
    {K::VideoAnalyseStateAttach, {{"devVideoAnalyse.detachState", RequestId}}},
    {K::AnalogAlarmAttach, {{"AnalogAlarm.detach", RequestId}, {"AnalogAlarm.destroy", Fresh}}},
    {K::MissionCenterAttach, {{"MissionCenter.detach", Fresh}}},
    {K::DevCommAttach, {{"devComm.detach", Fresh}, {"devComm.destroy", Fresh}}},
    {K::RecordUpdaterAttach, {{"RecordUpdater.detach", Fresh}, {"RecordUpdater.destroy", Fresh}}},
    {K::ScadaAttach, {{"SCADA.detach", Fresh}}},
    {K::ParkingRecordAttach, {{"ParkingControl.detachRecord", RequestId}, {"ParkingControl.destroy", Fresh}}},
    {K::ParkingInfoAttach, {{"ParkingControl.detachParkInfo", Fresh}}},
    {K::FaceFindStateAttach, {{"faceRecognitionServer.detachFindState", Fresh}}},
};

}  // namespace

// Overwrites "id" and "session" on every call, so a caller can change the method of a message and
// send it again. The id keeps the kind in its low byte and the sequence above it: kind 0x12 with
// sequence 3 gives 0x312. Only the low 24 bits of the sequence survive the shift.
void CDvrJsonChannel::sendComposed(Value& message, ChannelKind kind, uint32_t packetId, uint32_t sequence)
{
    message["id"] = static_cast<NetSDK::Json::UInt>((static_cast<uint32_t>(kind) & 0xFF) | (sequence << 8));
    message["session"] = static_cast<NetSDK::Json::UInt>(session());
    std::string text = NetSDK::Json::FastWriter().write(message);
    // The send result is not passed on, so callers go on with their next step even when the
    // message did not go out. The -1 means that no extra id is sent.
    sendJsonPacket_dvr2(m_pDevice, kind, packetId, text.c_str(), static_cast<int>(text.size()), nullptr, 0, -1);
}

// Works in a fixed order: deliveries end first, then the closing messages go out, then the channel
// leaves the device, and the sub-connection closes last. The result is 1 in every case, also when
// nothing had to be sent.
int CDvrJsonChannel::channel_close()
{
    // Waits for a delivery in progress; none touches the caller's memory
    // after this.
    Retire();
    // objectId() gives 0 when the record has no object slot, so the messages below then carry
    // object 0.
    const uint32_t O = objectId();
    const uint32_t P = m_param.procId;
    const uint32_t D = m_param.sid;
    const uint32_t S = session();
    if (m_type == K::LoadPicture) {
        // The request itself, with the method changed.
        Value message;
        NetSDK::Json::Reader reader;
        // Uses the length kept from the request, because answers overwrite the one in the record.
        // strnlen also stops at an earlier NUL, so the parser sees the shorter of the two. A
        // request that does not parse to an object sends no detach, and the rest of the close
        // still runs.
        if (m_param.jsonText != nullptr && m_requestLength > 0 &&
            reader.parse(m_param.jsonText, m_param.jsonText + ::strnlen(m_param.jsonText, m_requestLength),
                         message, false) &&
            message.isObject()) {
            message["method"] = "snapManager.detachFileProc";
            // One sequence number serves both the JSON id and, through packetIdOf, the packet id.
            uint32_t s = static_cast<uint32_t>(GetPacketSequence());
            sendComposed(message, m_type, packetIdOf(s), s);
        }
    } else {
        for (const DetachRow& row : kDetach) {
            if (row.kind != m_type) continue;
            Value message;
            // The message lives across both steps, so the second call inherits "object" from the
            // first. For CanAttach this gives CAN.detach and then CAN.destroy with the same
            // object. FileReader's destroy also keeps the params of its detach; the other kinds
            // have theirs replaced by null.
            for (int i = 0; i < 2 && row.steps[i].method != nullptr; ++i) {
                const Step& step = row.steps[i];
                if (i == 0) {
                    switch (m_type) {
                    case K::TrafficFlowAttach:
                        // The code text travels as the only element of an array, not as a plain
                        // string.
                        message["params"]["codes"].subscript(0) = m_param.codeText;
                        break;
                    case K::VideoDiagnosisAttach:
                        message["object"] = 0;
                        message["params"]["object"] = 0;
                        message["params"]["proc"] = 0;
                        break;
                    case K::FileReader:
                    case K::VideoAnalyseStateAttach:
                        message["object"] = O;
                        message["params"]["object"] = O;
                        break;
                    case K::EventAttach:
                        message["object"] = 0;
                        message["params"]["codes"] = "All";
                        break;
                    case K::PositionAttach:
                        message["object"] = O;
                        message["params"]["object"] = O;
                        // This kind passes the session id as "proc", while the kinds below that
                        // send "proc" take it from the record's procId.
                        message["params"]["proc"] = S;
                        break;
                    case K::CanAttach:
                        message["object"] = O;
                        // A default Value is null, so the member is written as "params":null and
                        // not left out.
                        message["params"] = Value();
                        break;
                    case K::AnalogAlarmAttach:
                    case K::RecordUpdaterAttach:
                    case K::ParkingRecordAttach:
                        message["object"] = O;
                        message["params"]["proc"] = P;
                        break;
                    case K::MissionCenterAttach:
                        message["object"] = O;
                        message["params"]["proc"] = P;
                        message["params"]["SID"] = D;
                        break;
                    case K::DevCommAttach:
                    case K::ScadaAttach:
                    case K::ParkingInfoAttach:
                        message["object"] = O;
                        message["params"]["SID"] = D;
                        break;
                    case K::FaceFindStateAttach:
                        message["object"] = O;
                        message["params"]["proc"] = P;
                        break;
                    default: break;
                    }
                } else if (m_type != K::FileReader) {
                    message["params"] = Value();  // destroy calls carry no params
                }
                message["method"] = step.method;
                uint32_t s = static_cast<uint32_t>(GetPacketSequence());
                // RequestId reuses the opening request's packet id, while the sequence, and with
                // it the JSON id, is still new.
                sendComposed(message, m_type, step.packetId == RequestId ? m_param.requestId : packetIdOf(s), s);
            }
            break;
        }
    }
    m_pDevice->device_remove_channel(this);
    CloseSubConn(m_param.conn, m_pSubSocket);
    return 1;
}

// Only a picture transfer can be paused; the other kinds report 1 without sending. The request id
// serves as "proc", as the packet id and as the sequence, so pause and resume name the same
// transfer as the request.
int CDvrJsonChannel::channel_pause(bool pause)
{
    if (m_type != K::LoadPicture) return 1;
    Value message;
    message["method"] = pause ? "snapManager.pauseFileProc" : "snapManager.resumeFileProc";
    message["params"]["proc"] = m_param.requestId;
    sendComposed(message, m_type, m_param.requestId, m_param.requestId);
    return 1;
}

// The byte behind data works both ways. On entry a nonzero value forces the time-out at once; on
// return 1 says that this call ended the query, and 0 that it did not. The return value is -1 for
// a null pointer and 0 otherwise.
int CDvrJsonChannel::channel_get_info(ChannelInfo type, void* data)
{
    if (type != ChannelInfo::TimedOut) return 0;
    if (data == nullptr) return -1;
    auto* flag = static_cast<uint8_t*>(data);
    if (!IsAsyncQueryKind(m_type)) {
        *flag = 0;
        return 0;
    }
    const bool forced = *flag != 0;
    // The limit itself counts as expired: with a time-out of 3000 ms and an opening at tick 1000,
    // tick 3999 is still in time and tick 4000 is not.
    if (!forced && GetTickCountEx() - m_openTick < m_param.timeoutMs) {
        *flag = 0;
        return 0;
    }
    *flag = 0;
    // The callback pointer is tested, used and cleared under this one lock, so a delivery and a
    // time-out cannot both end the query. A second time-out call finds the pointer null and leaves
    // the flag at 0. The callback below runs with the lock held.
    QXTools::CReadWriteMutexLock lock(m_csCallback, true, true);
    if (m_param.fun == nullptr) return 0;
    *flag = 1;
    // The query ends here: later answers find the channel retired.
    m_retired = true;
    if (m_type == K::AsyncQuery) {
        // The reply record of the request channels: result -1, this channel,
        // and the 16 bytes of the answer callback in the context's second
        // half and the spare word.
        static_assert(offsetof(afk_reply_info_s, spare) == offsetof(afk_reply_info_s, context) + 16);
        afk_reply_info_s reply{};
        reply.result = -1;
        reply.channel = static_cast<afk_channel_s*>(this);
        // A forced end leaves these 16 bytes zero; only a real time-out asks the device for its
        // answer callback.
        if (!forced) {
            unsigned char info22[16] = {};
            m_pDevice->device_get_info(DeviceInfo::AnswerCallback, info22);
            // The copy starts 8 bytes into context and runs 8 bytes past its 16, into spare. The
            // static_assert above guarantees that the two members are adjacent; without that the
            // copy would land in some other member.
            std::memcpy(reinterpret_cast<unsigned char*>(&reply) + offsetof(afk_reply_info_s, context) + 8, info22,
                        sizeof info22);
        }
        // The reply lives on this stack frame, so the callback must copy what it wants to keep.
        // The -1 in the pointer argument tells the callback that this is no answer from the
        // device.
        m_param.fun(this, reinterpret_cast<unsigned char*>(&reply), sizeof reply, reinterpret_cast<void*>(-1),
                    m_param.userdata);
    } else {
        // The other asynchronous kinds get no reply record, only the -1 marker with null data and
        // length 0.
        m_param.fun(this, nullptr, 0, reinterpret_cast<void*>(-1), m_param.userdata);
    }
    // Cleared after the call, so that the caller's function runs at most once for a time-out.
    m_param.fun = nullptr;
    return 0;
}

// Returns 1 only when Authenticate has created its sub-connection. Every other outcome is 0,
// including types not handled here and missing input, so 0 does not tell success from a call that
// did nothing.
int CDvrJsonChannel::channel_set_info(ChannelInfo type, void* data)
{
    const uint32_t O = objectId();
    // For file finding the record's sid is the finder's id, which the FileFinder case stores. It
    // has to be set before FindNextFile or EndRemoteQuery, as both name the finder by it.
    const uint32_t F = m_param.sid;
    switch (type) {
    case ChannelInfo::FindNextFile: {
        Value message;
        message["object"] = F;
        message["method"] = m_param.severalFiles != 0 ? "mediaFileFind.findNextFiles" : "mediaFileFind.findNextFile";
        message["params"]["this"] = F;
        message["params"]["object"] = F;
        message["params"]["count"] = 32;
        // Follow-up calls reuse the request id as packet id and sequence, so they carry the ids of
        // this channel's request and not those of a new one.
        sendComposed(message, m_type, m_param.requestId, m_param.requestId);
        return 0;
    }
    case ChannelInfo::CancelQuery: {
        // Same order as in channel_close: deliveries end before the device forgets the channel, so
        // no callback can follow the removal.
        Retire();
        m_pDevice->RemoveAsynQueryChannel(this);
        return 0;
    }
    case ChannelInfo::EndRemoteQuery: {
        // The finder is closed before it is destroyed. Both calls share one message: "object"
        // stays, the method changes, and the destroy gets null params. Kinds other than the two
        // handled here send nothing.
        if (m_type == K::AsyncFileFind) {
            Value message;
            message["params"]["this"] = F;
            message["params"]["object"] = F;
            message["method"] = "mediaFileFind.close";
            message["object"] = F;
            sendComposed(message, m_type, m_param.requestId, m_param.requestId);
            message["method"] = "mediaFileFind.destroy";
            message["params"] = Value();
            sendComposed(message, m_type, m_param.requestId, m_param.requestId);
        } else if (m_type == K::AsyncQuery) {
            Value message;
            message["object"] = O;
            message["method"] = "devComm.destroy";
            message["params"] = Value();
            sendComposed(message, m_type, m_param.requestId, m_param.requestId);
        }
        return 0;
    }
    case ChannelInfo::DetachSynopsisObject:
    case ChannelInfo::DetachSynopsisState: {
        const bool object = type == ChannelInfo::DetachSynopsisObject;
        auto* list = static_cast<afk_task_id_list*>(data);
        Value message;
        // detachObject always carries "object", as 0 when the record has no slot for it.
        // detachState leaves the member out in that case.
        if (object || m_param.objectId != nullptr) message["object"] = O;
        message["method"] = object ? "videoSynopsisServer.detachObject" : "videoSynopsisServer.detachState";
        Value& ids = message["params"]["taskID"];
        // Made an array before the loop, so that a null or empty list is sent as [] and not as
        // null.
        ids = Value(NetSDK::Json::arrayValue);
        for (int i = 0; list != nullptr && list->ids != nullptr && i < list->count; ++i) ids.subscript(i) = list->ids[i];
        // The detach travels with the kind of the same number.
        sendComposed(message, object ? K::SynopsisDetachObject : K::SynopsisDetachState, m_param.requestId,
                     m_param.requestId);
        return 0;
    }
    case ChannelInfo::StartFileReading: {
        auto* info = static_cast<afk_file_reading_info*>(data);
        if (info == nullptr) return 0;
        // A list pointer without a positive count is treated like no list at all. This decides
        // both the stop call and which start call is used in mode 0.
        const bool noPaths = info->filePaths == nullptr || info->pathCount <= 0;
        if (noPaths) {
            // Without a path list the reader is told to stop before the new start is sent. This
            // also happens in mode 1, where the conditions say what to read.
            Value stop;
            stop["method"] = "mediaFileReader.stop";
            stop["object"] = O;
            stop["params"] = Value();
            sendComposed(stop, m_type, m_param.requestId, m_param.requestId);
        }
        Value message;
        message["object"] = O;
        // Mode 1 reads by search conditions. Mode 0 reads one file by name when there is no path
        // list, and otherwise the listed paths.
        if (info->mode == 1) {
            message["method"] = "mediaFileReader.startEx2";
            Value& list = message["params"]["info"];
            list = Value(NetSDK::Json::arrayValue);
            for (int i = 0; info->conditions != nullptr && i < info->conditionCount; ++i) {
                DvrJson::PacketSearchInfo(list.subscript(i), &info->conditions[i]);
            }
            message["params"]["options"] = Value();
        } else if (info->mode == 0 && noPaths) {
            message["method"] = "mediaFileReader.start";
            SetJsonString(message["params"]["fileName"], info->fileName != nullptr ? info->fileName : "", true);
        } else if (info->mode == 0) {
            message["method"] = "mediaFileReader.startEx";
            Value& list = message["params"]["filePaths"];
            list = Value(NetSDK::Json::arrayValue);
            for (int i = 0; i < info->pathCount; ++i) {
                // A null path becomes an empty string, so the later paths keep their positions in
                // the array.
                SetJsonString(list.subscript(i), info->filePaths[i] != nullptr ? info->filePaths[i] : "", true);
            }
        }
        sendComposed(message, m_type, m_param.requestId, m_param.requestId);
        return 0;
    }
    case ChannelInfo::Authenticate: {
        // Builds the packet by hand instead of through sendComposed, because the message must
        // travel as the first packet of a new sub-connection and not over the device's own
        // connection.
        auto* auth = static_cast<afk_json_auth_info*>(data);
        if (auth == nullptr || auth->authText == nullptr) return 0;
        m_param.conn.nConnectID = 0xFF0000;
        Value message;
        message["id"] = static_cast<NetSDK::Json::UInt>((static_cast<uint32_t>(m_type) & 0xFF) | (m_param.requestId << 8));
        message["object"] = O;
        message["method"] = "mediaFileReader.auth";
        message["params"]["authInfo"] = auth->authText;
        message["session"] = session();
        std::string text = NetSDK::Json::FastWriter().write(message);
        // The packet must fit its 512-byte buffer: a longer message is refused.
        unsigned char packet[512] = {};
        // The text is copied behind a 32-byte header, which leaves 480 bytes: a text of 480 still
        // passes and one of 481 is refused before anything is copied or connected.
        if (text.size() > sizeof packet - DvrPacket::kHeaderSize) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Authentication message too long: %d",
                    static_cast<int>(text.size()));
            return 0;
        }
        packet[0] = DvrPacket::Cmd::Json;
        DvrPacket::SetU32(packet + 4, static_cast<uint32_t>(text.size()));
        DvrPacket::SetU32(packet + 8, (static_cast<uint32_t>(m_type) & 0xFF) | (m_param.requestId << 8));
        // Offsets 4 and 16 hold the same length because the whole JSON text fits into this packet.
        // No closing NUL is counted here, unlike in sendJsonPacket_dvr2.
        DvrPacket::SetU32(packet + 16, static_cast<uint32_t>(text.size()));
        DvrPacket::SetU32(packet + 24, session());
        std::memcpy(packet + 32, text.data(), text.size());
        afk_connect_param_t conn{};
        // conn is zeroed and the copy stops one byte short of the field, so a long address is cut
        // but still terminated.
        std::strncpy(conn.szDevIp, m_pDevice->Ip(), sizeof conn.szDevIp - 1);
        conn.nDevPort = auth->devicePort;
        conn.nConnTimeout = auth->connectTimeoutMs;
        conn.nTryTimes = auth->connectAttempts;
        conn.nRecvBufSize = static_cast<uint32_t>(auth->recvBufSize);
        conn.nAckWait = auth->answerWaitMs;
        conn.engine = auth->engine;
        conn.nConnectID = 0xFF0000;
        conn.nConnType = ConnectionKind::Tcp;
        conn.userdata = this;
        // Must equal the id in the JSON text and the header word at offset 8. The three are
        // composed separately, so a change to one has to be made in all.
        conn.nExpectJsonId = (static_cast<uint32_t>(m_type) & 0xFF) | (m_param.requestId << 8);
        conn.firstPacket = packet;
        conn.firstPacketLength = static_cast<int32_t>(text.size() + 32);
        m_param.conn = conn;
        // The packet is a local array. The record outlives this call, so its copy of the
        // parameters must not keep a pointer to it; the rest stays for CloseSubConn at close.
        m_param.conn.firstPacket = nullptr;
        m_param.conn.firstPacketLength = 0;
        m_pSubSocket = m_pDevice->CreateSubConn(&conn);
        return m_pSubSocket != nullptr ? 1 : 0;
    }
    case ChannelInfo::SendText: {
        // Sends the caller's text as it is: no id or session is added, and it goes out under the
        // kind JsonText. The length is only an upper limit, since strnlen stops at a NUL: "{}"
        // with length 100 sends 2 bytes of text.
        auto* t = static_cast<afk_json_text*>(data);
        if (t == nullptr || t->text == nullptr || t->length < 0) return 0;
        sendJsonPacket_dvr2(m_pDevice, K::JsonText, m_param.requestId, t->text,
                            static_cast<int>(::strnlen(t->text, static_cast<std::size_t>(t->length))), nullptr, 0, -1);
        return 0;
    }
    case ChannelInfo::FileFinder:
        if (data != nullptr) m_param.sid = *static_cast<uint32_t*>(data);
        return 0;
    default: return 0;
    }
}

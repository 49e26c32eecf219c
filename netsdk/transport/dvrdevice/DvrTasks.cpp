// The device tasks: the re-login after the main connection came back, the
// recovery of level-6 streams whose sub-connection dropped, the JSON
// acknowledgements, and the asynchronous login. Each call is one step: at
// most one packet sent or one event tested without waiting.
#include <ctime>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <new>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrDispatch.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SharedSettings.h"

namespace {

const char* const kSource = "dvrdevice";

// Each re-login step takes one copy of these, so a change made meanwhile applies from the next
// step on.
SharedSettings<DvrTaskSettings> g_settings;

using R = ReloginState;
using L = LoginTaskState;

// The system information kinds the asynchronous login asks for.
constexpr uint8_t kInfoAlarmCounts = 1;
constexpr uint8_t kInfoSerial = 7;
constexpr uint8_t kInfoDisks = 2;

// The engine error of a refusal: the device's reason plus 1.
LoginError refusal(int code) { return static_cast<LoginError>(code + 1); }

using Lock = QXTools::CReadWriteMutexLock;

// A wait of 0 only tests the event. The callers reset it themselves once they have seen the
// answer.
bool eventSet(COSEvent& e) { return WaitForSingleObjectEx(e, 0) == 0; }

// Parses the challenge of a login answer.
bool readChallenge(unsigned char* answer, int length, device_cloudlog_param& challenge)
{
    // Everything but the challenge is read into locals and dropped, so nothing of the device's
    // state changes here.
    afk_dvrdevice_info info{};
    int code = 0, version = 0, bit3 = 0, byte1 = 0, byte20 = 0, third = 0;
    unsigned char byte23 = 0;
    authorization_info auth{};
    // Cleared first, so that an answer without a challenge leaves the realm empty and the test
    // below fails.
    std::memset(&challenge, 0, sizeof challenge);
    return parse_login_respond(answer, length, info, &code, &version, &bit3, &byte1, &byte20, &third, &auth, &byte23,
                               &challenge) == 1 &&
           challenge.szRealm[0] != 0;
}

}  // namespace

DvrTaskSettings GetDvrTaskSettings() { return g_settings.get(); }

void SetDvrTaskSettings(const DvrTaskSettings& settings) { g_settings.set(settings); }

// Read afresh at each call, so a changed login wait also applies to an answer already being waited
// for.
unsigned CDvrDevice::AnswerWaitMs()
{
    afk_connect_param_t p{};
    device_get_info(DeviceInfo::LoginParameters, &p);
    return static_cast<unsigned>(p.nLoginWait);
}

// Login packet of the tasks: mode 1 enciphered, 0 plain, 8 digest (the
// password argument then is the digest).
void CDvrDevice::SendTaskLogin(int mode, const char* password)
{
    // One clock reading serves both the stored login time and the packet, so the two agree.
    const int now = static_cast<int>(std::time(nullptr));
    int32_t t = now;
    device_set_info(DeviceInfo::LastLoginTime, &t);
    unsigned char packet[kLoginPacketBufferSize] = {};
    unsigned int body = 0;
    if (mode == 1) {
        char eu[9] = {};
        char ep[9] = {};
        DvrEncipherCredential(m_szUser, eu);
        DvrEncipherCredential(m_szPassword, ep);
        build_login_packet(packet, eu, ep, m_nSpecCap, m_szLoginExtra, &body, now, 0, m_nLoginArg, 0, 1, -1, -1);
        // The enciphered password does not stay on the stack; the packet that holds a copy is
        // wiped at the end as well.
        std::memset(ep, 0, sizeof ep);
    } else {
        build_login_packet(packet, m_szUser, password, m_nSpecCap, m_szLoginExtra, &body, now, 0, m_nLoginArg, 0, mode,
                           -1, -1);
    }
    if (m_pMainSocket != nullptr) {
        // The old answer, its event and its length are cleared before the write. Cleared after it,
        // a quick answer to this very login could be wiped and the task would run into its
        // timeout.
        m_pMainSocket->ClearLoginAnswer();
        ResetEventEx(m_pMainSocket->m_replyEvent);
        m_pMainSocket->m_replyLen = 0;
        m_pMainSocket->WriteData(reinterpret_cast<char*>(packet), static_cast<int>(32 + body));
    }
    // In mode 0 the packet contains the password in plain form, so the buffer is wiped whether or
    // not it was sent.
    std::memset(packet, 0, sizeof packet);
}

// Copies the answer out of the socket, because later states still read m_taskAnswer when the
// socket may already hold something else. Length 0 means nothing has come yet. The main socket
// must exist.
bool CDvrDevice::TakeTaskLoginAnswer()
{
    m_taskAnswerLength = m_pMainSocket->CopyLoginAnswer(m_taskAnswer);
    if (m_taskAnswerLength == 0) return false;
    ResetEventEx(m_pMainSocket->m_replyEvent);
    return true;
}

// A null channel with purpose 0 stands for the device as a whole; the recovery of single streams
// passes the channel and its purpose.
void CDvrDevice::ReportRestored(void* channel, int purpose)
{
    if (m_pfnDisConnect != nullptr) m_pfnDisConnect(this, channel, 1, m_szIp, m_nPort, purpose, m_pUserData);
}

// ---------------------------------------------------------------------------
// Re-login

int CDvrDevice::ExecuteAllTask()
{
    // Steps the re-login while m_nConnState is not 0. After an accepted login, levels below 6
    // bring back each sub-connection and then ask for the streams again; level 6 and above only
    // mark the streams and leave them to ExecuteDynamicTask, which goes on from the same
    // m_nReloginState.
    if (m_pMainSocket == nullptr || m_nConnState.load() == 0) return 0;
    const DvrTaskSettings settings = GetDvrTaskSettings();
    const unsigned now = GetTickCountEx();
    switch (m_nReloginState.load()) {
    case R::SendLogin:
        // The enciphered login when the first login ended with the digest
        // (which follows it when the device asks again), else the plain one;
        // the password goes in clear only when the application allows it, and
        // the enciphered login is sent instead.
        if (m_byInfo78 == 1 || !GetDvrLoginSettings().allowClearTextRetry) {
            SendTaskLogin(1, nullptr);
        } else {
            SendTaskLogin(0, m_szPassword);
        }
        m_dwReloginSendTime = now;
        m_nReloginState = R::AwaitLogin;
        return 0;
    case R::AwaitLogin:
        if (!TakeTaskLoginAnswer()) {
            const unsigned wait = AnswerWaitMs();
            // The unsigned difference stays right when the tick counter wraps: sent at 0xFFFFFF00
            // and tested at 0x100, it is 0x200, or 512 ms.
            if (now - m_dwReloginSendTime >= wait) {
                SDK_LOG(kSource, SDKLOG_ERROR, 0x90010014, "Reconnect device timeout(%d)", static_cast<int>(wait));
                m_nReloginState = R::SendLogin;
                m_pMainSocket->CloseSubConn();
                // With the state at 0 the next calls return at the top, so the login is sent again
                // only after something has set the connection state anew.
                m_nConnState = 0;
            }
            return 0;
        }
        m_nReloginState = R::ReadLogin;
        [[fallthrough]];
    case R::ReadLogin: {
        const unsigned char* a = m_taskAnswer;
        // Byte 8 is 0 for an accepted login; otherwise byte 9 holds the reason.
        if (a[8] != 0) {
            const int code = a[9];
            // The digest challenge is answered also when the first login did
            // not end with it: the enciphered login sent in place of the
            // clear-text one may draw it, and leaving it unanswered started
            // the re-login over for ever.
            if (code == static_cast<int>(LoginRefusal::DigestChallenge)) {
                device_cloudlog_param challenge{};
                if (!readChallenge(m_taskAnswer, m_taskAnswerLength, challenge)) {
                    int32_t failure = code + 1;
                    RaiseEvent(DeviceEvent::LoginFailure, &failure);
                    int32_t zero = 0;
                    device_set_info(DeviceInfo::ConnectionState, &zero);
                    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010015, "Failed to parse login response in reconnect fun.");
                    return 0;
                }
                char digest[65] = {};
                DvrDigestCredential(m_szUser, m_szPassword, challenge.szRealm, challenge.szRandom, digest);
                // The digest login is awaited in the same state as the first one, with a fresh
                // send time, so it gets the full wait.
                SendTaskLogin(8, digest);
                std::memset(digest, 0, sizeof digest);
                m_dwReloginSendTime = now;
                m_nReloginState = R::AwaitLogin;
                return 0;
            }
            if (code == static_cast<int>(LoginRefusal::Password) ||
                code == static_cast<int>(LoginRefusal::UserOrPassword)) {
                // Reported, and the re-login of this device stops for good.
                int32_t failure = code + 1;
                RaiseEvent(DeviceEvent::LoginFailure, &failure);
                int32_t zero = 0;
                device_set_info(DeviceInfo::ConnectionState, &zero);
                int32_t one = 1;
                device_set_info(DeviceInfo::Busy, &one);
                SDK_LOG(kSource, SDKLOG_INFO, 0, "Test, login return password error, set flag 1");
                return 0;
            }
            // Other refusals do not end the re-login: m_nConnState is untouched, and the next step
            // sends the login again.
            m_nReloginState = R::SendLogin;
            return 0;
        }
        m_pMainSocket->m_loginGateOpen = true;
        int32_t n57 = 0;
        device_get_info(DeviceInfo::ReloginCount, &n57);
        // Keeps the count within 1 to 254: 253 becomes 254, while 254 gives 255 % 255 = 0 and is
        // set to 1. Zero is not stored.
        n57 = (n57 + 1) % 255;
        if (n57 == 0) n57 = 1;
        m_plain[57] = n57;
        {
            // What was learned before the connection dropped is forgotten on each accepted
            // re-login. The lock's second argument is true where a container is changed and false
            // where it is only walked.
            Lock l1(m_csServiceMethods, true);
            m_mapServiceMethods.clear();
        }
        {
            Lock l2(m_csConfigMembers, true);
            m_lstConfigMembers.clear();
        }
        uint32_t session = DvrPacket::GetU32(a + 16);
        device_set_info(DeviceInfo::SessionId, &session);
        if (m_nProtocolVersion.load() < 6) {
            {
                // The sub-connections are closed together and then brought back one per step, from
                // the front. An empty list gives null, which sends AnnounceSubConn straight on to
                // RestartStreams.
                Lock l(m_csSubConn, false);
                for (CTcpSocket* s : m_lstTcpSubConn) s->CloseSubConn();
                m_pReloginSocket = m_lstTcpSubConn.empty() ? nullptr : m_lstTcpSubConn.front();
            }
            m_dwSubConnectStart = now;
            m_nReloginState = R::AnnounceSubConn;
            // Goes on in the same call. The lock above has its own block because AnnounceSubConn
            // takes m_csSubConn again.
            return ExecuteAllTask();
        }
        // Ends this task's part; ExecuteDynamicTask refuses to work while the state is 1.
        m_nConnState = 0;
        {
            Lock l(m_lists[gMedia].lock, false);
            // The mark makes ExecuteDynamicTask pick up a stream even when its sub-connection
            // still counts as online, since the new session has not been asked for it.
            for (CDvrChannel* c : m_lists[gMedia].items) static_cast<CDvrMediaChannel*>(c)->SetRestart(true);
        }
        {
            Lock l(m_lists[gDownload].lock, false);
            for (CDvrChannel* c : m_lists[gDownload].items) static_cast<CDvrDownLoadChannel*>(c)->SetRestart(true);
        }
        ReportRestored(nullptr, 0);
        m_nReloginState = R::FindStream;
        return 0;
    }
    case R::AnnounceSubConn: {
        Lock l(m_csSubConn, false);
        for (;;) {
            if (m_pReloginSocket == nullptr) {
                m_nReloginState = R::RestartStreams;
                break;
            }
            // The lock was released between steps, so the remembered socket may have left the
            // list. It is looked up by address before it is used, and the walk starts over from
            // the front if it is gone.
            bool present = false;
            for (CTcpSocket* s : m_lstTcpSubConn) present = present || s == m_pReloginSocket;
            if (!present) {
                m_pReloginSocket = m_lstTcpSubConn.empty() ? nullptr : m_lstTcpSubConn.front();
                continue;
            }
            // Moves to the socket after the current one, or to null at the end, and restarts the
            // clock so that each sub-connection has its own full wait.
            auto next = [&] {
                auto it = m_lstTcpSubConn.begin();
                while (it != m_lstTcpSubConn.end() && *it != m_pReloginSocket) ++it;
                if (it != m_lstTcpSubConn.end()) ++it;
                m_pReloginSocket = it == m_lstTcpSubConn.end() ? nullptr : *it;
                m_dwSubConnectStart = GetTickCountEx();
            };
            // Any result but 1 means not connected yet; the step ends and the same socket is tried
            // again at the next call.
            if (m_pReloginSocket->ConnectSubConn(nullptr, 0) != 1) {
                // A sub-connection that does not come back within the wait
                // is skipped; the re-login goes on with the next one. Waiting
                // for it without limit kept every later sub-connection and
                // every stream of the device from being restarted.
                if (GetTickCountEx() - m_dwSubConnectStart >= settings.subConnectWaitMs) {
                    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010014, "Reconnect sub connection timeout(%d)",
                            static_cast<int>(settings.subConnectWaitMs));
                    next();
                }
                return 0;
            }
            CTcpSocket* s = m_pReloginSocket;
            s->m_loginGateOpen = true;
            SendSubConnAnnounce(s, s->m_connectionId);
            // Byte 9 of the kept login answer decides whether this device answers an announcement.
            // If it does not, the walk moves on without waiting.
            if (m_taskAnswer[9] == 8) {
                m_dwReloginSendTime = GetTickCountEx();
                m_nReloginState = R::AwaitSubConn;
            } else {
                next();
            }
            return 0;
        }
        // Only the break above, with no socket left, leads here. The lock is still held during the
        // call, so RestartStreams takes the channel list locks inside m_csSubConn; code that takes
        // both must keep that order.
        if (m_nReloginState.load() != R::RestartStreams) return 0;
        return ExecuteAllTask();
    }
    case R::AwaitSubConn: {
        {
            Lock l(m_csSubConn, false);
            if (m_pReloginSocket != nullptr) {
                const bool answered = eventSet(m_pReloginSocket->m_replyEvent);
                const unsigned wait = AnswerWaitMs();
                // Before the wait is over the step simply ends. After it the timeout is logged and
                // the walk goes on as if the answer had come, so one silent sub-connection does
                // not hold up the others.
                if (!answered && now - m_dwReloginSendTime < wait) return 0;
                if (!answered) {
                    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010014, "Reconnect sub connection timeout(%d)",
                            static_cast<int>(wait));
                }
                ResetEventEx(m_pReloginSocket->m_replyEvent);
                auto it = m_lstTcpSubConn.begin();
                while (it != m_lstTcpSubConn.end() && *it != m_pReloginSocket) ++it;
                if (it != m_lstTcpSubConn.end()) ++it;
                m_pReloginSocket = it == m_lstTcpSubConn.end() ? nullptr : *it;
                m_dwSubConnectStart = now;
                m_nReloginState = R::AnnounceSubConn;
            } else {
                m_nReloginState = R::RestartStreams;
            }
        }
        // The lock is released by now; AnnounceSubConn takes the same one.
        return ExecuteAllTask();
    }
    case R::RestartStreams: {
        {
            // Each live and preview stream is asked for again from the record kept in its channel,
            // so the application does not have to open it anew.
            Lock l(m_lists[gMedia].lock, false);
            for (CDvrChannel* c : m_lists[gMedia].items) {
                const afk_media_channel_param_s& r = static_cast<CDvrMediaChannel*>(c)->Record();
                sendMonitor_comm(this, r.no, r.subtype, true, r.conn.nConnType, r.conn.nConnectID, r.conn.szLocalIp,
                                 r.conn.nLocalPort);
            }
        }
        {
            Lock l(m_lists[gPreview].lock, false);
            for (CDvrChannel* c : m_lists[gPreview].items) {
                auto* pc = static_cast<CDvrPreviewChannel*>(c);
                int split = 0, sub = 0;
                pc->GetPreviewType(&split, &sub);
                const afk_preview_channel_param_s& r = pc->Record();
                sendPreview_comm(this, split, sub, true, r.conn.nConnType, r.conn.nConnectID, r.conn.szLocalIp,
                                 r.conn.nLocalPort);
            }
        }
        // The state goes back to SendLogin, ready for the next drop, and the restored report comes
        // after all requests have been sent.
        m_nConnState = 0;
        m_nReloginState = R::SendLogin;
        ReportRestored(nullptr, 0);
        return 0;
    }
    // The states of the stream recovery also land here when the connection state is not 0; nothing
    // is changed.
    default:
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010016, "Unknow state type:%d", static_cast<int>(m_nReloginState.load()));
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Stream recovery on level 6

int CDvrDevice::ExecuteDynamicTask()
{
    // Recovers one stream at a time: choose it, close its sub-connection, connect and announce it
    // again, await the answer, repeat the stream's request, then look for the next. It returns 2
    // when a stream has just been chosen, 3 while m_byInfo42 is awaited, and 0 otherwise.
    if (m_pMainSocket == nullptr) return 0;
    if (m_nConnState.load() == 0 && !m_pMainSocket->GetIsOnline()) {
        SDK_LOG(kSource, SDKLOG_DEBUG, 0x90000001, "Invalid param");
        return 0;
    }
    // State 1 belongs to ExecuteAllTask. Both tasks step the same m_nReloginState, so they must
    // not run at the same time.
    if (m_nConnState.load() == 1) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    if (m_nSpecCap == 2 || m_nSpecCap == 3 || m_nSpecCap == 4) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Not support speccap:%d", m_nSpecCap);
        return 0;
    }
    if (m_nLinkCount.load() <= 0) {
        SDK_LOG(kSource, SDKLOG_DEBUG, 0x90000001, "Invalid param");
        return 0;
    }
    // Carries the chosen stream from step to step. It lives in a shared block and is copied whole
    // under m_csBlocks, so a half-written record is not seen.
    afk_dynamic_record rec{};
    auto readRecord = [&] {
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(&rec, m_blocks[DeviceInfo::DynamicRecord].data(), sizeof rec);
    };
    auto writeRecord = [&] {
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(m_blocks[DeviceInfo::DynamicRecord].data(), &rec, sizeof rec);
    };
    // The caller must hold m_csSubConn. Addresses are compared but not followed, so a socket that
    // no longer exists does no harm here.
    auto subPresent = [&](void* s) {
        for (CTcpSocket* t : m_lstTcpSubConn) {
            if (t == s) return true;
        }
        return false;
    };
    const unsigned now = GetTickCountEx();
    switch (m_nReloginState.load()) {
    case R::FindStream: {
        CDvrChannel* found = nullptr;
        void* sub = nullptr;
        int purpose = 0;
        int id = 0;
        // The first stream of a list whose sub-connection was lost or that
        // must be started again.
        auto findStream = [&](ChannelList& list, auto asStream) {
            Lock l(list.lock, false);
            for (CDvrChannel* c : list.items) {
                auto* stream = asStream(c);
                auto* s = static_cast<CTcpSocket*>(stream->GetSubSocket());
                // A stream without a sub-connection is passed over. One that is online is still
                // chosen when the re-login marked it for restart.
                if (s != nullptr && (!s->GetIsOnline() || stream->NeedsRestart())) {
                    found = c;
                    sub = s;
                    // Purpose and id are read while the list lock is held. After that this task
                    // only compares the channel's address and does not follow it.
                    purpose = c->GetPurpose();
                    id = c->GetConnectionId();
                    return;
                }
            }
        };
        findStream(m_lists[gMedia], [](CDvrChannel* c) { return static_cast<CDvrMediaChannel*>(c); });
        // Downloads are searched only when no live stream needs recovery, so live streams come
        // first.
        if (found == nullptr) {
            findStream(m_lists[gDownload], [](CDvrChannel* c) { return static_cast<CDvrDownLoadChannel*>(c); });
        }
        if (found == nullptr) return 0;
        // Read before it is changed, because writeRecord stores the whole record and would
        // otherwise overwrite the fields not set here.
        readRecord();
        rec.connectionId = id;
        rec.purpose = purpose;
        rec.channel = found;
        rec.subConnection = sub;
        writeRecord();
        // Cleared before the state moves on, so that CloseStream waits for a signal given for this
        // stream and not for an earlier one.
        m_byInfo42 = 0;
        m_nReloginState = R::CloseStream;
        return 2;
    }
    case R::CloseStream: {
        // Nothing happens until m_byInfo42 is set from outside this task. The new connection id
        // must be in the record by then, since the states that follow use it and none of them
        // writes it.
        if (m_byInfo42.load() == 0) return 3;
        readRecord();
        // FindStream stores only a non-null socket, so null means the record was changed since;
        // the search starts again.
        if (rec.subConnection == nullptr) {
            m_byInfo42 = 0;
            m_nReloginState = R::FindStream;
            return 0;
        }
        {
            Lock l(m_csSubConn, false);
            // The stream may have been closed between steps and its socket taken out of the list,
            // in which case there is nothing left to recover.
            if (!subPresent(rec.subConnection)) {
                m_byInfo42 = 0;
                m_nReloginState = R::FindStream;
                return 0;
            }
            static_cast<CTcpSocket*>(rec.subConnection)->CloseSubConn();
        }
        m_nReloginState = R::ConnectStream;
        [[fallthrough]];
    }
    case R::ConnectStream: {
        readRecord();
        Lock l(m_csSubConn, false);
        if (!subPresent(rec.subConnection)) {
            m_byInfo42 = 0;
            m_nReloginState = R::FindStream;
            return 0;
        }
        auto* s = static_cast<CTcpSocket*>(rec.subConnection);
        if (s->ConnectSubConn(nullptr, 0) != 1) return 0;
        s->m_loginGateOpen = true;
        char text[512];
        // The id is cut to its low 24 bits: 0x1234567 is sent as 0x234567. Even with the longest
        // numbers the text stays well below 512 bytes, so n is its true length and can serve for
        // the copy.
        int n = std::snprintf(text, sizeof text,
                              "TransactionID:0\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network."
                              "ControlConnection.AckSubChannel\r\nSessionID:%d\r\nConnectionID:%d\r\n\r\n",
                              static_cast<int>(m_nSessionId.load()), rec.newConnectionId & 0xFFFFFF);
        unsigned char packet[32 + sizeof text] = {};
        packet[0] = DvrPacket::Cmd::TextProtocol;
        DvrPacket::SetExtLength(packet, static_cast<uint32_t>(n));
        std::memcpy(packet + 32, text, static_cast<std::size_t>(n));
        // Reset before the write, so that an answer arriving at once is not lost and an older one
        // is not taken for it.
        ResetEventEx(s->m_replyEvent);
        s->WriteData(reinterpret_cast<char*>(packet), 32 + n);
        m_dwReloginSendTime = now;
        m_nReloginState = R::AwaitStreamAck;
        return 0;
    }
    case R::AwaitStreamAck: {
        readRecord();
        {
            Lock l(m_csSubConn, false);
            if (!subPresent(rec.subConnection)) {
                m_byInfo42 = 0;
                m_nReloginState = R::FindStream;
                return 0;
            }
            auto* s = static_cast<CTcpSocket*>(rec.subConnection);
            if (!eventSet(s->m_replyEvent)) {
                if (now - m_dwReloginSendTime >= AnswerWaitMs()) {
                    // Gives up this attempt only. The restart mark is still set if it was before,
                    // so FindStream can choose the same stream again.
                    m_byInfo42 = 0;
                    m_nReloginState = R::FindStream;
                }
                return 0;
            }
            ResetEventEx(s->m_replyEvent);
        }
        m_nReloginState = R::RestartStream;
        [[fallthrough]];
    }
    case R::RestartStream: {
        readRecord();
        // Purposes 3 and 4 are looked up among the downloads and 1 among the live streams; other
        // values send nothing and return to the search.
        if (rec.purpose == 3 || rec.purpose == 4) {
            Lock l(m_lists[gDownload].lock, false);
            for (CDvrChannel* c : m_lists[gDownload].items) {
                // The channel is used only if it is still in the list. One closed meanwhile
                // matches nothing and no request is sent.
                if (c != rec.channel) continue;
                auto* dl = static_cast<CDvrDownLoadChannel*>(c);
                const afk_download_channel_param_s& p = dl->Record();
                sendDownload_dvr2(this, &p.file, true, p.isTime, p.conn.nConnectID, p.start, p.requestWord,
                                  p.offLength, p.requestWord2, p.ip, p.direction);
                if (rec.purpose == 3) {
                    // Purpose 3 also repeats its play speed. The new connection id is put into a
                    // copy, so the speed kept in the channel is unchanged.
                    afk_playspeed_control_param_s speed = dl->Speed();
                    speed.connectionId = rec.newConnectionId;
                    sendPlaySpeed_control_dvr2(this, &speed);
                }
                // Cleared only after the request has gone out; left set, the mark would make
                // FindStream choose this stream again and again.
                dl->SetRestart(false);
                ReportRestored(c, 3);
                break;
            }
        } else if (rec.purpose == 1) {
            Lock l(m_lists[gMedia].lock, false);
            for (CDvrChannel* c : m_lists[gMedia].items) {
                if (c != rec.channel) continue;
                auto* m = static_cast<CDvrMediaChannel*>(c);
                const afk_media_channel_param_s& r = m->Record();
                sendMonitor_comm(this, r.no, r.subtype, true, r.conn.nConnType, r.conn.nConnectID, r.conn.szLocalIp,
                                 r.conn.nLocalPort);
                m->SetRestart(false);
                ReportRestored(c, 1);
                break;
            }
        }
        m_byInfo42 = 0;
        m_nReloginState = R::FindStream;
        return 0;
    }
    default:
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010016, "Invalid task type:%d", static_cast<int>(m_nReloginState.load()));
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Acknowledgements

namespace {
// Shared by the two acknowledgements below, which differ only in channel kind, method name and the
// key of the id. It returns 1 when the packet could be sent and 0 otherwise, also for a null
// argument.
int affirm(CDvrDevice* d, ChannelKind kind, const char* method, const char* member, const afk_positionmanager_affirm_info* info)
{
    if (d == nullptr || info == nullptr) return 0;
    // Cut to 24 bits to leave room for the channel kind in the low byte of the message id.
    const uint32_t id = static_cast<uint32_t>(GetPacketSequence()) & 0xFFFFFF;
    NetSDK::Json::Value v;
    v["object"] = info->object;
    v["method"] = method;
    v["params"][member] = info->id;
    // The sequence sits above the kind: sequence 0x123 with a kind of 5 would give 0x12305. A kind
    // above 255 would run into the sequence.
    v["id"] = static_cast<NetSDK::Json::UInt>((id << 8) | static_cast<uint32_t>(kind));
    v["session"] = d->SessionId();
    std::string text = NetSDK::Json::FastWriter().write(v);
    return sendJsonPacket_dvr2(d, kind, id, text.c_str(), static_cast<int>(text.size()), nullptr, 0, -1) >= 0 ? 1 : 0;
}
}  // namespace

int CDvrDevice::PositionManagerAffirm(afk_positionmanager_affirm_info* info)
{
    return affirm(this, ChannelKind::PositionAttach, "PositionManager.affirmUniformInfoList", "infoListID", info);
}

int CDvrDevice::EventManagerAffirm(afk_positionmanager_affirm_info* info)
{
    return affirm(this, ChannelKind::EventAttach, "eventManager.receipt", "eventID", info);
}

// ---------------------------------------------------------------------------
// Asynchronous login

int CDvrDevice::ExecuteLoginTask()
{
    // One step of the login. It returns -1 while there is more to do, 1 when m_stuLoginResult is
    // final, for success and failure alike, -2 when the device asks for the other protocol, and 0
    // when there is no main socket or its connection is down.
    if (m_pMainSocket == nullptr) return 0;
    afk_connect_param_t lp{};
    device_get_info(DeviceInfo::LoginParameters, &lp);
    lp.szDevIp[sizeof lp.szDevIp - 1] = '\0';
    const unsigned wait = static_cast<unsigned>(lp.nLoginWait);
    afk_login_result& r = m_stuLoginResult;
    // Publishes the result under m_csBlocks. Since r is the member itself, values gathered in
    // earlier steps go out with it, and on success failureCode is left as it was.
    auto finish = [&](LoginError failure) {
        r.success = failure == LoginError::None ? 1 : 0;
        if (failure != LoginError::None) r.failureCode = failure;
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(m_blocks[DeviceInfo::LoginResult].data(), &r, sizeof r);
        return 1;
    };
    // Relies on the order of the enumeration: the states from SendLogin on need a live connection,
    // the two before it are there to make one.
    if (m_nLoginState >= L::SendLogin && !m_pMainSocket->GetIsOnline()) return 0;
    const unsigned now = GetTickCountEx();
    switch (m_nLoginState) {
    case L::Connect:
        m_pMainSocket->CloseSubConn();
        m_dwLoginTime = now;
        m_nLoginState = L::AwaitConnect;
        [[fallthrough]];
    case L::AwaitConnect:
        // Tried once per step until the connect timeout, counted from the Connect state, has
        // passed.
        if (m_pMainSocket->ConnectSubConn(lp.szDevIp, lp.nDevPort) != 1) {
            if (now - m_dwLoginTime >= static_cast<unsigned>(lp.nConnTimeout)) return finish(LoginError::NoConnection);
            return -1;
        }
        m_nLoginState = L::SendLogin;
        // The callbacks and options are in place before SendLogin puts the first packet on the
        // line.
        m_pMainSocket->SetIsReConn(m_byAutoReconnect.load());
        m_pMainSocket->SetIsDetectDisconn(1);
        m_pMainSocket->SetCallBack(OnDisconnect, OnReConnect, OnOtherPacket, OnReceivePacket, this);
        m_pMainSocket->SetTcpNoDelay(true);
        return -1;
    case L::SendLogin:
        SendTaskLogin(1, nullptr);
        m_dwLoginTime = now;
        m_nLoginState = L::AwaitLogin;
        return -1;
    case L::AwaitLogin:
    case L::AwaitRetry:
        if (!TakeTaskLoginAnswer()) {
            if (now - m_dwLoginTime >= wait) return finish(LoginError::TimedOut);
            return -1;
        }
        // The first answer may lead to a second login, but the answer to that one goes to
        // ReadAnswer, where a refusal is final. So at most two logins are sent.
        if (m_nLoginState == L::AwaitRetry) {
            m_nLoginState = L::ReadAnswer;
            return ExecuteLoginTask();
        }
        m_nLoginState = L::ReadRefusal;
        [[fallthrough]];
    case L::ReadRefusal: {
        const unsigned char* a = m_taskAnswer;
        if (a[8] == 0) {
            m_nLoginState = L::ReadAnswer;
            return -1;
        }
        const int code = a[9];
        if (code == static_cast<int>(LoginRefusal::OtherProtocol)) {
            // Bytes 21 and 22 carry the port for the other protocol. The result is published as a
            // failure, but -2 is returned in place of finish's 1 so that the caller can tell this
            // case apart.
            r.thirdPort = DvrPacket::GetU16(a + 21);
            finish(refusal(code));
            return -2;
        }
        if (code == static_cast<int>(LoginRefusal::DigestChallenge)) {
            device_cloudlog_param challenge{};
            if (!readChallenge(m_taskAnswer, m_taskAnswerLength, challenge)) {
                SDK_LOG(kSource, SDKLOG_ERROR, 0x90010015, "Failed to parse login response in reconnect fun.");
                return finish(LoginError::Unreadable);
            }
            char digest[65] = {};
            DvrDigestCredential(m_szUser, m_szPassword, challenge.szRealm, challenge.szRandom, digest);
            SendTaskLogin(8, digest);
            std::memset(digest, 0, sizeof digest);
            // Remembered for ExecuteAllTask, which then starts a later re-login with the
            // enciphered login again.
            m_byInfo78 = 1;
        } else if (GetDvrLoginSettings().allowClearTextRetry) {
            SendTaskLogin(0, m_szPassword);
            m_byInfo78 = 0;
        } else {
            // The password travels in clear only when the application allows it.
            r.byte29 = a[29];
            return finish(refusal(code));
        }
        m_dwLoginTime = now;
        m_nLoginState = L::AwaitRetry;
        return -1;
    }
    case L::ReadAnswer: {
        const unsigned char* a = m_taskAnswer;
        if (a[8] != 0) {
            r.byte29 = a[29];
            if (a[9] == static_cast<int>(LoginRefusal::OtherProtocol)) {
                r.thirdPort = DvrPacket::GetU16(a + 21);
                finish(refusal(a[9]));
                return -2;
            }
            return finish(refusal(a[9]));
        }
        // The parser fills a copy, so m_stuDevInfo changes only after an answer has been read in
        // full, and under its lock.
        afk_dvrdevice_info info = m_stuDevInfo;
        int code = 0, version = 0, bit3 = 0, byte1 = 0, byte20 = 0, third = 0;
        unsigned char byte23 = 0;
        authorization_info auth{};
        device_cloudlog_param challenge{};
        if (parse_login_respond(m_taskAnswer, m_taskAnswerLength, info, &code, &version, &bit3, &byte1, &byte20, &third,
                                &auth, &byte23, &challenge) == 1) {
            {
                std::lock_guard<std::mutex> lock(m_csDevInfo);
                m_stuDevInfo = info;
            }
            int32_t v = version;
            device_set_info(DeviceInfo::ProtocolVersion, &v);
            int32_t b = bit3;
            device_set_info(DeviceInfo::LoginByte31Bit3, &b);
            int32_t b1 = byte1;
            device_set_info(DeviceInfo::LoginByte1, &b1);
            int32_t b20 = byte20;
            device_set_info(DeviceInfo::LogoutOnClose, &b20);
            device_set_info(DeviceInfo::Authorization, &auth);
            uint8_t b23 = byte23;
            device_set_info(DeviceInfo::LoginByte23, &b23);
            // Byte 0 says whether the device keeps the connection alive and bytes 4 to 7 hold the
            // timeout; the bytes between stay zero.
            unsigned char keepAlive[8] = {};
            keepAlive[0] = info.deviceKeepsAlive;
            DvrPacket::SetU32(keepAlive + 4, static_cast<uint32_t>(info.keepAliveTimeout));
            device_set_info(DeviceInfo::KeepAliveMode, keepAlive);
            r.protocolVersion = version;
            r.byte23 = byte23;
        } else {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90010015, "Failed to parse login response in login task.");
        }
        uint32_t session = DvrPacket::GetU32(m_taskAnswer + 16);
        m_nSessionId = session;
        ApplySubKeepAlive(m_pMainSocket);
        // Taken before the alarm counts are known, so AwaitAlarmCounts later has to correct both
        // this copy and m_stuDevInfo.
        std::memcpy(r.description, &m_stuDevInfo, sizeof r.description);
        r.count = 0;
        m_pMainSocket->SetIsReConn(m_byAutoReconnect.load());
        ResetEventEx(m_pMainSocket->m_replyEvent);
        m_pMainSocket->m_loginGateOpen = true;
        // No sub-connections are made here for level 6 and above; the task goes straight to its
        // questions.
        if (m_nProtocolVersion.load() >= 6 || m_nSpecCap == 6) {
            m_nLoginState = L::QueryAlarmCounts;
            return -1;
        }
        const int channels = static_cast<int>(m_stuDevInfo.channelcount);
        int32_t mode29 = m_nLogoutOnClose.load();
        std::vector<int> ids;
        // These devices get a single sub-connection, whose id is the channel count. The others get
        // one for each id from 0 up to and including the count: 4 channels make 5 connections, 0
        // to 4.
        if (m_nSpecCap == 3 || m_nSpecCap == 4 || mode29 == 1) {
            ids.push_back(channels);
        } else {
            // A channel count beyond what a device of this level serves is
            // refused as the plain login refuses it: following it would make
            // billions of sockets, and cutting it would report a login whose
            // later channels have no connection as a success.
            if (channels < 0 || channels >= kMaxLevel5Channels) return finish(LoginError::SubConnection);
            for (int i = 0; i <= channels; ++i) ids.push_back(i);
        }
        for (int id : ids) {
            auto* s = new (std::nothrow) CTcpSocket(reinterpret_cast<long>(lp.engine));
            // A socket that fails before it reaches the list is still owned here and is deleted;
            // from push_back on it belongs to the list.
            if (s == nullptr || s->CreateRecvBuf(lp.nRecvBufSize) < 0 || s->CreateConn() < 0) {
                delete s;
                return finish(LoginError::SubConnection);
            }
            s->CloseSubConn();
            s->m_connectionId = id;
            // Locked for the insertion alone, so other users of the list do not wait while a
            // socket is being created.
            Lock l(m_csSubConn, true);
            m_lstTcpSubConn.push_back(s);
        }
        {
            Lock l(m_csSubConn, false);
            m_pReloginSocket = m_lstTcpSubConn.empty() ? nullptr : m_lstTcpSubConn.front();
        }
        m_nSubFailures = 0;
        m_nLoginState = L::AnnounceSubConn;
        return ExecuteLoginTask();
    }
    case L::AnnounceSubConn: {
        Lock l(m_csSubConn, false);
        CTcpSocket* s = m_pReloginSocket;
        if (s == nullptr) {
            m_nLoginState = L::QueryAlarmCounts;
            // Unlocked by hand, because the lock object would otherwise live until the nested call
            // returned.
            l.Unlock();
            return ExecuteLoginTask();
        }
        if (s->ConnectSubConn(lp.szDevIp, lp.nDevPort) != 1) {
            // The count runs over all sub-connections together and is not cleared between them:
            // nine failed attempts are forgiven and the tenth ends the login.
            if (m_nSubFailures++ >= 9) return finish(LoginError::SubConnection);
            return -1;
        }
        // Sub-connections neither reconnect by themselves nor report a drop, as the two null
        // callbacks show; the device tasks bring them back.
        s->SetIsReConn(0);
        s->SetCallBack(nullptr, nullptr, OnOtherPacket, OnReceivePacket, this);
        SendSubConnAnnounce(s, s->m_connectionId);
        if (m_taskAnswer[9] == 8) {
            m_dwLoginTime = now;
            m_nLoginState = L::AwaitSubConn;
        } else {
            auto it = m_lstTcpSubConn.begin();
            while (it != m_lstTcpSubConn.end() && *it != s) ++it;
            if (it != m_lstTcpSubConn.end()) ++it;
            m_pReloginSocket = it == m_lstTcpSubConn.end() ? nullptr : *it;
        }
        return -1;
    }
    case L::AwaitSubConn: {
        {
            Lock l(m_csSubConn, false);
            CTcpSocket* s = m_pReloginSocket;
            if (s != nullptr) {
                if (!eventSet(s->m_replyEvent)) {
                    // Unlike the re-login, which skips a silent sub-connection, the first login
                    // fails as a whole.
                    if (now - m_dwLoginTime >= wait) return finish(LoginError::SubConnection);
                    return -1;
                }
                ResetEventEx(s->m_replyEvent);
                auto it = m_lstTcpSubConn.begin();
                while (it != m_lstTcpSubConn.end() && *it != s) ++it;
                if (it != m_lstTcpSubConn.end()) ++it;
                m_pReloginSocket = it == m_lstTcpSubConn.end() ? nullptr : *it;
            }
        }
        // Reached with a null socket too; AnnounceSubConn then sees the end of the list. The lock
        // is released before the call because that state takes it again.
        m_nLoginState = L::AnnounceSubConn;
        return ExecuteLoginTask();
    }
    case L::QueryAlarmCounts:
    case L::QuerySerial:
    case L::QueryDisks: {
        unsigned char q[32] = {};
        q[0] = DvrPacket::Cmd::QuerySystemInfo;
        // One request serves the three questions; only byte 8 differs, and the packet is a bare
        // 32-byte header.
        q[8] = m_nLoginState == L::QueryAlarmCounts ? kInfoAlarmCounts
               : m_nLoginState == L::QuerySerial    ? kInfoSerial
                                                    : kInfoDisks;
        ResetEventEx(m_pMainSocket->m_replyEvent);
        m_pMainSocket->WriteData(reinterpret_cast<char*>(q), sizeof q);
        m_dwLoginTime = now;
        // Steps from a question to its waiting state by adding 1, so in the enumeration each query
        // must be directly followed by its own wait, and that by the next query.
        m_nLoginState = static_cast<L>(static_cast<int>(m_nLoginState) + 1);
        return -1;
    }
    case L::AwaitAlarmCounts:
    case L::AwaitSerial:
    case L::AwaitDisks: {
        const bool answered = eventSet(m_pMainSocket->m_replyEvent);
        // An unanswered question does not fail the login. After 2 seconds it is passed over and
        // its values stay as they were, so the three together add about 6 seconds at most.
        if (!answered && now - m_dwLoginTime < 2000) return -1;
        if (answered) {
            ResetEventEx(m_pMainSocket->m_replyEvent);
            const unsigned char* slot = m_pMainSocket->m_replyBuf;
            if (m_nLoginState == L::AwaitAlarmCounts) {
                // The counts go into the result's copy and into m_stuDevInfo, so that both show
                // the same numbers.
                r.description[2] = slot[32];
                r.description[3] = slot[33];
                {
                    std::lock_guard<std::mutex> lock(m_csDevInfo);
                    m_stuDevInfo.alarminputcount = slot[32];
                    m_stuDevInfo.alarmoutputcount = slot[33];
                }
                int32_t v6 = slot[34];
                int32_t v9 = slot[35];
                device_set_info(DeviceInfo::SystemValue6, &v6);
                device_set_info(DeviceInfo::SystemValue9, &v9);
            } else if (m_nLoginState == L::AwaitSerial) {
                // At most one byte less than the field is copied into zeroed memory, so the text
                // ends with a zero even when the device sends no end mark.
                std::memset(r.text, 0, sizeof r.text);
                std::memcpy(r.text, slot + 36, ::strnlen(reinterpret_cast<const char*>(slot + 36), sizeof r.text - 1));
            } else {
                // Stays at the 0 set in ReadAnswer when the device does not answer.
                r.count = slot[28];
            }
        }
        // The disks are the last question, so the login succeeds here with or without their
        // answer.
        if (m_nLoginState == L::AwaitDisks) return finish(LoginError::None);
        m_nLoginState = static_cast<L>(static_cast<int>(m_nLoginState) + 1);
        // An answer moves on to the next question in the same step.
        return answered ? ExecuteLoginTask() : -1;
    }
    default:
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010016, "Invalid task type:%d", static_cast<int>(m_nLoginState));
        return -1;
    }
}

/*
 * Logs in to devices over TCP and builds the device object on the connection; it also runs the
 * listening and raw sockets that the plug-in table offers. A connect call makes or takes over a
 * socket, one of the login senders exchanges packets through sendAndWait, and parse fills the
 * result. deviceOver then wraps the socket, handLoginFacts passes on what the login revealed, and
 * installMain sets keep-alive and callbacks last. A failure after the socket exists destroys it,
 * or the device that owns it. The set of waiting logins is shared by all threads, so that
 * AbortDvrLoginWaits can end their waits.
 */
#include "netsdk/transport/dvrdevice/DvrConnect.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrDispatch.h"
#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

// The error output is optional throughout: a null pointer means that the caller does not want the
// reason.
void setError(int* error, LoginError e)
{
    if (error != nullptr) *error = static_cast<int>(e);
}


const char* const kSource = "qxdevprob";

// Device types the engine makes itself: a name server (reached without
// credentials) and a device whose login runs later as a task.
constexpr uint32_t kNameServer = 14;
constexpr uint32_t kStartedDevice = 27;
// The login type of a handed-over socket (the cloud login) and its header byte 24.
constexpr int kCloudLogin = 16;
constexpr int kCloudByte24 = 5;
// The answer wait a started device keeps when the caller gives none.
constexpr int kStartConnectWaitMs = 3000;

// Atomic because it may be replaced while a connect on another thread is reading it.
std::atomic<DvrKeepAliveReader> g_keepAliveReader{nullptr};
// The engine raw sockets are served by: the last one started.
std::atomic<long> g_rawSocketEngine{0};

// Logins waiting for their answer, so that a shut-down can wake them.
std::mutex g_waitingLoginsMutex;
// The pointers are borrowed. A socket is listed for the length of one sendAndWait and leaves the
// set before its owner can delete it.
std::set<CTcpSocket*> g_waitingLogins;
bool g_loginsAborted = false;  // under g_waitingLoginsMutex

// Lists a login's connection for the time of its wait; false when logins are
// being aborted (nothing is listed then).
class WaitingLogin {
public:
    explicit WaitingLogin(CTcpSocket* s) : m_socket(s)
    {
        std::lock_guard<std::mutex> lock(g_waitingLoginsMutex);
        // During an abort the && stops before the insert, so nothing is listed. A socket that is
        // already in the set also gives false, which keeps a second wait from removing the first
        // one's entry.
        m_listed = !g_loginsAborted && g_waitingLogins.insert(s).second;
    }
    ~WaitingLogin()
    {
        // An object that did not insert the socket must not erase it, because the entry would
        // belong to another wait.
        if (!m_listed) return;
        std::lock_guard<std::mutex> lock(g_waitingLoginsMutex);
        g_waitingLogins.erase(m_socket);
    }
    WaitingLogin(const WaitingLogin&) = delete;
    WaitingLogin& operator=(const WaitingLogin&) = delete;
    bool listed() const { return m_listed; }
    static bool aborted()
    {
        std::lock_guard<std::mutex> lock(g_waitingLoginsMutex);
        return g_loginsAborted;
    }

private:
    CTcpSocket* m_socket;
    bool m_listed = false;
};

// usleep counts in microseconds, so 5 ms becomes 5000.
void pauseMs(int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000u); }

// The keep-alive figures the core keeps for its user data (the disconnect
// time and the interval, in seconds); 60 and 10 without them.
struct KeepAlive {
    uint8_t detect = 60;
    uint8_t interval = 10;
};

KeepAlive keepAliveOf(void* userData)
{
    KeepAlive k;
    if (userData == nullptr) {
        SDK_LOG(kSource, SDKLOG_WARNING, 0x9001000b, "userdata is NULL");
        return k;
    }
    DvrKeepAliveReader reader = g_keepAliveReader.load();
    uint8_t d = 0;
    uint8_t i = 0;
    // The two figures are taken together or not at all. If the reader returns false, whatever it
    // wrote to d and i is dropped and 60 and 10 stand.
    if (reader != nullptr && reader(userData, &d, &i)) {
        k.detect = d;
        k.interval = i;
    }
    return k;
}

// What a connect variant hands the device it makes.
struct Caller {
    // The strings are borrowed from the arguments of the connect call, so a Caller must not
    // outlive that call.
    const char* ip;
    int port;
    const char* user;
    const char* password;
    afk_disconnect_callback disconnect;
    afk_event_callback event;
    void* userData;
    int loginType;
    void* loginParam;
    int optionWord;
    int byte24;
};

// The connection parameters of the main connection.
afk_connect_param_t mainConnection(long engine, const char* ip, int port, int receiveBufferSize, int connectTimeoutMs,
                                   int connectAttempts, int loginWaitMs)
{
    afk_connect_param_t param{};
    // The record starts as all zero and the last byte is left alone, so the copy ends in a
    // terminator even when a long address is cut.
    if (ip != nullptr) std::strncpy(param.szDevIp, ip, sizeof param.szDevIp - 1);
    param.nDevPort = port;
    param.nRecvBufSize = static_cast<uint32_t>(receiveBufferSize);
    param.nConnTimeout = connectTimeoutMs;
    param.nTryTimes = connectAttempts;
    param.engine = reinterpret_cast<void*>(engine);
    param.nLoginWait = loginWaitMs;  // the answer wait of the re-login and login tasks
    return param;
}

// One login answer as the connection kept it.
struct LoginAnswer {
    unsigned char bytes[CTcpSocket::kReplySlotSize] = {};
    int length = 0;
};

// Sends one login request and waits for the login answer: other short
// answers also wake the reply event, but only a login answer ends the wait.
// 1 when it came, 0 on a time-out (error 3).
int sendAndWait(CTcpSocket* s, const char* user, const char* password, int loginType, void* parameter, int random,
                unsigned char byte29, int byte24, int byte27, int waitMs, int* error, LoginAnswer& answer,
                int passwordLength = -1)
{
    unsigned char packet[kLoginPacketBufferSize] = {};
    unsigned int bodyLength = 0;
    build_login_packet(packet, user, password, loginType, parameter, &bodyLength, random, byte29, byte24, 0, byte27,
                       -1, passwordLength);
    // The old answer and the old signal are cleared before the request goes out. Clearing them
    // afterwards could wipe out a quick reply, and not clearing them would let an earlier answer
    // pass as this one.
    s->ClearLoginAnswer();
    ResetEventEx(s->m_replyEvent);
    s->m_replyLen = 0;
    // The packet is a 32-byte header followed by the body, so a body of 20 bytes makes 52 bytes to
    // send.
    s->WriteData(reinterpret_cast<char*>(packet), static_cast<int>(32 + bodyLength));
    std::memset(packet, 0, sizeof packet);
    // A negative wait counts as 0. The loop then looks for an answer once without sleeping and
    // reports a time-out if there is none.
    const unsigned wait = static_cast<unsigned>(waitMs < 0 ? 0 : waitMs);
    const unsigned start = GetTickCountEx();
    int r = 0;
    // Listing comes after the request is written, so an abort may already be under way. The first
    // pass of the loop notices this through listed().
    WaitingLogin waiting(s);
    for (;;) {
        // listed() catches an abort that began before this wait, and aborted() one that began
        // during it. Both end as a time-out for the caller, and -1 in the log tells them apart.
        if (!waiting.listed() || WaitingLogin::aborted()) {
            r = -1;
            break;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, which is 32.
        const unsigned spent = GetTickCountEx() - start;
        // Each pass waits for the remainder only. With a wait of 3000 and 1200 spent, 1800 is
        // left, so a stream of other answers cannot stretch the total.
        r = spent < wait ? WaitForSingleObjectEx(s->m_replyEvent, wait - spent) : 1;
        // The reset comes before the copy. An answer that arrives after the copy then signals
        // again, whereas a reset after the copy could erase that signal.
        ResetEventEx(s->m_replyEvent);
        answer.length = s->CopyLoginAnswer(answer.bytes);
        // This is tested before the wait result, so an answer that arrives just as the time runs
        // out still counts.
        if (answer.length > 0) return 1;
        // A result of 0 here means that some other short answer set the event, so the loop goes on
        // with the time that is left.
        if (r != 0) break;
    }
    setError(error, LoginError::TimedOut);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Wait for result err:%d", r);
    return 0;
}

int parse(const LoginAnswer& answer, afk_parse_logpacket_info* result, bool challenge)
{
    int code = 0;
    int version = 0;
    int bit3 = 0;
    int byte1 = 0;
    int byte20 = 0;
    int third = 0;
    unsigned char byte23 = 0;
    unsigned char copy[CTcpSocket::kReplySlotSize];
    // The parser works on a copy, which leaves the answer as received. sendlogpacket_DesEncrypt
    // still reads bytes 8 and 21 of it afterwards.
    std::memcpy(copy, answer.bytes, sizeof copy);
    int ok = parse_login_respond(copy, answer.length, result->info, &code, &version, &bit3, &byte1, &byte20, &third,
                                 &result->auth, &byte23, challenge ? &result->challenge : nullptr);
    // The figures are stored whether or not the login was accepted, because callers choose their
    // next step by the result code of a refusal.
    result->resultCode = code;
    result->protocolVersion = version;
    result->byte31Bit3 = bit3;
    result->byte1 = byte1;
    result->byte20 = byte20;
    result->thirdProtocolPort = third;
    result->byte23 = byte23;
    return ok;
}

bool checkParam(void* connection, afk_parse_logpacket_info* result)
{
    if (connection == nullptr || result == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, param1:%p, param2:%p", connection,
                static_cast<void*>(result));
        return false;
    }
    return true;
}

void refused(int* error, int code)
{
    // Refusal codes are reported shifted up by one, so code 4 from the device reaches the caller
    // as 5.
    setError(error, static_cast<LoginError>(code + 1));
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Parse login response err:%d", code);
}

// The opening of every login variant: the connection, or null for a missing
// argument; a fresh nonce in the result.
CTcpSocket* beginLogin(void* connection, afk_parse_logpacket_info* result)
{
    if (!checkParam(connection, result)) return nullptr;
    // This value serves twice: the senders put it into the login packet as the random number, and
    // handLoginFacts later stores it as the last login time.
    result->loginTime = DvrLoginTime();
    result->loginMode = 0;
    return static_cast<CTcpSocket*>(connection);
}

// The final answer of a login: 1 accepted; 0 refused (the refusal reported).
int finalAnswer(const LoginAnswer& answer, afk_parse_logpacket_info* result, int* error)
{
    // No challenge is requested from the parser here, so one received earlier in result->challenge
    // is not passed for writing again.
    if (parse(answer, result, false) != 1) {
        refused(error, result->resultCode);
        return 0;
    }
    return 1;
}

void keepAlivePacket(unsigned char packet[32])
{
    std::memset(packet, 0, 32);
    packet[0] = DvrPacket::Cmd::KeepAlive;
}

void installMain(CDvrDevice* device, CTcpSocket* s, const afk_dvrdevice_info& info, KeepAlive keep, bool reconnect)
{
    // When the device does the keeping alive, no packet is given, the interval is the largest
    // possible, and the time-out is the device's own. Otherwise the 32-byte packet goes in with
    // the core's two figures.
    if (info.deviceKeepsAlive != 0) {
        s->SetKeepLife(nullptr, 0, 0xFFFFFFFFu, static_cast<unsigned>(info.keepAliveTimeout));
    } else {
        unsigned char packet[32];
        keepAlivePacket(packet);
        s->SetKeepLife(packet, 32, keep.interval, keep.detect);
    }
    s->SetIsReConn(reconnect ? 1 : 0);
    s->SetIsDetectDisconn(1);
    // The cast fixes which base class address travels as the callback context. A callback that
    // turns an untyped pointer back into a device must use the same type.
    s->SetCallBack(OnDisconnect, OnReConnect, OnOtherPacket, OnReceivePacket, static_cast<afk_device_s*>(device));
}

void handKeepAlive(CDvrDevice* d, KeepAlive keep)
{
    d->device_set_info(DeviceInfo::SubKeepAliveTime, &keep.detect);
    d->device_set_info(DeviceInfo::SubKeepAliveInterval, &keep.interval);
}

// The device object over a connection; on failure the connection goes and
// the error is NoDevice.
CDvrDevice* deviceOver(CTcpSocket* s, const afk_dvrdevice_info& info, const Caller& c, __afk_proxy_info* proxy,
                       int* error)
{
    CDvrDevice* d = create_dvr_device(info, s, c.ip, c.port, c.user, c.password, c.disconnect, c.event, c.userData,
                                      c.loginType, c.loginParam, c.optionWord, proxy, c.byte24);
    // The connection is destroyed here on failure, so callers return at once and must not touch
    // the socket again.
    if (d == nullptr) {
        s->Disconnect();
        delete s;
        setError(error, LoginError::NoDevice);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000e, "Failed to create device");
    }
    return d;
}

// A login that did not go through: the connection goes, the refusal's
// figures go to the caller's outputs that are given.
void loginFailed(CTcpSocket* s, const afk_parse_logpacket_info& r, int* thirdPort, int* attemptsLeft, int* lockLeft)
{
    // The result starts as zero, so when no answer came the caller's outputs that are given
    // receive 0. The figures come from the result and not from the socket, which is deleted below.
    if (thirdPort != nullptr) *thirdPort = r.thirdProtocolPort;
    if (attemptsLeft != nullptr) *attemptsLeft = static_cast<int>(r.info.loginAttemptsLeft);
    if (lockLeft != nullptr) *lockLeft = r.info.lockLeftTime;
    s->Disconnect();
    delete s;
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010012, "Failed to send login data");
}

// The facts of an accepted login. A login over a connection made here also
// hands the login mode (78), the two keep-alive figures (94, 95) and the
// connection's address (69); a login over a handed-over socket does not.
void handLoginFacts(CDvrDevice* d, afk_parse_logpacket_info& r, KeepAlive keep, bool ownConnection)
{
    int v = r.protocolVersion;
    d->device_set_info(DeviceInfo::ProtocolVersion, &v);
    // The accepted login answer is the last one the connection kept.
    LoginAnswer accepted;
    // This relies on no further login request having been sent on the connection, since
    // sendAndWait clears the kept answer before each request.
    accepted.length = d->GetMainSocket()->CopyLoginAnswer(accepted.bytes);
    // The session number is the four bytes from offset 16 of the accepted answer, which the parsed
    // result does not carry.
    uint32_t session = DvrPacket::GetU32(accepted.bytes + 16);
    d->device_set_info(DeviceInfo::SessionId, &session);
    v = r.byte31Bit3;
    d->device_set_info(DeviceInfo::LoginByte31Bit3, &v);
    v = r.byte1;
    d->device_set_info(DeviceInfo::LoginByte1, &v);
    v = r.byte20;
    d->device_set_info(DeviceInfo::LogoutOnClose, &v);
    v = static_cast<int>(r.loginTime);
    d->device_set_info(DeviceInfo::LastLoginTime, &v);
    d->device_set_info(DeviceInfo::Authorization, &r.auth);
    d->device_set_info(DeviceInfo::LoginByte23, &r.byte23);
    if (ownConnection) d->device_set_info(DeviceInfo::DesLoginFirst, &r.loginMode);
    // The layout is the flag in byte 0, zeros in bytes 1 to 3 and the time-out in bytes 4 to 7.
    unsigned char mode[8] = {};
    mode[0] = r.info.deviceKeepsAlive;
    DvrPacket::SetU32(mode + 4, static_cast<uint32_t>(r.info.keepAliveTimeout));
    d->device_set_info(DeviceInfo::KeepAliveMode, mode);
    if (ownConnection) {
        handKeepAlive(d, keep);
        // The qualified name calls the TPTCPClient version directly, even if a derived socket
        // class overrides it. What is handed on is the address of the pointer, not the pointer
        // itself.
        void* ip = d->GetMainSocket()->NET_TOOL::TPTCPClient::GetSockIP();
        d->device_set_info(DeviceInfo::CorePointer69, &ip);
    }
}

// A device socket with its receive buffer, or null (failure logged, its trace
// code in `code`).
CTcpSocket* newBufferedSocket(long engine, int receiveBufferSize, uint32_t& code)
{
    // The nothrow form gives null instead of an exception, and the check below depends on that.
    auto* s = new (std::nothrow) CTcpSocket(engine);
    if (s == nullptr) {
        code = 0x90000002;
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    // The socket is of no use without its buffer, so it is deleted here and callers see either a
    // complete socket or null.
    if (s->CreateRecvBuf(static_cast<unsigned>(receiveBufferSize)) < 0) {
        delete s;
        code = 0x9001000f;
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer, size:%d", receiveBufferSize);
        return nullptr;
    }
    code = 0;
    return s;
}

}  // namespace

void SetDvrKeepAliveReader(DvrKeepAliveReader reader) { g_keepAliveReader = reader; }
DvrKeepAliveReader GetDvrKeepAliveReader() { return g_keepAliveReader.load(); }

// ---------------------------------------------------------------------------
// Senders

int sendlogpacket(void* connection, int port, const char* user, const char* password, int loginType, void* parameter,
                  int* error, int waitMs, unsigned char byte29, int byte24, afk_parse_logpacket_info* result)
{
    // The login type selects the exchange: 16 and 17 use the cloud challenge, 8 sends the
    // credentials as given, and the rest begin with enciphered credentials. With type 15, for
    // example, the proxy affects how the connection is made but not the exchange.
    if (loginType == 16 || loginType == 17) {
        return sendlogpacket_cloud(connection, port, user, password, loginType, parameter, error, waitMs, byte29,
                                   byte24, result);
    }
    if (loginType == 8) {
        return sendlogpacket_comn(connection, port, user, password, loginType, parameter, error, waitMs, byte29,
                                  byte24, result);
    }
    return sendlogpacket_DesEncrypt(connection, port, user, password, loginType, parameter, error, waitMs, byte29,
                                    byte24, result);
}

int sendlogpacket_comn(void* connection, int, const char* user, const char* password, int loginType, void* parameter,
                       int* error, int waitMs, unsigned char byte29, int byte24, afk_parse_logpacket_info* result)
{
    CTcpSocket* s = beginLogin(connection, result);
    if (s == nullptr) return 0;
    pauseMs(kDvrLoginPauseMs);
    LoginAnswer answer;
    // One round decides this login: the user and password go into the packet builder as given, and
    // the answer is final.
    if (!sendAndWait(s, user, password, loginType, parameter, static_cast<int>(result->loginTime), byte29, byte24, 0,
                     waitMs, error, answer)) {
        return 0;
    }
    return finalAnswer(answer, result, error);
}

int sendlogpacket_cloud(void* connection, int, const char* user, const char* password, int loginType,
                        void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                        afk_parse_logpacket_info* result)
{
    CTcpSocket* s = beginLogin(connection, result);
    if (s == nullptr) return 0;
    const int random = static_cast<int>(result->loginTime);
    pauseMs(kDvrLoginPauseMs);
    LoginAnswer answer;
    // The first round serves to obtain the challenge, so the caller's password is not passed here.
    // It enters through the digest in the second round.
    if (!sendAndWait(s, user, "", loginType, parameter, random, byte29, byte24, 1, waitMs, error, answer)) return 0;
    parse(answer, result, true);
    // The parser's own verdict is ignored here. Unless the device sends the cloud challenge, the
    // login ends with Refused13, even if the answer looked like an acceptance.
    if (result->resultCode != static_cast<int>(LoginRefusal::CloudChallenge)) {
        setError(error, LoginError::Refused13);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Parse login response err:%d", result->resultCode);
        return 0;
    }
    // Room for 32 characters and the terminator.
    char digest[33] = {};
    DvrCloudDigestCredential(user, password, result->challenge.szRealm, result->challenge.szRandom, digest);
    pauseMs(kDvrLoginPauseMs);
    // The second round repeats the random number of the first but passes 0 for byte 29, as the
    // digest round of sendlogpacket_DesEncrypt does.
    int ok = sendAndWait(s, user, digest, loginType, parameter, random, 0, byte24, 1, waitMs, error, answer);
    // The digest is cleared before the result is tested, so the path that returns early is covered
    // too.
    std::memset(digest, 0, sizeof digest);
    if (!ok) return 0;
    return finalAnswer(answer, result, error);
}

int sendlogpacket_DesEncrypt(void* connection, int, const char* user, const char* password, int loginType,
                             void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                             afk_parse_logpacket_info* result)
{
    CTcpSocket* s = beginLogin(connection, result);
    if (s == nullptr) return 0;
    const int random = static_cast<int>(result->loginTime);
    // Each buffer holds eight characters and a terminator.
    char eu[9] = {};
    char ep[9] = {};
    DvrEncipherCredential(user, eu);
    DvrEncipherCredential(password, ep);
    pauseMs(kDvrLoginPauseMs);
    LoginAnswer answer;
    // The value passed for byte 27 differs by round: 1 with enciphered credentials, 8 with the
    // digest and 0 with the password as given.
    int sent = sendAndWait(s, eu, ep, loginType, parameter, random, byte29, byte24, 1, waitMs, error, answer);
    std::memset(ep, 0, sizeof ep);
    if (!sent) return 0;
    // The challenge is requested here because the device may answer with a realm and a random
    // value instead of a decision.
    int accepted = parse(answer, result, true);
    const int code = result->resultCode;
    if (code == static_cast<int>(LoginRefusal::DigestChallenge)) {
        char digest[65] = {};
        // The digest is built from the user and password as the caller gave them, not from the
        // enciphered forms sent in the first round.
        DvrDigestCredential(user, password, result->challenge.szRealm, result->challenge.szRandom, digest);
        result->loginMode = 1;
        int ok = sendAndWait(s, user, digest, loginType, parameter, random, 0, byte24, 8, waitMs, error, answer);
        std::memset(digest, 0, sizeof digest);
        if (!ok) return 0;
        if (finalAnswer(answer, result, error) != 1) {
            // The mode was set to 1 before the digest round, so a refusal has to take it back.
            // Otherwise the result would name a login mode that did not succeed.
            result->loginMode = 0;
            return 0;
        }
        return 1;
    }
    // Accepted only when the parse took it: an answer with byte 8 = 0 but
    // result code 11 is a refusal, which byte 8 alone would report as a login.
    if (accepted == 1 && answer.bytes[8] == 0) {
        result->loginMode = 1;
        return 1;
    }
    if (code == static_cast<int>(LoginRefusal::Password) || code == static_cast<int>(LoginRefusal::UserOrPassword)) {
        // A refused enciphered login stays refused unless the application
        // has allowed the password to travel in clear.
        if (!GetDvrLoginSettings().allowClearTextRetry) {
            refused(error, code);
            return 0;
        }
        pauseMs(kDvrLoginPauseMs);
        // This last round sends the password itself. It is reached after a refusal for a wrong
        // user or password, and then only with the application's setting switched on.
        if (!sendAndWait(s, user, password, loginType, parameter, random, byte29, byte24, 0, waitMs, error, answer))
            return 0;
        if (finalAnswer(answer, result, error) != 1) return 0;
        result->loginMode = 0;
        return 1;
    }
    if (code == static_cast<int>(LoginRefusal::OtherProtocol)) {
        // The port is a 16-bit value at bytes 21 and 22 of the answer. It replaces what the parser
        // stored, and loginFailed passes it on to the caller of try_connect_qxdvr.
        result->thirdProtocolPort = DvrPacket::GetU16(answer.bytes + 21);
        setError(error, LoginError::OtherProtocol);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Third protocol login only");
        return 0;
    }
    refused(error, code);
    return 0;
}

// ---------------------------------------------------------------------------
// Device creation and login

CDvrDevice* create_dvr_device(afk_dvrdevice_info info, CTcpSocket* connection, const char* address, int port,
                              const char* user, const char* password, afk_disconnect_callback disconnect,
                              afk_event_callback event, void* userData, int loginType, void* parameter,
                              int optionWord, __afk_proxy_info* proxy, int byte24)
{
    const int type = static_cast<int>(info.type);
    // Types such as 0, 52 and 61 are logged as unknown, while 1 to 5 and 13 on the next check are
    // refused without a log entry. Type 14 becomes a name server device, and an accepted type such
    // as 27 becomes a plain CDvrDevice.
    if (type > 60 || type == 0 || type == 52 || type == 54 || type == 56) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9000001a, "Unknown device type:%d", type);
        return nullptr;
    }
    if ((type >= 1 && type <= 5) || type == 13) return nullptr;
    if (type == kNameServer) {
        // A null result covers lack of memory as well as a refused type, and deviceOver treats
        // both alike.
        return new (std::nothrow)
            CDvrDevice_DDNS(info, connection, address, port, user, password, disconnect, event, userData, byte24);
    }
    return new (std::nothrow) CDvrDevice(info, connection, address, port, user, password, disconnect, event, userData,
                                         loginType, parameter, optionWord, proxy, byte24);
}

afk_device_s* try_connect_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                void* userData, int* error, int waitMs, int connectAttempts, bool reconnect,
                                int connectTimeoutMs, int subConnPauseMs, int receiveBufferSize, int optionWord,
                                unsigned char byte29, int* thirdPort, int byte24, int* attemptsLeft, int* lockLeft)
{
    const KeepAlive keep = keepAliveOf(userData);
    afk_connect_param_t param =
        mainConnection(engine, ip, port, receiveBufferSize, connectTimeoutMs, connectAttempts, waitMs);
    const Caller caller{ip, port, user, password, disconnect, event, userData, loginType, loginParam, optionWord, byte24};
    CTcpSocket* s = nullptr;
    __afk_proxy_info* proxy = nullptr;
    // With type 2 the caller hands over a connected socket through loginParam. This function then
    // owns it, and a failed login deletes it just like a connection made here.
    if (loginType == 2) {
        s = static_cast<CTcpSocket*>(loginParam);
        if (s == nullptr) {
            setError(error, LoginError::None);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000b, "Invalid socket");
            return nullptr;
        }
    } else {
        // For type 15 the login parameter is the proxy record. It is needed for making the
        // connection, for the login packet and again when the device is created.
        if (loginType == 15) {
            proxy = static_cast<__afk_proxy_info*>(loginParam);
            if (proxy == nullptr) {
                setError(error, LoginError::None);
                SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000c, "Invalid socket");
                return nullptr;
            }
        }
        s = CDvrDevice::device_create_connect<CTcpSocket>(&param, proxy);
        if (s == nullptr) {
            setError(error, LoginError::NoConnection);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create main connection");
            return nullptr;
        }
        s->SetTcpNoDelay(true);
    }

    // Both credentials must be missing to select a name server. With only one of them null, the
    // normal login below runs.
    if (user == nullptr && password == nullptr) {
        afk_dvrdevice_info info{};
        info.type = kNameServer;
        CDvrDevice* d = deviceOver(s, info, caller, nullptr, error);
        if (d == nullptr) return nullptr;
        handKeepAlive(d, keep);
        // Detection of a lost connection is switched off for a name server, whereas installMain
        // switches it on for a device that has logged in.
        s->SetIsDetectDisconn(0);
        s->SetCallBack(OnDisconnect, OnReConnect, OnOtherPacket, OnReceivePacket, static_cast<afk_device_s*>(d));
        return d;
    }

    afk_parse_logpacket_info result{};
    // The socket is still this function's own at this point, so the failure path has to destroy
    // it. Once deviceOver succeeds, it goes with the device.
    if (sendlogpacket(s, port, user, password, loginType, loginParam, error, waitMs, byte29, byte24, &result) != 1) {
        loginFailed(s, result, thirdPort, attemptsLeft, lockLeft);
        return nullptr;
    }
    CDvrDevice* d = deviceOver(s, result.info, caller, proxy, error);
    if (d == nullptr) return nullptr;
    handLoginFacts(d, result, keep, true);
    // The re-login task waits as long for its answers as this login did:
    // without the login parameters its answer wait is 0 and every re-login
    // step times out, so the device never logs in again.
    d->device_set_info(DeviceInfo::LoginParameters, &param);
    // Callbacks are installed after the facts, so a packet delivered through them finds the
    // session number and protocol version already set.
    installMain(d, s, result.info, keep, reconnect);

    if (result.protocolVersion == 5 && loginType != 2 && loginType != 6) {
        const int n = static_cast<int>(result.info.channelcount);
        // Normally the identifiers run from 0 to the channel count, so 4 channels give five
        // sub-connections, 0 to 4. For login types 3 and 4, or when byte 20 is 1, the loop makes a
        // single one with identifier 4.
        const int first = (loginType == 3 || loginType == 4 || result.byte20 == 1) ? n : 0;
        // The channel count comes from the device: one sub-connection per
        // channel is opened only for as many channels as a device of this
        // level serves, and all of them within one answer wait.
        const char* failure = n - first >= CDvrDevice::kMaxLevel5Channels ? "Too many sub connections" : nullptr;
        const unsigned subStart = GetTickCountEx();
        // The whole loop shares one login wait. A wait of 0 or less gives a budget of 0, and the
        // first pass then fails at its time check.
        const unsigned budget = static_cast<unsigned>(waitMs > 0 ? waitMs : 0);
        for (int id = first; failure == nullptr && id <= n; ++id) {
            const unsigned spent = GetTickCountEx() - subStart;
            if (spent >= budget) {
                failure = "Sub connections not made within the login wait";
                break;
            }
            const int left = static_cast<int>(budget - spent);
            if (result.info.deviceKeepsAlive == 0) {
                unsigned char packet[32];
                keepAlivePacket(packet);
                // Opening several sub-connections can take a while, so the main connection sends a
                // keep-alive before each one when the device does not do this itself.
                s->WriteData(reinterpret_cast<char*>(packet), 32);
            }
            // A fresh copy for each pass, because the limits below shrink with the time left and
            // must not carry over into the next pass or into the stored login parameters.
            afk_connect_param_t sub = param;
            sub.nConnectID = id;
            sub.userdata = static_cast<afk_device_s*>(d);
            // With 3000 ms left, a connect time-out of 4000 is cut to 3000 and one of 1000 stays.
            sub.nConnTimeout = std::min(sub.nConnTimeout, left);
            // The number of tries is cut to what fits: 3000 ms left at 1000 per try allows 3 of 5.
            // At least one try is made, and the inner maximum prevents a division by zero.
            sub.nTryTimes = std::max(1, std::min(sub.nTryTimes, left / std::max(1, sub.nConnTimeout)));
            // With result code 8 the sub-connection gets the remaining time to wait for an
            // acknowledgement. With other codes this is 0, and the pause after it applies instead.
            sub.nAckWait = result.resultCode == 8 ? left : 0;
            if (d->CreateSubConn(&sub) == nullptr) {
                failure = "Failed to create sub connection";
                break;
            }
            if (sub.nAckWait == 0 && subConnPauseMs > 0) pauseMs(std::min(subConnPauseMs, left));
        }
        if (failure != nullptr) {
            // The device owns the connection by now, so it is closed and its creation reference
            // dropped. Deleting the socket here as well would free it twice.
            d->device_close();
            d->device_DecRef();
            setError(error, LoginError::SubConnection);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "%s", failure);
            return nullptr;
        }
    }
    return d;
}

afk_device_s* _start_connect_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                   void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                   void* userData, int* error, int connectAttempts, bool reconnect,
                                   int connectTimeoutMs, int receiveBufferSize, int optionWord, int extraTimeoutMs,
                                   int byte24)
{
    // The wait stored here is meant for the later login task, since no login answer is awaited in
    // this function. An extra time-out of 0 or less becomes 3000 ms.
    afk_connect_param_t param = mainConnection(engine, ip, port, receiveBufferSize, connectTimeoutMs, connectAttempts,
                                               extraTimeoutMs > 0 ? extraTimeoutMs : kStartConnectWaitMs);
    const Caller caller{ip, port, user, password, disconnect, event, userData, loginType, loginParam, optionWord, byte24};
    uint32_t code = 0;
    auto* s = newBufferedSocket(engine, receiveBufferSize, code);
    if (s == nullptr) {
        setError(error, LoginError::NoConnection);
        return nullptr;
    }
    if (ip != nullptr) s->SetIPPort(ip, port);
    // A negative result means that the connection could not be started. No device exists yet, so
    // the socket is deleted directly.
    if (s->CreateConn() < 0) {
        delete s;
        setError(error, LoginError::NoConnection);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000d, "Failed to create connection");
        return nullptr;
    }
    afk_dvrdevice_info info{};
    // The real device type is not known before a login, so the device is created with the
    // placeholder type 27, which create_dvr_device accepts.
    info.type = kStartedDevice;
    CDvrDevice* d = deviceOver(s, info, caller, nullptr, error);
    if (d == nullptr) return nullptr;
    handKeepAlive(d, keepAliveOf(userData));
    d->device_set_info(DeviceInfo::LoginParameters, &param);
    // device_set_info takes an untyped address, so the width of the variable matters. This item is
    // handed over as one byte, while CloudLoginMark is handed over as an int.
    uint8_t rc = reconnect ? 1 : 0;
    d->device_set_info(DeviceInfo::AutoReconnect, &rc);
    return d;
}

afk_device_s* _try_dealsocket_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                    void* socketFd, afk_disconnect_callback disconnect, afk_event_callback event,
                                    void* userData, int* error, int, int waitMs, bool reconnect, int,
                                    int receiveBufferSize, int optionWord, int* attemptsLeft, int* lockLeft,
                                    int byte24)
{
    if (loginType != kCloudLogin) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010006, "Invalid specCap:%d", loginType);
        return nullptr;
    }
    // The parameter points to a descriptor and is not the descriptor itself, so both the pointer
    // and the value behind it are checked before use.
    if (socketFd == nullptr || *static_cast<int*>(socketFd) < 0) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    uint32_t code = 0;
    auto* s = newBufferedSocket(engine, receiveBufferSize, code);
    if (s == nullptr) {
        setError(error, LoginError::NoConnection);
        return nullptr;
    }
    // The socket takes over the descriptor with null callbacks. The real ones follow in
    // installMain, once there is a device to receive them.
    if (s->SetSocket(0, *static_cast<int*>(socketFd), ip, port, nullptr, nullptr, nullptr, false, 0) < 0) {
        delete s;
        setError(error, LoginError::NoConnection);
        return nullptr;
    }
    afk_parse_logpacket_info result{};
    // The login packet carries the fixed value for byte 24, while the caller's own byte24 goes to
    // the device object through Caller below.
    if (sendlogpacket(s, port, user, password, kCloudLogin, socketFd, error, waitMs, 0, kCloudByte24, &result) != 1) {
        loginFailed(s, result, nullptr, attemptsLeft, lockLeft);
        return nullptr;
    }
    const Caller caller{ip, port, user, password, disconnect, event, userData, kCloudLogin, socketFd, optionWord, byte24};
    CDvrDevice* d = deviceOver(s, result.info, caller, nullptr, error);
    if (d == nullptr) return nullptr;
    const KeepAlive keep = keepAliveOf(userData);
    // False leaves out the login mode, the keep-alive figures and the connection address, because
    // the connection was not made here.
    handLoginFacts(d, result, keep, false);
    // The re-login task waits as long for its answers as this login did
    // (without it every re-login step times out); the connection itself came
    // from the caller.
    afk_connect_param_t param = mainConnection(engine, ip, port, receiveBufferSize, 0, 0, waitMs);
    d->device_set_info(DeviceInfo::LoginParameters, &param);
    uint8_t rc = reconnect ? 1 : 0;
    d->device_set_info(DeviceInfo::AutoReconnect, &rc);
    int one = 1;
    d->device_set_info(DeviceInfo::CloudLoginMark, &one);
    installMain(d, s, result.info, keep, reconnect);
    return d;
}

// ---------------------------------------------------------------------------
// Servers and raw sockets

void* start_listen_qxdvr(long engine, char* address, int port, TcpListenerCallback callback, void* userData,
                         int receiveBufferSize, int* error)
{
    setError(error, LoginError::None);
    uint32_t code = 0;
    auto* s = newBufferedSocket(engine, receiveBufferSize, code);
    if (s == nullptr) {
        // Here the caller receives the trace code itself rather than a LoginError. Codes such as
        // 0x9001000f have the top bit set, so they appear as negative numbers in an int.
        if (error != nullptr) *error = static_cast<int>(code);
        return nullptr;
    }
    if (s->StartListen(address, port, callback, userData) < 0) {
        delete s;
        if (error != nullptr) *error = static_cast<int>(0x90010010);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010010, "Failed to start listen, ip:%s, port:%d, callback:%p",
                address != nullptr ? address : "", port, reinterpret_cast<void*>(callback));
        return nullptr;
    }
    // The caller now owns the listening socket and gives it back through stop_listen_qxdvr, which
    // stops and deletes it.
    return s;
}

int stop_listen_qxdvr(void* socket, int* error)
{
    setError(error, LoginError::None);
    if (socket == nullptr) {
        if (error != nullptr) *error = static_cast<int>(0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    auto* s = static_cast<CTcpSocket*>(socket);
    s->StopListen();
    delete s;
    return 1;
}

int close_client_qxdvr(void* socket)
{
    if (socket == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    auto* s = static_cast<CTcpSocket*>(socket);
    // The connection is shut down before the object is deleted, and the caller's pointer is
    // invalid afterwards.
    s->Disconnect();
    delete s;
    return 1;
}

int response_reg_qxdvr(void* socket, bool accept)
{
    if (socket == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    // The answer to the registration does not end the connection: the socket stays alive and still
    // has to be closed by its owner.
    static_cast<CTcpSocket*>(socket)->ResponseReg(accept);
    return 1;
}

void* _start_alarm_server(long engine, char* address, int port, TcpAcceptCallback callback, long userData, int* error)
{
    setError(error, LoginError::None);
    auto* s = new (std::nothrow) CTcpSockServer(engine);
    if (s == nullptr) {
        if (error != nullptr) *error = static_cast<int>(0x90000002);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    // Success is a result above 0 here, so 0 counts as a failure. The listener in
    // start_listen_qxdvr differs, since it fails only on a negative result.
    if (s->StartListen(address, port, callback, userData) > 0) return s;
    delete s;
    if (error != nullptr) *error = static_cast<int>(0x90010010);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90010010, "Failed to start listen, ip:%s, port:%d, callback:%p",
            address != nullptr ? address : "", port, reinterpret_cast<void*>(callback));
    return nullptr;
}

int _stop_alarm_server(long server)
{
    // The handle is a pointer carried in a long, so 0 and negative values are refused before it is
    // turned back into one.
    if (server < 1) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    auto* s = reinterpret_cast<CTcpSockServer*>(server);
    // 1 for the stop: the listening socket's close always gives 0, and taking
    // that as the result would report every stop as a failure.
    s->StopListen();
    delete s;
    return 1;
}

// Checks the handle's value only and does not contact the engine: 1 for a positive handle, -1
// otherwise.
int _heart_beat(long engine) { return engine < 1 ? -1 : 1; }

void* _new_tcp_socket(char* address, int port, int timeoutMs)
{
    // A socket is served by a poll engine: raw sockets use the engine the
    // network layer was started with.
    auto* s = new (std::nothrow) CTcpSocket(g_rawSocketEngine.load());
    if (s == nullptr) {
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    // A socket whose connect failed is of no use to the caller: it is
    // destroyed and the failure reported as null.
    if (s->ConnectHost(address, port, timeoutMs) < 0) {
        delete s;
        return nullptr;
    }
    return s;
}

int _delete_tcp_socket(long socket)
{
    // A zero handle gives -1 here and in _write_data, unlike the listener functions, which report
    // a missing socket as 0.
    if (socket == 0) return -1;
    auto* s = reinterpret_cast<CTcpSocket*>(socket);
    s->Disconnect();
    delete s;
    return 1;
}

int _write_data(long socket, char* data, int length)
{
    if (socket == 0) return -1;
    // The result of WriteData goes back unchanged, so its meaning is that of the socket class.
    return reinterpret_cast<CTcpSocket*>(socket)->WriteData(data, length);
}

void SetRawSocketEngine(long engine) { g_rawSocketEngine = engine; }

void AbortDvrLoginWaits()
{
    std::lock_guard<std::mutex> lock(g_waitingLoginsMutex);
    // The flag is set and the events are signalled under one lock, so a login cannot list itself
    // in between and miss both. The flag stays set until EndDvrLoginAbort, and logins begun before
    // then fail without waiting.
    g_loginsAborted = true;
    for (CTcpSocket* s : g_waitingLogins) SetEventEx(s->m_replyEvent);
}

void EndDvrLoginAbort()
{
    std::lock_guard<std::mutex> lock(g_waitingLoginsMutex);
    g_loginsAborted = false;
}

long network_startup()
{
    long engine = CTcpSocket::InitNetwork();
    // An engine of 0 does not replace the one raw sockets already use.
    if (engine != 0) g_rawSocketEngine = engine;
    return engine;
}

long network_cleanup(long engine)
{
    long expected = engine;
    // The raw socket engine is cleared only if it is still this one: after starting A and then B,
    // cleaning up A leaves B in place. It happens before the engine is torn down, so new raw
    // sockets no longer pick it up. A failed exchange overwrites expected, which is why the next
    // line uses engine.
    g_rawSocketEngine.compare_exchange_strong(expected, 0);
    CTcpSocket::ClearNetwork(engine);
    return 0;
}

afk_prob_ops* create_prob(void*)
{
    // calloc leaves entries that are not assigned below as null. The memory must go back through
    // clearup_prob, which uses the matching free.
    auto* t = static_cast<afk_prob_ops*>(std::calloc(1, sizeof(afk_prob_ops)));
    if (t == nullptr) return nullptr;
    t->try_connect = try_connect_qxdvr;
    t->start_listen = start_listen_qxdvr;
    t->stop_listen = stop_listen_qxdvr;
    t->close_client = close_client_qxdvr;
    t->response_reg = response_reg_qxdvr;
    t->network_startup = network_startup;
    t->network_cleanup = network_cleanup;
    t->start_alarm_server = _start_alarm_server;
    t->stop_alarm_server = _stop_alarm_server;
    t->heart_beat = _heart_beat;
    t->start_search_device = _start_search_device;
    t->stop_search_device = _stop_search_device;
    t->start_modify_device = _start_modify_device;
    t->stop_modify_device = _stop_modify_device;
    t->start_search_devicebyips = _start_search_devicebyips;
    t->stop_search_devicebyips = _stop_search_devicebyips;
    t->new_tcp_socket = _new_tcp_socket;
    t->delete_tcp_socket = _delete_tcp_socket;
    t->write_data = _write_data;
    t->start_connect = _start_connect_qxdvr;
    t->try_dealsocket = _try_dealsocket_qxdvr;
    return t;
}

void clearup_prob(void* table) { std::free(table); }

// The host reaches everything here through this record: it calls create_prob for the table and
// hands the table to clearup_prob when done. The fields are filled by position, so their order
// must follow the struct.
const afk_plugin_info _plugin_info = {0x00010001, 5, "talvo dvr", {nullptr, nullptr}, create_prob, clearup_prob};

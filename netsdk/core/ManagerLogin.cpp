// The manager's logins: the login over the engine (under the call gate, so
// that a shut-down waits for it), the device description and abilities read
// after it, the picture-in-picture decision and the device modes.
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/Manager.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/RealPlay.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/core/Talk.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

constexpr const char* kSource = "Manager";

// The picture-in-picture decision (DeviceInfo::SpecialChannels): bit 2 of the
// ability word says the device defines its channels ("PicInPicCom"); entries
// are {kind, channel}, kind 3 for a picture-in-picture channel (also the kind
// of such a camera in the logic camera list) and kind 4 for a camera of
// sub-kind 9; a device without a definition has one composite channel
// numbered 31 after its channels.
constexpr int32_t kPicInPicByDefinition = 4;
constexpr int32_t kPicInPicKind = 3;
constexpr int32_t kPicInPicSplitKind = 4;
constexpr int32_t kCameraSubKindSplit = 9;
constexpr int32_t kCompositeChannelOffset = 31;

// The entry points the engine calls on its network threads.
void onDisConnectFunc(void* device, void* channel, int flag, char* ip, int port, int detail, void* user)
{
    // Login_DevComn hands the engine its own `this` as the user pointer, which is what makes the
    // cast back to CManager valid. Any new engine call that registers these two entry points must
    // pass a CManager as well.
    if (user == nullptr) return;
    static_cast<CManager*>(user)->DeviceDisConnect(static_cast<afk_device_s*>(device), channel, flag, ip, port,
                                                   detail);
}

void onDeviceEventFunc(void* device, DeviceEvent event, void* data, void* user)
{
    if (user == nullptr) return;
    static_cast<CManager*>(user)->DeviceEvent(static_cast<afk_device_s*>(device), event, data);
}

// The user name and password have at most this many characters; the user
// name goes to the device in UTF-8.
constexpr std::size_t kLoginTextLimit = 64;
// Room for the longest accepted name: 2 * 64 + 2 = 130 bytes.
constexpr std::size_t kUtf8UserSize = 130;
// No registered connection waits for a login of that identifier, address
// and port.
constexpr uint32_t kNoRegisteredConnection = 0x80000053u;

// The registration record a device logged in over a registered connection
// keeps (DeviceInfo::RegistrationRecord): the identifier first.
struct RegistrationRecord {
    // The fields sit at offsets 0, 48 and 64, and the port ends the record at byte 68.
    char identifier[48];
    char address[16];
    int32_t port;
};
// set_info receives the record as a bare pointer with no size beside it, so a change of layout
// would go unnoticed at the call; this check catches it at build time.
static_assert(sizeof(RegistrationRecord) == 68, "RegistrationRecord layout");

// Turns the engine's refusal code into the last-error code an application sees. A value with no
// case of its own is reported as a network error, so a code added to LoginError stays indistinct
// until it gets a line here.
uint32_t loginErrorCode(int engineError)
{
    using E = LoginError;
    switch (static_cast<E>(engineError)) {
    case E::Password: return NET_LOGIN_ERROR_PASSWORD;
    case E::UserOrPassword: return NET_LOGIN_ERROR_USER;
    case E::TimedOut: return NET_LOGIN_ERROR_TIMEOUT;
    case E::AlreadyLoggedIn: return NET_LOGIN_ERROR_RELOGGIN;
    case E::Locked: return NET_LOGIN_ERROR_LOCKED;
    case E::Blocked: return NET_LOGIN_ERROR_BLACKLIST;
    case E::NoDevice: return NET_LOGIN_ERROR_BUSY;
    case E::SubConnection: return NET_LOGIN_ERROR_SUBCONNECT;
    case E::NoConnection: return NET_LOGIN_ERROR_CONNECT;
    case E::MaxConnections: return NET_LOGIN_ERROR_MAXCONNECT;
    case E::OtherProtocol: return NET_LOGIN_ERROR_PROTOCOL3_ONLY;
    case E::Refused12: return NET_LOGIN_ERROR_OTHER1;
    case E::Refused13: return NET_LOGIN_ERROR_OTHER2;
    default: return NET_LOGIN_ERROR_NETWORK;
    }
}


}  // namespace

// ===========================================================================
// Login

afk_device_s* CManager::Login_DevEx2(const char* ip, int port, const char* user, const char* password, int type,
                                     void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError,
                                     int* protocolDetail, int marker)
{
    // Types 0 to 4 and 6 to 20 pass. Those without a case in the switch below go to the common
    // login with their number unchanged, and the engine receives it.
    if (type > 20 || type == 5 || type < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010006, "Infalid login type:%d", type);
        return nullptr;
    }
    // For type 9 the type parameter is a text of at most 64 characters. The scan stops after 65
    // bytes, so an overlong or unterminated text is refused without being read to its end.
    if (type == 9 && (typeParam == nullptr || ::strnlen(static_cast<const char*>(typeParam), 65) > 64)) {
        SetLastError(NET_ILLEGAL_PARAM);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param.");
        return nullptr;
    }
    // The login holds the engine until it returns: a shut-down waits for it.
    CallScope call(*this);
    // The scope did not enter: the manager has not been started, or a shut-down has begun. Its
    // destructor then skips LeaveCall, which keeps the count of calls inside balanced.
    if (!call) {
        SetLastError(NET_NO_INIT);
        return nullptr;
    }
    // The login forms write through their engineError pointer without checking it, so they are
    // given this local; the caller's own pointer may be null and is filled once, at the end.
    int error = 0;
    afk_device_s* device = nullptr;
    switch (type) {
    case 2:
        device = Login_ServerConnnect(ip, port, user, password, static_cast<const char*>(typeParam), info, &error,
                                      protocolDetail, marker);
        break;
    case 3: device = Login_Multicast(ip, port, user, password, typeParam, info, &error, protocolDetail, marker); break;
    case 4: device = Login_UDP(ip, port, user, password, typeParam, info, &error, protocolDetail, marker); break;
    case 15:
        device = Login_Socket5(ip, port, user, password, static_cast<const char*>(typeParam), info, &error,
                               protocolDetail, marker);
        break;
    // The cloud form takes no protocolDetail, so the caller's value is left untouched on this
    // path.
    case 16: device = Login_Cloud(ip, port, user, password, typeParam, info, &error, marker); break;
    default:
        device = Login_DevComn(ip, port, user, password, type, typeParam, info, &error, protocolDetail, marker, false);
        break;
    }
    // A handle always comes with 0 here. On failure this is the engine's code, which can also be 0
    // when the login was turned down before or after the engine's part; the last error then tells
    // the cause.
    if (engineError != nullptr) *engineError = device != nullptr ? 0 : error;
    return device;
}

afk_device_s* CManager::Login_Multicast(const char* ip, int port, const char* user, const char* password,
                                        void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError,
                                        int* protocolDetail, int marker)
{
    return loginAndLocate(3, ip, port, user, password, typeParam, info, engineError, protocolDetail, marker);
}

afk_device_s* CManager::Login_UDP(const char* ip, int port, const char* user, const char* password, void* typeParam,
                                  NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail, int marker)
{
    return loginAndLocate(4, ip, port, user, password, typeParam, info, engineError, protocolDetail, marker);
}

// Runs the common login first, because the media addresses can only be asked of a device that is
// logged in. The device is therefore already listed when the address query fails, and that login
// has to be undone here. A null return from the common login needs no undoing, as the last error
// is set by then.
afk_device_s* CManager::loginAndLocate(int type, const char* ip, int port, const char* user, const char* password,
                                       void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError,
                                       int* protocolDetail, int marker)
{
    const bool multicast = type == 3;
    afk_device_s* device =
        Login_DevComn(ip, port, user, password, type, typeParam, info, engineError, protocolDetail, marker, false);
    if (device == nullptr) return nullptr;
    // The addresses the device's media come from: its multicast groups or
    // its UDP port, kept in the device's description.
    auto desc = std::unique_ptr<afk_login_device_type>(new (std::nothrow) afk_login_device_type{});
    // A failed allocation is turned into an error code instead of an exception, so that it goes
    // through the same undo branch as a failed query and the device does not stay listed without
    // an owner.
    int r = desc == nullptr ? static_cast<int>(NET_SYSTEM_ERROR) : 0;
    if (r == 0) {
        // The description is read first, completed by the address query and written back whole
        // below. Starting from an empty one would wipe the fields the engine filled in during the
        // login.
        device->get_info(device, DeviceInfo::Description, desc.get());
        r = multicast ? m_pDevConfigEx->GetMulticastAddr(device, desc.get())
                      : m_pDevConfigEx->GetUdpPort(device, desc.get());
    }
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, multicast ? 0x90010009 : 0x90010008,
                 multicast ? "Failed to get multicast addr." : "Failed to get udp port!");
        // Off the list first, then closed, then released, so that the list no longer offers a
        // device that is being closed. The pointer must not be used after the release.
        RemoveFromList(device);
        device->close(device);
        device->dev_decref(device);
        // The error code is carried as a negative int in r and goes back to its unsigned form
        // here. The engine code is set to 0, since the engine itself did accept the login.
        SetLastError(static_cast<uint32_t>(r));
        *engineError = 0;
        return nullptr;
    }
    // The kind is set only once the addresses are known, so a description marked multicast or UDP
    // also holds the result of its address query.
    desc->connectionKind = multicast ? ConnectionKind::Multicast : ConnectionKind::Udp;
    device->set_info(device, DeviceInfo::Description, desc.get());
    return device;
}

afk_device_s* CManager::Login_Socket5(const char* ip, int port, const char* user, const char* password,
                                      const char* proxyText, NET_DEVICEINFO_Ex* info, int* engineError,
                                      int* protocolDetail, int marker)
{
    // "host&&port[&&user[&&password]]": the proxy the device is reached
    // through.
    if (proxyText == nullptr) {
        SetLastError(NET_ILLEGAL_PARAM);
        return nullptr;
    }
    std::vector<std::string> parts;
    const std::string s = proxyText;
    // Splits at each "&&" and keeps empty pieces: "proxy&&1080" gives two parts, and
    // "proxy&&1080&&" gives three, the last one empty. The loop always adds at least one part, so
    // an empty text ends up as a single empty host and is refused below.
    for (std::size_t at = 0;;) {
        const std::size_t next = s.find("&&", at);
        parts.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 2;
    }
    // Host and port are required, user and password optional. The size is tested before parts[0]
    // and parts[1] are used.
    if (parts.size() < 2 || parts.size() > 4 || parts[0].empty()) {
        SetLastError(NET_ILLEGAL_PARAM);
        return nullptr;
    }
    char* end = nullptr;
    const long proxyPort = std::strtol(parts[1].c_str(), &end, 10);
    // The whole part has to be a number from 1 to 65535. "1080" passes; an empty part, "1080x",
    // "0" and "65536" are refused. The range check also makes the narrowing to 16 bits below
    // lossless.
    if (end == parts[1].c_str() || *end != '\0' || proxyPort <= 0 || proxyPort > 65535) {
        SetLastError(NET_ILLEGAL_PARAM);
        return nullptr;
    }
    __afk_proxy_info proxy{};
    CoreCopyText(proxy.szProxyIp, 48, parts[0].c_str());
    proxy.nProxyPort = static_cast<uint16_t>(proxyPort);
    // Without these parts the fields keep the zeroes of the initialiser, that is, an empty user
    // name and password.
    if (parts.size() > 2) CoreCopyText(proxy.szUser, 128, parts[2].c_str());
    if (parts.size() > 3) CoreCopyText(proxy.szPassword, 128, parts[3].c_str());
    // The proxy record lives in this stack frame and goes to the engine as the type parameter of a
    // type 15 login. The pointer is good only until this function returns.
    afk_device_s* device =
        Login_DevComn(ip, port, user, password, 15, &proxy, info, engineError, protocolDetail, marker, false);
    std::memset(proxy.szPassword, 0, sizeof proxy.szPassword);
    return device;
}

afk_device_s* CManager::Login_Cloud(const char* ip, int port, const char* user, const char* password,
                                    void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError, int marker)
{
    // The last argument picks try_dealsocket instead of try_connect. The protocolDetail is null
    // because that engine call has no place for it.
    return Login_DevComn(ip, port, user, password, 16, typeParam, info, engineError, nullptr, marker, true);
}

bool CManager::LoginArgumentsValid(const char* ip, const char* user, const char* password)
{
    // Tested ahead of the caller's arguments, so a login without a running engine reports
    // NET_NO_INIT even when its arguments are bad too.
    if (m_pDeviceProb == nullptr || m_lEngine == 0) {
        SetLastError(NET_NO_INIT);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, DevProb:%p, Eng:%d",
                 static_cast<void*>(m_pDeviceProb), m_lEngine != 0 ? 1 : 0);
        return false;
    }
    // Counting stops at 65, one past the limit, which is enough to tell 64 characters (accepted)
    // from more (refused). A null text counts as 0 here only so that the log line has a number;
    // the test below refuses it by its pointer.
    const std::size_t userLen = user != nullptr ? ::strnlen(user, kLoginTextLimit + 1) : 0;
    const std::size_t passLen = password != nullptr ? ::strnlen(password, kLoginTextLimit + 1) : 0;
    if (ip == nullptr || user == nullptr || password == nullptr || userLen > kLoginTextLimit ||
        passLen > kLoginTextLimit) {
        SetLastError(NET_ILLEGAL_PARAM);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001,
                 "Invalid param, szDevIp:%p, szUser:%p, szPassword:%p, UserLen:%d, PassLen:%d",
                 static_cast<const void*>(ip), static_cast<const void*>(user), static_cast<const void*>(password),
                 static_cast<int>(userLen), static_cast<int>(passLen));
        return false;
    }
    return true;
}

afk_device_s* CManager::Login_ServerConnnect(const char* ip, int port, const char* user, const char* password,
                                             const char* identifier, NET_DEVICEINFO_Ex* info, int* engineError,
                                             int* protocolDetail, int marker)
{
    *engineError = 0;
    // The type parameter of a type 2 login is the identifier the device registered with; without
    // it no waiting connection can be chosen.
    if (identifier == nullptr) {
        SetLastError(NET_ILLEGAL_PARAM);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Param error!");
        return nullptr;
    }
    // 48 characters are accepted; a count of 49 means the text is longer or has no terminator
    // within reach.
    const std::size_t idLength = ::strnlen(identifier, kRegistrationIdSize + 1);
    if (idLength > kRegistrationIdSize) {
        SetLastError(NET_ILLEGAL_PARAM);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Param error! len:%d", static_cast<int>(idLength));
        return nullptr;
    }
    // Checked before a waiting connection is taken: from here on the
    // connection belongs to the login, and the engine closes it when the
    // login fails.
    if (!LoginArgumentsValid(ip, user, password)) return nullptr;
    WaitingConnection connection;
    // The match needs identifier, address and port together. A hit takes the connection out of its
    // server's waiting list, so a second login with the same values cannot get the same socket.
    if (!TakeRegisteredConnection(identifier, ip, port, connection)) {
        SetLastError(kNoRegisteredConnection);
        return nullptr;
    }
    // The waiting socket travels as the type parameter, so the engine logs in over it.
    // Login_DevComn repeats the argument check, which passes again because the arguments have not
    // changed.
    afk_device_s* device = Login_DevComn(ip, port, user, password, 2, connection.socket, info, engineError,
                                       protocolDetail, marker, false);
    if (device == nullptr) return nullptr;
    auto description = std::make_unique<afk_login_device_type>();
    // Read, change one field, write back: the other fields of the description keep what the login
    // put there.
    device->get_info(device, DeviceInfo::Description, description.get());
    description->connectionKind = ConnectionKind::Registered;
    device->set_info(device, DeviceInfo::Description, description.get());
    RegistrationRecord record{};
    CoreCopyText(record.identifier, sizeof record.identifier, connection.identifier);
    CoreCopyText(record.address, sizeof record.address, connection.address);
    record.port = connection.port;
    // Stored only after a successful login, from the connection as it registered and not from the
    // caller's arguments.
    device->set_info(device, DeviceInfo::RegistrationRecord, &record);
    return device;
}

// The path shared by all login types. It checks and copies the arguments, takes a snapshot of the
// settings, lets the engine connect, lists the device and then asks it for details. The engine
// returns the device with a creation reference and the list adds its own; the creation reference
// is dropped on the way out, so the handle given to the caller rests on the list's reference.
// engineError must not be null. Because a shut-down can begin during the network waits,
// Accepting() is tested again after each stage.
afk_device_s* CManager::Login_DevComn(const char* ip, int port, const char* user, const char* password, int type,
                                    void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail,
                                    int marker, bool cloud)
{
    *engineError = 0;
    if (!LoginArgumentsValid(ip, user, password)) return nullptr;
    const std::size_t userLen = ::strnlen(user, kLoginTextLimit + 1);
    const std::size_t passLen = ::strnlen(password, kLoginTextLimit + 1);
    // The device takes the user name in UTF-8: twice the name's length and
    // two more bytes at most, in a zeroed buffer.
    char utf8User[kUtf8UserSize] = {};
    // A name of 5 characters may use 12 bytes. One of 64 would get 130, but the limit is cut to
    // 129, so the last byte of the zeroed buffer stays as terminator.
    Change_Assic_UTF8(user, static_cast<int>(userLen), utf8User,
                      std::min(static_cast<int>(2 * userLen + 2), static_cast<int>(sizeof utf8User) - 1));
    char ipText[128] = {};
    CoreCopyText(ipText, sizeof ipText, ip);
    char pass[65] = {};
    // passLen is at most 64 after the check above, so the 65th byte remains zero and ends the
    // text.
    std::memcpy(pass, password, passLen);

    NET_PARAM p{};
    int deviceKeep = 0;
    uint8_t headerFlag = 0;
    {
        // The settings are copied in one go under the lock, which is then released. The login can
        // last as long as its network waits, and holding the lock through it would block every
        // change of settings; a change made meanwhile applies to later logins.
        std::lock_guard<std::mutex> lock(m_csParam);
        p = m_stuParam;
        deviceKeep = m_stuParam.nDeviceKeep;
        headerFlag = m_stuParam.byLoginHeaderFlag;
    }
    bool reconnect = false;
    {
        std::lock_guard<std::mutex> lock(m_csCallbacks);
        // Whether the engine is told to reconnect depends on a reconnect callback being registered
        // at this moment. Registering one later does not alter the argument passed for this login.
        reconnect = m_pfnReconnect != nullptr;
    }
    int refusalDetail = 0;
    // Stays -1 unless the engine writes a value, so the caller can tell that no lock time was
    // reported.
    int lockLeft = -1;
    afk_device_s* device = nullptr;
    if (cloud) {
        // The arguments are not in the same order as for try_connect: here the number of tries
        // precedes the login wait, there it follows. Both are plain numbers, so the compiler would
        // not notice a swap.
        device = m_pDeviceProb->try_dealsocket(m_lEngine, ipText, port, utf8User, pass, type, typeParam,
                                               onDisConnectFunc, onDeviceEventFunc, this, engineError,
                                               p.nConnectTries, p.nLoginWaitMs, reconnect, p.nConnectTimeoutMs,
                                               p.nRecvBufSize, deviceKeep, &refusalDetail, &lockLeft, marker);
    } else {
        device = m_pDeviceProb->try_connect(m_lEngine, ipText, port, utf8User, pass, type, typeParam,
                                            onDisConnectFunc, onDeviceEventFunc, this, engineError,
                                            p.nLoginWaitMs, p.nConnectTries, reconnect, p.nConnectTimeoutMs,
                                            p.nSubConnGapMs, p.nRecvBufSize, deviceKeep, headerFlag, protocolDetail,
                                            marker, &refusalDetail, &lockLeft);
    }
    std::memset(pass, 0, sizeof pass);
    if (device == nullptr) {
        // A login that a shut-down cut short says so.
        SetLastError(Accepting() ? loginErrorCode(*engineError) : NET_NO_INIT);
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Login device failed, errorcode:%d!", *engineError);
        // On a refusal the record carries only its reason and the remaining lock time; the other
        // fields stay as the caller left them.
        if (info != nullptr) {
            info->byRefusalDetail = static_cast<uint8_t>(refusalDetail);
            info->nLockTimeLeft = lockLeft;
        }
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_csDevices);
        // Listed before Accepting() is tested again. A shut-down that begins after that test finds
        // the device in the list, and one that began earlier is caught by the test, so the device
        // is not lost between the two.
        m_lstDevices.push_back(device);
        device->dev_addref(device);  // the list's reference
    }
    if (!Accepting()) {
        // A shut-down began during the login: the device stays listed for the
        // shut-down to close, the caller gets no handle.
        device->dev_decref(device);  // the engine's creation reference
        SetLastError(NET_NO_INIT);
        if (engineError != nullptr) *engineError = 0;
        return nullptr;
    }
    int32_t busy = 0;
    device->set_info(device, DeviceInfo::Busy, &busy);

    if (info != nullptr) {
        // Type 10 takes the type and channel count from the device object and skips GetDeviceInfo
        // with its queries, so serial number, alarm counts and disk count are not filled in.
        if (type == 10) {
            CORE_LOG(kSource, SDKLOG_INFO, 0x90000000, "Special nspacecap:%d", type);
            info->nDevType = device->type(device);
            info->nChannels = device->channelcount(device);
        } else if (Accepting()) {
            GetDeviceInfo(device, info, p.nRequestWaitMs);
        }
    }
    unsigned char mac[6];
    std::memcpy(mac, m_mac, sizeof mac);
    device->set_info(device, DeviceInfo::MacAddress, mac);
    device->set_info(device, DeviceInfo::Busy, &busy);
    if (Accepting()) GetDevAbility(device);
    // Starts at 1, so a get_info that writes nothing counts as connected.
    int32_t online = 1;
    device->get_info(device, DeviceInfo::Online, &online);
    if (online == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010007, "Disconnect before login succeed!");
        // The connection dropped while the login was still running. The loss is passed on by the
        // same route as one the engine reports, and the login goes on to return its handle.
        DeviceDisConnect(device, nullptr, 0, ip, port, 0);
    }
    device->dev_decref(device);  // the engine's creation reference
    if (!Accepting()) {
        // A shut-down began while the device was asked for its details (it
        // woke those questions): it logs the listed device out once this
        // login has left, and the caller gets no handle, but the cause.
        SetLastError(NET_NO_INIT);
        *engineError = 0;
        return nullptr;
    }
    return device;
}

// Fills the caller's record from queries to the device, falling back on the device object's own
// counts where a query fails. A failed query is therefore not an error of the function; it returns
// below 0 only for null arguments or when the disk buffer cannot be allocated.
int CManager::GetDeviceInfo(afk_device_s* device, NET_DEVICEINFO_Ex* info, int waitMs)
{
    if (device == nullptr || info == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params.");
        return -1;
    }
    // In optimize mode 1 the attribute, serial number and disk queries are skipped, which saves
    // their waits. The fields they would fill keep whatever the caller had in them.
    if (GetOptimizeMode(nullptr) != 1) {
        tagafk_dev_attribute_s attribute{};
        if (m_pDevConfig->QueryAttribute(device, attribute, waitMs) >= 0) {
            info->nAlarmIn = attribute.nAlarmInCount;
            // The attribute record carries no output count this login reads;
            // the device object's count is the one that is known.
            info->nAlarmOut = device->alarmoutputcount(device);
        } else {
            info->nAlarmIn = device->alarminputcount(device);
            info->nAlarmOut = device->alarmoutputcount(device);
        }
        char serial[48] = {};
        int len = 0;
        if (m_pDevConfig->QuerySystemInfo(device, 7, serial, sizeof serial, &len, waitMs) >= 0) {
            // 47 bytes at most and a terminator put in by hand, so the field is a proper text even
            // if the reply fills the whole buffer.
            std::memcpy(info->szSerial, serial, 47);
            info->szSerial[47] = '\0';
        } else {
            info->szSerial[0] = '\0';
        }
        std::vector<char> disks;
        try {
            disks.assign(12576, 0);
        } catch (...) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Failed to new memory, size:%d.", 12576);
            return static_cast<int>(NET_SYSTEM_ERROR);
        }
        // Cleared because the serial number query has used the same variable.
        len = 0;
        // This query has its own wait of 500 ms, whatever waitMs says. At least 144 bytes must
        // have come back before the count at the front is looked at.
        if (m_pDevConfig->QuerySystemInfo(device, 2, disks.data(), static_cast<int>(disks.size()), &len, 500) >= 0 &&
            len >= 144) {
            // The count is put together byte by byte, lowest first, so the result depends neither
            // on the host's byte order nor on alignment: 2, 0, 0, 0 gives 2.
            uint32_t count = static_cast<uint8_t>(disks[0]) | (static_cast<uint8_t>(disks[1]) << 8) |
                             (static_cast<uint8_t>(disks[2]) << 16) |
                             (static_cast<uint32_t>(static_cast<uint8_t>(disks[3])) << 24);
            // The count is believed only if the reply has exactly the length it implies, with a
            // header of 144 or 288 bytes and 48 bytes per disk. Two disks need 240 or 384 bytes.
            // The limit of 128 is tested first, which keeps 48 * count from overflowing. On a
            // mismatch nDisks is left alone.
            if (count <= 128 && (static_cast<uint32_t>(len) == 144 + 48 * count ||
                                 (len >= 288 && static_cast<uint32_t>(len) == 288 + 48 * count)))
                info->nDisks = static_cast<int32_t>(count);
        }
    }
    // From here on the steps run in every optimize mode: type and channel count come from the
    // device object, and the two channel-count requests are started by calls whose results are not
    // looked at here.
    info->nDevType = device->type(device);
    info->nChannels = device->channelcount(device);
    m_pDecoderDevice->GetDigitalChannelCountAsync(device);
    m_pAlarmDeal->GetAlarmChannelCountAsyn(device);
    return 0;
}

void CManager::GetDevAbility(afk_device_s* device)
{
    CFunctionMasks masks;
    // The masks are kept in the device only after a successful query. A failure does not fail the
    // login; GetPicInPicAblity queries again when it finds no masks kept.
    if (masks.Query(*m_pDevConfig, device, RequestWait(0), true)) masks.Keep(device);
}

// Decides once per device which picture-in-picture channels it has and stores the answer in it.
// Returns 0 when the decision is made or was made before, otherwise a negative code. An error
// return leaves SpecialChannels undecided, so the next call tries again.
int CManager::GetPicInPicAblity(afk_device_s* device, int waitMs)
{
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid prm, device:%p", static_cast<void*>(device));
        return static_cast<int>(NET_INVALID_HANDLE);
    }
    // The decision is kept in the device; its state is -1 until decided.
    afk_special_channel decided;
    device->get_info(device, DeviceInfo::SpecialChannels, &decided);
    if (decided.id >= 0) return 0;
    CFunctionMasks ability;
    ability.FromDevice(device);
    if (ability.Empty()) {
        // Only a failure that comes with a negative Error() ends the function. Otherwise the masks
        // are kept and evaluated as they are.
        if (!ability.Query(*m_pDevConfig, device, waitMs) && ability.Error() < 0) {
            const int r = ability.Error();
            CORE_LOG(kSource, SDKLOG_ERROR, r, "Query ABILITY_DEVALL_INFO error. nRet=%d", r);
            return r;
        }
        ability.Keep(device);
    }
    const int32_t value = static_cast<int32_t>(ability[CFunctionMasks::PicInPic]);
    int32_t kept = value;
    // The raw ability word is stored before the channels are worked out, so it is there even if
    // the camera query below fails.
    device->set_info(device, DeviceInfo::PicInPicAbility, &kept);

    // The one composite picture that a device without a definition shows,
    // numbered after the channels.
    const afk_channel_info composite{kPicInPicKind, device->channelcount(device) + kCompositeChannelOffset};
    afk_special_channel result;
    // Words 4 to 7 have the bit and lead to the definition. Words 1 to 3 do not, and mean the one
    // composite channel; 0 means no such channel.
    if ((value & kPicInPicByDefinition) != 0) {
        std::vector<int> channels;
        // Three outcomes: a failed query falls back on the composite channel, a definition with
        // entries is used as it stands, and an empty definition sends the search on to the camera
        // list.
        if (m_pMatrixFunMdl->QueryProductionDefinition(device, "PicInPicCom", channels, waitMs) < 0) {
            result.channels.push_back(composite);
        } else if (!channels.empty()) {
            for (int c : channels) result.channels.push_back({kPicInPicKind, c});
        } else {
            std::vector<QXCameraInfo> cameras;
            const int r = m_pMatrixFunMdl->LogicDeviceGetCameraAll(device, cameras, waitMs);
            if (r < 0) return r;
            for (const QXCameraInfo& camera : cameras) {
                // Other kinds of camera are passed over. If none is left, the list stays empty and
                // the device is recorded as having no such channel.
                if (camera.emChannelType != kPicInPicKind) continue;
                result.channels.push_back(
                    {camera.emStreamType == kCameraSubKindSplit ? kPicInPicSplitKind : kPicInPicKind, camera.nChannel});
            }
        }
    } else if (value >= 1) {
        result.channels.push_back(composite);
    }
    // 1 with channels, 0 without. Both are at or above 0, so the test at the top takes either as
    // decided and a device without such channels is not asked again.
    result.id = result.channels.empty() ? 0 : 1;
    device->set_info(device, DeviceInfo::SpecialChannels, &result);
    return 0;
}

// The logged-in user's rights as the device layer keeps them: one flag per
// right, in this order of right names (20 bytes each; the last three slots
// are empty).
namespace {

constexpr int kRightSlots = 80;
constexpr std::size_t kRightNameSize = 20;
constexpr int kUserListWaitMs = 500;
// A name's position is its flag's index in the array given to the device layer: "Monitor" is 2,
// "Monitor_01" 3, "Replay" 19, "NetPreview" 36 and "Record" 53. Inserting or moving a name would
// shift the meaning of the flags behind it. The 77 names are followed by three empty slots, which
// rightSlot relies on as its end mark.
constexpr char kRightNames[kRightSlots][kRightNameSize] = {
    "CtrPanel", "Shutdown", "Monitor",
    "Monitor_01", "Monitor_02", "Monitor_03", "Monitor_04", "Monitor_05", "Monitor_06", "Monitor_07", "Monitor_08",
    "Monitor_09", "Monitor_10", "Monitor_11", "Monitor_12", "Monitor_13", "Monitor_14", "Monitor_15", "Monitor_16",
    "Replay",
    "Replay_01", "Replay_02", "Replay_03", "Replay_04", "Replay_05", "Replay_06", "Replay_07", "Replay_08",
    "Replay_09", "Replay_10", "Replay_11", "Replay_12", "Replay_13", "Replay_14", "Replay_15", "Replay_16",
    "NetPreview",
    "NetPreview_01", "NetPreview_02", "NetPreview_03", "NetPreview_04", "NetPreview_05", "NetPreview_06",
    "NetPreview_07", "NetPreview_08", "NetPreview_09", "NetPreview_10", "NetPreview_11", "NetPreview_12",
    "NetPreview_13", "NetPreview_14", "NetPreview_15", "NetPreview_16",
    "Record", "Backup", "MHardisk", "MPTZ", "Account", "Sysinfo", "Alarm", "Config", "QueryLog", "DelLog",
    "SysUpdate", "Control", "AutoMaintain", "GeneralConfig", "EncodeConfig", "RecordConfig", "ComConfig",
    "NetConfig", "AlarmConfig", "VideoConfig", "PtzConfig", "OutputConfig", "DefaultConfig", "DataFormat",
    "", "", ""};

// The slot of a right name (letter case ignored; the search ends at the
// first empty slot), or -1.
int rightSlot(const char* name)
{
    // The comparison covers the terminator as well, so "Monitor" does not match "Monitor_01",
    // while "monitor_05" finds slot 7.
    for (int i = 0; i < kRightSlots && kRightNames[i][0] != '\0'; ++i)
        if (::strncasecmp(kRightNames[i], name, kRightNameSize) == 0) return i;
    return -1;
}

}  // namespace

// Builds the rights flags of the logged-in user from the device's user and right lists. A flag
// starts at 1, drops to 0 when the device names that right, and returns to 1 if the user holds its
// id. If the device lists "Replay_01" under id 7, slot 20 ends at 1 only when 7 is among the
// user's rights. Returns 0, or -1 when the device is null or the flags cannot be stored; a failed
// list query is not an error.
int CManager::AnalyzeAuthorityInfo(afk_device_s* device)
{
    if (device == nullptr) return -1;
    char user[16] = {};
    device->get_info(device, DeviceInfo::ShortUserName, user);
    auto info = std::make_unique<_USER_MANAGE_INFO>();
    const int queried = m_pDevConfig->QueryUserInfo(device, info.get(), kUserListWaitMs);
    // Rights the device does not name (all of them when its lists cannot be
    // read) are not restricted by it.
    unsigned char flags[kRightSlots];
    std::memset(flags, 1, sizeof flags);
    const _USER_INFO* self = nullptr;
    // The counts come from the device's reply, so they are capped before they serve as loop
    // limits. A failed query makes both 0, both loops are skipped and every flag stays 1.
    const uint32_t users = queried < 0 ? 0 : std::min<uint32_t>(info->nUserCount, 200);
    const uint32_t rights = queried < 0 ? 0 : std::min<uint32_t>(info->nRightCount, 100);
    for (uint32_t u = 0; u < users; ++u) {
        // One byte longer than the field and zeroed, so a name that fills its field without a
        // terminator still compares as a proper text.
        char name[sizeof info->stUsers[u].name + 1] = {};
        std::memcpy(name, info->stUsers[u].name, sizeof info->stUsers[u].name);
        // Letter case is ignored and the first match wins. If nobody matches, self stays null and
        // every right the device names ends at 0.
        if (::strcasecmp(name, user) == 0) {
            self = &info->stUsers[u];
            break;
        }
    }
    for (uint32_t r = 0; r < rights; ++r) {
        char name[sizeof info->stRights[r].name + 1] = {};
        std::memcpy(name, info->stRights[r].name, sizeof info->stRights[r].name);
        const int slot = rightSlot(name);
        // A right without a slot in the table has no flag to set and is passed over.
        if (slot < 0) continue;
        // Cleared before the user's rights are searched. If the device lists the same name twice,
        // the later entry decides.
        flags[slot] = 0;
        if (self == nullptr) continue;
        const uint32_t held = std::min<uint32_t>(self->dwRightNum, 100);
        for (uint32_t k = 0; k < held; ++k) {
            if (self->rights[k] == info->stRights[r].dwID) {
                flags[slot] = 1;
                break;
            }
        }
    }
    return device->set_info(device, DeviceInfo::UserRights, flags) < 0 ? -1 : 0;
}

// Sets one mode of a logged-in device from the caller's untyped value, whose layout depends on the
// mode. Each case leaves its result in r, and a negative r becomes the last error at the end. The
// device is checked without taking a use reference.
int CManager::SetDeviceMode(afk_device_s* device, int mode, void* value)
{
    if (IsDeviceValid(device, 0) != 0) {
        SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    // Reads the i-th 32-bit word by copying, so the caller's buffer need not be aligned. It does
    // not check for null; callers must have done so.
    auto word = [value](int i) {
        int32_t v = 0;
        std::memcpy(&v, static_cast<const char*>(value) + 4 * i, 4);
        return v;
    };
    int r = 0;
    // Used as the condition of modes that cannot do without a value. On null it puts the error
    // into r and the case body is skipped, so the common ending reports it.
    auto needValue = [&] {
        if (value == nullptr) r = static_cast<int>(NET_ILLEGAL_PARAM);
        return value != nullptr;
    };
    // A null value counts as 0 here. Modes that use v without needValue, such as the record stream
    // type, therefore take null as a setting of 0.
    int32_t v = value != nullptr ? word(0) : 0;
    switch (mode) {
    case QX_TALK_CLIENT_MODE:
    case QX_TALK_SERVER_MODE: {
        // The mode number itself is the value stored; the caller's value is ignored.
        int32_t m = mode;
        r = device->set_info(device, DeviceInfo::TalkMode, &m);
        break;
    }
    case QX_TALK_ENCODE_TYPE:
        if (needValue()) {
            // Repacks the caller's 12 bytes into the device layer's record: 16 bits from offset 0
            // go to 0, the low 16 bits of the word at 4 go to 2, and the word at 8 goes to 4. Type
            // 1, 16 bits and rate 8000 give 1, 16 and 8000 at offsets 0, 2 and 4, with zeroes
            // behind.
            unsigned char rec[72] = {};
            int16_t type = 0;
            std::memcpy(&type, value, 2);
            uint16_t bits = static_cast<uint16_t>(word(1) & 0xFFFF);
            int32_t rate = word(2);
            std::memcpy(rec, &type, 2);
            std::memcpy(rec + 2, &bits, 2);
            std::memcpy(rec + 4, &rate, 4);
            r = device->set_info(device, DeviceInfo::TalkFormat, rec);
        }
        break;
    case QX_ALARM_LISTEN_MODE: r = device->set_info(device, DeviceInfo::EntryTable, &v); break;
    case QX_CONFIG_AUTHORITY_MODE:
        if (needValue()) {
            // 1 reads the user's rights from the device, 0 sets every flag to 1 and so lifts the
            // restrictions, and other values are refused with -1.
            if (v == 1) {
                r = AnalyzeAuthorityInfo(device);
            } else if (v == 0) {
                unsigned char flags[80];
                std::memset(flags, 1, sizeof flags);
                r = device->set_info(device, DeviceInfo::UserRights, flags);
            } else {
                r = -1;
            }
        }
        break;
    case QX_TALK_SPEAK_PARAM:
        if (needValue()) {
            // Channels count from 0, so a device with 16 channels takes 0 to 15.
            if (v >= 0 && v < device->channelcount(device)) {
                r = device->set_info(device, DeviceInfo::TalkChannel, &v);
            } else {
                r = static_cast<int>(NET_ILLEGAL_PARAM);
            }
        }
        break;
    case QX_RECORD_STREAM_TYPE: r = device->set_info(device, DeviceInfo::RecordStreamType, &v); break;
    case QX_TALK_MODE3:
        if (needValue()) {
            // The first word is the size of the caller's record and decides how much of it is
            // read. A size of 8 sets the transfer mode, 12 the channel as well, and from 13 on the
            // byte at offset 12 too.
            int32_t size = v;
            if (size == 0) {
                r = static_cast<int>(NET_ILLEGAL_PARAM);
            } else if (size >= 1 && size <= 4) {
                r = -1;
            } else {
                // A word is read only when the caller's size holds all of it:
                // taken from the size that reaches its first byte, the
                // transfer mode and the channel were read past a shorter
                // record.
                if (size >= 8) {
                    int32_t transfer = word(1);
                    r = device->set_info(device, DeviceInfo::TalkTransferMode, &transfer);
                }
                if (size >= 12) {
                    int32_t ch = word(2);
                    r = device->set_info(device, DeviceInfo::TalkChannel, &ch);
                }
                if (size > 12) {
                    uint8_t wait = static_cast<const uint8_t*>(value)[12];
                    r = device->set_info(device, DeviceInfo::TalkWaitReply, &wait);
                }
            }
        }
        break;
    case QX_RECORD_TYPE: r = device->set_info(device, DeviceInfo::RecordFilter, &v); break;
    case QX_TALK_TALK_CHANNEL: r = device->set_info(device, DeviceInfo::TalkTalkChannel, &v); break;
    case QX_TALK_TRANSFER_MODE:
        if (needValue()) {
            if (v == 0) {
                r = static_cast<int>(NET_ILLEGAL_PARAM);
            } else {
                // Here v is a record size too: the word behind it is read only from size 8 on, and
                // a shorter record stores 0.
                uint8_t b = static_cast<uint8_t>(v >= 8 ? word(1) : 0);
                r = device->set_info(device, DeviceInfo::TalkTransfer, &b);
            }
        }
        break;
    default:
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000001f, "Invalid device mode type. emType = %d", mode);
        r = static_cast<int>(NET_ILLEGAL_PARAM);
        break;
    }
    // Codes are negative as int and regain their unsigned form here; a plain -1 shows up as
    // 0xFFFFFFFF in the last error.
    if (r < 0) {
        SetLastError(static_cast<uint32_t>(r));
        return 0;
    }
    return 1;
}


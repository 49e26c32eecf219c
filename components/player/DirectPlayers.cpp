#include "components/player/DirectPlayers.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "base/Infra3/Thread.h"
#include "components/player/Camera.h"
#include "components/player/LoginGate.h"
#include "components/player/PlayerLog.h"
#include "components/player/PlayerRegistry.h"
#include "components/player/RecordQueryTurn.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "p2p/namesolution/DeviceHandle.h"

namespace Talvo {
namespace Mobile {

namespace {

const char kWarning[] = "!!!!!!!!!!!!!!!!Waring: player deleted, but callback still come!!!!!!!!!!!!!!!!\n";
std::atomic<int> g_dataEndWaitMs{1000};

CDirectBaseCamera* directCamera(CCamera* camera)
{
    return dynamic_cast<CDirectBaseCamera*>(camera);
}

// The app's login gate. Never destroyed: play tasks still logging in while
// the process ends read it, and the exit's destructors would free it under
// them (the login callback's record met that race).
struct Gate {
    std::mutex lock;
    LiveLoginGate gate;
};
Gate& gateRecord()
{
    static auto* gate = new Gate;
    return *gate;
}

LiveLoginGate liveGate()
{
    Gate& g = gateRecord();
    std::lock_guard<std::mutex> lock(g.lock);
    return g.gate;
}

// Logs the player in as the camera describes. The camera is the window's,
// read on other threads at any time: the login goes from the player's copy
// of its description, with the player's login mode. False on a refusal,
// with its error code and the handle left empty. A gated login (the live
// player's) asks the app's gate first and tells it the outcome.
bool loginAsCamera(IPlayer& player, const char* tag, const CDirectBaseCamera& camera, TagLoginDeviceInfo& request,
                   LoginHandle& login, int& error, bool gated = false)
{
    request = camera.m_loginInfo;
    request.useThread = player.isDoByTask();
    const LiveLoginGate gate = gated ? liveGate() : LiveLoginGate{};
    if (gate.keptRefusal) {
        if (const std::optional<int32_t> kept = gate.keptRefusal(request)) {
            error = *kept;
            PLAYER_LOG(tag, "getStream NG(refusal kept, not retried), error=%d, %s\n", error,
                       player.toString().c_str());
            login = LoginHandle{};
            return false;
        }
    }
    std::string server;
    login = GetDeviceHandle(request, server);
    if (gate.noteOutcome) gate.noteOutcome(request, login.handle != 0 ? 0 : login.errorCode);
    if (login.handle != 0) return true;
    error = login.errorCode;
    PLAYER_LOG(tag, "getStream NG(login NG), error=%d, %s\n", error, player.toString().c_str());
    login = LoginHandle{};
    return false;
}

// Whether the SDK still holds the login's connection to the device, as the
// SDK itself knows it (asked without traffic). A login that the SDK no
// longer knows is no better; one whose state the SDK does not tell (another
// protocol's login) counts as alive.
bool loginAlive(int64_t login)
{
    uint32_t online = 1;
    int32_t returned = 0;
    if (CLIENT_QueryDevState(login, QX_DEVSTATE_ONLINE, reinterpret_cast<char*>(&online),
                             static_cast<int32_t>(sizeof online), &returned, 0))
        return returned != static_cast<int32_t>(sizeof online) || online != 0;
    return CLIENT_GetLastError() != NET_INVALID_HANDLE;
}

// A start that failed on a login whose connection is gone. Logins are shared
// per device and kept idle for a minute; one whose device stopped or
// restarted stays in the table until the SDK's notice of the lost
// connection has been handled, which on a loaded machine comes late, and a
// play given it meanwhile failed ("Failed to send message") although the
// device was there again. Such a login is dropped (for every user of the
// device) and the play logs in again, once, before it reports a failure.
bool startedOnDeadLogin(const char* tag, IPlayer& player, LoginHandle& login, int error)
{
    if (login.handle == 0 || loginAlive(login.handle)) return false;
    PLAYER_LOG(tag, "getStream on a dead login %ld (error=%d): logging in again, %s\n", static_cast<long>(login.handle),
               error, player.toString().c_str());
    DropDeviceHandle(login);
    return true;
}

void realData(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
{
    std::lock_guard<std::mutex> lock(pc::global::getMutex());
    void* player = reinterpret_cast<void*>(user);
    if (!pc::global::containPlayer(player)) {
        PLAYER_LOG("DirectRTPlayer", "%s", kWarning);
        return;
    }
    if (type == 0) static_cast<DirectRTPlayer*>(player)->inputData(buffer, 0, size);
}

int32_t playbackData(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, LLONG user)
{
    if (type != 0) return 1;
    std::lock_guard<std::mutex> lock(pc::global::getMutex());
    void* player = reinterpret_cast<void*>(user);
    if (!pc::global::containPlayer(player)) {
        PLAYER_LOG("CDirectPBPlayer", "%s", kWarning);
        return 1;
    }
    static_cast<CDirectPBPlayer*>(player)->inputData(buffer, 0, size);
    return 1;
}

void progress(LLONG handle, uint32_t total, uint32_t downloaded, LLONG user)
{
    CDirectPBPlayer::onProgress(handle, total, downloaded, user);
}

NET_TIME netTime(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    NET_TIME n{};
    n.dwYear = static_cast<uint32_t>(local.tm_year + 1900);
    n.dwMonth = static_cast<uint32_t>(local.tm_mon + 1);
    n.dwDay = static_cast<uint32_t>(local.tm_mday);
    n.dwHour = static_cast<uint32_t>(local.tm_hour);
    n.dwMinute = static_cast<uint32_t>(local.tm_min);
    n.dwSecond = static_cast<uint32_t>(local.tm_sec);
    return n;
}

}  // namespace

void setLiveLoginGate(LiveLoginGate gate)
{
    Gate& g = gateRecord();
    std::lock_guard<std::mutex> lock(g.lock);
    g.gate = std::move(gate);
}

// Live -------------------------------------------------------------------------

DirectRTPlayer::~DirectRTPlayer()
{
    shutdown();
}

bool DirectRTPlayer::hasRealPlay()
{
    std::lock_guard<std::mutex> lock(m_handleLock);
    return m_realPlay != 0;
}

int DirectRTPlayer::getStream()
{
    CDirectBaseCamera* camera = directCamera(m_camera);
    const int channel = camera != nullptr ? camera->m_channel : 0;
    const int streamType = camera != nullptr ? camera->m_streamType : 0;
    PLAYER_LOG("DirectRTPlayer", "getStream start, chn:%d,type:%d, %s\n", channel, streamType, toString().c_str());
    std::lock_guard<std::mutex> lock(m_handleLock);
    if (m_realPlay != 0) {
        PLAYER_LOG("DirectRTPlayer", "!!!Warning!!! already open, so just return.  %s\n", toString().c_str());
        return 1;
    }
    if (camera == nullptr) return -1;
    bool fresh = false;
    bool retried = false;
    LLONG real = 0;
    while (real == 0) {
        if (m_login.handle == 0) {
            int error = 0;
            if (!loginAsCamera(*this, "DirectRTPlayer", *camera, m_loginRequest, m_login, error, true))
                return error;
            fresh = true;
        }
        real = CLIENT_StartRealPlay(m_login.handle, channel, nullptr, streamType, &realData, nullptr,
                                    reinterpret_cast<LLONG>(this), 10000);
        if (real != 0) break;
        const int error = static_cast<int>(CLIENT_GetLastError());
        if (!retried && startedOnDeadLogin("DirectRTPlayer", *this, m_login, error)) {
            retried = true;
            continue;
        }
        const long long loginHandle = m_login.handle;
        if (fresh) {
            ReleaseDeviceHandle(m_login);
            m_login = LoginHandle{};
        }
        PLAYER_LOG("DirectRTPlayer", "getStream NG(CLIENT_RealPlayEx NG), loginHandle=%ld, error=%d, %s\n",
                   static_cast<long>(loginHandle), error, toString().c_str());
        return error;
    }
    m_realPlay = real;
    PLAYER_LOG("DirectRTPlayer", "getStream OK %s\n", toString().c_str());
    return 1;
}

int DirectRTPlayer::closeStream()
{
    PLAYER_LOG("DirectRTPlayer", "closeStream start %s\n", toString().c_str());
    std::lock_guard<std::mutex> lock(m_handleLock);
    if (m_realPlay != 0) {
        PLAYER_LOG("DirectRTPlayer", "closeStream->CLIENT_StopRealPlay:%ld %s\n", static_cast<long>(m_realPlay),
                   toString().c_str());
        CLIENT_StopRealPlay(m_realPlay);
        m_realPlay = 0;
    }
    if (m_login.handle != 0) {
        PLAYER_LOG("DirectRTPlayer", "closeStream->ReleaseDeviceHandle:%ld %s\n", static_cast<long>(m_login.handle),
                   toString().c_str());
        ReleaseDeviceHandle(m_login);
        m_login = LoginHandle{};
    }
    PLAYER_LOG("DirectRTPlayer", "closeStream end %s\n", toString().c_str());
    return 1;
}

// Playback ---------------------------------------------------------------------

CDirectPBPlayer::~CDirectPBPlayer()
{
    shutdown();
}

void CDirectPBPlayer::setDataEndWaitMs(int ms)
{
    g_dataEndWaitMs = ms;
}

int CDirectPBPlayer::getStream()
{
    auto* camera = dynamic_cast<CDirectPBCamera*>(m_camera);
    if (camera == nullptr) return -1;
    return getStreamByTime(camera->m_startTime, camera->m_endTime);
}

int CDirectPBPlayer::getStreamByTime(int64_t start, int64_t end)
{
    PLAYER_LOG("CDirectPBPlayer", "getStream start, %s\n", toString().c_str());
    CDirectBaseCamera* camera = directCamera(m_camera);
    if (camera == nullptr) return -1;
    // The login is the task thread's own; only the playback handle is shared
    // with the flow control, which must not wait for a login.
    if (m_login.handle == 0) {
        int error = 0;
        if (!loginAsCamera(*this, "CDirectPBPlayer", *camera, m_loginRequest, m_login, error)) return error;
    }
    NET_TIME from = netTime(start);
    NET_TIME to = netTime(end);
    PLAYER_LOG("CDirectPBPlayer", "startTime: %04d-%02d-%02d %02d:%02d:%02d %s\n", from.dwYear, from.dwMonth,
               from.dwDay, from.dwHour, from.dwMinute, from.dwSecond, toString().c_str());
    PLAYER_LOG("CDirectPBPlayer", "endTime: %04d-%02d-%02d %02d:%02d:%02d, %s\n", to.dwYear, to.dwMonth, to.dwDay,
               to.dwHour, to.dwMinute, to.dwSecond, toString().c_str());
    int zero = 0;
    int streamType = camera->m_streamType;
    LLONG handle = 0;
    bool retried = false;
    while (handle == 0) {
        if (m_login.handle == 0) {  // after a dead login was dropped
            int error = 0;
            if (!loginAsCamera(*this, "CDirectPBPlayer", *camera, m_loginRequest, m_login, error)) return error;
        }
        int error = 0;
        {
            // The stream type set on the login, the record query and the
            // playback channel wait for the device's other record queries
            // (RecordQueryTurn.h).
            inRecordQueryTurn(m_login.handle, [&] {
                CLIENT_SetDeviceMode(m_login.handle, 8, &zero);
                CLIENT_SetDeviceMode(m_login.handle, 6, &streamType);
                handle = CLIENT_PlayBackByTimeEx(m_login.handle, camera->m_channel, &from, &to, nullptr, &progress,
                                                 reinterpret_cast<LLONG>(this), &playbackData,
                                                 reinterpret_cast<LLONG>(this));
                if (handle == 0) error = static_cast<int>(CLIENT_GetLastError());
            });
        }
        if (handle != 0) break;
        if (!retried && startedOnDeadLogin("CDirectPBPlayer", *this, m_login, error)) {
            retried = true;
            continue;
        }
        ReleaseDeviceHandle(m_login);
        m_login = LoginHandle{};
        PLAYER_LOG("CDirectPBPlayer", "getStream NG(CLIENT_PlayBackByTimeEx NG), error=%d, %s\n", error,
                   toString().c_str());
        return error;
    }
    {
        std::lock_guard<std::mutex> lock(m_handleLock);
        m_playback = handle;
    }
    notifyStreamDataReStart();
    PLAYER_LOG("CDirectPBPlayer", "getStream OK, handle=%ld, %s\n", static_cast<long>(handle), toString().c_str());
    return 1;
}

int CDirectPBPlayer::seekByTime(int64_t time)
{
    PLAYER_LOG("CDirectPBPlayer", "Seek Time to: %ld, %s\n", static_cast<long>(time), toString().c_str());
    StreamPlaybackPlayer::seekByTime(time);
    closeStream();
    auto* camera = dynamic_cast<CDirectPBCamera*>(m_camera);
    return getStreamByTime(time, camera != nullptr ? camera->m_endTime : time);
}

int CDirectPBPlayer::pauseStream()
{
    std::lock_guard<std::mutex> lock(m_handleLock);
    const int r = m_playback != 0 ? CLIENT_PausePlayBack(m_playback, 1) : 0;
    PLAYER_LOG("CDirectPBPlayer", "pauseStream ret %d,  %s\n", r, toString().c_str());
    return r == 1 ? 1 : 0;
}

int CDirectPBPlayer::resumeStream()
{
    std::lock_guard<std::mutex> lock(m_handleLock);
    const int r = m_playback != 0 ? CLIENT_PausePlayBack(m_playback, 0) : 0;
    PLAYER_LOG("CDirectPBPlayer", "resumeStream ret %d,  %s\n", r, toString().c_str());
    return r == 1 ? 1 : 0;
}

int CDirectPBPlayer::closeStream()
{
    PLAYER_LOG("CDirectPBPlayer", "closeStream start %s\n", toString().c_str());
    int64_t playback = 0;
    {
        // Once the handle is taken out, the flow control no longer uses it.
        std::lock_guard<std::mutex> lock(m_handleLock);
        playback = m_playback;
        m_playback = 0;
    }
    if (playback == 0) {
        PLAYER_LOG("CDirectPBPlayer", "closeStream->invalid handle, %s\n", toString().c_str());
        // A login kept from a failed open is given back all the same.
        if (m_login.handle != 0) {
            ReleaseDeviceHandle(m_login);
            m_login = LoginHandle{};
        }
        return 1;
    }
    PLAYER_LOG("CDirectPBPlayer", "CLIENT_StopPlayBack start, handle=%ld, %s\n", static_cast<long>(playback),
               toString().c_str());
    CLIENT_StopPlayBack(playback);
    PLAYER_LOG("CDirectPBPlayer", "closeStream CLIENT_StopPlayBack %s\n", toString().c_str());
    if (m_login.handle != 0) {
        PLAYER_LOG("CDirectPBPlayer", "closeStream ReleaseDeviceHandle %s\n", toString().c_str());
        ReleaseDeviceHandle(m_login);
        m_login = LoginHandle{};
    }
    PLAYER_LOG("CDirectPBPlayer", "closeStream end %s\n", toString().c_str());
    return 1;
}

void CDirectPBPlayer::onProgress(int64_t, uint32_t, uint32_t downloaded, int64_t user)
{
    if (downloaded != 0xFFFFFFFFu) return;
    void* player = reinterpret_cast<void*>(user);
    uint64_t marked = 0;
    {
        std::lock_guard<std::mutex> lock(pc::global::getMutex());
        if (!pc::global::containPlayer(player)) {
            PLAYER_LOG("CDirectPBPlayer", "%s", kWarning);
            return;
        }
        marked = static_cast<CDirectPBPlayer*>(player)->markStreamDataEnd();
    }
    // The wait runs without the registry lock, so that the other windows'
    // data keeps flowing meanwhile.
    Infra::CThread::sleep(g_dataEndWaitMs);
    std::lock_guard<std::mutex> lock(pc::global::getMutex());
    if (pc::global::containPlayer(player)) static_cast<CDirectPBPlayer*>(player)->settleStreamDataEnd(marked);
}

}  // namespace Mobile
}  // namespace Talvo

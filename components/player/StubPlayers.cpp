#include "components/player/StubPlayers.h"

#include <atomic>
#include <mutex>
#include <string>

#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"

namespace Talvo {
namespace Mobile {

namespace {

std::atomic<bool> g_rtspAnnounced{false};

void announceRtsp()
{
    if (!g_rtspAnnounced.exchange(true)) PLAYER_LOG("DirectRTPlayer", "undefine StreamSvr_SDK\n");
}

void noStreamSdk()
{
    PLAYER_LOG("DirectRTPlayer", "undefine StreamSvr_SDK\n");
}
void noCloudSdk()
{
    PLAYER_LOG("QXCloudPlayer", "undefine Cloud_SDK\n");
}

// The answer of a play or seek that reaches no SDK: 1 would mark the window
// as playing and show its picture while no stream comes.
constexpr int kNoStream = -1;

// The address as it may be logged: a password in its user part
// ("rtsp://user:password@host/...") is written as "***".
std::string addressForLog(const std::string& address)
{
    const size_t scheme = address.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t path = address.find('/', from);
    const size_t at = address.rfind('@', path == std::string::npos ? std::string::npos : path);
    if (at == std::string::npos || at < from) return address;
    const size_t colon = address.find(':', from);
    if (colon == std::string::npos || colon > at) return address;
    return address.substr(0, colon + 1) + "***" + address.substr(at);
}

}  // namespace

// RTSP client --------------------------------------------------------------------

int RTSPClient::init(int mode, RtspClientListener* listener)
{
    m_mode = mode;
    m_listener = listener;
    return 0;
}

int RTSPClient::getStream(const std::string& address, bool isEncrypt, const std::string& psk)
{
    PLAYER_LOG("RTSPClient", "getStream url = %s; isEncrypt = %d; psk = %s\n", addressForLog(address).c_str(),
               isEncrypt ? 1 : 0, psk.empty() ? "(none)" : "(set)");
    noStreamSdk();
    return -1;
}

int RTSPClient::closeStream()
{
    PLAYER_LOG("RTSPClient", "closeStream\n");
    noStreamSdk();
    return 0;
}

int RTSPClient::pauseStream()
{
    PLAYER_LOG("RTSPClient", "pauseStream\n");
    noStreamSdk();
    return 0;
}

int RTSPClient::resumeStream()
{
    PLAYER_LOG("RTSPClient", "resumeStream\n");
    noStreamSdk();
    return 0;
}

namespace {

int rtspGetStream(RTSPClient& client, CCamera* camera)
{
    auto* rtsp = dynamic_cast<CRTSPCamera*>(camera);
    if (rtsp == nullptr) return client.getStream(std::string(), false, std::string());
    return client.getStream(rtsp->m_rtspUrl, rtsp->m_isEncrypt, rtsp->m_psk);
}

}  // namespace

// RTSP players ---------------------------------------------------------------------

RTSPRTPlayer::RTSPRTPlayer() : m_client(new RTSPClient)
{
    announceRtsp();
    m_client->init(0, this);
}

RTSPRTPlayer::~RTSPRTPlayer()
{
    shutdown();
    delete m_client;
}

// Without a streaming SDK nothing plays: the window is not reported as playing.
int RTSPRTPlayer::getStream()
{
    rtspGetStream(*m_client, m_camera);
    return kNoStream;
}

void RTSPRTPlayer::onData(unsigned char* block, int length)
{
    if (length > 0) inputData(block, 0, static_cast<unsigned int>(length));
}

void RTSPRTPlayer::onMessage(int message)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (m_listener != nullptr) m_listener.load()->onPlayerResult(m_index, message, 0);
}

RTSPPBPlayer::RTSPPBPlayer() : m_client(new RTSPClient)
{
    announceRtsp();
    m_client->init(0, this);
}

RTSPPBPlayer::~RTSPPBPlayer()
{
    shutdown();
    delete m_client;
}

int RTSPPBPlayer::getStream()
{
    rtspGetStream(*m_client, m_camera);
    notifyStreamDataReStart();
    return kNoStream;
}

void RTSPPBPlayer::onData(unsigned char* block, int length)
{
    if (length > 0) inputData(block, 0, static_cast<unsigned int>(length));
}

void RTSPPBPlayer::onMessage(int message)
{
    if (message == 1 && m_dataEnd) return;
    if (message == 5) {
        notifyStreamDataEnd();
        return;
    }
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (m_listener != nullptr) m_listener.load()->onPlayerResult(m_index, message, 0);
}

// Platform players ------------------------------------------------------------------

int KaveoRTPlayer::getStream()
{
    PLAYER_LOG("KaveoRTPlayer", "undefine KP_SDK\n\n");
    return kNoStream;
}

int KaveoRTPlayer::closeStream()
{
    PLAYER_LOG("KaveoRTPlayer", "undefine KP_SDK\n\n");
    return 1;
}

int KaveoPBPlayer::getStream()
{
    PLAYER_LOG("KaveoRTPlayer", "undefine KP_SDK\n\n");
    return kNoStream;
}

int KaveoPBPlayer::pauseStream()
{
    PLAYER_LOG("KaveoPBPlayer", "undefine KP_SDK\n\n");
    return 1;
}

int KaveoPBPlayer::resumeStream()
{
    PLAYER_LOG("KaveoPBPlayer", "undefine KP_SDK\n\n");
    return 1;
}

int KaveoPBPlayer::seekByTime(int64_t time)
{
    StreamPlaybackPlayer::seekByTime(time);
    m_streamPlayed = false;
    return kNoStream;
}

// Cloud player ------------------------------------------------------------------------

int CQXCloudPlayer::getStream()
{
    noCloudSdk();
    return kNoStream;
}

int CQXCloudPlayer::closeStream()
{
    noCloudSdk();
    return -1;
}

int CQXCloudPlayer::pauseStream()
{
    noCloudSdk();
    return -1;
}

int CQXCloudPlayer::resumeStream()
{
    noCloudSdk();
    return -1;
}

int CQXCloudPlayer::seekByTime(int64_t)
{
    noCloudSdk();
    return -1;
}

bool CQXCloudPlayer::startRecordToPath(const std::string&, int)
{
    noCloudSdk();
    return false;
}

}  // namespace Mobile
}  // namespace Talvo

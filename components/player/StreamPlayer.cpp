#include "components/player/StreamPlayer.h"

#include <mutex>

#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"
#include "components/player/PlayerRegistry.h"

namespace Talvo {
namespace Mobile {

namespace {
constexpr int kBufferFull = 8388608;  // microseconds of play time queued in the engine
constexpr int kBufferLow = 2097152;
constexpr uint64_t kFlowGapMs = 2000;  // between two actions of one kind
uint64_t nowMs()
{
    return Infra::CTime::getCurrentMilliSecond();
}
}  // namespace

StreamPlayer::StreamPlayer()
{
    pc::global::addPlayer(this);
    pc::global::printSize();
}

StreamPlayer::~StreamPlayer()
{
    pc::global::removePlayer(this);
}

void StreamPlayer::shutdown()
{
    pc::global::removePlayer(this);
    closeStream();
    if (m_attached) detachWindow();
}

int StreamPlayer::pause()
{
    const int r = Player::pause();
    return r == 1 ? pauseStream() : r;
}

int StreamPlayer::resume()
{
    const int r = Player::resume();
    return r == 1 ? resumeStream() : r;
}

int StreamPlayer::inputData(unsigned char* data, int, unsigned int length)
{
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        if (m_listener != nullptr) m_listener.load()->onReceiveData(m_index, static_cast<int>(length));
    }
    std::lock_guard<std::mutex> lock(m_portLock);
    if (m_port == -1) return 0;
    m_anyDataInput = true;
    return PLAY_InputData(m_port, data, length);
}

// Playback ---------------------------------------------------------------------

void StreamPlaybackPlayer::notifyStreamDataReStart()
{
    PLAYER_LOG("StreamPlaybackPlayer", "notifyStreamDataReStart\n\n");
    ++m_restarts;
    m_finished = false;
    m_dataEnd = false;
    m_engineBufferEmpty = false;
}

int StreamPlaybackPlayer::seekByTime(int64_t)
{
    notifyStreamDataReStart();
    resetBuffer();
    return 1;
}

uint64_t StreamPlaybackPlayer::markStreamDataEnd()
{
    PLAYER_LOG("StreamPlaybackPlayer", "notifyStreamDataEnd\n\n");
    const uint64_t marked = m_restarts;
    m_dataEnd = true;
    return marked;
}

void StreamPlaybackPlayer::settleStreamDataEnd(uint64_t marked)
{
    // The end settles only the stream it was told of: a seek during the
    // wait began a new stretch, whose data had not come yet, and the old
    // stream's end reported that stretch finished before it played.
    if (m_restarts != marked) return;
    if (!m_engineBufferEmpty && m_anyDataInput) return;  // the last frames report the end
    PLAYER_LOG("StreamPlaybackPlayer", "notifyStreamDataEnd->onFinished%s,isPlaySDKBufferEmpty:%d,isAnyDataInput:%d\n",
               toString().c_str(), m_engineBufferEmpty ? 1 : 0, m_anyDataInput ? 1 : 0);
    onFinished();
}

void StreamPlaybackPlayer::notifyStreamDataEnd()
{
    const uint64_t marked = markStreamDataEnd();
    Infra::CThread::sleep(1000);
    settleStreamDataEnd(marked);
}

void StreamPlaybackPlayer::onFinished()
{
    if (m_finished.exchange(true)) return;
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (m_listener != nullptr) {
        PLAYER_LOG("StreamPlaybackPlayer", "listener->onPlayFinished, %s\n", toString().c_str());
        m_listener.load()->onPlayFinished(m_index);
    }
}

void StreamPlaybackPlayer::onPlaysdkBufferInfo(int buffered)
{
    if (m_port == -1) return;
    if (buffered == 0) {
        if (m_dataEnd) {
            PLAYER_LOG("StreamPlaybackPlayer", "onPlaysdkBufferInfo->onFinished, %s\n", toString().c_str());
            onFinished();
            return;
        }
    } else if (buffered >= kBufferFull) {
        if (!m_pausedByBuffer && nowMs() - m_lastBufferPause > kFlowGapMs && m_status == PLAYER_PLAYING)
            onBufferNearlyFull();
        return;
    } else if (buffered > kBufferLow) {
        return;
    }
    if (!m_resumedByBuffer && m_pausedByBuffer && nowMs() - m_lastBufferResume > kFlowGapMs) onBufferNearlyEmpty();
}

int StreamPlaybackPlayer::onBufferNearlyFull()
{
    PLAYER_LOG("StreamPlaybackPlayer", "onBufferNearlyFull call pauseStream. %s\n", toString().c_str());
    m_pausedByBuffer = true;
    m_resumedByBuffer = false;
    m_lastBufferPause = nowMs();
    return pauseStream();
}

int StreamPlaybackPlayer::onBufferNearlyEmpty()
{
    PLAYER_LOG("StreamPlaybackPlayer", "onBufferNearlyEmpty call resumeStream. %s\n", toString().c_str());
    m_pausedByBuffer = false;
    m_resumedByBuffer = true;
    m_lastBufferResume = nowMs();
    return resumeStream();
}

}  // namespace Mobile
}  // namespace Talvo

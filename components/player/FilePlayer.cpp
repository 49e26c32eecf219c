#include "components/player/FilePlayer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"
#include "components/player/PlayerRegistry.h"

namespace Talvo {
namespace Mobile {

FilePlayer::FilePlayer()
{
    pc::global::addPlayer(this);
    pc::global::printSize();
}

FilePlayer::~FilePlayer()
{
    pc::global::removePlayer(this);
    stop();
}

void FilePlayer::registerFileCallbacks(long port)
{
    PLAY_SetFileTimeDoneCallBack(port, &FilePlayer::onFileTimeDone, this);
    PLAY_SetFileEndCallBack(port, &FilePlayer::onFileEnd, this);
    PLAY_SetVisibleDecodeCallBack(port, &Player::onVisibleDecode, this);
}

void FilePlayer::clearFileCallbacks(long port)
{
    PLAY_SetFileTimeDoneCallBack(port, nullptr, nullptr);
    PLAY_SetFileEndCallBack(port, nullptr, nullptr);
    PLAY_SetVisibleDecodeCallBack(port, nullptr, nullptr);
}

int FilePlayer::play()
{
    if (m_status == PLAYER_PLAYING) return 0;
    std::lock_guard<std::mutex> lock(m_portLock);
    // A port still held (the manager marks the window opening before it
    // plays again) is given back first instead of being left behind.
    if (m_port != -1) stopLocked();
    m_detachStop = -1;
    m_timeKnown = false;
    long port = -1;
    if (!PLAY_GetFreePort(&port)) {
        std::printf("PLAY_GetFreePort fail");
        return 0;
    }
    registerFileCallbacks(port);
    PLAY_SetFishEyeInfoCallBack(port, &Player::onFishEyeInfo, this);
    auto* camera = dynamic_cast<CFileCamera*>(m_camera);
    std::string path = camera != nullptr ? camera->m_filePath : std::string();
    PLAYER_LOG("FilePlayer", "fileName=%s\n", path.c_str());
    if (!PLAY_OpenFile(port, path.data())) {
        clearFileCallbacks(port);
        PLAY_SetFishEyeInfoCallBack(port, nullptr, nullptr);
        PLAY_ReleasePort(port);
        return 0;
    }
    if (!PLAY_Play(port, m_view)) {
        clearFileCallbacks(port);
        PLAY_SetFishEyeInfoCallBack(port, nullptr, nullptr);
        PLAY_CloseFile(port);
        PLAY_ReleasePort(port);
        return 0;
    }
    m_status = PLAYER_PLAYING;
    m_port = port;
    return 1;
}

void FilePlayer::detachWindow()
{
    // The engine kept drawing on a view that its owner frees once detached,
    // and cleaned it at the file's end: the file's play ends here. The stop
    // asked after the detach then reports this stop's result, as if it had
    // made it itself.
    std::lock_guard<std::mutex> lock(m_portLock);
    if (m_port != -1) m_detachStop = stopLocked();
    m_view = nullptr;
}

int FilePlayer::stop()
{
    std::lock_guard<std::mutex> lock(m_portLock);
    if (m_port == -1 && m_detachStop != -1) {
        const int result = m_detachStop;
        m_detachStop = -1;
        return result;
    }
    return stopLocked();
}

int FilePlayer::stopLocked()
{
    const long port = m_port;
    if (port == -1) return 0;
    if (PLAY_SetPlaySpeed(port, 1.0f)) m_playSpeed = 1.0f;
    clearFileCallbacks(port);
    PLAY_SetFishEyeInfoCallBack(port, nullptr, nullptr);
    PLAY_CleanScreen(port, 0, 0, 0, 255, 0);
    const int stopped = PLAY_Stop(port);
    const int closed = PLAY_CloseFile(port);
    PLAY_ReleasePort(port);
    m_port = -1;
    if (!stopped || !closed) return 0;
    m_status = PLAYER_STOPPED;
    return 1;
}

int FilePlayer::seekByTime(int64_t time)
{
    std::lock_guard<std::mutex> lock(m_portLock);
    const int64_t start = m_fileStart;
    const int64_t end = m_fileEnd;
    const long port = m_port;
    // An empty or reversed range: no seek.
    if (!m_timeKnown || port == -1 || end <= start) return 0;
    // The engine places the time on its own play time, the one it holds at
    // the moment of the seek (the indexed one once the file is indexed: the
    // last picture's time, not the whole seconds reported), so the asked
    // second is reached even when the indexing ends just now. Times before
    // the range are its start, after it its end.
    const int64_t ms = time <= start ? 0 : std::min<int64_t>((time - start) * 1000, UINT32_MAX);
    clearFileCallbacks(port);
    const int r = PLAY_SetPlayTime(port, static_cast<unsigned int>(ms));
    registerFileCallbacks(port);
    return r;
}

void FilePlayer::onFileTimeDone(long, unsigned int start, unsigned int end, void* user)
{
    std::lock_guard<std::mutex> registry(pc::global::getMutex());
    if (!pc::global::containPlayer(user)) {
        PLAYER_LOG("FilePlayer", "!!!!!!!!!!!!!!!!Waring: player deleted, but callback still come!!!!!!!!!!!!!!!!\n");
        return;
    }
    auto* player = static_cast<FilePlayer*>(user);
    PLAYER_LOG("FilePlayer", "FilePlayer_FileTimeDoneCBFun:%ld:%ld\n", static_cast<long>(start),
               static_cast<long>(end));
    player->m_fileStart = start;
    player->m_fileEnd = end;
    player->m_timeKnown = start != 0 || end != 0;
    std::lock_guard<std::mutex> lock(player->m_listenerLock);
    if (player->m_listener == nullptr) return;
    if (start != 0 || end != 0) {
        player->m_listener.load()->onFileTime(player->m_index, start, end);
    } else {
        player->m_listener.load()->onBadFile(player->m_index);
        player->m_status = PLAYER_STOPPED;
    }
}

void FilePlayer::onFileEnd(unsigned int, void* user)
{
    std::lock_guard<std::mutex> registry(pc::global::getMutex());
    if (!pc::global::containPlayer(user)) {
        PLAYER_LOG("FilePlayer", "!!!!!!!!!!!!!!!!Waring: player deleted, but callback still come!!!!!!!!!!!!!!!!\n");
        return;
    }
    auto* player = static_cast<FilePlayer*>(user);
    std::printf("FilePlayer onFilePlayEnd");
    player->stop();
    std::lock_guard<std::mutex> lock(player->m_listenerLock);
    if (player->m_listener != nullptr) player->m_listener.load()->onPlayFinished(player->m_index);
}

}  // namespace Mobile
}  // namespace Talvo

/*
 * Holds one camera and one player per window index, plus an optional brother pair that can be
 * swapped in, and drives them for the grid. The factory picks the player from the camera's type;
 * the two maps keyed by index then change together. A play or stop passes through three stages:
 * recording and status are settled at once on the calling thread, the view change is queued on the
 * window binder, and the device work follows as a task, or runs in place in the synchronous calls.
 * Grid events work out which windows left, stayed or came, and feed those lists through the
 * strategy into the same async calls.
 */
#include "components/player/PlayerManager.h"

#include <algorithm>

#include "components/player/Camera.h"
#include "components/player/DirectPlayers.h"
#include "components/player/FilePlayer.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"
#include "components/player/StubPlayers.h"
#include "components/player/WindowAdapter.h"
#include "components/player/WindowBinder.h"

namespace Talvo {
namespace Mobile {

// Returns null for a null camera or an unlisted type and leaves the camera untouched, so the
// caller still has to free it. A player that is returned has already been through configure().
IPlayer* PlayerFactory::createPlayer(CCamera* camera, IVideoAdapter* listener, int networkWait, int index,
                                     PlayerManager*)
{
    if (!camera) return nullptr;
    IPlayer* player = nullptr;
    switch (camera->getType()) {
    case CAMERA_FILE: player = new FilePlayer(); break;
    case CAMERA_RTSP:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_RTSP_RT\n");
        // The downcast rests on the type tag alone: a camera that reports CAMERA_RTSP must be a
        // CRTSPCamera. One type serves two players, and m_isPlayBack decides between them.
        if (static_cast<CRTSPCamera*>(camera)->m_isPlayBack) player = new RTSPPBPlayer();
        else player = new RTSPRTPlayer();
        break;
    case CAMERA_DIRECT_RT:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_DIRECT_RT\n");
        player = new DirectRTPlayer();
        break;
    case CAMERA_DIRECT_PB:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_DIRECT_PB\n");
        player = new CDirectPBPlayer();
        break;
    case CAMERA_KAVEO_RT:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_KAVEO_RT\n");
        player = new KaveoRTPlayer();
        break;
    case CAMERA_KAVEO_PB:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_KAVEO_PB\n");
        player = new KaveoPBPlayer();
        break;
    case CAMERA_CLOUD:
        PLAYER_LOG("PlayerFactory", "create CCamera::TYPE_CLOUD\n");
        player = new CQXCloudPlayer();
        break;
    default: PLAYER_LOG("PlayerFactory", "invalid player\n"); return nullptr;
    }
    configure(player, camera, listener, networkWait, index);
    return player;
}

void PlayerFactory::configure(IPlayer* player, CCamera* camera, IVideoAdapter* listener, int networkWait, int index)
{
    player->setListener(listener);
    player->setIndex(index);
    player->setNetWaitTime(networkWait);
    // Player keeps its camera as owned. From here on the manager's maps hold bare camera pointers,
    // and the manager deletes a camera itself only when no player was made for it.
    player->setCamera(camera);
}

PlayerManager::~PlayerManager()
{
    // Tasks in flight hold their players: none of them may reach the
    // listener once it is deleted.
    for (const auto& [index, player] : m_players) detachListeners(index);
    // Deletes the listener, which is why the loop above has to come first: it makes the current
    // players and their brothers let go of it.
    uninit();
    // Bind work queued here acts on the grid's views, which go after the
    // manager: it ends first.
    WindowBinder::instance().flush();
}

void PlayerManager::queueBind(const PlayerPtr& player, void* view, bool attach)
{
    if (attach) WindowBinder::instance().attach(player, view);
    else WindowBinder::instance().detach(player);
}

// The wait is bounded. Running out of time is only logged, and the synchronous caller goes on to
// the player regardless.
void PlayerManager::waitBound(IPlayer* player)
{
    if (!WindowBinder::instance().waitFor(player, WindowBinder::kWaitMs))
        PLAYER_LOG("PlayerManager", "bind work of %s still running\n", player->toString().c_str());
}

// A window's detach ends its recording: it is ended here, on the calling
// thread, because the detach itself runs later on the window binder, and the
// caller sees the window not recording once it asked for the stop or play.
void PlayerManager::endRecording(IPlayer* player)
{
    if (player->isRecording()) player->stopRecord();
}

// Clearing the pointer lets this run twice, as when the destructor follows an explicit call.
// Afterwards viewOf() yields null and the listener notifications are skipped.
void PlayerManager::uninit()
{
    delete m_listener;
    m_listener = nullptr;
}

void PlayerManager::setWindowListener(IVideoAdapter* listener)
{
    // The manager owns the listener, so a replaced one is deleted here. Handing in the same
    // pointer again must not delete the object about to be kept.
    if (listener != m_listener) delete m_listener;
    m_listener = listener;
}

IPlayer* PlayerManager::createPlayer(CCamera* camera, int index)
{
    return PlayerFactory::createPlayer(camera, m_listener, m_networkWaitMs, index, this);
}

// True only when both maps know the index. Callers check it before using m_players[index] or
// m_cameras[index], since operator[] on a missing index would insert an empty entry.
bool PlayerManager::hasItem(int index) const
{
    return m_cameras.count(index) && m_players.count(index);
}

IPlayer* PlayerManager::item(int index) const
{
    if (!hasItem(index)) return nullptr;
    return m_players.at(index).get();
}

void* PlayerManager::viewOf(int index)
{
    return m_listener ? m_listener->getWinIndexView(index) : nullptr;
}

// The task is given a shared reference, so a player dropped from the maps lives until its task is
// done. `parameter` travels untyped: pause and resume pass a new bool, seek a new int64_t, play
// and stop null, so a type changed at the call must be changed in the task too.
void PlayerManager::submit(Task* task, const PlayerPtr& player, void* parameter)
{
    CCamera* camera = player->getCamera();
    task->bind(player, camera ? camera->getIdentify() : std::string(), parameter, true);
    queueTask(task);
}

// Silences the window's player and its brother, because the brother was created with the same
// listener. An index without player is left alone, and find() avoids inserting one.
void PlayerManager::detachListeners(int index)
{
    auto it = m_players.find(index);
    if (it == m_players.end() || !it->second) return;
    it->second->removeListenerIfExist();
    auto brother = m_brotherPlayers.find(it->second.get());
    if (brother != m_brotherPlayers.end() && brother->second) brother->second->removeListenerIfExist();
}

// The brother maps are keyed by the address of the current player and of its camera. Call this
// while `current` is still alive and before it is replaced or erased; afterwards the pair could no
// longer be found.
void PlayerManager::stopAndDropBrother(IPlayer* current)
{
    auto it = m_brotherPlayers.find(current);
    if (it == m_brotherPlayers.end()) return;
    // Copied before the erase, which would otherwise drop the map's reference and might destroy
    // the player while it still has to be detached and stopped.
    PlayerPtr brother = it->second;
    m_brotherPlayers.erase(it);
    if (CCamera* camera = current ? current->getCamera() : nullptr) m_brotherCameras.erase(camera);
    if (!brother) return;
    // A brother switched out without stop still streams: release its port
    // and stop it on its own queue before the last reference goes.
    brother->removeListenerIfExist();
    queueBind(brother, nullptr, false);
    brother->setPlayerStatus(PLAYER_STOPPED);
    submit(new StopTask, brother, nullptr);
}

// What the window shows is silenced and stopped first, even if the new camera then proves to be
// null or of a type without player. In both cases the old entry stays in the maps.
void PlayerManager::addCamera(int index, CCamera* camera)
{
    detachListeners(index);
    stopAsync(index);
    if (!camera) return;
    IPlayer* raw = createPlayer(camera, index);
    if (!raw) {
        // No player can show it: keep no camera without player.
        delete camera;
        return;
    }
    // Must precede the assignment below: replacing the player first would lose the key under which
    // its brother is stored. The old player itself survives in the stop task queued above.
    if (hasItem(index)) stopAndDropBrother(m_players[index].get());
    m_players[index] = PlayerPtr(raw);
    m_cameras[index] = camera;
}

void PlayerManager::removeCamera(int index)
{
    detachListeners(index);
    stopAsync(index);
    if (!hasItem(index)) return;
    stopAndDropBrother(m_players[index].get());
    // Only the bare pointer goes here. The camera belongs to its player, which the queued stop
    // task still holds.
    m_cameras.erase(index);
    m_players.erase(index);
}

void PlayerManager::clearCameras()
{
    for (const auto& [index, camera] : m_cameras) {
        detachListeners(index);
        stopAsync(index);
    }
    // The call erases from the brother maps only, so walking m_players stays valid. It has to run
    // before the clears, since it finds each brother through the current player.
    for (const auto& [index, player] : m_players) stopAndDropBrother(player.get());
    m_cameras.clear();
    m_brotherCameras.clear();
    m_players.clear();
    m_brotherPlayers.clear();
}

CCamera* PlayerManager::getCamera(int index)
{
    auto it = m_cameras.find(index);
    return it == m_cameras.end() ? nullptr : it->second;
}

// The lowest unused index from 0 to 254, or -1 when all are taken. Gaps are reused: with 0, 1 and
// 3 occupied the answer is 2. Brother cameras do not count as occupying an index.
int PlayerManager::getFreeIndex() const
{
    for (int index = 0; index < 255; ++index)
        if (!m_cameras.count(index)) return index;
    return -1;
}

bool PlayerManager::addBrotherCamera(int index, int offset, CCamera* camera)
{
    if (!hasItem(index) || !camera) {
        delete camera;  // handed over: nobody else would free it
        return false;
    }
    // The brother is told its own index, for example 2 + 100 = 102, yet it is stored under the
    // current player of window 2. It is created before the old brother is dropped, so a failure
    // leaves the existing pair in place.
    IPlayer* raw = createPlayer(camera, index + offset);
    if (!raw) {
        delete camera;
        return false;
    }
    IPlayer* current = m_players[index].get();
    // An earlier brother is stopped and released properly here; merely overwriting its map entry
    // would skip the detach and the stop task.
    stopAndDropBrother(current);
    m_brotherCameras[m_cameras[index]] = camera;
    m_brotherPlayers[current] = PlayerPtr(raw);
    return true;
}

CCamera* PlayerManager::getBrotherCamera(int index)
{
    if (!hasItem(index)) return nullptr;
    // Looked up through the camera shown now, so after a switchPlayer() this returns the camera
    // that was shown before.
    auto it = m_brotherCameras.find(m_cameras[index]);
    return it == m_brotherCameras.end() ? nullptr : it->second;
}

void PlayerManager::removeBrotherCamera(int index)
{
    if (hasItem(index)) stopAndDropBrother(m_players[index].get());
}

// Swaps the window's camera and player with their brothers and reverses the pairing: A with
// brother B becomes B with brother A, so a second call switches back. The incoming player is not
// started here; the caller has to play it.
bool PlayerManager::switchPlayer(int index, bool stopCurrent)
{
    if (!hasItem(index)) return false;
    CCamera* camera = m_cameras[index];
    auto brotherCamera = m_brotherCameras.find(camera);
    auto brotherPlayer = m_brotherPlayers.find(m_players[index].get());
    if (brotherCamera == m_brotherCameras.end() || brotherPlayer == m_brotherPlayers.end()) return false;
    // Has to come before the swap, since stopAsync() acts on whatever player the index holds.
    // Without the stop, the outgoing player only loses its view.
    if (stopCurrent) stopAsync(index);
    else m_players[index]->reInitView(nullptr);
    CCamera* newCamera = brotherCamera->second;
    // These two copies keep both players referenced while the map entries that held them are
    // erased and overwritten.
    PlayerPtr newPlayer = brotherPlayer->second;
    PlayerPtr oldPlayer = m_players[index];
    m_brotherCameras.erase(brotherCamera);
    m_brotherPlayers.erase(brotherPlayer);
    m_cameras[index] = newCamera;
    m_players[index] = newPlayer;
    m_brotherCameras[newCamera] = camera;
    m_brotherPlayers[newPlayer.get()] = oldPlayer;
    return true;
}

// The recording is ended before the attach is queued, because that bind work begins by detaching
// the player from its port. Without a listener the view is null and no notification goes out, but
// the bind is queued all the same.
void PlayerManager::openOnWindow(int index, const PlayerPtr& player)
{
    void* view = viewOf(index);
    endRecording(player.get());
    queueBind(player, view, true);
    player->setPlayerStatus(PLAYER_OPENING);
    if (m_listener) {
        m_listener->notifyPlay(index);
        m_listener->onStreamStartRequest(index);
    }
}

void PlayerManager::playAsync(int index)
{
    if (!hasItem(index)) return;
    const PlayerPtr& player = m_players[index];
    openOnWindow(index, player);
    // Bind work and tasks run on separate queues, and nothing here waits for the attach. play() is
    // the variant that does.
    submit(new PlayTask, player, nullptr);
}

void PlayerManager::stopAsync(int index)
{
    if (!hasItem(index)) return;
    const PlayerPtr& player = m_players[index];
    endRecording(player.get());
    queueBind(player, nullptr, false);
    // Stopped at once, as the detach leaves it: the detach waits its turn on
    // the binder.
    player->setPlayerStatus(PLAYER_STOPPED);
    submit(new StopTask, player, nullptr);
}

void PlayerManager::pauseAsync(int index)
{
    if (!hasItem(index)) return;
    const PlayerPtr& player = m_players[index];
    // A stopped window must not turn into a paused one: seekAsync() and seek() would take it for
    // paused and call resume() on it.
    if (player->getPlayerStatus() == PLAYER_STOPPED) return;
    player->setPlayerStatus(PLAYER_PAUSED);
    submit(new PauseTask, player, new bool(false));
}

void PlayerManager::resumeAsync(int index)
{
    if (!hasItem(index)) return;
    const PlayerPtr& player = m_players[index];
    // Without listener there is no view to draw on.
    player->reInitView(viewOf(index));
    // Checked after the view is handed back, so a stopped player gets its view again but neither a
    // new status nor a task.
    if (player->getPlayerStatus() == PLAYER_STOPPED) return;
    player->setPlayerStatus(PLAYER_PLAYING);
    submit(new ResumeTask, player, new bool(false));
}

void PlayerManager::seekAsync(int index, int64_t time)
{
    if (!hasItem(index)) return;
    const PlayerPtr& player = m_players[index];
    // A paused player is resumed right here on the calling thread, ahead of the queued seek.
    // Unlike pause and resume, a seek is also sent to a stopped player.
    if (player->getPlayerStatus() == PLAYER_PAUSED) player->resume();
    player->setPlayerStatus(PLAYER_OPENING);
    submit(new SeekTask, player, new int64_t(time));
}

int PlayerManager::play(int index)
{
    if (!hasItem(index)) return -1;
    const PlayerPtr& player = m_players[index];
    openOnWindow(index, player);
    // The player is about to be started on this thread and needs its port, so the queued attach is
    // given time to finish first.
    waitBound(player.get());
    return player->play();
}

int PlayerManager::stop(int index)
{
    if (!hasItem(index)) return -1;
    const PlayerPtr& player = m_players[index];
    endRecording(player.get());
    queueBind(player, nullptr, false);
    // Lets the queued detach finish before the player is stopped from this thread, so that the two
    // do not normally overlap.
    waitBound(player.get());
    const int result = player->stop();
    player->setPlayerStatus(PLAYER_STOPPED);
    return result;
}

int PlayerManager::pause(int index)
{
    IPlayer* player = item(index);
    if (!player) return -1;
    const int result = player->pause();
    player->setPlayerStatus(PLAYER_PAUSED);
    return result;
}

int PlayerManager::resume(int index)
{
    IPlayer* player = item(index);
    if (!player) return -1;
    const int result = player->resume();
    player->setPlayerStatus(PLAYER_PLAYING);
    return result;
}

int PlayerManager::seek(int index, int64_t time)
{
    IPlayer* player = item(index);
    if (!player) return 0;
    if (player->getPlayerStatus() == PLAYER_PAUSED) player->resume();
    player->setPlayerStatus(PLAYER_OPENING);
    const int result = player->seekByTime(time);
    // Only 1 counts as success. A result of 0, for instance, leaves the window marked
    // PLAYER_STOPPED.
    player->setPlayerStatus(result == 1 ? PLAYER_PLAYING : PLAYER_STOPPED);
    return result;
}

// Positions are not window indexes: page 2 with 4 cells covers positions 8 to 11, and each is
// translated through the page handle. Windows without item are left out, so callers may use
// m_players[window] on the result directly. Without a page handle the list is empty.
std::vector<int> PlayerManager::windowsAt(int page, int cellCount)
{
    std::vector<int> out;
    if (!m_pageHandle) return out;
    for (int pos = page * cellCount; pos < page * cellCount + cellCount; ++pos) {
        const int window = getWinIndexByPostion(pos, m_pageHandle);
        if (hasItem(window)) out.push_back(window);
    }
    return out;
}

std::vector<int> PlayerManager::getPagePlayer(int page)
{
    if (!m_pageHandle) return {};
    // A maximised grid has one cell per page. With a split of 9, page 1 means positions 9 to 17;
    // when maximised, page 5 is just position 5.
    const int count = isMaxingCell(m_pageHandle) ? 1 : getSplitNumber(m_pageHandle);
    return windowsAt(page, count);
}

void PlayerManager::playCurPageAsync()
{
    if (!m_pageHandle) return;
    for (int window : getPagePlayer(getCurrentPageIndex(m_pageHandle))) playAsync(window);
}

void PlayerManager::stopCurPageAsync()
{
    if (!m_pageHandle) return;
    for (int window : getPagePlayer(getCurrentPageIndex(m_pageHandle))) stopAsync(window);
}

int PlayerManager::getPlayerStatus(int index)
{
    IPlayer* player = item(index);
    return player ? player->getPlayerStatus() : PLAYER_STOPPED;
}

// The forwarding calls from here to onSurfaceViewCreate() reach the player directly on the calling
// thread, without a task. Where there is no item they do nothing and, if they return a value,
// answer false, -1 or null.
bool PlayerManager::playAudio(int index)
{
    IPlayer* p = item(index);
    return p ? p->playAudio() : false;
}
bool PlayerManager::stopAudio(int index)
{
    IPlayer* p = item(index);
    return p ? p->stopAudio() : false;
}
// Goes through the players that are on windows; brothers waiting to be switched in are not
// visited.
void PlayerManager::closeAllAudio()
{
    for (const auto& [index, player] : m_players)
        if (player) player->stopAudio();
}
void PlayerManager::setPlaySpeed(int index, float speed)
{
    if (IPlayer* p = item(index)) p->setPlaySpeed(speed);
}
float PlayerManager::getPlaySpeed(int index)
{
    IPlayer* p = item(index);
    return p ? p->getPlaySpeed() : -1.0f;
}
bool PlayerManager::snapShot(int index, const std::string& path)
{
    IPlayer* p = item(index);
    return p ? p->snapShotToPath(path) : false;
}
bool PlayerManager::startRecord(int index, const std::string& path, int type)
{
    IPlayer* p = item(index);
    return p ? p->startRecordToPath(path, type) : false;
}
bool PlayerManager::stopRecord(int index)
{
    IPlayer* p = item(index);
    return p ? p->stopRecord() : false;
}
bool PlayerManager::isRecording(int index)
{
    IPlayer* p = item(index);
    return p ? p->isRecording() : false;
}
bool PlayerManager::isStreamPlayed(int index)
{
    IPlayer* p = item(index);
    return p ? p->isStreamPlayed() : false;
}
int64_t PlayerManager::getCurTime(int index)
{
    IPlayer* p = item(index);
    return p ? p->getCurTime() : -1;
}
void PlayerManager::playNextFrame(int index)
{
    if (IPlayer* p = item(index)) p->playNextFrame();
}
void PlayerManager::playContinuousFrame(int index)
{
    if (IPlayer* p = item(index)) p->playContinuousFrame();
}
void PlayerManager::translate(int index, float x, float y)
{
    if (IPlayer* p = item(index)) p->translate(x, y);
}
float PlayerManager::getTranslateX(int index)
{
    IPlayer* p = item(index);
    return p ? p->getTranslateX() : -1.0f;
}
float PlayerManager::getTranslateY(int index)
{
    IPlayer* p = item(index);
    return p ? p->getTranslateY() : -1.0f;
}
// Takes whole factors only; the fractional ones of a zoom gesture come in through onEZooming().
void PlayerManager::scale(int index, int factor)
{
    if (IPlayer* p = item(index)) p->scale(static_cast<float>(factor));
}
float PlayerManager::getScale(int index)
{
    IPlayer* p = item(index);
    return p ? p->getScale() : -1.0f;
}
void PlayerManager::setIdentity(int index)
{
    if (IPlayer* p = item(index)) p->setIdentity();
}
bool PlayerManager::enableFishEye(int index)
{
    IPlayer* p = item(index);
    return p ? p->enableFishEye() : false;
}
void PlayerManager::disableFishEye(int index)
{
    if (IPlayer* p = item(index)) p->disableFishEye();
}
// The answer says whether the window has a player. The player's own result is not passed on, and
// onFishEyeEnd() behaves the same way.
bool PlayerManager::onFishEyeBegin(int index, float x, float y)
{
    IPlayer* p = item(index);
    if (!p) return false;
    p->fishEyeBegin(x, y);
    return true;
}
void PlayerManager::onFishEyeDoing(int index, float x, float y)
{
    if (IPlayer* p = item(index)) p->fishEyeDoing(x, y);
}
bool PlayerManager::onFishEyeEnd(int index)
{
    IPlayer* p = item(index);
    if (!p) return false;
    p->fishEyeEnd();
    return true;
}
bool PlayerManager::onTranslateBegin(int index)
{
    IPlayer* p = item(index);
    return p ? p->translateBegin() : false;
}
void PlayerManager::onTranslating(int index, float dx, float dy)
{
    if (IPlayer* p = item(index)) p->translate(dx, dy);
}
void PlayerManager::addFlag(int index, void* key, void* value)
{
    if (IPlayer* p = item(index)) p->addFlag(key, value);
}
void* PlayerManager::getFlag(int index, void* key)
{
    IPlayer* p = item(index);
    return p ? p->getFlag(key) : nullptr;
}
void PlayerManager::addView(int index, void* view)
{
    if (IPlayer* p = item(index)) p->addView(view);
}
void PlayerManager::removeView(int index, void* view)
{
    if (IPlayer* p = item(index)) p->removeView(view);
}
// A null view is passed on to the player, whereas onSurfaceViewChange() skips it.
void PlayerManager::onSurfaceViewCreate(int index, void* view)
{
    if (IPlayer* p = item(index)) p->reInitView(view);
}

void PlayerManager::doStrategyActionForMultiPlayers(int action, const std::vector<int>& windows)
{
    PLAYER_LOG("PlayerManager", "doStrategyActionForMultiPlayers, action=%d\n", action);
    switch (action) {
    case kActionStop:
        for (int w : windows) stopAsync(w);
        break;
    case kActionPause:
        for (int w : windows) pauseAsync(w);
        break;
    case kActionResume:
        for (int w : windows) resumeAsync(w);
        break;
    // Two passes, so that every recording in the list has been told to stop before the first
    // window is paused.
    case kActionStopRecordAndPause:
        for (int w : windows)
            if (IPlayer* p = item(w)) p->stopRecord();
        for (int w : windows) pauseAsync(w);
        break;
    // Any action other than the four above means play, so a newly added action needs its own case
    // or it will start the windows.
    default:
        for (int w : windows) playAsync(w);
        break;
    }
}

void PlayerManager::onChangePage(int page, int prePage, int type)
{
    // Only changes of type 0 are acted on. The page left is handled before the page entered, so
    // its windows get their action before new ones start.
    if (type != 0) return;
    doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::PageLeft), getPagePlayer(prePage));
    doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::PageEntered), getPagePlayer(page));
}

void PlayerManager::onMaxWindow(int index, int page, int cellCount)
{
    PLAYER_LOG("PlayerManager", "onMaxWindow start\n");
    std::vector<int> recording, others;
    // Page and cell count come from the caller and must describe the grid before it was maximised.
    // getPagePlayer() would count a single cell by then and miss the neighbours.
    for (int window : windowsAt(page, cellCount)) {
        IPlayer* p = m_players[window].get();
        if (window == index) {
            p->refresh();
            PLAYER_LOG("PlayerManager", "onMaxWindow->reInitView of index:%d\n", window);
            continue;
        }
        // Every neighbour loses its view, recording or not. The two lists exist so that the
        // strategy can treat recording windows differently: with window 1 maximised out of 0 to 3
        // and 2 recording, they are {2} and {0, 3}.
        p->reInitView(nullptr);
        (p->isRecording() ? recording : others).push_back(window);
    }
    if (!recording.empty()) doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::MaxRecording), recording);
    if (!others.empty()) doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::MaxOthers), others);
}

void PlayerManager::onResumeWindow(int index, int page, int cellCount)
{
    std::vector<int> others;
    for (int window : windowsAt(page, cellCount)) {
        IPlayer* p = m_players[window].get();
        if (window == index) p->setIdentity();
        // The recording windows keep running; the others get the restore
        // action once, whether or not some window records.
        else if (!p->isRecording()) others.push_back(window);
    }
    if (!others.empty()) doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::RestoreOthers), others);
}

void PlayerManager::onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage)
{
    PLAYER_LOG("PlayerManager", "onChangeSplit start\n");
    const std::vector<int> oldList = windowsAt(prePage, preCellCount);
    // Zoom and pan are reset for all windows of the old layout, including those about to leave it.
    for (int w : oldList) m_players[w]->setIdentity();
    std::vector<int> newList;
    if (m_pageHandle) {
        // windowsAt() would not do here: it drops cells without item, and the listener must hear
        // notifyStop for exactly those.
        for (int pos = newPage * newCellCount; pos < newPage * newCellCount + newCellCount; ++pos) {
            const int window = getWinIndexByPostion(pos, m_pageHandle);
            if (hasItem(window)) {
                if (m_listener) m_listener->notifyPlay(window);
                newList.push_back(window);
            } else if (m_listener) {
                m_listener->notifyStop(window);
            }
        }
    }
    if (oldList.empty() && newList.empty()) return;
    auto in = [](const std::vector<int>& list, int w) { return std::find(list.begin(), list.end(), w) != list.end(); };
    // Example with windows numbered like their positions: from 9 cells, page 0, to 4 cells, page
    // 1, the old list is 0 to 8 and the new one 4 to 7. That leaves 4 to 7 shared, 0 to 3 and 8
    // leaving, and none entering.
    std::vector<int> leaving, shared, entering;
    for (int w : oldList) (in(newList, w) ? shared : leaving).push_back(w);
    for (int w : newList)
        if (!in(oldList, w)) entering.push_back(w);
    if (!leaving.empty()) doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::SplitLeft), leaving);
    for (int w : shared) {
        IPlayer* p = m_players[w].get();
        // A playing window keeps its stream and is only given its view again. In any other state,
        // paused and opening included, it is started anew.
        if (p->getPlayerStatus() == PLAYER_PLAYING) {
            PLAYER_LOG("Player", "same player:%d->reInitView\n", w);
            p->reInitView(viewOf(w));
        } else {
            PLAYER_LOG("Player", "same player:%d->playAsyncInside\n", w);
            playAsync(w);
        }
    }
    for (int w : entering) PLAYER_LOG("PlayerManager", "onlyCurPlayers %d\n", w);
    if (!entering.empty()) doStrategyActionForMultiPlayers(m_strategy.action(StrategyPoint::SplitEntered), entering);
    PLAYER_LOG("PlayerManager", "onChangeSplit end\n");
}

void PlayerManager::onEZooming(int index, float factor)
{
    if (IPlayer* p = item(index)) p->scale(factor);
}

void PlayerManager::onEZoomEnd(int index)
{
    IPlayer* p = item(index);
    if (!p) return;
    p->translateEnd();
    // Zooming out below the original size snaps back when the gesture ends: 0.8 is reset, while
    // 1.0 or 2.5 stays.
    if (p->getScale() < 1.0f) p->setIdentity();
}

// The player's result counts only when a single window fills the grid, by a split of 1 or by
// maximising. In a split of 4 the answer is true even if translateEnd() returned false, as it is
// without player or page handle. The player is told of the end in each layout.
bool PlayerManager::onTranslateEnd(int index)
{
    IPlayer* p = item(index);
    if (!p) return true;
    const bool result = p->translateEnd();
    const bool alone = m_pageHandle && (getSplitNumber(m_pageHandle) == 1 || isMaxingCell(m_pageHandle));
    return alone ? result : true;
}

void PlayerManager::onSurfaceViewChange(int index, void* view, int width, int height)
{
    PLAYER_LOG("surface", "onSurfaceViewChange 1 width=%d,height=%d, index=%d\n", width, height, index);
    IPlayer* p = item(index);
    if (!p) {
        PLAYER_LOG("surface", "onSurfaceViewChange 2 %d\n", index);
        return;
    }
    PLAYER_LOG("surface", "onSurfaceViewChange 3 %d\n", index);
    // A null view means that only the size changed, and the player keeps the view it has. A new
    // view is set first, so that the size and the refresh below apply to it.
    if (view) p->reInitView(view);
    p->onViewSizeChange(width, height);
    p->refresh();
}

}  // namespace Mobile
}  // namespace Talvo

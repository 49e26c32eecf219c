// The play window's camera and playing operations: each is the player
// facade's, and adding and removing cameras, starting, resuming and stopping
// change the grid around the facade call.
#include "components/player/OCPlayerManager.h"
#include "components/player/PlatformCamera.h"
#include "components/player/WindowAdapter.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"

namespace Talvo {
namespace Mobile {

// The facade must already exist: like nearly all forwards here, this one dereferences
// mOCPlayerManager without a check and hands back the facade's answer unchanged.
int PlayWindow::initComponent()
{
    return mOCPlayerManager->initComponent();
}
void PlayWindow::uninitComponent()
{
    mOCPlayerManager->uninitComponent();
}
// The adapter crosses as an untyped pointer, so the compiler can't catch a wrong type; it is
// neither checked nor kept here.
void PlayWindow::setWindowCallback(void* videoAdapter)
{
    mOCPlayerManager->setWindowCallback(videoAdapter);
}
void PlayWindow::setVideoHandle(void* pageHandle)
{
    mOCPlayerManager->setVideoHandle(pageHandle);
}
void PlayWindow::setNetworkParameter(int seconds)
{
    mOCPlayerManager->setNetworkParameter(seconds);
}

// Cameras.

void PlayWindow::setCameras(const std::vector<std::shared_ptr<Camera>>& cameras)
{
    // Hands the list to the facade only. No cell is inserted here, unlike addCamera, which pairs
    // the facade call with a grid change.
    mOCPlayerManager->setCameras(cameras);
}
std::vector<std::shared_ptr<Camera>>* PlayWindow::getAllCameras()
{
    // The facade's raw pointer goes straight to the caller without a copy, so a caller that edits
    // the vector edits what the facade pointed to.
    return mOCPlayerManager->getAllCameras();
}
void PlayWindow::addCamera(const Camera* camera, int index)
{
    // The camera goes to the facade before its cell is inserted, so the player side is told of the
    // index before the grid changes. The same index must go to both calls, or cell and camera
    // would no longer match.
    mOCPlayerManager->addCamera(camera, index);
    insertCellWindow(index);
}
std::shared_ptr<Camera> PlayWindow::getCamera(int index)
{
    return mOCPlayerManager->getCamera(index);
}
void PlayWindow::removeCamera(int index)
{
    // An index without a camera leaves early, so neither the facade nor the grid is touched and a
    // repeated removal does nothing.
    if (!mOCPlayerManager->isCameraExist(index)) return;
    mOCPlayerManager->removeCamera(index);
    removeCellWindow(index);
    // The selection is compared after the cell has gone, and applied again only when it still
    // names the removed index. With 3 selected, removing 3 calls setCellSeleted(3), while removing
    // 5 makes no such call.
    if (index == getSelectedWindowIndex()) setCellSeleted(index);
}
bool PlayWindow::isCameraExist(int index)
{
    return mOCPlayerManager->isCameraExist(index);
}
void PlayWindow::clearCameras()
{
    // Cameras go first, then their cells, then the page state, which is skipped while there is no
    // page window.
    mOCPlayerManager->clearCameras();
    removeAllCellWindow();
    if (mPageWindow) mPageWindow->resetPageState();
}
int PlayWindow::getFreeIndex()
{
    return mOCPlayerManager->getFreeIndex();
}
bool PlayWindow::addBrotherCamera(int index, int base, const Camera* camera)
{
    // Adds no cell to the grid, so index and base concern the facade alone, and its bool is the
    // only sign of the outcome.
    return mOCPlayerManager->addBrotherCamera(index, base, camera);
}
std::shared_ptr<Camera> PlayWindow::getBrotherCamera(int index)
{
    return mOCPlayerManager->getBrotherCamera(index);
}
void PlayWindow::removeBrotherCamera(int index)
{
    mOCPlayerManager->removeBrotherCamera(index);
}
bool PlayWindow::switchPlayer(int index, bool isStop)
{
    // Even with isStop true the render area is left as it is here; only the stop methods of this
    // class hide it.
    return mOCPlayerManager->switchPlayer(index, isStop);
}

// Playing.

int PlayWindow::playVideo(int index)
{
    // The page hears of the play before the facade starts it, whatever the result turns out to be.
    // A failure code is returned but the notice is not taken back here.
    if (mPageWindow) mPageWindow->notifyPlay(index);
    return mOCPlayerManager->playVideo(index);
}
int PlayWindow::stopVideo(int index)
{
    // The render area is hidden before the stop, so it is already gone while the facade works.
    // stopVideoAsync takes the two steps the other way round.
    hidePlayRender(index);
    return mOCPlayerManager->stopVideo(index);
}
void PlayWindow::playVideoAsync(int index)
{
    // The render area is shown before the request goes out, without waiting for a result. Unlike
    // playVideo, this path shows it directly and sends the page no notice.
    showPlayRender(index);
    mOCPlayerManager->playVideoAsync(index);
}
void PlayWindow::stopVideoAsync(int index)
{
    mOCPlayerManager->stopVideoAsync(index);
    // Hiding follows straight after the request and does not wait for the facade to report an end.
    hidePlayRender(index);
}
int PlayWindow::pause(int index)
{
    // Pausing leaves the render area showing, here and in pauseAsync; only stopping hides it.
    return mOCPlayerManager->pause(index);
}
int PlayWindow::resume(int index)
{
    // The answer is kept so that the render area can be shown before returning. It is shown for
    // every answer, a failure code included, so callers must judge success by the returned value.
    const int answer = mOCPlayerManager->resume(index);
    showPlayRender(index);
    return answer;
}
void PlayWindow::pauseAsync(int index)
{
    mOCPlayerManager->pauseAsync(index);
}
void PlayWindow::resumeAsync(int index)
{
    mOCPlayerManager->resumeAsync(index);
    showPlayRender(index);
}
int PlayWindow::seek(int index, const TimeInfo& time)
{
    return mOCPlayerManager->seek(index, time);
}
void PlayWindow::seekAsync(int index, const TimeInfo& time)
{
    mOCPlayerManager->seekAsync(index, time);
}
void PlayWindow::playCurPageAsync()
{
    // No index is passed, so the facade decides which cameras the page covers. This call and
    // stopCurPageAsync neither show nor hide render areas themselves.
    mOCPlayerManager->playCurPageAsync();
}
void PlayWindow::stopCurPageAsync()
{
    mOCPlayerManager->stopCurPageAsync();
}
void PlayWindow::playNextFrame(int index)
{
    mOCPlayerManager->playNextFrame(index);
}
void PlayWindow::playContinuousFrame(int index)
{
    mOCPlayerManager->playContinuousFrame(index);
}
int PlayWindow::getPlayerStatus(int index)
{
    return mOCPlayerManager->getPlayerStatus(index);
}
std::shared_ptr<TimeInfo> PlayWindow::getCurTime(int index)
{
    return mOCPlayerManager->getCurTime(index);
}
bool PlayWindow::isStreamPlayed(int index)
{
    return mOCPlayerManager->isStreamPlayed(index);
}
bool PlayWindow::isRecording(int index)
{
    return mOCPlayerManager->isRecording(index);
}

// Audio, snapshots and recording.

int PlayWindow::playAudio(int index)
{
    return mOCPlayerManager->playAudio(index);
}
int PlayWindow::stopAudio(int index)
{
    return mOCPlayerManager->stopAudio(index);
}
void PlayWindow::closeAllAudio()
{
    mOCPlayerManager->closeAllAudio();
}
void PlayWindow::setPlaySpeed(float speed, int index)
{
    // The value comes before the index, unlike most calls here. Swapped arguments still compile:
    // setPlaySpeed(3, 2.0f) means speed 3 for index 2, not speed 2 for index 3.
    mOCPlayerManager->setPlaySpeed(speed, index);
}
float PlayWindow::playSpeed(int index)
{
    return mOCPlayerManager->playSpeed(index);
}
int PlayWindow::snapShot(int index, const std::string& path)
{
    return mOCPlayerManager->snapShot(index, path);
}
int PlayWindow::startRecord(int index, const std::string& path, int recordType)
{
    return mOCPlayerManager->startRecord(index, path, recordType);
}
int PlayWindow::stopRecord(int index)
{
    return mOCPlayerManager->stopRecord(index);
}

// View transform, flags, views, grid events and strategy.

void PlayWindow::translate(int index, float x, float y)
{
    mOCPlayerManager->translate(index, x, y);
}
float PlayWindow::translateX(int index)
{
    return mOCPlayerManager->translateX(index);
}
float PlayWindow::translateY(int index)
{
    return mOCPlayerManager->translateY(index);
}
void PlayWindow::scale(float factor, int index)
{
    // The factor comes first and the index second, while translate takes the index first; int and
    // float convert silently, so check the order at each call.
    mOCPlayerManager->scale(factor, index);
}
float PlayWindow::getScale(int index)
{
    // Without a facade the answer is -1, which a caller has to tell apart from a real scale before
    // calculating with it.
    return mOCPlayerManager ? mOCPlayerManager->getScale(index) : -1.0f;
}
void PlayWindow::setIdentity(int index)
{
    mOCPlayerManager->setIdentity(index);
}
void PlayWindow::addFlag(const void* name, void* value, int index)
{
    // Name and value pass as bare pointers and nothing is copied here. The index comes last,
    // whereas getFlag takes it first.
    mOCPlayerManager->addFlag(name, value, index);
}
void* PlayWindow::getFlag(int index, const void* name)
{
    return mOCPlayerManager->getFlag(index, name);
}
void PlayWindow::addView(int index, void* view)
{
    mOCPlayerManager->addView(index, view);
}
void PlayWindow::removeView(int index, void* view)
{
    mOCPlayerManager->removeView(index, view);
}
void PlayWindow::onMaxWindow(int index, int page, int cellCount)
{
    mOCPlayerManager->onMaxWindow(index, page, cellCount);
}
void PlayWindow::onResumeWindow(int index, int page, int cellCount)
{
    mOCPlayerManager->onResumeWindow(index, page, cellCount);
}
void PlayWindow::onChangePage(int page, int prePage, int type)
{
    // The new page comes before the previous one. Both are ints, so a swap would compile and
    // report the move backwards.
    mOCPlayerManager->onChangePage(page, prePage, type);
}
void PlayWindow::onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage)
{
    // The new cell count and page come first, then the previous pair; all four are ints, so only
    // their order tells them apart.
    mOCPlayerManager->onChangeSplit(newCellCount, newPage, preCellCount, prePage);
}
void PlayWindow::onEZoomBegin(int index)
{
    mOCPlayerManager->onEZoomBegin(index);
}
void PlayWindow::onEZooming(int index, float scale)
{
    mOCPlayerManager->onEZooming(index, scale);
}
void PlayWindow::onEZoomEnd(int index)
{
    mOCPlayerManager->onEZoomEnd(index);
}
bool PlayWindow::onTranslateBegin(int index)
{
    // The facade's bool goes back to the grid unchanged, as it does from onTranslateEnd and from
    // the fish eye begin and end calls; the steps in between return nothing.
    return mOCPlayerManager->onTranslateBegin(index);
}
void PlayWindow::onTranslating(int index, float dx, float dy)
{
    mOCPlayerManager->onTranslating(index, dx, dy);
}
bool PlayWindow::onTranslateEnd(int index)
{
    return mOCPlayerManager->onTranslateEnd(index);
}
bool PlayWindow::onFishEyeBegin(int index, float x, float y)
{
    return mOCPlayerManager->onFishEyeBegin(index, x, y);
}
void PlayWindow::onFishEyeDoing(int index, float x, float y)
{
    mOCPlayerManager->onFishEyeDoing(index, x, y);
}
bool PlayWindow::onFishEyeEnd(int index)
{
    return mOCPlayerManager->onFishEyeEnd(index);
}
void PlayWindow::onSurfaceViewCreate(int index, void* view)
{
    mOCPlayerManager->onSurfaceViewCreate(index, view);
}
void PlayWindow::onSurfaceViewChange(int index, void* view, int width, int height)
{
    mOCPlayerManager->onSurfaceViewChange(index, view, width, height);
}
void PlayWindow::addStrategy(int event, int subCondition, int value)
{
    mOCPlayerManager->addStrategy(event, subCondition, value);
}
void PlayWindow::clearStrategy()
{
    mOCPlayerManager->clearStrategy();
}

}  // namespace Mobile
}  // namespace Talvo

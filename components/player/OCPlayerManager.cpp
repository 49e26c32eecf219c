/*
 * Turns the screens' calls into calls on one PlayerManager and shapes its answers for them.
 * Cameras pass through getCCamera on the way in and getOCamera on the way out, times become whole
 * seconds, and the bool answers of the init, audio, snapshot and record calls become 1 or 0. The
 * player state lives in the manager and nothing is cached here. The pointer to it is used without
 * a check, so it must be set from construction to destruction.
 */
#include "components/player/OCPlayerManager.h"

#include <cmath>

#include "components/player/IVideoAdapter.h"
#include "components/player/PlatformCamera.h"
#include "components/player/PlayerManager.h"

namespace Talvo {
namespace Mobile {

namespace {
// Shared by seek and seekAsync, so a direct and a queued seek to the same time ask for the same
// second.
int64_t seconds(const TimeInfo& time)
{
    return static_cast<int64_t>(time.toSeconds());
}
}  // namespace

OCPlayerManager::OCPlayerManager() : m_pm(std::make_unique<PlayerManager>()) {}

// Takes over ownership. The manager must not be null, since the destructor and the forwarding
// methods dereference it without a check.
OCPlayerManager::OCPlayerManager(std::unique_ptr<PlayerManager> manager) : m_pm(std::move(manager)) {}

OCPlayerManager::~OCPlayerManager()
{
    // The member outlives this body, so both calls reach a living manager. uninit runs here even
    // after uninitComponent, so the manager has to accept it twice.
    m_pm->clearCameras();
    m_pm->uninit();
}

int OCPlayerManager::initComponent()
{
    return m_pm->init() ? 1 : 0;
}
void OCPlayerManager::uninitComponent()
{
    m_pm->uninit();
}
void OCPlayerManager::setWindowCallback(void* videoAdapter)
{
    // A static_cast from void* adjusts nothing: the caller must have turned an IVideoAdapter* into
    // the void*, not a pointer to a derived class whose IVideoAdapter part lies elsewhere.
    m_pm->setWindowListener(static_cast<IVideoAdapter*>(videoAdapter));
}
void OCPlayerManager::setVideoHandle(void* pageHandle)
{
    m_pm->setVideoHandle(pageHandle);
}
void OCPlayerManager::setNetworkParameter(int seconds)
{
    m_pm->setNetworkParameter(seconds);
}

void OCPlayerManager::setCameras(const std::vector<std::shared_ptr<Camera>>&) {}
std::vector<std::shared_ptr<Camera>>* OCPlayerManager::getAllCameras()
{
    return nullptr;
}
void OCPlayerManager::addCamera(const Camera* camera, int index)
{
    // The manager takes the index first, while some of the screens' calls give it last, so
    // arguments are reordered here.
    m_pm->addCamera(index, getCCamera(camera));
}
std::shared_ptr<Camera> OCPlayerManager::getCamera(int index)
{
    return getOCamera(m_pm->getCamera(index));
}
void OCPlayerManager::removeCamera(int index)
{
    m_pm->removeCamera(index);
}
bool OCPlayerManager::isCameraExist(int index)
{
    return m_pm->isCameraExist(index);
}
void OCPlayerManager::clearCameras()
{
    m_pm->clearCameras();
}
int OCPlayerManager::getFreeIndex()
{
    return m_pm->getFreeIndex();
}
bool OCPlayerManager::addBrotherCamera(int index, int base, const Camera* camera)
{
    return m_pm->addBrotherCamera(index, base, getCCamera(camera));
}
std::shared_ptr<Camera> OCPlayerManager::getBrotherCamera(int index)
{
    return getOCamera(m_pm->getBrotherCamera(index));
}
void OCPlayerManager::removeBrotherCamera(int index)
{
    m_pm->removeBrotherCamera(index);
}
bool OCPlayerManager::switchPlayer(int index, bool isStop)
{
    return m_pm->switchPlayer(index, isStop);
}

int OCPlayerManager::playVideo(int index)
{
    // The manager's int goes out unchanged, unlike the 1 or 0 made from a bool in playAudio or
    // snapShot, so the two kinds of result can't be tested alike.
    return m_pm->play(index);
}
int OCPlayerManager::stopVideo(int index)
{
    return m_pm->stop(index);
}
void OCPlayerManager::playVideoAsync(int index)
{
    // The queued form gives nothing back, so a caller can't learn from this call whether the play
    // worked.
    m_pm->playAsync(index);
}
void OCPlayerManager::stopVideoAsync(int index)
{
    m_pm->stopAsync(index);
}
int OCPlayerManager::pause(int index)
{
    return m_pm->pause(index);
}
int OCPlayerManager::resume(int index)
{
    return m_pm->resume(index);
}
void OCPlayerManager::pauseAsync(int index)
{
    m_pm->pauseAsync(index);
}
void OCPlayerManager::resumeAsync(int index)
{
    m_pm->resumeAsync(index);
}
int OCPlayerManager::seek(int index, const TimeInfo& time)
{
    return m_pm->seek(index, seconds(time));
}
void OCPlayerManager::seekAsync(int index, const TimeInfo& time)
{
    m_pm->seekAsync(index, seconds(time));
}
void OCPlayerManager::playCurPageAsync()
{
    m_pm->playCurPageAsync();
}
void OCPlayerManager::stopCurPageAsync()
{
    m_pm->stopCurPageAsync();
}
void OCPlayerManager::playNextFrame(int index)
{
    m_pm->playNextFrame(index);
}
void OCPlayerManager::playContinuousFrame(int index)
{
    m_pm->playContinuousFrame(index);
}
int OCPlayerManager::getPlayerStatus(int index)
{
    return m_pm->getPlayerStatus(index);
}
std::shared_ptr<TimeInfo> OCPlayerManager::getCurTime(int index)
{
    return TimeInfo::initWithSecond(m_pm->getCurTime(index));
}
bool OCPlayerManager::isStreamPlayed(int index)
{
    return m_pm->isStreamPlayed(index);
}
bool OCPlayerManager::isRecording(int index)
{
    return m_pm->isRecording(index);
}

int OCPlayerManager::playAudio(int index)
{
    return m_pm->playAudio(index) ? 1 : 0;
}
int OCPlayerManager::stopAudio(int index)
{
    return m_pm->stopAudio(index) ? 1 : 0;
}
void OCPlayerManager::closeAllAudio()
{
    m_pm->closeAllAudio();
}
void OCPlayerManager::setPlaySpeed(float speed, int index)
{
    // int and float convert to each other silently, so mixing up these two arguments would compile
    // and set the wrong window.
    m_pm->setPlaySpeed(index, speed);
}
float OCPlayerManager::playSpeed(int index)
{
    return m_pm->getPlaySpeed(index);
}
int OCPlayerManager::snapShot(int index, const std::string& path)
{
    return m_pm->snapShot(index, path) ? 1 : 0;
}
int OCPlayerManager::startRecord(int index, const std::string& path, int recordType)
{
    return m_pm->startRecord(index, path, recordType) ? 1 : 0;
}
int OCPlayerManager::stopRecord(int index)
{
    return m_pm->stopRecord(index) ? 1 : 0;
}

void OCPlayerManager::translate(int index, float x, float y)
{
    m_pm->translate(index, x, y);
}
float OCPlayerManager::translateX(int index)
{
    return m_pm->getTranslateX(index);
}
float OCPlayerManager::translateY(int index)
{
    return m_pm->getTranslateY(index);
}
// Only whole factors reach the manager: 2.7 is passed as 2 and -1.5 as -1, while 0.9 becomes 0 and
// is dropped. NaN, infinities and factors beyond the int range leave before the cast, which would
// be undefined for them. The upper test is >= 2147483648 because a float can't hold 2147483647
// exactly.
void OCPlayerManager::scale(float factor, int index)
{
    // A factor that truncates to 0 would collapse the picture.
    if (!std::isfinite(factor) || factor >= 2147483648.0f || factor <= -2147483648.0f) return;
    const int whole = static_cast<int>(factor);
    if (whole == 0) return;
    m_pm->scale(index, whole);
}
float OCPlayerManager::getScale(int index)
{
    return m_pm->getScale(index);
}
void OCPlayerManager::setIdentity(int index)
{
    m_pm->setIdentity(index);
}
bool OCPlayerManager::enableFishEye(int index)
{
    return m_pm->enableFishEye(index);
}
void OCPlayerManager::disableFishEye(int index)
{
    m_pm->disableFishEye(index);
}
void OCPlayerManager::addFlag(const void* name, void* value, int index)
{
    // The manager takes the name as a plain void*, hence the cast. getFlag casts in the same way,
    // so both hand over the pointer they were given.
    m_pm->addFlag(index, const_cast<void*>(name), value);
}
void* OCPlayerManager::getFlag(int index, const void* name)
{
    return m_pm->getFlag(index, const_cast<void*>(name));
}
void OCPlayerManager::addView(int index, void* view)
{
    m_pm->addView(index, view);
}
void OCPlayerManager::removeView(int index, void* view)
{
    m_pm->removeView(index, view);
}

void OCPlayerManager::onMaxWindow(int index, int page, int cellCount)
{
    m_pm->onMaxWindow(index, page, cellCount);
}
void OCPlayerManager::onResumeWindow(int index, int page, int cellCount)
{
    m_pm->onResumeWindow(index, page, cellCount);
}
void OCPlayerManager::onChangePage(int page, int prePage, int type)
{
    m_pm->onChangePage(page, prePage, type);
}
void OCPlayerManager::onChangeSplit(int newCellCount, int newPage, int preCellCount, int prePage)
{
    m_pm->onChangeSplit(newCellCount, newPage, preCellCount, prePage);
}
void OCPlayerManager::onEZoomBegin(int index)
{
    m_pm->onEZoomBegin(index);
}
void OCPlayerManager::onEZooming(int index, float scale)
{
    m_pm->onEZooming(index, scale);
}
void OCPlayerManager::onEZoomEnd(int index)
{
    m_pm->onEZoomEnd(index);
}
bool OCPlayerManager::onTranslateBegin(int index)
{
    // The manager answers at the begin and the end of a drag; the steps between, in onTranslating,
    // report nothing. The fish-eye drag below follows the same pattern.
    return m_pm->onTranslateBegin(index);
}
void OCPlayerManager::onTranslating(int index, float dx, float dy)
{
    m_pm->onTranslating(index, dx, dy);
}
bool OCPlayerManager::onTranslateEnd(int index)
{
    return m_pm->onTranslateEnd(index);
}
bool OCPlayerManager::onFishEyeBegin(int index, float x, float y)
{
    return m_pm->onFishEyeBegin(index, x, y);
}
void OCPlayerManager::onFishEyeDoing(int index, float x, float y)
{
    m_pm->onFishEyeDoing(index, x, y);
}
bool OCPlayerManager::onFishEyeEnd(int index)
{
    return m_pm->onFishEyeEnd(index);
}
void OCPlayerManager::onSurfaceViewCreate(int index, void* view)
{
    m_pm->onSurfaceViewCreate(index, view);
}
void OCPlayerManager::onSurfaceViewChange(int index, void* view, int width, int height)
{
    m_pm->onSurfaceViewChange(index, view, width, height);
}
void OCPlayerManager::addStrategy(int event, int subCondition, int value)
{
    // The three numbers are passed on unchecked.
    m_pm->addStrategy(event, subCondition, value);
}
void OCPlayerManager::clearStrategy()
{
    m_pm->cleanStrategy();
}

}  // namespace Mobile
}  // namespace Talvo

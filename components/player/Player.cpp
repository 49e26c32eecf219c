/*
 * Runs one port of the PLAY_ engine for a camera and passes on what the engine reports.
 * attachWindow opens the port and its stream, registers the static callbacks with this player as
 * their user pointer and starts the picture; detachWindow takes it all down again. In between,
 * demuxed data goes to the recorder, and frame details go to the listener as time, first picture
 * and size. m_recordLock guards the recorder, m_listenerLock the listener and the fisheye options,
 * and m_portLock the attaching and detaching. Listener calls are made with m_listenerLock held, so
 * a listener must not call setListener, getListener or removeListenerIfExist from inside one.
 */
#include "components/player/Player.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>

#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"
#include "components/player/Recorder.h"
#include "components/player/WindowBinder.h"

namespace Talvo {
namespace Mobile {

namespace {

// Pool sizes for PLAY_OpenStream: the live one is 2 * 1024 * 1024, playback gets eight times that,
// and a camera with m_useMiniMemory gets the small one in either case.
constexpr unsigned int kLivePool = 2097152;
constexpr unsigned int kPlaybackPool = 16777216;
constexpr unsigned int kSmallPool = 102400;

}  // namespace

Player::Player()
{
    std::memset(&m_fishEyeOptions, 0, sizeof m_fishEyeOptions);
    std::memset(&m_fishEyeOutput, 0, sizeof m_fishEyeOutput);
    std::memset(m_fishEyeWindows, 0, sizeof m_fishEyeWindows);
    m_fishEyeOutput.outWidth = 500;
    m_fishEyeOutput.outHeight = 500;
    // The options point to the output and the output to the windows, all inside this object. A
    // player copied member by member would still point into the first one.
    m_fishEyeOutput.windows = m_fishEyeWindows;
    m_fishEyeOptions.showMode = 23;
    m_fishEyeOptions.subModeInfo = &m_fishEyeOutput;
}

Player::~Player()
{
    PLAYER_LOG("Test", "delete player, %s\n", toString().c_str());
    // A player dropped while attached kept its port, whose engine callbacks
    // then reached the deleted player: it gives the port back first.
    if (m_attached) detachWindow();
    delete m_camera;
    m_camera = nullptr;
    removeListenerIfExist();
    std::lock_guard<std::mutex> lock(m_recordLock);
    delete m_recorder;
    m_recorder = nullptr;
}

void Player::setCamera(CCamera* camera)
{
    // The player owns its camera and deletes the one it replaces. Setting the same pointer again
    // must not delete it, hence the comparison.
    if (camera != m_camera) delete m_camera;
    m_camera = camera;
}

void Player::setListener(IVideoAdapter* listener)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listener = listener;
}

IVideoAdapter* Player::getListener()
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    return m_listener;
}

void Player::removeListenerIfExist()
{
    // Notifications hold this lock for the whole call, so this waits for a running one, and later
    // ones find no listener.
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_listener = nullptr;
}

bool Player::notifyPlayerResult(int result, int source)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (m_listener == nullptr) return false;
    // The returned bool says whether a listener was there to be told, not what it made of the
    // result.
    m_listener.load()->onPlayerResult(m_index, result, source);
    return true;
}

std::string Player::toString()
{
    // m_listener is read here without m_listenerLock, because onFrame and stopRecordWithReason
    // call this while holding that lock and taking it twice would deadlock.
    std::ostringstream s;
    s << " this:" << static_cast<const void*>(this) << " index:" << m_index
      << " listener:" << static_cast<const void*>(m_listener.load());
    return s.str();
}

void Player::attachWindow(void* view)
{
    if (m_attached) {
        PLAYER_LOG("Player", "attachWindow already\n\n");
        return;
    }
    std::lock_guard<std::mutex> lock(m_portLock);
    // The port stays in a local variable until playing has started, so a failed attach leaves
    // m_port as it was and can be tried again.
    long port = -1;
    if (!PLAY_GetFreePort(&port)) {
        PLAYER_LOG("Player", "PLAY_GetFreePort fail\n\n");
        return;
    }
    const bool small = m_camera != nullptr && m_camera->m_useMiniMemory;
    if (small) PLAY_SetMemMinimized(port);
    int opened = 0;
    // Player type 1 gets the playback pool and open mode 1. Other types get a play method first,
    // then the live pool and open mode 0.
    if (getPlayerType() == 1) {
        opened = PLAY_OpenStream(port, nullptr, 0, small ? kSmallPool : kPlaybackPool);
        if (opened) PLAY_SetStreamOpenMode(port, 1);
    } else {
        PLAY_SetPlayMethod(port, 240, 0, 2000, 0);
        opened = PLAY_OpenStream(port, nullptr, 0, small ? kSmallPool : kLivePool);
        if (opened) PLAY_SetStreamOpenMode(port, 0);
    }
    if (!opened) {
        PLAYER_LOG("Player", "play open stream fail\n\n");
        PLAY_ReleasePort(port);
        return;
    }
    // The callbacks are registered before PLAY_Play, so the first pictures already reach onFrame.
    PLAY_SetVisibleDecodeCallBack(port, &Player::onVisibleDecode, this);
    PLAY_SetDemuxCallBack(port, &Player::onDemux, this);
    PLAY_SetFishEyeInfoCallBack(port, &Player::onFishEyeInfo, this);
    if (!PLAY_Play(port, view)) {
        PLAYER_LOG("Player", "PLAY_Play fail\n\n");
        // The callbacks hold this player's pointer, so they are cleared before the stream is
        // closed and the port given back.
        PLAY_SetVisibleDecodeCallBack(port, nullptr, nullptr);
        PLAY_SetDemuxCallBack(port, nullptr, nullptr);
        PLAY_SetFishEyeInfoCallBack(port, nullptr, nullptr);
        PLAY_CloseStream(port);
        PLAY_ReleasePort(port);
        return;
    }
    PLAY_CleanScreen(port, 0, 0, 0, 255, 0);
    m_port = port;
    m_view = view;
    m_attached = true;
    m_moved = false;
    // Clearing this makes the next picture count as the first, so onFrame reports its time and
    // then onStreamPlayed.
    m_streamPlayed = false;
    m_playSpeed = 1.0f;
    // While a binding is under way the status is left alone, here and in detachWindow, so a paused
    // player moved to another window in that time stays paused.
    if (!WindowBinder::binding()) m_status = PLAYER_STOPPED;
    m_engineBufferEmpty = false;
    PLAYER_LOG("Test", "attachWindow ok, port = %ld, this=%p\n", port, static_cast<void*>(this));
    PLAYER_LOG("Player", "attachWindow OK\n\n");
}

void Player::detachWindow()
{
    if (!m_attached) {
        PLAYER_LOG("Player", "detachWindow -> allready detached, so return\n");
        return;
    }
    long port = -1;
    {
        std::lock_guard<std::mutex> lock(m_portLock);
        port = m_port;
        // The callbacks go first, so that the teardown below doesn't feed more frames to the
        // recorder or the listener.
        PLAY_SetVisibleDecodeCallBack(port, nullptr, nullptr);
        PLAY_SetDemuxCallBack(port, nullptr, nullptr);
        PLAY_SetFishEyeInfoCallBack(port, nullptr, nullptr);
        // stopRecordWithReason does nothing on a stopped player, so it comes before the port and
        // status are reset. It may call onRecordStop while m_portLock is held, so a listener must
        // not call detachWindow from there.
        stopRecordWithReason(0);
        PLAY_CleanScreen(port, 0, 0, 0, 255, 0);
        // A failing engine call is just logged and the teardown goes on, so the player ends up
        // detached in any case.
        if (!PLAY_Stop(port)) PLAYER_LOG("Player", "detach:PLAYStop(%ld) NG\n", port);
        removeView(m_view);
        m_view = nullptr;
        if (!PLAY_CloseStream(port)) PLAYER_LOG("Player", "detach:PLAYCloseStream(%ld) NG\n", port);
        if (!PLAY_ReleasePort(port)) PLAYER_LOG("Player", "detach:PLAYReleasePort(%ld) NG\n", port);
        m_port = -1;
    }
    PLAYER_LOG("Test", "detachWindow ok, port = %ld, this=%p\n", port, static_cast<void*>(this));
    if (!WindowBinder::binding()) m_status = PLAYER_STOPPED;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_recording = false;
        // stopRecordWithReason may have returned early and left a recorder behind. If it already
        // deleted it, this deletes null, which does nothing.
        delete m_recorder;
        m_recorder = nullptr;
    }
    m_attached = false;
    m_streamPlayed = false;
    m_engineBufferEmpty = false;
    m_anyDataInput = false;
    PLAYER_LOG("Player", "detachWindow OK\n\n");
}

int Player::pause()
{
    if (stopped()) return 0;
    const int r = PLAY_Pause(m_port, 1);
    // The status changes whatever the engine answers; the caller learns of a failure from the
    // returned value.
    m_status = PLAYER_PAUSED;
    return r;
}

int Player::resume()
{
    if (stopped()) return 0;
    const int r = PLAY_Pause(m_port, 0);
    m_status = PLAYER_PLAYING;
    return r;
}

void Player::playNextFrame()
{
    if (stopped()) return;
    // While the step runs, onFrame sees this flag and passes live as false to the listener.
    m_singleStep = true;
    PLAY_OneByOne(m_port);
    m_singleStep = false;
}

void Player::playContinuousFrame()
{
    if (stopped()) return;
    PLAY_Play(m_port, m_view);
    // Playing again ends the stepping at normal speed, so the kept speed follows.
    m_playSpeed = 1.0f;
}

bool Player::setPlaySpeed(float speed)
{
    if (stopped()) return false;
    const bool ok = PLAY_SetPlaySpeed(m_port, speed) != 0;
    // m_playSpeed keeps the last speed the engine accepted; a refused one leaves it unchanged.
    if (ok) m_playSpeed = speed;
    return ok;
}

bool Player::playAudio()
{
    return !stopped() && PLAY_PlaySound(m_port) != 0;
}
bool Player::stopAudio()
{
    return !stopped() && PLAY_StopSound() != 0;
}
bool Player::setIdentity()
{
    if (stopped()) return false;
    // An unmoved picture needs no engine call and counts as success. If the reset below fails,
    // m_moved stays set and a later call tries again.
    if (!m_moved) return true;
    const bool reset = PLAY_SetIdentity(m_port, 0) != 0;
    if (reset) m_moved = false;
    return reset;
}

void Player::reInitView(void* view)
{
    if (m_port != -1) PLAY_SurfaceChange(m_port, view);
}

void Player::onViewSizeChange(int width, int height)
{
    if (m_port != -1) {
        PLAYER_LOG("surface", "Player::onViewSizeChange width=%d, height=%d, %s\n\n", width, height,
                   toString().c_str());
        PLAY_ViewResolutionChanged(m_port, width, height, 0);
    } else {
        PLAYER_LOG("surface", "Player::onViewSizeChange[port==-1] width=%d, height=%d, %s\n\n", width, height,
                   toString().c_str());
    }
}

void Player::refresh()
{
    if (m_port != -1) PLAY_RefreshPlay(m_port);
}

void Player::resetBuffer()
{
    // The port is read once, so the four resets go to the same port even if m_port changes
    // meanwhile.
    const long port = m_port;
    if (port == -1) return;
    for (unsigned int type = 1; type <= 4; ++type) PLAY_ResetBuffer(port, type);
    m_anyDataInput = false;
}

void Player::addFlag(void* key, void* value)
{
    m_flags[key] = value;
}

void* Player::getFlag(void* key)
{
    auto it = m_flags.find(key);
    // A missing key and a stored null look the same to the caller. The map holds plain pointers
    // and doesn't own what they point to.
    return it == m_flags.end() ? nullptr : it->second;
}

bool Player::snapShotToPath(const std::string& path)
{
    if (stopped()) return false;
    // PLAY_CatchPicEx takes a writable char pointer, so it gets a copy of the path.
    std::string copy = path;
    return PLAY_CatchPicEx(m_port, copy.data(), PicFormat_JPEG) != 0;
}

bool Player::isRecording()
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_recording;
}

bool Player::startRecordToPath(const std::string& path, int recordType)
{
    if (stopped()) return false;
    IRecorder* recorder = IRecorderFactory::CreateRecorder(recordType);
    if (recorder == nullptr) return false;
    // The recorder is started before it is published under the lock, so onDemuxData can't write to
    // one that isn't open. A failed start leaves an existing recorder in place.
    if (!recorder->startRecord(path)) {
        delete recorder;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_recordLock);
    delete m_recorder;  // callers stop a recording first; a stray one is not leaked
    m_recorder = recorder;
    m_recording = true;
    return true;
}

bool Player::setRecordExtInfo(const unsigned char* block, int length)
{
    if (stopped()) return false;
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_recorder != nullptr && m_recorder->setRecordExtInfo(block, length);
}

bool Player::stopRecordWithReason(int reason)
{
    if (stopped()) return false;
    bool result = true;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (!m_recording) return false;
        // Clearing the flag under the lock lets one caller through when two stop at once, so the
        // listener hears of the stop once.
        m_recording = false;
        if (m_recorder != nullptr) {
            result = m_recorder->stopRecord();
            delete m_recorder;
            m_recorder = nullptr;
        }
    }
    // m_recordLock is already released here, so a listener may ask isRecording from onRecordStop
    // without a deadlock.
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (m_listener != nullptr) {
        PLAYER_LOG("Player", "listener->onRecordStop, %s\n", toString().c_str());
        m_listener.load()->onRecordStop(m_index, reason);
    }
    return result;
}

void Player::onDemuxData(const unsigned char* block, unsigned int length)
{
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (!m_recording) return;
        failed = m_recorder == nullptr || !m_recorder->recordData(block, length);
    }
    // stopRecordWithReason takes m_recordLock itself, so the failure is remembered and handled
    // after the block above has released it. Reason 1 tells the listener that writing failed,
    // where detachWindow gives 0.
    if (failed) stopRecordWithReason(1);
}

void Player::onFrame(const FRAME_INFO_EX& info)
{
    // Frames of type 1 stop here, so they change neither the time, the size nor the buffer state.
    if (info.nFrameType == 1) return;
    m_engineBufferEmpty = info.nDelay == 0;
    onPlaysdkBufferInfo(info.nDelay);

    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The -1
    // below lets mktime work out whether daylight saving applies, and the result is read in the
    // local zone.
    local.tm_year = info.nYear - 1900;
    local.tm_mon = info.nMonth - 1;
    local.tm_mday = info.nDay;
    local.tm_hour = info.nHour;
    local.tm_min = info.nMinute;
    local.tm_sec = info.nSecond;
    local.tm_isdst = -1;
    const int64_t time = static_cast<int64_t>(std::mktime(&local));
    const bool live = !m_singleStep;
    // The first picture since the port was opened is reported whatever its
    // time: a stream opened again may carry the time its last run ended on
    // (or the same time on every frame), and the played state follows the
    // pictures, not the clock.
    if (!m_streamPlayed || !(m_curTime != 0 && m_curTime == time)) {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        // Without a listener, m_streamPlayed stays false, so one set later still gets
        // onStreamPlayed with the next picture. m_finished holds both calls back.
        if (m_listener != nullptr && !m_finished) {
            m_listener.load()->onPlayerTime(m_index, time, live);
            m_curTime = time;
            if (!m_streamPlayed.exchange(true)) {
                PLAYER_LOG("Player", "listener->onStreamPlayed, %s\n", toString().c_str());
                m_listener.load()->onStreamPlayed(m_index);
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_listenerLock);
    // The last size isn't reset by attaching, so a stream opened again with the same size brings
    // no onResolutionChanged.
    if (info.nWidth == m_lastWidth && info.nHeight == m_lastHeight) return;
    m_lastWidth = info.nWidth;
    m_lastHeight = info.nHeight;
    if (m_listener != nullptr) {
        PLAYER_LOG("Player", "listener->onResolutionChanged..., width=%d, height=%d, %s\n", info.nWidth, info.nHeight,
                   toString().c_str());
        m_listener.load()->onResolutionChanged(m_index, info.nWidth, info.nHeight, live);
    }
}

void Player::onPlaysdkBufferInfo(int) {}

void Player::setFishEyeInfo(unsigned short radius, unsigned short x, unsigned short y, unsigned int width,
                            unsigned int height, unsigned char lastFlag)
{
    // Reports with a zero flag are dropped, and until another one comes enableFishEye refuses.
    if (lastFlag == 0) return;
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_fishEyeOptions.mainWidth = static_cast<int32_t>(width);
    m_fishEyeOptions.mainHeight = static_cast<int32_t>(height);
    m_fishEyeOptions.centerX = x;
    m_fishEyeOptions.centerY = y;
    m_fishEyeOptions.radius = radius;
    m_fishEyeOptions.mountType = 1;
    m_fishEyeInfoKnown = true;
}

namespace {
// One tap serves all players. It is atomic because it can be set while the engine's callbacks read
// it.
std::atomic<Player::DecodeTap> g_decodeTap{nullptr};
}  // namespace

void Player::setDecodeTap(DecodeTap tap)
{
    g_decodeTap = tap;
}

void Player::onVisibleDecode(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
{
    if (user == nullptr) return;
    auto* player = static_cast<Player*>(user);
    // The tap is loaded once, so the pointer that is tested is also the one called, even if
    // setDecodeTap clears it in between.
    if (DecodeTap tap = g_decodeTap.load(); tap && decode && decode->nType == 0) tap(player->m_index, *decode);
    if (info != nullptr) player->onFrame(*info);
}

void Player::onDemux(long, char* frame, long length, void*, void*, void* user)
{
    // A negative length must go before the cast below, which would turn -1 into 4294967295.
    if (user == nullptr || frame == nullptr || length < 0) return;
    static_cast<Player*>(user)->onDemuxData(reinterpret_cast<const unsigned char*>(frame),
                                            static_cast<unsigned int>(length));
}

void Player::onFishEyeInfo(long, unsigned char, unsigned short radius, unsigned short centreX, unsigned short centreY,
                           unsigned int width, unsigned int height, unsigned char, unsigned char, unsigned char mode3,
                           void* user)
{
    if (user != nullptr) static_cast<Player*>(user)->setFishEyeInfo(radius, centreX, centreY, width, height, mode3);
}

// Zoom and pan ---------------------------------------------------------------

float Player::getScale()
{
    // -1 means stopped, here and in the two getters below. A translation can itself be negative,
    // so there the value alone doesn't prove it.
    return stopped() ? -1.0f : PLAY_GetScale(m_port, 0);
}
float Player::getTranslateX()
{
    return stopped() ? -1.0f : PLAY_GetTranslateX(m_port, 0);
}
float Player::getTranslateY()
{
    return stopped() ? -1.0f : PLAY_GetTranslateY(m_port, 0);
}

void Player::scale(float factor)
{
    if (stopped()) return;
    const float s = PLAY_GetScale(m_port, 0);
    // The factor is relative to the present scale, and a step past the limit is refused whole, not
    // cut down. With a limit of 8 and a scale of 6, a factor of 1.5 would give 9, so the picture
    // stays at 6.
    if (s * factor > m_maxScale) return;
    m_moved = true;
    PLAY_Scale(m_port, factor, 0);
    PLAY_RefreshPlay(m_port);
}

bool Player::translateBegin()
{
    if (!m_streamPlayed) return false;
    const float s = PLAY_GetScale(m_port, 0);
    if (s == 1.0f) return false;
    const float tx = PLAY_GetTranslateX(m_port, 0);
    // The picture's edge is reached when the shift equals the scale minus 1. At scale 3 that is 2,
    // so a shift of 1.95 is within 0.1 of it and counts as at the edge.
    m_panAtXEdge = std::fabs(s - std::fabs(tx) - 1.0f) < 0.1f;
    return true;
}

void Player::translate(float dx, float dy)
{
    if (stopped()) return;
    const float s = PLAY_GetScale(m_port, 0);
    const float tx = PLAY_GetTranslateX(m_port, 0);
    const float ty = PLAY_GetTranslateY(m_port, 0);
    float y = dy;
    // A move further past the edge is dropped, while one back is let through. At scale 2 and shift
    // 1.2, 0.8 is below 1, so a dy of 0.1 becomes 0 but -0.1 is kept.
    if (s - std::fabs(ty) < 1.0f && ty * dy > 0) y = 0;
    float x = dx;
    // Sideways, a drag that began at the edge may go past it; translateEnd measures how far and
    // pulls the picture back.
    if (!m_panAtXEdge && s - std::fabs(tx) < 1.0f && tx * dx > 0) x = 0;
    m_moved = true;
    PLAY_Translate(m_port, x, y, 0);
    PLAY_RefreshPlay(m_port);
}

bool Player::translateEnd()
{
    const float s = PLAY_GetScale(m_port, 0);
    const float tx = PLAY_GetTranslateX(m_port, 0);
    const float ty = PLAY_GetTranslateY(m_port, 0);
    const float m = s - 1.0f;
    const float dx = s - std::fabs(tx);
    const float dy = s - std::fabs(ty);
    if (dx < 1.0f || dy < 1.0f) m_moved = true;
    // This moves the picture back to the edge. At scale 3 and shift 2.5, m is 2 and the step is
    // -0.5; at shift -2.5 it is +0.5, ending at -2.
    if (dx < 1.0f) PLAY_Translate(m_port, tx >= 0 ? m - tx : std::fabs(tx) - m, 0, 0);
    if (dy < 1.0f) PLAY_Translate(m_port, 0, ty >= 0 ? m - ty : std::fabs(ty) - m, 0);
    // dx still holds the value from before the correction. False means the picture was pulled more
    // than 0.4 past a side edge, as with dx 0.5 above; vertical overshoot doesn't count.
    return dx >= 0.6f;
}

// Fisheye ----------------------------------------------------------------------

bool Player::enableFishEye()
{
    // The engine must first have reported the lens circle through onFishEyeInfo, as the options
    // are built from it.
    if (m_port == -1 || !m_fishEyeInfoKnown) return false;
    PLAYER_LOG("Player", "enableFishEye\n");
    PLAY_StartFisheye(m_port);
    FISHEYE_OptParam options;
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        // A copy is taken under the lock so that the engine call runs without it. Its subModeInfo
        // still points to this player's own output.
        options = m_fishEyeOptions;
    }
    PLAY_OptFisheyeParams(m_port, 0, &options);
    PLAYER_LOG("Player", "Fish_Info:mss.w=%d,mss.h=%d,orgX=%d,orgY=%d,radius=%d\n", options.mainWidth,
               options.mainHeight, options.centerX, options.centerY, options.radius);
    m_fishEyeEnabled = true;
    return true;
}

void Player::disableFishEye()
{
    if (m_port == -1) return;
    PLAYER_LOG("Player", "disableFishEye\n");
    PLAY_StopFisheye(m_port);
    m_fishEyeEnabled = false;
}

bool Player::fishEyeBegin(float x, float y)
{
    if (m_port == -1 || stopped() || !m_fishEyeEnabled) return false;
    m_lastFishX = x;
    m_lastFishY = y;
    std::printf("fishEyeBegin, cor=(%f,%f)\n", x, y);
    return true;
}

void Player::fishEyeDoing(float x, float y)
{
    if (m_port == -1 || stopped() || !m_fishEyeEnabled) return;
    // A purely vertical move would divide by zero, so 0.001 stands in: 5 down and 0 across gives a
    // ratio of 5000 and takes the first branch. No move at all gives 0 and takes the other.
    const float across = m_lastFishX - x == 0 ? 0.001f : std::fabs(m_lastFishX - x);
    const float ratio = std::fabs(m_lastFishY - y) / across;
    FISHEYE_EPtzParam command;
    std::memset(&command, 0, sizeof command);
    if (ratio > 1.0f) {
        const int d = static_cast<int>(y - m_lastFishY);
        command.cmd = d > 0 ? 2 : 1;
        // The vertical step is capped at 8, so a move of 20 counts as 8 and one of 5 stays 5. The
        // direction is carried by cmd.
        command.param1 = std::abs(d) < 8 ? std::abs(d) : 8;
    } else {
        command.cmd = 13;
        // The sign carries the direction here: 3 to the right gives 192, 3 to the left -192. The
        // cast comes first, so a move of less than 1 gives 0.
        command.param1 = static_cast<int>(x - m_lastFishX) * 64;
    }
    PLAY_FisheyeEptzUpdate(m_port, &command, 0);
    PLAY_RefreshPlay(m_port);
    // The next move is measured from this point, not from where the touch began.
    m_lastFishX = x;
    m_lastFishY = y;
}

bool Player::fishEyeEnd()
{
    m_lastFishX = 0;
    m_lastFishY = 0;
    return true;
}

}  // namespace Mobile
}  // namespace Talvo

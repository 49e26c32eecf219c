// The play graph's control: open and close, play, stop, pause, step, speed,
// sound, the real-time buffering times with the flow control of pushed
// data, buffer resets and the render-window operations.
#include "play/media/graph/PlayGraph.h"

#include <algorithm>
#include <cmath>

namespace Talvo::Play {

namespace {

// Play speeds a caller may set.
constexpr float kMinSpeed = 1.0f / 64.0f;
// The range must keep containing the engine's own speeds, 0.8 to 60: they pass through
// SetPlaySpeed as well, which refuses anything outside it.
constexpr float kMaxSpeed = 64.0f;
// A port without picture plays as fast as it is fed.
constexpr float kNoViewSpeed = 60.0f;
// Real-time speeds: catching up, slowing down, the burst speed of a port
// without buffering.
constexpr float kCatchUpSpeed = 1.2f;
constexpr float kSlowDownSpeed = 0.8f;
constexpr float kNoBufferSpeed = 4.0f;
// SetPlayMethod's limits (milliseconds).
constexpr int kMaxStartMs = 100000;
// Times are stored in microseconds, so a fast time at this limit becomes 200,000,000, which still
// fits a 32-bit int.
constexpr int kMaxFastMs = 200000;
// With the 10 ms wait below, a step can hold its caller for about 50 ms of sleeping.
constexpr int kOneByOneRetries = 5;
constexpr unsigned kOneByOneRetryMs = 10;
constexpr unsigned kResetPlayWaitMs = 40;
// A frame total at or below this is no total.
constexpr float kNoFrames = 0.1f;
constexpr unsigned kMsPerSecond = 1000;

// One recorder serves the whole process, whatever the port. It is built on the first call, and the
// language makes that first construction thread-safe.
CAudioRecorder& AudioRecorder()
{
    static CAudioRecorder recorder;
    return recorder;
}

}  // namespace

// Matches 1 within a millionth, because speeds are floats that may have been computed. The two
// seek methods also use it to recognise position 1.0, the end of the file.
bool IsNormalSpeed(float speed) { return speed >= 0.999999f && speed <= 1.000001f; }

CPlayGraph::CPlayGraph(int port)
    : m_playMethod(port), m_port(port), m_callback(port), m_ivsDrawer(port)
{
    // The drawer is attached before the callback is handed to the renderer, so the renderer is
    // never given a callback that has no drawer.
    m_callback.SetIvsDrawer(&m_ivsDrawer);
    m_videoRender.SetVideoRenderCallback(&m_callback, kRenderMainWindow);
}

CPlayGraph::~CPlayGraph()
{
    // The threads that call back into the graph end before its parts go. The
    // play method stops first: that frees a read thread waiting for a
    // reference frame.
    m_streamSource.CloseStream();
    if (m_playMethod.IsStarted())
        m_playMethod.Stop();
    m_fileSource.CloseStream();
    if (m_multiDecode)
        m_multiDecode->Stop();
    m_videoRender.Close();
    m_audioRender.Close();
    if (m_aesContext != nullptr)
        aes_free_ctx(m_aesContext);
}

int CPlayGraph::Startup()
{
    CPlayMethod::Startup();
    CFileStreamSource::Startup();
    return 1;
}

int CPlayGraph::Cleanup()
{
    CPlayMethod::Cleanup();
    return 1;
}

int CPlayGraph::OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int, void* user)
{
    return AudioRecorder().Start(callback, 1, bits, sampleRate, blockLength, user);
}

int CPlayGraph::CloseAudioRecord() { return AudioRecorder().Stop(); }

// In real-time mode the buffering times go back to their defaults here, so SetStreamOpenMode
// belongs before this call and SetPlayMethod after it.
int CPlayGraph::OpenStream(unsigned int poolSize)
{
    if (poolSize == 0)
        return 0;
    if (m_streamSource.OpenStream(this, poolSize, m_memMinimized) == 0)
        return 0;
    if (m_streamOpenMode == SF_STREAM_REAL_TIME) {
        m_startTime.store(kDefaultStartTimeUs);
        m_slowTime.store(0);
        m_fastTime.store(kDefaultFastTimeUs);
        m_failedTime.store(0);
    }
    m_view = nullptr;
    return 1;
}

int CPlayGraph::CloseStream()
{
    m_startTime.store(0);
    m_slowTime.store(0);
    m_fastTime.store(0);
    m_failedTime.store(0);
    m_svacLayer = 0;
    return m_streamSource.CloseStream();
}

int CPlayGraph::OpenFile(const char* path)
{
    // The listener and the read hook are in place before the source is given a path and prepared.
    // The mode changes to file only once both steps succeed, so a failed open leaves the previous
    // mode and view as they were.
    m_fileSource.SetFileSourceListener(this);
    m_fileSource.SetFrameReadHook([this](int mark) { OnFrameRead(mark); });
    if (!m_fileSource.SetSourcePath(path))
        return 0;
    if (!m_fileSource.PrepareStream(this))
        return 0;
    m_view = nullptr;
    m_streamOpenMode.store(SF_STREAM_FILE);
    return 1;
}

int CPlayGraph::CloseFile()
{
    m_fileSource.CloseStream();
    m_svacLayer = 0;
    return 1;
}

// File mode is refused here, since OpenFile alone sets it. Choose the mode before OpenStream,
// which picks the buffering times by it, and before Play, which passes it to the play method.
int CPlayGraph::SetStreamOpenMode(unsigned int mode)
{
    if (mode != SF_STREAM_REAL_TIME && mode != SF_STREAM_FILE_LIKE)
        return 0;
    m_streamOpenMode.store(static_cast<int>(mode));
    return 1;
}

int CPlayGraph::SetPlayMethod(int start, int slow, int fast, int failed)
{
    // Start may equal fast, but slow must lie below it, and a failed time above 0 must exceed both
    // fast and slow. A failed time of 0 turns that limit off. For example 300, 200, 1000, 0 is
    // accepted and stored as 300,000, 200,000, 1,000,000 and 0 microseconds.
    if (m_streamOpenMode != SF_STREAM_REAL_TIME || start < 0 || start > kMaxStartMs || fast < 0 ||
        fast > kMaxFastMs || fast < start || slow >= fast || (failed > 0 && (fast >= failed || slow >= failed)))
        return 0;
    m_startTime.store(start * 1000);
    m_slowTime.store(slow * 1000);
    m_fastTime.store(fast * 1000);
    m_failedTime.store(failed * 1000);
    return 1;
}

int CPlayGraph::Play(void* view)
{
    if (view != nullptr && view != kNoWindowView && !CSFSystem::SFIsWindow(view)) {
        SF_TRACE(SF_TRACE_FAILURE, "invalid handle.");
        return 0;
    }
    // Play on a started port means resume: the pause is lifted and the speed goes back to 1. The
    // view passed in is checked but not attached; SurfaceChange does that.
    if (m_playMethod.IsStarted()) {
        Pause(0);
        SetPlaySpeed(1.0f);
        return StartFile();
    }
    if (m_playMethod.Start(this, m_memMinimized) < 0) {
        SF_TRACE(SF_TRACE_FAILURE, "play method start failed.");
        return 0;
    }
    m_playMethod.SetStreamOpenMode(m_streamOpenMode);
    if (view == nullptr || view == kNoWindowView) {
        // A port without picture is never held back by picture timing.
        m_largePicAdjustment = 0;
        SetPlaySpeed(kNoViewSpeed);
        // Both ways of asking for no picture become null here, so the code below has a single case
        // to test.
        view = nullptr;
    }
    m_videoRender.Open();
    if (view != nullptr)
        m_videoRender.AddWindow(view, kRenderMainWindow, nullptr);
    m_view = view;
    m_lastFrameRate.store(0);
    m_lastExactFrameRate.store(0.0f);
    m_keyWidth = m_keyHeight = m_keyStride = 0;
    m_lastSeq = kNoSequence;
    m_lastSubType = SF_FRAME_SUB_TYPE_P;
    // InputData refuses data while this flag is set, so after a Stop pushed bytes are accepted
    // again only from here, once the play method and renderer are ready.
    m_stopped.store(0);
    m_ivsDrawer.SetHWnd(view);
    return StartFile();
}

// Only a file has a reader to start. In the stream modes the data arrives through InputData.
int CPlayGraph::StartFile()
{
    if (m_streamOpenMode == SF_STREAM_FILE)
        m_fileSource.Start();
    return 1;
}

int CPlayGraph::Stop()
{
    // Set first, so that InputData turns new data away while the parts below are being stopped and
    // cleared.
    m_stopped.store(1);
    m_playSpeed.store(1.0f);
    // Comes before the file source is stopped for the reason given in the destructor: a read
    // thread may be waiting for a reference frame.
    m_playMethod.Stop();
    if (m_streamOpenMode == SF_STREAM_FILE) {
        m_fileSource.Stop();
    } else {
        m_streamSource.ClearRemainData();
        m_streamSource.SetPlayDirection(SF_PLAY_FORWARD);
    }
    m_videoDecode.Close();
    m_audioRender.Clean();
    m_videoRender.Close();
    m_ivsDrawer.Close();
    if (m_multiDecode)
        m_multiDecode->Stop();
    return 1;
}

int CPlayGraph::Pause(unsigned int pause)
{
    m_paused = static_cast<int>(pause);
    m_playMethod.Pause(static_cast<int>(pause));
    m_audioRender.Pause(static_cast<int>(pause));
    return 1;
}

// Pauses, then advances one picture. For a file, the source is first pointed at the frame after
// the last one played, capped at the frame total: after frame 41 of 100 it goes to 42. A negative
// index means there is no last video frame to count from, so a single step is tried and its result
// returned.
int CPlayGraph::OneByOne()
{
    Pause(1);
    if (m_streamOpenMode == SF_STREAM_FILE) {
        __SF_AVINDEX_INFO last{};
        m_playMethod.GetLastIndexInfo(last);
        if (last.nVideoFrameIndex < 0) {
            m_audioRender.Clean();
            return m_playMethod.StepGo() ? 1 : 0;
        }
        const int next = std::min(int(last.nVideoFrameIndex) + 1, GetFileTotalFrames());
        m_fileSource.SetPlayDirection(SF_PLAY_FORWARD, next);
        m_playMethod.SetPlayDirection(SF_PLAY_FORWARD);
    }
    m_audioRender.Clean();
    int tries = 0;
    // A failed step is tried again after 10 ms. After five waits PlayNextVideoFrames takes over
    // the request, and the caller still gets 1.
    while (!m_playMethod.StepGo() && tries < kOneByOneRetries) {
        ++tries;
        CSFSystem::SFSleep(kOneByOneRetryMs);
    }
    if (tries == kOneByOneRetries)
        m_playMethod.PlayNextVideoFrames(1);
    return 1;
}

int CPlayGraph::SetPlaySpeed(float speed)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(speed >= kMinSpeed && speed <= kMaxSpeed))
        return 0;
    m_playSpeed.store(speed);
    m_playMethod.SetPlaySpeed(speed);
    // Real-time streams are left out because ChangeRealStreamPlaySpeed moves them between 0.8, 1
    // and 1.2 to steer the delay; cleaning on each correction would throw away buffered sound.
    if (!IsNormalSpeed(speed) && m_streamOpenMode != SF_STREAM_REAL_TIME)
        m_audioRender.Clean();
    return 1;
}

int CPlayGraph::SetPlayPos(float position)
{
    if (m_streamOpenMode != SF_STREAM_FILE)
        return 0;
    if (m_fileSource.IsRawAudio())
        return m_fileSource.SetRawAudioPlayedTime(unsigned(position * float(m_fileSource.GetRawAudioFileTime())));
    // GetFileTime drops the part second, so for a file of 90,500 ms position 0.5 gives 45,000 ms.
    m_playMethod.SetPlayedTimes(int(position * float(GetFileTime()) * float(kMsPerSecond)));
    m_fileSource.SetPlayPos(position);
    // The frame counter can only be set from an indexed file's total. Until then the seek counts
    // as done with the time alone.
    if (!m_fileSource.IsIndexDone())
        return 1;
    float total = float(GetFileTotalFrames());
    if (total <= kNoFrames)
        return 0;
    if (IsNormalSpeed(position))  // the very end: the last frame
        total -= 1.0f;
    // With 1,000 frames, position 0.5 gives frame 500 and position 1.0 gives 999.
    m_playMethod.SetPlayedFrames(int(position * total));
    return 1;
}

int CPlayGraph::SetPlayTime(unsigned milliseconds)
{
    if (m_streamOpenMode != SF_STREAM_FILE)
        return 0;
    // A file counts as sound only until a picture is found in it: before
    // its index is done the source keeps the seek until it knows which.
    if (m_fileSource.IsRawAudio() && m_fileSource.IsIndexDone())
        return m_fileSource.SetRawAudioPlayedTime(std::min(milliseconds, m_fileSource.GetRawAudioFileTime()));
    float position = 0.0f;
    // The source also reports the place sought as a fraction of the file, from which the frame
    // number is worked out below.
    const int sought = m_fileSource.SetPlayTime(milliseconds, position);
    if (sought != 1)
        return 0;
    // A seek kept until the file's span is known is at the time asked.
    const unsigned span = m_fileSource.GetTotalTimes();
    const unsigned played = span == 0 ? milliseconds : std::min(milliseconds, span);
    // With no span known the time asked is not capped, so it is limited here before the conversion
    // to int: 3,000,000,000 becomes 2,147,483,647 instead of a negative time.
    m_playMethod.SetPlayedTimes(int(std::min(played, unsigned(INT32_MAX))));
    if (!m_fileSource.IsIndexDone())
        return 1;
    float total = float(GetFileTotalFrames());
    // The source has already accepted the seek, so a missing frame total only leaves the frame
    // counter alone and is no failure.
    if (total <= kNoFrames)
        return 1;
    if (IsNormalSpeed(position))  // the very end: the last frame
        total -= 1.0f;
    m_playMethod.SetPlayedFrames(int(position * total));
    return 1;
}

int CPlayGraph::GetFileTime() { return int(m_fileSource.GetTotalTimes() / kMsPerSecond); }

int CPlayGraph::GetFileTotalFrames() { return m_fileSource.GetTotalFrames(); }

// The renderer reports success as 0, which is turned into the interface's 1 here and in StopSound.
int CPlayGraph::PlaySound() { return m_audioRender.Open() == 0 ? 1 : 0; }

int CPlayGraph::StopSound() { return m_audioRender.Close() == 0 ? 1 : 0; }

// Adds what waits in the stream source to what waits in the play method. The sum is compared with
// the buffering times, so both parts must be in microseconds.
int CPlayGraph::BufferedDelay() { return m_streamSource.GetDelayTime() + m_playMethod.GetDelayTime(); }

int CPlayGraph::InputData(unsigned char* buffer, unsigned int size)
{
    if (buffer == nullptr || size == 0 || m_stopped.load() != 0) {
        SF_TRACE(SF_TRACE_INFO, "inputdata failed. buf:%p, size:%f, bstop:%d", static_cast<void*>(buffer),
                 static_cast<double>(size), m_stopped.load());
        return 0;
    }
    const unsigned int remain = m_streamSource.GetRemainDataSize();
    const unsigned int maximum = m_streamSource.GetMaxBufferPoolSize();
    if (m_streamOpenMode != SF_STREAM_REAL_TIME) {
        // Outside real-time mode there is no start time to fill up to, so the source is told at
        // once that it has enough frames.
        m_streamSource.SetEnoughFrameFlag(1);
        if (remain >= maximum) {
            SF_TRACE(SF_TRACE_INFO, "inputdata failed. buffersize:%d, maxbuffersize:%d", remain, maximum);
            return 0;
        }
    } else {
        // Real-time data is refused on either of two limits: a delay above the failed time, if one
        // is set, or a full pool. Other modes check the pool alone.
        const int delay = BufferedDelay();
        const int failed = m_failedTime.load();
        if ((failed > 0 && delay > failed) || remain >= maximum) {
            SF_TRACE(SF_TRACE_INFO, "inputdata failed. delaytime:%d, failedtime:%d, nBufferSize:%d, nMaxBufferSize:%d",
                     delay, failed, remain, maximum);
            return 0;
        }
    }
    const int result = m_streamSource.InputData(reinterpret_cast<char*>(buffer), static_cast<int>(size)) > 0 ? 1 : 0;
    if (m_streamOpenMode == SF_STREAM_REAL_TIME) {
        // Measured again because the push may have changed it. With a start time of 300,000 the
        // flag goes up once 300,000 microseconds are buffered, is left as it is while the delay
        // shrinks, and drops only at 0, after which the buffer has to fill again. The test for 0
        // comes last, so it wins when the start time is 0 too.
        const int delay = BufferedDelay();
        if (delay >= m_startTime.load())
            m_streamSource.SetEnoughFrameFlag(1);
        if (delay <= 0)
            m_streamSource.SetEnoughFrameFlag(0);
    }
    return result;
}

// Steers a real-time stream by its buffered delay: above the upper limit it plays at 1.2, below
// the slow time at 0.8, and in between at 1. A start time of 0 together with the default fast time
// stands for no buffering and takes the fixed speed of 4.
void CPlayGraph::ChangeRealStreamPlaySpeed()
{
    if (m_streamOpenMode != SF_STREAM_REAL_TIME)
        return;
    if (m_startTime.load() == 0 && m_fastTime.load() == kDefaultFastTimeUs) {
        SetPlaySpeed(kNoBufferSpeed);
        return;
    }
    int limit = m_fastTime.load();
    const int rate = m_lastFrameRate.load();
    const float exact = m_lastExactFrameRate.load();
    // The limit is raised to at least one frame's duration, or a slow stream would count as late
    // with a single frame waiting. At 1 frame per second a fast time of 500,000 becomes 1,000,000.
    // The whole-number rate is used only while the exact rate is 0.
    if (std::fabs(exact) <= 0.000001f) {
        if (rate > 0 && 1000000 / rate > limit)
            limit = 1000000 / rate;
    } else if (exact > 0.0f && 1000000.0f / exact > static_cast<float>(limit)) {
        limit = static_cast<int>(1000000.0f / exact);
    }
    const int delay = BufferedDelay();
    if (delay > limit)
        SetPlaySpeed(kCatchUpSpeed);
    else if (delay < m_slowTime.load())
        SetPlaySpeed(kSlowDownSpeed);
    else
        SetPlaySpeed(1.0f);
}

int CPlayGraph::ResetBuffer(unsigned int type)
{
    switch (type) {
    case SF_BUFFER_STREAM: m_streamSource.ClearRemainData(); return 1;
    case SF_BUFFER_NONE: return 1;
    case SF_BUFFER_PLAY:
        // Cleared twice, so that frames reaching the play method during the 40 ms wait are removed
        // as well. The caller is blocked for that time.
        m_playMethod.Clear();
        CSFSystem::SFSleep(kResetPlayWaitMs);
        m_playMethod.Clear();
        return 1;
    case SF_BUFFER_AUDIO: m_audioRender.Clean(); return 1;
    default: return 0;
    }
}

int CPlayGraph::RefreshPlay()
{
    m_videoRender.Refresh();
    return m_playMethod.RefreshPlay() ? 1 : 0;
}

// Takes effect through OpenStream and Play, which pass the flag on, so it has to be called before
// them.
int CPlayGraph::SetMemMinimized()
{
    m_memMinimized = 1;
    return 1;
}

int CPlayGraph::EnableLargePicAdjustment(int mode)
{
    // Play sets this back to 0 for a port without picture, so a mode chosen before such a Play
    // does not last.
    m_largePicAdjustment = mode;
    return 1;
}

int CPlayGraph::SurfaceChange(void* view)
{
    m_videoRender.AddWindow(view, kRenderMainWindow, nullptr);
    return 1;
}

int CPlayGraph::Scale(float factor, int index)
{
    m_videoRender.Scale(factor, index);
    return 1;
}

int CPlayGraph::Translate(float x, float y, int index)
{
    m_videoRender.Translate(x, y, index);
    return 1;
}

int CPlayGraph::SetIdentity(int index)
{
    m_videoRender.SetIdentity(index);
    return 1;
}

int CPlayGraph::CleanScreen(float red, float green, float blue, float alpha, int index)
{
    m_videoRender.CleanScreen(red, green, blue, alpha, index);
    return 1;
}

int CPlayGraph::ViewResolutionChanged(int width, int height, int index)
{
    return m_videoRender.ViewResolutionChanged(width, height, index);
}

float CPlayGraph::GetScale(int index) { return m_videoRender.GetScale(index); }
float CPlayGraph::GetTranslateX(int index) { return m_videoRender.GetTranslateX(index); }
float CPlayGraph::GetTranslateY(int index) { return m_videoRender.GetTranslateY(index); }

int CPlayGraph::SetDecryptKey(const unsigned char* key, unsigned int length)
{
    // The lock covers both freeing and replacing, so code that takes it never meets a context that
    // is half exchanged. The old key goes first: a null key leaves the graph without one and
    // returns 1, while a failed allocation also leaves it without one but returns 0.
    CSFAutoMutexLock guard(m_aesLock);
    if (m_aesContext != nullptr) {
        aes_free_ctx(m_aesContext);
        m_aesContext = nullptr;
    }
    if (key == nullptr)
        return 1;
    m_aesContext = aes_alloc_ctx(key, length);
    return m_aesContext != nullptr ? 1 : 0;
}

}  // namespace Talvo::Play

// The PLAY_ functions over the port table.
#include "play/media/graph/PlayApi.h"

#include <algorithm>
#include <initializer_list>

#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"

using namespace Talvo::Play;

namespace {

// The raw-PCM port's frame header: the short audio header of the older
// streams, PCM (codec 0x1E) at 8,000 Hz (rate index 2), then the length.
constexpr unsigned char kRawPcmHeader[8] = {0x00, 0x00, 0x01, 0xF0, 0x1E, 0x02, 0x00, 0x00};
// The largest length that two bytes can state; PLAY_InputData cuts larger blocks to it.
constexpr unsigned int kRawPcmMaxChunk = 0xFFFF;
// Where the header keeps the payload length (little-endian, 16 bits).
constexpr size_t kRawPcmLengthAt = 6;

// Tested on the signed value, before the casts to uint32_t: -1 would turn into 4,294,967,295
// there.
bool InRange(long port) { return port >= 0 && port < kPortCount; }
// A window the render does not have: the call does nothing, and answers 0
// rather than report a success.
bool WindowInRange(int index) { return index >= 0 && index < kRenderWindowCount; }

CPortMgr& Ports() { return CPortMgr::Instance(); }

// Range check, port lock, optional state check, graph; f(graph, port).
template <typename F>
int Locked(long port, std::initializer_list<PORT_STATE> states, const char* stateTrace, F&& f)
{
    // Refused before the mutex is looked up, as the port number selects it.
    if (!InRange(port))
        return 0;
    const uint32_t p = static_cast<uint32_t>(port);
    try {
        // Taken before the state is read and held until f has returned, so the state that was
        // checked still holds while f runs and f may change it. An empty list accepts any state.
        CSFAutoMutexLock guard(Ports().GetMutex(p));
        if (states.size() != 0 && std::find(states.begin(), states.end(), Ports().GetState(p)) == states.end()) {
            // Operations that pass no text are refused without a trace.
            if (stateTrace != nullptr)
                SF_TRACE(SF_TRACE_FAILURE, stateTrace, static_cast<int>(port));
            return 0;
        }
        // This reference keeps the graph alive during f. It is declared after the guard, so it is
        // let go before the port is unlocked.
        std::shared_ptr<CPlayGraph> graph = Ports().GetPlayGraph(p);
        if (!graph) {
            SF_TRACE(SF_TRACE_FAILURE, "PlayGraph is null.port:%d", static_cast<int>(port));
            return 0;
        }
        return f(*graph, p);
    } catch (...) {
        // The PLAY_ functions have C linkage and answer with numbers, so an exception ends here as
        // a plain failure. The guard has released the port by then.
        return 0;
    }
}

template <typename F>
int Locked(long port, F&& f)
{
    // No state is required, but the range check, the lock and the need for a graph remain.
    return Locked(port, {}, nullptr, std::forward<F>(f));
}

// Without the port lock: the graph is held while f runs; a port without a
// graph gives failure and makes none. (Made here, the graph came into the
// port table from a thread that held no port lock, racing an open or close
// of the port on another thread for the table's slot.)
template <typename R, typename F>
R Lockless(long port, R failure, F&& f)
{
    if (!InRange(port))
        return failure;
    // The shared pointer keeps the graph object in memory even if another thread closes the port
    // during f. It does not keep the two apart: f can run at the same time as a locked operation
    // on the same port.
    std::shared_ptr<CPlayGraph> graph = Ports().PeekPlayGraph(static_cast<uint32_t>(port));
    if (!graph)
        return failure;
    return f(*graph);
}

// Each text takes one integer, the port, because that is the only argument Locked passes to the
// trace.
constexpr const char* kAlreadyInUse = "already in used.port:%d";
constexpr const char* kErrorState = "error port state.port:%d";
constexpr const char* kClosedState = "closed state.port:%d";

// The caller holds SoundSwitchLock; the sound port's own lock is taken here, after it. Keep that
// order, which PLAY_PlaySound follows as well.
int StopSoundLocked()
{
    if (Ports().HasShareSoundPort()) {
        SF_TRACE(SF_TRACE_FAILURE, "now is sharesound mode.");
        return 0;
    }
    const uint32_t sound = Ports().GetSoundPort();
    // With no valid sound port there is no mutex to take and nothing to stop.
    if (sound >= static_cast<uint32_t>(kPortCount))
        return 0;
    CSFAutoMutexLock guard(Ports().GetMutex(sound));
    // Cleared before the graph is asked to stop, so the port gives up the sound even when it has
    // no graph or the stop fails.
    Ports().SetSoundPort(kNoSoundPort);
    // Peeked at, so that no graph is made just to be silenced.
    std::shared_ptr<CPlayGraph> graph = Ports().PeekPlayGraph(sound);
    return graph ? graph->StopSound() : 0;
}

// Declared ahead because StopOrClose compares its operation with ReleaseOn, while both are defined
// further down.
int ReleaseOn(long port, const CPlayGraph* expected);
void ReleaseHandedOutOn(long port);

// Stop, close and release wait for the port's threads. Asked for on one of
// the engine's own threads (from a callback) they would wait for the caller
// itself and free what it runs in, or hold its locks while they wait: they
// run on the port table's reaper thread instead, once the caller has let go,
// and act only while the port still has the graph it had when asked
// (expected is that graph, or null). The operation's result, 1 when it was
// handed on, 0 when it could not be.
int StopOrClose(long port, int (*operation)(long, const CPlayGraph*))
{
    // On a thread that is not the engine's the operation runs at once. A null expected graph then
    // means whichever graph the port has.
    if (!InRange(port) || !CSFThread::IsCurrentEngineThread())
        return operation(port, nullptr);
    // Held weakly, so a waiting request does not keep a closed graph alive.
    const std::weak_ptr<CPlayGraph> graph = Ports().PeekPlayGraph(static_cast<uint32_t>(port));
    if (graph.expired())
        return operation(port, nullptr);  // no graph, no thread to wait for
    const bool handed = Ports().Defer([port, operation, graph] {
        // Holding the graph through the operation also keeps its address from being used for a new
        // graph, which makes the pointer comparison in the operations reliable.
        if (const std::shared_ptr<CPlayGraph> held = graph.lock())
            operation(port, held.get());
        else if (operation == &ReleaseOn)
            ReleaseHandedOutOn(port);  // closed meanwhile: still its caller's
    });
    return handed ? 1 : 0;
}

// Tells a delayed request that the port has since been given another graph. Null matches any
// graph, as for a request that runs directly.
bool Unexpected(const CPlayGraph& graph, const CPlayGraph* expected)
{
    return expected != nullptr && &graph != expected;
}

// Shared by streams and files; a free port is refused with a trace. The order is stop, leave the
// shared sound, close, then set the port free, all under one hold of the port lock, so no other
// locked call sees a half-closed port.
int Close(long port, bool file, const CPlayGraph* expected)
{
    return Locked(port, {PORT_STATE_ALLOCATED, PORT_STATE_OPENED, PORT_STATE_PLAYING, PORT_STATE_STOPPED},
                  kClosedState, [file, expected](CPlayGraph& graph, uint32_t p) {
                      if (Unexpected(graph, expected))
                          return 0;
                      // A port in the stopped state has had its graph stopped by StopOn already.
                      if (Ports().GetState(p) == PORT_STATE_PLAYING)
                          graph.Stop();
                      // PLAY_StopSoundShare refuses while a single sound port is set, hence the
                      // test. It takes this port's lock a second time on the same thread, so the
                      // port mutex has to allow that. A port that is not among the sharing ones is
                      // refused there, which does no harm to the close.
                      if (!Ports().HasSoundPort() && Ports().HasShareSoundPort())
                          PLAY_StopSoundShare(static_cast<long>(p));
                      if (file)
                          graph.CloseFile();
                      else
                          graph.CloseStream();
                      // The handed-out mark is left alone: a port from PLAY_GetFreePort is not
                      // offered to anyone else after a close, until its caller releases it.
                      Ports().SetState(p, PORT_STATE_FREE);
                      return 1;
                  });
}

// The port free and no longer its caller's (under the port lock).
void GiveBackLocked(uint32_t p)
{
    Ports().SetHandedOut(p, false);
    // A port that a close has set free already is left as it is.
    if (Ports().GetState(p) != PORT_STATE_FREE)
        Ports().SetState(p, PORT_STATE_FREE);
}

// A port handed out by PLAY_GetFreePort is its caller's until released, so
// its release acts when it has no graph left either (closed since asked).
int ReleaseOn(long port, const CPlayGraph* expected)
{
    if (!InRange(port))
        return 0;
    const uint32_t p = static_cast<uint32_t>(port);
    CSFAutoMutexLock guard(Ports().GetMutex(p));
    // A delayed release goes ahead in two cases: the port still has the graph it had when asked,
    // or it has none and is still handed out. A different graph means the port was opened again
    // meanwhile, and it is left alone. With null expected the release is unconditional, whatever
    // the port's state.
    if (expected != nullptr) {
        const CPlayGraph* now = Ports().PeekPlayGraph(p).get();
        if (now != expected && (now != nullptr || !Ports().HandedOut(p)))
            return 0;
    }
    GiveBackLocked(p);
    return 1;
}

// A release asked from a callback whose graph went before it ran.
void ReleaseHandedOutOn(long port)
{
    // The port number needs no check here, as StopOrClose refuses to defer one that is out of
    // range.
    const uint32_t p = static_cast<uint32_t>(port);
    CSFAutoMutexLock guard(Ports().GetMutex(p));
    // Both are asked under the lock: another release may have given the port back since, or a new
    // open may have put a graph on it.
    if (Ports().HandedOut(p) && Ports().PeekPlayGraph(p) == nullptr)
        GiveBackLocked(p);
}

// These two give Close the signature that StopOrClose takes as its operation.
int CloseStreamOn(long port, const CPlayGraph* expected) { return Close(port, false, expected); }
int CloseFileOn(long port, const CPlayGraph* expected) { return Close(port, true, expected); }

int StopOn(long port, const CPlayGraph* expected)
{
    // Stopping a port that is not playing answers 0 without a trace.
    return Locked(port, {PORT_STATE_PLAYING}, nullptr, [expected](CPlayGraph& graph, uint32_t p) {
        if (Unexpected(graph, expected))
            return 0;
        graph.Stop();
        // Follows the stop within the same lock, so a call that finds the port stopped also finds
        // its graph stopped. PLAY_Play accepts this state, so the port can be played again without
        // being reopened.
        Ports().SetState(p, PORT_STATE_STOPPED);
        return 1;
    });
}

}  // namespace

extern "C" {

int PLAY_GetFreePort(long* port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_GetFreePort.");
    if (port == nullptr)
        return 0;
    // A port whose lock another thread holds is in use (being opened,
    // played, stopped or closed, which may take a while): the first pass
    // passes over it rather than wait, so a window's start never waits for
    // another window's stop. Only when no other port is free does the
    // second pass wait for the busy ones.
    auto take = [port](uint32_t p) {
        // The state alone does not suffice: a closed port is free by state but still belongs to
        // the caller it was handed to.
        if (Ports().GetState(p) != PORT_STATE_FREE || Ports().HandedOut(p))
            return false;
        // The test and both marks happen under the port's lock, which each pass holds around this
        // call, so two callers cannot be given the same port.
        Ports().SetState(p, PORT_STATE_ALLOCATED);
        Ports().SetHandedOut(p, true);
        *port = static_cast<long>(p);
        return true;
    };
    // Ports below kFirstFreePort are not handed out; they are used by number, without asking for
    // one.
    for (uint32_t p = kFirstFreePort; p < static_cast<uint32_t>(kPortCount); ++p) {
        CSFMutex& lock = Ports().GetMutex(p);
        if (!lock.TryLock())
            continue;
        const bool taken = take(p);
        // Unlocked by hand before the result is looked at, so both ways out of the loop leave the
        // port unlocked.
        lock.Unlock();
        if (taken)
            return 1;
    }
    // Every port is tried again, one lock at a time, including those the first pass saw as taken,
    // as they may have been released since.
    for (uint32_t p = kFirstFreePort; p < static_cast<uint32_t>(kPortCount); ++p) {
        CSFAutoMutexLock guard(Ports().GetMutex(p));
        if (take(p))
            return 1;
    }
    // All ports are taken; the caller's variable keeps its value.
    return 0;
}

int PLAY_ReleasePort(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_ReleasePort.port:%d", static_cast<int>(port));
    // From a callback this returns 1 once the release is queued, before the port is really free.
    return StopOrClose(port, &ReleaseOn);
}

int PLAY_OpenStream(long port, unsigned char* header, unsigned int headerSize, unsigned int poolSize)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_OpenStream.port:%d,buf:%p,size:%d, poolsize:%d", static_cast<int>(port),
             static_cast<void*>(header), headerSize, poolSize);
    // A free port is accepted as well as an allocated one, so a port can be opened by number
    // without PLAY_GetFreePort. The header and its size are only traced; the pool size is what the
    // graph receives.
    return Locked(port, {PORT_STATE_FREE, PORT_STATE_ALLOCATED}, kAlreadyInUse,
                  [poolSize](CPlayGraph& graph, uint32_t p) {
                      if (graph.OpenStream(poolSize) != 1) {
                          SF_TRACE(SF_TRACE_FAILURE, "open stream failed.port:%d", p);
                          // After a failed open an allocated port goes back to free, which is
                          // still a state it can be opened from. Its handed-out mark stays, so it
                          // remains its caller's for another try.
                          Ports().SetState(p, PORT_STATE_FREE);
                          return 0;
                      }
                      Ports().SetState(p, PORT_STATE_OPENED);
                      return 1;
                  });
}

int PLAY_OpenFile(long port, char* fileName)
{
    // A null name is shown as an empty one, as %s must not be given null; the graph gets the
    // pointer unchanged.
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_OpenFile.port:%d,file:%s", static_cast<int>(port),
             fileName != nullptr ? fileName : "");
    return Locked(port, {PORT_STATE_FREE, PORT_STATE_ALLOCATED}, kAlreadyInUse,
                  [fileName](CPlayGraph& graph, uint32_t p) {
                      if (graph.OpenFile(fileName) != 1) {
                          SF_TRACE(SF_TRACE_FAILURE, "open file failed. port:%d", p);
                          // Handled as for a stream: the port can be opened again and still has to
                          // be released.
                          Ports().SetState(p, PORT_STATE_FREE);
                          return 0;
                      }
                      Ports().SetState(p, PORT_STATE_OPENED);
                      return 1;
                  });
}

int PLAY_CloseStream(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_CloseStream.port:%d", static_cast<int>(port));
    // Run directly, the result tells whether the port was closed; from an engine thread it tells
    // only that the close was queued.
    return StopOrClose(port, &CloseStreamOn);
}

int PLAY_CloseFile(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_CloseFile.port:%d", static_cast<int>(port));
    return StopOrClose(port, &CloseFileOn);
}

int PLAY_Play(long port, void* view)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_Play.port:%d, hwnd:%p", static_cast<int>(port), view);
    // Playing is among the accepted states, so a second call on a running port reaches the graph
    // and is answered there.
    return Locked(port, {PORT_STATE_OPENED, PORT_STATE_PLAYING, PORT_STATE_STOPPED}, kErrorState,
                  [view](CPlayGraph& graph, uint32_t p) {
                      const int result = graph.Play(view);
                      // On failure the state stays what it was, and an opened port can be played
                      // again or closed.
                      if (result == 1)
                          Ports().SetState(p, PORT_STATE_PLAYING);
                      return result;
                  });
}

int PLAY_Stop(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_Stop.port:%d", static_cast<int>(port));
    return StopOrClose(port, &StopOn);
}

int PLAY_Pause(long port, unsigned int pause)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_Pause.port:%d, pause:%d", static_cast<int>(port), pause);
    // No state list: the graph itself decides whether it can pause now. The same holds for single
    // step, speed and refresh below.
    return Locked(port, [pause](CPlayGraph& graph, uint32_t) { return graph.Pause(pause); });
}

int PLAY_OneByOne(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_OneByOne.port:%d", static_cast<int>(port));
    return Locked(port, [](CPlayGraph& graph, uint32_t) { return graph.OneByOne(); });
}

int PLAY_SetPlayPos(long port, float position)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_SetPlayPos.port:%d,pos:%f", static_cast<int>(port),
             static_cast<double>(position));
    // Seeking needs an opened or playing port; a stopped one is refused with a trace and has to be
    // played first.
    return Locked(port, {PORT_STATE_OPENED, PORT_STATE_PLAYING}, kErrorState,
                  [position](CPlayGraph& graph, uint32_t) { return graph.SetPlayPos(position); });
}

int PLAY_SetPlayTime(long port, unsigned int milliseconds)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_SetPlayTime.port:%d,ms:%u", static_cast<int>(port), milliseconds);
    // The same states as for PLAY_SetPlayPos, with the target given in milliseconds instead of as
    // a float position.
    return Locked(port, {PORT_STATE_OPENED, PORT_STATE_PLAYING}, kErrorState,
                  [milliseconds](CPlayGraph& graph, uint32_t) { return graph.SetPlayTime(milliseconds); });
}

int PLAY_SetPlaySpeed(long port, float speed)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_SetPlaySpeed.port:%d, speed:%f", static_cast<int>(port),
             static_cast<double>(speed));
    return Locked(port, [speed](CPlayGraph& graph, uint32_t) { return graph.SetPlaySpeed(speed); });
}

int PLAY_RefreshPlay(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_RefreshPlay.port:%d", static_cast<int>(port));
    return Locked(port, [](CPlayGraph& graph, uint32_t) { return graph.RefreshPlay(); });
}

int PLAY_ResetBuffer(long port, unsigned int bufferType)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_ResetBuffer.port:%d, buftype:%d", static_cast<int>(port), bufferType);
    // Allocated and free ports are refused, as nothing has been opened on them.
    return Locked(port, {PORT_STATE_OPENED, PORT_STATE_PLAYING, PORT_STATE_STOPPED}, kErrorState,
                  [bufferType](CPlayGraph& graph, uint32_t) { return graph.ResetBuffer(bufferType); });
}

int PLAY_SetStreamOpenMode(long port, unsigned int mode)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_SetStreamOpenMode.port:%d,streammode:%d", static_cast<int>(port), mode);
    // Can be set before the open as well as after it, but no longer once the port is playing or
    // stopped, which is traced as already in use.
    return Locked(port, {PORT_STATE_FREE, PORT_STATE_ALLOCATED, PORT_STATE_OPENED}, kAlreadyInUse,
                  [mode](CPlayGraph& graph, uint32_t) { return graph.SetStreamOpenMode(mode); });
}

int PLAY_SetPlayMethod(long port, int startTime, int slowTime, int fastTime, int failedTime)
{
    SF_TRACE(SF_TRACE_INFO,
             "Enter PLAY_SetPlayMethod.port:%d, starttime:%d, slowtime:%d, fasttime:%d, failedtime:%d",
             static_cast<int>(port), startTime, slowTime, fastTime, failedTime);
    return Locked(port, [=](CPlayGraph& graph, uint32_t) {
        return graph.SetPlayMethod(startTime, slowTime, fastTime, failedTime);
    });
}

int PLAY_SetMemMinimized(long port)
{
    return Locked(port, [](CPlayGraph& graph, uint32_t) { return graph.SetMemMinimized(); });
}

int PLAY_InputData(long port, unsigned char* buffer, unsigned int size)
{
    // Input is taken only while playing, and a refusal leaves no trace. The port lock is held for
    // the whole block, so a stop from another thread waits until the input has returned, and input
    // cannot reach a graph that is being closed.
    return Locked(port, {PORT_STATE_PLAYING}, nullptr, [buffer, size](CPlayGraph& graph, uint32_t p) {
        // Ordinary streams bring their own headers and go straight to the graph. So does a null
        // buffer on the raw-PCM port, where an offset could not be added to it.
        if (p != static_cast<uint32_t>(kRawPcmPort) || buffer == nullptr)
            return graph.InputData(buffer, size);
        // Each header carries a 16-bit length: larger blocks go in pieces.
        // (One header for the whole block stated the length modulo 65,536,
        // and the sound beyond that length was parsed as stream data and
        // lost.)
        int result = 0;
        unsigned int done = 0;
        // The body runs at least once, so a size of 0 still sends a header with length 0 followed
        // by an empty piece.
        do {
            // A block of 150,000 bytes goes in pieces of 65,535, 65,535 and 18,930 bytes, each
            // behind its own header.
            const unsigned int chunk = std::min(size - done, kRawPcmMaxChunk);
            unsigned char header[sizeof(kRawPcmHeader)];
            std::copy(std::begin(kRawPcmHeader), std::end(kRawPcmHeader), header);
            // Low byte first: 18,930 is 0x49F2 and is stored as F2 49. The header is a fresh copy
            // each time, so the constant stays untouched.
            header[kRawPcmLengthAt] = static_cast<unsigned char>(chunk & 0xFF);
            header[kRawPcmLengthAt + 1] = static_cast<unsigned char>(chunk >> 8);
            graph.InputData(header, sizeof(header));
            // The answer for the sound decides; the one for the header is not looked at. The first
            // piece not answered with 1 ends the loop, and its result is returned for the whole
            // block.
            result = graph.InputData(buffer + done, chunk);
            done += chunk;
        } while (result == 1 && done < size);
        return result;
    });
}

int PLAY_PlaySound(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_PlaySound.port:%d", static_cast<int>(port));
    // Checked here although Locked checks it too: a bad port number must not silence the port that
    // is playing sound now.
    if (!InRange(port))
        return 0;
    // Held over both the stop and the start, so two threads switching at once cannot leave two
    // ports sounding.
    std::lock_guard<std::mutex> switching(Ports().SoundSwitchLock());
    if (Ports().HasShareSoundPort()) {
        SF_TRACE(SF_TRACE_FAILURE, "now is sharesound mode.");
        return 0;
    }
    // The present sound port's sound stops as PLAY_StopSound stops it.
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_StopSound.");
    // The result is ignored, since there may be no sound port yet. The old port's lock is released
    // inside, before the new port's is taken, so the two are not held together by this call.
    StopSoundLocked();
    return Locked(port, [](CPlayGraph& graph, uint32_t p) {
        // Entered before the graph starts its sound, so a later PLAY_StopSound finds this port.
        Ports().SetSoundPort(p);
        return graph.PlaySound();
    });
}

int PLAY_StopSound()
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_StopSound.");
    // Waits for a switch in progress, so it stops the port that the switch ends with.
    std::lock_guard<std::mutex> switching(Ports().SoundSwitchLock());
    return StopSoundLocked();
}

int PLAY_StopSoundShare(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_StopSoundShare.port:%d", static_cast<int>(port));
    // The single sound port and the sharing ports exclude each other. SoundSwitchLock is not taken
    // here: Close calls this with the port lock held, while PLAY_PlaySound takes the switch lock
    // first and a port lock after it, so taking it here could deadlock.
    if (Ports().HasSoundPort()) {
        SF_TRACE(SF_TRACE_FAILURE, "now is sound mode.");
        return 0;
    }
    return Locked(port, [](CPlayGraph& graph, uint32_t p) {
        if (!Ports().IsContainsShareSoundPort(p)) {
            SF_TRACE(SF_TRACE_FAILURE, "port is not included.port:%d", p);
            return 0;
        }
        const int result = graph.StopSound();
        // A port whose sound could not be stopped stays in the set, so the call can be repeated.
        if (result == 1)
            Ports().DelShareSoundPort(p);
        return result;
    });
}

int PLAY_SetVisibleDecodeCallBack(long port, fVisibleDecodeCBFun callback, void* user)
{
    // Callbacks are set under the port lock and in any state, so they can be in place before the
    // port is opened. The user pointer is handed on together with the function.
    return Locked(port, [=](CPlayGraph& graph, uint32_t) {
        return graph.Callbacks().SetVisibleDecodeCallBack(callback, user);
    });
}

int PLAY_SetDemuxCallBack(long port, fDemuxCBFun callback, void* user)
{
    return Locked(port,
                  [=](CPlayGraph& graph, uint32_t) { return graph.Callbacks().SetDemuxCallBack(callback, user); });
}

int PLAY_SetFileEndCallBack(long port, fFileEndCBFun callback, void* user)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_SetFileEndCallBack.port:%d, fileendcb:%p", static_cast<int>(port),
             reinterpret_cast<void*>(callback));
    return Locked(port,
                  [=](CPlayGraph& graph, uint32_t) { return graph.Callbacks().SetFileEndCallBack(callback, user); });
}

int PLAY_SetFileTimeDoneCallBack(long port, fFileTimeDoneCBFun callback, void* user)
{
    return Locked(port, [=](CPlayGraph& graph, uint32_t) {
        return graph.Callbacks().SetFileTimeDoneCallBackFunc(callback, user);
    });
}

int PLAY_SetFishEyeInfoCallBack(long port, fFishEyeInfoFun callback, void* user)
{
    return Locked(port, [=](CPlayGraph& graph, uint32_t) {
        return graph.Callbacks().SetFishEyeInfoCallback(callback, user);
    });
}

int PLAY_CatchPicEx(long port, char* fileName, __tPicFormats format)
{
    // The port lock is held while the picture is taken, so a close from another thread waits for
    // it.
    return Locked(port, [=](CPlayGraph& graph, uint32_t) { return graph.CatchPicEx(fileName, format); });
}

int PLAY_StartFisheye(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_StartFisheye.port:%d", static_cast<int>(port));
    return Locked(port, [](CPlayGraph& graph, uint32_t) { return graph.StartFisheye(); });
}

int PLAY_OptFisheyeParams(long port, char operation, FISHEYE_OptParam* options)
{
    // The options are handed to the graph as a pointer, so they must stay valid until the call
    // returns.
    return Locked(port,
                  [=](CPlayGraph& graph, uint32_t) { return graph.OptFisheyeParams(operation, options); });
}

int PLAY_StopFisheye(long port)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_StopFisheye.port:%d", static_cast<int>(port));
    return Locked(port, [](CPlayGraph& graph, uint32_t) { return graph.StopFisheye(); });
}

int PLAY_SurfaceChange(long port, void* view)
{
    // The lock keeps a change of view from overlapping with a play, stop or close of the same
    // port.
    return Locked(port, [view](CPlayGraph& graph, uint32_t) { return graph.SurfaceChange(view); });
}

int PLAY_QueryInfo(long port, int type, char* buffer, int size, int* returned)
{
    // Runs without the port lock, so it answers even while another thread holds it for a long stop
    // or close. CIvsDrawer reads its frame number and rate this way.
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.QueryInfo(type, buffer, size, returned); });
}

int PLAY_FisheyeEptzUpdate(long port, FISHEYE_EPtzParam* command, int view)
{
    // Lockless, so a movement command does not wait for a long operation on the port.
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.FisheyeEptzUpdate(command, view); });
}

int PLAY_Scale(long port, float factor, int index)
{
    // The index is checked before the port, so a bad window does not reach the graph. The other
    // view functions below begin in the same way.
    if (!WindowInRange(index))
        return 0;
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.Scale(factor, index); });
}

int PLAY_Translate(long port, float x, float y, int index)
{
    if (!WindowInRange(index))
        return 0;
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.Translate(x, y, index); });
}

int PLAY_SetIdentity(long port, int index)
{
    if (!WindowInRange(index))
        return 0;
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.SetIdentity(index); });
}

float PLAY_GetScale(long port, int index)
{
    // A bad window, a bad port and a port without a graph all give 0.
    if (!WindowInRange(index))
        return 0.0f;
    return Lockless(port, 0.0f, [=](CPlayGraph& graph) { return graph.GetScale(index); });
}

float PLAY_GetTranslateX(long port, int index)
{
    // An answer of 0 can also be a real offset, so it does not by itself mean failure.
    if (!WindowInRange(index))
        return 0.0f;
    return Lockless(port, 0.0f, [=](CPlayGraph& graph) { return graph.GetTranslateX(index); });
}

float PLAY_GetTranslateY(long port, int index)
{
    if (!WindowInRange(index))
        return 0.0f;
    return Lockless(port, 0.0f, [=](CPlayGraph& graph) { return graph.GetTranslateY(index); });
}

int PLAY_CleanScreen(long port, float red, float green, float blue, float alpha, int index)
{
    if (!WindowInRange(index))
        return 0;
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.CleanScreen(red, green, blue, alpha, index); });
}

int PLAY_ViewResolutionChanged(long port, int width, int height, int index)
{
    if (!WindowInRange(index))
        return 0;
    return Lockless(port, 0, [=](CPlayGraph& graph) { return graph.ViewResolutionChanged(width, height, index); });
}

int PLAY_OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused, void* user)
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_OpenAudioRecord.proccb:%p, bits:%d, fre:%d, length:%d",
             reinterpret_cast<void*>(callback), bits, sampleRate, blockLength);
    // Recording belongs to no port: the call goes to a static function of the graph class, with no
    // range check, port lock or state involved.
    return CPlayGraph::OpenAudioRecord(callback, bits, sampleRate, blockLength, unused, user);
}

int PLAY_CloseAudioRecord()
{
    SF_TRACE(SF_TRACE_INFO, "Enter PLAY_CloseAudioRecord.");
    // Ends the recording without naming it, as the open call hands out no number for it.
    return CPlayGraph::CloseAudioRecord();
}

}  // extern "C"

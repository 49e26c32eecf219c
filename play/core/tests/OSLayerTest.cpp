// The engine's system layer: events, locks, threads, files, mappings, system
// functions.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "play/core/SFFile.h"
#include "play/core/SFSystem.h"
#include "play/core/SFThread.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Play;
using Clock = std::chrono::steady_clock;

namespace {

// Timed on the steady clock, so a change of the wall clock during a test cannot upset the time
// limits checked below.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether another thread can take the mutex now (it gives it back at once).
bool freeForAnotherThread(CSFMutex& m)
{
    bool taken = false;
    // The probe needs a thread of its own. The mutex is recursive, so a TryLock by the thread that
    // already holds it succeeds and says nothing about other threads.
    std::thread t([&] {
        taken = m.TryLock();
        if (taken) {
            m.Unlock();
        }
    });
    // The join comes before the read of the plain bool, so the thread's write to it is finished
    // and visible.
    t.join();
    return taken;
}

}  // namespace

TEST(SFEvent, SignalledAutoResetReleasesExactlyOneWait)
{
    CSFEvent e;
    // The first argument is the initial state (1 is signalled), the second picks manual reset (1)
    // or auto reset (0).
    ASSERT_EQ(e.SFCreateEvent(1, 0), 1);
    EXPECT_EQ(e.WaitForEvent(0), 0u);
    EXPECT_EQ(e.WaitForEvent(0), kSFWaitFailed);
    // The failed wait took nothing: the count is 0, not below it.
    EXPECT_EQ(e.GetCount(), 0);
}

TEST(SFEvent, EachSignalReleasesOneWait)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 0), 1);
    EXPECT_EQ(e.SetEvent(), 1);
    EXPECT_EQ(e.SetEvent(), 1);
    // Signals add up on an auto-reset event. Two calls with no waiter give a count of 2, and each
    // successful wait takes one off, so the third wait below fails.
    EXPECT_EQ(e.GetCount(), 2);
    EXPECT_EQ(e.WaitForEvent(0), 0u);
    EXPECT_EQ(e.WaitForEvent(0), 0u);
    EXPECT_EQ(e.WaitForEvent(0), kSFWaitFailed);
}

TEST(SFEvent, ManualResetStaysSignalledUntilReset)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 1), 1);
    e.SetEvent();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(e.WaitForEvent(0), 0u);
    }
    EXPECT_EQ(e.ResetEvent(), 1);
    EXPECT_EQ(e.WaitForEvent(0), kSFWaitFailed);
}

TEST(SFEvent, ManualResetReleasesEveryWaiter)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 1), 1);
    std::atomic<int> released{0};
    std::thread waiters[4];
    for (auto& t : waiters) {
        t = std::thread([&] {
            if (e.WaitForEvent(kSFInfinite) == 0) {
                ++released;
            }
        });
    }
    // The pause lets the waiters block first, but the outcome does not hang on it: a manual-reset
    // event stays signalled, so a thread that arrives late passes too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.SetEvent();
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(released, 4);
}

TEST(SFEvent, TimedWaitsLastTheirTime)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 0), 1);
    auto t0 = Clock::now();
    EXPECT_EQ(e.WaitForEvent(4), kSFWaitFailed);
    EXPECT_GE(secondsSince(t0), 0.004);
    t0 = Clock::now();
    // 1500 ms is a whole second plus a remainder. A wait that dropped either part would end after
    // 0.5 s or 1 s and miss the lower limit; the upper limit of 3 s leaves room for a busy
    // machine.
    EXPECT_EQ(e.WaitForEvent(1500), kSFWaitFailed);
    const double waited = secondsSince(t0);
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 3.0);
}

TEST(SFEvent, SignalFromAnotherThreadEndsTheWaitEarly)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 0), 1);
    const auto t0 = Clock::now();
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        e.SetEvent();
    });
    // The signal comes after about 30 ms and the wait could last 10 s, so the 5 s limit below
    // tells an early end from a timeout even on a slow machine.
    EXPECT_EQ(e.WaitForEvent(10000), 0u);
    signaller.join();
    EXPECT_LT(secondsSince(t0), 5.0);
}

TEST(SFEvent, ClosedOrUncreatedEventFailsEveryOperation)
{
    CSFEvent never;
    EXPECT_EQ(never.SetEvent(), 0);
    EXPECT_EQ(never.WaitForEvent(0), kSFWaitFailed);
    EXPECT_EQ(never.ResetEvent(), 0);

    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(1, 0), 1);
    EXPECT_EQ(e.CloseEvent(), 1);
    // A closed event reports -1, which sets it apart from an open event with no signal, whose
    // count is 0.
    EXPECT_EQ(e.GetCount(), -1);
    EXPECT_EQ(e.SetEvent(), 0);
    EXPECT_EQ(e.WaitForEvent(0), kSFWaitFailed);
    EXPECT_EQ(e.ResetEvent(), 0);
}

TEST(SFEvent, CloseBreaksAnEndlessWait)
{
    CSFEvent e;
    ASSERT_EQ(e.SFCreateEvent(0, 0), 1);
    // Starts at 0, the value of a successful wait, so the last check can pass only if the wait
    // really came back as failed.
    std::atomic<unsigned> result{0};
    std::thread waiter([&] { result = e.WaitForEvent(kSFInfinite); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing must wake the waiter, or the join below never returns. If the waiter has not reached
    // its wait yet, it finds the event closed and fails all the same.
    e.CloseEvent();
    waiter.join();
    EXPECT_EQ(result, kSFWaitFailed);
}

TEST(SFMutex, RecursiveLockBlocksOtherThreadsUntilFullyUnlocked)
{
    CSFMutex m;
    EXPECT_EQ(m.Lock(), 0);
    EXPECT_EQ(m.Lock(), 0);
    EXPECT_TRUE(m.TryLock());  // held by the caller
    // Three levels are held here, since a successful TryLock counts as one. The unlocks bring them
    // to 2, 1 and 0, and other threads get the mutex only at 0.
    m.Unlock();
    EXPECT_FALSE(freeForAnotherThread(m));
    EXPECT_EQ(m.Unlock(), 0);
    EXPECT_FALSE(freeForAnotherThread(m));
    EXPECT_EQ(m.Unlock(), 0);
    EXPECT_TRUE(freeForAnotherThread(m));
}

TEST(SFMutex, AutoLockReleasesEarlyAndAtTheEnd)
{
    CSFMutex m;
    {
        CSFAutoMutexLock guard(m);
        EXPECT_FALSE(freeForAnotherThread(m));
        guard.Unlock();
        EXPECT_TRUE(freeForAnotherThread(m));
        // Locked again so that the end of the block has something to release; the check after the
        // block then shows the destructor's work.
        guard.Lock();
        EXPECT_FALSE(freeForAnotherThread(m));
    }
    EXPECT_TRUE(freeForAnotherThread(m));
}

namespace {
std::atomic<int> g_runs{0};
// Counts the run before it waits at the gate, so a test can hold the thread in its running state.
// The argument must be a created event that outlives the thread's use of it.
void* countRun(void* arg)
{
    ++g_runs;
    auto* gate = static_cast<CSFEvent*>(arg);
    gate->WaitForEvent(kSFInfinite);
    return nullptr;
}
}  // namespace

TEST(SFThread, SecondCreateOnARunningObjectStartsNothing)
{
    g_runs = 0;
    CSFEvent gate;
    gate.SFCreateEvent(0, 1);
    CSFThread t;
    uintptr_t id = 0;
    ASSERT_EQ(t.CreateThread(0, &countRun, &gate, 0, &id), 1);
    EXPECT_NE(id, 0u);
    // The answer is 1 although no thread is started, so the return value cannot tell the two cases
    // apart. The run count of 1 at the end does.
    EXPECT_EQ(t.CreateThread(0, &countRun, &gate, 0, nullptr), 1);
    gate.SetEvent();
    EXPECT_EQ(t.WaitThreadExit(kSFInfinite), 0u);
    EXPECT_EQ(g_runs, 1);
    EXPECT_FALSE(t.IsRunning());
}

TEST(SFThread, WaitOnIdleObjectFailsAtOnceAndDetachKeepsItRunning)
{
    CSFThread idle;
    // The endless timeout is deliberate: an idle object has no thread to wait for, and if the call
    // waited at all the test would hang here.
    EXPECT_EQ(idle.WaitThreadExit(kSFInfinite), kSFWaitFailed);
    EXPECT_EQ(idle.SetThreadDetachAttr(), 0);

    g_runs = 0;
    CSFEvent gate;
    // Created signalled, so the thread passes the gate without a SetEvent.
    gate.SFCreateEvent(1, 1);
    CSFThread t;
    ASSERT_EQ(t.CreateThread(0, &countRun, &gate, 0, nullptr), 1);
    EXPECT_EQ(t.SetThreadDetachAttr(), 1);
    // The gate is open, so the thread's function may already have returned; the running mark is
    // expected to be set either way.
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.CreateThread(0, &countRun, &gate, 0, nullptr), 1);  // still marked running
    EXPECT_EQ(t.WaitThreadExit(0), kSFWaitFailed);                   // no join of a detached thread
    // A detached thread cannot be joined, so its run is polled for: 200 rounds of 5 ms, about one
    // second at most.
    for (int i = 0; i < 200 && g_runs == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_runs, 1);
}

namespace {
// Carries the thread's findings to the test, which reads them only after the join. Each result
// starts at the opposite of what is expected, so a field that was never written fails its check.
struct SelfJoin {
    CSFThread* thread = nullptr;
    CSFEvent started;
    unsigned result = 0;
    bool running = false;
    bool current = false;
    bool engine = false;
};
void* joinSelf(void* arg)
{
    auto* s = static_cast<SelfJoin*>(arg);
    s->started.WaitForEvent(kSFInfinite);
    // Waiting for its own end without a limit would block for good, so the call has to be refused
    // for the lines below to run at all.
    s->result = s->thread->WaitThreadExit(kSFInfinite);
    s->running = s->thread->IsRunning();
    s->current = s->thread->IsCurrentThread();
    s->engine = CSFThread::IsCurrentEngineThread();
    return nullptr;
}
}  // namespace

// A thread that waits for itself joins nothing and stays joinable: the join
// from another thread is the one that waits for its end.
TEST(SFThread, ASelfJoinIsRefusedAndTheThreadStaysJoinable)
{
    CSFThread t;
    SelfJoin s;
    s.thread = &t;
    s.started.SFCreateEvent(0, 1);
    ASSERT_EQ(t.CreateThread(0, &joinSelf, &s, 0, nullptr), 1);
    EXPECT_FALSE(t.IsCurrentThread());
    EXPECT_FALSE(CSFThread::IsCurrentEngineThread());
    // The thread is let go only after CreateThread has returned, so it does not use the thread
    // object while that call is still at work on it.
    s.started.SetEvent();
    EXPECT_EQ(t.WaitThreadExit(kSFInfinite), 0u);
    EXPECT_EQ(s.result, kSFWaitFailed);
    EXPECT_TRUE(s.running);
    EXPECT_TRUE(s.current);
    EXPECT_TRUE(s.engine);
    EXPECT_FALSE(t.IsRunning());
}

TEST(SFFile, OpenModesFollowAccessAndDisposition)
{
    talvo::test::TempDir dir("sffile");
    const std::string path = dir.file("f.bin");
    ASSERT_TRUE(talvo::test::writeFile(path, "abc"));

    {  // read and write access, not create-always: append
        CSFFile f;
        ASSERT_EQ(f.SFCreateFile(path.c_str(), SF_GENERIC_READ | SF_GENERIC_WRITE, 0, SF_OPEN_EXISTING, 0), 1);
        EXPECT_EQ(f.WriteFile("de", 2), 2u);
    }
    EXPECT_EQ(talvo::test::readFile(path), "abcde");
    {  // create always: truncate
        CSFFile f;
        // No access bits are passed, yet the write below succeeds: create-always is enough to open
        // the file for writing.
        ASSERT_EQ(f.SFCreateFile(path.c_str(), 0, 0, SF_CREATE_ALWAYS, 0), 1);
        EXPECT_EQ(f.WriteFile("x", 1), 1u);
    }
    EXPECT_EQ(talvo::test::readFile(path), "x");
    {  // read only
        CSFFile f;
        ASSERT_EQ(f.SFCreateFile(path.c_str(), SF_GENERIC_READ, 1, SF_OPEN_EXISTING, 0x80), 1);
        EXPECT_EQ(f.WriteFile("y", 1), 0u);
        char c = 0;
        EXPECT_EQ(f.ReadFile(&c, 1), 1u);
        EXPECT_EQ(c, 'x');
    }
    CSFFile missing;
    EXPECT_EQ(missing.SFCreateFile(dir.file("none").c_str(), SF_GENERIC_READ, 0, SF_OPEN_EXISTING, 0), 0);
    EXPECT_EQ(missing.ReadFile(&missing, 1), 0u);
}

TEST(SFFile, SeekReportsTheRealResult)
{
    talvo::test::TempDir dir("sffile");
    const std::string path = dir.file("f.bin");
    std::string data(100, '\0');
    for (int i = 0; i < 100; ++i) {
        // Each byte holds its own offset, so the value read back tells where the seek landed.
        data[i] = static_cast<char>(i);
    }
    ASSERT_TRUE(talvo::test::writeFile(path, data));

    CSFFile closed;
    EXPECT_EQ(closed.SeekFile(0, SF_SEEK_BEGIN), 0);

    CSFFile f;
    ASSERT_EQ(f.SFCreateFile(path.c_str(), SF_GENERIC_READ, 0, SF_OPEN_EXISTING, 0), 1);
    // From the end, the distance counts backwards: 100 - 10 = 90. Reading that byte moves to 91,
    // and 5 further on from there is 96. A distance of 200 would land at -100 and is refused.
    EXPECT_EQ(f.SeekFile(10, SF_SEEK_END), 1);
    unsigned char c = 0;
    ASSERT_EQ(f.ReadFile(&c, 1), 1u);
    EXPECT_EQ(c, 90);
    EXPECT_EQ(f.SeekFile(5, SF_SEEK_CURRENT), 1);
    ASSERT_EQ(f.ReadFile(&c, 1), 1u);
    EXPECT_EQ(c, 96);
    EXPECT_EQ(f.SeekFile(200, SF_SEEK_END), 0);  // before the start
    // Starts at 7 so that the zero expected below must have been written by the call.
    unsigned high = 7, low = 0;
    EXPECT_EQ(f.SFGetFileSize(&high, &low), 1);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 100u);
}

TEST(SFFile, SizesAndSeeksBeyondFourGigabytes)
{
    talvo::test::TempDir dir("sffile");
    const std::string path = dir.file("sparse.bin");
    // 5 GiB + 3 splits into a high half of 1 and a low half of 1073741827 (1 GiB + 3), so a size
    // or offset cut to 32 bits would show up as about 1 GiB.
    constexpr uint64_t kBig = (5ull << 30) + 3;  // a hole, then one byte at the end
    {
        CSFFile f;
        ASSERT_EQ(f.SFCreateFile(path.c_str(), SF_GENERIC_WRITE, 0, SF_CREATE_ALWAYS, 0), 1);
        // Seeking past the end of an empty file is allowed; the one byte written there sets the
        // length, and the file system can leave the rest unallocated.
        ASSERT_EQ(f.SeekFile(kBig - 1, SF_SEEK_BEGIN), 1);
        ASSERT_EQ(f.WriteFile("z", 1), 1u);
    }
    CSFFile f;
    ASSERT_EQ(f.SFCreateFile(path.c_str(), SF_GENERIC_READ, 0, SF_OPEN_EXISTING, 0), 1);
    unsigned high = 0, low = 0;
    ASSERT_EQ(f.SFGetFileSize(&high, &low), 1);
    EXPECT_EQ((static_cast<uint64_t>(high) << 32) | low, kBig);
    EXPECT_EQ(f.SFGetFileSize64(), static_cast<int64_t>(kBig));
    ASSERT_EQ(f.SeekFile(1, SF_SEEK_END), 1);
    char c = 0;
    ASSERT_EQ(f.ReadFile(&c, 1), 1u);
    EXPECT_EQ(c, 'z');
}

TEST(SFFile, CreateDirectoryWithoutAShell)
{
    talvo::test::TempDir dir("sffile");
    const std::string plain = dir.file("sub");
    EXPECT_EQ(CSFFile::SFCreateDirectory(plain.c_str()), 1);
    EXPECT_TRUE(CSFFile::SFAccess(plain.c_str(), 0));
    EXPECT_EQ(CSFFile::SFCreateDirectory(plain.c_str()), 1);  // exists already

    // Shell syntax in a name is just a name. The answer is 1 whatever
    // happened: the caller asks SFAccess.
    const std::string odd = dir.file("a b;touch ") + dir.file("pwned");
    EXPECT_EQ(CSFFile::SFCreateDirectory(odd.c_str()), 1);  // no such parent folder "a b;touch ..."
    EXPECT_FALSE(CSFFile::SFAccess(odd.c_str(), 0));
    EXPECT_FALSE(CSFFile::SFAccess(dir.file("pwned").c_str(), 0));
    const std::string spaced = dir.file("x $(id) y");
    EXPECT_EQ(CSFFile::SFCreateDirectory(spaced.c_str()), 1);
    EXPECT_TRUE(CSFFile::SFAccess(spaced.c_str(), 0));

    // A long name is the whole name, never a part of it cut to a command's
    // length.
    const std::string longName = dir.path() + "/" + std::string(kSFMaxPath, 'n');
    EXPECT_EQ(CSFFile::SFCreateDirectory(longName.c_str()), 1);
    // Every shortened form of the long name would also start with "nnn", so a count of 0 rules
    // them all out. The output is compared because grep exits with a failure status when nothing
    // matches.
    EXPECT_EQ(talvo::test::runCommand("ls -A '" + dir.path() + "' | grep -c '^nnn'", true).output, "0\n");
    EXPECT_EQ(CSFFile::SFCreateDirectory(nullptr), 1);
    EXPECT_FALSE(CSFFile::SFAccess(nullptr, 0));
}

TEST(SFFile, DiskFreeSpaceMeasuresTheFolder)
{
    talvo::test::TempDir dir("sffile");
    uint64_t bytes = 0;
    // The file itself need not exist; its folder is what gets measured. If the folder is missing
    // too, the call fails and leaves the caller's number as it was.
    EXPECT_TRUE(CSFFile::SFGetDiskFreeSpace(dir.file("not-there.bin").c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    uint64_t untouched = 12345;
    EXPECT_FALSE(CSFFile::SFGetDiskFreeSpace((dir.path() + "/no/such/folder/x").c_str(), untouched));
    EXPECT_EQ(untouched, 12345u);
    EXPECT_TRUE(CSFFile::SFGetDiskFreeSpace("relative-name", bytes));
}

TEST(SFFileMemory, FileBackedMappingSharesTheFileAndRemovesIt)
{
    talvo::test::TempDir dir("sfmap");
    const std::string path = dir.file("map.bin");
    {
        CSFFileMemory m;
        ASSERT_EQ(m.CreateMapping(100000, path.c_str(), 0), 1);
        EXPECT_EQ(talvo::test::readFile(path).size(), 100000u);
        auto* view = static_cast<unsigned char*>(m.MapViewOfFile(0, 100000));
        ASSERT_NE(view, nullptr);
        view[99999] = 0x5A;
        EXPECT_EQ(m.UnmapViewOfFile(view, 100000), 1);
        // The file is read by its name, apart from the view, so the byte can be there only if the
        // mapping is shared; a private one would leave the file unchanged.
        EXPECT_EQ(static_cast<unsigned char>(talvo::test::readFile(path)[99999]), 0x5A);
        EXPECT_EQ(m.DestroyMapping(), 1);
        EXPECT_FALSE(talvo::test::fileExists(path));
    }
    CSFFileMemory tooLong;
    const std::string longPath = dir.path() + "/" + std::string(kSFMaxPath, 'm');
    EXPECT_EQ(tooLong.CreateMapping(16, longPath.c_str(), 0), 0);
    // A file-backed mapping needs a name; the memory-backed kind, chosen by a last argument of 1,
    // takes null.
    EXPECT_EQ(tooLong.CreateMapping(16, nullptr, 0), 0);
}

TEST(SFFileMemory, DestroyDeletesOnlyTheBackingFile)
{
    talvo::test::TempDir dir("sfmap");
    // "rm <dir>/map x" through a shell would delete <dir>/map.
    const std::string keep = dir.file("map");
    ASSERT_TRUE(talvo::test::writeFile(keep, "k"));
    const std::string backing = keep + " x";
    {
        CSFFileMemory m;
        ASSERT_EQ(m.CreateMapping(10, backing.c_str(), 0), 1);
        EXPECT_TRUE(talvo::test::fileExists(backing));
    }
    // DestroyMapping was not called: leaving the block, and so the destructor, has to remove the
    // backing file.
    EXPECT_TRUE(talvo::test::fileExists(keep));
    EXPECT_FALSE(talvo::test::fileExists(backing));
}

TEST(SFFileMemory, MemoryBackedBlockIsMadeOnceAndKept)
{
    CSFFileMemory m;
    ASSERT_EQ(m.CreateMapping(0, nullptr, 1), 1);
    // The first view sets the block's size, here 4096, whatever CreateMapping was given. A later
    // request for 8192 gets the same pointer and still only 4096 bytes. Unmapping keeps the block;
    // DestroyMapping ends it, and the pointer with it.
    void* a = m.MapViewOfFile(0, 4096);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m.MapViewOfFile(0, 8192), a);  // later arguments are not used
    EXPECT_EQ(m.GetBlockSize(), 4096u);
    EXPECT_EQ(m.UnmapViewOfFile(a, 4096), 1);
    EXPECT_EQ(m.MapViewOfFile(0, 1), a);
    EXPECT_EQ(m.DestroyMapping(), 1);
    EXPECT_EQ(m.GetBlockSize(), 0u);
}

TEST(SFSystem, ClocksAreMonotonicAndAgree)
{
    const uint64_t ms0 = CSFSystem::GetTickCount();
    const uint64_t us0 = CSFSystem::GetNalSecTickCount();
    CSFSystem::SFSleep(20);
    const uint64_t ms1 = CSFSystem::GetTickCount();
    const uint64_t us1 = CSFSystem::GetNalSecTickCount();
    EXPECT_GE(ms1 - ms0, 19u);
    // Despite its name, this clock counts microseconds: a sleep of 20 ms must add at least 19000.
    EXPECT_GE(us1 - us0, 19000u);
    EXPECT_LT(us1 - us0, 5000000u);
    // The milliseconds were read first, so on a common origin they cannot be ahead of the
    // microseconds by more than the 1000 allowed for rounding.
    EXPECT_LE(ms1 * 1000, us1 + 1000);
}

// The machine's online processors, read from the kernel's list of them
// ("0-3,6"), or 0 when it cannot be read.
int onlineProcessors()
{
    const std::string list = talvo::test::readFile("/sys/devices/system/cpu/online");
    int count = 0;
    std::size_t at = 0;
    // "0-3,6" gives 4 for the range and 1 for the single number, so 5. The newline at the end of
    // the list is no digit and ends the loop, and an unreadable, empty list leaves 0.
    while (at < list.size() && std::isdigit(static_cast<unsigned char>(list[at]))) {
        std::size_t end = 0;
        const int first = std::stoi(list.substr(at), &end);
        at += end;
        int last = first;
        if (at < list.size() && list[at] == '-') {
            last = std::stoi(list.substr(at + 1), &end);
            // The end position was measured from just after the dash, so the dash is added as 1.
            at += 1 + end;
        }
        count += last - first + 1;
        if (at < list.size() && list[at] == ',') ++at;
    }
    return count;
}

// The decoding threads' count is the machine's online processors, however
// few of them the process may run on.
TEST(SFSystem, CpuCountIsTheOnlineProcessorsCapped)
{
    int online = onlineProcessors();
    if (online == 0) online = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    ASSERT_GE(online, 1);
    EXPECT_EQ(CSFSystem::GetCPUCount(1024), online);
    EXPECT_EQ(CSFSystem::GetCPUCount(1), 1);
    EXPECT_EQ(CSFSystem::GetCPUCount(4), online < 4 ? online : 4);
    // Pinned to one processor: the count stays the machine's.
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // The processor is picked from those the thread may already use, because the system can refuse
    // one outside that set, and number 0 need not be in it.
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    // Counted while pinned and checked only after the old mask is back, so the rest of the test
    // program does not stay on one processor.
    const int pinned = CSFSystem::GetCPUCount(1024);
    ::sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(pinned, online);
}

TEST(SFSystem, ModulePathIsTheTestFolder)
{

    char folder[1024];
    CSFSystem::GetModulePath(nullptr, folder, sizeof(folder));
    std::string f(folder);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    EXPECT_EQ(f.front(), '/');
    // readlink writes no terminator. The zeroed buffer and the one byte held back provide it.
    char self[1024] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    EXPECT_EQ(std::string(self).substr(0, f.size()), f);

    // Three bytes hold "./" and its terminator and nothing more; when the real folder does not
    // fit, this short form is returned in its place.
    char tiny[3];
    CSFSystem::GetModulePath(nullptr, tiny, sizeof(tiny));
    EXPECT_STREQ(tiny, "./");
}

TEST(SFSystem, LoadLibraryOnlyTriesSharedObjects)
{
    EXPECT_EQ(CSFSystem::SFLoadLibrary(nullptr), nullptr);
    // Shorter than the ".so" suffix itself, so the suffix check must cope with a name that has too
    // few characters.
    EXPECT_EQ(CSFSystem::SFLoadLibrary("so"), nullptr);
    EXPECT_EQ(CSFSystem::SFLoadLibrary("libm.so.6"), nullptr);  // not tried: wrong suffix
    EXPECT_EQ(CSFSystem::SFLoadLibrary("/no/such/libx.so"), nullptr);
    char folder[1024];
    CSFSystem::GetModulePath(nullptr, folder, sizeof(folder));
    // The folder ends with a slash, as the module path test checks, so the file name can be added
    // directly.
    void* lib = CSFSystem::SFLoadLibrary((std::string(folder) + "libEFSAdapter64.so").c_str());
    ASSERT_NE(lib, nullptr) << "the fake adapter is built next to the test binary";
    EXPECT_NE(CSFSystem::GetProcAddress(lib, "efsCreate"), nullptr);
    EXPECT_EQ(CSFSystem::GetProcAddress(lib, "noSuchSymbol"), nullptr);
    EXPECT_EQ(CSFSystem::GetProcAddress(nullptr, "efsCreate"), nullptr);
}

TEST(SFSystem, WindowAndMessageCallsDoNothing)
{
    EXPECT_EQ(CSFSystem::SFPostMessage(nullptr, 1, 2, 3), 0);
    EXPECT_TRUE(CSFSystem::SFIsWindow(nullptr));
    char buf[4] = {1, 2, 3, 4};
    // Only the low byte of the fill value counts, so 0x1FF writes 0xFF into the first two bytes.
    // The copy then carries them to the last two, and buf[3] goes from 4 to 0xFF.
    CSFSystem::SFmemset(buf, 0x1FF, 2);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xFF);
    CSFSystem::SFmemcpy(buf + 2, buf, 2);
    EXPECT_EQ(static_cast<unsigned char>(buf[3]), 0xFF);
    EXPECT_EQ(CSFSystem::SFstrlen("abc"), 3u);
}

#include "netsdk/transport/platform/SdkBase.h"

#include <gtest/gtest.h>
#include <sys/times.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SdkAutoBufferTest, CreateBufferRefusesEmptyAndNegativeLengths)
{
    char data[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(CAutoBuffer::CreateBuffer(0, data, true), nullptr);
    EXPECT_EQ(CAutoBuffer::CreateBuffer(-5, data, true), nullptr);
    EXPECT_EQ(CAutoBuffer::CreateBuffer(-1, nullptr, false), nullptr);
}

TEST(SdkAutoBufferTest, CopyHoldsBytesAndTerminatorAndSetZeroFills)
{
    char data[5] = {'h', 'e', 'l', 'l', 'o'};
    CAutoBuffer* copy = CAutoBuffer::CreateBuffer(3, data, true);
    ASSERT_NE(copy, nullptr);
    copy->addRef();
    EXPECT_EQ(copy->BufferSize(), 3);
    EXPECT_NE(copy->GetBuf(), data);
    EXPECT_EQ(std::string(copy->GetBuf()), "hel");  // terminated after 3 bytes
    copy->release();

    CAutoBuffer* zeros = CAutoBuffer::CreateBuffer(16, nullptr, false);
    ASSERT_NE(zeros, nullptr);
    zeros->addRef();
    ASSERT_EQ(zeros->BufferSize(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(zeros->GetBuf()[i], 0);
    }
    // SetBuf takes ownership of a new[] array.
    char* owned = new char[7];
    std::memcpy(owned, "abcdefg", 7);
    zeros->SetBuf(7, owned);
    EXPECT_EQ(zeros->GetBuf(), owned);
    EXPECT_EQ(zeros->BufferSize(), 7);
    zeros->release();  // frees owned; ASan reports a leak or double free
}

TEST(SdkAutoBufferTest, AtomicCountAndReferablePointer)
{
    QXTools::AtomicCount one;
    EXPECT_TRUE(one.ref());
    EXPECT_TRUE(one.deref());

    QXTools::AtomicCount two;
    two.ref();
    two.ref();
    EXPECT_FALSE(two.deref());
    EXPECT_TRUE(two.deref());

    CAutoBuffer* buffer = CAutoBuffer::CreateBuffer(8, nullptr, false);
    ASSERT_NE(buffer, nullptr);
    {
        QXTools::CReferableObj<CAutoBuffer> a(buffer);
        EXPECT_EQ(buffer->refCount().value(), 1);
        QXTools::CReferableObj<CAutoBuffer> b;
        b = buffer;
        EXPECT_EQ(buffer->refCount().value(), 2);
        b = buffer;  // same object: no change
        EXPECT_EQ(buffer->refCount().value(), 2);
        QXTools::CReferableObj<CAutoBuffer> c(a);
        EXPECT_EQ(buffer->refCount().value(), 3);
        EXPECT_EQ(c->BufferSize(), 8);
    }
    // The last holder deleted the buffer (ASan would report a leak otherwise).
}

TEST(SdkEventTest, NotCreatedOrClosedEventFails)
{
    COSEvent event;
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), -1);
    EXPECT_EQ(WaitForSingleObjectEx(event, INFINITE_EX), -1);
    EXPECT_EQ(SetEventEx(event), 0);
    EXPECT_EQ(ResetEventEx(event), 0);

    ASSERT_EQ(CreateEventEx(event, false, true), 0);
    CloseEventEx(event);
    EXPECT_EQ(WaitForSingleObjectEx(event, INFINITE_EX), -1);
    EXPECT_EQ(SetEventEx(event), 0);
}

TEST(SdkEventTest, AutomaticEventCountsSignals)
{
    COSEvent event;
    ASSERT_EQ(CreateEventEx(event, false, false), 0);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), -1);
    EXPECT_EQ(SetEventEx(event), 1);
    EXPECT_EQ(SetEventEx(event), 1);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), 0);
    EXPECT_EQ(WaitForSingleObjectEx(event, 20), 0);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), -1);

    SetEventEx(event);
    SetEventEx(event);
    EXPECT_EQ(ResetEventEx(event), 1);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), -1);
}

TEST(SdkEventTest, ManualEventStaysSignalledUntilReset)
{
    COSEvent event;
    ASSERT_EQ(CreateEventEx(event, true, true), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(WaitForSingleObjectEx(event, 0), 0);
    }
    EXPECT_EQ(ResetEventEx(event), 1);
    EXPECT_EQ(WaitForSingleObjectEx(event, 0), -1);
    SetEventEx(event);
    EXPECT_EQ(WaitForSingleObjectEx(event, 5), 0);
    EXPECT_EQ(WaitForSingleObjectEx(event, INFINITE_EX), 0);
}

// A short timed wait really waits for a signal that comes within it, and a
// signal already pending is taken at once, whatever the time-out.
TEST(SdkEventTest, ShortTimedWaitsTakeSignals)
{
    for (unsigned timeout : {1u, 5u, 9u}) {
        COSEvent event;
        ASSERT_EQ(CreateEventEx(event, false, false), 0);
        EXPECT_EQ(WaitForSingleObjectEx(event, timeout), -1) << timeout;
        SetEventEx(event);
        EXPECT_EQ(WaitForSingleObjectEx(event, timeout), 0) << timeout;
    }
    // A waiter blocked without limit is woken by another thread.
    COSEvent event;
    ASSERT_EQ(CreateEventEx(event, false, false), 0);
    std::thread setter([&] { SetEventEx(event); });
    EXPECT_EQ(WaitForSingleObjectEx(event, INFINITE_EX), 0);
    setter.join();
}

TEST(SdkEventTest, TimedWaitHonoursItsTimeout)
{
    COSEvent event;
    ASSERT_EQ(CreateEventEx(event, false, false), 0);
    unsigned before = GetTickCountEx();
    EXPECT_EQ(WaitForSingleObjectEx(event, 30), -1);
    unsigned waited = GetTickCountEx() - before;
    EXPECT_GE(waited, 20u);  // the tick counter moves in steps of 10 ms
}

// A timed wait covers timeoutMs / 10 steps of 10 ms, at least one: a wait of
// 5 ms still takes a signal that comes after 5 ms, and waits 10 ms in all.
TEST(SdkEventTest, TimedWaitCoversWholeTenMillisecondSteps)
{
    struct Row {
        unsigned timeout;
        long window;  // ms
    };
    for (Row row : {Row{1, 10}, Row{5, 10}, Row{19, 10}, Row{25, 20}}) {
        COSEvent event;
        ASSERT_EQ(CreateEventEx(event, false, false), 0);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObjectEx(event, row.timeout), -1) << row.timeout;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(waited.count(), row.window) << row.timeout;
    }
    // A signal set a little after the time given but within the first step.
    // The setter aims 3 ms in; a loaded machine may keep it from a core past
    // the step, so an attempt counts only when the signal really went out
    // within the step (the waiter's own lateness cannot turn a 0 into -1).
    using Clock = std::chrono::steady_clock;
    int judged = 0;
    for (int attempt = 0; attempt < 50 && judged == 0; ++attempt) {
        COSEvent event;
        ASSERT_EQ(CreateEventEx(event, false, false), 0);
        std::atomic<bool> waiting{false};
        std::atomic<Clock::rep> start{0};
        Clock::rep setAt = 0;
        std::thread setter([&] {
            while (!waiting.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            setAt = Clock::now().time_since_epoch().count();
            SetEventEx(event);
        });
        start = Clock::now().time_since_epoch().count();
        waiting = true;
        const int result = WaitForSingleObjectEx(event, 1);
        setter.join();
        CloseEventEx(event);
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(setAt - start.load()));
        if (late.count() >= 8) continue;  // the setter missed the step: not a judgement of the wait
        ++judged;
        EXPECT_EQ(result, 0) << "signal set " << late.count() << " ms into a 1 ms wait";
    }
    EXPECT_EQ(judged, 1) << "the setter thread never ran within 8 ms in 50 attempts";
}

// The tick counter is times() in milliseconds: ticks x 10.
TEST(SdkClockTest, TickCountIsTimesTimesTen)
{
    tms unused{};
    unsigned before = static_cast<unsigned>(times(&unused)) * 10u;
    unsigned tick = GetTickCountEx();
    unsigned after = static_cast<unsigned>(times(&unused)) * 10u;
    EXPECT_LE(tick - before, after - before);
    EXPECT_EQ((tick - before) % 10, 0u);  // steps of 10 ms
}

unsigned slowRoutine(void* arg)
{
    auto* gate = static_cast<COSEvent*>(arg);
    WaitForSingleObjectEx(*gate, INFINITE_EX);
    return 0;
}

unsigned countRoutine(void* arg)
{
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return 7;
}

// The wait joins the thread whatever the time given (0 included) and returns
// 0; the running flag stays set, and a second wait does not join again.
TEST(SdkThreadTest, WaitJoinsWhateverTheTimeGiven)
{
    for (unsigned timeout : {0u, 20u, INFINITE_EX}) {
        COSEvent gate;
        ASSERT_EQ(CreateEventEx(gate, false, false), 0);
        COSThread thread;
        EXPECT_EQ(WaitForSingleObjectEx(thread, timeout), -1);  // not running
        ASSERT_EQ(CreateThreadEx(thread, 0, slowRoutine, &gate, 0, nullptr), 0);
        EXPECT_TRUE(thread.isRunning());
        std::atomic<bool> released{false};
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            released = true;
            SetEventEx(gate);
        });
        EXPECT_EQ(WaitForSingleObjectEx(thread, timeout), 0) << timeout;
        EXPECT_TRUE(released.load()) << timeout;  // returned only after the thread ended
        EXPECT_TRUE(thread.isRunning());
        EXPECT_EQ(WaitForSingleObjectEx(thread, 0), 0);  // already joined
        opener.join();
        CloseThreadEx(thread);
        EXPECT_FALSE(thread.isRunning());
        EXPECT_EQ(WaitForSingleObjectEx(thread, INFINITE_EX), -1);
    }
}

TEST(SdkThreadTest, UnjoinedThreadsAreDetached)
{
    std::atomic<int> count{0};
    for (int i = 0; i < 50; ++i) {
        COSThread thread;
        ASSERT_EQ(CreateThreadEx(thread, 0, countRoutine, &count, 0, nullptr), 0);
        if (i % 2 == 0) {
            CloseThreadEx(thread);
        }
        // The destructor detaches the other half.
    }
    COSThread last;
    ASSERT_EQ(CreateThreadEx(last, 0, countRoutine, &count, 0, nullptr), 0);
    EXPECT_EQ(WaitForSingleObjectEx(last, INFINITE_EX), 0);
    for (int i = 0; i < 500 && count.load() < 51; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(count.load(), 51);
}

TEST(SdkLockTest, ReadWriteMutexPrefersReadersAndExcludesWriters)
{
    QXTools::CReadWriteMutex rw;
    std::atomic<bool> writerIn{false};
    {
        QXTools::CReadWriteMutexLock r1(rw, false, true, true);
        QXTools::CReadWriteMutexLock r2(rw, false, true, true);  // a second reader enters at once
        std::thread writer([&] {
            QXTools::CReadWriteMutexLock w(rw, true, true, true);
            writerIn = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writerIn.load());
        r1.Unlock();
        r1.Unlock();  // holds nothing: does nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(writerIn.load());
        r2.Unlock();
        writer.join();
        EXPECT_TRUE(writerIn.load());
    }
    // The last reader may be another thread than the first.
    rw.Read();
    std::thread other([&] { rw.UnRead(); });
    other.join();
    rw.Write();
    rw.UnWrite();

    QXMutex recursive;
    EXPECT_EQ(recursive.Lock(), 0);
    EXPECT_EQ(recursive.Lock(), 0);
    EXPECT_EQ(recursive.UnLock(), 0);
    EXPECT_EQ(recursive.UnLock(), 0);
}

TEST(SdkCounterTest, InterlockedCountersAreExactUnderContention)
{
    atomic_t counter;
    InterlockedSetEx(&counter, 10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                InterlockedIncrementEx(&counter);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(InterlockedDecrementEx(&counter), 4009);
}

TEST(SdkStringTest, CaseInsensitiveCompareAndUpper)
{
    EXPECT_EQ(_stricmp("CrossLine", "crossLINE"), 0);
    EXPECT_LT(_stricmp("a", "B"), 0);
    EXPECT_GT(_stricmp("b", "A"), 0);
    EXPECT_LT(_stricmp("abc", "abcd"), 0);
    EXPECT_LT(_stricmp(nullptr, "a"), 0);
    EXPECT_EQ(_stricmp(nullptr, nullptr), 0);
    char text[] = "abc-XYZ_\xe4q";
    EXPECT_STREQ(_strupr(text), "ABC-XYZ_\xe4Q");
}

TEST(SdkStringTest, ReverseItoaAndRfind)
{
    char empty[1] = {'\0'};
    EXPECT_STREQ(_strrev(empty), "");
    EXPECT_STREQ(_strrev(nullptr), "");
    char odd[] = "abcde";
    EXPECT_STREQ(_strrev(odd), "edcba");

    char buf[40];
    EXPECT_STREQ(itoa(0, buf, 10), "0");
    EXPECT_STREQ(itoa(2147483647, buf, 10), "2147483647");
    EXPECT_STREQ(itoa(255, buf, 16), "ff");
    EXPECT_STREQ(itoa(5, buf, 2), "101");

    const char* text = "a.b.c";
    EXPECT_EQ(__rfind(text, "."), text + 3);
    EXPECT_EQ(__rfind(text, ""), nullptr);
    EXPECT_EQ(__rfind(static_cast<const char*>(nullptr), "."), nullptr);
    EXPECT_EQ(__rfind(text, "x"), nullptr);
    const char* run = "aaa";
    EXPECT_EQ(__rfind(run, "aa"), run);  // matches do not overlap
}

TEST(SdkStringTest, SnprintfAndByteOrder)
{
    char buf[6];
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%d-%s", 12, "abcdef"), 9);
    EXPECT_STREQ(buf, "12-ab");
    uint32_t v = 0x11223344;
    unsigned char out[4];
    INT_BigToLittle(&v, out);
    EXPECT_EQ(out[0], 0x44);
    EXPECT_EQ(out[1], 0x33);
    EXPECT_EQ(out[2], 0x22);
    EXPECT_EQ(out[3], 0x11);
}

TEST(SdkLibraryTest, LoadsAndResolvesSymbols)
{
    void* lib = LoadLibraryEx("libm.so.6");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(GetProcAddressEx(lib, "cos"), nullptr);
    EXPECT_EQ(GetProcAddressEx(lib, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(FreeLibraryEx(lib), 1);
    EXPECT_EQ(LoadLibraryEx("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(FreeLibraryEx(nullptr), 0);
}

// Inputs that would crash or mislead: a negative buffer size, null texts, a
// null thread routine, a null library path or handle.
TEST(SdkBaseTest, UnsafeInputsAreRefused)
{
    CAutoBuffer buffer;
    EXPECT_EQ(buffer.CopyBuf(-1, "abc"), 0);
    EXPECT_EQ(buffer.BufferSize(), 0);
    EXPECT_EQ(buffer.GetBuf(), nullptr);
    EXPECT_EQ(buffer.SetBuf(-3, new char[4]), 0);
    EXPECT_EQ(buffer.BufferSize(), 0);
    EXPECT_EQ(buffer.GetBuf(), nullptr);

    EXPECT_LT(_stricmp(nullptr, "a"), 0);
    EXPECT_GT(_stricmp("a", nullptr), 0);
    EXPECT_EQ(_stricmp(nullptr, nullptr), 0);

    COSThread thread;
    EXPECT_EQ(CreateThreadEx(thread, 0, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_FALSE(thread.isRunning());

    EXPECT_EQ(LoadLibraryEx(nullptr), nullptr);
    EXPECT_EQ(GetProcAddressEx(nullptr, "malloc"), nullptr);
}

}  // namespace

/*
 * Puts Win32-style locks, events, threads and library loading on top of pthreads, POSIX semaphores
 * and dlopen. An event is a counting semaphore built from a mutex and a condition: setting it adds
 * a unit, a wait takes one, and a wait on a manual-reset event puts the unit back. A thread object
 * passes its routine through a small heap record to a trampoline, and m_started tells whether the
 * handle still has to be joined or detached, which may happen only once. Setting, resetting or
 * waiting on an event that was not created changes nothing and returns the failure code.
 */
#include "netsdk/transport/platform/SdkBase.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/times.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// QXMutex

QXMutex::QXMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Without the recursive type, a second Lock by the owning thread would not be allowed. The
    // attribute object is needed only during the init call, so it is destroyed right after.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

QXMutex::~QXMutex() { pthread_mutex_destroy(&m_mutex); }

int QXMutex::Lock() { return pthread_mutex_lock(&m_mutex); }

int QXMutex::UnLock() { return pthread_mutex_unlock(&m_mutex); }

namespace QXTools {

// ---------------------------------------------------------------------------
// Mutex

Mutex::Mutex() { pthread_mutex_init(&m_mutex, nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

// The owning thread must not lock it again before Unlock: the mutex has the default type, which
// does not count nested locks.
void Mutex::Lock(bool) { pthread_mutex_lock(&m_mutex); }

void Mutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

// ---------------------------------------------------------------------------
// CReadWriteMutex

CReadWriteMutex::CReadWriteMutex() { sem_init(&m_writerGate, 0, 1); }

CReadWriteMutex::~CReadWriteMutex() { sem_destroy(&m_writerGate); }

static void takeGate(sem_t* gate)
{
    // A signal handler can interrupt sem_wait before the gate is taken. Without the retry on EINTR
    // the caller would go on as if it held the gate.
    while (sem_wait(gate) != 0 && errno == EINTR) {
    }
}

// The first reader may wait for the gate while it holds m_countGuard. Later readers then queue on
// the guard and get in after the first one. This cannot deadlock with a writer, because Write and
// UnWrite do not touch the guard.
void CReadWriteMutex::Read(bool)
{
    m_countGuard.Lock();
    if (m_readers++ == 0) {
        takeGate(&m_writerGate);
    }
    m_countGuard.Unlock();
}

void CReadWriteMutex::UnRead()
{
    m_countGuard.Lock();
    // The test sees the count before the decrement. With two readers the first to leave sees 2 and
    // keeps the gate closed; the second sees 1 and opens it to a writer.
    if (m_readers-- == 1) {
        sem_post(&m_writerGate);
    }
    m_countGuard.Unlock();
}

// A thread that already holds the lock, for reading or writing, must not call this: it would wait
// for a gate that it has to release itself.
void CReadWriteMutex::Write(bool) { takeGate(&m_writerGate); }

void CReadWriteMutex::UnWrite() { sem_post(&m_writerGate); }

// ---------------------------------------------------------------------------
// CReadWriteMutexLock

CReadWriteMutexLock::CReadWriteMutexLock(CReadWriteMutex& mutex, bool write, bool lockNow, bool flag)
    : m_mutex(mutex), m_write(write), m_held(lockNow)
{
    if (lockNow) {
        if (write) {
            m_mutex.Write(flag);
        } else {
            m_mutex.Read(flag);
        }
    }
}

// Releases in the mode last recorded in m_write, and only if the lock is held, so an earlier
// Unlock is not repeated.
CReadWriteMutexLock::~CReadWriteMutexLock()
{
    if (m_held) {
        if (m_write) {
            m_mutex.UnWrite();
        } else {
            m_mutex.UnRead();
        }
        m_held = false;
    }
}

// Records the mode so that Unlock and the destructor call the matching release. Call it only while
// nothing is held: m_held is a flag, not a count, so a later Unlock gives back one lock.
void CReadWriteMutexLock::Lock(bool write)
{
    m_write = write;
    if (write) {
        m_mutex.Write(true);
    } else {
        m_mutex.Read(true);
    }
    m_held = true;
}

void CReadWriteMutexLock::Lock() { Lock(m_write); }

void CReadWriteMutexLock::Unlock()
{
    if (!m_held) {
        return;
    }
    if (m_write) {
        m_mutex.UnWrite();
    } else {
        m_mutex.UnRead();
    }
    m_held = false;
}

// ---------------------------------------------------------------------------
// AtomicCount

AtomicCount::AtomicCount() : m_atomic(new atomic_t) {}

AtomicCount::~AtomicCount() { delete m_atomic; }

bool AtomicCount::ref()
{
    m_atomic->mutex.Lock();
    // The new value is copied while the mutex is held. Reading it after the unlock could return a
    // change made by another thread.
    int v = ++m_atomic->value;
    m_atomic->mutex.Unlock();
    return v > 0;
}

// With two holders the first call brings 2 to 1 and returns false, the second brings 1 to 0 and
// returns true. The caller that gets true is the one that deletes the object.
bool AtomicCount::deref()
{
    m_atomic->mutex.Lock();
    int v = --m_atomic->value;
    m_atomic->mutex.Unlock();
    return v <= 0;
}

int AtomicCount::value() const
{
    m_atomic->mutex.Lock();
    int v = m_atomic->value;
    m_atomic->mutex.Unlock();
    return v;
}

}  // namespace QXTools

// ---------------------------------------------------------------------------
// CAutoBuffer

CAutoBuffer::~CAutoBuffer() { freeBuf(); }

// Leaves the object empty, so a second call, or the destructor after it, deletes a null pointer,
// which does nothing.
void CAutoBuffer::freeBuf()
{
    delete[] m_buf;
    m_buf = nullptr;
    m_size = 0;
}

// The new object has a reference count of 0. Whenever null is returned, src still belongs to the
// caller, even with copy false; ownership passes only when SetBuf accepts the array.
CAutoBuffer* CAutoBuffer::CreateBuffer(int len, char* src, bool copy)
{
    if (len <= 0) {
        return nullptr;
    }
    CAutoBuffer* buffer = new (std::nothrow) CAutoBuffer;
    if (buffer == nullptr) {
        return nullptr;
    }
    int ok = copy ? buffer->CopyBuf(len, src) : buffer->SetBuf(len, src);
    if (ok != 1) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

// Returns 1, or 0 on failure. The old array is freed first, so it is gone even when the call
// fails, and src must not point into it.
int CAutoBuffer::CopyBuf(int len, const char* src)
{
    freeBuf();
    if (len < 0) {
        // A negative size would make the allocation huge and the buffer
        // report memory it does not hold.
        return 0;
    }
    // The size is widened before 1 is added, so the largest int does not overflow. A len of 0
    // still gets one byte, for the terminator.
    char* buf = new (std::nothrow) char[static_cast<std::size_t>(len) + 1];
    if (buf == nullptr) {
        return 0;
    }
    if (src != nullptr) {
        std::memcpy(buf, src, static_cast<std::size_t>(len));
    } else {
        // No source: the buffer holds zeros rather than leftovers.
        std::memset(buf, 0, static_cast<std::size_t>(len));
    }
    buf[len] = '\0';
    m_buf = buf;
    m_size = len;
    return 1;
}

// Takes over data, which must come from new[] because freeBuf uses delete[]. The caller must not
// free it afterwards, not even when a negative len makes the call return 0.
int CAutoBuffer::SetBuf(int len, char* data)
{
    freeBuf();
    if (len < 0) {
        // A negative size would be reported by BufferSize: the array is
        // freed and nothing is held.
        delete[] data;
        return 0;
    }
    if (data != nullptr) {
        m_buf = data;
        m_size = len;
        return 1;
    }
    // The trailing parentheses zero the array. A len of 0 still allocates one byte, so GetBuf is
    // not null while BufferSize is 0. Unlike CopyBuf, no terminator is added after len bytes.
    char* buf = new (std::nothrow) char[len > 0 ? static_cast<std::size_t>(len) : 1]();
    if (buf == nullptr) {
        return 0;
    }
    m_buf = buf;
    m_size = len;
    return 1;
}

// ---------------------------------------------------------------------------
// Timed waits

namespace {

// The absolute time on `clock` timeoutMs milliseconds from now.
timespec deadlineAfter(clockid_t clock, unsigned timeoutMs)
{
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // The nanosecond part must stay below one second, or the timed wait rejects the deadline.
    // Example: 2500 ms from 10.7 s gives 12 s and 1,200,000,000 ns, which is carried to 13 s and
    // 200,000,000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

// ---------------------------------------------------------------------------
// COSEvent

namespace {

bool semInit(COSEvent::Semaphore& sem, unsigned value)
{
    if (pthread_mutex_init(&sem.mutex, nullptr) != 0) {
        return false;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // The condition must use the same clock as the deadline computed in semWait. The monotonic
    // clock also keeps a change of the system time from stretching or cutting a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&sem.cond, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        pthread_mutex_destroy(&sem.mutex);
        return false;
    }
    sem.value = value;
    return true;
}

void semDestroy(COSEvent::Semaphore& sem)
{
    pthread_cond_destroy(&sem.cond);
    pthread_mutex_destroy(&sem.mutex);
}

void semPost(COSEvent::Semaphore& sem)
{
    // The value changes under the mutex, so a waiter that has just seen 0 is already asleep on the
    // condition when the signal is sent and cannot miss it. One unit wakes one waiter.
    pthread_mutex_lock(&sem.mutex);
    ++sem.value;
    pthread_cond_signal(&sem.cond);
    pthread_mutex_unlock(&sem.mutex);
}

bool semTryWait(COSEvent::Semaphore& sem)
{
    pthread_mutex_lock(&sem.mutex);
    bool taken = sem.value > 0;
    if (taken) {
        --sem.value;
    }
    pthread_mutex_unlock(&sem.mutex);
    return taken;
}

// Waits for a unit; timeoutMs INFINITE_EX waits without limit. True when taken.
bool semWait(COSEvent::Semaphore& sem, unsigned timeoutMs)
{
    timespec deadline{};
    if (timeoutMs != INFINITE_EX) {
        // The deadline is fixed once, before the loop, so wake-ups that bring no unit do not
        // lengthen the total wait.
        deadline = deadlineAfter(CLOCK_MONOTONIC, timeoutMs);
    }
    pthread_mutex_lock(&sem.mutex);
    // A wake-up does not prove that a unit is there: it may be spurious, or another thread may
    // have taken the unit first. The value is therefore tested again each time.
    while (sem.value == 0) {
        if (timeoutMs == INFINITE_EX) {
            pthread_cond_wait(&sem.cond, &sem.mutex);
        } else if (pthread_cond_timedwait(&sem.cond, &sem.mutex, &deadline) == ETIMEDOUT) {
            break;
        }
    }
    // The value decides, not the time-out: a unit that was posted just as the time ran out is
    // still taken.
    bool taken = sem.value > 0;
    if (taken) {
        --sem.value;
    }
    pthread_mutex_unlock(&sem.mutex);
    return taken;
}

}  // namespace

COSEvent::~COSEvent() { close(); }

// No thread may still be waiting on the event, because its mutex and condition are destroyed here.
// m_created keeps a second close from destroying them again.
void COSEvent::close()
{
    if (m_created) {
        semDestroy(m_sem);
        __atomic_store_n(&m_signalCount, -1, __ATOMIC_SEQ_CST);
        m_created = false;
    }
}

int CreateEventEx(COSEvent& event, bool manualReset, bool initialState)
{
    // An event in use is torn down first, since initialising a live mutex and condition again is
    // undefined behaviour.
    event.close();
    if (!semInit(event.m_sem, initialState ? 1 : 0)) {
        event.m_created = false;
        return -1;
    }
    __atomic_store_n(&event.m_signalCount, initialState ? 1 : 0, __ATOMIC_SEQ_CST);
    event.m_created = true;
    event.m_manualReset = manualReset;
    return 0;
}

int SetEventEx(COSEvent& event)
{
    if (!event.m_created) {
        return 0;
    }
    semPost(event.m_sem);
    __atomic_add_fetch(&event.m_signalCount, 1, __ATOMIC_SEQ_CST);
    return 1;
}

int ResetEventEx(COSEvent& event)
{
    if (!event.m_created) {
        return 0;
    }
    // Takes units without blocking. With three pending signals the count goes 3, 2, 1, 0 and the
    // loop ends at 0; it also ends as soon as no unit can be taken.
    for (;;) {
        if (!semTryWait(event.m_sem)) {
            break;
        }
        if (__atomic_sub_fetch(&event.m_signalCount, 1, __ATOMIC_SEQ_CST) <= 0) {
            break;
        }
    }
    return 1;
}

int WaitForSingleObjectEx(COSEvent& event, unsigned timeoutMs)
{
    if (!event.m_created) {
        return -1;
    }
    bool taken;
    if (timeoutMs == 0) {
        taken = semTryWait(event.m_sem);
    } else if (timeoutMs == INFINITE_EX) {
        taken = semWait(event.m_sem, INFINITE_EX);
    } else {
        // The wait covers what a poll of one try every 10 ms for timeoutMs / 10
        // tries (at least one) covers: a signal within that many 10 ms steps
        // is taken. A deadline wait takes it as soon as it comes.
        unsigned steps = timeoutMs / 10 > 0 ? timeoutMs / 10 : 1;
        // 25 ms gives 2 steps and waits 20 ms; 7 ms gives 0 steps, raised to 1, and waits 10 ms.
        // The product never exceeds timeoutMs except for values below 10, so it cannot overflow or
        // become INFINITE_EX.
        taken = semWait(event.m_sem, steps * 10);
    }
    if (!taken) {
        return -1;
    }
    __atomic_sub_fetch(&event.m_signalCount, 1, __ATOMIC_SEQ_CST);
    if (event.m_manualReset) {
        // The event stays signalled for every later waiter.
        semPost(event.m_sem);
        __atomic_add_fetch(&event.m_signalCount, 1, __ATOMIC_SEQ_CST);
    }
    return 0;
}

int CloseEventEx(COSEvent& event)
{
    event.close();
    return 1;
}

// ---------------------------------------------------------------------------
// COSThread

namespace {

// Lives on the heap because CreateThreadEx may return before the new thread has read it.
struct ThreadStart {
    unsigned (*routine)(void*);
    void* arg;
};

void* threadTrampoline(void* p)
{
    // The record is copied and freed before the routine runs, so it does not leak if the routine
    // never returns or the thread is cancelled. The result of the routine is dropped.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.routine(start.arg);
    return nullptr;
}

}  // namespace

COSThread::~COSThread()
{
    // The thread may go on running after this object is gone, so whatever its argument points to
    // must live as long as the routine uses it.
    m_running = false;
    detachIfNeeded();
}

// Closing or destroying the object lets the thread go without joining it, as
// a Win32 handle close does; a POSIX thread neither joined nor detached would
// keep its stack for the rest of the process (a leak), so it is detached.
void COSThread::detachIfNeeded()
{
    if (m_started) {
        pthread_detach(m_thread);
        m_started = false;
    }
}

int CreateThreadEx(COSThread& thread, unsigned, unsigned (*routine)(void*), void* arg, unsigned, unsigned*)
{
    if (routine == nullptr) {
        // A thread on a null routine would crash the process at its start.
        thread.m_running = false;
        return -1;
    }
    // A thread object reused for a new thread lets the old one go first.
    thread.detachIfNeeded();
    ThreadStart* start = new (std::nothrow) ThreadStart{routine, arg};
    if (start == nullptr) {
        thread.m_running = false;
        return -1;
    }
    int rc = pthread_create(&thread.m_thread, nullptr, threadTrampoline, start);
    // After a successful create the record belongs to the new thread, which deletes it. Only on
    // failure is it still owned here.
    if (rc != 0) {
        delete start;
        thread.m_running = false;
        return -1;
    }
    // Set after the thread exists, so the routine may already be running while the flag is still
    // false. The flag is not cleared when the routine returns; it means started and not yet
    // closed.
    thread.m_running = true;
    thread.m_started = true;
    return 0;
}

int WaitForSingleObjectEx(COSThread& thread, unsigned)
{
    if (!thread.m_running) {
        return -1;
    }
    // The thread is joined whatever the time given. The running flag stays
    // set, so a later wait comes here again: joining a thread twice is
    // undefined behaviour, so a thread joined by an earlier wait counts as
    // ended at once.
    if (thread.m_started) {
        pthread_join(thread.m_thread, nullptr);
        thread.m_started = false;
    }
    return 0;
}

int CloseThreadEx(COSThread& thread)
{
    thread.m_running = false;
    thread.detachIfNeeded();
    return 1;
}

int TerminateThreadEx(COSThread& thread, unsigned)
{
    // The handle must not be used after a join or detach, so m_started is checked too.
    // Cancellation is only a request: the thread still has to be waited for or closed afterwards.
    if (!thread.m_running || !thread.m_started) {
        return 0;
    }
    return pthread_cancel(thread.m_thread) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Clock and counters

unsigned GetTickCountEx()
{
    // The process-independent tick counter of times() (100 ticks a second)
    // in milliseconds: steps of 10 ms, wrapping at 32 bits.
    tms unused{};
    // Because the value wraps, measure elapsed time as the unsigned difference of two readings.
    // That stays right across one wrap, for spans shorter than 2^32 ms.
    return static_cast<unsigned>(times(&unused)) * 10u;
}

atomic_t::atomic_t() { pthread_mutex_init(&mutex, nullptr); }

atomic_t::~atomic_t() { pthread_mutex_destroy(&mutex); }

// Returns the new value as seen under the lock, so concurrent callers get different results: from
// 0, two increments return 1 and 2.
int InterlockedIncrementEx(atomic_t* counter)
{
    pthread_mutex_lock(&counter->mutex);
    int v = ++counter->value;
    pthread_mutex_unlock(&counter->mutex);
    return v;
}

int InterlockedDecrementEx(atomic_t* counter)
{
    pthread_mutex_lock(&counter->mutex);
    int v = --counter->value;
    pthread_mutex_unlock(&counter->mutex);
    return v;
}

int InterlockedSetEx(atomic_t* counter, int value)
{
    pthread_mutex_lock(&counter->mutex);
    counter->value = value;
    pthread_mutex_unlock(&counter->mutex);
    return value;
}

// ---------------------------------------------------------------------------
// Dynamic libraries

void* LoadLibraryEx(const char* path)
{
    // dlopen of a null path opens the program itself, not a library.
    if (path == nullptr) {
        return nullptr;
    }
    // With RTLD_LAZY functions are bound at their first call, so a missing function may show up
    // only then. Returns null when the library cannot be opened.
    return dlopen(path, RTLD_LAZY);
}

void* GetProcAddressEx(void* lib, const char* name)
{
    // dlsym of a null handle searches every loaded object.
    if (lib == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(lib, name);
}

int FreeLibraryEx(void* lib)
{
    if (lib == nullptr) {
        return 0;
    }
    return dlclose(lib) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// String helpers

static inline unsigned char asciiUpper(unsigned char c)
{
    // Works on byte values and not on the locale, so bytes outside a to z, including those of
    // multi-byte characters, stay as they are.
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

int _stricmp(const char* a, const char* b)
{
    // Copying a null text would crash: a null text sorts first instead.
    if (a == nullptr || b == nullptr) {
        return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned char x = asciiUpper(*p);
        unsigned char y = asciiUpper(*q);
        // Stops at the first difference or at a shared end. "abc" against "ABD" compares C with D
        // and gives -1; equal texts reach the zero byte together and give 0. Bytes are unsigned,
        // so values above 127 sort after ASCII.
        if (x != y || x == 0) {
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
}

char* _strupr(char* s)
{
    if (s == nullptr) {
        return s;
    }
    for (char* p = s; *p != '\0'; ++p) {
        *p = static_cast<char>(asciiUpper(static_cast<unsigned char>(*p)));
    }
    return s;
}

char* _strrev(char* s)
{
    static char empty[1] = {'\0'};
    if (s == nullptr) {
        // The static byte is shared and writable, so it is set to zero again in case an earlier
        // caller changed it.
        empty[0] = '\0';
        return empty;
    }
    std::size_t n = std::strlen(s);
    // Only half the length is walked; going further would swap everything back. In "abcde" a and
    // e, then b and d change places, and c stays. Bytes are reversed, so multi-byte characters do
    // not survive.
    for (std::size_t i = 0; i < n / 2; ++i) {
        char t = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = t;
    }
    return s;
}

char* itoa(int value, char* buf, int radix)
{
    if (buf == nullptr) {
        return buf;
    }
    if (radix < 2 || radix > 36) {
        radix = 10;
    }
    // A negative value is converted as its unsigned 32-bit pattern: -1 in radix 16 gives
    // "ffffffff". The caller's buffer needs up to 33 bytes, for 32 binary digits and the
    // terminator.
    unsigned v = static_cast<unsigned>(value);
    char digits[40];
    int n = 0;
    // Digits come out lowest first and are turned round below. 26 in radix 16 yields a, then 1,
    // and is written as "1a". The test at the end lets the value 0 still produce one digit.
    do {
        unsigned d = v % static_cast<unsigned>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        v /= static_cast<unsigned>(radix);
    } while (v != 0);
    for (int i = 0; i < n; ++i) {
        buf[i] = digits[n - 1 - i];
    }
    buf[n] = '\0';
    return buf;
}

const char* __rfind(const char* str, const char* pattern)
{
    if (str == nullptr || pattern == nullptr || *str == '\0' || *pattern == '\0') {
        return nullptr;
    }
    std::size_t plen = std::strlen(pattern);
    const char* last = nullptr;
    const char* p = std::strstr(str, pattern);
    while (p != nullptr) {
        last = p;
        // Resuming after the whole match skips overlapping ones: for "aa" in "aaa" the result is
        // the match at index 0, not the one at index 1.
        p = std::strstr(p + plen, pattern);
    }
    return last;
}

int _snprintf(char* buf, std::size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Returns the length the full text needs, not the length written. With size 4, "hello" is
    // stored as "hel" and 5 is returned, so a result of size or more means the text was cut.
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

void INT_BigToLittle(const void* src, void* dst)
{
    uint32_t v;
    // Copying into a local first allows src to be unaligned and to be the same memory as dst. The
    // value 0x01020304 is written as 04 03 02 01; on a little-endian host that is the byte order
    // it already had.
    std::memcpy(&v, src, sizeof v);
    unsigned char* out = static_cast<unsigned char*>(dst);
    out[0] = static_cast<unsigned char>(v & 0xFF);
    out[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    out[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    out[3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}

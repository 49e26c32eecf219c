// Base utilities of the network SDK: Win32-style locks, events and threads,
// a millisecond tick counter, mutex-guarded counters, a reference-counted
// byte buffer, dynamic library loading and a few C string helpers with the
// Win32 CRT names. Every module of the SDK is written against these names so
// that it reads the same on every platform. Nothing here logs.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <cstddef>
#include <cstdint>

#ifndef INFINITE_EX
#define INFINITE_EX 0xFFFFFFFFu
#endif

// ---------------------------------------------------------------------------
// Locks

// Recursive mutex: the owning thread may lock it again; each Lock needs its
// UnLock. Both return the POSIX result (0 on success).
class QXMutex {
public:
    QXMutex();
    ~QXMutex();
    QXMutex(const QXMutex&) = delete;
    QXMutex& operator=(const QXMutex&) = delete;

    int Lock();
    int UnLock();

private:
    pthread_mutex_t m_mutex;
};

namespace QXTools {

// Plain (non-recursive) mutex. The flag of Lock has no effect: there is no
// try-lock.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock(bool wait = true);
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

// Scope lock of a Mutex: holds it from construction to destruction.
class CAutoLock {
public:
    explicit CAutoLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CAutoLock() { m_mutex.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    Mutex& m_mutex;
};

// Reader/writer lock that prefers readers: the first reader takes the writer
// gate, the last reader (possibly another thread) releases it. The flags have
// no effect.
class CReadWriteMutex {
public:
    CReadWriteMutex();
    virtual ~CReadWriteMutex();
    CReadWriteMutex(const CReadWriteMutex&) = delete;
    CReadWriteMutex& operator=(const CReadWriteMutex&) = delete;

    virtual void UnRead();
    virtual void Read(bool wait = true);
    virtual void Write(bool wait = true);
    virtual void UnWrite();

private:
    int m_readers = 0;
    Mutex m_countGuard;
    sem_t m_writerGate;  // binary semaphore: any thread may release it
};

// Scoped holder of a CReadWriteMutex in read or write mode.
class CReadWriteMutexLock {
public:
    CReadWriteMutexLock(CReadWriteMutex& mutex, bool write = false, bool lockNow = true, bool flag = true);
    virtual ~CReadWriteMutexLock();
    CReadWriteMutexLock(const CReadWriteMutexLock&) = delete;
    CReadWriteMutexLock& operator=(const CReadWriteMutexLock&) = delete;

    virtual void Lock(bool write);
    virtual void Lock();
    virtual void Unlock();

private:
    CReadWriteMutex& m_mutex;
    bool m_write;
    bool m_held;
};

// ---------------------------------------------------------------------------
// Reference counting

struct atomic_t {
    int value = 0;
    Mutex mutex;
};

class AtomicCount {
public:
    AtomicCount();
    ~AtomicCount();
    AtomicCount(const AtomicCount&) = delete;
    AtomicCount& operator=(const AtomicCount&) = delete;

    // value + 1; true when the new value is greater than 0.
    bool ref();
    // value - 1; true when the new value is 0 or less (the last holder left).
    bool deref();
    int value() const;

private:
    atomic_t* m_atomic;
};

// Base of reference-counted objects. A holder that keeps the object calls
// refCount().ref(); one that lets it go calls refCount().deref() and deletes
// the object when that returns true (release() does both).
class IReferable {
public:
    IReferable() = default;
    virtual ~IReferable() = default;
    IReferable(const IReferable&) = delete;
    IReferable& operator=(const IReferable&) = delete;

    AtomicCount& refCount() { return m_refCount; }
    void addRef() { m_refCount.ref(); }
    // Drops one reference and deletes the object when it was the last.
    void release()
    {
        if (m_refCount.deref()) {
            delete this;
        }
    }

private:
    AtomicCount m_refCount;
};

// Pointer that holds one reference of the object it points to.
class CBaseReferablePtr {
public:
    CBaseReferablePtr() = default;
    explicit CBaseReferablePtr(IReferable* object) { assign(object); }
    CBaseReferablePtr(const CBaseReferablePtr& other) { assign(other.m_object); }
    CBaseReferablePtr& operator=(const CBaseReferablePtr& other)
    {
        assign(other.m_object);
        return *this;
    }
    ~CBaseReferablePtr() { assign(nullptr); }

    // Assigning the object already held does nothing; otherwise the old one
    // is released and the new one (when not null) gets a reference.
    void assign(IReferable* object)
    {
        if (object == m_object) {
            return;
        }
        IReferable* old = m_object;
        m_object = object;
        if (m_object != nullptr) {
            m_object->addRef();
        }
        if (old != nullptr) {
            old->release();
        }
    }
    IReferable* getBase() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    IReferable* m_object = nullptr;
};

template <typename T>
class CReferableObj : public CBaseReferablePtr {
public:
    CReferableObj() = default;
    explicit CReferableObj(T* object) : CBaseReferablePtr(object) {}
    CReferableObj& operator=(T* object)
    {
        assign(object);
        return *this;
    }
    T* get() const { return static_cast<T*>(getBase()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
};

}  // namespace QXTools

// Reference-counted byte array. The array is allocated with new[] and freed
// with delete[]; SetBuf takes ownership of an array made the same way.
class CAutoBuffer : public QXTools::IReferable {
public:
    CAutoBuffer() = default;
    ~CAutoBuffer() override;

    // Null for len <= 0 (or when memory runs out). copy: a copy of len bytes
    // of src (followed by a zero byte that is not counted); otherwise SetBuf.
    // The caller takes the first reference.
    static CAutoBuffer* CreateBuffer(int len, char* src, bool copy);

    int CopyBuf(int len, const char* src);
    int SetBuf(int len, char* data);
    char* GetBuf() const { return m_buf; }
    int BufferSize() const { return m_size; }

private:
    void freeBuf();

    char* m_buf = nullptr;
    int m_size = 0;
};

// ---------------------------------------------------------------------------
// Events and threads

// Counting event: signals are counted, not merged. A manual-reset event stays
// signalled for every waiter until ResetEventEx.
class COSEvent {
public:
    COSEvent() = default;
    virtual ~COSEvent();
    COSEvent(const COSEvent&) = delete;
    COSEvent& operator=(const COSEvent&) = delete;

    // The counting semaphore under the event (mutex, condition on the
    // monotonic clock, value).
    struct Semaphore {
        pthread_mutex_t mutex;
        pthread_cond_t cond;
        unsigned value;
    };

private:
    friend int CreateEventEx(COSEvent&, bool, bool);
    friend int SetEventEx(COSEvent&);
    friend int ResetEventEx(COSEvent&);
    friend int WaitForSingleObjectEx(COSEvent&, unsigned);
    friend int CloseEventEx(COSEvent&);

    void close();

    Semaphore m_sem{};
    int m_signalCount = 0;  // signals believed pending; -1 when closed
    bool m_created = false;
    bool m_manualReset = false;
};

// A thread started by CreateThreadEx. A wait joins it; a thread that nobody
// joined is detached by CloseThreadEx or by the destructor, so its resources
// are never leaked.
class COSThread {
public:
    COSThread() = default;
    virtual ~COSThread();
    COSThread(const COSThread&) = delete;
    COSThread& operator=(const COSThread&) = delete;

    bool isRunning() const { return m_running; }

private:
    friend int CreateThreadEx(COSThread&, unsigned, unsigned (*)(void*), void*, unsigned, unsigned*);
    friend int WaitForSingleObjectEx(COSThread&, unsigned);
    friend int CloseThreadEx(COSThread&);
    friend int TerminateThreadEx(COSThread&, unsigned);

    void detachIfNeeded();

    pthread_t m_thread{};
    bool m_running = false;
    bool m_started = false;  // m_thread is a thread not yet joined or detached
};

// Creates the event with one pending signal when initialState is true.
// Returns 0, or -1 on failure. Creating an event twice closes the first one.
int CreateEventEx(COSEvent& event, bool manualReset, bool initialState);
// Signals once. 1, or 0 when the event is not created.
int SetEventEx(COSEvent& event);
// Takes every pending signal. 1, or 0 when the event is not created.
int ResetEventEx(COSEvent& event);
// Waits for a signal: timeoutMs INFINITE_EX waits without limit, 0 tries once,
// anything else waits for timeoutMs / 10 steps of 10 ms (at least one). 0 when
// a signal was taken, -1 (0xFFFFFFFF) on time-out or when the event is not
// created.
int WaitForSingleObjectEx(COSEvent& event, unsigned timeoutMs);
int CloseEventEx(COSEvent& event);

// Starts routine(arg) on a new thread; priority, flags and threadId are not
// used. 0, or -1 when the thread could not start.
int CreateThreadEx(COSThread& thread, unsigned priority, unsigned (*routine)(void*), void* arg,
                   unsigned flags, unsigned* threadId);
// Joins the thread without limit, whatever the time given, and returns 0; -1
// when it is not running. The running flag stays set.
int WaitForSingleObjectEx(COSThread& thread, unsigned timeoutMs);
// Clears the running flag; a thread that was not joined is detached.
int CloseThreadEx(COSThread& thread);
// Requests cancellation. 1 when the request succeeded, else 0.
int TerminateThreadEx(COSThread& thread, unsigned exitCode);

// ---------------------------------------------------------------------------
// Clock and counters

// Milliseconds from the tick counter of times() (ticks x 10, so steps of
// 10 ms), as an unsigned 32-bit value that wraps.
unsigned GetTickCountEx();

// Counter outside the QXTools namespace: a value and the mutex that guards it.
struct atomic_t {
    atomic_t();
    ~atomic_t();
    atomic_t(const atomic_t&) = delete;
    atomic_t& operator=(const atomic_t&) = delete;

    int value = 0;
    pthread_mutex_t mutex;
};

int InterlockedIncrementEx(atomic_t* counter);
int InterlockedDecrementEx(atomic_t* counter);
int InterlockedSetEx(atomic_t* counter, int value);

// ---------------------------------------------------------------------------
// Dynamic libraries

void* LoadLibraryEx(const char* path);
void* GetProcAddressEx(void* lib, const char* name);
int FreeLibraryEx(void* lib);

// ---------------------------------------------------------------------------
// String helpers (zero-terminated byte strings)

// Case-insensitive (ASCII) comparison: negative, 0 or positive as strcmp of
// the upper-cased strings. A null string sorts before every other string.
int _stricmp(const char* a, const char* b);
// In place: ASCII lower-case letters become upper-case. Returns s.
char* _strupr(char* s);
// Reverses s in place and returns it; a null s gives an empty string.
char* _strrev(char* s);
// Digits of value in radix (2 to 36; other radixes are taken as 10), most
// significant first, lower-case letters above 9, no sign. Returns buf.
char* itoa(int value, char* buf, int radix);
// The last non-overlapping match of pattern in str (searching from the start
// and resuming after each match). Null for null or empty arguments or no match.
const char* __rfind(const char* str, const char* pattern);
inline char* __rfind(char* str, const char* pattern)
{
    return const_cast<char*>(__rfind(static_cast<const char*>(str), pattern));
}
int _snprintf(char* buf, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Writes the host-order 32-bit value at src to dst, least significant byte first.
void INT_BigToLittle(const void* src, void* dst);

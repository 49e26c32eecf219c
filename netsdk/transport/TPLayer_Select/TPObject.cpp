#include "netsdk/transport/TPLayer_Select/TPObject.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "netsdk/transport/platform/LogManager.h"

#define TP_LOG(level, code, ...) SDK_LOG("TPObject", level, code, __VA_ARGS__)

namespace NET_TOOL {

// One poll thread.
//
// Locks: the record lock (a binary gate, taken in write mode only) is held by
// the thread while it gathers and while it processes, and by a removal from
// another thread, so that once DelSocketFromThread returns the driver is never
// called again. Registration does not take it: a new driver goes to the
// pending list (guarded by its own small mutex) and the thread moves it into
// its list at its next cycle. So no thread ever holds two record locks, and a
// registration made from inside a callback cannot deadlock with another poll
// thread doing the same.
struct __TP_POLL_THREAD {
    std::atomic<bool> changed{false};
    int wakePipe[2] = {-1, -1};
    COSThread thread;
    std::vector<IIODriver*> drivers;  // null entries are removed after the pass
    QXTools::CReadWriteMutex lock;
    unsigned capacity = 0;
    std::vector<pollfd> fds;

    std::mutex pendingMutex;
    std::vector<IIODriver*> pending;
    std::atomic<int> load{0};  // drivers + pending, for choosing a thread
    std::atomic<uint64_t> wakeups{0};  // returns from poll, for diagnostics
    bool compact = false;
};

struct __TP_ENGINE {
    COSEvent stopEvent;
    std::atomic<bool> stopping{false};
    int threadCount = 0;
    std::unique_ptr<__TP_POLL_THREAD[]> threads;
    atomic_t portCounter;
    atomic_t clientCounter;
};

namespace {

struct ThreadStart {
    int index;
    __TP_ENGINE* engine;
};

// The record whose lock the current thread holds while gathering or
// processing (set on poll threads only).
thread_local __TP_POLL_THREAD* tls_heldRecord = nullptr;

void wakeThread(__TP_POLL_THREAD& rec)
{
    if (rec.wakePipe[1] >= 0) {
        char c = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t n = ::write(rec.wakePipe[1], &c, 1);
    }
}

// Holds the record lock unless the calling thread holds it already.
class RecordGuard {
public:
    explicit RecordGuard(__TP_POLL_THREAD& rec) : m_rec(rec), m_take(tls_heldRecord != &rec)
    {
        if (m_take) m_rec.lock.Write(true);
    }
    ~RecordGuard()
    {
        if (m_take) m_rec.lock.UnWrite();
    }
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;

private:
    __TP_POLL_THREAD& m_rec;
    bool m_take;
};

void closeThreadRecord(__TP_POLL_THREAD& rec)
{
    for (int& fd : rec.wakePipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    rec.fds.clear();
    rec.fds.shrink_to_fit();
    rec.capacity = 0;
}

}  // namespace

unsigned TP_RoutineThread(void* start)
{
    ThreadStart args = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    __TP_ENGINE* engine = args.engine;
    __TP_POLL_THREAD& rec = engine->threads[args.index];
    fd_set readSet;
    fd_set writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    unsigned count = 1;
    rec.fds[0] = pollfd{rec.wakePipe[0], POLLIN, 0};

    while (!engine->stopping.load()) {
        {
            RecordGuard guard(rec);
            tls_heldRecord = &rec;
            if (rec.changed.exchange(false)) {
                {
                    std::lock_guard<std::mutex> pl(rec.pendingMutex);
                    rec.drivers.insert(rec.drivers.end(), rec.pending.begin(), rec.pending.end());
                    rec.pending.clear();
                }
                if (rec.compact) {
                    rec.drivers.erase(std::remove(rec.drivers.begin(), rec.drivers.end(), nullptr),
                                      rec.drivers.end());
                    rec.compact = false;
                }
                if (rec.drivers.size() + 1 > rec.capacity) {
                    rec.capacity = static_cast<unsigned>(rec.drivers.size() + 1);
                    rec.fds.resize(rec.capacity);
                }
                std::fill(rec.fds.begin(), rec.fds.end(), pollfd{});
                rec.fds[0] = pollfd{rec.wakePipe[0], POLLIN, 0};
                count = 1;
                for (IIODriver* d : rec.drivers) {
                    if (d != nullptr) d->GatherSocket(rec.fds.data(), count);
                }
            }
            tls_heldRecord = nullptr;
        }

        int r = ::poll(rec.fds.data(), count, 3000);
        rec.wakeups.fetch_add(1, std::memory_order_relaxed);
        if (r < 0) {
            if (errno != EINTR) {
                std::printf("poll return %d (0:timeout -1:error)! max =%d\n", r, static_cast<int>(count));
                ::usleep(10000);
            }
            continue;
        }
        if (r == 0) continue;
        bool socketEvents = r > 1 || rec.fds[0].revents == 0;
        if (rec.fds[0].revents != 0) {
            char drain[64];
            while (::read(rec.wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (!socketEvents) continue;

        // No pause after a pass: poll blocks until a socket has something to
        // do (write readiness is asked for only while rows wait), so a quiet
        // thread sleeps in poll. A driver that cannot make progress on its
        // events (an accept failing for lack of descriptors) reports 2, and
        // the thread then pauses 10 ms instead of spinning on it.
        bool stalled = false;
        {
            RecordGuard guard(rec);
            tls_heldRecord = &rec;
            // Index loop: a callback may register (appends to the pending
            // list) or remove (nulls an entry) drivers of this thread.
            for (std::size_t i = 0; i < rec.drivers.size(); ++i) {
                IIODriver* d = rec.drivers[i];
                if (d != nullptr && d->ProcessSocket(readSet, writeSet, args.index) == 2) stalled = true;
            }
            tls_heldRecord = nullptr;
        }
        if (stalled) ::usleep(10000);
    }
    return 0;
}

TPObject::TPObject(long engine)
    : m_engineHandle(engine), m_engine(reinterpret_cast<__TP_ENGINE*>(engine))
{
}

TPObject::~TPObject() = default;

long TPObject::Startup(int threads)
{
    auto* engine = new (std::nothrow) __TP_ENGINE;
    if (engine == nullptr) return 0;
    if (CreateEventEx(engine->stopEvent, true, false) != 0) {
        delete engine;
        return 0;
    }
    InterlockedSetEx(&engine->portCounter, 9999);
    InterlockedSetEx(&engine->clientCounter, 0);
    int n = threads;
    if (n <= 0) {
        long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        n = cpus > 0 ? static_cast<int>(cpus) : 1;
    }
    engine->threads.reset(new (std::nothrow) __TP_POLL_THREAD[n]);
    if (!engine->threads) {
        CloseEventEx(engine->stopEvent);
        delete engine;
        return 0;
    }
    engine->threadCount = n;
    int started = 0;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        __TP_POLL_THREAD& rec = engine->threads[i];
        rec.capacity = 4096;
        rec.fds.assign(rec.capacity, pollfd{});
        if (::pipe2(rec.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            rec.wakePipe[0] = rec.wakePipe[1] = -1;
            closeThreadRecord(rec);
            ok = false;
            break;
        }
        auto* start = new (std::nothrow) ThreadStart{i, engine};
        if (start == nullptr || CreateThreadEx(rec.thread, 0, TP_RoutineThread, start, 0, nullptr) != 0) {
            delete start;
            closeThreadRecord(rec);
            ok = false;
            break;
        }
        ++started;
    }
    if (!ok) {
        engine->stopping = true;
        SetEventEx(engine->stopEvent);
        for (int i = 0; i < started; ++i) {
            __TP_POLL_THREAD& rec = engine->threads[i];
            wakeThread(rec);
            WaitForSingleObjectEx(rec.thread, INFINITE_EX);
            CloseThreadEx(rec.thread);
            closeThreadRecord(rec);
        }
        CloseEventEx(engine->stopEvent);
        delete engine;
        return 0;
    }
    return reinterpret_cast<long>(engine);
}

long TPObject::Cleanup(long handle)
{
    auto* engine = reinterpret_cast<__TP_ENGINE*>(handle);
    if (engine == nullptr) return 0;
    engine->stopping = true;
    for (int i = 0; i < engine->threadCount; ++i) {
        SetEventEx(engine->stopEvent);
        wakeThread(engine->threads[i]);
    }
    for (int i = 0; i < engine->threadCount; ++i) {
        __TP_POLL_THREAD& rec = engine->threads[i];
        WaitForSingleObjectEx(rec.thread, INFINITE_EX);
        CloseThreadEx(rec.thread);
        closeThreadRecord(rec);
    }
    CloseEventEx(engine->stopEvent);
    delete engine;
    return 0;
}

int TPObject::ThreadCount(long handle)
{
    auto* engine = reinterpret_cast<__TP_ENGINE*>(handle);
    return engine == nullptr ? 0 : engine->threadCount;
}

int TPObject::DriverCount(long handle, int threadIndex)
{
    auto* engine = reinterpret_cast<__TP_ENGINE*>(handle);
    if (engine == nullptr || threadIndex < 0 || threadIndex >= engine->threadCount) return 0;
    return engine->threads[threadIndex].load.load();
}

bool TPObject::InOwnPollPass() const
{
    return m_engine != nullptr && m_threadIndex >= 0 && m_threadIndex < m_engine->threadCount &&
           tls_heldRecord == &m_engine->threads[m_threadIndex];
}

uint64_t TPObject::Wakeups(long handle, int threadIndex)
{
    auto* engine = reinterpret_cast<__TP_ENGINE*>(handle);
    if (engine == nullptr || threadIndex < 0 || threadIndex >= engine->threadCount) return 0;
    return engine->threads[threadIndex].wakeups.load();
}

int TPObject::Create(__TP_SOCK_TYPE type)
{
    if (m_fd != -1 || ReflushAddrInfo() == -1) return -1;
    int fd = -1;
    if (type == TP_SOCK_UDP) {
        fd = ::socket(m_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    } else if (type == TP_SOCK_TCP) {
        fd = ::socket(m_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    }
    if (fd == -1) return -1;
    m_fd = fd;
    auto fail = [this] {
        ::close(m_fd);
        m_fd = -1;
        return -1;
    };

    // No SO_LINGER {on, 0}: a close sends what the kernel still holds and
    // ends with FIN instead of resetting the connection; a reset dropped the
    // last requests still queued, such as the logout, before the device saw
    // them.
    // A plain UDP socket takes no SO_REUSEADDR (m_reuseAddr): on this
    // platform a second socket could then bind the same engine port and take
    // the other one's datagrams, where a taken port must make the bind fail
    // and the next port be tried.
    int one = 1;
    if (m_reuseAddr) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = m_bindAnyAddr ? htonl(INADDR_ANY) : m_localAddr;
    if (m_localPort != 0) {
        local.sin_port = m_localPort;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail();
    } else if (type == TP_SOCK_UDP) {
        // An automatic port from the engine's counter, on the given local
        // address or, without one, on every address of the host: the first
        // address of the host's name may be one the device does not send to
        // (a loopback name entry, another interface), and its datagrams were
        // then lost.
        bool bound = false;
        for (int tries = 0; tries < 10000 && !bound; ++tries) {
            int port = GetNewPort();
            local.sin_port = htons(static_cast<uint16_t>(port));
            m_localPort = local.sin_port;
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        }
        if (!bound) {
            m_localPort = 0;
            return fail();
        }
    }

    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return fail();
    if (m_recvBufSize > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &m_recvBufSize, sizeof m_recvBufSize);
    if (m_sendBufSize > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &m_sendBufSize, sizeof m_sendBufSize);
    // Linux has no SO_NOSIGPIPE: every send passes MSG_NOSIGNAL instead.
    return 0;
}

int TPObject::ReflushAddrInfo()
{
    if (m_host[0] == '\0') return 0;
    addrinfo hints{};
    // Every bind of this transport is IPv4, so the remote address is too.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (::getaddrinfo(m_host, m_portText[0] != '\0' ? m_portText : nullptr, &hints, &result) != 0 ||
        result == nullptr) {
        return 0;
    }
    int rc = 0;
    if (result->ai_addrlen > sizeof m_addr) {
        TP_LOG(SDKLOG_ERROR, 0, "Get Addrlen is [%d] bigger than 64", static_cast<int>(result->ai_addrlen));
        rc = -1;
    } else {
        m_family = result->ai_family;
        m_addrLen = static_cast<uint32_t>(result->ai_addrlen);
        std::memset(m_addr, 0, sizeof m_addr);
        std::memcpy(m_addr, result->ai_addr, result->ai_addrlen);
    }
    ::freeaddrinfo(result);
    return rc;
}

int TPObject::AddSocketToThread(unsigned int fd, IIODriver* driver, bool /*locked*/, int /*lockedIndex*/)
{
    if (m_engine == nullptr || static_cast<int>(fd) == -1 || driver == nullptr) return -1;
    int best = 0;
    int bestLoad = m_engine->threads[0].load.load();
    for (int i = 1; i < m_engine->threadCount; ++i) {
        int l = m_engine->threads[i].load.load();
        if (l < bestLoad) {
            best = i;
            bestLoad = l;
        }
    }
    __TP_POLL_THREAD& rec = m_engine->threads[best];
    m_threadIndex = best;
    {
        std::lock_guard<std::mutex> pl(rec.pendingMutex);
        rec.pending.push_back(driver);
    }
    rec.load.fetch_add(1);
    rec.changed = true;
    wakeThread(rec);
    return 0;
}

int TPObject::DelSocketFromThread(unsigned int fd, IIODriver* driver)
{
    if (m_engine != nullptr && driver != nullptr && m_threadIndex >= 0 && m_threadIndex < m_engine->threadCount) {
        __TP_POLL_THREAD& rec = m_engine->threads[m_threadIndex];
        int removed = 0;
        {
            RecordGuard guard(rec);
            bool inPass = tls_heldRecord == &rec;
            for (auto it = rec.drivers.begin(); it != rec.drivers.end();) {
                if (*it == driver) {
                    ++removed;
                    if (inPass) {
                        *it = nullptr;  // the running pass skips it; compacted at the next gather
                        rec.compact = true;
                        ++it;
                    } else {
                        it = rec.drivers.erase(it);
                    }
                } else {
                    ++it;
                }
            }
            std::lock_guard<std::mutex> pl(rec.pendingMutex);
            auto pend = std::remove(rec.pending.begin(), rec.pending.end(), driver);
            removed += static_cast<int>(rec.pending.end() - pend);
            rec.pending.erase(pend, rec.pending.end());
        }
        if (removed > 0) rec.load.fetch_sub(removed);
        rec.changed = true;
        wakeThread(rec);
    }
    if (static_cast<int>(fd) != -1) {
        if (::close(static_cast<int>(fd)) != 0) {
            TP_LOG(SDKLOG_ERROR, 0, "closesocket failed, errno = %d", errno);
        }
    }
    return 0;
}

int TPObject::NotifyFromPipe()
{
    if (m_engine == nullptr) return -1;
    if (m_threadIndex >= 0 && m_threadIndex < m_engine->threadCount) wakeThread(m_engine->threads[m_threadIndex]);
    return 0;
}

void TPObject::RequestGather()
{
    if (m_engine == nullptr || m_threadIndex < 0 || m_threadIndex >= m_engine->threadCount) return;
    __TP_POLL_THREAD& rec = m_engine->threads[m_threadIndex];
    rec.changed = true;
    if (tls_heldRecord != &rec) wakeThread(rec);
}

void TPObject::addOwnEntry(pollfd* fds, unsigned int& count, bool wantWrite)
{
    fds[count] = pollfd{m_fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    m_ownEntry = &fds[count];
    ++count;
}

void TPObject::updateWriteInterest(bool want)
{
    if (m_ownEntry == nullptr || m_ownEntry->fd == -1) return;
    if (want) {
        m_ownEntry->events |= POLLOUT;
    } else {
        m_ownEntry->events &= ~POLLOUT;
    }
}

namespace {

// The next value of an engine counter; at `limit` it starts again from
// `restart`. Each call moves the counter on by two.
int takeFromCounter(atomic_t& counter, int limit, int restart)
{
    int v = InterlockedIncrementEx(&counter);
    if (v >= limit) {
        InterlockedSetEx(&counter, restart);
        v = restart;
    }
    InterlockedIncrementEx(&counter);
    return v;
}

}  // namespace

int TPObject::GetNewPort()
{
    if (m_engine == nullptr) return 0;
    return takeFromCounter(m_engine->portCounter, 20000, 10000);
}

int TPObject::GetNewClientId()
{
    if (m_engine == nullptr) return 0;
    return takeFromCounter(m_engine->clientCounter, 30000, 0);
}

int TPObject::GetLocalIP(char* out)
{
    if (out == nullptr) return -1;
    char name[228] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return -1;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    ::freeaddrinfo(result);
    std::strcpy(out, text);
    return 0;
}

int TPObject::GetSocketBindInfo(char* ip, int& port)
{
    if (ip == nullptr) return -1;
    in_addr a{};
    a.s_addr = m_localAddr;
    ::inet_ntop(AF_INET, &a, ip, INET_ADDRSTRLEN);
    port = ntohs(m_localPort);
    return 0;
}

char* TPObject::GetSockIP()
{
    if (m_fd == 0 || m_fd == -1) return nullptr;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return nullptr;
    return ::inet_ntoa(a.sin_addr);
}

int TPObject::SetIsReconnect(bool on)
{
    m_reconnect = on;
    return 0;
}

int TPObject::SetIsDetectDisconn(bool on)
{
    m_detectDisconnect = on;
    return 0;
}

}  // namespace NET_TOOL

/*
 * Plays a device over TCP on one background thread, which polls a listening socket, every open
 * connection and a wake-up pipe. Incoming bytes are cut into packets, recorded, offered to the
 * filters and then to the command table; text and JSON requests are reassembled there and passed
 * to handlers by name. Answers are queued per connection and written by the loop, some not before
 * a set time. One recursive mutex guards this state, so handlers running on the loop thread can
 * call the public methods, while tests on other threads wait on `changed` for packets, connections
 * or closes.
 */
#include "tools/demo-device/DemoDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoFeatures.h"

namespace talvo::demo {

// Numbers in packets are little-endian: the bytes 0x34 0x12 read as 0x1234.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t getU32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit when shifted by 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string Packet::bytes() const
{
    std::string out(reinterpret_cast<const char*>(header.data()), kHeaderSize);
    // The length field is written anew from the extension, so code may change `ext` after make()
    // and still send a consistent packet.
    putU32(reinterpret_cast<uint8_t*>(&out[4]), static_cast<uint32_t>(ext.size()));
    out += ext;
    return out;
}

Packet Packet::make(uint8_t command, std::string ext)
{
    Packet p;
    p.header[0] = command;
    putU32(&p.header[4], static_cast<uint32_t>(ext.size()));
    p.ext = std::move(ext);
    return p;
}

namespace answers {
Packet login(uint8_t result, uint8_t protocolVersion)
{
    Packet p = Packet::make(0xB0);
    // The version sits in the upper four bits of byte 3: version 5 is sent as 0x50.
    p.header[3] = static_cast<uint8_t>(protocolVersion << 4);
    p.header[8] = result;
    return p;
}
Packet subConnection(uint8_t result)
{
    Packet p = Packet::make(0xF1);
    p.header[14] = result;
    return p;
}
Packet ackSubChannel(const std::string& faultCode)
{
    return Packet::make(0xF4,
                        "TransactionID:0\r\nMethod:GetParameterNames\r\n"
                        "ParameterName:Talvo.Device.Network.ControlConnection.AckSubChannel\r\n"
                        "FaultCode:" + faultCode + "\r\n\r\n");
}
Packet json(uint32_t bytes8to11, const std::string& body)
{
    Packet p = Packet::make(0xF6, body);
    putU32(&p.header[8], bytes8to11);
    return p;
}
Packet b4(uint8_t sub, std::string ext)
{
    Packet p = Packet::make(0xB4, std::move(ext));
    p.header[8] = sub;
    return p;
}
Packet registration(bool kind3, std::string ext)
{
    Packet p = b4(7, std::move(ext));
    if (kind3) p.header[17] |= 0x02;
    return p;
}
Packet registrationText(const std::string& text) { return b4(100, text); }
}  // namespace answers

namespace detail {

// Returns what follows the first occurrence of `key`, up to the line end or the end of the text,
// without leading spaces. "Method: Get\r\n" with the key "Method:" gives "Get"; a missing key
// gives an empty string, just like an empty value.
std::string textValue(const std::string& text, const std::string& key)
{
    std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    std::size_t end = text.find("\r\n", at);
    std::string v = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
}

// Reads a text field of up to 8 bytes that need not be zero-terminated; `at` must leave 8 bytes
// within the header.
std::string headerText(const Packet& p, std::size_t at)
{
    const char* b = reinterpret_cast<const char*>(p.header.data()) + at;
    return std::string(b, ::strnlen(b, 8));
}

std::string randomToken()
{
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    // The generator is shared by all callers and is not thread-safe by itself. Its results have at
    // most 12 digits, well within the buffer.
    std::lock_guard<std::mutex> lock(m);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(rng() % 1000000000000ULL));
    return buf;
}

std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // may hold.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Takes year, month, day, hour, minute and second as UTC, untouched by the local time zone. The tm
// fields count from 1900 and from 0, so March 2026 becomes year 126 and month 2.
int64_t utcOf(const int t[6])
{
    std::tm tm{};
    tm.tm_year = t[0] - 1900;
    tm.tm_mon = t[1] - 1;
    tm.tm_mday = t[2];
    tm.tm_hour = t[3];
    tm.tm_min = t[4];
    tm.tm_sec = t[5];
    return static_cast<int64_t>(::timegm(&tm));
}

// Picks the connection for data tied to `id`: its sub-connection while that is open, otherwise the
// session's own connection.
ConnId Core::dataConnFor(ConnId session, int id)
{
    auto it = subConnById.find(id);
    if (it != subConnById.end() && isOpen(it->second)) return it->second;
    return session;
}

}  // namespace detail

using detail::Clock;

namespace {

// A piece of output. A default `notBefore` lies at the clock's epoch and means the piece may go at
// once.
struct Chunk {
    std::string bytes;
    Clock::time_point notBefore;
};

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

// The loop, the connections, the command table and the request dispatch;
// the features do the answering.
struct DemoDevice::Impl : detail::Core {
    // One connection, accepted or dialled. Its entry stays in `conns` after the close, so tests
    // can still read what arrived. `in` holds bytes not yet cut into packets, `raw` everything
    // received, and `packets` the whole packets.
    struct Conn {
        int fd = -1;
        bool open = true;
        bool closeAfterOutput = false;
        std::string in;
        std::string raw;
        std::vector<Packet> packets;
        std::deque<Chunk> out;
        // How much of the front chunk has been sent already; it returns to 0 when that chunk is
        // finished.
        std::size_t outOffset = 0;
        // synthetic streaming (startStream)
        bool streaming = false;
        uint32_t frameSize = 0;
        uint64_t streamLeft = 0;  // 0 with unlimited = until stopped
        bool streamUnlimited = false;
        std::string streamBlock;
    };

    Impl(DemoDevice& device, DeviceOptions o) : Core(device, std::move(o)) {}

    std::map<ConnId, Conn> conns;
    std::map<uint8_t, Handler> table;
    // Ids start at 1 because connectTo() returns 0 for failure.
    ConnId nextId = 1;
    std::size_t accepted = 0;
    std::size_t protocolErrors = 0;
    uint64_t bytesSent = 0;
    bool running = false;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    uint16_t port = 0;
    std::thread thread;
    // Atomic because wake() reads it on whatever thread calls it, without necessarily holding the
    // mutex.
    std::atomic<std::thread::id> loopThread{};

    // The features, in the order they are installed.
    std::unique_ptr<detail::LoginFeature> login;
    std::unique_ptr<detail::LiveFeature> live;
    std::unique_ptr<detail::SnapshotFeature> snapshot;
    std::unique_ptr<detail::StoreFeature> store;
    std::unique_ptr<detail::ConfigFeature> config;
    std::unique_ptr<detail::UpgradeFeature> upgrade;
    std::unique_ptr<detail::TalkFeature> talk;
    // This order is the one in which the features are started, pumped and stopped.
    std::vector<detail::Feature*> features() const
    {
        return {login.get(), live.get(), snapshot.get(), store.get(), config.get(), upgrade.get(), talk.get()};
    }

    // --- connections -------------------------------------------------------

    void wake() override
    {
        // The loop itself needs no wake-up: it writes queued bytes and builds
        // its next poll (with the sockets that have output) before it waits.
        if (std::this_thread::get_id() == loopThread.load(std::memory_order_relaxed)) return;
        // The pipe does not block, and a failed write on a full pipe does no harm: bytes already
        // waiting there will end the poll anyway.
        if (wakePipe[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &c, 1);
        }
    }

    // Returns open connections only, so a null result covers unknown and closed ids alike. Callers
    // look up again after running a handler, since it may have closed the connection.
    Conn* find(ConnId id)
    {
        auto it = conns.find(id);
        return (it == conns.end() || !it->second.open) ? nullptr : &it->second;
    }

    bool isOpen(ConnId id) override { return find(id) != nullptr; }

    // Counts whole chunks, including the part of the front one that has already been sent.
    std::size_t queuedBytes(ConnId id) override
    {
        Conn* c = find(id);
        std::size_t n = 0;
        if (c != nullptr)
            for (const Chunk& ch : c->out) n += ch.bytes.size();
        return n;
    }

    // Unlike send(), this neither wakes the loop nor reports a closed connection; the bytes go out
    // on a later loop pass.
    void enqueue(ConnId id, std::string bytes) override
    {
        Conn* c = find(id);
        if (c != nullptr) queue(*c, std::move(bytes));
    }

    ConnId addConn(int fd)
    {
        setNonBlocking(fd);
        ConnId id = nextId++;
        conns[id].fd = fd;
        changed.notify_all();
        return id;
    }

    void closeConn(Conn& c, bool reset)
    {
        if (!c.open) return;
        // A zero linger time makes the close discard unsent data and send a reset instead of an
        // orderly end.
        if (reset) {
            linger l{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c.fd);
        c.fd = -1;
        // The entry is marked closed rather than erased, because callers such as stop() and
        // closeAll() are iterating over the map at this point.
        c.open = false;
        c.out.clear();
        c.streaming = false;
        changed.notify_all();
        // The loop thread may be polling the descriptor: a socket is released
        // (and its FIN sent) only when that poll returns.
        wake();
    }

    // One queue per connection, strictly in order: a front chunk that is not due yet holds back
    // everything behind it. The caller has to hold the mutex.
    void queue(Conn& c, std::string bytes, Clock::time_point notBefore = {})
    {
        c.out.push_back(Chunk{std::move(bytes), notBefore});
    }

    // Tops up a synthetic stream from its prepared block. Called when a stream starts, after each
    // finished chunk and when silence ends; a silent device gets no new stream data.
    void refillStream(Conn& c)
    {
        if (!c.streaming || silent) return;
        // Keep about 256 KB queued so that writes are large.
        std::size_t queued = 0;
        for (const Chunk& ch : c.out) queued += ch.bytes.size();
        while (queued < (256u << 10) && c.streaming) {
            std::string block = c.streamBlock;
            if (!c.streamUnlimited) {
                if (c.streamLeft == 0) {
                    c.streaming = false;
                    break;
                }
                if (block.size() > c.streamLeft) {
                    // Whole packets only: trim to a multiple of the packet size.
                    std::size_t packet = kHeaderSize + c.frameSize;
                    // Rounds up to whole packets: with 100-byte packets and 250 bytes left, three
                    // packets or 300 bytes are sent.
                    std::size_t n = ((c.streamLeft + packet - 1) / packet) * packet;
                    block.resize(std::min(n, block.size()));
                }
                // The rounding can exceed what is left, so the subtraction is capped; the unsigned
                // counter would otherwise wrap to a huge value.
                c.streamLeft -= std::min<uint64_t>(c.streamLeft, block.size());
            }
            queued += block.size();
            queue(c, std::move(block));
        }
    }

    // --- framing and dispatch ------------------------------------------------

    void handlePackets(ConnId id)
    {
        // Works through every whole packet in the buffer. The connection is looked up on each pass
        // because the handler of the previous packet may have closed it.
        for (;;) {
            Conn* c = find(id);
            if (c == nullptr || c->in.size() < kHeaderSize) return;
            uint32_t ext = getU32(reinterpret_cast<const uint8_t*>(c->in.data()) + 4);
            // Checked before waiting for the extension, so an oversized length cannot make the
            // buffer grow towards it. The connection is reset and counted in protocolErrors.
            if (ext > options.maxExtLength) {
                ++protocolErrors;
                closeConn(*c, true);
                return;
            }
            if (c->in.size() < kHeaderSize + ext) return;
            Packet p;
            std::memcpy(p.header.data(), c->in.data(), kHeaderSize);
            p.ext = c->in.substr(kHeaderSize, ext);
            // The packet leaves the buffer before its handler runs, so each one is dispatched at
            // most once.
            c->in.erase(0, kHeaderSize + ext);
            // Recorded ahead of the checks for silence and filters, so tests see packets that
            // nobody answers too.
            c->packets.push_back(p);
            changed.notify_all();
            if (silent) continue;
            if (!filters.empty() && runFilters(id, p)) continue;
            auto h = table.find(p.command());
            if (h != table.end() && h->second) {
                Handler handler = h->second;  // the handler may replace the table entry
                handler(device, id, p);
            }
        }
    }

    void readConn(ConnId id)
    {
        char buf[65536];
        for (;;) {
            Conn* c = find(id);
            if (c == nullptr) return;
            ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
            if (n > 0) {
                c->in.append(buf, static_cast<std::size_t>(n));
                c->raw.append(buf, static_cast<std::size_t>(n));
                changed.notify_all();
                handlePackets(id);
                // A read that did not fill the buffer has most likely emptied the socket; if not,
                // the next poll reports it readable again.
                if (static_cast<std::size_t>(n) < sizeof buf) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            // Zero bytes mean the peer has closed its side; other errors end the same way.
            // Incomplete input stays in the entry, but is not dispatched.
            closeConn(*c, false);
            return;
        }
    }

    // Sends from the front of the queue until it is empty, the socket is full or the next chunk is
    // not due.
    void writeConn(Conn& c, Clock::time_point now)
    {
        while (!c.out.empty()) {
            Chunk& ch = c.out.front();
            if (ch.notBefore > now) return;
            // MSG_NOSIGNAL turns writing to a closed peer into an error here instead of a SIGPIPE
            // that would end the process.
            ssize_t n = ::send(c.fd, ch.bytes.data() + c.outOffset, ch.bytes.size() - c.outOffset,
                               MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                closeConn(c, false);
                return;
            }
            bytesSent += static_cast<uint64_t>(n);
            c.outOffset += static_cast<std::size_t>(n);
            if (c.outOffset < ch.bytes.size()) return;
            c.outOffset = 0;
            // Read before pop_front(), which destroys the chunk that `ch` refers to.
            bool timed = ch.notBefore != Clock::time_point{};
            c.out.pop_front();
            refillStream(c);
            // Pieces with a time stay separate segments: one per loop cycle.
            if (timed) return;
        }
        // Reached only with an empty queue, so a deferred close lets all earlier output go first.
        if (c.closeAfterOutput) closeConn(c, false);
    }

    // Lets every feature do its due work and returns the shortest wait any of them asks for, in
    // milliseconds. Negative means no wish: 40, -1 and 15 give 15. While silent, the features are
    // not pumped at all.
    int pumpFeatures(Clock::time_point now)
    {
        if (silent) return -1;
        int timeout = -1;
        for (detail::Feature* f : features()) {
            const int t = f->pump(now);
            if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
        }
        return timeout;
    }

    // Each pass pumps the features, builds the poll list under the mutex, waits without it, then
    // takes it again to accept, read and write.
    void loop()
    {
        loopThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        std::vector<pollfd> fds;
        std::vector<ConnId> ids;
        for (;;) {
            int timeout = -1;
            {
                // This scope ends before poll(), so other threads can queue output or stop the
                // device while the loop waits.
                std::lock_guard<std::recursive_mutex> lock(mutex);
                if (!running) break;
                timeout = pumpFeatures(Clock::now());
                fds.clear();
                ids.clear();
                fds.push_back({wakePipe[0], POLLIN, 0});
                fds.push_back({listenFd, POLLIN, 0});
                Clock::time_point now = Clock::now();
                for (auto& [id, c] : conns) {
                    if (!c.open) continue;
                    short ev = POLLIN;
                    if (!c.out.empty()) {
                        // Write readiness is requested only when the front chunk is due. A socket
                        // with room is always ready, so asking earlier would make poll() return at
                        // once, over and over.
                        if (c.out.front().notBefore <= now) {
                            ev |= POLLOUT;
                        } else {
                            // The conversion cuts off fractions, so one is added: 2.7 ms becomes
                            // 3. Otherwise the loop would wake early and spin until the chunk is
                            // due.
                            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          c.out.front().notBefore - now)
                                          .count() +
                                      1;
                            if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
                        }
                    }
                    fds.push_back({c.fd, ev, 0});
                    ids.push_back(id);
                }
            }
            int r = ::poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno != EINTR) break;
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // stop() may have run during the wait, so the flag is tested again before any socket
            // is touched.
            if (!running) break;
            if (fds[0].revents & POLLIN) {
                char drain[256];
                // Empties the pipe, so that many wake-ups cost one pass; a byte left behind would
                // end the next poll at once.
                while (::read(wakePipe[0], drain, sizeof drain) > 0) {
                }
            }
            if (fds[1].revents & POLLIN) {
                for (;;) {
                    // Accepts until none is waiting, which needs the listener to be non-blocking.
                    // New connections are not in `ids` and are first polled on the next pass.
                    int fd = ::accept(listenFd, nullptr, nullptr);
                    if (fd < 0) break;
                    ++accepted;
                    addConn(fd);
                }
            }
            Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // The first two poll entries are the pipe and the listener, so connection i is
                // found at i + 2.
                const pollfd& p = fds[i + 2];
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) readConn(ids[i]);
                // Looked up again because reading may have closed it. Output is tried without
                // checking for write readiness, so an answer queued by a handler just now can
                // leave in the same pass.
                Conn* c = find(ids[i]);
                if (c != nullptr && !c->out.empty()) writeConn(*c, now);
                else if (c != nullptr && c->closeAfterOutput) closeConn(*c, false);
            }
        }
    }

    // --- extensions: filters, JSON methods, text requests -------------------
    struct Filter {
        uint8_t command = 0;
        PacketFilter filter;
    };
    // Keyed by rising id, so filters run in the order they were added.
    std::map<int, Filter> filters;
    int nextFilterId = 1;
    std::map<std::string, JsonMethodHandler> jsonMethods;
    std::map<std::string, TextHandler> textHandlers;  // lower-case keys
    std::vector<JsonRequest> jsonLog;
    struct Partial {
        std::string data;
        int lastIndex = -1;
    };
    std::map<std::pair<ConnId, uint32_t>, Partial> jsonPartials;  // (connection, bytes 8-11)
    std::map<std::pair<ConnId, uint32_t>, Partial> textPartials;  // 0xF5 texts

    bool runFilters(ConnId id, const Packet& p)
    {
        // The matching filters are copied first, since one of them may add or remove filters while
        // it runs. A filter removed during this pass can still be called in it.
        std::vector<PacketFilter> list;
        for (const auto& [fid, f] : filters) {
            if (f.command == p.command() && f.filter) list.push_back(f.filter);
        }
        for (const PacketFilter& f : list) {
            if (f(device, id, p)) return true;
        }
        return false;
    }

    // One fragment of a JSON request; the whole request once every byte came.
    void jsonFragment(ConnId conn, const Packet& p)
    {
        const uint32_t pid = getU32(&p.header[8]);
        const bool extra = p.header[14] == 1;
        // With byte 14 set to 1, the first 4 extension bytes of this fragment are not part of the
        // text; a shorter extension is skipped whole.
        std::size_t skip = extra ? std::min<std::size_t>(4, p.ext.size()) : 0;
        uint64_t jsonLen = getU32(&p.header[16]);
        const uint64_t binLen = getU32(&p.header[20]);
        // Without the make-up in bytes 16-23 the packet is the whole text.
        if (jsonLen == 0 && binLen == 0) jsonLen = p.ext.size() - skip;
        // Kept in 64 bits, so two large 32-bit lengths cannot wrap to a small total.
        const uint64_t total = jsonLen + binLen;
        Partial& part = jsonPartials[{conn, pid}];
        // Index 0 starts afresh and drops whatever an unfinished request with the same id left
        // behind.
        if (p.header[15] == 0) part = Partial{};
        part.lastIndex = p.header[15];
        part.data.append(p.ext, skip, std::string::npos);
        // Fragments are joined in order of arrival. A text of 50000 bytes sent as 32736 + 17264 is
        // complete with the second one.
        if (part.data.size() < total) return;
        // Moved out before the erase, which ends the life of the entry `part` refers to.
        std::string data = std::move(part.data);
        jsonPartials.erase({conn, pid});
        if (data.size() > total) return;  // more than announced: not a request
        JsonRequest req;
        req.command = p.command();
        req.packetId = pid;
        req.text = data.substr(0, static_cast<std::size_t>(jsonLen));
        while (!req.text.empty() && req.text.back() == '\0') req.text.pop_back();
        req.attachment = data.substr(static_cast<std::size_t>(jsonLen));
        NetSDK::Json::Value root;
        NetSDK::Json::Reader reader;
        // A text that is no JSON object is still logged and answered, with the method, id and
        // session left at their defaults.
        if (reader.parse(req.text, root, false) && root.isObject()) {
            if (root["method"].isString()) req.method = root["method"].asString();
            if (root["id"].isIntegral()) req.id = root["id"].asInt64();
            if (root["session"].isIntegral()) req.session = static_cast<uint32_t>(root["session"].asUInt64());
        }
        jsonLog.push_back(req);
        changed.notify_all();
        std::string reply;
        auto h = jsonMethods.find(req.method);
        if (h != jsonMethods.end() && h->second) {
            // Copied for the same reason as in handlePackets(): the handler may replace or remove
            // its own entry. If it returns an empty string, no answer is sent.
            JsonMethodHandler handler = h->second;
            reply = handler(device, conn, req.text, req);
        } else if (req.method == "demo.error") {
            reply = DemoDevice::jsonError(req, 0x11030001, "Invalid request");
        } else {
            reply = DemoDevice::jsonResult(req, "null");
        }
        if (!reply.empty()) device.sendJsonAnswer(conn, req.command, req.packetId, reply);
    }

    // A text request, 0xF4 whole or 0xF5 in fragments: the test's handler of
    // its name, the test's "*", the device's own name, or (0xF4) the echo.
    void textPacket(ConnId conn, const Packet& p)
    {
        std::string text = p.ext;
        // Fragments carry the request id in bytes 8-11, the full length in bytes 16-19 and their
        // index in bytes 20-21. Nothing is answered until the full length has arrived, and index 0
        // discards an earlier unfinished text.
        if (p.command() == 0xF5) {
            const uint32_t pid = getU32(&p.header[8]);
            const uint32_t total = getU32(&p.header[16]);
            Partial& part = textPartials[{conn, pid}];
            if (getU16(&p.header[20]) == 0) part = Partial{};
            part.data += p.ext;
            if (part.data.size() < total) return;
            text = std::move(part.data);
            textPartials.erase({conn, pid});
        }
        const std::string name = detail::textValue(text, "ParameterName:");
        // Names are compared in lower case, matching the keys that setTextRequest() stores.
        const std::string key = detail::lower(name);
        TextHandler handler;
        if (auto h = textHandlers.find(key); h != textHandlers.end() && h->second) handler = h->second;
        else if (auto any = textHandlers.find("*"); any != textHandlers.end() && any->second) handler = any->second;
        else if (auto own = textNames.find(key); own != textNames.end() && own->second) handler = own->second;
        // The handler gets the header of the last fragment together with the complete text as its
        // extension.
        Packet whole = p;
        whole.ext = text;
        if (handler) {
            std::string reply = handler(device, conn, text, whole);
            if (!reply.empty()) device.sendPacket(conn, DemoDevice::textAnswer(p, reply));
            return;
        }
        // An 0xF5 request without a handler, or an 0xF4 one without a parameter name, gets no
        // answer.
        if (p.command() == 0xF4 && !name.empty()) device.sendPacket(conn, Packet::make(0xF4, echo(text, name)));
    }

    // Any other text request: "<Method>Response", the request's own lines
    // echoed, "FaultCode:OK".
    static std::string echo(const std::string& text, const std::string& name)
    {
        std::string out = "TransactionID:" + detail::textValue(text, "TransactionID:") + "\r\nMethod:" +
                          detail::textValue(text, "Method:") + "Response\r\nParameterName:" + name + "\r\n";
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            // For a last line without a line end this passes the end of the text, which ends the
            // loop.
            at = end + 2;
            // These three lines were already written at the top in their answer form, so copying
            // them would send them twice.
            if (line.empty() || line.rfind("TransactionID:", 0) == 0 || line.rfind("Method:", 0) == 0 ||
                line.rfind("ParameterName:", 0) == 0)
                continue;
            out += line + "\r\n";
        }
        return out + "FaultCode:OK\r\n\r\n";
    }
};

// The built-in request handlers go in first, then the features, each given the finished Impl. The
// command table keeps one handler per command, so a later setHandler() for the same command
// replaces the earlier one.
DemoDevice::DemoDevice(DeviceOptions options) : m(std::make_unique<Impl>(*this, std::move(options)))
{
    // The request protocols of the core.
    setHandler(0xF4, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->textPacket(c, p); });
    setHandler(0xF5, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->textPacket(c, p); });
    setHandler(0xF6, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->jsonFragment(c, p); });
    setHandler(0xDA, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->jsonFragment(c, p); });
    // The features, installed together.
    m->login = std::make_unique<detail::LoginFeature>(*m);
    m->live = std::make_unique<detail::LiveFeature>(*m);
    m->snapshot = std::make_unique<detail::SnapshotFeature>(*m);
    m->store = std::make_unique<detail::StoreFeature>(*m);
    m->config = std::make_unique<detail::ConfigFeature>(*m);
    m->upgrade = std::make_unique<detail::UpgradeFeature>(*m);
    m->talk = std::make_unique<detail::TalkFeature>(*m);
}

// Joins the loop thread before `m` is destroyed, since the loop works on it until its last pass.
DemoDevice::~DemoDevice() { stop(); }

// Returns true at once when already running. The features start before the socket opens, so no
// client can connect to a device whose features are not up.
bool DemoDevice::start()
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (m->running) return true;
    for (detail::Feature* f : m->features())
        if (!f->start()) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the system choose a free port; getsockname() below reads back the real one for
    // port().
    a.sin_port = htons(m->options.port);
    if (::inet_pton(AF_INET, m->options.bindAddress.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1024) != 0) {
        const int error = errno;  // the program names the reason
        ::close(fd);
        errno = error;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    m->port = ntohs(a.sin_port);
    // The loop accepts until it fails, so a blocking listener would hang it there with the mutex
    // held.
    setNonBlocking(fd);
    if (::pipe2(m->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    m->listenFd = fd;
    // Set before the thread starts, because the loop ends as soon as it finds the flag false.
    m->running = true;
    m->thread = std::thread([this] { m->loop(); });
    return true;
}

// Ends the loop, closes the connections, stops the features and releases the descriptors, in that
// order. Does nothing when not running. It must not be called from a handler: those run on the
// loop thread, which cannot join itself.
void DemoDevice::stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex);
        if (!m->running) return;
        m->running = false;
        m->wake();
    }
    // Joined without the mutex, since the loop needs it to see that `running` is false; holding it
    // here would block both threads for good.
    m->thread.join();
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex);
        // Closing a connection writes to the wake-up pipe, so the pipe is closed only after this.
        for (auto& [id, c] : m->conns) m->closeConn(c, false);
    }
    for (detail::Feature* f : m->features()) f->stop();
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    ::close(m->listenFd);
    m->listenFd = -1;
    ::close(m->wakePipe[0]);
    ::close(m->wakePipe[1]);
    m->wakePipe[0] = m->wakePipe[1] = -1;
}

uint16_t DemoDevice::port() const { return m->port; }
const std::string& DemoDevice::address() const { return m->options.bindAddress; }

// An empty handler removes the entry, and packets of that command are then recorded but not
// answered from the table. Built-in commands can be replaced the same way.
void DemoDevice::setHandler(uint8_t command, Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (handler) {
        m->table[command] = std::move(handler);
    } else {
        m->table.erase(command);
    }
}

// Returns the id that removeFilter() takes. A filter that returns true ends the handling of the
// packet, ahead of later filters and the command table.
int DemoDevice::addFilter(uint8_t command, PacketFilter filter)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    int id = m->nextFilterId++;
    m->filters[id] = Impl::Filter{command, std::move(filter)};
    return id;
}

void DemoDevice::removeFilter(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->filters.erase(id);
}

// Method names must match exactly, case included, unlike the names of text requests.
void DemoDevice::setJsonMethod(const std::string& method, JsonMethodHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (handler) {
        m->jsonMethods[method] = std::move(handler);
    } else {
        m->jsonMethods.erase(method);
    }
}

namespace {
// `tail` is inserted as it is, so it must be valid JSON starting with a comma. For id 7 and
// session 9, a tail of ,"params":null gives {"id":7,"result":true,"params":null,"session":9}.
std::string jsonEnvelope(const JsonRequest& request, bool result, const std::string& tail)
{
    std::string out = "{\"id\":" + std::to_string(request.id) + ",\"result\":" + (result ? "true" : "false");
    out += tail;
    out += ",\"session\":" + std::to_string(request.session) + "}";
    return out;
}
}  // namespace

std::string DemoDevice::jsonResult(const JsonRequest& request, const std::string& paramsJson, bool result)
{
    return jsonEnvelope(request, result, ",\"params\":" + (paramsJson.empty() ? std::string("null") : paramsJson));
}

std::string DemoDevice::jsonError(const JsonRequest& request, uint32_t code, const std::string& message)
{
    // The message passes through the JSON writer so that quotes and control characters are
    // escaped; the line end the writer adds is then removed.
    NetSDK::Json::Value msg(message);
    std::string text = NetSDK::Json::FastWriter().write(msg);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return jsonEnvelope(request, false,
                        ",\"error\":{\"code\":" + std::to_string(code) + ",\"message\":" + text + "}");
}

std::string DemoDevice::jsonAnswerBytes(uint8_t command, uint32_t packetId, const std::string& text,
                                        const std::string& attachment, uint8_t status, std::size_t fragmentSize,
                                        const std::vector<int>& order)
{
    const std::string whole = text + attachment;
    if (fragmentSize == 0) fragmentSize = 32736;
    std::vector<Packet> pieces;
    std::size_t at = 0;
    // The loop body runs at least once, so an empty answer still produces one packet.
    do {
        std::size_t n = std::min(fragmentSize, whole.size() - at);
        Packet p = Packet::make(command, whole.substr(at, n));
        putU32(&p.header[8], packetId);
        p.header[12] = status;
        p.header[15] = static_cast<uint8_t>(pieces.size());
        // Every piece carries the lengths of the whole text and attachment, not its own, so the
        // receiver can tell when the answer is complete.
        putU32(&p.header[16], static_cast<uint32_t>(text.size()));
        putU32(&p.header[20], static_cast<uint32_t>(attachment.size()));
        pieces.push_back(std::move(p));
        at += n;
    } while (at < whole.size());
    std::string bytes;
    if (order.empty()) {
        for (const Packet& p : pieces) bytes += p.bytes();
    } else {
        // `order` lists the pieces to send: {1, 0} swaps two, {0, 0} repeats the first, {0} leaves
        // out the rest. Indexes without a piece are ignored.
        for (int i : order) {
            if (i >= 0 && static_cast<std::size_t>(i) < pieces.size()) bytes += pieces[static_cast<std::size_t>(i)].bytes();
        }
    }
    return bytes;
}

bool DemoDevice::sendJsonAnswer(ConnId conn, uint8_t command, uint32_t packetId, const std::string& text,
                                const std::string& attachment, uint8_t status, std::size_t fragmentSize,
                                const std::vector<int>& order)
{
    return send(conn, jsonAnswerBytes(command, packetId, text, attachment, status, fragmentSize, order));
}

std::vector<JsonRequest> DemoDevice::jsonRequests() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->jsonLog;
}

// The key "*" catches requests that no other handler set here matches, ahead of the device's own
// names. An empty handler removes the entry.
void DemoDevice::setTextRequest(const std::string& key, TextHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    std::string k = detail::lower(key);
    if (handler) {
        m->textHandlers[k] = std::move(handler);
    } else {
        m->textHandlers.erase(k);
    }
}

Packet DemoDevice::textAnswer(const Packet& request, const std::string& text)
{
    Packet p = Packet::make(request.command() == 0xF5 ? 0xF5 : 0xF4, text);
    // An answer to 0xF5 carries the request's id back and states its full length, as the text goes
    // out in a single packet.
    if (request.command() == 0xF5) {
        std::memcpy(&p.header[8], &request.header[8], 4);
        putU32(&p.header[16], static_cast<uint32_t>(text.size()));
    }
    return p;
}

// True means the bytes were queued, not that they were sent; false means the connection is unknown
// or closed.
bool DemoDevice::send(ConnId conn, const std::string& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    if (c == nullptr) return false;
    m->queue(*c, bytes);
    m->wake();
    return true;
}

bool DemoDevice::sendPacket(ConnId conn, const Packet& packet) { return send(conn, packet.bytes()); }

// The delay is a lower limit: bytes queued earlier still go first, and those queued later wait
// behind this chunk.
bool DemoDevice::sendLater(ConnId conn, const std::string& bytes, std::chrono::microseconds delay)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    if (c == nullptr) return false;
    m->queue(*c, bytes, Clock::now() + delay);
    m->wake();
    return true;
}

bool DemoDevice::sendSplit(ConnId conn, const std::string& bytes, const std::vector<std::size_t>& cuts,
                           std::chrono::microseconds pause)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    if (c == nullptr) return false;
    // Without TCP_NODELAY the system may hold back a small piece and merge it with the next,
    // undoing the split.
    int one = 1;
    ::setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Clock::time_point at = Clock::now();
    std::size_t from = 0;
    std::vector<std::size_t> points = cuts;
    points.push_back(bytes.size());
    for (std::size_t to : points) {
        // Cuts that do not move forward or lie past the end are skipped. Ten bytes with cuts 4, 4,
        // 20, 7 go out as 0-4, 4-7 and 7-10.
        if (to <= from || to > bytes.size()) continue;
        m->queue(*c, bytes.substr(from, to - from), at);
        at += pause;
        from = to;
    }
    m->wake();
    return true;
}

bool DemoDevice::closeConnection(ConnId conn, bool reset)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    if (c == nullptr) return false;
    // A reset drops queued output at once; an orderly close with output pending is left to
    // writeConn(), which closes after the last byte.
    if (reset || c->out.empty()) {
        m->closeConn(*c, reset);
    } else {
        c->closeAfterOutput = true;
        m->wake();
    }
    return true;
}

// Only the connections end. The listener stays open, so clients can connect again straight away.
void DemoDevice::closeAll()
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    for (auto& [id, c] : m->conns) m->closeConn(c, false);
    m->wake();
}

// A silent device goes on reading and recording packets and writing what is already queued.
// Requests that came meanwhile are not answered afterwards.
void DemoDevice::setSilent(bool silent)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->silent = silent;
    if (!silent) {
        // refillStream() does nothing during silence, so a stream whose queue ran dry would not
        // resume by itself.
        for (auto& [id, c] : m->conns) m->refillStream(c);
    }
    m->wake();
}

// Starts a synthetic stream on the connection, replacing the settings of a running one. A total of
// 0 runs until stopStream() or the close.
bool DemoDevice::startStream(ConnId conn, uint32_t frameSize, uint64_t totalBytes)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    if (c == nullptr) return false;
    c->streaming = true;
    c->frameSize = frameSize;
    c->streamUnlimited = totalBytes == 0;
    c->streamLeft = totalBytes;
    // One block of whole packets, about 64 KB; every packet carries its index
    // in bytes 12-15 of the block so that a receiver can check the order.
    std::size_t packet = kHeaderSize + frameSize;
    // With packets of 1000 bytes in all, the block holds 65 of them; a packet above 64 KB still
    // gives a block of one.
    std::size_t count = std::max<std::size_t>(1, (64u << 10) / packet);
    c->streamBlock.clear();
    for (std::size_t i = 0; i < count; ++i) {
        Packet p = Packet::make(0xBC, std::string(frameSize, static_cast<char>('a' + i % 26)));
        p.header[8] = 1;
        putU32(&p.header[12], static_cast<uint32_t>(i));
        c->streamBlock += p.bytes();
    }
    m->refillStream(*c);
    m->wake();
    return true;
}

void DemoDevice::stopStream(ConnId conn)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    Impl::Conn* c = m->find(conn);
    // Only the refilling ends; blocks already queued are still sent.
    if (c != nullptr) c->streaming = false;
}

// Dials out and then treats the connection like an accepted one. The connect may block, so it
// happens before the mutex is taken and the loop keeps serving meanwhile. Returns 0 on failure.
DemoDevice::ConnId DemoDevice::connectTo(const std::string& host, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    ConnId id = m->addConn(fd);
    m->wake();
    return id;
}

std::vector<DemoDevice::ConnId> DemoDevice::connections() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    std::vector<ConnId> out;
    for (const auto& [id, c] : m->conns) {
        if (c.open) out.push_back(id);
    }
    return out;
}

uint16_t DemoDevice::localPort(ConnId conn) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    auto it = m->conns.find(conn);
    if (it == m->conns.end() || !it->second.open) return 0;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(it->second.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

std::size_t DemoDevice::acceptedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->accepted;
}

// Counts connections open now, not all accepted so far. Like the other waits, it must not be
// called from a handler: the loop thread would be waiting for events that it alone delivers.
bool DemoDevice::waitForConnections(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::recursive_mutex> lock(m->mutex);
    return m->changed.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& [id, c] : m->conns) n += c.open ? 1 : 0;
        return n >= count;
    });
}

bool DemoDevice::waitForClosed(ConnId conn, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::recursive_mutex> lock(m->mutex);
    return m->changed.wait_for(lock, timeout, [&] {
        auto it = m->conns.find(conn);
        // An id that was never used counts as closed, so the wait returns true at once.
        return it == m->conns.end() || !it->second.open;
    });
}

// Returns a copy and also works after the connection has closed; an unknown id gives an empty
// list.
std::vector<Packet> DemoDevice::received(ConnId conn) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    auto it = m->conns.find(conn);
    return it == m->conns.end() ? std::vector<Packet>{} : it->second.packets;
}

bool DemoDevice::waitForPackets(ConnId conn, std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::recursive_mutex> lock(m->mutex);
    return m->changed.wait_for(lock, timeout, [&] {
        auto it = m->conns.find(conn);
        return it != m->conns.end() && it->second.packets.size() >= count;
    });
}

std::string DemoDevice::rawReceived(ConnId conn) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    auto it = m->conns.find(conn);
    return it == m->conns.end() ? std::string{} : it->second.raw;
}

// Counts every byte received, including those of a packet that is still incomplete, which
// waitForPackets() would not see.
bool DemoDevice::waitForRawBytes(ConnId conn, std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::recursive_mutex> lock(m->mutex);
    return m->changed.wait_for(lock, timeout, [&] {
        auto it = m->conns.find(conn);
        return it != m->conns.end() && it->second.raw.size() >= count;
    });
}

std::size_t DemoDevice::protocolErrors() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->protocolErrors;
}

uint64_t DemoDevice::bytesSent() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->bytesSent;
}

std::size_t DemoDevice::liveStreamCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->live->streams();
}

uint64_t DemoDevice::mediaBytesSent() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->live->mediaBytes();
}

std::size_t DemoDevice::loginsAccepted() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->login->accepted();
}

std::size_t DemoDevice::loginsRefused() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->login->refused();
}

std::size_t DemoDevice::loginLocks() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->login->locks();
}

const Clip& DemoDevice::clip(int streamType) const { return m->live->clip(streamType); }

std::string DemoDevice::recordingFile(std::size_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->file(index);
}

std::size_t DemoDevice::recordingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->count();
}

std::vector<DemoRecordFile> DemoDevice::recordFiles() const { return recordFiles(-1); }

std::vector<DemoRecordFile> DemoDevice::recordFiles(int channel) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->files(channel);
}

int DemoDevice::recordSearches() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->searches();
}

int DemoDevice::recordPauses() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->pauses();
}

uint64_t DemoDevice::recordBytesSent() const { return m->store->bytesSent(); }

std::size_t DemoDevice::downloadCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->store->served();
}

void DemoDevice::setConfigBlock(int type, const std::string& block)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->config->blocks[type] = block;
}

// A type without a block gives an empty string, the same as a block that was set empty.
std::string DemoDevice::configBlock(int type) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    auto it = m->config->blocks.find(type);
    return it == m->config->blocks.end() ? std::string() : it->second;
}

std::string DemoDevice::importReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->config->importData;
}

std::vector<uint32_t> DemoDevice::importSequences() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->config->importSeqs;
}

bool DemoDevice::importEnded() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->config->importDone;
}

std::string DemoDevice::upgradeReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgrade->data;
}

std::vector<uint32_t> DemoDevice::upgradeSequences() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgrade->seqs;
}

bool DemoDevice::upgradeEnded() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgrade->done;
}

std::string DemoDevice::talkAudioReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->talk->audio;
}

// The index is written to both byte 8 and byte 12, and only its low byte fits. The mutex is not
// taken here, since send() does so.
bool DemoDevice::sendTalkAudio(ConnId conn, int talkIndex, const std::string& audio)
{
    Packet p = Packet::make(0x1D, audio);
    p.header[8] = static_cast<uint8_t>(talkIndex);
    p.header[12] = static_cast<uint8_t>(talkIndex);
    return sendPacket(conn, p);
}

// Only the pointer is stored, so the observer must outlive the device's use of it.
void DemoDevice::setTalkObserver(TalkObserver* observer)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->talk->observer = observer;
}

// Changes the options in place under the mutex, so it takes effect without a restart.
void DemoDevice::setForcedRefusal(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->options.forcedRefusal = code;
}

void DemoDevice::setAccountPassword(const std::string& password)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->options.password = password;
}

std::string DemoDevice::accountPassword() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->options.password;
}

}  // namespace talvo::demo

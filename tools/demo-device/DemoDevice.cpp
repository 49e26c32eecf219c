#include "tools/demo-device/DemoDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <thread>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoCrypto.h"

namespace talvo::demo {

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t getU32(const uint8_t* p)
{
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

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    std::string bytes;
    Clock::time_point notBefore;
};

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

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

std::string headerText(const Packet& p, std::size_t at)
{
    const char* b = reinterpret_cast<const char*>(p.header.data()) + at;
    return std::string(b, ::strnlen(b, 8));
}

std::string randomToken()
{
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> lock(m);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(rng() % 1000000000000ULL));
    return buf;
}

}  // namespace

struct DemoDevice::Impl {
    struct Conn {
        int fd = -1;
        bool open = true;
        bool closeAfterOutput = false;
        std::string in;
        std::string raw;
        std::vector<Packet> packets;
        std::deque<Chunk> out;
        std::size_t outOffset = 0;
        // streaming
        bool streaming = false;
        uint32_t frameSize = 0;
        uint64_t streamLeft = 0;  // 0 with unlimited = until stopped
        bool streamUnlimited = false;
        std::string streamBlock;
        // login challenge handed out on this connection
        std::string realm;
        std::string random;
    };

    struct Live {
        ConnId session = 0;  // connection the monitor request came on
        ConnId data = 0;     // connection the media goes on
        int channel = 0;
        int streamType = 0;
        std::size_t frame = 0;
        uint64_t framesLeft = 0;  // with limited streams
        bool limited = false;
        Clock::time_point next{};
    };

    DeviceOptions options;
    mutable std::recursive_mutex mutex;
    std::condition_variable_any changed;
    std::map<ConnId, Conn> conns;
    std::map<uint8_t, Handler> table;
    ConnId nextId = 1;
    std::size_t accepted = 0;
    std::size_t protocolErrors = 0;
    uint64_t bytesSent = 0;
    uint64_t mediaBytes = 0;
    std::size_t loginsAccepted = 0;
    std::size_t loginsRefused = 0;
    unsigned wrongPasswords = 0;
    Clock::time_point lockedUntil{};
    Clip clips[2];
    // Each container frame already cut into media packets (channel 0), and
    // where their headers are, so that queuing a frame is one copy.
    std::vector<std::string> packed[2];
    std::vector<std::vector<std::size_t>> packedHeaders[2];
    std::map<int, ConnId> subConnById;  // announced (0xF1) or acknowledged sub-connections
    std::vector<Live> lives;
    bool silent = false;
    bool running = false;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    uint16_t port = 0;
    std::thread thread;

    void wake()
    {
        if (wakePipe[1] >= 0) {
            char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &c, 1);
        }
    }

    Conn* find(ConnId id)
    {
        auto it = conns.find(id);
        return (it == conns.end() || !it->second.open) ? nullptr : &it->second;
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
        if (reset) {
            linger l{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c.fd);
        c.fd = -1;
        c.open = false;
        c.out.clear();
        c.streaming = false;
        changed.notify_all();
        // The loop thread may be polling the descriptor: a socket is released
        // (and its FIN sent) only when that poll returns.
        wake();
    }

    void queue(Conn& c, std::string bytes, Clock::time_point notBefore = {})
    {
        c.out.push_back(Chunk{std::move(bytes), notBefore});
    }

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
                    std::size_t n = ((c.streamLeft + packet - 1) / packet) * packet;
                    block.resize(std::min(n, block.size()));
                }
                c.streamLeft -= std::min<uint64_t>(c.streamLeft, block.size());
            }
            queued += block.size();
            queue(c, std::move(block));
        }
    }

    void handlePackets(ConnId id)
    {
        for (;;) {
            Conn* c = find(id);
            if (c == nullptr || c->in.size() < kHeaderSize) return;
            uint32_t ext = getU32(reinterpret_cast<const uint8_t*>(c->in.data()) + 4);
            if (ext > options.maxExtLength) {
                ++protocolErrors;
                closeConn(*c, true);
                return;
            }
            if (c->in.size() < kHeaderSize + ext) return;
            Packet p;
            std::memcpy(p.header.data(), c->in.data(), kHeaderSize);
            p.ext = c->in.substr(kHeaderSize, ext);
            c->in.erase(0, kHeaderSize + ext);
            c->packets.push_back(p);
            changed.notify_all();
            if (silent) continue;
            if (!filters.empty() && runFilters(id, p)) continue;
            auto h = table.find(p.command());
            if (h != table.end() && h->second) {
                Handler handler = h->second;  // the handler may replace the table entry
                handler(*owner, id, p);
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
                if (static_cast<std::size_t>(n) < sizeof buf) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            closeConn(*c, false);
            return;
        }
    }

    void writeConn(Conn& c, Clock::time_point now)
    {
        while (!c.out.empty()) {
            Chunk& ch = c.out.front();
            if (ch.notBefore > now) return;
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
            bool timed = ch.notBefore != Clock::time_point{};
            c.out.pop_front();
            refillStream(c);
            // Pieces with a time stay separate segments: one per loop cycle.
            if (timed) return;
        }
        if (c.closeAfterOutput) closeConn(c, false);
    }

    void loop()
    {
        std::vector<pollfd> fds;
        std::vector<ConnId> ids;
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard<std::recursive_mutex> lock(mutex);
                if (!running) break;
                timeout = pumpLive(Clock::now());
                fds.clear();
                ids.clear();
                fds.push_back({wakePipe[0], POLLIN, 0});
                fds.push_back({listenFd, POLLIN, 0});
                Clock::time_point now = Clock::now();
                for (auto& [id, c] : conns) {
                    if (!c.open) continue;
                    short ev = POLLIN;
                    if (!c.out.empty()) {
                        if (c.out.front().notBefore <= now) {
                            ev |= POLLOUT;
                        } else {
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
            if (!running) break;
            if (fds[0].revents & POLLIN) {
                char drain[256];
                while (::read(wakePipe[0], drain, sizeof drain) > 0) {
                }
            }
            if (fds[1].revents & POLLIN) {
                for (;;) {
                    int fd = ::accept(listenFd, nullptr, nullptr);
                    if (fd < 0) break;
                    ++accepted;
                    addConn(fd);
                }
            }
            Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const pollfd& p = fds[i + 2];
                if (p.revents & (POLLIN | POLLHUP | POLLERR)) readConn(ids[i]);
                Conn* c = find(ids[i]);
                if (c != nullptr && !c->out.empty()) writeConn(*c, now);
                else if (c != nullptr && c->closeAfterOutput) closeConn(*c, false);
            }
        }
    }

    // --- the device model ----------------------------------------------------

    Packet loginAnswer(uint8_t refusedFlag, uint8_t code, const std::string& body = {})
    {
        Packet p = Packet::make(0xB0, body);
        p.header[1] = options.previewAbility ? 1 : 0;
        p.header[2] = static_cast<uint8_t>(options.channelCount >> 8);
        p.header[3] = static_cast<uint8_t>(options.protocolVersion << 4);
        p.header[8] = refusedFlag;
        p.header[9] = code;
        p.header[10] = static_cast<uint8_t>(options.channelCount & 0xFF);
        p.header[12] = options.deviceKind;
        p.header[13] = options.deviceSubKind;
        return p;
    }

    Packet accept()
    {
        ++loginsAccepted;
        wrongPasswords = 0;
        std::string body;
        if (options.keepAliveByDevice) {
            body = "KeepAlive:Device\r\nInterval:" + std::to_string(options.keepAliveInterval) +
                   "\r\nInactive:" + std::to_string(options.keepAliveInactive) + "\r\n";
        }
        Packet p = loginAnswer(0, options.resultCodeOnAccept, body);
        uint32_t session = static_cast<uint32_t>(std::stoull(randomToken()) & 0x7FFFFFFF) | 1u;
        putU32(&p.header[16], session);
        p.header[20] = options.subConnectionMode;
        return p;
    }

    Packet refuse(uint8_t code, const std::string& body = {})
    {
        ++loginsRefused;
        Packet p = loginAnswer(1, code, body);
        if (code == 0) {
            ++wrongPasswords;
            p.header[29] = static_cast<uint8_t>(options.maxAttempts > wrongPasswords ? options.maxAttempts - wrongPasswords : 0);
            if (wrongPasswords >= options.maxAttempts) {
                lockedUntil = Clock::now() + std::chrono::seconds(options.lockSeconds);
            }
        }
        return p;
    }

    Packet challenge(Conn& c, uint8_t code)
    {
        ++loginsRefused;
        c.realm = "Login to demo-" + randomToken();
        c.random = randomToken();
        return loginAnswer(1, code, "Realm:" + c.realm + "\r\nRandom:" + c.random + "\r\n");
    }

    // The user and password of a plain body or short form.
    static std::pair<std::string, std::string> plainCredentials(const Packet& p)
    {
        if (p.ext.empty()) return {headerText(p, 8), headerText(p, 16)};
        std::string body(p.ext.data(), ::strnlen(p.ext.data(), p.ext.size()));
        std::size_t at = body.find("&&");
        if (at == std::string::npos) return {body, {}};
        return {body.substr(0, at), body.substr(at + 2)};
    }

    // Checks a login as a device does. Returns the answer to send.
    Packet checkLogin(Conn& c, const Packet& p)
    {
        if (!options.authenticate) return accept();
        if (options.forcedRefusal >= 0) {
            Packet r = refuse(static_cast<uint8_t>(options.forcedRefusal));
            if (options.forcedRefusal == 11) r.header[8] = 0;
            if (options.forcedRefusal == 10) putU16(&r.header[21], options.thirdProtocolPort);
            return r;
        }
        if (lockedUntil != Clock::time_point{} && Clock::now() < lockedUntil) {
            auto left = std::chrono::duration_cast<std::chrono::seconds>(lockedUntil - Clock::now()).count();
            ++loginsRefused;
            return loginAnswer(1, 4, "LockLeftTime:" + std::to_string(left) + "\r\n");
        }
        const std::string& user = options.user;
        const std::string& pass = options.password;
        const uint8_t form = p.header[27];
        auto verdict = [&](bool userOk, bool passOk) {
            if (!userOk) return refuse(1);
            if (!passOk) return refuse(0);
            return accept();
        };
        if (form == 6) {  // cloud: challenge first, then the lower-case digest
            auto [u, pw] = plainCredentials(p);
            if (pw.empty()) return challenge(c, 13);
            if (c.random.empty()) return refuse(1);
            std::string h1 = democrypto::Md5Hex(user + ":" + c.realm + ":" + pass, false);
            return verdict(u == user, pw == democrypto::Md5Hex(user + ":" + c.random + ":" + h1, false));
        }
        if (form == 8) {  // upper-case digest answering our challenge
            auto [u, pw] = plainCredentials(p);
            if (c.random.empty()) return refuse(1);
            std::string h1 = democrypto::Md5Hex(user + ":" + c.realm + ":" + pass, true);
            std::string expect = democrypto::Md5Hex(user + ":" + c.random + ":" + h1, true) +
                                 democrypto::Md5Hex(user + ":" + c.random + ":" + democrypto::PasswordDigest8(pass), true);
            return verdict(u == user, pw == expect);
        }
        if (form == 1 && options.offerDigest) return challenge(c, 14);
        // The texts by layout: box body (user&&password&&extra), directory
        // body (Base64 texts), or the plain body / short header form.
        std::string u;
        std::string pw;
        if (p.header[28] == 1) {
            auto [first, rest] = plainCredentials(p);
            u = first;
            pw = rest.substr(0, rest.find("&&"));
        } else if (form >= 3 && form <= 5) {
            auto [first, second] = plainCredentials(p);
            u = democrypto::FromBase64(first);
            pw = democrypto::FromBase64(second);
        } else {
            std::tie(u, pw) = plainCredentials(p);
        }
        // Enciphered texts (form 1, and the box and directory bodies that
        // carry them) compare with the device's own cipher of its account.
        const std::string eu = democrypto::EncipheredCredential(user, options.credentialKey);
        const std::string ep = democrypto::EncipheredCredential(pass, options.credentialKey);
        if (form != 0 && u == eu) return verdict(true, pw == ep);
        if (form == 1) return verdict(u == eu, pw == ep);
        if (u == user) return verdict(true, pw == pass);
        // Login type 8 sends its texts enciphered under the body key.
        for (std::size_t at = p.ext.find("&&"); at != std::string::npos; at = p.ext.find("&&", at + 1)) {
            std::string du = democrypto::DecipheredCredential(p.ext.substr(0, at), options.bodyKey);
            std::string dp = democrypto::DecipheredCredential(p.ext.substr(at + 2), options.bodyKey);
            if (!du.empty() && du == user) return verdict(true, dp == pass);
        }
        return verdict(false, false);
    }

    // --- live video ----------------------------------------------------------

    bool clipMode() const { return !clips[0].empty(); }

    void stopLive(ConnId session, int channel)
    {
        lives.erase(std::remove_if(lives.begin(), lives.end(),
                                   [&](const Live& l) { return l.session == session && l.channel == channel; }),
                    lives.end());
    }

    void startLive(ConnId session, ConnId data, int channel, int streamType)
    {
        stopLive(session, channel);
        Live l;
        l.session = session;
        l.data = data;
        l.channel = channel;
        l.streamType = (streamType != 0 && !clips[1].empty()) ? 1 : 0;
        l.limited = options.liveFramesPerOpen != 0;
        l.framesLeft = options.liveFramesPerOpen;
        l.next = Clock::now();
        lives.push_back(l);
        wake();
    }

    ConnId dataConnFor(ConnId session, int id)
    {
        auto it = subConnById.find(id);
        if (it != subConnById.end() && find(it->second) != nullptr) return it->second;
        return session;
    }

    std::size_t queuedBytes(const Conn& c) const
    {
        std::size_t n = 0;
        for (const Chunk& ch : c.out) n += ch.bytes.size() - 0;
        return n;
    }

    void packClips()
    {
        const std::size_t piece = options.mediaPacketSize == 0 ? 8192 : options.mediaPacketSize;
        for (int k = 0; k < 2; ++k) {
            packed[k].clear();
            packedHeaders[k].clear();
            for (const std::string& frame : clips[k].containerFrames) {
                std::string out;
                std::vector<std::size_t> heads;
                for (std::size_t at = 0; at < frame.size(); at += piece) {
                    Packet p = Packet::make(0xBC, frame.substr(at, piece));
                    p.header[12] = static_cast<uint8_t>(k);
                    heads.push_back(out.size());
                    out += p.bytes();
                }
                packed[k].push_back(std::move(out));
                packedHeaders[k].push_back(std::move(heads));
            }
        }
    }

    // Queues one frame of a live stream; false when the stream has ended.
    bool queueFrame(Live& l)
    {
        Conn* c = find(l.data);
        if (c == nullptr) return false;
        const std::size_t index = l.frame % packed[l.streamType].size();
        std::string out = packed[l.streamType][index];
        for (std::size_t at : packedHeaders[l.streamType][index]) {
            out[at + 8] = static_cast<char>(l.channel & 0xFF);
            out[at + 2] = static_cast<char>((l.channel >> 8) & 0xFF);
        }
        mediaBytes += out.size();
        queue(*c, std::move(out));
        ++l.frame;
        if (l.limited && --l.framesLeft == 0) return false;
        return true;
    }

    // Sends what is due; returns the poll time-out in milliseconds (-1: none).
    int pumpLive(Clock::time_point now)
    {
        if (silent || lives.empty()) return -1;
        int timeout = -1;
        for (std::size_t i = 0; i < lives.size();) {
            Live& l = lives[i];
            Conn* c = find(l.data);
            bool alive = c != nullptr && find(l.session) != nullptr;
            if (alive && options.livePace <= 0) {
                while (alive && queuedBytes(*c) < (256u << 10)) alive = queueFrame(l);
            } else if (alive) {
                const uint32_t fps = clips[l.streamType].fps;
                auto interval = std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(1.0 / (fps * options.livePace)));
                while (alive && l.next <= now) {
                    alive = queueFrame(l);
                    l.next += interval;
                }
                if (alive) {
                    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(l.next - now).count() + 1;
                    if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
                }
            }
            if (!alive) {
                lives.erase(lives.begin() + static_cast<std::ptrdiff_t>(i));
                changed.notify_all();
                continue;
            }
            ++i;
        }
        return timeout;
    }

    // Monitor request, binary form: byte 8+i opens (1) or closes channel i.
    void monitorBinary(ConnId conn, const Packet& p)
    {
        if (p.header[26] == 8) {
            int channel = std::atoi(textValue(p.ext, "ChannelName:").c_str());
            int stream = std::atoi(textValue(p.ext, "Stream:").c_str());
            bool on = std::atoi(textValue(p.ext, "Operate:").c_str()) != 0;
            if (channel < 0 || channel >= options.channelCount) return;
            if (on) {
                startLive(conn, dataConnFor(conn, channel), channel, stream);
            } else {
                stopLive(conn, channel);
            }
            return;
        }
        if (p.ext.size() == 40) {
            // UDP and multicast streams are not offered: only the switch.
            int channel = static_cast<uint8_t>(p.ext[6]);
            if (p.ext[7] == 0) stopLive(conn, channel);
            return;
        }
        int n = std::min<int>(16, options.channelCount);
        for (int i = 0; i < n; ++i) {
            bool on = p.header[8 + static_cast<std::size_t>(i)] == 1;
            bool running = std::any_of(lives.begin(), lives.end(),
                                       [&](const Live& l) { return l.session == conn && l.channel == i; });
            int stream = p.ext.size() >= 16 ? static_cast<uint8_t>(p.ext[static_cast<std::size_t>(i)]) : 0;
            if (on && !running) startLive(conn, dataConnFor(conn, i), i, stream);
            if (!on && running) stopLive(conn, i);
        }
    }

    // Text requests (0xF4): sub-channel acknowledgement and live monitor.
    void textRequest(ConnId conn, const Packet& p)
    {
        std::string name = textValue(p.ext, "ParameterName:");
        if (name == "Talvo.Device.Network.ControlConnection.AckSubChannel") {
            std::string id = textValue(p.ext, "ConnectionID:");
            if (!id.empty()) subConnById[std::atoi(id.c_str())] = conn;
            owner->sendPacket(conn, answers::ackSubChannel("OK"));
            return;
        }
        if (name == "Talvo.Device.Network.Monitor.General") {
            std::string tid = textValue(p.ext, "TransactionID:");
            int channel = std::atoi(textValue(p.ext, "channel:").c_str());
            bool on = std::atoi(textValue(p.ext, "state:").c_str()) != 0;
            int id = std::atoi(textValue(p.ext, "ConnectionID:").c_str());
            int stream = std::atoi(textValue(p.ext, "stream:").c_str());
            bool valid = channel >= 0 && channel < options.channelCount;
            if (clipMode() && valid) {
                if (on) {
                    startLive(conn, dataConnFor(conn, id), channel, stream);
                } else {
                    stopLive(conn, channel);
                }
            }
            owner->sendPacket(conn, Packet::make(0xF4, "TransactionID:" + tid +
                                                           "\r\nMethod:GetParameterNamesResponse\r\nParameterName:"
                                                           "Talvo.Device.Network.Monitor.General\r\nFaultCode:" +
                                                           std::string(valid ? "OK" : "Error") + "\r\n\r\n"));
            return;
        }
        if (name == "Talvo.Device.Network.PlayBack.download" || name == "Talvo.Device.Network.PlayBack.General" ||
            name == "Talvo.Device.Network.PlayBack.Stop") {
            textPlayback(conn, p, name);
            return;
        }
        if (!name.empty()) genericText(conn, p, name);
    }

    // --- extensions: filters, JSON methods, text requests -------------------
    struct Filter {
        uint8_t command = 0;
        PacketFilter filter;
    };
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

    static std::string lower(std::string s)
    {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    bool runFilters(ConnId id, const Packet& p)
    {
        std::vector<PacketFilter> list;
        for (const auto& [fid, f] : filters) {
            if (f.command == p.command() && f.filter) list.push_back(f.filter);
        }
        for (const PacketFilter& f : list) {
            if (f(*owner, id, p)) return true;
        }
        return false;
    }

    // One fragment of a JSON request; the whole request once every byte came.
    void jsonFragment(ConnId conn, const Packet& p)
    {
        const uint32_t pid = getU32(&p.header[8]);
        const bool extra = p.header[14] == 1;
        std::size_t skip = extra ? std::min<std::size_t>(4, p.ext.size()) : 0;
        uint64_t jsonLen = getU32(&p.header[16]);
        const uint64_t binLen = getU32(&p.header[20]);
        // Without the make-up in bytes 16-23 the packet is the whole text.
        if (jsonLen == 0 && binLen == 0) jsonLen = p.ext.size() - skip;
        const uint64_t total = jsonLen + binLen;
        Partial& part = jsonPartials[{conn, pid}];
        if (p.header[15] == 0) part = Partial{};
        part.lastIndex = p.header[15];
        part.data.append(p.ext, skip, std::string::npos);
        if (part.data.size() < total) return;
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
            JsonMethodHandler handler = h->second;
            reply = handler(*owner, conn, req.text, req);
        } else {
            reply = builtinJson(conn, req);
        }
        if (!reply.empty()) owner->sendJsonAnswer(conn, req.command, req.packetId, reply);
    }

    // The methods the device knows itself.
    std::string builtinJson(ConnId, const JsonRequest& req)
    {
        if (req.method == "demo.error") return DemoDevice::jsonError(req, 0x11030001, "Invalid request");
        return DemoDevice::jsonResult(req, "null");
    }

    // A text request, 0xF4 whole or 0xF5 in fragments.
    void textPacket(ConnId conn, const Packet& p)
    {
        std::string text = p.ext;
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
        std::string key = lower(textValue(text, "ParameterName:"));
        auto h = textHandlers.find(key);
        if (h == textHandlers.end() || !h->second) h = textHandlers.find("*");
        if (h != textHandlers.end() && h->second) {
            TextHandler handler = h->second;
            std::string reply = handler(*owner, conn, text, p);
            if (!reply.empty()) owner->sendPacket(conn, DemoDevice::textAnswer(p, reply));
            return;
        }
        if (p.command() == 0xF4) {
            Packet whole = p;
            whole.ext = text;
            textRequest(conn, whole);
        }
    }

    // --- stored data and transfers -----------------------------------------
    std::vector<std::string> recordFiles;
    std::vector<int> recordChannels;
    std::map<int, std::string> configBlocks;
    std::string upgradeData;
    std::vector<uint32_t> upgradeSeqs;
    bool upgradeDone = false;
    uint32_t upgradeLength = 0;
    std::string talkAudio;
    std::size_t downloads = 0;

    bool loadRecordings()
    {
        recordFiles.clear();
        recordChannels.clear();
        for (std::size_t i = 0; i < options.recordings.size(); ++i) {
            Clip c;
            if (!loadClip(options.recordings[i], c)) return false;
            std::string file;
            for (const std::string& f : c.containerFrames) file += f;
            recordFiles.push_back(std::move(file));
            recordChannels.push_back(static_cast<int>(i % std::max<uint16_t>(1, options.channelCount)));
        }
        return true;
    }

    static uint32_t packTime(int y, int mo, int d, int h, int mi, int s)
    {
        return static_cast<uint32_t>(((y - 2000) & 0x3F) << 26 | (mo & 0xF) << 22 | (d & 0x1F) << 17 | (h & 0x1F) << 12 |
                                     (mi & 0x3F) << 6 | (s & 0x3F));
    }

    // Record search (0xA5): 24-byte entries of the files of the channel.
    void recordQuery(ConnId conn, const Packet& p)
    {
        const int wanted = p.header[8] == 0xFF ? -1 : static_cast<int>(p.header[8] | (p.header[2] << 8)) - 1;
        std::string body;
        for (std::size_t i = 0; i < recordFiles.size(); ++i) {
            if (wanted != -1 && recordChannels[i] != wanted) continue;
            uint8_t e[24] = {};
            e[0] = static_cast<uint8_t>((recordChannels[i] & 0x0F) | 0x10);
            const int* t = options.recordStart;
            putU32(e + 4, packTime(t[0], t[1], t[2], t[3] + static_cast<int>(i), t[4], t[5]));
            putU32(e + 8, packTime(t[0], t[1], t[2], t[3] + static_cast<int>(i), t[4] + 10, t[5]));
            putU32(e + 12, static_cast<uint32_t>(recordFiles[i].size()));
            putU32(e + 16, static_cast<uint32_t>(i + 1));  // the cluster names the file
            body.append(reinterpret_cast<const char*>(e), sizeof e);
        }
        owner->sendPacket(conn, Packet::make(0xB6, body));
    }

    // Playback or download by file (0xC2, 0xCB): the file in 0xBB packets,
    // then the end mark (no extension); an unknown file gets the failure mark.
    void download(ConnId conn, const Packet& p)
    {
        serveFile(conn, static_cast<int>(p.header[8] | (p.header[2] << 8)) - 1, getU32(&p.header[17]));
    }

    // Playback or download in the text protocol (level 6): the file goes on
    // the sub-connection of "ConnectionID:", the answer on the request's.
    void textPlayback(ConnId conn, const Packet& p, const std::string& name)
    {
        const std::string tid = textValue(p.ext, "TransactionID:");
        const int channel = std::atoi(textValue(p.ext, "channel:").c_str()) - 1;
        const int id = std::atoi(textValue(p.ext, "ConnectionID:").c_str());
        const bool stop = name == "Talvo.Device.Network.PlayBack.Stop";
        if (!stop) serveFile(dataConnFor(conn, id), channel, static_cast<uint32_t>(std::atoi(textValue(p.ext, "ClusterNo:").c_str())));
        owner->sendPacket(conn, Packet::make(0xF4, "TransactionID:" + tid + "\r\nMethod:GetParameterNamesResponse\r\n"
                                                   "ParameterName:" + name + "\r\nFaultCode:OK\r\n\r\n"));
    }

    void serveFile(ConnId conn, int channel, uint32_t cluster)
    {
        auto mark = [&](uint8_t failure) {
            Packet end = Packet::make(0xBB);
            end.header[8] = static_cast<uint8_t>(channel + 1);
            end.header[2] = static_cast<uint8_t>((channel + 1) >> 8);
            end.header[1] = 61;  // frame-rate code, as on the data packets
            end.header[14] = failure;
            return end;
        };
        if (cluster == 0 || cluster > recordFiles.size() || recordChannels[cluster - 1] != channel) {
            owner->sendPacket(conn, mark(1));
            return;
        }
        ++downloads;
        const std::string& file = recordFiles[cluster - 1];
        const std::size_t piece = std::max<uint32_t>(1, options.downloadPacketSize);
        std::string bytes;
        for (std::size_t at = 0; at < file.size(); at += piece) {
            Packet d = Packet::make(0xBB, file.substr(at, piece));
            d.header[1] = 61;  // frame-rate code (15 frames per second)
            d.header[8] = static_cast<uint8_t>(channel + 1);
            bytes += d.bytes();
        }
        bytes += mark(0).bytes();
        owner->send(conn, bytes);
    }

    void upgrade(ConnId conn, const Packet& p)
    {
        auto answer = [&](const char* word, bool resume) {
            Packet a = Packet::make(0xBA);
            std::memcpy(&a.header[9], word, 5);
            if (resume) {
                a.header[15] = 1;
                putU32(&a.header[20], options.upgradeResumeOffset);
            }
            owner->sendPacket(conn, a);
        };
        if (std::memcmp(&p.header[10], "start", 6) == 0) {
            upgradeLength = getU32(&p.header[28]);
            upgradeData.clear();
            upgradeSeqs.clear();
            upgradeDone = false;
            answer("start", options.upgradeResumeOffset != 0);
        } else if (std::memcmp(&p.header[10], "End", 4) == 0) {
            upgradeDone = true;
            const bool whole = options.upgradeResumeOffset + upgradeData.size() == upgradeLength;
            answer(whole ? "right" : "error", false);
        } else {
            upgradeSeqs.push_back(getU32(&p.header[10]));
            upgradeData += p.ext;
        }
        changed.notify_all();
    }

    // Snapshot request (0x11 with byte 28 = 10): the picture in 0xBC pieces
    // (byte 24 = 10), then the bare end mark.
    void snapshot(ConnId conn, const Packet& p)
    {
        const uint32_t channel = p.ext.size() >= 4 ? getU32(reinterpret_cast<const uint8_t*>(p.ext.data())) : 0;
        const std::string& pic = options.capturePicture;
        const std::size_t piece = std::max<uint32_t>(1, options.capturePieceSize);
        std::string bytes;
        for (std::size_t at = 0; at < pic.size(); at += piece) {
            Packet d = Packet::make(0xBC, pic.substr(at, piece));
            d.header[8] = static_cast<uint8_t>(channel);
            d.header[24] = 10;
            bytes += d.bytes();
        }
        Packet end = Packet::make(0xBC);
        end.header[8] = static_cast<uint8_t>(channel);
        end.header[24] = 10;
        end.header[28] = 1;
        bytes += end.bytes();
        owner->send(conn, bytes);
    }

    void talk(ConnId conn, const Packet& p)
    {
        if (p.command() == 0x1D) {
            if (!p.ext.empty()) {
                talkAudio += p.ext;
                changed.notify_all();
            }
            return;
        }
        // 0xC0: the talk start or stop.
        Packet a = Packet::make(0xC0);
        a.header[8] = options.talkResult;
        a.header[12] = p.header[8];
        owner->sendPacket(conn, a);
    }

    // Any other text request: "<Method>Response", the request's own lines
    // echoed, "FaultCode:OK".
    void genericText(ConnId conn, const Packet& p, const std::string& name)
    {
        std::string method = textValue(p.ext, "Method:");
        std::string out = "TransactionID:" + textValue(p.ext, "TransactionID:") + "\r\nMethod:" + method +
                          "Response\r\nParameterName:" + name + "\r\n";
        std::size_t at = 0;
        while (at < p.ext.size()) {
            std::size_t end = p.ext.find("\r\n", at);
            if (end == std::string::npos) end = p.ext.size();
            std::string line = p.ext.substr(at, end - at);
            at = end + 2;
            if (line.empty() || line.rfind("TransactionID:", 0) == 0 || line.rfind("Method:", 0) == 0 ||
                line.rfind("ParameterName:", 0) == 0)
                continue;
            out += line + "\r\n";
        }
        out += "FaultCode:OK\r\n\r\n";
        owner->sendPacket(conn, Packet::make(0xF4, out));
    }

    DemoDevice* owner = nullptr;
};

DemoDevice::DemoDevice(DeviceOptions options) : m(std::make_unique<Impl>())
{
    m->options = std::move(options);
    m->owner = this;

    setHandler(0xA0, [](DemoDevice& d, ConnId c, const Packet& p) {
        Impl::Conn* conn = d.m->find(c);
        if (conn != nullptr) d.sendPacket(c, d.m->checkLogin(*conn, p));
    });
    setHandler(0xA1, [](DemoDevice& d, ConnId c, const Packet&) { d.sendPacket(c, Packet::make(0xB1)); });
    setHandler(0xF1, [](DemoDevice& d, ConnId c, const Packet& p) {
        // The announced connection id travels + 1: low byte 13, high byte 2.
        int id = static_cast<int>(p.header[13] | (p.header[2] << 8)) - 1;
        d.m->subConnById[id] = c;
        d.sendPacket(c, answers::subConnection(0));
    });
    setHandler(0x0B, [](DemoDevice& d, ConnId c, const Packet&) { d.sendPacket(c, Packet::make(0x0B)); });
    // Logout (0x0A with the session): acknowledged with 0x0B.
    setHandler(0x0A, [](DemoDevice& d, ConnId c, const Packet&) { d.sendPacket(c, Packet::make(0x0B)); });
    setHandler(0xF4, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->textPacket(c, p); });
    setHandler(0xF5, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->textPacket(c, p); });
    setHandler(0xF6, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->jsonFragment(c, p); });
    setHandler(0xDA, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->jsonFragment(c, p); });
    // System information: 1 alarm counts, 7 the serial text, 2 the disks.
    setHandler(0xA4, [](DemoDevice& d, ConnId c, const Packet& p) {
        std::string ext;
        if (p.header[8] == 1) {
            ext.assign(32, '\0');
            ext[4] = 4;  // alarm inputs
            ext[5] = 2;  // alarm outputs
        } else if (p.header[8] == 7) {
            ext = "DEMO0000SN0001";
        } else if (p.header[8] == 2) {
            ext.assign(144 + 48, '\0');
            putU32(reinterpret_cast<uint8_t*>(ext.data()), 1);
        }
        d.sendPacket(c, answers::b4(p.header[8], ext));
    });
    setHandler(0xA5, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->recordQuery(c, p); });
    setHandler(0xC2, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->download(c, p); });
    setHandler(0xCB, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->download(c, p); });
    setHandler(0xC9, [](DemoDevice&, ConnId, const Packet&) {});
    setHandler(0xC7, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->upgrade(c, p); });
    // Configuration file import (0xF3, byte 8 = 3): byte 10 = 1 start, 2 a
    // 1076-byte block (file length, name, sequence, data length, data),
    // 3 the end. Answers 0xF3 with byte 10 = 4 (ready), 5 (imported), 6
    // (the data did not add up to the file length).
    setHandler(0xF3, [](DemoDevice& d, ConnId c, const Packet& p) {
        if (p.header[8] != 3) return;
        Impl& m = *d.m;
        auto answer = [&](uint8_t code) {
            Packet a = Packet::make(0xF3);
            a.header[8] = 3;
            a.header[10] = code;
            d.sendPacket(c, a);
        };
        if (p.header[10] == 1) {
            m.upgradeData.clear();
            m.upgradeSeqs.clear();
            m.upgradeDone = false;
            answer(4);
        } else if (p.header[10] == 2 && p.ext.size() >= 52) {
            const auto* b = reinterpret_cast<const uint8_t*>(p.ext.data());
            m.upgradeLength = getU32(b);
            const uint32_t n = std::min<uint32_t>(getU32(b + 48), static_cast<uint32_t>(p.ext.size() - 52));
            m.upgradeSeqs.push_back(getU32(b + 44));
            m.upgradeData.append(p.ext, 52, n);
            m.changed.notify_all();
        } else if (p.header[10] == 3) {
            m.upgradeDone = true;
            answer(m.upgradeData.size() == m.upgradeLength ? 5 : 6);
        }
    });
    setHandler(0x1D, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->talk(c, p); });
    setHandler(0xC0, [](DemoDevice& d, ConnId c, const Packet& p) { d.m->talk(c, p); });
    setHandler(0xA3, [](DemoDevice& d, ConnId c, const Packet& p) {
        Packet a = Packet::make(0xB3, d.m->configBlocks[p.header[16]]);
        a.header[16] = p.header[16];
        d.sendPacket(c, a);
    });
    setHandler(0xC1, [](DemoDevice& d, ConnId c, const Packet& p) {
        d.m->configBlocks[p.header[16]] = p.ext;
        Packet a = Packet::make(0xC1);
        a.header[16] = p.header[16];
        d.sendPacket(c, a);
    });
    // Live request: byte 8 + i = 1 opens channel i (16 channels); no channel
    // open stops the stream. Byte 28 = 10: a snapshot.
    setHandler(0x11, [](DemoDevice& d, ConnId c, const Packet& p) {
        if (p.header[28] == 10) {
            d.m->snapshot(c, p);
            return;
        }
        if (d.m->clipMode()) {
            d.m->monitorBinary(c, p);
            return;
        }
        bool any = false;
        for (int i = 0; i < 16; ++i) any = any || p.header[8 + i] == 1;
        if (any) {
            d.startStream(c, d.m->options.liveFrameSize, d.m->options.liveBytesPerOpen);
        } else {
            d.stopStream(c);
        }
    });
}

DemoDevice::~DemoDevice() { stop(); }

bool DemoDevice::start()
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (m->running) return true;
    if (!m->options.mainClip.path.empty() && !loadClip(m->options.mainClip, m->clips[0])) return false;
    if (!m->options.subClip.path.empty() && !loadClip(m->options.subClip, m->clips[1])) return false;
    m->packClips();
    if (!m->loadRecordings()) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m->options.port);
    if (::inet_pton(AF_INET, m->options.bindAddress.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1024) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    m->port = ntohs(a.sin_port);
    setNonBlocking(fd);
    if (::pipe2(m->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    m->listenFd = fd;
    m->running = true;
    m->thread = std::thread([this] { m->loop(); });
    return true;
}

void DemoDevice::stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex);
        if (!m->running) return;
        m->running = false;
        m->wake();
    }
    m->thread.join();
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    for (auto& [id, c] : m->conns) m->closeConn(c, false);
    ::close(m->listenFd);
    m->listenFd = -1;
    ::close(m->wakePipe[0]);
    ::close(m->wakePipe[1]);
    m->wakePipe[0] = m->wakePipe[1] = -1;
}

uint16_t DemoDevice::port() const { return m->port; }
const std::string& DemoDevice::address() const { return m->options.bindAddress; }

void DemoDevice::setHandler(uint8_t command, Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    if (handler) {
        m->table[command] = std::move(handler);
    } else {
        m->table.erase(command);
    }
}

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
    do {
        std::size_t n = std::min(fragmentSize, whole.size() - at);
        Packet p = Packet::make(command, whole.substr(at, n));
        putU32(&p.header[8], packetId);
        p.header[12] = status;
        p.header[15] = static_cast<uint8_t>(pieces.size());
        putU32(&p.header[16], static_cast<uint32_t>(text.size()));
        putU32(&p.header[20], static_cast<uint32_t>(attachment.size()));
        pieces.push_back(std::move(p));
        at += n;
    } while (at < whole.size());
    std::string bytes;
    if (order.empty()) {
        for (const Packet& p : pieces) bytes += p.bytes();
    } else {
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

void DemoDevice::setTextRequest(const std::string& key, TextHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    std::string k = Impl::lower(key);
    if (handler) {
        m->textHandlers[k] = std::move(handler);
    } else {
        m->textHandlers.erase(k);
    }
}

Packet DemoDevice::textAnswer(const Packet& request, const std::string& text)
{
    Packet p = Packet::make(request.command() == 0xF5 ? 0xF5 : 0xF4, text);
    if (request.command() == 0xF5) {
        std::memcpy(&p.header[8], &request.header[8], 4);
        putU32(&p.header[16], static_cast<uint32_t>(text.size()));
    }
    return p;
}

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
    int one = 1;
    ::setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Clock::time_point at = Clock::now();
    std::size_t from = 0;
    std::vector<std::size_t> points = cuts;
    points.push_back(bytes.size());
    for (std::size_t to : points) {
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
    if (reset || c->out.empty()) {
        m->closeConn(*c, reset);
    } else {
        c->closeAfterOutput = true;
        m->wake();
    }
    return true;
}

void DemoDevice::closeAll()
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    for (auto& [id, c] : m->conns) m->closeConn(c, false);
    m->wake();
}

void DemoDevice::setSilent(bool silent)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->silent = silent;
    if (!silent) {
        for (auto& [id, c] : m->conns) m->refillStream(c);
    }
    m->wake();
}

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
    if (c != nullptr) c->streaming = false;
}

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

std::size_t DemoDevice::acceptedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->accepted;
}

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
        return it == m->conns.end() || !it->second.open;
    });
}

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
    return m->lives.size();
}

uint64_t DemoDevice::mediaBytesSent() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->mediaBytes;
}

std::size_t DemoDevice::loginsAccepted() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->loginsAccepted;
}

std::size_t DemoDevice::loginsRefused() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->loginsRefused;
}

const Clip& DemoDevice::clip(int streamType) const { return m->clips[streamType == 0 ? 0 : 1]; }

std::string DemoDevice::recordingFile(std::size_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return index < m->recordFiles.size() ? m->recordFiles[index] : std::string();
}

std::size_t DemoDevice::recordingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->recordFiles.size();
}

void DemoDevice::setConfigBlock(int type, const std::string& block)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->configBlocks[type] = block;
}

std::string DemoDevice::configBlock(int type) const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    auto it = m->configBlocks.find(type);
    return it == m->configBlocks.end() ? std::string() : it->second;
}

std::string DemoDevice::upgradeReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgradeData;
}

std::vector<uint32_t> DemoDevice::upgradeSequences() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgradeSeqs;
}

bool DemoDevice::upgradeEnded() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->upgradeDone;
}

std::string DemoDevice::talkAudioReceived() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->talkAudio;
}

bool DemoDevice::sendTalkAudio(ConnId conn, int talkIndex, const std::string& audio)
{
    Packet p = Packet::make(0x1D, audio);
    p.header[8] = static_cast<uint8_t>(talkIndex);
    p.header[12] = static_cast<uint8_t>(talkIndex);
    return sendPacket(conn, p);
}

void DemoDevice::setForcedRefusal(int code)
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    m->options.forcedRefusal = code;
}

std::size_t DemoDevice::downloadCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m->mutex);
    return m->downloads;
}

}  // namespace talvo::demo

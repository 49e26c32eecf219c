/*
 * One thread polls the server socket, the relay socket and every agent's socket, reads datagrams
 * in bounded turns and hands each to the handler for the socket it came in on. Handlers work on
 * shared maps of devices and pending forwards and on the list of agents, all under m_mutex, which
 * the thread holds for a whole batch while the public getters wait. A channel request is rewritten
 * with a new CSeq and remembered, so that the device's answer finds its way back; the same answer
 * can give an agent the identifier by which it later knows the device. start() must precede
 * traffic, and stop() joins the thread before it closes anything.
 */
#include "tools/p2p-server/P2PServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "p2p/nattraver/Net/Random.h"
#include "p2p/nattraver/StunPro/StunMsg.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/PHttp.h"
#include "p2p/tou/P2PSDK/Wsse.h"

namespace talvo::p2pserver {

using namespace Talvo::Tou;

namespace {

// The longest wait in one poll: with no traffic, stop() is noticed and old entries are swept after
// about 20 ms.
constexpr int kPollMs = 20;
// Counted from the first request and not renewed by resends. Once it has passed, a late device
// answer finds no entry and is dropped, and a resend is forwarded under a new CSeq.
constexpr uint64_t kForwardLifetimeMs = 30000;
// Renewed by a repeated request for the agent, by its start request and by datagrams from its two
// peers.
constexpr uint64_t kAgentIdleMs = 60000;
constexpr size_t kTokenBytes = 8;
// With 16 datagrams a turn, one socket can have up to 64 * 16 = 1024 datagrams served between two
// polls.
constexpr int kTurnsPerPoll = 64;
constexpr size_t kIdBytes = 8;
constexpr size_t kMaxDeviceIds = 8;

const char* const kHeartbeatPrefix = "/heartbeat/device/";
const char* const kSetupPrefix = "/setup/device/";
const char* const kOnlinePrefix = "/online/p2psrv/";
const char* const kProbeDevicePrefix = "/probe/device/";
// Prefixes are compared at the start of the path only, so "/setup/device/x" and "/probe/device/x"
// do not match this one.
const char* const kDevicePrefix = "/device/";
const char* const kRelayStartPrefix = "/relay/start/";

// Ages and timeouts use the steady clock, so a change of the system's time expires nothing;
// serverTime() is the wall clock for the protocol's dates.
uint64_t nowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string addressText(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    // Both fields stay in network byte order, which is enough for equality. The structure is not
    // compared whole, since its padding carries no meaning.
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// An "Identify" value: eight decimal numbers (0 to 255) apart by spaces.
bool readIdentifier(const std::string& text, std::array<uint8_t, kIdBytes>& id)
{
    // "12 0 255 7 1 2 3 4" gives the bytes 12, 0, 255, 7, 1, 2, 3, 4. Text after the eighth number
    // is not looked at, and on false the id may be partly written, so callers use it only on true.
    size_t at = 0;
    for (size_t i = 0; i < kIdBytes; ++i) {
        while (at < text.size() && text[at] == ' ') ++at;
        unsigned value = 0;
        size_t digits = 0;
        // At most four digits are taken, so the value stays below 10000 and cannot overflow: "256"
        // and "1234" are both read and then refused by the range check.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4; ++at, ++digits) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
        }
        if (digits == 0 || value > 255) return false;
        id[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Both buffers of a socket: past the system's cap where the process may,
// else as far as the cap allows.
void setBuffers(int fd, int bytes)
{
    for (const auto& [forced, plain] : {std::pair{SO_RCVBUFFORCE, SO_RCVBUF}, std::pair{SO_SNDBUFFORCE, SO_SNDBUF}}) {
        // The FORCE options need CAP_NET_ADMIN. The plain ones are cut to the system's maximum by
        // the kernel, so a large request still gets as much as is allowed.
        if (::setsockopt(fd, SOL_SOCKET, forced, &bytes, sizeof bytes) != 0) {
            ::setsockopt(fd, SOL_SOCKET, plain, &bytes, sizeof bytes);
        }
    }
}

// The port is both input and output: 0 asks the system for a free one, and the number really bound
// is written back. The caller owns the returned descriptor; on failure the result is -1 and error
// has the reason. The socket does not block, which lets serveTurn() read until the queue is empty.
int openUdp(const std::string& ip, uint16_t& port, std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + std::string(std::strerror(errno));
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + ip;
        ::close(fd);
        return -1;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The text is built before close(), which may overwrite errno.
        error = "bind " + ip + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// The quoted value after key (as in Username="...") in line; empty when absent.
std::string quoted(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key + "=\"");
    if (at == std::string::npos) return std::string();
    // The 2 skips the equals sign and the opening quote. For Nonce="ab" found at 0, start is 7 and
    // end is 9, which gives ab.
    const size_t start = at + key.size() + 2;
    const size_t end = line.find('"', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

// The X-WSSE header line of a message's header; empty when absent.
std::string wsseLine(const char* data, int headerLength)
{
    const std::string header(data, static_cast<size_t>(headerLength));
    // The leading line break ties the name to the start of a header line, so the same text inside
    // another line does not match.
    const size_t at = header.find("\r\nX-WSSE:");
    if (at == std::string::npos) return std::string();
    // The search starts past that line break, or it would find the same one again and return
    // nothing.
    const size_t end = header.find("\r\n", at + 2);
    return header.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
}

std::string makeResponse(int cseq, int status, const char* reason, const std::map<std::string, std::string>& body,
                         const char* date)
{
    HttpRespPars pars;
    pars.cseq = cseq;
    pars.status = status;
    pars.reason = reason;
    pars.body = body;
    HTTP_REC rec;
    std::string text;
    GenerateResponse(pars, rec, text);
    // A null date leaves the record's date as GenerateResponse() set it.
    if (date != nullptr) std::snprintf(rec.date, sizeof rec.date, "%s", date);
    char buffer[kP2PMessageSize];
    const int n = phttp_generate(&rec, buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

// One datagram in work. The data points into the buffer of run(), which the next recvfrom()
// overwrites, so nothing may keep it beyond the handler. Handlers copy this structure to fill rec
// by parsing; the bytes themselves are not copied.
struct P2PServer::Received {
    const char* data;
    int length;
    sockaddr_in from;
    HTTP_REC rec;
};

P2PServer::P2PServer(const Options& options) : m_options(options)
{
    if (m_options.realm.empty()) m_options.realm = kDefaultWsseRealm;
}

P2PServer::~P2PServer() { stop(); }

bool P2PServer::start()
{
    phttp_safemode(1);
    m_port = m_options.port;
    m_fd = openUdp(m_options.bindIp, m_port, m_error);
    if (m_fd < 0) return false;
    m_relayPort = m_options.relayPort;
    m_relayFd = openUdp(m_options.bindIp, m_relayPort, m_error);
    uint16_t other = 0;
    // Skipped when the relay socket failed, so that m_error keeps that failure's reason. The port
    // is left to the system, because this socket only sends wrongly sourced answers and is not
    // polled.
    m_otherFd = m_relayFd < 0 ? -1 : openUdp(m_options.bindIp, other, m_error);
    if (m_relayFd < 0 || m_otherFd < 0) {
        // Closes whichever sockets did open; the thread does not exist yet, so there is nothing to
        // join.
        stop();
        return false;
    }
    // Set before the thread starts, or run() could see false and end at once.
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void P2PServer::stop()
{
    m_running = false;
    // The join comes before the descriptors are closed, so the thread cannot use a closed one, and
    // before the lock is taken: run() needs the mutex to finish its pass, and holding it here
    // would deadlock. A second call finds no joinable thread and descriptors of -1, and does
    // nothing.
    if (m_thread.joinable()) m_thread.join();
    for (int* fd : {&m_fd, &m_relayFd, &m_otherFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Agent& a : m_agents) ::close(a.fd);
    m_agents.clear();
}

void P2PServer::setFaults(const Faults& faults)
{
    // The thread holds the lock for a whole batch, so faults change between batches and not in the
    // middle of one.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

Counters P2PServer::counters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}

bool P2PServer::alive(const Device& d, uint64_t now) const
{
    // The limit itself still counts as alive: with 75 seconds, an age of 75000 ms is online and
    // 75001 ms is not. The caller holds m_mutex.
    return now - d.lastSeenMs <= static_cast<uint64_t>(m_options.deviceTimeoutSeconds) * 1000;
}

bool P2PServer::deviceOnline(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(id);
    return it != m_devices.end() && alive(it->second, nowMs());
}

std::string P2PServer::deviceAddress(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Devices are not removed when they time out, so this also gives the last address of one that
    // is offline.
    auto it = m_devices.find(id);
    return it == m_devices.end() ? std::string() : addressText(it->second.address);
}

std::vector<uint16_t> P2PServer::agentPorts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint16_t> ports;
    for (const Agent& a : m_agents) ports.push_back(a.port);
    return ports;
}

P2PServer::Agent* P2PServer::agentOnPort(uint16_t port)
{
    // The pointer goes into m_agents and holds only until an agent is added or erased; callers use
    // it at once, under the lock.
    for (Agent& a : m_agents) {
        if (a.port == port) return &a;
    }
    return nullptr;
}

std::string P2PServer::advertised() const
{
    if (!m_options.advertiseIp.empty()) return m_options.advertiseIp;
    // The wildcard is no address a peer could send to, so loopback stands in for it.
    return m_options.bindIp == "0.0.0.0" ? "127.0.0.1" : m_options.bindIp;
}

// Seconds of the wall clock plus the skew. Both the check of Created and the Date of a 401 use it,
// so the two agree even when skewed.
long P2PServer::serverTime() const { return static_cast<long>(std::time(nullptr)) + m_faults.skewSeconds; }

void P2PServer::run()
{
    char buffer[kP2PMessageSize];
    while (m_running) {
        // Built anew on each pass, since agents come and go.
        std::vector<pollfd> fds = {{m_fd, POLLIN, 0}, {m_relayFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Agent& a : m_agents) fds.push_back({a.fd, POLLIN, 0});
        }
        // An interrupted poll leaves every revents at its initial 0, so the pass only expires old
        // entries and goes round again.
        if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Runs before the reads and may close a descriptor that the poll just reported;
        // serveTurn() copes with that.
        expire(nowMs());
        // Turns over the readable sockets until each is drained (or a bound
        // of turns, then a new poll takes in new agents): an agent with a
        // long queue does not starve the others.
        std::vector<int> ready;
        for (const pollfd& p : fds) {
            if ((p.revents & POLLIN) != 0) ready.push_back(p.fd);
        }
        for (int turn = 0; turn < kTurnsPerPoll && !ready.empty(); ++turn) {
            std::vector<int> again;
            for (int fd : ready) {
                // Only a socket that filled its turn is asked again. One with exactly 16 datagrams
                // waiting gets a second turn, which finds it empty.
                if (serveTurn(fd, buffer, sizeof buffer)) again.push_back(fd);
            }
            ready.swap(again);
        }
    }
}

bool P2PServer::serveTurn(int fd, char* buffer, size_t size)
{
    for (int i = 0; i < kTurnDatagrams; ++i) {
        Received in{};
        socklen_t len = sizeof in.from;
        // One byte is held back for the terminator written below. A longer datagram is cut by the
        // kernel.
        const ssize_t n = ::recvfrom(fd, buffer, size - 1, 0, reinterpret_cast<sockaddr*>(&in.from), &len);
        // An empty queue and a real error both end this socket's turns until the next poll.
        if (n < 0) return false;
        buffer[n] = '\0';
        in.data = buffer;
        in.length = static_cast<int>(n);
        if (fd == m_fd) {
            onServerDatagram(in);
        } else if (fd == m_relayFd) {
            onRelayDatagram(in);
        } else {
            bool known = false;
            for (Agent& a : m_agents) {
                // Agents are looked up by descriptor at this moment, so a number that was closed
                // and reused within the batch leads to the agent that owns it now.
                if (a.fd != fd) continue;
                onAgentDatagram(a, in);
                known = true;
                break;
            }
            // An agent expired since the poll (its descriptor closed).
            if (!known) return false;
        }
    }
    return true;
}

void P2PServer::expire(uint64_t now)
{
    for (auto it = m_forwards.begin(); it != m_forwards.end();) {
        if (now - it->second.createdMs < kForwardLifetimeMs) {
            ++it;
            continue;
        }
        // Both maps must lose the pair together. An id left behind would make a resend reuse a
        // CSeq without a forward, and the device's answer would be dropped.
        m_forwardIds.erase({addressText(it->second.phone), it->second.phoneCseq});
        it = m_forwards.erase(it);
    }
    for (auto it = m_agents.begin(); it != m_agents.end();) {
        if (now - it->lastActiveMs < kAgentIdleMs) {
            ++it;
            continue;
        }
        ::close(it->fd);
        it = m_agents.erase(it);
    }
}

bool P2PServer::authorised(const Received& in)
{
    const std::string line = wsseLine(in.data, in.rec.headerLength);
    HTTP_WSSE wsse{};
    const std::string user = quoted(line, "Username");
    const std::string digest = quoted(line, "PasswordDigest");
    const std::string nonce = quoted(line, "Nonce");
    const std::string created = quoted(line, "Created");
    // Values too long for the fixed fields are refused, since snprintf() would cut them and the
    // digest would be made from something else than the client sent.
    if (line.empty() || user.size() >= sizeof wsse.username || nonce.size() >= sizeof wsse.nonce ||
        created.size() >= sizeof wsse.created) {
        return false;
    }
    const long createdTime = wsse_get_time(created.c_str());
    const long distance = createdTime - serverTime();
    // Created may lie on either side of the server's clock: with a window of 300, a distance of
    // 300 seconds passes and 301 fails. A time of 0 is refused whatever the window.
    if (createdTime == 0 || distance > m_options.createdWindowSeconds || -distance > m_options.createdWindowSeconds) {
        return false;
    }
    std::snprintf(wsse.username, sizeof wsse.username, "%s", user.c_str());
    std::snprintf(wsse.nonce, sizeof wsse.nonce, "%s", nonce.c_str());
    std::snprintf(wsse.created, sizeof wsse.created, "%s", created.c_str());
    // With a backslash in the user name the realm stays empty, as the initialiser left it.
    if (user.find('\\') == std::string::npos) std::snprintf(wsse.realm, sizeof wsse.realm, "%s", m_options.realm.c_str());
    wsse_make_digest(&wsse, m_options.password.c_str());
    // The password itself is not in the message: the digest is made again from the sent fields and
    // the configured password, then compared.
    return digest == wsse.digest;
}

void P2PServer::sendAnswerText(int fd, const sockaddr_in& to, const std::string& text, const std::string& path)
{
    Faults& f = m_faults;
    const bool dropByPath = !f.dropPathPrefix.empty() && startsWith(path, f.dropPathPrefix.c_str());
    // A count of 2 drops two answers and stops at 0, while -1 is not counted down and drops on. An
    // answer dropped by its path also uses up one of a positive count.
    if (dropByPath || f.dropAnswers != 0) {
        if (f.dropAnswers > 0) --f.dropAnswers;
        ++m_counters.dropped;
        return;
    }
    const int from = f.wrongSource ? m_otherFd : fd;
    for (int i = 0; i < (f.duplicate ? 2 : 1); ++i) {
        ::sendto(from, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void P2PServer::answer(int fd, const Received& in, int status, const char* reason,
                       const std::map<std::string, std::string>& body, bool withDate)
{
    char date[32] = {};
    if (withDate) wsse_make_time(date, sizeof date, serverTime());
    sendAnswerText(fd, in.from, makeResponse(in.rec.cseq, status, reason, body, withDate ? date : nullptr),
                   in.rec.path);
}

void P2PServer::onServerDatagram(const Received& raw)
{
    Received in = raw;
    if (phttp_parse(&in.rec, in.data, in.length) < 0) return;
    // Devices answer on the same socket as requests arrive. Answers are taken out before the
    // request count and the WSSE check, and are matched by CSeq instead.
    if (in.rec.type == HttpKindResponse) {
        onDeviceAnswer(in);
        return;
    }
    ++m_counters.requests;
    const std::string path = in.rec.path;
    const uint64_t now = nowMs();
    if (startsWith(path, kHeartbeatPrefix)) {
        auto it = m_devices.find(path.substr(std::strlen(kHeartbeatPrefix)));
        // A heartbeat is accepted by its source address instead of WSSE. A device whose address
        // changed gets 403 and has to set up again; one that merely timed out is online again with
        // its next heartbeat.
        if (it == m_devices.end() || !sameAddress(it->second.address, in.from)) {
            answer(m_fd, in, P2PStatusForbidden, "Forbidden");
            return;
        }
        ++m_counters.heartbeats;
        it->second.lastSeenMs = now;
        answer(m_fd, in, P2PStatusOk, "OK");
        return;
    }
    if (!authorised(in)) {
        ++m_counters.unauthorized;
        answer(m_fd, in, P2PStatusUnauthorized, "Unauthorized", {}, true);
        return;
    }
    // Port only, such as ":8800", without a host.
    const std::string own = ":" + std::to_string(m_port);
    if (path == "/probe/p2psrv") {
        answer(m_fd, in, P2PStatusOk, "OK");
    } else if (startsWith(path, kOnlinePrefix)) {
        const std::string id = path.substr(std::strlen(kOnlinePrefix));
        if (!isValidDeviceId(id)) {
            answer(m_fd, in, 400, "Bad Request");
            return;
        }
        std::map<std::string, std::string> body = {{"DS", own}};
        auto it = m_devices.find(id);
        // "DS" is given for any valid id, "US" only while the device is alive.
        if (it != m_devices.end() && alive(it->second, now)) body["US"] = own;
        answer(m_fd, in, P2PStatusOk, "OK", body);
    } else if (startsWith(path, kProbeDevicePrefix)) {
        auto it = m_devices.find(path.substr(std::strlen(kProbeDevicePrefix)));
        const bool online = it != m_devices.end() && alive(it->second, now);
        answer(m_fd, in, online ? P2PStatusOk : 404, online ? "OK" : "Not Found");
    } else if (startsWith(path, kSetupPrefix)) {
        const std::string id = path.substr(std::strlen(kSetupPrefix));
        // The signed user name must be the id itself, so one device's credentials cannot register
        // another.
        if (!isValidDeviceId(id) || quoted(wsseLine(in.data, in.rec.headerLength), "Username") != id) {
            answer(m_fd, in, P2PStatusForbidden, "Forbidden");
            return;
        }
        ++m_counters.setups;
        // A repeated setup replaces the address, and later requests go to the new one.
        m_devices[id] = Device{in.from, now};
        answer(m_fd, in, P2PStatusOk, "OK");
    } else if (startsWith(path, kDevicePrefix)) {
        std::vector<std::string> pieces;
        // For "/device/abc/op" the pieces are device, abc and op, so the id is at index 1; this
        // relies on the leading slash giving no empty piece.
        if (StrSplit(path, "/", pieces) < 3 || !isValidDeviceId(pieces[1])) {
            answer(m_fd, in, 400, "Bad Request");
            return;
        }
        forwardToDevice(in, pieces[1]);
    } else if (path == "/online/relay") {
        answer(m_fd, in, P2PStatusOk, "OK", {{"Address", advertised() + ":" + std::to_string(m_relayPort)}});
    } else {
        answer(m_fd, in, 404, "Not Found");
    }
}

void P2PServer::forwardToDevice(const Received& in, const std::string& deviceId)
{
    auto dev = m_devices.find(deviceId);
    if (dev == m_devices.end() || !alive(dev->second, nowMs())) {
        answer(m_fd, in, 404, "Not Found");
        return;
    }
    // Goes out before the request is forwarded, so the phone sees 100 ahead of the device's
    // answer.
    if (m_faults.provisional) answer(m_fd, in, P2PStatusTrying, "Trying");
    // The request is taken apart and written again, because its CSeq changes and its body may gain
    // "PubAddr". It goes on as a POST whatever the phone used.
    HttpReqPars pars;
    pars.type = HttpKindPost;
    pars.path = in.rec.path;
    if (in.rec.contentLength > 0) {
        const std::string body(in.rec.body, static_cast<size_t>(in.rec.contentLength));
        ParseKVM(body.c_str(), pars.body);
    }
    // A request that names one of the agents as its public address, from
    // the host whose phone started at that agent: the device's answer names
    // the device to the agent.
    uint16_t agentPort = 0;
    const auto pub = pars.body.find("PubAddr");
    const std::string agentPrefix = advertised() + ":";
    if (pub != pars.body.end() && startsWith(pub->second, agentPrefix.c_str())) {
        const std::string portText = pub->second.substr(agentPrefix.size());
        // At most five digits reach atol(), so it cannot overflow; "70000" passes here and fails
        // the range check below. Text that is no number becomes 0, which matches no agent.
        const long port = portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") !=
                                                                          std::string::npos
                              ? 0
                              : std::atol(portText.c_str());
        const Agent* agent = port > 0 && port < 65536 ? agentOnPort(static_cast<uint16_t>(port)) : nullptr;
        // Only the host is compared: the phone's port as seen by the server socket need not be the
        // one the agent saw.
        if (agent != nullptr && agent->hasPhone && agent->phone.sin_addr.s_addr == in.from.sin_addr.s_addr) {
            agentPort = agent->port;
        }
    }
    // A resend comes from the same address with the same CSeq and finds the first entry, whose
    // agentPort stays as first recorded.
    const auto key = std::make_pair(addressText(in.from), in.rec.cseq);
    int cseq;
    auto known = m_forwardIds.find(key);
    if (known != m_forwardIds.end()) {
        cseq = known->second;  // a resend keeps the device's CSeq, so its cache answers
    } else {
        do {
            // Drawn until it is free among the pending forwards, as it is the only key by which an
            // answer finds its phone.
            cseq = GetRandomInt();
        } while (m_forwards.count(cseq) > 0);
        m_forwardIds[key] = cseq;
        m_forwards[cseq] = Forward{in.from, in.rec.cseq, in.rec.path, nowMs(), agentPort};
    }
    pars.cseq = cseq;
    // A "PubAddr" the phone sent stays, so an agent's address named there reaches the device.
    if (pars.body.count("PubAddr") == 0) pars.body["PubAddr"] = addressText(in.from);
    HTTP_REC rec;
    std::string body;
    GenerateRequest(pars, rec, body, 0);
    char buffer[kP2PMessageSize];
    const int n = phttp_generate(&rec, buffer, sizeof buffer);
    if (n < 0) return;
    ++m_counters.forwarded;
    const sockaddr_in& to = dev->second.address;
    ::sendto(m_fd, buffer, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void P2PServer::onDeviceAnswer(const Received& in)
{
    // The entry stays after an answer, so a repeated answer, or a final one after a provisional
    // one, also reaches the phone until the forward expires.
    auto it = m_forwards.find(in.rec.cseq);
    if (it == m_forwards.end()) return;
    std::map<std::string, std::string> body;
    if (in.rec.contentLength > 0) {
        const std::string text(in.rec.body, static_cast<size_t>(in.rec.contentLength));
        ParseKVM(text.c_str(), body);
    }
    if (in.rec.status == P2PStatusOk && body.count("PubAddr") == 0) body["PubAddr"] = addressText(in.from);
    std::array<uint8_t, kIdBytes> id{};
    const auto identify = body.find("Identify");
    Agent* agent = it->second.agentPort != 0 ? agentOnPort(it->second.agentPort) : nullptr;
    // Identifiers are collected only while the agent has no device, and only from a 200. Repeats
    // are stored again, so the limit of eight keeps resends from growing the list.
    if (agent != nullptr && !agent->hasDevice && in.rec.status == P2PStatusOk && identify != body.end() &&
        readIdentifier(identify->second, id) && agent->deviceIds.size() < kMaxDeviceIds) {
        agent->deviceIds.push_back(id);
    }
    ++m_counters.deviceAnswers;
    // The phone gets its own CSeq back, and its request's path decides whether the path fault
    // drops this answer.
    sendAnswerText(m_fd, it->second.phone,
                   makeResponse(it->second.phoneCseq, in.rec.status, in.rec.reason, body, nullptr), it->second.path);
}

void P2PServer::onRelayDatagram(const Received& raw)
{
    Received in = raw;
    if (phttp_parse(&in.rec, in.data, in.length) < 0 || in.rec.type == HttpKindResponse) return;
    ++m_counters.requests;
    if (!authorised(in)) {
        ++m_counters.unauthorized;
        answer(m_relayFd, in, P2PStatusUnauthorized, "Unauthorized", {}, true);
        return;
    }
    if (std::string(in.rec.path) != "/relay/agent") {
        answer(m_relayFd, in, 404, "Not Found");
        return;
    }
    // A resend of a request already served (its answer came late or was
    // lost) gets the same agent, not one more that nobody uses.
    for (Agent& known : m_agents) {
        // The same pair of address and CSeq as for forwards marks a resend; it also renews the
        // agent's idle time.
        if (known.askCseq == in.rec.cseq && sameAddress(known.asker, in.from)) {
            known.lastActiveMs = nowMs();
            answer(m_relayFd, in, P2PStatusOk, "OK",
                   {{"Agent", advertised() + ":" + std::to_string(known.port)}, {"Token", known.token}});
            return;
        }
    }
    // The port starts at 0, so the system picks one and openUdp() writes it back.
    Agent agent;
    agent.asker = in.from;
    agent.askCseq = in.rec.cseq;
    std::string error;
    // Bound to the address it is known by: a reply from another of the
    // machine's addresses would not pass the peers' NATs.
    agent.fd = openUdp(m_options.advertiseIp.empty() ? m_options.bindIp : m_options.advertiseIp, agent.port, error);
    if (agent.fd < 0) {
        answer(m_relayFd, in, 503, "Service Unavailable");
        return;
    }
    setBuffers(agent.fd, m_options.agentBuffer);
    uint8_t bytes[kTokenBytes];
    Talvo::NATTraver::randomBytes(bytes, sizeof bytes);
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t b : bytes) {
        // High half first: the byte 0x3f adds "3f", so 8 bytes give a token of 16 characters.
        agent.token += kHex[b >> 4];
        agent.token += kHex[b & 15];
    }
    agent.lastActiveMs = nowMs();
    // The answer may leave before the agent is in the list: its socket is already bound, so an
    // early start request waits in the queue, and this same thread reads it later.
    answer(m_relayFd, in, P2PStatusOk, "OK",
           {{"Agent", advertised() + ":" + std::to_string(agent.port)}, {"Token", agent.token}});
    // This can move the whole vector, so no pointer or reference to an agent may be held across
    // it.
    m_agents.push_back(agent);
    ++m_counters.agents;
}

bool P2PServer::fromTheDevice(const Agent& agent, const Received& in)
{
    // Not even a STUN header (the magic cookie at 4): no check message, and
    // not worth the parser's complaint in the log.
    static constexpr uint8_t kCookie[4] = {0x21, 0x12, 0xA4, 0x42};
    // 20 bytes is the length of a STUN header, so the cookie at bytes 4 to 7 is within the
    // datagram when it is compared.
    if (agent.deviceIds.empty() || in.length < 20 || std::memcmp(in.data + 4, kCookie, sizeof kCookie) != 0) {
        return false;
    }
    Talvo::NATTraver::CStunMSG msg;
    if (msg.parseMessage(reinterpret_cast<const uint8_t*>(in.data), static_cast<size_t>(in.length)) != 0) {
        return false;
    }
    const Talvo::NATTraver::turn_message& view = msg.getMessage();
    // The device may take either ICE role, so both role attributes are tried; each carries an
    // 8-byte value, which is compared with the identifiers.
    for (const uint8_t* attr : {view.ice_controlled, view.ice_controlling}) {
        // The length is checked first, so the comparison below cannot read past the attribute.
        if (attr == nullptr || Talvo::NATTraver::stunAttrLength(attr) != kIdBytes) continue;
        for (const auto& id : agent.deviceIds) {
            if (std::memcmp(Talvo::NATTraver::stunAttrValue(attr), id.data(), kIdBytes) == 0) return true;
        }
    }
    return false;
}

void P2PServer::onAgentDatagram(Agent& agent, const Received& raw)
{
    Received in = raw;
    // Anything that does not parse as a start request falls through to the relaying below, since
    // peers' datagrams are arbitrary bytes.
    if (phttp_parse(&in.rec, in.data, in.length) >= 0 && in.rec.type != HttpKindResponse &&
        startsWith(in.rec.path, kRelayStartPrefix)) {
        ++m_counters.requests;
        if (!authorised(in)) {
            ++m_counters.unauthorized;
            answer(agent.fd, in, P2PStatusUnauthorized, "Unauthorized", {}, true);
            return;
        }
        if (std::string(in.rec.path).substr(std::strlen(kRelayStartPrefix)) != agent.token) {
            answer(agent.fd, in, P2PStatusForbidden, "Forbidden");
            return;
        }
        // A further start with the right token moves the phone to its new address; a device
        // already known stays.
        agent.phone = in.from;
        agent.hasPhone = true;
        agent.lastActiveMs = nowMs();
        answer(agent.fd, in, P2PStatusOk, "OK");
        return;
    }
    if (agent.hasPhone && sameAddress(in.from, agent.phone)) {
        agent.lastActiveMs = nowMs();
        // Until the device is known there is nowhere to send the phone's datagrams. They are
        // dropped, but they keep the agent alive and are not counted as strays.
        if (agent.hasDevice) relay(agent.fd, in, agent.device);
        return;
    }
    // Once the device is known its address alone decides. Before that, a phone must have started
    // and the datagram must be a check with a known identifier, so there is always a phone to
    // relay to.
    if (agent.hasDevice ? sameAddress(in.from, agent.device) : agent.hasPhone && fromTheDevice(agent, in)) {
        if (!agent.hasDevice) {
            // The first matching check fixes the device for the agent's lifetime, and that check
            // itself is relayed too.
            agent.device = in.from;
            agent.hasDevice = true;
            agent.deviceIds.clear();
        }
        agent.lastActiveMs = nowMs();
        relay(agent.fd, in, agent.phone);
        return;
    }
    // Neither peer: dropped, and it keeps no agent alive.
    ++m_counters.strays;
}

// The bytes go on unchanged from the agent's own socket, so each peer sees the agent's address as
// the source. A failed send is a lost datagram, as UDP allows.
void P2PServer::relay(int fd, const Received& in, const sockaddr_in& to)
{
    ::sendto(fd, in.data, static_cast<size_t>(in.length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace talvo::p2pserver

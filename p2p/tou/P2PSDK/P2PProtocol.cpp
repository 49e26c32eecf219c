/*
 * Builds and reads the messages of an HTTP-like protocol over UDP and carries a query from its
 * first send to a matched answer. HttpQuery shows the whole path: GenerateRequest fills a record,
 * phttp_generate turns it into text, UdpQuery sends and repeats it until waitAnswer accepts a
 * reply, and ParseKVM puts the body into a map. A 401 starts a second round signed with the
 * server's time. The process-wide state here is a counter and an adjustable clock, both in
 * atomics; the waits for answers do not follow that clock.
 */
#include "p2p/tou/P2PSDK/P2PProtocol.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>

#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/Random.h"
#include "p2p/tou/P2PSDK/TiXmlTable.h"
#include "p2p/tou/P2PSDK/Wsse.h"
#include "p2p/tou/Proxy/ProxyLog.h"

namespace Talvo {
namespace Tou {

using NATTraver::Address;
using NATTraver::Socket;

const char* const kBodyKeys[10] = {"DS",      "US",          "Identify", "LocalAddr", "PubAddr",
                                   "Address", "PortMapAddr", "Agent",    "Token",     "Type"};

namespace {

constexpr size_t kMaxDeviceId = 63;
constexpr int kFirstWaitMs = 200;
constexpr int kWaitStepMs = 100;

std::atomic<int64_t> g_clockOffsetMs{0};
std::atomic<uint64_t> g_frozenAtMs{0};  // 0: running
std::atomic<int> g_staticCount{0};

// Copies into a fixed array and always terminates it. Longer text is cut without notice: 70
// characters into an array of 64 leave the first 63 and the NUL.
template <size_t N>
void copyCut(char (&out)[N], const std::string& s)
{
    const size_t n = std::min(N - 1, s.size());
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

Memory::TSharedPtr<Socket> makeUdpSocket()
{
    Memory::TSharedPtr<Socket> s(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
    // createSocket is called only if the constructor left no handle; an empty pointer tells the
    // callers that no socket could be made.
    if (s->getHandle() < 0 && s->createSocket() < 0) return Memory::TSharedPtr<Socket>();
    return s;
}

// The CSeq a request or response text carries; 0 when it does not parse.
int cseqOf(const char* text, int length)
{
    HTTP_REC rec;
    return phttp_parse(&rec, text, length) < 0 ? 0 : rec.cseq;
}

// Waits up to ms for a datagram from `server` carrying cseq (any datagram
// from the server when cseq is 0). Its length, or -1. Taking the first
// datagram from anywhere let any host that reached the socket answer for
// the server (a device's candidates or online state of its choosing).
int waitAnswer(Socket& socket, const Address& server, int cseq, char* reply, int replySize, int ms)
{
    using Clock = std::chrono::steady_clock;
    // One fixed deadline on the steady clock: foreign datagrams cannot prolong the wait, and
    // freezing or advancing the P2P clock does not affect it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Whole milliseconds are counted, so less than 1 ms left already ends the wait.
        if (left <= 0) return -1;
        // 1250 ms left become 1 s and 250000 microseconds.
        timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
        if (socket.poll(1, &tv) <= 0) continue;
        Address from;
        // One byte is held back for the NUL written at reply[n], which is why the queries refuse a
        // replySize below 2.
        const int n = socket.recvFrom(reply, static_cast<unsigned>(replySize - 1), from, 0);
        if (n <= 0) continue;
        if (from != server) continue;
        if (cseq != 0 && cseqOf(reply, n) != cseq) continue;
        reply[n] = '\0';
        return n;
    }
}

}  // namespace

HttpReqPars authenticatedGet(const std::string& path, const std::string& userName, const std::string& password)
{
    HttpReqPars pars;
    pars.type = HttpKindGet;
    pars.path = path;
    pars.auth = true;
    pars.userName = userName;
    pars.password = password;
    return pars;
}

bool isValidDeviceId(const std::string& id)
{
    if (id.empty() || id.size() > kMaxDeviceId) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string GenerateContent(const KeyValueMap& map)
{
    auto raw = map.find(std::string());
    // With an empty key present, its value is the whole body and the other pairs are left out.
    if (raw != map.end()) return raw->second;
    std::string out = "<body>";
    for (const auto& [key, value] : map) out += "<" + key + ">" + value + "</" + key + ">";
    out += "</body>";
    return out;
}

void GenerateRequest(HttpReqPars& pars, HTTP_REC& rec, std::string& body, int timeOffset)
{
    // Zeroing leaves auth, body and contentLength at 0 for requests that do not set them below.
    std::memset(&rec, 0, sizeof rec);
    rec.cseq = pars.cseq;
    rec.type = pars.type;
    copyCut(rec.path, pars.path);
    if (pars.auth) {
        rec.auth = 1;
        const bool domainUser = pars.userName.find('\\') != std::string::npos;
        // A user name with a backslash is sent with an empty realm instead of wsseRealm().
        copyCut(rec.wsse.realm, domainUser ? std::string() : wsseRealm());
        copyCut(rec.wsse.username, pars.userName);
        copyCut(rec.wsse.nonce, std::to_string(GetRandomInt()));
        // timeOffset is the local clock minus the server's, in seconds. With a local time of 1000
        // and an offset of 30, Created is made from 970, the server's own time.
        wsse_make_time(rec.wsse.created, sizeof rec.wsse.created, static_cast<long>(std::time(nullptr)) - timeOffset);
        // Comes last because the digest covers the nonce and Created set above; changing either
        // later means making it again, as HttpQuery does.
        wsse_make_digest(&rec.wsse, pars.password.c_str());
    }
    if (!pars.body.empty()) {
        body = GenerateContent(pars.body);
        // The record only points into body, so the caller must keep that string alive and
        // unchanged until phttp_generate has run.
        rec.body = body.c_str();
        rec.contentLength = static_cast<int>(body.size());
    }
}

void GenerateResponse(HttpRespPars& pars, HTTP_REC& rec, std::string& body)
{
    std::memset(&rec, 0, sizeof rec);
    rec.type = HttpKindResponse;
    rec.status = pars.status;
    copyCut(rec.reason, pars.reason);
    rec.cseq = pars.cseq;
    if (!pars.body.empty()) {
        body = GenerateContent(pars.body);
        rec.body = body.c_str();
        rec.contentLength = static_cast<int>(body.size());
    }
}

void ParseKVM(const char* body, KeyValueMap& map)
{
    if (body == nullptr || body[0] == '\0') return;
    TiXml::CTiXmlTable table;
    if (table.parse(body) != 0) {
        TOU_LOG(ProxyLogLevelError, "onXmlParse xml ERROR");
        return;
    }
    const TiXml::CTiXmlNode* root = table.getRoot();
    // A root with another name is ignored without a log line, and map stays as it was.
    if (root == nullptr || std::strcmp(root->tag(), "body") != 0) return;
    for (const char* key : kBodyKeys) {
        const TiXml::CTiXmlNode* node = TiXml::CTiXmlHandle(root).child(key).node();
        // An absent key leaves its map entry alone, while an element without text stores an empty
        // string, so callers can tell the two apart in a fresh map.
        if (node == nullptr) continue;
        const char* text = node->text();
        std::string value = text != nullptr ? text : "";
        if (value.size() > kBodyValueMax) value.resize(kBodyValueMax);
        map[key] = value;
    }
}

// Text before the first separator is not returned: "/a/b" gives a and b with count 2, "a/b" gives
// only b with count 1. A trailing separator adds an empty piece. Pieces are appended, so out
// should start empty if its indexes are to match the count.
int StrSplit(const std::string& text, const std::string& separator, std::vector<std::string>& out)
{
    if (separator.empty()) return 0;
    int count = 0;
    size_t at = text.find(separator);
    while (at != std::string::npos) {
        ++count;
        const size_t start = at + separator.size();
        const size_t next = text.find(separator, start);
        out.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
        at = next;
    }
    return count;
}

int GetStaticCount() { return ++g_staticCount; }

// From the system's random source: nonces and sequence numbers made from
// the seeded standard generator and the clock could be guessed, and a
// guessed CSeq let a forged answer pass.
int GetRandomInt()
{
    for (;;) {
        const int v = static_cast<int>(NATTraver::random32());
        // 0 is drawn again because waitAnswer treats a CSeq of 0 as no CSeq to match.
        if (v != 0) return v;
    }
}

int UdpQuery(Memory::TSharedPtr<Socket> socket, const char* request, int length, const char* host, int port,
             char* reply, int replySize, int budgetMs)
{
    if (request == nullptr || host == nullptr || reply == nullptr || replySize < 2 || budgetMs < 1) return -1;
    if (!socket) socket = makeUdpSocket();
    if (!socket) return -1;
    const Address server(host, static_cast<uint16_t>(port));
    if (!server.valid()) return -1;
    const int cseq = cseqOf(request, length);
    int wait = kFirstWaitMs;
    int spent = 0;
    do {
        // Each round sends the same bytes with the same CSeq, so a late answer to an earlier send
        // is still accepted. A failed send ends the query at once.
        if (socket->sendTo(request, static_cast<unsigned>(length), server) <= 0) return -1;
        const int n = waitAnswer(*socket, server, cseq, reply, replySize, wait);
        if (n >= 0) return n;
        wait += kWaitStepMs;
        // wait has already grown, so spent counts the coming wait, not the one just finished. With
        // a budget of 3000, spent runs 300, 700, 1200, 1800, 2500, 3300: six sends with waits of
        // 200 to 700 ms, 2.7 s in all.
        spent += wait;
    } while (spent < budgetMs);
    return -1;
}

int UdpQueryNoRt(Memory::TSharedPtr<Socket> socket, const char* request, int length, const char* host, int port,
                 char* reply, int replySize, int waitMs)
{
    if (request == nullptr || host == nullptr || reply == nullptr || replySize < 2) return -1;
    if (!socket) socket = makeUdpSocket();
    if (!socket) return -1;
    const Address server(host, static_cast<uint16_t>(port));
    if (!server.valid()) return -1;
    if (socket->sendTo(request, static_cast<unsigned>(length), server) <= 0) return -1;
    return waitAnswer(*socket, server, cseqOf(request, length), reply, replySize, waitMs);
}

bool HttpQuery(Memory::TSharedPtr<Socket> socket, HttpReqPars& pars, const char* host, int port,
               HttpRespPars& resp, int budgetMs)
{
    if (!socket) socket = makeUdpSocket();
    if (!socket) return false;
    pars.cseq = GetRandomInt();
    HTTP_REC rec;
    std::string body;
    // The offset is 0, so the first try is signed with the local clock; if the server answers 401,
    // the retries below use its Date instead.
    GenerateRequest(pars, rec, body, 0);
    // A null host gets as far as this log line; UdpQuery then refuses it and the query returns
    // false.
    if (host != nullptr) {
        TOU_LOG(ProxyLogLevelInfo, "Send Request[%d] to [%s:%d] %s", pars.cseq, host, port, pars.path.c_str());
    } else {
        TOU_LOG(ProxyLogLevelInfo, "Send Request[%d] %s", pars.cseq, pars.path.c_str());
    }
    char buffer[kP2PMessageSize];
    int n = phttp_generate(&rec, buffer, sizeof buffer);
    if (n < 0) return false;
    char reply[kP2PMessageSize];
    int r = UdpQuery(socket, buffer, n, host, port, reply, sizeof reply, budgetMs);
    if (r < 0) return false;
    HTTP_REC answer;
    if (phttp_parse(&answer, reply, r) < 0 || answer.type != HttpKindResponse) return false;
    // The reply buffer is reused by the retries: keep the answer's body.
    std::string answerBody(answer.body, static_cast<size_t>(answer.contentLength));
    if (answer.status == P2PStatusUnauthorized) {
        TOU_LOG(ProxyLogLevelInfo, "Response 401 with ServerTime[%s]", answer.date);
        if (budgetMs > kFirstWaitMs) {
            int wait = kFirstWaitMs;
            // Goes on while a round brings no reply or another 401, each time waiting 100 ms
            // longer. answer keeps its 401 when a round times out, which is what keeps the loop
            // running.
            do {
                rec.auth = 1;
                std::memcpy(rec.wsse.created, answer.date, sizeof rec.wsse.created);
                // Created has just changed, so the digest is made anew. CSeq and nonce stay those
                // of the first request.
                wsse_make_digest(&rec.wsse, pars.password.c_str());
                n = phttp_generate(&rec, buffer, sizeof buffer);
                if (n < 0) return false;
                r = UdpQueryNoRt(socket, buffer, n, host, port, reply, sizeof reply, wait);
                if (r >= 0) {
                    HTTP_REC retry;
                    if (phttp_parse(&retry, reply, r) < 0 || retry.type != HttpKindResponse) return false;
                    answer = retry;
                    // retry.body points into reply, which the next round may overwrite, so its
                    // text is copied out at once.
                    answerBody.assign(retry.body, static_cast<size_t>(retry.contentLength));
                }
                wait += kWaitStepMs;
            } while (answer.status == P2PStatusUnauthorized && wait < budgetMs);
        }
    }
    TOU_LOG(ProxyLogLevelInfo, "Send Request[%d] Return %d %s", pars.cseq, answer.status, answer.reason);
    resp.cseq = answer.cseq;
    resp.status = answer.status;
    resp.reason = answer.reason;
    if (!answerBody.empty()) ParseKVM(answerBody.c_str(), resp.body);
    // True means that a response was parsed, not that it was a 200: a final 401 or 403 also
    // returns true, and callers must look at resp.status.
    return true;
}

uint64_t p2pNowMs()
{
    const uint64_t frozen = g_frozenAtMs.load();
    const uint64_t base = frozen != 0 ? frozen : Infra::CTime::getCurrentMilliSecond();
    // A negative offset works through unsigned wrap-around: adding -500 cast to 64 bits gives base
    // minus 500.
    return base + static_cast<uint64_t>(g_clockOffsetMs.load());
}

long p2pNowSeconds() { return static_cast<long>(p2pNowMs() / 1000); }

void p2pAdvanceClock(int64_t ms) { g_clockOffsetMs.fetch_add(ms); }

void p2pFreezeClock(bool frozen)
{
    if (frozen) {
        g_frozenAtMs.store(Infra::CTime::getCurrentMilliSecond());
    } else {
        // Running again from where the frozen clock stood.
        const uint64_t at = g_frozenAtMs.exchange(0);
        // Takes the real time spent frozen off the offset. Frozen at 10000 and advanced by 5000,
        // the clock reads 15000; released at a real 12000, the offset becomes 3000 and it still
        // reads 15000. If it was not frozen, at is 0 and nothing changes.
        if (at != 0) g_clockOffsetMs.fetch_sub(static_cast<int64_t>(Infra::CTime::getCurrentMilliSecond() - at));
    }
}

}  // namespace Tou
}  // namespace Talvo

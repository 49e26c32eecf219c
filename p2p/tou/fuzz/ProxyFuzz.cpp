/*
 * Turns raw bytes into two kinds of input for the proxy client and aborts when a property fails to
 * hold, so that a fuzzer or a corpus run sees a crash. The first body cuts the bytes into
 * length-prefixed packets, feeds them to a session over a socket pair and compares what comes out
 * with a model string of accepted payloads. The second reads the bytes as candidate keys, checks
 * the entries, then writes and reads them again. Neither keeps state between calls.
 */
#include "p2p/tou/fuzz/ProxyFuzz.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/Proxy/P2PChannel.h"
#include "p2p/tou/Proxy/ProxyChannel.h"

using namespace Talvo::Tou;
using Talvo::Memory::CPacket;

namespace {

constexpr uint32_t kSessionId = 0x0A0B0C0D;
constexpr uint32_t kMaxPort = 65535;

// Takes whatever the session sends; the stream has room.
struct NullStream {
    int sendData(CPacket& p) { return static_cast<int>(p.size()); }
    int queryBuf() { return 1 << 20; }
    int writev(CPacket*, int&) { return 0; }
};

std::string readAvailable(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        // MSG_DONTWAIT ends the loop once the socket is empty instead of blocking; an end of
        // stream or an error ends it the same way, keeping what was read.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

int TouFuzzOneInput(const uint8_t* data, size_t size)
{
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    NullStream stream;
    const SessionHandler handler = makeSessionHandler(&stream);
    std::string expected;
    std::string received;
    {
        // The inner block destroys the session before its peer socket is closed and while the
        // stream behind its handler still exists.
        CProxySession session(kSessionId, handler, "127.0.0.1", 1, 0);
        session.setSessionFd(sv[0]);
        session.setState(SessionStateConnSuccess);
        size_t at = 0;
        while (at + 2 <= size) {
            // Bytes 01 02 announce 258 bytes; a length running past the input ends the loop below.
            const size_t len = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
            at += 2;
            if (at + len > size) break;
            // An exact-size packet, so that any read past it is caught.
            CPacket packet(len, 0);
            if (len > 0) std::memcpy(packet.getBuffer(), data + at, len);
            at += len;
            TouHeader header;
            if (len == 0 || !checkTouPacket(packet.getBuffer(), len, header)) continue;
            if (header.type == TouSyn) {
                char address[16];
                uint16_t port = 0;
                readTouSyn(packet.getBuffer(), address, port);
                if (std::memchr(address, '\0', sizeof address) == nullptr) std::abort();
                continue;
            }
            if (header.type != TouData && header.type != TouConnAck) continue;
            // Taken before the call: a payload counts as expected only if the session was
            // connected both before and after it.
            const bool open = session.getState() == SessionStateConnSuccess;
            session.onData(packet);
            if (header.type == TouData && open && session.getState() == SessionStateConnSuccess) {
                expected.append(reinterpret_cast<const char*>(packet.getBuffer()) + kTouHeaderSize, header.length);
            }
            if (session.queuedBytes() > CTcpPacketBuffer::kLimit) std::abort();
            // Emptying the far end first makes room in the socket for the flush that follows.
            received += readAvailable(sv[1]);
            session.flushQueue();
        }
        // The bound of 64 rounds ends the wait even if the queue never empties.
        for (int i = 0; i < 64 && session.queuedBytes() > 0; ++i) {
            received += readAvailable(sv[1]);
            session.flushQueue();
        }
        received += readAvailable(sv[1]);
        // What reached the socket is a prefix of the data (all of it while
        // the session lasted and nothing was left queued).
        if (received.size() > expected.size() || expected.compare(0, received.size(), received) != 0) std::abort();
        // After a disconnect or with bytes still queued, a shorter result is legitimate, so only
        // the prefix check above applies.
        if (session.getState() == SessionStateConnSuccess && session.queuedBytes() == 0 &&
            received.size() != expected.size()) {
            std::abort();
        }
    }
    ::close(sv[1]);
    return 0;
}

int CandidatesFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyValueMap keys;
    ParseKVM(text.c_str(), keys);
    Talvo::NATTraver::CandidateInfo peer;
    CP2PMessageParser parser;
    parser.msg2Addr(keys, peer);
    if (peer.count > Talvo::NATTraver::kMaxCandidates) std::abort();
    for (uint32_t i = 0; i < peer.count; ++i) {
        const auto& entry = peer.addrs[i];
        if (std::memchr(entry.addr, '\0', sizeof entry.addr) == nullptr || entry.addr[0] == '\0') std::abort();
        if (entry.port > kMaxPort) std::abort();
    }
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A copy, because the entries as first read are needed again below.
    Talvo::NATTraver::CandidateInfo check = peer;
    prepareCheck(check, 3, 3000, id, true);
    for (uint32_t i = 0; i < check.count; ++i) {
        if (check.addrs[i].endPort > kMaxPort || check.addrs[i].endPort < check.addrs[i].startPort) std::abort();
    }
    // Written back as keys, they read back as addresses that were written.
    if (peer.count == 0) return 0;
    std::set<std::string> addresses;
    for (uint32_t i = 0; i < peer.count; ++i) {
        const std::string a = peer.addrs[i].addr;
        // Comma and colon separate addresses and port in the key text, so an address containing
        // one would be split differently when read back.
        if (a.find_first_of(",:") == std::string::npos) addresses.insert(a);
    }
    KeyValueMap again;
    parser.addr2Msg(peer, addresses, again, CP2PMessageParser::kMaxLocalAddresses);
    Talvo::NATTraver::CandidateInfo back;
    parser.msg2Addr(again, back);
    for (uint32_t i = 0; i < back.count; ++i) {
        const std::string a = back.addrs[i].addr;
        // The second entry is accepted even when the set lacks it. Only foreign addresses fail;
        // missing ones do not, since the number written is limited.
        if (addresses.count(a) == 0 && (peer.count < 2 || a != peer.addrs[1].addr)) std::abort();
    }
    return 0;
}

/*
 * Sends search and modification requests to devices on the local network by broadcast, multicast
 * or an addressed UDP socket, and leaves the socket open so that answers can reach the caller's
 * callbacks. The start functions prepare a socket in a fixed order (receive buffer, callback,
 * connect) and then write the request. Broadcast and multicast sockets live together in an
 * afk_search_handle, which a modification can borrow from a running search, while the addressed
 * search returns the bare socket instead. The result must go to the stop function that matches it,
 * because the stop functions only cast the number back to a pointer.
 */
#include "netsdk/transport/dvrdevice/DvrLanSearch.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "netsdk/transport/Net/MulticastSocket.h"
#include "netsdk/transport/Net/UdpSocket.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

const char* const kSource = "qxdevprob";

// Callers may pass a null error pointer. The codes have their top bit set, so they read as
// negative numbers in an int: 0x90000001 becomes -1879048191.
void setError(int* error, uint32_t code)
{
    if (error != nullptr) *error = static_cast<int>(code);
}

// The "QXIP" header and the request text.
std::vector<unsigned char> multicastRequest(const char* text, int length)
{
    // The zero fill covers the header bytes not written below. Callers must reject a negative
    // length first: for -1 the sum would wrap to a 31-byte buffer, shorter than the header itself.
    // A 100-byte text gives 132 bytes.
    std::vector<unsigned char> p(32 + static_cast<std::size_t>(length), 0);
    DvrPacket::SetU32(p.data(), 32);
    std::memcpy(p.data() + 4, "QXIP", 4);
    // The text length is stored twice, at offsets 16 and 24, and counts the text only, without the
    // 32 header bytes.
    DvrPacket::SetU32(p.data() + 16, static_cast<uint32_t>(length));
    DvrPacket::SetU32(p.data() + 24, static_cast<uint32_t>(length));
    // The text pointer may be null when the length is 0, so the copy is skipped then.
    if (length > 0) std::memcpy(p.data() + 32, text, static_cast<std::size_t>(length));
    return p;
}

// Disconnects before deleting and sets the caller's own pointer to null through the reference, so
// a second call on the same pointer does nothing. It also accepts a socket that was created but
// not connected, which the failure paths below rely on.
template <typename Socket>
void destroy(Socket*& s)
{
    if (s == nullptr) return;
    s->Disconnect();
    delete s;
    s = nullptr;
}

// A null local address becomes the wildcard address, which leaves the choice of interface to the
// system. The result is also what the "%s" log texts print, so they do not receive a null pointer.
const char* local(const char* address) { return address != nullptr ? address : "0.0.0.0"; }

// A multicast socket joined to the group; null with the error set on failure.
// `modify`: the modification's texts ("Failed to new memory" at information
// level, the buffer size named); else the search's.
CMulticastSocket* makeMulticast(long engine, const char* localAddress, uint16_t port, UdpBlockCallback callback,
                                void* user, int* error, bool modify)
{
    // The non-throwing new is what makes the null test below meaningful; a failure becomes an
    // error code instead of an exception.
    auto* m = new (std::nothrow) CMulticastSocket(engine);
    if (m == nullptr) {
        if (modify) {
            setError(error, 0x90000002);
            SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        } else {
            setError(error, 0x90002003);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Failed to new multicast socket");
        }
        return nullptr;
    }
    if (m->CreateRecvBuf(DvrLan::kReserve) != 1) {
        setError(error, 0x9001000f);
        if (modify) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer, size:%d", DvrLan::kReserve);
        } else {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer");
        }
        destroy(m);
        return nullptr;
    }
    // The callback is set before the connect, so it is in place before the socket can deliver a
    // first datagram.
    m->SetCallBack(callback, nullptr, user);
    if (m->ConnectHost(local(localAddress), 0, DvrLan::kGroup, port, 1500) < 0) {
        setError(error, 0x90002002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002002, "Failed to connect host, local ip:%s", local(localAddress));
        destroy(m);
        return nullptr;
    }
    return m;
}

// The broadcast counterpart of makeMulticast, with the same order of steps and the same clean-up:
// on failure the half-built socket is destroyed and null returned. The caller chooses the local
// port here, whereas makeMulticast passes 0. `modify` also changes the code of a failed
// allocation: 0x90000002 for a modification, 0x90002003 for a search.
CBroadcast* makeBroadcast(long engine, const char* localAddress, uint16_t localPort, uint16_t port,
                          BroadcastPacketCallback answer, void* user, int* error, bool modify)
{
    auto* b = new (std::nothrow) CBroadcast(engine);
    if (b == nullptr) {
        if (modify) {
            setError(error, 0x90000002);
            SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory, size:%d", static_cast<int>(engine));
        } else {
            setError(error, 0x90002003);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Failed to new broadcast socket");
        }
        return nullptr;
    }
    if (b->CreateRecvBuf(DvrLan::kReserve) != 1) {
        setError(error, 0x9001000f);
        if (modify) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer, size:%d", DvrLan::kReserve);
        } else {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer");
        }
        destroy(b);
        return nullptr;
    }
    b->SetCallBack(answer, user);
    if (b->ConnectHost(local(localAddress), localPort, port) < 0) {
        setError(error, 0x90002002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002002, "Failed to connect host, local ip:%s", local(localAddress));
        destroy(b);
        return nullptr;
    }
    return b;
}

}  // namespace

// Bit 0 of info->flags asks for broadcast and bit 1 for multicast, so 3 runs both and 0 yields a
// handle without sockets. `answer` and `user` serve the broadcast socket only; multicast answers
// go to the callback and user value inside info. The handle returned belongs to the caller until
// it is stopped.
void* _start_search_device(BroadcastPacketCallback answer, void* user, char* localAddress, afk_search_deviceInfo* info,
                           int* error)
{
    setError(error, 0);
    auto* h = info != nullptr ? new (std::nothrow) afk_search_handle{nullptr, nullptr} : nullptr;
    if (h == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    if ((info->flags & 1) != 0) {
        h->broadcast = makeBroadcast(info->engine, localAddress, info->broadcastLocalPort, info->broadcastPort, answer,
                                     user, error, false);
        if (h->broadcast == nullptr) {
            delete h;
            return nullptr;
        }
        // The broadcast request is a bare 32-byte header without text; info->request is used by
        // the multicast part only.
        unsigned char request[32] = {};
        request[0] = 0xA3;
        request[1] = 0x01;
        request[16] = 0x02;
        h->broadcast->WriteData(reinterpret_cast<char*>(request), sizeof request);
    }
    if ((info->flags & 2) != 0) {
        // Multicast decides the result only when it is the sole transport asked for. With flags 3
        // its error goes into `quiet` and the search goes on by broadcast alone, so the caller
        // still gets a handle and an error value of 0.
        const bool only = (info->flags & 1) == 0;
        int quiet = 0;
        // Checked before a socket is made, because multicastRequest relies on a length that is not
        // negative and on a text that exists when the length is above 0.
        const bool badText = info->requestLength < 0 || (info->request == nullptr && info->requestLength > 0);
        CMulticastSocket* m = badText ? nullptr
                                      : makeMulticast(info->engine, localAddress, info->multicastPort,
                                                      info->multicastCallback, info->multicastUser,
                                                      only ? error : &quiet, false);
        if (badText && only) setError(error, 0x90000001);
        if (m == nullptr) {
            if (only) {
                // `only` means that bit 0 was clear, so the broadcast pointer is still null here
                // and this call has no effect.
                destroy(h->broadcast);
                delete h;
                return nullptr;
            }
        } else {
            std::vector<unsigned char> req = multicastRequest(info->request, info->requestLength);
            m->WriteData(reinterpret_cast<char*>(req.data()), static_cast<int>(req.size()));
            h->multicast = m;
        }
    }
    return h;
}

// Closes whichever sockets the handle holds, including those a modification has put into it, and
// then frees the handle, which must not be used again. Returns 1, or -1 for a null handle.
int _stop_search_device(long handle)
{
    auto* h = reinterpret_cast<afk_search_handle*>(handle);
    if (h == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return -1;
    }
    destroy(h->broadcast);
    destroy(h->multicast);
    delete h;
    return 1;
}

// Asks one known address with the same "QXIP" request that the multicast search sends, and takes
// port, callback and user value from info's multicast fields. The result is the CUdpSocket itself,
// not an afk_search_handle, so it must go to _stop_search_devicebyips.
void* _start_search_devicebyips(afk_search_deviceInfo* info, char* targetAddress, char* localAddress, int* error)
{
    setError(error, 0);
    if (info == nullptr || targetAddress == nullptr || info->requestLength < 0 ||
        (info->request == nullptr && info->requestLength > 0)) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    // The request is built in a 1024-byte buffer: a longer text is refused.
    if (info->requestLength > DvrLan::kMaxAddressedRequest) {
        // 992 bytes of text and the 32-byte header make exactly 1024, so 993 is the first length
        // refused.
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Request too long: %d", info->requestLength);
        return nullptr;
    }
    auto* s = new (std::nothrow) CUdpSocket(info->engine);
    if (s == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    if (s->CreateRecvBuf(DvrLan::kReserve) != 1) {
        setError(error, 0x9001000f);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000f, "Failed to create receive buffer, size:%d", DvrLan::kReserve);
        destroy(s);
        return nullptr;
    }
    s->SetCallBack(info->multicastCallback, nullptr, info->multicastUser);
    if (s->ConnectHost(local(localAddress), 0, targetAddress, info->multicastPort, 1500) < 0) {
        setError(error, 0x90002002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002002, "Failed to connect host, local ip:%s", local(localAddress));
        destroy(s);
        return nullptr;
    }
    std::vector<unsigned char> req = multicastRequest(info->request, info->requestLength);
    s->WriteData(reinterpret_cast<char*>(req.data()), static_cast<int>(req.size()));
    return s;
}

// A null socket is accepted without a log record and still gives 1, unlike the handle-based stop
// functions, which return -1.
int _stop_search_devicebyips(long socket)
{
    auto* s = reinterpret_cast<CUdpSocket*>(socket);
    destroy(s);
    return 1;
}

// The start of the settings block, read as text, chooses the way: "Multicast" in any letter case
// sends info->request by multicast, anything else sends the binary settings by broadcast. With a
// borrowed searchHandle the same pointer is returned, so search and modification then share one
// handle that must be stopped once. On failure the result is null, but a borrowed handle is still
// the caller's to stop.
void* _start_modify_device(BroadcastPacketCallback answer, void* user, char* localAddress, afk_modify_devive_info* info,
                           int* error)
{
    setError(error, 0);
    if (info == nullptr || info->settings == nullptr) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return nullptr;
    }
    auto* given = static_cast<afk_search_handle*>(info->searchHandle);
    afk_search_handle* h = given != nullptr ? given : new (std::nothrow) afk_search_handle{nullptr, nullptr};
    if (h == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory");
        return nullptr;
    }
    auto fail = [&]() -> void* {
        if (given == nullptr) delete h;  // a caller's handle stays as it was
        return nullptr;
    };
    char transport[16] = {};
    // Copies 15 bytes whatever they contain; the sixteenth stays 0, so the comparison finds an end
    // even when the settings are binary.
    std::memcpy(transport, info->settings, sizeof transport - 1);
    if (_stricmp(transport, "Multicast") != 0) {
        if (info->ipVersion != 4 && info->ipVersion != 6) {
            setError(error, 0x90000001);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid IP version");
            return fail();
        }
        // The device checks the account it is given, so the name and the
        // password travel in the request; they are never logged.
        const char* name = info->user != nullptr ? info->user : "";
        const char* pass = info->password != nullptr ? info->password : "";
        // The name's length travels in the single byte req[2], so the same reduced figure must
        // size the buffer and the copy: a name of 300 characters counts as 44.
        const std::size_t u = std::strlen(name) % 256;
        // The limit of 65534 keeps the length plus its terminating zero within the 16-bit field at
        // offset 20.
        const std::size_t p = ::strnlen(pass, 0xFFFE);
        std::vector<unsigned char> req;
        try {
            // 121 is the 32-byte header, the 88-byte settings block and one final zero. With a
            // 5-character name and an 8-character password the request has 134 bytes: the name
            // starts at 120, the password at 125, and byte 133 is the zero.
            req.assign(121 + u + p, 0);
        } catch (const std::bad_alloc&) {
            setError(error, 0x90000002);
            SDK_LOG(kSource, SDKLOG_INFO, 0x90000002, "Failed to new memory, size:%d", static_cast<int>(121 + u + p));
            return fail();
        }
        req[0] = 0xC1;
        req[1] = 1;
        req[2] = static_cast<unsigned char>(u);
        // This length covers the settings block only; name and password have their own lengths in
        // byte 2 and at offset 20, the latter counting the terminating zero.
        DvrPacket::SetU32(req.data() + 4, 88);
        req[16] = 2;
        req[17] = info->secondFlag != 0 ? 2 : 1;
        DvrPacket::SetU16(req.data() + 20, static_cast<uint16_t>(p + 1));
        std::memcpy(req.data() + 32, info->settings, 88);
        std::memcpy(req.data() + 120, name, u);
        std::memcpy(req.data() + 120 + u, pass, p);
        // The new socket is made before the old one is closed, so a failure here leaves the
        // broadcast search of a borrowed handle running.
        CBroadcast* b = makeBroadcast(info->engine, localAddress, info->broadcastLocalPort, info->broadcastPort, answer,
                                      user, error, true);
        if (b == nullptr) {
            std::fill(req.begin(), req.end(), 0);
            return fail();
        }
        b->WriteData(reinterpret_cast<char*>(req.data()), static_cast<int>(req.size()));
        std::fill(req.begin(), req.end(), 0);  // no copy of the password stays behind
        // A broadcast socket the handle held before is closed, not orphaned.
        destroy(h->broadcast);
        h->broadcast = b;
        return h;
    }
    if (info->requestLength < 0 || (info->request == nullptr && info->requestLength > 0)) {
        setError(error, 0x90000001);
        return fail();
    }
    // A multicast socket already in the handle is used again with the port and callback it was
    // made with; info's multicast port, callback and user value count only when a new socket is
    // needed.
    CMulticastSocket* m = h->multicast;
    const bool made = m == nullptr;
    if (made) {
        m = makeMulticast(info->engine, localAddress, info->multicastPort, info->multicastCallback, info->multicastUser,
                          error, true);
        if (m == nullptr) return fail();
    }
    std::vector<unsigned char> req = multicastRequest(info->request, info->requestLength);
    m->WriteData(reinterpret_cast<char*>(req.data()), static_cast<int>(req.size()));
    h->multicast = m;
    return h;
}

// Frees the handle even when it was borrowed from a search, so _stop_search_device must not be
// called on it afterwards.
int _stop_modify_device(long handle)
{
    auto* h = reinterpret_cast<afk_search_handle*>(handle);
    if (h == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return -1;
    }
    // The callbacks are removed from both sockets before either is closed, so that answers
    // arriving during the shutdown are no longer passed to the caller.
    if (h->broadcast != nullptr) h->broadcast->SetCallBack(nullptr, nullptr);
    if (h->multicast != nullptr) h->multicast->SetCallBack(nullptr, nullptr, nullptr);
    destroy(h->broadcast);
    destroy(h->multicast);
    delete h;
    return 1;
}

/*
 * Collects fuzz seeds by talking to demo devices over loopback and keeping the bytes they send.
 * For each device description visit() starts a fresh device, logs in, optionally sends one request
 * after another, and sorts the answers into the login, receive, JSON and text lists. The Client
 * also keeps everything received on its connection, so the login comes first in each whole-session
 * seed. A device that does not start or does not answer the login adds no seeds.
 */
#include "tools/netsdk-fuzz-seeds/NetsdkFuzzSeeds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/fuzz/NetsdkFuzz.h"
#include "tools/demo-device/DemoDevice.h"

namespace netsdkfuzz {

namespace {

using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;
using talvo::demo::Packet;

// Input forms: the first byte of a receive seed (whole reads, or reads of
// 97 bytes), of a JSON seed (a caller's buffer of 8001 bytes).
constexpr char kWholeReads = 0x00;
constexpr char kShortReads = 0x01;
constexpr char kManyChannels = static_cast<char>(0x80);
constexpr char kJsonBuffer = 40;

// A plain client of the demo device: what it receives after each request,
// until the device has been quiet for a moment.
class Client {
public:
    explicit Client(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            // With -1 exchange() returns nothing, so visit() gives up at the login.
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends a request and gathers its answer: up to firstMs for the first
    // bytes (a loaded machine may take its time), then until the device has
    // been quiet for quietMs.
    std::string exchange(const std::string& request, int firstMs = 2000, int quietMs = 80)
    {
        std::string out;
        // A failed connection or send gives an empty answer and leaves the session text unchanged.
        if (m_fd < 0 || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return out;
        char buf[65536];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            // The quiet time starts anew after each read, so an answer in several parts is
            // gathered whole as long as its gaps stay below quietMs.
            if (::poll(&p, 1, out.empty() ? firstMs : quietMs) <= 0) break;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            // Ends the gathering soon after 1 MiB, for a device that keeps sending and is never
            // quiet.
            if (out.size() > (1u << 20)) break;
        }
        session += out;
        return out;
    }

    // All bytes received so far on this connection, in order, across the exchanges.
    std::string session;

private:
    int m_fd = -1;
};

std::string loginRequest(const char* user, const char* password, int type)
{
    unsigned char packet[kLoginPacketBufferSize] = {};
    unsigned int body = 0;
    build_login_packet(packet, user, password, type, nullptr, &body, 12345, 0, 4, 0, 0, -1, -1);
    // Sends the 32-byte header and only the body bytes reported by the builder, not the whole
    // buffer.
    return std::string(reinterpret_cast<const char*>(packet), 32 + body);
}

std::string jsonRequest(uint8_t command, int type, uint32_t requestId, const std::string& method)
{
    // The low 8 bits hold the type and the bits above them the request number: request 3 of type 5
    // gives 3 * 256 + 5 = 773. The same id goes into the JSON text and into the header at offset
    // 8.
    const uint32_t id = (requestId << 8) | static_cast<uint32_t>(type);
    const std::string text = "{\"id\":" + std::to_string(id) + ",\"session\":" + std::to_string(kSession) +
                             ",\"method\":\"" + method + "\",\"params\":null}";
    Packet p = Packet::make(command, text);
    talvo::demo::putU32(&p.header[8], id);
    talvo::demo::putU32(&p.header[16], static_cast<uint32_t>(text.size()));
    return p.bytes();
}

std::string textRequest(const std::string& text) { return Packet::make(0xF4, text).bytes(); }

// Builds a packet without a body; each pair is a header offset and the value to put there.
std::string headerRequest(uint8_t command, std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    Packet p = Packet::make(command);
    for (const auto& [at, v] : bytes) p.header[static_cast<std::size_t>(at)] = v;
    return p.bytes();
}

// The extension texts of the packets of a stream.
void textsOf(const std::string& stream, std::vector<std::string>& out)
{
    std::size_t at = 0;
    // The subtraction cannot wrap because each step is limited to the bytes that remain. A tail
    // shorter than a header is dropped.
    while (stream.size() - at >= DvrPacket::kHeaderSize) {
        const auto* h = reinterpret_cast<const uint8_t*>(stream.data() + at);
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(DvrPacket::PacketLength(h), stream.size() - at));
        // A packet cut off at the end of the stream gives the part that is there: with 100 bytes
        // left of a 200-byte packet, the text is 68 bytes. A packet that is only a header gives
        // none.
        if (n > DvrPacket::kHeaderSize) out.push_back(stream.substr(at + DvrPacket::kHeaderSize, n - 32));
        at += n;
    }
}

// One device description: its login answer, and the answers to a request of
// each kind after an accepted login.
void visit(const DeviceOptions& options, const char* password, int loginType, bool requests, Seeds& seeds)
{
    DemoDevice dev(options);
    dev.setJsonMethod("fuzz.pieces", [](DemoDevice& d, DemoDevice::ConnId c, const std::string&,
                                        const talvo::demo::JsonRequest& r) {
        // The method sends its answer itself: a string of 902 characters with its quotes, and 300
        // further bytes of value 1.
        const std::string text = DemoDevice::jsonResult(r, "\"" + std::string(900, 'p') + "\"");
        d.sendJsonAnswer(c, r.command, r.packetId, text, std::string(300, '\x01'), 0, 200);
        return std::string();
    });
    if (!dev.start()) return;
    Client client(dev.port());
    const std::string login = client.exchange(loginRequest("admin", password, loginType));
    if (login.empty()) return;
    // The login seed is limited to 255 bytes, while the text and session seeds use the whole
    // answer.
    seeds.login.push_back(login.substr(0, std::min<std::size_t>(login.size(), 255)));
    textsOf(login, seeds.text);
    if (requests) {
        std::vector<std::string> answers;
        answers.push_back(client.exchange(headerRequest(0xA1, {})));
        for (const JsonChannelKey& k : kJsonChannels) {
            const uint8_t command = k.type == ChannelKind::JsonCallEx65 ? 0xDA : 0xF6;
            // The request number picks the method by its remainder, so the channels share out the
            // kinds of answer: 3 asks for demo.error, 4 for fuzz.pieces and 5 for x.y, which is
            // not set up here.
            const char* method = k.requestId % 3 == 0 ? "demo.error" : k.requestId % 3 == 1 ? "fuzz.pieces" : "x.y";
            const std::string json = client.exchange(jsonRequest(command, static_cast<int>(k.type), k.requestId, method));
            answers.push_back(json);
            // Adding the char puts the form byte in front. A JSON seed is stored even for an empty
            // answer and is then just that byte, whereas the receive seeds below skip empty
            // answers.
            seeds.json.push_back(kJsonBuffer + json);
        }
        answers.push_back(client.exchange(textRequest(
            "TransactionID:1\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.ControlConnection."
            "AckSubChannel\r\nSessionID:4660\r\nConnectionID:1\r\n\r\n")));
        answers.push_back(client.exchange(textRequest(
            "TransactionID:7\r\nMethod:GetParameterValues\r\nParameterName:Talvo.Device.Decode.Cfg\r\n"
            "DisChn:1\r\nLayout:4&&1&&2\r\n\r\n")));
        for (uint8_t kind : {1, 7, 2}) answers.push_back(client.exchange(headerRequest(0xA4, {{8, kind}})));
        answers.push_back(client.exchange(headerRequest(0xA3, {{16, 7}})));
        answers.push_back(client.exchange(headerRequest(0xA5, {{8, 1}, {9, 0xEA}, {10, 0x07}, {11, 3}, {12, 14}})));
        answers.push_back(client.exchange(headerRequest(0xF1, {{12, 1}, {13, 1}})));
        answers.push_back(client.exchange(headerRequest(0x0B, {})));
        answers.push_back(client.exchange(headerRequest(0x11, {{8, 1}})));
        // Waits only 80 ms, since the default would spend two full seconds on an answer that does
        // not come.
        answers.push_back(client.exchange(headerRequest(0x11, {}), 80));  // not answered
        for (const std::string& a : answers) {
            if (a.empty()) continue;
            seeds.receive.push_back(kWholeReads + a);
            textsOf(a, seeds.text);
        }
    }
    // The same session is stored once for each input form. Without requests it still holds the
    // login answer and whatever else the device sent during that exchange.
    seeds.receive.push_back(kWholeReads + client.session);
    seeds.receive.push_back(kShortReads + client.session);
    seeds.receive.push_back(kManyChannels + client.session);
}

}  // namespace

Seeds MakeDeviceSeeds()
{
    Seeds seeds;
    DeviceOptions plain;
    plain.liveFrameSize = 512;
    // Room for three frames of 512 bytes with 32 bytes of header each, 1632 in all. The limit lets
    // the live stream fall quiet, so that exchange() can finish.
    plain.liveBytesPerOpen = 3 * (512 + 32);
    visit(plain, "admin", 20, true, seeds);

    // Copied from plain, so the live limits still hold. This visit sends nothing after the login.
    DeviceOptions keeper = plain;
    keeper.keepAliveByDevice = true;
    keeper.protocolVersion = 5;
    // More channels than a single byte can count.
    keeper.channelCount = 300;
    visit(keeper, "admin", 20, false, seeds);

    DeviceOptions checked;
    checked.authenticate = true;
    checked.offerDigest = true;
    visit(checked, "admin", 20, false, seeds);     // the digest challenge
    visit(checked, "wrong", 0, false, seeds);      // a refusal with the attempts left
    // The same options are changed step by step, so each later visit inherits what was set before:
    // authentication stays on, the digest stays off, and the third port remains set for the last
    // visit. The order of these lines therefore matters. Each visit builds its own device, so no
    // login attempts carry over.
    checked.offerDigest = false;
    visit(checked, "admin", 16, false, seeds);     // the cloud challenge
    checked.forcedRefusal = 10;
    checked.thirdProtocolPort = 37778;
    visit(checked, "admin", 20, false, seeds);     // the third protocol only
    checked.forcedRefusal = 4;
    visit(checked, "admin", 20, false, seeds);     // locked
    return seeds;
}

}  // namespace netsdkfuzz

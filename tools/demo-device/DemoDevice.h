// The project's demo device: a server that speaks the device protocol on a
// TCP port, for tests, benchmarks and trying the client by hand.
//
// One event-loop thread serves the listening socket and every connection.
// Received bytes are cut into packets (32-byte header, extension length at
// bytes 4-7, little-endian) and each packet goes through a command table of
// handlers that answer it. The device's features fill the table, each with
// state of its own (DemoFeatures.h): login, live video, snapshot, the
// recordings (search, playback, download), configuration (blocks and file
// import), firmware upgrade and talk. Besides answering, the device can be
// told to misbehave on demand: send bytes cut at chosen points with pauses
// between the pieces, fall silent, close or reset a connection, or stream
// media packets as fast as the connection takes them.
//
// Tests start it in-process on 127.0.0.1 with an ephemeral port:
//     talvo::demo::DemoDevice dev;
//     ASSERT_TRUE(dev.start());
//     ... connect to dev.port() ...
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/demo-device/DemoClip.h"

namespace talvo::demo {

// Little-endian accessors of the wire format.
uint16_t getU16(const uint8_t* p);
uint32_t getU32(const uint8_t* p);
void putU16(uint8_t* p, uint16_t v);
void putU32(uint8_t* p, uint32_t v);

constexpr std::size_t kHeaderSize = 32;

// One device packet: the 32-byte header and the extension. bytes() writes the
// extension length into bytes 4-7 unless the length was overridden (to send
// deliberately wrong headers).
struct Packet {
    std::array<uint8_t, kHeaderSize> header{};
    std::string ext;

    uint8_t command() const { return header[0]; }
    uint32_t extLength() const { return getU32(&header[4]); }
    // Header followed by the extension; bytes 4-7 = ext.size().
    std::string bytes() const;

    static Packet make(uint8_t command, std::string ext = {});
};

// Builders of the answers that a client's connection takes for itself.
namespace answers {
// Login answer (0xB0), 32 bytes: byte 8 = result (0 = success), byte 3 = the
// protocol version in the high nibble.
Packet login(uint8_t result = 0, uint8_t protocolVersion = 5);
// Answer to a sub-connection announcement (0xF1): byte 14 = result.
Packet subConnection(uint8_t result);
// Text-protocol acknowledgement of a sub-channel (0xF4), "FaultCode:" OK or
// the given text.
Packet ackSubChannel(const std::string& faultCode);
// JSON answer (0xF6) carrying back bytes 8-11 of the request and a body.
Packet json(uint32_t bytes8to11, const std::string& body);
// 0xB4 answer with byte 8 = sub-command and the given extension.
Packet b4(uint8_t sub, std::string ext = {});
// Registration packet that a device sends on a connection it opened to a
// client: 0xB4, byte 8 = 7 (bit 1 of byte 17 selects kind 3), or byte 8 = 100
// with a text extension.
Packet registration(bool kind3, std::string ext = {});
Packet registrationText(const std::string& text);
}  // namespace answers

struct DeviceOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port
    // A received packet whose extension is longer than this is a protocol
    // error: the device closes the connection.
    uint32_t maxExtLength = 4u << 20;
    // Media streamed after a live request (0x11): extension bytes per packet
    // and bytes per open (0: until the stream is closed).
    uint32_t liveFrameSize = 8192;
    uint64_t liveBytesPerOpen = 0;

    // --- the device it pretends to be ---------------------------------------
    // Off: every login is accepted (framing tests). On: the credentials of
    // every login form are checked against user/password as a device does,
    // and refusals carry the device's result codes: 0 wrong password (byte 29
    // = attempts left), 1 unknown user, 4 locked after maxAttempts wrong
    // passwords ("LockLeftTime:" in the body), 13 cloud challenge, 14 digest
    // challenge (offerDigest).
    bool authenticate = false;
    std::string user = "admin";
    std::string password = "admin";
    uint8_t maxAttempts = 5;
    uint32_t lockSeconds = 180;
    bool offerDigest = false;
    // Every login is answered with this result code (-1: none). 10 carries
    // thirdProtocolPort, 11 is sent with byte 8 = 0.
    int forcedRefusal = -1;
    uint16_t thirdProtocolPort = 0;
    // Cipher keys the device expects (the two built-in keys of the protocol).
    std::string credentialKey = "mbqkzdnvha";
    std::string bodyKey = "PaxTirvolMudaKe";
    uint8_t protocolVersion = 5;
    uint16_t channelCount = 4;
    uint8_t deviceKind = 65;  // answer byte 12 (65: a network video recorder)
    uint8_t deviceSubKind = 0;
    bool previewAbility = true;  // answer byte 1
    uint8_t subConnectionMode = 0;  // answer byte 20
    uint8_t resultCodeOnAccept = 0;  // answer byte 9 of an accepted login
    // The device keeps the connection alive itself ("KeepAlive:Device").
    bool keepAliveByDevice = false;
    uint32_t keepAliveInterval = 10;
    uint32_t keepAliveInactive = 3;

    // --- live video ----------------------------------------------------------
    // Stream type 0 (main) and 1 (extra, a smaller picture). Without a main
    // clip a live request streams synthetic packets as configured above.
    ClipSource mainClip;
    ClipSource subClip;
    // 1: real time (the clip's frame rate); 2: twice as fast; 0: as fast as
    // the connection takes.
    double livePace = 1.0;
    // Frames sent per open stream (0: the clip again and again until stopped).
    uint32_t liveFramesPerOpen = 0;
    // Each live frame carries the moment it is sent (the device's clock, its
    // calendar fields in UTC), as a camera's does; false: one fixed date, so
    // that every run sends the same bytes.
    bool liveDatedNow = false;
    // Extension bytes per media packet (the container frames are cut so).
    uint32_t mediaPacketSize = 8192;

    // --- stored data -----------------------------------------------------------
    // Recordings the device holds: each clip packed in the maker's container
    // is one record file, on channel (index % channelCount), starting at
    // recordStart (UTC) + index * recordSpacingSeconds and lasting
    // recordDurationSeconds.
    std::vector<ClipSource> recordings;
    int recordStart[6] = {2026, 3, 14, 9, 0, 0};
    int recordSpacingSeconds = 3600;
    int recordDurationSeconds = 600;
    // The device records its live clips: the last recentRecordingSeconds
    // before the current clip length are listed for every channel and
    // stream (main clip for record stream 1, sub clip for 2) as files one
    // clip long, aligned to whole clip lengths since 1970, each the clip
    // with its frames dated from the file's start (0: no such recording).
    int recentRecordingSeconds = 0;
    // Extension bytes per playback or download packet (0xBB), and the pause
    // after each (0: as fast as the connection takes them).
    uint32_t downloadPacketSize = 8192;
    uint32_t downloadGapMicros = 0;
    // The capture picture (a JPEG made by the test, or any bytes) and the
    // size of its pieces (0x11 snapshot request, answered with 0xBC pieces
    // and a bare end mark).
    std::string capturePicture;
    uint32_t capturePieceSize = 4096;
    // Firmware upgrade: the offset the device says it already holds ("start"
    // answer with byte 15 = 1), and whether it answers "right" or "error"
    // after checking what it received against the announced length.
    uint32_t upgradeResumeOffset = 0;
    // Talk: the result byte of the answer to a talk start (0xC0 byte 8; 1
    // accepted; -1 sends no answer), the audio the device sends after a start
    // (talkAudioPackets packets of 0x1D, each talkAudioPacket bytes of an
    // A-law tone), and the "ErrorReason:" of a refused text-protocol talk
    // (-1 accepts).
    int talkResult = 1;
    int talkAudioPackets = 0;
    std::size_t talkAudioPacket = 320;
    int talkRefusal = -1;
};

// One record file as the device lists it (times in UTC seconds).
struct DemoRecordFile {
    int index = 0;    // recording index; the cluster number is index + 1
    int channel = 0;
    int64_t start = 0;
    int64_t end = 0;
    uint32_t sizeKB = 0;
};

// G.711 A-law of a 16-bit linear sample, and `count` bytes of a 1 kHz tone
// sampled at 8 kHz, A-law coded (the talk's audio).
uint8_t linearToAlaw(int16_t sample);
std::string alawTone(std::size_t count);

// What the device's talk feature saw, for tests that follow a talk.
class TalkObserver {
public:
    virtual ~TalkObserver() = default;
    virtual void talkRequest(const std::string& text) = 0;  // a text-protocol talk request
    virtual void talkStarted(bool start) = 0;               // a start (true) or stop (false)
    virtual void audioIn(const std::string& bytes) = 0;     // audio from the client
    virtual void audioOut(const std::string& bytes) = 0;    // audio the device sent
};

// One JSON-RPC request as the device received it, all fragments put together.
struct JsonRequest {
    uint8_t command = 0xF6;   // 0xF6, or 0xDA (channel kind 65)
    uint32_t packetId = 0;    // bytes 8-11 of the request: kind | request id << 8
    std::string text;         // the JSON text (without its terminating NUL)
    std::string attachment;   // the binary data that followed the text
    std::string method;       // its "method" member ("" when it has none)
    int64_t id = 0;           // its "id" member
    uint32_t session = 0;     // its "session" member
};

class DemoDevice {
public:
    using ConnId = uint64_t;
    // Answers one received packet. Runs on the device's loop thread; it may
    // call any operation of the device (send, close, ...).
    using Handler = std::function<void(DemoDevice& device, ConnId conn, const Packet& packet)>;
    // Looks at a packet before the command table does; true when it took the
    // packet (the table's handler then does not run).
    using PacketFilter = std::function<bool(DemoDevice& device, ConnId conn, const Packet& packet)>;
    // Answers one JSON-RPC method: returns the whole answer's JSON text (see
    // jsonResult/jsonError), or "" to send nothing (the handler may answer
    // later or differently with sendJsonAnswer).
    using JsonMethodHandler = std::function<std::string(DemoDevice& device, ConnId conn,
                                                        const std::string& requestJsonText,
                                                        const JsonRequest& request)>;
    // Answers one text-protocol request (0xF4, or a new-style configuration
    // text 0xF5): returns the whole answer text ("Key:value\r\n" lines and
    // the closing empty line), or "" to send nothing.
    using TextHandler =
        std::function<std::string(DemoDevice& device, ConnId conn, const std::string& requestText, const Packet& packet)>;

    explicit DemoDevice(DeviceOptions options = {});
    ~DemoDevice();
    DemoDevice(const DemoDevice&) = delete;
    DemoDevice& operator=(const DemoDevice&) = delete;

    // Binds and starts the loop thread. False when the address cannot be bound
    // (errno then says why).
    bool start();
    // Closes every connection and the listening socket; joins the thread.
    void stop();
    uint16_t port() const;
    const std::string& address() const;

    // The command table. The device's features fill it (see README.md for
    // every command they answer); setHandler replaces a handler; a null
    // handler removes it (the packet is then only recorded).
    void setHandler(uint8_t command, Handler handler);
    // Adds a filter for a command that runs before the table's handler; the
    // filters of a command run in the order they were added. Returns an id
    // for removeFilter.
    int addFilter(uint8_t command, PacketFilter filter);
    void removeFilter(int id);

    // --- JSON-RPC (0xF6 and 0xDA) --------------------------------------------
    // The built-in JSON handler puts the fragments of a request together and
    // answers by "method": a handler set here comes first; the methods the
    // device knows itself come next; any other method gets {"result":true}.
    // A null handler removes the method again.
    void setJsonMethod(const std::string& method, JsonMethodHandler handler);
    // Answer texts for handlers: {"id":..,"result":true,"params":..,
    // "session":..} with the request's id and session (paramsJson is JSON
    // text, "null" when empty), and the failure {"id":..,"result":false,
    // "error":{"code":..,"message":..},"session":..}.
    static std::string jsonResult(const JsonRequest& request, const std::string& paramsJson = "null",
                                  bool result = true);
    static std::string jsonError(const JsonRequest& request, uint32_t code, const std::string& message = {});
    // Sends an answer to a JSON request: header bytes 8-11 = packetId, byte 12
    // = status, bytes 16-19 the text length, 20-23 the attachment length,
    // byte 15 the fragment index, the text and attachment cut into fragments
    // of at most fragmentSize bytes. `order` (indexes into the fragments)
    // sends them in another order or leaves some out; empty: all in order.
    bool sendJsonAnswer(ConnId conn, uint8_t command, uint32_t packetId, const std::string& text,
                        const std::string& attachment = {}, uint8_t status = 0, std::size_t fragmentSize = 32736,
                        const std::vector<int>& order = {});
    // The bytes sendJsonAnswer would send (for sendLater and raw tricks).
    static std::string jsonAnswerBytes(uint8_t command, uint32_t packetId, const std::string& text,
                                       const std::string& attachment = {}, uint8_t status = 0,
                                       std::size_t fragmentSize = 32736, const std::vector<int>& order = {});
    // Every JSON request received so far, in order.
    std::vector<JsonRequest> jsonRequests() const;

    // --- text protocol (0xF4 and 0xF5) ---------------------------------------
    // Handler for the requests whose "ParameterName:" value is `key` (letter
    // case ignored); key "*" takes every request that no other key takes.
    // Consulted before the device's own names. A null handler removes it.
    void setTextRequest(const std::string& key, TextHandler handler);
    // The answer packet of a text request: 0xF4 (or 0xF5 with bytes 8-11 of
    // the request carried back) with the given text.
    static Packet textAnswer(const Packet& request, const std::string& text);

    // --- output, all queued and written by the loop thread -----------------
    bool send(ConnId conn, const std::string& bytes);
    bool sendPacket(ConnId conn, const Packet& packet);
    // Sends bytes once `delay` has passed (later output of the connection
    // waits behind them), as a device that answers late.
    bool sendLater(ConnId conn, const std::string& bytes, std::chrono::microseconds delay);
    // Writes bytes in pieces cut at the given offsets (ascending), waiting
    // `pause` before each piece after the first, with Nagle off, so that the
    // peer receives the pieces in separate reads.
    bool sendSplit(ConnId conn, const std::string& bytes, const std::vector<std::size_t>& cuts,
                   std::chrono::microseconds pause);
    // Graceful close after the queued output, or a reset (RST) at once.
    bool closeConnection(ConnId conn, bool reset = false);
    void closeAll();
    // Silent: packets are still read and recorded but nothing is answered and
    // streams pause.
    void setSilent(bool silent);
    // Starts streaming media packets (0xBC) of `frameSize` extension bytes on
    // a connection, `totalBytes` in all (0: until stopped).
    bool startStream(ConnId conn, uint32_t frameSize, uint64_t totalBytes);
    void stopStream(ConnId conn);
    // Opens a connection to a client that listens (a device that registers
    // itself). 0 on failure.
    ConnId connectTo(const std::string& host, uint16_t port);

    // --- observation --------------------------------------------------------
    std::vector<ConnId> connections() const;  // open ones, oldest first
    // The device's own port of an open connection (0 for an unknown one):
    // what the peer of a connection made with connectTo sees.
    uint16_t localPort(ConnId conn) const;
    std::size_t acceptedCount() const;
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until `conn` has been closed (by either side).
    bool waitForClosed(ConnId conn, std::chrono::milliseconds timeout);
    // Packets received on a connection, in order (also after it closed).
    std::vector<Packet> received(ConnId conn) const;
    // Waits until `conn` has received at least `count` packets.
    bool waitForPackets(ConnId conn, std::size_t count, std::chrono::milliseconds timeout);
    // Every byte received on a connection, as it came.
    std::string rawReceived(ConnId conn) const;
    bool waitForRawBytes(ConnId conn, std::size_t count, std::chrono::milliseconds timeout);
    // Connections closed because of a protocol error (over-long extension).
    std::size_t protocolErrors() const;
    // Bytes written to connections in all.
    uint64_t bytesSent() const;
    // Live streams running now, and media bytes queued for them in all.
    std::size_t liveStreamCount() const;
    uint64_t mediaBytesSent() const;
    // Logins accepted and refused so far, and the times wrong passwords
    // locked the account (maxAttempts in a row).
    std::size_t loginsAccepted() const;
    std::size_t loginsRefused() const;
    std::size_t loginLocks() const;
    // The clips loaded at start (empty when none was configured).
    const Clip& clip(int streamType) const;

    // --- stored data and transfers ----------------------------------------------
    // The bytes of record file i as the device serves them, and the files as
    // the device lists them (search answers, the media-file finder).
    std::string recordingFile(std::size_t index) const;
    std::size_t recordingCount() const;
    std::vector<DemoRecordFile> recordFiles() const;
    std::vector<DemoRecordFile> recordFiles(int channel) const;
    // Record searches answered (0xA5), pause requests seen (0xCC), playback
    // and download bytes sent (0xBB extensions) and files served.
    int recordSearches() const;
    int recordPauses() const;
    uint64_t recordBytesSent() const;
    std::size_t downloadCount() const;
    // Configuration blocks by type (0xA3 reads, 0xC1 writes).
    void setConfigBlock(int type, const std::string& block);
    std::string configBlock(int type) const;
    // What a configuration file import (0xF3) put together, the blocks'
    // sequence numbers, and true once its end mark came.
    std::string importReceived() const;
    std::vector<uint32_t> importSequences() const;
    bool importEnded() const;
    // What an upgrade (0xC7 data) put together, in order of the pieces, and
    // the pieces' sequence numbers; true once the end mark came.
    std::string upgradeReceived() const;
    std::vector<uint32_t> upgradeSequences() const;
    bool upgradeEnded() const;
    // Talk audio received (0x1D data), and audio the device sends to the
    // client's talk channel (0x1D with byte 8 = talk index).
    std::string talkAudioReceived() const;
    bool sendTalkAudio(ConnId conn, int talkIndex, const std::string& audio);
    // Follows the talk (null: nobody); `observer` must outlive its use.
    void setTalkObserver(TalkObserver* observer);
    // Refuses (code >= 0) or accepts (-1) every login from now on.
    void setForcedRefusal(int code);
    // The account's password that every later login is checked against
    // (with `authenticate`), as after a password change on the device.
    void setAccountPassword(const std::string& password);
    std::string accountPassword() const;

    struct Impl;  // the loop, the connections and the features (DemoFeatures.h)

private:
    std::unique_ptr<Impl> m;
};

}  // namespace talvo::demo

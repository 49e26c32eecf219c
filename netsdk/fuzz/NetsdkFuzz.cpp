/*
 * Turns one fuzz input into calls on the SDK's reading code, with no network peer. Receive pushes
 * the bytes through a connection into a Harness, a logged-in device with channels registered on
 * it, while JsonAssembly skips the connection and hands packets straight to three JSON channels.
 * LoginAnswer and TextAnswers call the parsers directly. Channels deliver into callbacks that add
 * the bytes up in g_sink, and write into the buffers and slots of a Callers, which has to outlive
 * them. Channels are closed before their device is closed and released.
 */
#include "netsdk/fuzz/NetsdkFuzz.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrDispatch.h"
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkText.h"

namespace netsdkfuzz {

namespace {

// Every delivery is read whole, so that a length beyond the data shows.
volatile unsigned g_sink = 0;

// Serves as the delivery callback of nearly all the channels and as the body of readSnap and
// readGps. A null pointer counts as no data, whatever length comes with it.
int readAll(afk_channel_s*, unsigned char* data, unsigned int length, void*, void*)
{
    unsigned sum = 0;
    for (unsigned i = 0; data != nullptr && i < length; ++i) sum += data[i];
    // The write to a volatile keeps the compiler from dropping the loop above as unused work;
    // without it the bytes might never be read. The unsigned sum may wrap, which does no harm
    // because its value is not used.
    g_sink = g_sink + sum;
    return 0;
}

void readSnap(void*, unsigned char* data, unsigned int length, int, int, int64_t)
{
    readAll(nullptr, data, length, nullptr, nullptr);
}

// The length is signed here, so zero and negative values become 0 before the cast; -1 would
// otherwise turn into a read of about 4 GiB.
int readGps(void*, unsigned char* data, int64_t length, int64_t)
{
    return readAll(nullptr, data, length > 0 ? static_cast<unsigned>(length) : 0, nullptr, nullptr);
}

// The device with its registry open to the harness.
struct FuzzDevice : CDvrDevice {
    using CDvrDevice::CDvrDevice;
    using CDvrDevice::RegisterAt;
    using CDvrDevice::RegisterChannel;
};

// What the callers of the channels keep: slots, buffers and events.
struct Callers {
    // Upper bound for the receive sizes given to channels: jsonRecord clamps to it, and
    // replyRecord's 8192 lies below it.
    static constexpr std::size_t kBuffer = 64 * 1024;
    Callers()
    {
        CreateEventEx(event, true, false);
        // The buffers get their full size once and are not resized later, because the records keep
        // raw pointers from data(). Sixteen of 64 KiB make 1 MiB for each Callers.
        for (auto& b : buffers) b.assign(kBuffer, 0);
    }
    ~Callers() { CloseEventEx(event); }
    COSEvent event;
    int32_t slots[16][4] = {};
    uint32_t objectIds[16] = {};
    QXTools::CBaseReferablePtr holders[16];
    std::vector<unsigned char> buffers[16];
    std::string request = "{\"id\":1,\"session\":4660,\"method\":\"fuzz.call\"}";
};

// Builds the record of JSON call number i, with every pointer aimed into c, so c must stay in
// place while a channel uses the record. The index picks the slots, object id, holder and buffer
// together and must be below 16. A bufferSize of 0 gives a null receive buffer of size 0, the form
// used for the extended channels.
afk_json_channel_param jsonRecord(Callers& c, int i, uint32_t requestId, std::size_t bufferSize)
{
    afk_json_channel_param p{};
    p.fun = readAll;
    p.requestId = requestId;
    p.jsonText = c.request.c_str();
    p.jsonLength = static_cast<int32_t>(c.request.size());
    p.recvBuf = bufferSize > 0 ? c.buffers[i].data() : nullptr;
    // Clamped to what the buffer really holds: a request for 100000 bytes is announced as 65536.
    p.recvBufSize = static_cast<int32_t>(std::min(bufferSize, Callers::kBuffer));
    p.lengthSlot = &c.slots[i][0];
    p.jsonLengthSlot = &c.slots[i][1];
    p.binaryLengthSlot = &c.slots[i][2];
    p.resultSlot = &c.slots[i][3];
    p.prevIndex = -1;
    p.waitEvent = &c.event;
    p.objectId = &c.objectIds[i];
    p.answerHolder = &c.holders[i];
    p.timeoutMs = 60000;
    return p;
}

// The record of a channel that answers into its caller's buffer and slots.
template <typename Record>
Record replyRecord(Callers& c, int i)
{
    Record r{};
    r.fun = readAll;
    r.buffer = c.buffers[i].data();
    r.bufferSize = 8192;
    r.waitEvent = &c.event;
    r.resultSlot = &c.slots[i][0];
    r.lengthSlot = &c.slots[i][1];
    return r;
}

// A device as a login leaves it, with a channel of every kind registered.
class Harness {
public:
    // The order matters: the device is built on the socket, then gets its protocol version and
    // session, then becomes the target of the socket's callbacks. Channels come last, since their
    // constructors take the device and registerAll reads the channel count from it.
    explicit Harness(uint32_t channelCount)
    {
        afk_dvrdevice_info info{};
        info.type = 31;
        info.channelcount = channelCount;
        m_socket = new CTcpSocket(0);
        m_device = new FuzzDevice(info, m_socket, "127.0.0.1", 37777, "fuzz", "fuzz", nullptr, nullptr, nullptr, 20,
                                  nullptr, 0, nullptr, 4);
        int32_t version = 6;
        m_device->device_set_info(DeviceInfo::ProtocolVersion, &version);
        uint32_t session = kSession;
        m_device->device_set_info(DeviceInfo::SessionId, &session);
        m_socket->SetCallBack(OnDisconnect, OnReConnect, OnOtherPacket, OnReceivePacket,
                              static_cast<afk_device_s*>(m_device));
        registerAll();
    }
    ~Harness()
    {
        // Runs in the destructor's body, while m_callers still exists, so a channel that touches
        // its buffer, slots or event on closing finds them alive. The device follows, closed first
        // and then released.
        for (CDvrChannel* c : m_channels) c->close(c);
        m_device->device_close();
        m_device->device_DecRef();
    }

    // Feeds the stream in reads of `step` bytes through the connection, as
    // the transport does: the kept tail stays at the buffer's start.
    void receive(const uint8_t* data, std::size_t size, std::size_t step)
    {
        std::vector<unsigned char> buffer(CTcpSocket::kRecvBufferSize);
        int kept = 0;
        for (std::size_t at = 0; at < size;) {
            // Cannot wrap below zero, because kept is clamped to total and total never exceeds the
            // buffer.
            const std::size_t room = buffer.size() - static_cast<std::size_t>(kept);
            const std::size_t n = std::min({step, size - at, room});
            if (n == 0) break;  // a connection whose listener keeps a full buffer is lost
            std::memcpy(buffer.data() + kept, data + at, n);
            at += n;
            const int total = kept + static_cast<int>(n);
            // The return value is the number of bytes still unread, and the next read is placed
            // behind them. With a step of 97 and 40 bytes kept, the next full read lands at offset
            // 40 and the total becomes 137.
            kept = m_socket->onData(0, -1, buffer.data(), total);
            // Holds the count within the bytes present, since it serves as the offset of the next
            // copy.
            kept = std::clamp(kept, 0, total);
        }
    }

private:
    // Creates a channel and registers it, at a fixed key if that is 0 or more, otherwise wherever
    // RegisterChannel puts it. Only channels that were placed and are not asynchronous queries
    // enter m_channels, the list the destructor closes.
    template <typename Channel, typename Record>
    void add(ChannelKind type, const Record& record, int key = -1)
    {
        auto* c = new Channel(m_device, type, &record);
        const bool placed = key >= 0 ? m_device->RegisterAt(c, type, key) : m_device->RegisterChannel(c, type);
        if (!placed) {
            // A refused channel is in no registry and not in m_channels, so the reference from its
            // creation is given back here.
            c->channel_decRef();
        } else if (type != ChannelKind::AsyncQuery52) {
            m_channels.push_back(c);
        }
        // An asynchronous query belongs to the device once open: its answer
        // or the device's close ends it.
    }

    void registerAll()
    {
        // Counts the entries of Callers used by the JSON channels. Indexes 14 and 15 are taken
        // further down, so the table can hold at most 14 keys before two channels share buffers
        // and slots.
        int i = 0;
        for (const JsonChannelKey& k : kJsonChannels) {
            // The two extended kinds need the other channel class and get no fixed receive buffer;
            // the rest get 8192 bytes.
            const bool extended = k.type == ChannelKind::JsonCallEx || k.type == ChannelKind::JsonCallEx65;
            afk_json_channel_param p = jsonRecord(m_callers, i++, k.requestId, extended ? 0 : 8192);
            if (extended) {
                add<CDvrJsonChannelEx>(k.type, p);
            } else {
                add<CDvrJsonChannel>(k.type, p);
            }
        }
        afk_media_channel_param_s media{};
        media.fun = readAll;
        // 260 does not fit in one byte. It lies beyond the channel count when the harness has 4
        // channels and within it when it has 300.
        for (int ch : {0, 1, 260}) {
            media.no = ch;
            media.conn.nConnectID = ch;
            add<CDvrMediaChannel>(ChannelKind::Media, media);
        }
        afk_preview_channel_param_s preview{};
        preview.fun = readAll;
        // Takes the first number after the device's own channels, 4 or 300, so it stays apart from
        // media connections 0 and 1.
        preview.conn.nConnectID = static_cast<int32_t>(m_device->Description().channelcount);
        add<CDvrPreviewChannel>(ChannelKind::Preview, preview);
        afk_download_channel_param_s download{};
        download.fun = readAll;
        download.conn.nConnectID = 0;
        add<CDvrDownLoadChannel>(ChannelKind::Download, download);
        afk_search_channel_param_s search{};
        search.fun = readAll;
        // Walks the enum by number from 0, so a query kind added after RecordFilesTimed is left
        // out until this bound moves.
        for (int kind = 0; kind <= static_cast<int>(SearchQuery::RecordFilesTimed); ++kind) {
            search.queryType = static_cast<SearchQuery>(kind);
            add<CDvrSearchChannel>(ChannelKind::Search, search);
        }
        afk_config_channel_param_s config{};
        config.fun = readAll;
        for (ConfigKind kind : {ConfigKind::DeviceTime, ConfigKind::ForceIFrameAnswer, ConfigKind::LimitFluxAnswer}) {
            config.kind = kind;
            add<CDvrConfigChannel>(ChannelKind::Config, config);
        }
        afk_alarm_channel_param_s alarm{};
        alarm.fun = readAll;
        alarm.protocol = 1;
        add<CDvrAlarmChannel>(ChannelKind::Alarm, alarm);
        afk_control_channel_param_s control{};
        control.fun = readAll;
        add<CDvrControlChannel>(ChannelKind::Control, control);
        afk_user_channel_param_s user{};
        user.fun = readAll;
        add<CDvrUserChannel>(ChannelKind::User, user);
        afk_trans_channel_param_s trans{};
        trans.fun = readAll;
        add<CDvrTransChannel>(ChannelKind::Transparent, trans);
        afk_gps_channel_param_s gps{};
        gps.fun = readAll;
        gps.fun2 = readGps;
        add<CDvrGpsChannel>(ChannelKind::Gps, gps);
        auto request = replyRecord<afk_request_channel_param_s>(m_callers, 14);
        for (TextRequest type : {TextRequest::None, TextRequest::TvConfigQuery, TextRequest::DecodeChannelStateQuery,
                                 TextRequest::TalkGeneral}) {
            request.requestType = type;
            add<CRequestChannel>(ChannelKind::Request, request);
        }
        auto config2 = replyRecord<afk_newconfig_channel_param>(m_callers, 15);
        // replyRecord fills slots 0 and 1 of the row, which leaves slot 2 free for the second
        // result.
        config2.subResultSlot = &m_callers.slots[15][2];
        add<CDvrNewConfigChannel>(ChannelKind::NewConfig, config2);
        afk_talk_channel_param_s talk{};
        talk.fun = readAll;
        add<CDvrTalkChannel>(ChannelKind::Talk, talk, 0);
        uint32_t words[10] = {};
        afk_snap_channel_param_s snap{};
        snap.fun = readAll;
        snap.fun2 = readSnap;
        snap.bufferSize = 256 * 1024;
        snap.request = words;
        add<CDvrSnapChannel>(ChannelKind::Capture, snap, 0);
        // Built by hand because its constructor takes no record, which add always passes. The
        // steps for a placed or refused channel match those in add.
        auto* statistics = new CDvrStatiscChannel(m_device, ChannelKind::Statistics);
        if (m_device->RegisterChannel(statistics, ChannelKind::Statistics)) {
            m_channels.push_back(statistics);
        } else {
            statistics->channel_decRef();
        }
    }

    CTcpSocket* m_socket;
    FuzzDevice* m_device;
    Callers m_callers;
    std::vector<CDvrChannel*> m_channels;
};

// The device packets of a stream (header and the extension that is there).
std::vector<std::string> packetsOf(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    // The subtraction cannot wrap, as at never passes size. A remainder shorter than a header is
    // dropped.
    while (size - at >= DvrPacket::kHeaderSize) {
        const uint64_t whole = DvrPacket::PacketLength(data + at);
        // A packet announcing more than is left is cut to the remainder: 100 announced with 60
        // left gives 60 bytes and ends the loop. The comparison is done in 64 bits before
        // narrowing. Progress relies on PacketLength not returning 0.
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(whole, size - at));
        out.emplace_back(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    return out;
}

}  // namespace

// The first byte selects the setup and the rest is the stream. Its top bit chooses 300 channels
// instead of 4, and its low seven bits the read size in units of 97 bytes, with 0 meaning one
// read. So 0x83 gives 300 channels and reads of up to 291 bytes.
int Receive(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const std::size_t step = (choice & 0x7F) == 0 ? size : static_cast<std::size_t>(choice & 0x7F) * 97;
    Harness h((choice & 0x80) != 0 ? 300 : 4);
    h.receive(data + 1, size - 1, step);
    return 0;
}

int LoginAnswer(const uint8_t* data, std::size_t size)
{
    // The connection hands the login an answer of less than 256 bytes.
    unsigned char answer[CTcpSocket::kReplySlotSize] = {};
    // One byte fewer than the array, so the answer always ends in a zero.
    const std::size_t n = std::min(size, sizeof answer - 1);
    std::memcpy(answer, data, n);
    // Parses the same answer without and then with the cloud parameter, each time into fresh
    // outputs so the first pass leaves nothing for the second.
    for (bool challenge : {false, true}) {
        afk_dvrdevice_info info{};
        int code = 0, version = 0, bit3 = 0, byte1 = 0, byte20 = 0, third = 0;
        unsigned char byte23 = 0;
        authorization_info auth{};
        device_cloudlog_param cloud{};
        parse_login_respond(answer, static_cast<int>(n), info, &code, &version, &bit3, &byte1, &byte20, &third, &auth,
                            &byte23, challenge ? &cloud : nullptr);
        // strlen reads the device name up to its terminator, so a name left without one shows as
        // well.
        g_sink = g_sink + static_cast<unsigned>(info.keepAliveTimeout) + std::strlen(info.szDevType);
    }
    int type = 0;
    char name[256] = {};
    device_get_login_dev_type(answer, &type, name, static_cast<int>(n));
    return 0;
}

int JsonAssembly(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // Answers are held to 1 MiB here, so that an input cannot run the
    // process out of memory by asking for the real limit over and over.
    DvrJsonSettings small;
    small.maxAnswerBytes = 1u << 20;
    SetDvrJsonSettings(small);
    // The first byte sets the plain channel's buffer, from 1 byte for 0 to 51001 for 255, so that
    // answers both larger and smaller than the buffer occur. All sizes stay under kBuffer.
    const std::size_t bufferSize = 1 + static_cast<std::size_t>(data[0]) * 200;
    Callers callers;
    afk_dvrdevice_info info{};
    info.type = 31;
    info.channelcount = 4;
    auto* socket = new CTcpSocket(0);
    auto* device = new FuzzDevice(info, socket, "127.0.0.1", 37777, "fuzz", "fuzz", nullptr, nullptr, nullptr, 20,
                                  nullptr, 0, nullptr, 4);
    afk_json_channel_param plain = jsonRecord(callers, 0, 1, bufferSize);
    afk_json_channel_param extended = jsonRecord(callers, 1, 2, 0);
    afk_json_channel_param da = jsonRecord(callers, 2, 3, 0);
    // These channels are not registered with the device; the loop below calls OnRespond on them
    // directly, so no dispatch decides which one sees a packet.
    CDvrChannel* channels[] = {new CDvrJsonChannel(device, ChannelKind::JsonCall, &plain),
                               new CDvrJsonChannelEx(device, ChannelKind::JsonCallEx, &extended),
                               new CDvrJsonChannelEx(device, ChannelKind::JsonCallEx65, &da)};
    for (std::string& p : packetsOf(data + 1, size - 1)) {
        for (int i = 0; i < 3; ++i) {
            // Each channel gets its own copy, because OnRespond takes a writable pointer and the
            // first byte is replaced with the command that channel expects.
            std::string copy = p;
            copy[0] = static_cast<char>(i == 2 ? DvrPacket::Cmd::JsonKind65 : DvrPacket::Cmd::Json);
            channels[i]->OnRespond(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()));
        }
    }
    for (CDvrChannel* c : channels) c->close(c);
    device->device_close();
    device->device_DecRef();
    // The limit was set through a global call, so the defaults are put back for code that runs
    // later in the process.
    SetDvrJsonSettings(DvrJsonSettings());
    return 0;
}

int TextAnswers(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();
    // Counts zero bytes inside the input, while the calls that take only t see a C string. For the
    // five bytes a, b, zero, c, d the length is 5, but the C string ends after 2.
    const int length = static_cast<int>(text.size());
    char value[64] = {};
    for (const char* key : {"ParameterName:", "Method:", "FaultCode:", "TransactionID:", "ConnectionID:", "Realm:"}) {
        GetProtocolValue(t, key, "\r\n", value, sizeof value);
    }
    // Zeroed first, so a key for which nothing is written reaches DvrTextRequestType as an empty
    // string.
    char name[64] = {}, method[64] = {}, detail[64] = {};
    GetProtocolValue(t, "ParameterName:", "\r\n", name, sizeof name);
    GetProtocolValue(t, "Method:", "\r\n", method, sizeof method);
    GetProtocolValue(t, "Detail:", "\r\n", detail, sizeof detail);
    DvrTextRequestType(name, method, detail);
    ParseDynamicResponseCode(t);
    char channels[1024] = {};
    ParseChannelNameBuf(t, length, channels, sizeof channels);
    unsigned version = 0;
    ParseVersionString(t, length, &version);
    QX_3G_TIMESECT sect{};
    Convert3GDateType(t, length, &sect);
    // The larger configuration structures live on the heap rather than the stack, and make_unique
    // zeroes them before parsing.
    auto ddns = std::make_unique<QXDEV_MULTI_DDNS_CFG>();
    unsigned bits = 0;
    ParseMultiDdnsString(t, length, ddns.get(), &bits);
    QX_DDNS_SERVER_CFG item{};
    ParseDdnsItem(t, length, &item, &bits);
    auto url = std::make_unique<QXDEV_URL_CFG>();
    ParseUrlCfgString(t, length, url.get());
    auto transfer = std::make_unique<QXDEV_TRANSFER_STRATEGY_CFG>();
    ParseTransStrategyCfgString(t, length, transfer.get());
    auto download = std::make_unique<QXDEV_DOWNLOAD_STRATEGY_CFG>();
    ParseDownloadStrategyCfgString(t, length, download.get());
    return 0;
}

}  // namespace netsdkfuzz

// The device object on its own: registry, reference counts, information by
// type, receive dispatch and sub-connections, with the sound behaviours where
// the older engine lost sockets, cleared slots it did not hold or called back
// under its own lock.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <list>
#include <string>
#include <vector>

#include "netsdk/transport/Net/UdpSocket.h"
#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrForwarders.h"
#include "netsdk/transport/dvrdevice/DvrDispatch.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace std::chrono_literals;

namespace {

// Exposes the registration that the openers use.
class TestDevice : public CDvrDevice {
public:
    // The base gets `this` as the user pointer of both callbacks, which is what lets the static
    // functions below cast it back to TestDevice. Without `main` the device has no connection,
    // which is enough for tests of the registry, of information types and of dispatch.
    TestDevice(uint32_t channels, const char* ip = "127.0.0.1", CTcpSocket* main = nullptr)
        : CDvrDevice(info(channels), main, ip, 37777, "administrator", "password-of-ten", onDisconnect, onEvent, this,
                     20, nullptr, 0, nullptr, 4)
    {
    }
    using CDvrDevice::RegisterChannel;
    // The UDP socket kept under `id`, or null.
    void* udpUnder(uint32_t id)
    {
        // The lock covers only the lookup. The pointer is returned after it is released, so tests
        // compare it with known sockets and do not use it to reach the socket.
        QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
        auto it = m_mapUdpSubConn.find(id);
        return it != m_mapUdpSubConn.end() ? it->second : nullptr;
    }

    // Everything not set here is zero. The channel count is what tests vary: with 4, the ordinary
    // channel numbers are 0 to 3.
    static afk_dvrdevice_info info(uint32_t channels)
    {
        afk_dvrdevice_info i{};
        i.type = 31;
        i.channelcount = channels;
        std::strcpy(i.szDevType, "QX_NVR_SERIAL");
        return i;
    }
    static void onDisconnect(void*, void*, int, char*, int, int, void* user)
    {
        ++static_cast<TestDevice*>(user)->lost;
    }
    // Keeps every event in order of arrival and unpacks the data of the two stream faults only;
    // for the others `data` is not touched.
    static void onEvent(void*, DeviceEvent type, void* data, void* user)
    {
        auto* d = static_cast<TestDevice*>(user);
        d->events.push_back(type);
        if (type == DeviceEvent::LiveStreamFault || type == DeviceEvent::PlaybackFault) {
            // {channel pointer, i32 code, i32 0}
            auto* words = static_cast<int32_t*>(data);
            // The index counts 4-byte words. The channel pointer takes words 0 and 1 on a 64-bit
            // platform, so the code is at byte 8 and the trailing zero at byte 12.
            d->faultCodes.push_back(words[2]);
            d->faultZero.push_back(words[3]);
        }
        // The request is only counted, not carried out, so queued sockets stay queued until a test
        // sets DeviceInfo::CleanSockets itself.
        if (type == DeviceEvent::CleanSockets) d->cleanRequests++;
    }

    int lost = 0;
    int cleanRequests = 0;
    std::vector<DeviceEvent> events;
    std::vector<int> faultCodes;
    std::vector<int> faultZero;
};

// A channel of any kind that records what it is given.
class ProbeChannel : public CDvrChannel {
public:
    // The key is what MatchLookup compares: a channel number for media and preview, a text request
    // type for request channels.
    ProbeChannel(CDvrDevice* d, ChannelKind kind, int key = 0) : CDvrChannel(d, kind), m_key(key) {}
    // Only takes the channel out of the device's registry. Giving up the caller's reference is
    // left to interface_close_ch, which also passes on the 1 returned here.
    int channel_close() override
    {
        m_pDevice->device_remove_channel(this);
        return 1;
    }
    int channel_get_info(ChannelInfo type, void* data) override
    {
        // The hook runs first and may make the device drop its reference to this channel. `ended`
        // is read afterwards, so a test that sets the hook must hold a reference of its own.
        if (type == ChannelInfo::TimedOut && onTimeout) onTimeout(this);
        if (type == ChannelInfo::TimedOut && data != nullptr) *static_cast<unsigned char*>(data) = ended ? 1 : 0;
        return 0;
    }
    // Notes the type and ignores the data, so tests can check what was set and in which order.
    int channel_set_info(ChannelInfo type, void*) override
    {
        setInfos.push_back(type);
        return 0;
    }
    int OnRespond(unsigned char* packet, int length) override
    {
        // The bytes are copied here because the packet belongs to the caller. A null packet is not
        // recorded, but the base class still gets the call.
        if (packet != nullptr) received.emplace_back(reinterpret_cast<char*>(packet), static_cast<std::size_t>(length));
        return CDvrChannel::OnRespond(packet, length);
    }
    // The kind and the second key are ignored, so a probe is found by its first key alone.
    bool MatchLookup(ChannelKind, unsigned int key1, unsigned int) const override { return key1 == static_cast<unsigned>(m_key); }

    std::vector<std::string> received;
    std::vector<ChannelInfo> setInfos;
    // The answer to a time-out query: true reports the channel as finished, false as still
    // running.
    bool ended = true;
    std::function<void(ProbeChannel*)> onTimeout;

private:
    int m_key;
};

// Uses the channel number as connection identifier too. With registerOnly set, opening sends no
// request of its own: in SeveralStreamsInOneRequest the first packet the demo device gets is the
// joint one.
afk_media_channel_param_s mediaRecord(int channel)
{
    afk_media_channel_param_s r{};
    r.conn.nConnectID = channel;
    r.no = channel;
    r.registerOnly = 1;
    return r;
}

// Builds a 32-byte header plus `ext` zero bytes and sets single bytes given as {offset, value}.
// The length at bytes 4-7 is written last, so a pair cannot change it. For example, packet(0xBC,
// {{8, 3}}, 10) is 42 bytes long with 3 at byte 8 and length 10. Offsets must lie inside the
// packet.
std::string packet(uint8_t cmd, std::initializer_list<std::pair<int, uint8_t>> bytes, std::size_t ext = 0)
{
    std::string p(32 + ext, '\0');
    p[0] = static_cast<char>(cmd);
    for (auto [at, v] : bytes) p[static_cast<std::size_t>(at)] = static_cast<char>(v);
    DvrPacket::SetU32(reinterpret_cast<uint8_t*>(p.data()) + 4, static_cast<uint32_t>(ext));
    return p;
}

// A client connection to the demo device with its receive buffer; null (and
// nothing left behind) when it does not connect.
CTcpSocket* connectedSocket(long engine, const talvo::demo::DemoDevice& dev)
{
    auto* s = new CTcpSocket(engine);
    s->CreateRecvBuf(65536);
    // A negative result means no connection; the socket is then deleted here, so callers only have
    // to check for null.
    if (s->ConnectHost("127.0.0.1", dev.port(), 2000) < 0) {
        delete s;
        return nullptr;
    }
    return s;
}

// The packet is taken by value because dispatch may write into it, as it does when it ends the
// text of a 0xF4 answer. The caller's string stays as it was.
int dispatch(CDvrDevice* d, std::string p)
{
    return OnOtherPacket(reinterpret_cast<unsigned char*>(p.data()), static_cast<int>(p.size()),
                         static_cast<afk_device_s*>(d));
}

}  // namespace

TEST(DvrDevice, ReferenceCountsAndCInterfaces)
{
    // A new device starts with one reference, the creator's, and the last dev_decref returns 0.
    auto* d = new TestDevice(4);
    EXPECT_EQ(d->dev_refvalue(d), 1);
    EXPECT_EQ(d->dev_addref(d), 2);
    EXPECT_EQ(d->dev_decref(d), 1);
    // Null is accepted by both functions, but the answers differ: -1 for a device, 0 for a
    // channel.
    EXPECT_EQ(interface_close(nullptr), -1);
    EXPECT_EQ(interface_close_ch(nullptr), 0);
    EXPECT_STREQ(d->ip(d), "127.0.0.1");
    EXPECT_EQ(d->port(d), 37777);
    EXPECT_EQ(d->channelcount(d), 4);
    EXPECT_EQ(d->version(d), nullptr);

    auto* ch = new ProbeChannel(d, ChannelKind::Media, 0);
    EXPECT_EQ(d->dev_refvalue(d), 2) << "a channel holds its device";
    // The channel's count goes from 1 to 2 here, back to 1 through interface_close_ch, and to 0
    // through channel_decRef below. Only that last step releases the channel's hold on the device,
    // whose count falls from 2 to 1.
    ch->channel_addRef();
    EXPECT_EQ(ch->channel_refValue(), 2);
    EXPECT_EQ(interface_close_ch(ch), 1);
    EXPECT_EQ(ch->channel_refValue(), 1) << "close gives up the caller's reference";
    ch->channel_decRef();
    EXPECT_EQ(d->dev_refvalue(d), 1);
    EXPECT_EQ(d->dev_decref(d), 0);
}

TEST(DvrDevice, ClosingOneSlotChannelLeavesAnotherOnesSlotAlone)
{
    auto* d = new TestDevice(4);
    // Each of these kinds has a single slot rather than a list, so removal has to compare the
    // channel with the holder before it clears anything.
    for (ChannelKind kind : {ChannelKind::Alarm, ChannelKind::Statistics, ChannelKind::User}) {
        auto* holder = new ProbeChannel(d, kind);
        auto* other = new ProbeChannel(d, kind);
        ASSERT_TRUE(d->RegisterChannel(holder, kind));
        EXPECT_FALSE(d->RegisterChannel(other, kind)) << "the slot holds one channel";
        // This also destroys `other`, since it gives up the only reference to it.
        interface_close_ch(other);  // never registered: must not clear the slot
        EXPECT_EQ(d->RegisteredCount(kind), 1) << static_cast<int>(kind);
        auto* found = static_cast<CDvrChannel*>(d->get_channel(d, kind, 0, 0));
        EXPECT_EQ(found, holder);
        // get_channel returns the channel with a reference added for the caller. Without this
        // release the holder would outlive its close and keep the device alive.
        found->channel_decRef();
        interface_close_ch(holder);
        EXPECT_EQ(d->RegisteredCount(kind), 0);
    }
    d->dev_decref(d);
}

TEST(DvrDevice, LookupRulesOfTheMediaRegistry)
{
    auto* d = new TestDevice(16);
    auto r1 = mediaRecord(3);
    int error = 0;
    auto* first = d->open_channel(d, ChannelKind::Media, &r1, &error);
    ASSERT_NE(first, nullptr);
    // The same channel number is already registered, so the second opening returns null and puts
    // its reason in `error`.
    EXPECT_EQ(d->open_channel(d, ChannelKind::Media, &r1, &error), nullptr);
    EXPECT_EQ(static_cast<unsigned>(error), 0x90001003u);
    auto* found = static_cast<CDvrChannel*>(d->get_channel(d, ChannelKind::Media, 3, 0));
    EXPECT_EQ(found, first);
    found->channel_decRef();
    EXPECT_EQ(d->get_channel(d, ChannelKind::Media, 4, 0), nullptr);
    // No kind, an unknown kind and a slot number past the end all give null, so callers may pass
    // unchecked values.
    EXPECT_EQ(d->get_channel(d, ChannelKind::None, 0, 0), nullptr);
    EXPECT_EQ(d->get_channel(d, ChannelKind{66}, 0, 0), nullptr);
    EXPECT_EQ(d->get_channel(d, ChannelKind::Capture, 16, 0), nullptr) << "capture slot beyond the table";
    // This lookup goes by request sequence, not by channel number: the channel is number 3, but it
    // was the first one opened and so has sequence 0. It adds a reference as well.
    auto* mon = d->GetMonitorChannel(0);
    EXPECT_EQ(mon, first) << "request sequence 0";
    mon->channel_decRef();
    first->close(first);
    d->dev_decref(d);
}

TEST(DvrDevice, ReceiveDispatchRoutesMediaByChannel)
{
    auto* d = new TestDevice(16);
    // The probes are keyed by the value expected in byte 8 of a 0xBC packet: 3 has to reach the
    // media channel and 16 the preview channel.
    auto* media = new ProbeChannel(d, ChannelKind::Media, 3);
    auto* preview = new ProbeChannel(d, ChannelKind::Preview, 16);
    d->RegisterChannel(media, ChannelKind::Media);
    d->RegisterChannel(preview, ChannelKind::Preview);

    EXPECT_EQ(OnOtherPacket(nullptr, 31, d), -1);
    // One byte less than the 32-byte header, so no field of it may be read. The result is -1,
    // while a complete packet nobody wants gives 1.
    std::string shortPacket(31, '\xBC');
    EXPECT_EQ(OnOtherPacket(reinterpret_cast<unsigned char*>(shortPacket.data()), 31, static_cast<afk_device_s*>(d)),
              -1);
    EXPECT_EQ(dispatch(d, packet(0x77, {})), 1) << "a command without a rule is dropped quietly";

    EXPECT_EQ(dispatch(d, packet(0xBC, {{8, 3}}, 10)), 1);
    EXPECT_EQ(dispatch(d, packet(0xBC, {{8, 16}}, 4)), 1);
    // Byte 24 set to 10 sends the packet to the capture slots instead. Byte 8 still names channel
    // 3, so the media count below would be 2 if that byte were ignored.
    EXPECT_EQ(dispatch(d, packet(0xBC, {{8, 3}, {24, 10}}, 4)), 1) << "capture slot 3 is empty";
    ASSERT_EQ(media->received.size(), 1u);
    EXPECT_EQ(media->received[0].size(), 42u) << "whole packet, header included";
    EXPECT_EQ(preview->received.size(), 1u);

    // A status byte raises event 9 with the channel and the code.
    dispatch(d, packet(0xBC, {{8, 3}, {16, 5}}, 1));
    ASSERT_FALSE(d->faultCodes.empty());
    EXPECT_EQ(d->faultCodes.back(), 5);
    EXPECT_EQ(d->faultZero.back(), 0);
    EXPECT_EQ(d->events.back(), DeviceEvent::LiveStreamFault);
    // The fault is reported in addition to delivery: the packet with the status byte reaches the
    // channel too.
    EXPECT_EQ(media->received.size(), 2u);

    interface_close_ch(media);
    interface_close_ch(preview);
    d->dev_decref(d);
}

TEST(DvrDevice, TextAnswersFindTheirRequestChannel)
{
    // Parameter and method names are compared without regard to case, as this all-lowercase pair
    // shows.
    EXPECT_EQ(DvrTextRequestType("talvo.device.network.ipfilter", "getparametervaluesresponse", ""),
              TextRequest::IpFilterQuery);
    EXPECT_EQ(DvrTextRequestType("Talvo.Device.Decode.Cfg", "GetParameterValuesResponse", ""),
              TextRequest::DecodeConfigQuery);
    // For this parameter the method name does not matter.
    EXPECT_EQ(DvrTextRequestType("Talvo.Device.Network.Talk.General", "Anything", ""), TextRequest::TalkGeneral);
    // Here the third argument, the action, helps to decide the type.
    EXPECT_EQ(DvrTextRequestType("Talvo.Device.OnVehicle.Wifi.Action", "ActionResponse", "Disconnect"),
              TextRequest::WifiDisconnect);
    EXPECT_EQ(DvrTextRequestType("Talvo.Device.Unknown", "GetParameterValuesResponse", ""), TextRequest::None);

    auto* d = new TestDevice(4);
    // The answer below maps to DecodeConfigQuery, but the only request open is registered under
    // the second type for the same parameter. The lookup has to try that one when the first finds
    // nothing.
    auto* req = new ProbeChannel(d, ChannelKind::Request, static_cast<int>(TextRequest::DecodeConfigQueryAgain));
    d->RegisterChannel(req, ChannelKind::Request);
    std::string text =
        "TransactionID:12\r\nMethod:GetParameterValuesResponse\r\nParameterName:Talvo.Device.Decode.Cfg\r\n\r\n";
    // Two bytes more than the text, because dispatch overwrites the last two bytes of the packet
    // with zeros. Without them the closing line break would be lost.
    std::string p = packet(0xF4, {}, text.size() + 2);
    std::memcpy(p.data() + 32, text.data(), text.size());
    dispatch(d, p);
    ASSERT_EQ(req->received.size(), 1u) << "type 6 falls back to 350";
    ASSERT_GE(req->setInfos.size(), 2u);
    interface_close_ch(req);
    d->dev_decref(d);
}

TEST(DvrDevice, StreamNameAnswersReportEveryFaultButOk)
{
    auto* d = new TestDevice(4);
    auto* media = new ProbeChannel(d, ChannelKind::Media, 3);  // request sequence 0
    // Type 0 is what an answer without a known request maps to, so this probe receives the answers
    // of this test.
    auto* req = new ProbeChannel(d, ChannelKind::Request, 0);
    d->RegisterChannel(media, ChannelKind::Media);
    d->RegisterChannel(req, ChannelKind::Request);
    const std::string head =
        "TransactionID:0\r\nMethod:GetParameterNamesResponse\r\nParameterName:Talvo.Device.Network.Monitor.General\r\n";
    struct Row {
        std::string tail;
        bool fault;
    };
    // Only an explicit OK counts as success. The third row has no FaultCode line at all and must
    // be reported just like an error.
    for (const Row& row : {Row{"FaultCode:OK\r\n\r\n", false}, Row{"FaultCode:Error\r\n\r\n", true},
                           Row{"\r\n", true}}) {
        // Cleared for each row, so the count below belongs to one answer only.
        d->events.clear();
        std::string text = head + row.tail;
        std::string p = packet(0xF4, {}, text.size() + 2);
        std::memcpy(p.data() + 32, text.data(), text.size());
        dispatch(d, p);
        EXPECT_EQ(std::count(d->events.begin(), d->events.end(), DeviceEvent::LiveStreamFault), row.fault ? 1 : 0)
            << row.tail;
    }
    EXPECT_EQ(req->received.size(), 3u) << "each answer still goes on to the request of type 0";
    // The last two bytes of a text answer end its text, also when it has none.
    std::string bare = packet(0xF4, {{30, 0x55}, {31, 0x66}});
    // The packet is a bare header, so its last two bytes are header bytes 30 and 31. They were set
    // to non-zero values to make the clearing visible.
    dispatch(d, bare);
    ASSERT_EQ(req->received.size(), 4u);
    EXPECT_EQ(req->received[3][30], 0);
    EXPECT_EQ(req->received[3][31], 0);
    interface_close_ch(media);
    interface_close_ch(req);
    d->dev_decref(d);
}

TEST(DvrDevice, InformationTypes)
{
    auto* d = new TestDevice(4);
    // Setting the ability adds bits instead of replacing them: 0x01 and then 0x10 read back as
    // 0x11.
    uint32_t bits = 0x01;
    d->set_info(d, DeviceInfo::QueryAbility, &bits);
    bits = 0x10;
    d->set_info(d, DeviceInfo::QueryAbility, &bits);
    d->get_info(d, DeviceInfo::QueryAbility, &bits);
    EXPECT_EQ(bits, 0x11u);

    // The upper half is the index and the lower half the value. Index 5 in a table of 16-bit
    // entries is byte offset 10, where 7 is expected; its neighbour at offset 8 stays 0.
    uint32_t entry = 0x00050007;
    d->set_info(d, DeviceInfo::EntryTable, &entry);
    unsigned char table[512];
    d->get_info(d, DeviceInfo::EntryTable, table);
    EXPECT_EQ(DvrPacket::GetU16(table + 10), 7);
    EXPECT_EQ(DvrPacket::GetU16(table + 8), 0);

    char text[8];
    // The buffers are filled with 'z' before each call, so bytes that get_info does not write can
    // be recognised.
    std::memset(text, 'z', sizeof text);
    d->get_info(d, DeviceInfo::ShortUserName, text);
    EXPECT_EQ(std::string(text, sizeof text), "adminisz") << "7 characters, no terminator for a longer text";
    std::memset(text, 'z', sizeof text);
    d->get_info(d, DeviceInfo::ShortPassword, text);
    EXPECT_EQ(std::string(text, sizeof text), "passworz");
    char address[17];
    std::memset(address, 'z', sizeof address);
    d->get_info(d, DeviceInfo::ShortAddress, address);
    EXPECT_EQ(std::string(address, sizeof address), std::string("127.0.0.1\0\0\0\0\0\0zz", 17))
        << "a shorter text is cleared to 15 bytes";
    // The full password is returned through a std::string, while the short form above is cut to
    // fit a fixed field.
    std::string whole;
    d->get_info(d, DeviceInfo::Password, &whole);
    EXPECT_EQ(whole, "password-of-ten");

    // Longer than the field it is read back into. The last byte of the 64 stays 'z', so the caller
    // has to supply the terminator for a name this long.
    std::string longName(400, 'n');
    d->set_info(d, DeviceInfo::DeviceTypeName, longName.data());
    char name[64];
    std::memset(name, 'z', sizeof name);
    d->get_info(d, DeviceInfo::DeviceTypeName, name);
    EXPECT_EQ(std::string(name, sizeof name), std::string(63, 'n') + "z") << "at most 63 characters handed out";

    // The device has 4 channels, so -1 and 4 lie just outside the range on either side.
    int32_t no = -1;
    EXPECT_EQ(d->get_info(d, DeviceInfo::ValidChannel, &no), 0);
    no = 4;
    EXPECT_EQ(d->get_info(d, DeviceInfo::ValidChannel, &no), 0);
    afk_special_channel special;
    // Registering 4 as a special channel makes the same number valid, although it is beyond the
    // channel count.
    special.channels.push_back({0, 4});
    d->set_info(d, DeviceInfo::SpecialChannels, &special);
    EXPECT_EQ(d->get_info(d, DeviceInfo::ValidChannel, &no), 1);

    // The number is carried in the pointer argument itself and is not an address. A number without
    // a table gives 0.
    EXPECT_EQ(d->get_info(d, DeviceInfo::TableAddress, reinterpret_cast<void*>(5)), 0);
    EXPECT_NE(d->get_info(d, DeviceInfo::TableAddress, reinterpret_cast<void*>(22)), 0);
    // Types that need data refuse a null pointer with -1. A type that cannot be set, like Online
    // here, gives an error code instead.
    EXPECT_EQ(d->set_info(d, DeviceInfo::TalkTransfer, nullptr), -1);
    EXPECT_EQ(d->get_info(d, DeviceInfo::SessionId, nullptr), -1);
    EXPECT_EQ(static_cast<unsigned>(d->set_info(d, DeviceInfo::Online, &no)), 0x90001004u);

    afk_service_method_list services{"system", {"system.listMethod", "system.multicall"}};
    d->set_info(d, DeviceInfo::ServiceMethods, &services);
    // The query starts with an entry in its list, so the check shows that an unknown service
    // clears the list instead of leaving the old content.
    afk_service_method_list query{"unknown", {"x"}};
    d->get_info(d, DeviceInfo::ServiceMethods, &query);
    EXPECT_TRUE(query.methods.empty());
    EXPECT_EQ(d->get_info(d, DeviceInfo::HasService, const_cast<char*>("unknown")), 0);
    EXPECT_EQ(d->get_info(d, DeviceInfo::SupportsMethod, const_cast<char*>("system.multicall")), 1);
    // The whole name has to match, service included: `multicall` exists only under `system`.
    EXPECT_EQ(d->get_info(d, DeviceInfo::SupportsMethod, const_cast<char*>("magic.multicall")), 0);

    std::list<std::array<unsigned char, 132>> composite;
    d->get_info(d, DeviceInfo::CompositeChannels, &composite);
    EXPECT_TRUE(composite.empty());

    afk_dynamic_record dyn;
    // Leaves the text without a terminator. The strlen of 31 below therefore holds only if the
    // device ends the text itself.
    std::memset(&dyn, 'x', sizeof dyn);
    dyn.connectionId = 5;
    dyn.newConnectionId = 9;
    d->set_info(d, DeviceInfo::DynamicRecord, &dyn);
    afk_dynamic_record back{};
    d->get_info(d, DeviceInfo::DynamicRecord, &back);
    EXPECT_EQ(back.newConnectionId, 9);
    EXPECT_EQ(back.connectionId, 0) << "the task's fields are not the core's to set";
    EXPECT_EQ(std::strlen(back.text), 31u) << "the text stays terminated";

    // A value set through one type can be read through another: it shows up as the 32-bit value at
    // byte 4 of the attribute block.
    int32_t v = 77;
    d->set_info(d, DeviceInfo::SystemValue6, &v);
    unsigned char attribute[28];
    d->get_info(d, DeviceInfo::Attribute, attribute);
    EXPECT_EQ(DvrPacket::GetU32(attribute + 4), 77u);
    d->dev_decref(d);
}

TEST(DvrDevice, KeepAliveAnswerOnlyWhenTheDeviceAskedForIt)
{
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    tptest::Engine engine(1);
    CTcpSocket* main = connectedSocket(engine.handle, dev);
    ASSERT_NE(main, nullptr);
    auto* d = new TestDevice(4, "127.0.0.1", main);
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    auto conn = dev.connections()[0];
    // An empty 0xB1 with byte 8 = 0 and no search channel open.
    EXPECT_EQ(dispatch(d, packet(0xB1, {})), 1);
    unsigned char keep[8] = {1, 0, 0, 0, 30, 0, 0, 0};
    // After this setting the same packet gets an answer.
    d->set_info(d, DeviceInfo::KeepAliveMode, keep);
    EXPECT_EQ(dispatch(d, packet(0xB1, {})), 1);
    ASSERT_TRUE(dev.waitForPackets(conn, 1, 2s));
    // waitForPackets returns at the first packet. The pause gives a second one, wrongly sent, time
    // to arrive before the count, which covers both dispatches.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(dev.received(conn).size(), 1u) << "one keep-alive, after the device asked";
    EXPECT_EQ(dev.received(conn)[0].command(), 0xA1);
    d->close(d);
    d->dev_decref(d);
}

TEST(DvrDevice, NewUdpSubConnectionUnderAnUsedIdReplacesTheMapEntryAndEachOwnerGivesItsSocketBack)
{
    tptest::Engine engine(1);
    auto* d = new TestDevice(4);
    afk_connect_param_t p{};
    std::strcpy(p.szDevIp, "127.0.0.1");
    std::strcpy(p.szLocalIp, "127.0.0.1");
    p.nDevPort = talvo::test::freePort(true);
    p.nConnectID = 2;
    p.nRecvBufSize = 65536;
    // The record is used for both sockets; apart from the local port, the second call gets the
    // same values.
    p.nTryTimes = 1;
    p.nConnType = ConnectionKind::Udp;
    p.engine = reinterpret_cast<void*>(engine.handle);
    void* first = d->CreateSubConn(&p);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(p.nLocalPort, 0) << "the local port is written back";
    // The first call wrote its port back into the record. It is reset so that the second socket
    // gets a port of its own while the first is still open.
    p.nLocalPort = 0;
    void* second = d->CreateSubConn(&p);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(d->udpUnder(2), second) << "the map entry is replaced";
    EXPECT_EQ(d->QueuedForCleanCount(), 0) << "the earlier socket is still its channel's";
    EXPECT_EQ(d->cleanRequests, 0);
    // The first socket's channel gives it back: every entry under the
    // identifier goes, and the socket is destroyed once.
    d->DestroySubConn(ConnectionKind::Udp, first, 2);
    EXPECT_EQ(d->udpUnder(2), nullptr);
    EXPECT_EQ(d->QueuedForCleanCount(), 1);
    EXPECT_EQ(d->cleanRequests, 1) << "the core is asked to run the destruction";
    // The second socket is no longer in the map but must still be queued, or it would never be
    // destroyed.
    d->DestroySubConn(ConnectionKind::Udp, second, 2);
    EXPECT_EQ(d->QueuedForCleanCount(), 2);
    // DestroySubConn only queues sockets; this call destroys them. In this test nothing else does
    // it, since the event handler merely counts the request.
    d->set_info(d, DeviceInfo::CleanSockets, nullptr);
    EXPECT_EQ(d->QueuedForCleanCount(), 0);
    d->close(d);
    d->dev_decref(d);
}

TEST(DvrDevice, RegisteredConnectionsOnlyFromTheDevicesOwnAddress)
{
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    tptest::Engine engine(1);
    // Makes a socket whose peer is 127.0.0.1. Its ownership passes to the device through the
    // record, so the test does not delete it.
    auto connected = [&] {
        auto* s = new CTcpSocket(engine.handle);
        s->CreateRecvBuf(65536);
        EXPECT_GE(s->ConnectHost("127.0.0.1", dev.port(), 2000), 0);
        return s;
    };
    {
        // The device's address differs from the socket's peer, which is the only reason for the
        // refusal.
        auto* d = new TestDevice(4, "127.0.0.2");
        afk_reg_subconn_info rec{9, connected()};
        EXPECT_EQ(d->set_info(d, DeviceInfo::RegisteredSubConnection, &rec), -1) << "a peer that is not the device is refused";
        EXPECT_EQ(rec.socket, nullptr) << "and its socket destroyed";
        EXPECT_EQ(d->TcpSubConnCount(), 0);
        d->dev_decref(d);
    }
    {
        auto* d = new TestDevice(4, "127.0.0.1");
        // The identifier 9 links the socket to the later CreateSubConn call, which asks for the
        // same number.
        afk_reg_subconn_info rec{9, connected()};
        EXPECT_EQ(d->set_info(d, DeviceInfo::RegisteredSubConnection, &rec), 0);
        std::list<uint32_t> awaited;
        d->get_info(d, DeviceInfo::AwaitedSubConnections, &awaited);
        EXPECT_EQ(awaited, std::list<uint32_t>{9}) << "arrived before anybody asked";
        afk_connect_param_t p{};
        p.nConnectID = 9;
        p.nConnType = ConnectionKind::Registered;
        p.nConnTimeout = 100;
        p.nAckWait = 1000;
        // The socket is already waiting, so this call takes it over and then waits for the
        // device's acknowledgement. After that the identifier leaves the awaited list.
        void* s = d->CreateSubConn(&p);
        EXPECT_NE(s, nullptr) << "the demo device acknowledges the sub-channel";
        d->get_info(d, DeviceInfo::AwaitedSubConnections, &awaited);
        EXPECT_TRUE(awaited.empty());
        // No socket was handed in under 10, so the call waits and gives up. The short nConnTimeout
        // set above keeps the test quick.
        p.nConnectID = 10;
        EXPECT_EQ(d->CreateSubConn(&p), nullptr) << "one that never comes times out";
        d->close(d);
        d->dev_decref(d);
    }
}

TEST(DvrDevice, EndedAsynchronousQueriesCallBackWithoutTheListLock)
{
    // The time-out sweep (information 23) and the close of a device with a
    // main connection both end the asynchronous queries; the caller's
    // callback, reached from the ending, gives the channel back through the
    // list, which must not be locked at that moment.
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    tptest::Engine engine(1);
    CTcpSocket* main = connectedSocket(engine.handle, dev);
    ASSERT_NE(main, nullptr);
    auto* d = new TestDevice(4, "127.0.0.1", main);
    std::vector<ProbeChannel*> queries;
    for (int i = 0; i < 2; ++i) {
        // The new probe has one reference, which the test keeps until the end. The one added next
        // is what RemoveAsynQueryChannel gives up.
        auto* q = new ProbeChannel(d, ChannelKind::AsyncQuery, i);
        q->channel_addRef();  // the registry's reference
        d->RegisterChannel(q, ChannelKind::AsyncQuery);
        // The hook goes back into the device and needs the list lock, as a caller's callback
        // would. If the sweep still held that lock while asking for the time-out, this call would
        // block.
        q->onTimeout = [d](ProbeChannel* c) { d->RemoveAsynQueryChannel(c); };
        queries.push_back(q);
    }
    // The second query reports that it is not finished. It leaves the list all the same, because
    // its hook removes it.
    queries[1]->ended = false;
    // The sweep runs on another thread, so the test can notice after five seconds that it has not
    // returned.
    auto swept = std::async(std::launch::async, [d] { d->set_info(d, DeviceInfo::SweepTimeOuts, nullptr); });
    ASSERT_EQ(swept.wait_for(5s), std::future_status::ready) << "no deadlock in the sweep";
    EXPECT_EQ(d->RegisteredCount(ChannelKind::AsyncQuery), 0) << "both gave themselves back from their callbacks";
    // The query is registered again in the same order as in the loop: a reference for the
    // registry, then the registration, then the hook.
    queries[1]->onTimeout = nullptr;
    queries[1]->channel_addRef();
    d->RegisterChannel(queries[1], ChannelKind::AsyncQuery);
    queries[1]->onTimeout = [d](ProbeChannel* c) { d->RemoveAsynQueryChannel(c); };
    auto closed = std::async(std::launch::async, [d] { d->close(d); });
    ASSERT_EQ(closed.wait_for(5s), std::future_status::ready) << "no deadlock on close";
    EXPECT_EQ(d->RegisteredCount(ChannelKind::AsyncQuery), 0);
    // Exactly one entry is expected, which also shows that the earlier sweep set nothing on this
    // query.
    EXPECT_EQ(queries[1]->setInfos, std::vector<ChannelInfo>{ChannelInfo::EndRemoteQuery})
        << "close asks the query to end on the device";
    for (ProbeChannel* q : queries) {
        // One reference means that each registration was paired with one removal. A higher count
        // would be a leak, and interface_close_ch below releases the last one.
        EXPECT_EQ(q->channel_refValue(), 1) << "only the caller's reference is left";
        interface_close_ch(q);
    }
    d->dev_decref(d);
}

TEST(DvrSend, MonitorRequestForms)
{
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    tptest::Engine engine(1);
    CTcpSocket* main = connectedSocket(engine.handle, dev);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    auto conn = dev.connections()[0];
    // Both commands are left without a handler, as the test looks only at the requests the demo
    // device has received.
    dev.setHandler(0x11, nullptr);
    dev.setHandler(0xF4, nullptr);

    auto* d5 = new TestDevice(4, "127.0.0.1", main);
    // The protocol version selects the form of the request. Version 5 with at most 16 channels
    // uses the binary form.
    int v = 5;
    d5->set_info(d5, DeviceInfo::ProtocolVersion, &v);
    ASSERT_EQ(sendMonitor_dvr2(d5, 2, 1, true, ConnectionKind::Tcp, 2, "", 0, 0), 1);
    ASSERT_TRUE(dev.waitForPackets(conn, 1, 2s));
    auto p = dev.received(conn)[0];
    EXPECT_EQ(p.command(), 0x11);
    EXPECT_EQ(p.header[3], 1);
    // In the binary form header byte 8 + channel switches a channel on, so channel 2 is byte 10.
    // The extension has one byte per channel with the stream kind, here 1 at index 2.
    EXPECT_EQ(p.header[10], 1);
    EXPECT_EQ(p.ext.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(p.ext[2]), 1);

    v = 6;
    d5->set_info(d5, DeviceInfo::ProtocolVersion, &v);
    // Version 6 sends text in a 0xF4 packet. The last argument, 7, becomes the transaction number.
    // Only the low 24 bits of the connection identifier are sent: 0x1234567 becomes 0x234567,
    // which is 2311527.
    ASSERT_EQ(sendMonitor_dvr2(d5, 2, 0, true, ConnectionKind::Tcp, 0x1234567, "", 0, 7), 1);
    ASSERT_TRUE(dev.waitForPackets(conn, 2, 2s));
    p = dev.received(conn)[1];
    EXPECT_EQ(p.command(), 0xF4);
    EXPECT_EQ(p.ext,
              "TransactionID:7\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.Monitor.General\r\n"
              "channel:2\r\nstate:1\r\nConnectionID:2311527\r\nstream:0\r\n\r\n");
    // More than 16 channels on protocol 5: the text form inside 0x11.
    CTcpSocket* main32 = connectedSocket(engine.handle, dev);
    ASSERT_NE(main32, nullptr);
    ASSERT_TRUE(dev.waitForConnections(2, 2s));
    auto conn32 = dev.connections()[1];
    auto* d32 = new TestDevice(32, "127.0.0.1", main32);
    v = 5;
    d32->set_info(d32, DeviceInfo::ProtocolVersion, &v);
    // Channel 20 has no place among the 16 per-channel bytes, so its number goes into the text,
    // unchanged.
    ASSERT_EQ(sendMonitor_dvr2(d32, 20, 1, true, ConnectionKind::Tcp, 20, "", 0, 0), 1);
    ASSERT_TRUE(dev.waitForPackets(conn32, 1, 2s));
    auto t = dev.received(conn32)[0];
    EXPECT_EQ(t.command(), 0x11);
    EXPECT_EQ(t.header[3], 1);
    EXPECT_EQ(t.header[26], 8);
    EXPECT_EQ(t.ext, "ChannelName:20\r\nStream:1\r\nOperate:1\r\nProtocol:tcp\r\n\r\n");
    d32->close(d32);
    d32->dev_decref(d32);
    EXPECT_EQ(getframerate_comm(d5, 48), 0);
    EXPECT_EQ(getframerate_comm(d5, 61), 15);
    d5->close(d5);
    d5->dev_decref(d5);
}

TEST(DvrDevice, PreviewNeedsTheDevicesPreviewAbility)
{
    // No ability has been set on this device, so the opening is refused before any connection is
    // needed; the device has none.
    auto* d = new TestDevice(4);
    afk_preview_channel_param_s r{};
    int error = 0;
    EXPECT_EQ(d->open_channel(d, ChannelKind::Preview, &r, &error), nullptr);
    EXPECT_EQ(static_cast<unsigned>(error), 0x8000004fu);
    d->dev_decref(d);
}

TEST(DvrDevice, SeveralStreamsInOneRequest)
{
    talvo::demo::DemoDevice dev;
    ASSERT_TRUE(dev.start());
    dev.setHandler(0x11, nullptr);
    tptest::Engine engine(1);
    CTcpSocket* main = connectedSocket(engine.handle, dev);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(dev.waitForConnections(1, 2s));
    auto conn = dev.connections()[0];
    auto* d = new TestDevice(4, "127.0.0.1", main);
    auto r1 = mediaRecord(1);
    auto r3 = mediaRecord(3);
    int error = 0;
    // open_channel returns the channel's interface type, so the cast goes down in two steps,
    // through CDvrChannel, to reach IsStarted.
    auto* m1 = static_cast<CDvrMediaChannel*>(static_cast<CDvrChannel*>(d->open_channel(d, ChannelKind::Media, &r1, &error)));
    auto* m3 = static_cast<CDvrMediaChannel*>(static_cast<CDvrChannel*>(d->open_channel(d, ChannelKind::Media, &r3, &error)));
    ASSERT_NE(m1, nullptr);
    ASSERT_NE(m3, nullptr);
    // Each entry names the channel, its object and, in the fourth field, its stream kind: 1 for
    // channel 1 and 0 for channel 3.
    afk_channel_connect_handle_param entries[2] = {{1, 0, m1, 1, 0}, {3, 0, m3, 0, 0}};
    // The second value must match the number of entries; the third is 1 to start and 0 to stop.
    afk_multi_realplay_param start{entries, 2, 1};
    EXPECT_EQ(d->sendspecialpacket(d, SpecialPacket::SeveralStreams, &start), 1);
    EXPECT_TRUE(m1->IsStarted());
    ASSERT_TRUE(dev.waitForPackets(conn, 1, 2s));
    auto p = dev.received(conn)[0];
    EXPECT_EQ(p.command(), 0x11);
    // One packet carries both channels: bytes 8 + 1 and 8 + 3 of the header are set, as in the
    // form for a single stream.
    EXPECT_EQ(p.header[9], 1);
    EXPECT_EQ(p.header[11], 1);
    EXPECT_EQ(static_cast<uint8_t>(p.ext[1]), 1) << "stream kind of channel 1";
    afk_multi_realplay_param stop{entries, 2, 0};
    EXPECT_EQ(d->sendspecialpacket(d, SpecialPacket::SeveralStreams, &stop), 1);
    EXPECT_FALSE(m3->IsStarted());
    // An unknown kind returns 0, and the null argument shows that its data is not needed for that.
    EXPECT_EQ(d->sendspecialpacket(d, SpecialPacket{7}, nullptr), 0);
    interface_close_ch(m1);
    interface_close_ch(m3);
    d->close(d);
    d->dev_decref(d);
}

TEST(DvrDevice, AnInformationBlockIsCopiedExactlyItsSize)
{
    auto* d = new TestDevice(4);
    // A type added to this list needs a size in BlockSize, since 0 fails the test.
    const DeviceInfo blocks[] = {DeviceInfo::TalkFormat,     DeviceInfo::UserRights,      DeviceInfo::AnswerCallback,
                                 DeviceInfo::ProgressCallback, DeviceInfo::CoreBlock27,   DeviceInfo::Description,
                                 DeviceInfo::Authorization,  DeviceInfo::DynamicRecord,   DeviceInfo::MacAddress,
                                 DeviceInfo::LoginParameters, DeviceInfo::LoginResult,    DeviceInfo::AbilityRecord,
                                 DeviceInfo::CoreBlock61,    DeviceInfo::RegistrationRecord, DeviceInfo::Attribute};
    for (DeviceInfo type : blocks) {
        SCOPED_TRACE(static_cast<int>(type));
        const std::size_t size = CDvrDevice::BlockSize(type);
        ASSERT_GT(size, 0u);
        // 64 spare bytes follow the block, so a copy that is somewhat too long lands in the buffer
        // and shows up as a byte that is no longer 0xCC. The content of the block itself is not
        // checked.
        std::vector<unsigned char> out(size + 64, 0xCC);
        d->get_info(d, type, out.data());
        for (std::size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC) << "written past the block at " << i;
    }
    // The login result is read into the caller's record of its own size.
    struct Guarded {
        afk_login_result result;
        // An array of unsigned char needs no alignment, so the guard begins right behind the
        // record and its first byte catches an overrun of one.
        unsigned char guard[64];
    } g;
    std::memset(&g, 0xCC, sizeof g);
    d->get_info(d, DeviceInfo::LoginResult, &g.result);
    for (unsigned char c : g.guard) EXPECT_EQ(c, 0xCC);
    d->dev_decref(d);
}

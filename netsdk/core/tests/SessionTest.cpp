// Media sub-connection sessions against the demo device: newer devices are
// asked over the text protocol (address, port and connection id from the
// answer, the device's own where it answers zeros), older ones are served
// from the kept description; the session end; the addresses of multicast
// and UDP logins from the device's network block or its "Multicast"
// configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DevSession.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigServices.h"

using namespace coretest;
using namespace qxsession;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;

namespace {

// The session calls return int while the error constants are unsigned, so the expected value is
// cast to give gtest two sides of one signedness.
int code(uint32_t c) { return static_cast<int>(c); }

// SetupSession asks the first object for TCP, UDP and multicast sessions and the second for
// registered ones. A handler installed under the other name would not see the request.
const char* const kPassive = "Talvo.Device.Network.ControlConnection.Passive";
const char* const kRegSubLink = "Talvo.Device.Network.RegSubLink.Port";

// Returns the text between the first occurrence of the key and the next line end, so
// "Method:AddObject" followed by a line end gives "AddObject". The search is not tied to the start
// of a line. A missing key gives an empty string, and a value without a line end runs to the end
// of the text.
std::string valueOf(const std::string& text, const std::string& key)
{
    std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    std::string v = text.substr(at + key.size());
    return v.substr(0, v.find("\r\n"));
}

class SessionTest : public DeviceTest {
protected:
    // Logs in to a demo device of the given protocol version: 5 stands for the older devices here,
    // 6 for the newer. Callers wrap it in ASSERT_NO_FATAL_FAILURE, because a fatal gtest failure
    // inside a helper only leaves the helper and the test would go on without a device.
    void start(int protocol)
    {
        auto o = account();
        o.protocolVersion = static_cast<uint8_t>(protocol);
        startDevice(o, [this](DemoDevice& d) {
            talvo::demo::installConfigServices(d, &m_config);
            talvo::demo::installConfigManager(d, &m_manager);
        });
    }
    CDevConfigEx& ex() { return GetManager().DevConfigEx(); }

    // The device answers `name` with `lines` and keeps what it was asked.
    void answerWith(const char* name, const std::string& lines)
    {
        // The handler outlives this call, so it holds its own copy of the answer lines and reaches
        // the log through the fixture. The lock covers only the log entry; the reply is built
        // outside it.
        m_dev->setTextRequest(name, [this, lines](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                  const Packet&) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_asked.push_back(text);
            }
            // The transaction id and parameter name are echoed from the request, and "Response" is
            // appended to the method, so AddObject is answered as AddObjectResponse. The caller's
            // lines must bring their own line ends because FaultCode follows them directly; an
            // empty string leaves a bare OK answer.
            return "TransactionID:" + valueOf(text, "TransactionID:") + "\r\nMethod:" + valueOf(text, "Method:") +
                   "Response\r\nParameterName:" + valueOf(text, "ParameterName:") + "\r\n" + lines +
                   "FaultCode:OK\r\n\r\n";
        });
    }
    // Gives a copy taken under the lock, so a test can look through it while the handler adds
    // further requests.
    std::vector<std::string> asked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_asked;
    }
    // The low byte of the connection tag, moved to the top byte of a session id: a tag of 0x12
    // gives 0x12000000, and with device id 5 the session id is 0x12000005. The cast comes before
    // the shift so that a tag of 0x80 or more does not shift into a sign bit.
    uint32_t tag()
    {
        int32_t t = 0;
        dev()->get_info(dev(), kConnectionTag, &t);
        return static_cast<uint32_t>(t & 0xFF) << 24;
    }

    talvo::demo::ConfigServices m_config;
    talvo::demo::ConfigManager m_manager;
    // Guards m_asked between the device's handler, which appends to it, and asked(), which copies
    // it.
    std::mutex m_mutex;
    std::vector<std::string> m_asked;
};

// Only the kind is an input here; everything else starts at zero, so an address, port or id found
// afterwards was written by SetupSession.
afk_connect_param_t connectOf(ConnectionKind kind)
{
    afk_connect_param_t c{};
    c.nConnType = kind;
    return c;
}

}  // namespace

TEST_F(SessionTest, NewerDevicesNameTheSession)
{
    // One answer of the device and what SetupSession makes of it. Rows with a non-zero result end
    // after the request count, so their ip, port, id and request are not read; a successful row
    // must have a request string.
    struct Case {
        const char* what;
        ConnectionKind kind;
        int channel;
        int stream;
        std::string answer;
        int result;
        const char* ip;  // null: the device's own address
        // Values below -1 also carry an offset to the device's own port: -1 - 3 is -4, which the
        // loop turns back into port + 3.
        int port;        // -1: the device's own port
        uint32_t id;     // before the tag
        const char* request;
    };
    const std::string zeros = "IP:0.0.0.0\r\nPort:0\r\nConnectionID:5\r\n";
    // The expected requests end with the blank line, so those without StreamType also prove that
    // no such line follows ConnectProtocol. The multicast row expects the channel added to the
    // device's own port, while the named address keeps port 4000 although channel 1 is asked. In
    // the refused rows one field is missing, hidden in a longer key ("SrcIP:" must not pass for
    // "IP:") or too long.
    const Case cases[] = {
        {"zeros are the device's own", ConnectionKind::Tcp, 0, 0, zeros, 0, nullptr, -1, 5,
         "ConnectProtocol:0\r\n\r\n"},
        {"multicast adds the channel", ConnectionKind::Multicast, 3, 1, zeros, 0, nullptr, -1 - 3, 5,
         "ConnectProtocol:2\r\nStreamType:1\r\n\r\n"},
        {"named address", ConnectionKind::Udp, 1, 0, "IP:10.1.2.3\r\nPort:4000\r\nConnectionID:7\r\n", 0,
         "10.1.2.3", 4000, 7, "ConnectProtocol:1\r\n\r\n"},
        {"no connection id", ConnectionKind::Tcp, 0, 0, "IP:0.0.0.0\r\nPort:0\r\n", code(NET_RETURN_DATA_ERROR),
         nullptr, 0, 0, nullptr},
        {"no address", ConnectionKind::Tcp, 0, 0, "Port:0\r\nConnectionID:5\r\n", code(NET_RETURN_DATA_ERROR),
         nullptr, 0, 0, nullptr},
        {"no port", ConnectionKind::Tcp, 0, 0, "IP:0.0.0.0\r\nConnectionID:5\r\n", code(NET_RETURN_DATA_ERROR),
         nullptr, 0, 0, nullptr},
        {"a key inside another", ConnectionKind::Tcp, 0, 0, "SrcIP:1.1.1.1\r\nPort:0\r\nConnectionID:5\r\n",
         code(NET_RETURN_DATA_ERROR), nullptr, 0, 0, nullptr},
        {"an address too long", ConnectionKind::Tcp, 0, 0,
         "IP:" + std::string(65, '1') + "\r\nPort:0\r\nConnectionID:5\r\n", code(NET_RETURN_DATA_ERROR), nullptr, 0, 0,
         nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(start(6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerWith(kPassive, c.answer);
        // The log grows through all rows, so each one is measured against the count just before
        // its call.
        const std::size_t before = asked().size();
        afk_connect_param_t conn = connectOf(c.kind);
        ASSERT_EQ(ex().SetupSession(dev(), c.channel, &conn, c.stream), c.result);
        // Checked for refused answers too: the device was asked exactly once, so the error comes
        // from what it answered and there was no second try.
        ASSERT_EQ(asked().size(), before + 1);
        if (c.result != 0) continue;
        const std::string request = asked().back();
        EXPECT_NE(request.find("Method:AddObject\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find(c.request), std::string::npos) << request;
        EXPECT_STREQ(conn.szDevIp, c.ip != nullptr ? c.ip : "127.0.0.1");
        // For the multicast row c.port is -4, and -1 - (-4) gives the 3 to add; for -1 the offset
        // is 0.
        const int port = c.port >= 0 ? c.port : m_dev->port() + (-1 - c.port);
        EXPECT_EQ(conn.nDevPort, port);
        // Compared as unsigned because the tag fills the top byte and can make the signed
        // nConnectID negative.
        EXPECT_EQ(static_cast<uint32_t>(conn.nConnectID), c.id | tag());
    }
}

TEST_F(SessionTest, ASessionTheDeviceDoesNotAnswerFails)
{
    ASSERT_NO_FATAL_FAILURE(start(6));
    NET_PARAM p{};
    // Set after start(), so the login itself ran on the earlier settings and only the requests
    // below are held to these waits.
    p.nLoginWaitMs = 200;
    p.nConnectTimeoutMs = 1000;
    p.nConnectTries = 1;
    p.nRequestWaitMs = 1000;
    CLIENT_SetNetworkParam(&p);
    m_dev->setTextRequest(kPassive, [](DemoDevice&, DemoDevice::ConnId, const std::string&, const Packet&) {
        return std::string();
    });
    afk_connect_param_t conn = connectOf(ConnectionKind::Tcp);
    // Silence has its own error, distinct from the NET_RETURN_DATA_ERROR of an answer that lacks a
    // field. A null device or null parameter is reported as an illegal argument instead.
    EXPECT_EQ(ex().SetupSession(dev(), 0, &conn, 0), code(NET_ERROR_GETCFG_SESSION));
    EXPECT_EQ(ex().SetupSession(nullptr, 0, &conn, 0), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(ex().SetupSession(dev(), 0, nullptr, 0), code(NET_ILLEGAL_PARAM));
}

TEST_F(SessionTest, RegisteredSessionsUseTheListeningPoint)
{
    ASSERT_NO_FATAL_FAILURE(start(6));
    // The listening point has to be stored in the device before the session is set up, since both
    // the request and the fallback for a zero answer are taken from it.
    RegistrationPoint point{};
    std::strcpy(point.szAddress, "192.168.7.9");
    point.nPort = 37777;
    ASSERT_EQ(dev()->set_info(dev(), kRegistrationPoint, &point), 0);
    answerWith(kRegSubLink, "IP:0.0.0.0\r\nPort:0\r\nConnectID:9\r\n");
    afk_connect_param_t conn = connectOf(ConnectionKind::Registered);
    ASSERT_EQ(ex().SetupSession(dev(), 2, &conn, 0), 0);
    ASSERT_EQ(asked().size(), 1u);
    // The stored address and port go out in the request itself, followed by an empty token.
    EXPECT_NE(asked()[0].find("Use:3\r\nIP:192.168.7.9\r\nPort:37777\r\nToken:\r\n"), std::string::npos) << asked()[0];
    EXPECT_STREQ(conn.szDevIp, "192.168.7.9");
    EXPECT_EQ(conn.nDevPort, 37777);
    EXPECT_EQ(conn.nConnectID, 9) << "a registered session's id carries no tag";
    // A registration answer names its id "ConnectID:".
    answerWith(kRegSubLink, "IP:10.0.0.1\r\nPort:1\r\nConnectionID:9\r\n");
    // The address and port are usable this time, so the key alone causes the refusal. The passive
    // object's answers use "ConnectionID:", and the two spellings are not interchangeable.
    EXPECT_EQ(ex().SetupSession(dev(), 2, &conn, 0), code(NET_RETURN_DATA_ERROR));
}

TEST_F(SessionTest, OlderDevicesAreServedFromTheDescription)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    auto desc = std::make_unique<SessionDescription>();
    // The description is read, changed and written back whole, so the fields not touched here keep
    // what the login put there.
    ASSERT_EQ(dev()->get_info(dev(), DeviceInfo::Description, desc.get()), 0);
    std::strcpy(desc->udp.szAddress, "10.0.0.5");
    desc->udp.nPort = 6000;
    // Main and extra differ in both address and port, so a result shows which of the two entries
    // was used.
    std::strcpy(desc->channels[2].main.szAddress, "239.1.1.1");
    desc->channels[2].main.nPort = 5000;
    std::strcpy(desc->channels[2].extra.szAddress, "239.1.1.2");
    desc->channels[2].extra.nPort = 5100;
    ASSERT_EQ(dev()->set_info(dev(), DeviceInfo::Description, desc.get()), 0);
    struct Case {
        const char* what;
        ConnectionKind kind;
        int stream;
        int source;
        const char* ip;  // null: the device's own
        int port;        // -1: the device's own
    };
    // From the network block a port is only a base: main streams take base + channel, 5000 + 2 =
    // 5002, and extra streams follow after all the main ones, 5100 + 2 + 4 = 5106. From the
    // configuration by name each stream has its own entry, so 5100 is used as it stands. TCP and
    // registered sessions get the device's own address and port.
    const Case cases[] = {
        {"udp", ConnectionKind::Udp, 0, 0, "10.0.0.5", 6000},
        // The extra stream of channel 2 on a device of 4 video channels.
        {"multicast extra, network block", ConnectionKind::Multicast, 1, kMulticastFromNetworkBlock, "239.1.1.2",
         5100 + 2 + 4},
        {"multicast main, network block", ConnectionKind::Multicast, 0, kMulticastFromNetworkBlock, "239.1.1.1",
         5000 + 2},
        {"multicast extra, by name", ConnectionKind::Multicast, 1, kMulticastFromConfigByName, "239.1.1.2", 5100},
        {"tcp", ConnectionKind::Tcp, 0, 0, nullptr, -1},
        {"registered", ConnectionKind::Registered, 0, 0, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t source = c.source;
        // The source decides whether a multicast port is a base or final, so it is set again
        // before each row.
        dev()->set_info(dev(), kMulticastSource, &source);
        afk_connect_param_t conn = connectOf(c.kind);
        ASSERT_EQ(ex().SetupSession(dev(), 2, &conn, c.stream), 0);
        EXPECT_STREQ(conn.szDevIp, c.ip != nullptr ? c.ip : "127.0.0.1");
        EXPECT_EQ(conn.nDevPort, c.port >= 0 ? c.port : m_dev->port());
        // The expected id is 2, the same number as the channel passed in, with no connection tag
        // in the top byte.
        EXPECT_EQ(conn.nConnectID, 2);
    }
}

TEST_F(SessionTest, TheSessionEndReachesOnlyNewerDevices)
{
    // Both logins run in one test, so each round has to log out and empty the request log before
    // the next start().
    for (int protocol : {5, 6}) {
        SCOPED_TRACE(protocol);
        ASSERT_NO_FATAL_FAILURE(start(protocol));
        answerWith(kPassive, "");
        // The id has 0x05 in its tag byte and 0x123 below it. Only the lower part is the device's
        // own id, and 0x123 is the 291 expected in the request. The call returns 0 for both
        // protocols, even where nothing is sent.
        EXPECT_EQ(ex().DestroySession(dev(), 0x05000123u), 0);
        if (protocol == 5) {
            EXPECT_TRUE(asked().empty()) << "an older device is not told";
        } else {
            ASSERT_EQ(asked().size(), 1u);
            EXPECT_NE(asked()[0].find("Method:DeleteObject\r\n"), std::string::npos);
            EXPECT_NE(asked()[0].find("ConnectionID:291\r\n"), std::string::npos) << "the id's low 24 bits";
        }
        CLIENT_Logout(m_login);
        // The handle is no longer valid after the logout, so it must not stay in the fixture.
        m_login = 0;
        m_asked.clear();
    }
    EXPECT_EQ(ex().DestroySession(nullptr, 1), code(NET_ILLEGAL_PARAM));
}

namespace {

// A network block with the device's address, UDP port, multicast group and
// port at their offsets.
std::string networkBlock()
{
    // Everything not set below stays zero, and the block has its full size, without which it would
    // be refused.
    std::string b(kNetworkBlockSize, '\0');
    const unsigned char address[] = {192, 168, 1, 108};
    const unsigned char group[] = {239, 255, 42, 42};
    std::memcpy(&b[kNetworkAddressAt], address, 4);
    std::memcpy(&b[kNetworkMulticastAddressAt], group, 4);
    // Ports are stored low byte first: 37778 is 0x9392, so 0x92 comes before 0x93, and 36666 is
    // 0x8F3A, stored as 0x3A, 0x8F. The addresses above are stored in the order they are written.
    b[kNetworkUdpPortAt] = static_cast<char>(37778 & 0xFF);
    b[kNetworkUdpPortAt + 1] = static_cast<char>(37778 >> 8);
    b[kNetworkMulticastPortAt] = static_cast<char>(36666 & 0xFF);
    b[kNetworkMulticastPortAt + 1] = static_cast<char>(36666 >> 8);
    return b;
}

}  // namespace

TEST_F(SessionTest, UdpLoginAddressFromTheNetworkBlock)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    m_config.setBlock(kNetworkBlockType, 0, networkBlock());
    auto desc = std::make_unique<SessionDescription>();
    // A recognisable fill instead of zeros: a field the call leaves alone still reads 0x5A5A5A5A,
    // which the check on channel 0 relies on.
    std::memset(desc.get(), 0x5A, sizeof *desc);
    ASSERT_EQ(ex().GetUdpPort(dev(), desc.get()), 0);
    EXPECT_STREQ(desc->udp.szAddress, "192.168.1.108");
    EXPECT_EQ(desc->udp.nPort, 37778u);
    EXPECT_EQ(desc->channels[0].main.nPort, 0x5A5A5A5Au) << "only the UDP address is written";
    // A block shorter than its size is no network configuration.
    m_config.setShortReply(kNetworkBlockType, 8);
    // An 8-byte reply is reported as an unread configuration rather than used for the fields it
    // might reach.
    EXPECT_EQ(ex().GetUdpPort(dev(), desc.get()), static_cast<int>(kNetworkConfigUnread));
    EXPECT_EQ(ex().GetUdpPort(dev(), nullptr), code(NET_ILLEGAL_PARAM));
}

// The logins whose media come by UDP or multicast keep the device's
// addresses in its description; a device whose addresses cannot be read is
// logged out again and gives no handle.
TEST_F(SessionTest, UdpAndMulticastLoginsKeepTheDevicesAddresses)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    m_config.setBlock(kNetworkBlockType, 0, networkBlock());
    // This ability record has no "Multicast" entry, so the multicast login takes its addresses
    // from the network block.
    m_config.setSystemInfo(kAbilityRecordType, "FTP:1:Record");
    for (int type : {EM_LOGIN_SPEC_CAP_UDP, EM_LOGIN_SPEC_CAP_MULTICAST}) {
        SCOPED_TRACE(type);
        int32_t error = -1;
        // A second login beside the one made by start(); it has its own handle and is logged out
        // at the end of each round.
        const LLONG h = CLIENT_LoginEx2("127.0.0.1", m_dev->port(), "operator", "s3cret-pass", type, nullptr,
                                        nullptr, &error);
        ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
        // The login handle is the device pointer itself, which lets the test read the description
        // kept by this login.
        auto* d = reinterpret_cast<afk_device_s*>(h);
        auto desc = std::make_unique<SessionDescription>();
        d->get_info(d, DeviceInfo::Description, desc.get());
        if (type == EM_LOGIN_SPEC_CAP_UDP) {
            EXPECT_EQ(desc->connectionKind, ConnectionKind::Udp);
            EXPECT_STREQ(desc->udp.szAddress, "192.168.1.108");
            EXPECT_EQ(desc->udp.nPort, 37778u);
        } else {
            EXPECT_EQ(desc->connectionKind, ConnectionKind::Multicast);
            EXPECT_STREQ(desc->channels[0].main.szAddress, "239.255.42.42");
        }
        EXPECT_EQ(CLIENT_Logout(h), 1);
    }
    // No readable network block: no handle, and the device is not kept.
    m_config.setShortReply(kNetworkBlockType, 8);
    // The login from start() is still counted, so the failed one is checked against this number
    // and not against zero.
    const std::size_t before = GetManager().DeviceCount();
    int32_t error = -1;
    EXPECT_EQ(CLIENT_LoginEx2("127.0.0.1", m_dev->port(), "operator", "s3cret-pass", EM_LOGIN_SPEC_CAP_UDP, nullptr,
                              nullptr, &error),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), kNetworkConfigUnread);
    EXPECT_EQ(GetManager().DeviceCount(), before);
}

TEST_F(SessionTest, MulticastLoginAddressesFromTheNetworkBlock)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    m_config.setBlock(kNetworkBlockType, 0, networkBlock());
    m_config.setSystemInfo(kAbilityRecordType, "FTP:1:Record");
    auto desc = std::make_unique<SessionDescription>();
    std::memset(desc.get(), 0, sizeof *desc);
    ASSERT_EQ(ex().GetMulticastAddr(dev(), desc.get()), 0);
    // Preset to the unprobed value, so the check below can only pass if the call stored its
    // finding in the device.
    int32_t source = kMulticastUnprobed;
    dev()->get_info(dev(), kMulticastSource, &source);
    EXPECT_EQ(source, kMulticastFromNetworkBlock) << "the probe is kept";
    // The block holds one group and one port, and they are copied unchanged to main and extra of
    // channels 0 to 3. The offsets that tell the streams apart are added later, when SetupSession
    // makes a session.
    for (int i = 0; i < 4; ++i) {
        for (const SessionAddress* a : {&desc->channels[i].main, &desc->channels[i].extra}) {
            EXPECT_STREQ(a->szAddress, "239.255.42.42");
            EXPECT_EQ(a->nPort, 36666u);
        }
    }
    EXPECT_EQ(desc->channels[4].main.nPort, 0u) << "the device has 4 channels";
    m_config.setShortReply(kNetworkBlockType, 1);
    EXPECT_EQ(ex().GetMulticastAddr(dev(), desc.get()), static_cast<int>(kNetworkConfigUnread));
}

TEST_F(SessionTest, MulticastLoginAddressesByName)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    // The "Multicast" entry of the record is what turns the probe to the configuration by name.
    // Entries are joined by "&&".
    m_config.setSystemInfo(kAbilityRecordType, "FTP:1:Record&&Multicast:1:Multicast.QXII");
    // Channels count from zero, so 1 fills channels[1] and 4 is the first one past a 4-channel
    // device. The "TS" entry names channel 0, which no "QXII" entry does, so any use of it would
    // show there.
    m_manager.setTable("Multicast",
                       R"({"QXII":[{"Enable":true,"MulticastAddr":"239.0.0.7","Port":40000,"Channel":1,"StreamType":"Main"},)"
                       R"({"Enable":true,"MulticastAddr":"239.0.0.8","Port":40002,"Channel":1,"StreamType":"Extra1"},)"
                       R"({"Enable":true,"MulticastAddr":"239.0.0.9","Port":40004,"Channel":4,"StreamType":"Main"}],)"
                       R"("TS":[{"Enable":true,"MulticastAddr":"239.9.9.9","Port":1,"Channel":0,"StreamType":"Main"}]})");
    auto desc = std::make_unique<SessionDescription>();
    std::memset(desc.get(), 0, sizeof *desc);
    ASSERT_GE(ex().GetMulticastAddr(dev(), desc.get()), 0) << std::hex << CLIENT_GetLastError();
    int32_t source = kMulticastUnprobed;
    dev()->get_info(dev(), kMulticastSource, &source);
    EXPECT_EQ(source, kMulticastFromConfigByName);
    EXPECT_STREQ(desc->channels[1].main.szAddress, "239.0.0.7");
    // The ports are kept exactly as configured, which is why a session set up from this source
    // adds no channel offset.
    EXPECT_EQ(desc->channels[1].main.nPort, 40000u);
    EXPECT_STREQ(desc->channels[1].extra.szAddress, "239.0.0.8");
    EXPECT_EQ(desc->channels[1].extra.nPort, 40002u);
    EXPECT_EQ(desc->channels[0].main.szAddress[0], '\0') << "other stream kinds are not ours";
    EXPECT_EQ(desc->channels[4].main.szAddress[0], '\0') << "channel 4 is beyond the device's 4";
}

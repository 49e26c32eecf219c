// Two services of the manager against the demo device: the decision about a
// device's picture-in-picture channels (from its ability word, its product
// definition or one composite channel, decided once and kept in the device),
// and the listen servers whose accepted connections wait until the server
// stops.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::JsonRequest;

namespace {

// Drives the SDK through its manager and its exported calls against a demo device that runs in the
// test itself. The channel cases write an ability word into the logged-in device object, run the
// decision, and read the stored channel list back. The listener cases connect plain sockets to a
// loopback port and watch the server's waiting count. The last fixture turns the direction round:
// the demo device dials in, sends an identifier, and is then logged in over that same connection.
// Accepting and registering end on other threads, so those cases poll before they assert.
class PicInPicTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        // Names SdkTest directly, so whatever set-up RecordDeviceTest may add is passed over; the
        // device is started and logged in here instead.
        SdkTest::SetUp();
        startAndLogin(account());
        // The handler reads m_definition when the request arrives, so a test can choose the answer
        // after the login but must do it before it calls GetPicInPicAblity.
        m_dev->setJsonMethod("magicBox.getProductDefinition",
                             [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
                                 ++m_definitions;
                                 // An unset definition is answered with an error. A successful
                                 // answer with no channels has to be given as a definition with an
                                 // empty list, and the manager treats the two differently.
                                 if (m_definition.empty()) return DemoDevice::jsonError(r, 0x80000001u, "none");
                                 return DemoDevice::jsonResult(r, m_definition);
                             });
    }
    // The device's ability record with the picture-in-picture word, and the
    // decision not yet made.
    void ability(uint32_t word)
    {
        std::vector<unsigned char> record(CFunctionMasks::kSize, 0);
        record[0] = 1;  // not all zero: the record counts as read
        // The word lies in four bytes at index PicInPic, lowest byte first: 4 | 1 = 5 is stored as
        // 05 00 00 00, whatever the host's byte order.
        for (int i = 0; i < 4; ++i) record[CFunctionMasks::PicInPic * 4 + i] = static_cast<unsigned char>(word >> (8 * i));
        dev()->set_info(dev(), DeviceInfo::AbilityRecord, record.data());
        // A default record puts the stored decision back to undecided, which the tests read as id
        // -1. Without this step a decision already kept in the device would stand and the new word
        // would have no effect.
        afk_special_channel undecided;
        dev()->set_info(dev(), DeviceInfo::SpecialChannels, &undecided);
    }
    afk_special_channel decision()
    {
        afk_special_channel c;
        dev()->get_info(dev(), DeviceInfo::SpecialChannels, &c);
        return c;
    }
    static std::vector<std::pair<int, int>> entries(const afk_special_channel& c)
    {
        // Reducing each entry to kind and channel lets one comparison check the number, the order
        // and the content of the entries.
        std::vector<std::pair<int, int>> out;
        for (const afk_channel_info& e : c.channels) out.emplace_back(e.kind, e.channel);
        return out;
    }

    std::string m_definition;
    // Atomic because the handler counts while the test's thread reads.
    std::atomic<int> m_definitions{0};
};

}  // namespace

TEST_F(PicInPicTest, NoAbilityDecidesNoChannelsOnce)
{
    ability(0);
    ASSERT_EQ(GetManager().GetPicInPicAblity(dev(), 2000), 0);
    afk_special_channel c = decision();
    EXPECT_EQ(c.id, 0);
    EXPECT_TRUE(c.channels.empty());
    // Starts at -1, so the 0 expected below must have been written by get_info.
    int32_t value = -1;
    dev()->get_info(dev(), DeviceInfo::PicInPicAbility, &value);
    EXPECT_EQ(value, 0) << "the ability value is given to the device";

    // Decided: a later call changes nothing, whatever the record says now.
    std::vector<unsigned char> record(CFunctionMasks::kSize, 0);
    // Written by hand and not through ability(), which would also take back the decision this part
    // depends on.
    record[CFunctionMasks::PicInPic * 4] = 1;
    dev()->set_info(dev(), DeviceInfo::AbilityRecord, record.data());
    ASSERT_EQ(GetManager().GetPicInPicAblity(dev(), 2000), 0);
    EXPECT_EQ(decision().id, 0);
    EXPECT_EQ(m_definitions.load(), 0);
    // 4 + 31 = 35 is the number a composite channel would have on this device of 4 channels, so it
    // must still be unknown.
    int32_t channel = 4 + 31;
    EXPECT_EQ(dev()->get_info(dev(), DeviceInfo::ValidChannel, &channel), 0);
}

TEST_F(PicInPicTest, AnAbilityWithoutDefinitionIsOneCompositeChannel)
{
    ability(1);
    ASSERT_EQ(GetManager().GetPicInPicAblity(dev(), 2000), 0);
    afk_special_channel c = decision();
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(entries(c), (std::vector<std::pair<int, int>>{{3, 4 + 31}})) << "the 4 channels, then 31 on";
    // The value 1 alone leads straight to the composite channel; it is the value 4 in the
    // following cases that makes the manager ask for the definition.
    EXPECT_EQ(m_definitions.load(), 0);
    int32_t channel = 4 + 31;
    EXPECT_EQ(dev()->get_info(dev(), DeviceInfo::ValidChannel, &channel), 1) << "a channel of the device now";
}

TEST_F(PicInPicTest, TheDevicesDefinitionListsTheChannels)
{
    ability(4);
    // The listed numbers are taken as they stand, 6 and 9, with nothing added for the device's own
    // 4 channels.
    m_definition = R"({"definition":[{"Channel":6},{"Channel":9}]})";
    ASSERT_EQ(GetManager().GetPicInPicAblity(dev(), 2000), 0);
    EXPECT_EQ(m_definitions.load(), 1);
    afk_special_channel c = decision();
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(entries(c), (std::vector<std::pair<int, int>>{{3, 6}, {3, 9}}));
}

TEST_F(PicInPicTest, AFailedDefinitionFallsBackToTheCompositeChannel)
{
    // Both values are set. The definition is asked for first, and only its error lets the 1
    // decide.
    ability(4 | 1);
    m_definition.clear();
    ASSERT_EQ(GetManager().GetPicInPicAblity(dev(), 2000), 0);
    EXPECT_EQ(m_definitions.load(), 1);
    afk_special_channel c = decision();
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(entries(c), (std::vector<std::pair<int, int>>{{3, 35}}));
}

TEST_F(PicInPicTest, AnEmptyDefinitionAsksForTheCamerasAndAFailureDecidesNothing)
{
    ability(4);
    m_definition = R"({"definition":[]})";
    const int r = GetManager().GetPicInPicAblity(dev(), 2000);
    EXPECT_LT(r, 0) << "the logic camera list is not served: its error";
    // The -1 leaves the decision open for a later call; a stored 0 would settle it as no channels.
    EXPECT_EQ(decision().id, -1) << "not decided";
}

TEST_F(PicInPicTest, NoDeviceIsAnInvalidHandle)
{
    // Here the error is the result itself, returned as an int, hence the cast before the
    // comparison.
    EXPECT_EQ(static_cast<uint32_t>(GetManager().GetPicInPicAblity(nullptr, 2000)), NET_INVALID_HANDLE);
}

namespace {

// A plain TCP client of a local port; closed at the end.
struct Client {
    int fd = -1;
    explicit Client(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect leaves fd at -1, which the tests check. Success only means that the
        // system has completed the connection; the server may accept it later, so the tests also
        // wait for its count.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Client()
    {
        if (fd >= 0) ::close(fd);
    }
    // True when the peer closed the connection within the wait.
    bool closedByPeer()
    {
        // Bounds recv to two seconds, so a connection left open makes the check false and does not
        // hang the test.
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char b;
        // Only an orderly close gives 0; a timeout or a reset gives -1 and received data gives 1.
        return ::recv(fd, &b, 1, 0) == 0;
    }
};

using ListenTest = SdkTest;

}  // namespace

TEST_F(ListenTest, StoppingAServerClosesItsWaitingConnections)
{
    const int port = talvo::test::freePort();
    LLONG server = GetManager().StartListenServer("127.0.0.1", port);
    ASSERT_NE(server, 0) << std::hex << CLIENT_GetLastError();
    Client a(port), b(port);
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    ASSERT_TRUE(waitFor([&] { return GetManager().WaitingConnections(server) == 2; }));
    EXPECT_EQ(GetManager().StopListenServer(server), 1);
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(b.closedByPeer());

    // A handle that was stopped and the handle 0 are refused alike, with result 0 and the same
    // error.
    EXPECT_EQ(GetManager().StopListenServer(server), 0) << "stopped already";
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(GetManager().StopListenServer(0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(ListenTest, CleanupStopsTheServersLeftRunning)
{
    const int port = talvo::test::freePort();
    LLONG server = GetManager().StartListenServer("127.0.0.1", port);
    ASSERT_NE(server, 0);
    Client a(port);
    ASSERT_GE(a.fd, 0);
    ASSERT_TRUE(waitFor([&] { return GetManager().WaitingConnections(server) == 1; }));
    CLIENT_Cleanup();
    EXPECT_TRUE(a.closedByPeer());
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1) << "for the fixture's own clean-up";
}

namespace {

// A device that opens its connection to the client's listen server and
// registers itself there under an identifier.
class RegisteredLoginTest : public SdkTest {
protected:
    // The listener has to run before the device connects. At the end the connection is waiting but
    // carries no identifier yet; registerAs sends it separately, so a test can also try a login
    // before that.
    void SetUp() override
    {
        SdkTest::SetUp();
        m_listenPort = talvo::test::freePort();
        m_server = GetManager().StartListenServer("127.0.0.1", m_listenPort);
        ASSERT_NE(m_server, 0) << std::hex << CLIENT_GetLastError();
        m_dev = std::make_unique<DemoDevice>(account());
        ASSERT_TRUE(m_dev->start());
        m_conn = m_dev->connectTo("127.0.0.1", static_cast<uint16_t>(m_listenPort));
        ASSERT_NE(m_conn, 0u);
        ASSERT_TRUE(waitFor([&] { return GetManager().WaitingConnections(m_server) == 1; }));
    }
    void TearDown() override
    {
        // The login ends first, while the device that holds the other end of its connection still
        // exists.
        if (m_login != 0) CLIENT_Logout(m_login);
        m_dev.reset();
        SdkTest::TearDown();
    }
    void registerAs(const std::string& identifier, bool secondForm = false)
    {
        talvo::demo::Packet p = talvo::demo::Packet::make(0xB4, identifier);
        p.header[8] = 7;
        // The two forms sent here differ in this header byte alone.
        if (secondForm) p.header[17] = 2;
        ASSERT_TRUE(m_dev->sendPacket(m_conn, p));
    }
    LLONG loginAs(const char* identifier, int port = -1, int32_t* error = nullptr)
    {
        int32_t e = -1;
        // Address and port name the device's end of the connection it opened, not the listening
        // port. A negative port means the right one; a test passes another to provoke a mismatch.
        return CLIENT_LoginEx2("127.0.0.1", port < 0 ? m_dev->localPort(m_conn) : port, "operator", "s3cret-pass", 2,
                               const_cast<char*>(identifier), nullptr, error != nullptr ? error : &e);
    }

    int m_listenPort = 0;
    LLONG m_server = 0;
    std::unique_ptr<DemoDevice> m_dev;
    DemoDevice::ConnId m_conn = 0;
    LLONG m_login = 0;
};

}  // namespace

TEST_F(RegisteredLoginTest, ALoginGoesOverTheConnectionTheDeviceRegistered)
{
    // Not registered yet: nothing to log in over.
    EXPECT_EQ(loginAs("NVR-REG-0001"), 0);
    // The same code comes back for a registration already taken and for a wrong identifier or
    // port.
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000053u);
    registerAs("NVR-REG-0001");
    // The identifier's letter case does not matter; the registration comes
    // in on the listener's thread.
    ASSERT_TRUE(waitFor([&] { return (m_login = loginAs("nvr-reg-0001")) != 0; })) << std::hex
                                                                                     << CLIENT_GetLastError();
    EXPECT_EQ(m_dev->acceptedCount(), 0u) << "no connection was made to the device";
    EXPECT_EQ(GetManager().WaitingConnections(m_server), 0u) << "the connection left the waiting list";
    afk_device_s* d = reinterpret_cast<afk_device_s*>(m_login);
    auto description = std::make_unique<afk_login_device_type>();
    d->get_info(d, DeviceInfo::Description, description.get());
    EXPECT_EQ(description->connectionKind, ConnectionKind::Registered);
    unsigned char record[68] = {};
    d->get_info(d, DeviceInfo::RegistrationRecord, record);
    // The record keeps the identifier as the device sent it, in capitals, not as the login spelled
    // it.
    EXPECT_STREQ(reinterpret_cast<const char*>(record), "NVR-REG-0001");
    // The login works: the device answers over that connection.
    NET_DEVICEINFO_Ex info{};
    EXPECT_EQ(GetManager().GetDeviceInfo(d, &info, 1000), 0);
    EXPECT_EQ(info.nChannels, 4);
    // Taken: a second login of the same identifier finds nothing.
    EXPECT_EQ(loginAs("NVR-REG-0001"), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000053u);
}

TEST_F(RegisteredLoginTest, OnlyTheSameIdentifierAddressAndPortMatch)
{
    registerAs("CAM-7", true);
    // The plain count has been 1 since SetUp and cannot show that the registration arrived, so the
    // wait uses the other form of the call.
    ASSERT_TRUE(waitFor([&] { return GetManager().WaitingConnections(m_server, true) == 1; }));
    const int port = m_dev->localPort(m_conn);
    // Each pair gets one thing wrong: another identifier on the right port, then the right
    // identifier one port off.
    for (const auto& [identifier, p] : std::vector<std::pair<const char*, int>>{{"CAM-8", port}, {"CAM-7", port + 1}}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(loginAs(identifier, p), 0);
        EXPECT_EQ(CLIENT_GetLastError(), 0x80000053u);
    }
    // An identifier of 49 characters is a parameter error, as a null one is, and not a search that
    // finds nothing.
    EXPECT_EQ(loginAs(std::string(49, 'x').c_str()), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(loginAs(nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(GetManager().WaitingConnections(m_server), 1u) << "refused logins leave the connection waiting";
    m_login = loginAs("CAM-7");
    EXPECT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
}

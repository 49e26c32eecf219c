// Configuration by name over the serial-port and network commands (82 and
// 91): "Ptz", "Comm", "Web", "Multicast", "PPPoE" (from the host text) and
// "DVRIP" (with the registration servers and the stream policy) against the
// demo device's blocks, through the byte-showing converter of the bridge tests.
#include "netsdk/config/tests/BridgeTestUtil.h"

#include <cstddef>
#include <cstring>
#include <functional>

using namespace configtest;
using namespace bridgetest;

namespace {

constexpr int kChannel = 2;
constexpr int kMailBlock = 11;

class BridgeNetworkRowsTest : public BinaryBridgeTest {
protected:
    void SetUp() override
    {
        BinaryBridgeTest::SetUp();
        talvo::demo::installSerialBlockImages(m_services);
        talvo::demo::installNetworkServiceImages(m_services);
        talvo::demo::installNetworkBlockImages(m_services);
        // The abilities of both: the network cards and the registration servers.
        m_services.setSystemInfo(
            26, "DHCP:1:RequestIP&&DEFAULTQUERY:1:DQUERY&&Talvo.MultiNet:1:Config&&AutoRegister:1:Login");
    }
    // The structure of a command as the numbered dispatcher reads it.
    std::string structure(uint32_t command, uint32_t size, int channel)
    {
        std::string s(size, '\0');
        uint32_t returned = 0;
        EXPECT_EQ(m_bridgeHost.GetDevConfig(dev(), command, channel, s.data(), size, &returned, kWait), 0);
        EXPECT_EQ(returned, size);
        return s;
    }
    // Every block the device keeps that the requests since `mark` read.
    std::map<std::pair<int, int>, std::string> blocksReadSince(std::size_t mark) const
    {
        std::map<std::pair<int, int>, std::string> out;
        for (const auto& q : requestsSince(mark, kRead)) out[{q.type, q.param}] = m_services.block(q.type, q.param);
        return out;
    }
};

struct Row {
    const char* name;
    uint32_t command;
    uint32_t size;
    int readChannel;   // for a call on kChannel
    std::size_t member;  // a byte of one member of the structure
    int value;           // its new value
    int failingType;     // a block whose failure stops the read
};

const Row kRows[] = {
    {"Ptz", 82, sizeof(QXDEV_COMM_CFG_EX), kChannel, offsetof(QXDEV_COMM_CFG_EX, stDecoder) + 1, 4, 5},
    {"Comm", 82, sizeof(QXDEV_COMM_CFG_EX), kChannel,
     offsetof(QXDEV_COMM_CFG_EX, stComPort) + 3 * sizeof(QXDEV_COMM_CFG_EX::stComPort[0]) + 1, 9, 152},
    {"Web", 91, sizeof(NET_CFG_SHORT), kChannel, offsetof(NET_CFG_SHORT, wHttpPort), 81, 2},
    {"Multicast", 91, sizeof(NET_CFG_SHORT), kChannel,
     offsetof(NET_CFG_SHORT, stRemoteHost) + 3 * sizeof(QXDEV_REMOTE_HOST) + offsetof(QXDEV_REMOTE_HOST, wPort), 0x21,
     2},
};

}  // namespace

TEST_F(BridgeNetworkRowsTest, AnswerTheStructureAndWriteOnlyTheChangedMember)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string before = structure(row.command, row.size, row.readChannel);

        // The answer shows the structure of the caller's channel.
        const std::size_t mark = m_services.requests().size();
        std::string answer;
        ASSERT_EQ(get(row.name, kChannel, answer), 1);
        EXPECT_EQ(answer, answerOf(kChannel, hexOf(before.data(), static_cast<int>(before.size()))));
        const auto blocks = blocksReadSince(mark);

        // The same table back: the device's bytes stay.
        const std::size_t writeMark = m_services.requests().size();
        ASSERT_EQ(set(row.name, kChannel, "{}"), 1);
        const auto writes = requestsSince(writeMark, kWrite);
        EXPECT_FALSE(writes.empty());
        for (const auto& w : writes) {
            ASSERT_TRUE(blocks.count({w.type, w.param})) << "wrote a block it did not read: " << w.type;
            EXPECT_EQ(m_services.block(w.type, w.param), (blocks.at({w.type, w.param}))) << w.type;
        }

        // One changed member: the structure read back differs in that byte only.
        ASSERT_NE(static_cast<unsigned char>(before[row.member]), row.value);
        ASSERT_EQ(set(row.name, kChannel,
                      "{\"Set\":{\"" + std::to_string(row.member) + "\":" + std::to_string(row.value) + "}}"),
                  1);
        const std::string after = structure(row.command, row.size, row.readChannel);
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i == row.member) {
                EXPECT_EQ(static_cast<unsigned char>(after[i]), row.value);
            } else {
                ASSERT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
        // Back as it was for the next row.
        ASSERT_EQ(set(row.name, kChannel,
                      "{\"Set\":{\"" + std::to_string(row.member) + "\":" +
                          std::to_string(static_cast<unsigned char>(before[row.member])) + "}}"),
                  1);
    }
}

// A table that changes the mail server's user reaches the device through
// "Web"; "Multicast" marks its structure so that the mail stays as it is.
TEST_F(BridgeNetworkRowsTest, MulticastLeavesTheMailSettingsAlone)
{
    const std::size_t user = offsetof(NET_CFG_SHORT, stMailHost) + offsetof(QXDEV_REMOTE_HOST, szUserName);
    const std::string table = "{\"Set\":{\"" + std::to_string(user) + "\":" + std::to_string('Z') + "}}";
    struct Case {
        const char* name;
        bool mailChanges;
    };
    for (const Case& c : {Case{"Multicast", false}, Case{"Web", true}}) {
        const std::string mail = m_services.block(kMailBlock, 0);
        ASSERT_EQ(set(c.name, kChannel, table), 1) << c.name;
        EXPECT_EQ(m_services.block(kMailBlock, 0) != mail, c.mailChanges) << c.name;
    }
}

TEST_F(BridgeNetworkRowsTest, AFailingStageSurfacesItsCode)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // A table that does not convert writes nothing.
        const std::size_t writes = m_services.writes();
        EXPECT_EQ(set(row.name, kChannel, "{\"Refuse\":1}"), CBinaryConfigBridge::kNotConverted);
        EXPECT_EQ(m_services.writes(), writes);

        // A block the device refuses to write: the write's code.
        m_services.setWriteStatus(row.failingType, 2);
        const int written = set(row.name, kChannel, "{}");
        EXPECT_LT(written, 0);
        m_services.setWriteStatus(row.failingType, 0);

        // A block the device refuses to read: the read's code, as the
        // dispatcher itself reports it, and nothing is written.
        m_services.setReadStatus(row.failingType, 2);
        std::string s(row.size, '\0');
        uint32_t returned = 0;
        const int direct = m_bridgeHost.GetDevConfig(dev(), row.command, kChannel, s.data(), row.size, &returned, kWait);
        ASSERT_LT(direct, 0);
        std::string answer;
        EXPECT_EQ(get(row.name, kChannel, answer), direct);
        const std::size_t before = m_services.writes();
        EXPECT_EQ(set(row.name, kChannel, "{}"), direct);
        EXPECT_EQ(m_services.writes(), before);
        m_services.setReadStatus(row.failingType, 0);
    }
}

// "PPPoE" answers a network structure holding only the PPPoE parts of the
// device's host text; its write lays the table over the whole structure.
TEST_F(BridgeNetworkRowsTest, PppoeFromTheHostText)
{
    const std::string whole = structure(91, sizeof(NET_CFG_SHORT), kChannel);
    NET_CFG_SHORT expected;
    std::memset(&expected, 0, sizeof expected);
    std::memcpy(&expected.stPppoe, whole.data() + offsetof(NET_CFG_SHORT, stPppoe), sizeof expected.stPppoe);
    std::memcpy(expected.szPppoeAddress, whole.data() + offsetof(NET_CFG_SHORT, szPppoeAddress),
                sizeof expected.szPppoeAddress);
    ASSERT_STREQ(expected.stPppoe.szUserName, "dialer");
    std::string answer;
    ASSERT_EQ(get("PPPoE", kChannel, answer), 1);
    EXPECT_EQ(answer, answerOf(kChannel, hexOf(reinterpret_cast<const char*>(&expected), sizeof expected)));
    // The read checks the channel; the write leaves that to the network command.
    EXPECT_EQ(get("PPPoE", 4, answer), code(NET_ILLEGAL_PARAM));

    const std::size_t mark = m_services.requests().size();
    ASSERT_EQ(set("PPPoE", 5, "{}"), 1);
    for (const auto& w : requestsSince(mark, kWrite))
        EXPECT_EQ(m_services.block(w.type, w.param), (blocksReadSince(mark).at({w.type, w.param}))) << w.type;
    const std::size_t user = offsetof(NET_CFG_SHORT, stPppoe) + offsetof(QXDEV_REMOTE_HOST, szUserName);
    ASSERT_EQ(set("PPPoE", kChannel, "{\"Set\":{\"" + std::to_string(user) + "\":" + std::to_string('D') + "}}"), 1);
    const std::string after = structure(91, sizeof(NET_CFG_SHORT), kChannel);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != user) {
            ASSERT_EQ(after[i], whole[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[user], 'D');

    // A host text the device refuses: its code, nothing written.
    m_services.setReadStatus(13, 2);
    const std::size_t writes = m_services.writes();
    const int refused = get("PPPoE", kChannel, answer);
    EXPECT_LT(refused, 0);
    EXPECT_EQ(set("PPPoE", kChannel, "{}"), refused);
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(BridgeNetworkRowsTest, DvripMergesThreeStructures)
{
    const std::string net = structure(91, sizeof(NET_CFG_SHORT), kChannel);
    const std::string servers = structure(23, sizeof(QXDEV_REGISTER_SERVER), kChannel);
    std::string policy(sizeof(QXDEV_TRANSFER_STRATEGY_CFG), '\0');
    const uint32_t policySize = sizeof(QXDEV_TRANSFER_STRATEGY_CFG);
    std::memcpy(policy.data(), &policySize, sizeof policySize);
    uint32_t returned = 0;
    ASSERT_EQ(m_bridgeHost.GetDevConfig(dev(), 18, kChannel, policy.data(), policySize, &returned, kWait), 0);

    NetSDK::Json::Value golden;
    golden["channel"] = kChannel;
    golden["id"] = 0;
    golden["params"]["table"]["Bytes"] = hexOf(net.data(), static_cast<int>(net.size()));
    golden["params"]["table"]["RegisterServer"] = hexOf(servers.data(), static_cast<int>(servers.size()));
    golden["params"]["table"]["StreamPolicy"] = hexOf(policy.data(), static_cast<int>(policy.size()));
    golden["result"] = true;
    const std::size_t mark = m_services.requests().size();
    std::string answer;
    ASSERT_EQ(get("DVRIP", kChannel, answer), 1);
    EXPECT_EQ(answer, tight(golden));
    const auto blocks = blocksReadSince(mark);

    // The same table back: every stage is written, the device's bytes stay.
    const std::size_t writeMark = m_services.requests().size();
    ASSERT_EQ(set("DVRIP", kChannel, "{}"), 1);
    for (const auto& w : requestsSince(writeMark, kWrite)) {
        ASSERT_TRUE(blocks.count({w.type, w.param})) << "wrote a block it did not read: " << w.type;
        EXPECT_EQ(m_services.block(w.type, w.param), (blocks.at({w.type, w.param}))) << w.type;
    }

    // One member of the registration servers changes only its byte; a
    // changed mail user stays off the device (the network write skips the mail).
    const std::size_t enable = offsetof(QXDEV_REGISTER_SERVER, bServerEnable);
    const int enableValue = servers[enable] != 0 ? 0 : 1;
    const std::size_t mailUser = offsetof(NET_CFG_SHORT, stMailHost) + offsetof(QXDEV_REMOTE_HOST, szUserName);
    const std::string mail = m_services.block(11, 0);
    ASSERT_EQ(set("DVRIP", kChannel,
                  "{\"DVRIP_REGISTER\":{\"Set\":{\"" + std::to_string(enable) + "\":" + std::to_string(enableValue) +
                      "}},\"DVRIP_NET\":{\"Set\":{\"" + std::to_string(mailUser) + "\":90}}}"),
              1);
    const std::string serversAfter = structure(23, sizeof(QXDEV_REGISTER_SERVER), kChannel);
    for (std::size_t i = 0; i < serversAfter.size(); ++i) {
        if (i != enable) {
            ASSERT_EQ(serversAfter[i], servers[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(serversAfter[enable], enableValue);
    EXPECT_EQ(m_services.block(11, 0), mail);
    ASSERT_EQ(set("DVRIP", kChannel,
                  "{\"DVRIP_REGISTER\":{\"Set\":{\"" + std::to_string(enable) + "\":" +
                      std::to_string(static_cast<int>(servers[enable])) + "}}}"),
              1);

    // A stage that does not convert, or whose write fails, surfaces its code;
    // the other stages are written all the same.
    std::size_t before = m_services.writes();
    EXPECT_EQ(set("DVRIP", kChannel, "{\"DVRIP_REGISTER\":{\"Refuse\":1}}"), CBinaryConfigBridge::kNotConverted);
    EXPECT_GT(m_services.writes(), before);
    m_services.setWriteStatus(133, 2);
    before = m_services.writes();
    const int refused = set("DVRIP", kChannel, "{}");
    EXPECT_LT(refused, 0);
    EXPECT_NE(refused, CBinaryConfigBridge::kNotConverted);
    EXPECT_GT(m_services.writes(), before);
    m_services.setWriteStatus(133, 0);

    // A stage the device cannot read leaves its member out of the answer.
    m_services.setReadStatus(133, 2);
    ASSERT_EQ(get("DVRIP", kChannel, answer), 1);
    NetSDK::Json::Value parsed;
    NetSDK::Json::Reader reader;
    ASSERT_TRUE(reader.parse(answer, parsed, false));
    EXPECT_FALSE(parsed["params"]["table"].isMember("StreamPolicy"));
    EXPECT_TRUE(parsed["params"]["table"].isMember("RegisterServer"));
}

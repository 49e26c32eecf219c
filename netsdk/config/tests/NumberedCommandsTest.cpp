// The numbered commands the binary configuration module serves, through the
// client functions against the demo device: serial ports, backup format,
// the network configuration with ten interfaces and its skip-mail marker,
// the flow of each mobile-network module, the snapshot settings of every
// channel, the wireless networks the device sees and the bit-rate limit.
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

using namespace configtest;

namespace {

// Sends numbered configuration commands through the client's get and set functions to a demo
// device that keeps its settings as raw blocks. The usual path is to plant block images, read a
// command into a byte buffer, check the structure, write it back and compare the blocks. get() and
// set() turn the client's yes or no into 0 or an error code. A mark is the length of the device's
// request log, taken just before a call so that blocksReadSince() and writesSince() see what came
// after it.
constexpr int kWait = 1000;
// The command byte of a logged request tells reads from writes; the two helpers below filter on
// this value and the next.
constexpr uint8_t kRead = 0xA3;
constexpr uint8_t kWrite = 0xC1;
// One module's flow takes this many bytes, both as a device block and as an element of the
// caller's buffer, so buffer lengths must be multiples of it.
constexpr uint32_t kFlowSize = 96;


class NumberedCommandsTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installNetworkBlockImages(m_services);
        // The snapshot switches of 16 channels (channel 1's on) and the
        // encode records of 4.
        std::string switches(16 * 16, '\0');
        // A channel's switch record is 16 bytes long, so this is byte 8 of channel 1's record.
        switches[16 + 8] = 1;
        m_services.setBlock(123, 0, switches);
        std::string encode(4 * 180, '\0');
        // The pattern repeats every 7 bytes while a record has 180, so the four records start with
        // 0, 5, 3 and 1 and a mix-up of channels would show.
        for (std::size_t i = 0; i < encode.size(); ++i) encode[i] = static_cast<char>(i % 7);
        m_services.setBlock(127, 0, encode);
    }
    // The read through the client function: 0 with `returned`, or the last error.
    int get(uint32_t command, std::vector<char>& out, uint32_t* returned, int channel = 0)
    {
        *returned = 0;
        if (!CLIENT_GetDevConfig(m_login, command, channel, out.data(), static_cast<uint32_t>(out.size()), returned,
                                 kWait))
            return static_cast<int>(CLIENT_GetLastError());
        return 0;
    }
    // Error codes with the top bit set become negative as int, which is how the flow test
    // recognises a failed write without naming the code.
    int set(uint32_t command, const std::vector<char>& in, int channel = 0)
    {
        // The client works on a copy, so a buffer that a test sends or compares again keeps its
        // bytes whatever the call does.
        std::vector<char> copy = in;
        return CLIENT_SetDevConfig(m_login, command, channel, copy.data(), static_cast<uint32_t>(copy.size()), kWait)
                   ? 0
                   : static_cast<int>(CLIENT_GetLastError());
    }
    // Takes the object's raw bytes, padding included, so T has to be plain data without pointers
    // to follow.
    template <typename T>
    std::vector<char> bytesOf(const T& t)
    {
        const auto* p = reinterpret_cast<const char*>(&t);
        return std::vector<char>(p, p + sizeof t);
    }
    // The blocks the device was asked for since `mark`, as they are now.
    std::map<std::pair<int, int>, std::string> blocksReadSince(std::size_t mark) const
    {
        // The content comes from the device at the time of this call, not from the logged answer.
        // Call it before the write whose effect is to be compared. A block read twice appears
        // once.
        std::map<std::pair<int, int>, std::string> out;
        const auto all = m_services.requests();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].command == kRead) out[{all[i].type, all[i].param}] = m_services.block(all[i].type, all[i].param);
        return out;
    }
    // The blocks written since `mark`.
    std::vector<std::pair<int, int>> writesSince(std::size_t mark) const
    {
        // Unlike the map of reads, this list keeps the order and any repeats, so its size is the
        // number of writes.
        std::vector<std::pair<int, int>> out;
        const auto all = m_services.requests();
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].command == kWrite) out.emplace_back(all[i].type, all[i].param);
        return out;
    }
};

}  // namespace

// What the module reads comes back unchanged, and written back it leaves
// every block the device keeps as it was.
TEST_F(NumberedCommandsTest, ModuleCommandsReadOneStructureAndWriteItBackUnchanged)
{
    // The serial ports (their count from the device attributes).
    talvo::demo::installDeviceBlockImages(*m_dev, m_services);
    talvo::demo::installSerialBlockImages(m_services);
    // The backup format.
    std::string format(512, '\0');
    // Seven different values, 1 to 7, let a swapped or shifted byte show up in the comparison.
    for (int i = 0; i < 7; ++i) format[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    m_services.setBlock(136, 0, format);
    m_services.setSystemInfo(26, "BackupVideoExtFormat:1:DAV");
    struct Case {
        uint32_t command;
        uint32_t size;
        std::function<std::vector<char>()> module;  // the module's own read
    };
    const Case cases[] = {
        {82, sizeof(QXDEV_COMM_CFG_EX),
         [&] {
             QXDEV_COMM_CFG_EX c{};
             EXPECT_EQ(m_config->GetDevConfig_ComCfg_EX(dev(), c, kWait), 0);
             return bytesOf(c);
         }},
        {84, sizeof(QXDEV_BACKUP_VIDEO_FORMAT),
         [&] {
             QXDEV_BACKUP_VIDEO_FORMAT c{};
             EXPECT_EQ(m_config->GetDevConfig_BackupVideoFormat(dev(), &c, kWait), 0);
             return bytesOf(c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The fill makes a byte the client leaves untouched differ from the module's structure,
        // which starts at zero.
        std::vector<char> out(c.size, 'x');
        uint32_t returned = 0;
        const std::size_t mark = m_services.requests().size();
        ASSERT_EQ(get(c.command, out, &returned), 0);
        EXPECT_EQ(returned, c.size);
        // Collected before c.module() runs below, because the module's own reads would otherwise
        // be counted as the command's.
        const auto before = blocksReadSince(mark);
        EXPECT_EQ(out, c.module());

        const std::size_t writeMark = m_services.requests().size();
        ASSERT_EQ(set(c.command, out), 0);
        const auto writes = writesSince(writeMark);
        // Without this check, a write that sent nothing would pass the loop below unnoticed.
        EXPECT_FALSE(writes.empty());
        for (const auto& w : writes) {
            // The assertion also guards before.at(), which throws for a block that was not read.
            ASSERT_TRUE(before.count(w)) << "wrote a block it did not read: " << w.first;
            EXPECT_EQ(m_services.block(w.first, w.second), before.at(w)) << w.first;
        }

        // One byte short: nothing is asked, nothing returned.
        std::vector<char> shortBuffer(c.size - 1);
        const std::size_t asked = m_services.requests().size();
        EXPECT_EQ(get(c.command, shortBuffer, &returned), code(NET_ILLEGAL_PARAM));
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(set(c.command, shortBuffer), code(NET_ILLEGAL_PARAM));
        EXPECT_EQ(m_services.requests().size(), asked);
    }
}

TEST_F(NumberedCommandsTest, NetworkWithTenInterfacesAndItsSkipMailMarker)
{
    std::vector<char> out(sizeof(NET_CFG_SHORT), 'x');
    uint32_t returned = 0;
    const std::size_t mark = m_services.requests().size();
    ASSERT_EQ(get(91, out, &returned), 0);
    EXPECT_EQ(returned, sizeof(NET_CFG_SHORT));
    const auto before = blocksReadSince(mark);
    // The bytes are copied into a real object rather than read through a cast pointer, which gives
    // proper alignment and a separate copy to edit later.
    auto net = std::make_unique<NET_CFG_SHORT>();
    std::memcpy(net.get(), out.data(), sizeof *net);
    EXPECT_EQ(net->dwSize, sizeof *net);
    EXPECT_STREQ(net->szHostName, "demo-nvr");
    EXPECT_EQ(net->wTcpPort, 37777);
    EXPECT_EQ(net->wHttpPort, 80);
    ASSERT_EQ(net->nEthernetNum, 2);
    EXPECT_STREQ(net->stEthernet[0].szName, "eth0");
    EXPECT_STREQ(net->stEthernet[0].szIP, "192.168.1.108");
    EXPECT_STREQ(net->stEthernet[0].szMAC, "00:11:22:33:44:55");
    EXPECT_STREQ(net->stEthernet[1].szGateway, "10.1.0.1");
    EXPECT_EQ(net->stEthernet[1].byBondMode, 1);
    // The device has two interfaces, so the third slot must have been cleared of the 'x' fill.
    EXPECT_STREQ(net->stEthernet[2].szIP, "");
    EXPECT_EQ(net->stRemoteHost[3].byEnable, 1);
    EXPECT_STREQ(net->stPppoe.szUserName, "dialer");
    EXPECT_STREQ(net->szDomainName, "demo-nvr");
    EXPECT_STREQ(net->stAuxHost.szAddress, "10.0.0.36");
    EXPECT_STREQ(net->stMailHost.szAddress, "mail.example");
    EXPECT_EQ(net->stMailHost.wPort, 25);
    EXPECT_STREQ(net->stMailHost.szPassword, "mail-pass");

    // The same structure back: every block keeps its bytes, the mail
    // settings the structure does not carry among them.
    const std::size_t writeMark = m_services.requests().size();
    ASSERT_EQ(set(91, out), 0);
    const auto writes = writesSince(writeMark);
    EXPECT_FALSE(writes.empty());
    for (const auto& w : writes) {
        ASSERT_TRUE(before.count(w)) << "wrote a block it did not read: " << w.first;
        EXPECT_EQ(m_services.block(w.first, w.second), before.at(w)) << w.first;
    }

    // With the skip-mail marker the mail block is not written; a changed
    // PPPoE user reaches the device.
    numbered::SetSkipMail(*net);
    std::strcpy(net->stPppoe.szUserName, "other");
    const std::size_t skipMark = m_services.requests().size();
    ASSERT_EQ(set(91, bytesOf(*net)), 0);
    // Type 11 is the mail block. The next check also compares its content with the first read.
    for (const auto& w : writesSince(skipMark)) EXPECT_NE(w.first, 11) << "the mail block was written";
    EXPECT_EQ(m_services.block(11, 0), before.at({11, 0}));
    // Read through the module's fuller structure, because the mail receivers are not part of the
    // one being written.
    NET_CFG_EX after{};
    ASSERT_EQ(m_config->GetDevConfig_NetCfg(dev(), after, 10, kWait), 0);
    EXPECT_STREQ(after.stPppoe.szUserName, "other");
    EXPECT_STREQ(after.stMail.szReceivers[0], "ops@example");

    // A failing network read fails the write before anything is written.
    m_services.setBlock(2, 0, std::string(87, '\0'));
    const std::size_t failMark = m_services.requests().size();
    // The write reads the current blocks first, so a bad block 2 stops it while the device is
    // still unchanged.
    EXPECT_EQ(set(91, out), code(NET_RETURN_DATA_ERROR));
    EXPECT_TRUE(writesSince(failMark).empty());
    EXPECT_EQ(get(91, out, &returned), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(returned, 0u);
}

TEST_F(NumberedCommandsTest, FlowOfEachMobileModule)
{
    std::string state(256, '\0');
    state[0] = 2;  // two modules
    m_services.setSystemInfo(37, state);
    std::string flows[2];
    for (int i = 0; i < 2; ++i) {
        // Module 0 is filled with 'a' and module 1 with 'b', so their order in the result can be
        // checked.
        flows[i] = std::string(kFlowSize, static_cast<char>('a' + i));
        m_services.setBlock(129, i, flows[i]);
    }

    // Room for three: the two modules are read and reported.
    std::vector<char> out(3 * kFlowSize, 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(93, out, &returned), 0);
    // The buffer has room for 288 bytes, but the reported length covers just the two modules, 2 *
    // 96 = 192.
    EXPECT_EQ(returned, 2 * kFlowSize);
    EXPECT_EQ(std::string(out.data(), 2 * kFlowSize), flows[0] + flows[1]);
    // The unused third element is zeroed rather than left with the 'x' fill.
    EXPECT_EQ(std::string(out.data() + 2 * kFlowSize, kFlowSize), std::string(kFlowSize, '\0'));
    // Room for one: only the first module.
    std::vector<char> one(kFlowSize);
    ASSERT_EQ(get(93, one, &returned), 0);
    EXPECT_EQ(returned, kFlowSize);

    struct Bad {
        const char* what;
        uint32_t length;
        std::function<void()> arrange;
        int expected;
    };
    const Bad bad[] = {
        {"not a whole number of structures", kFlowSize + 1, [] {}, code(NET_ILLEGAL_PARAM)},
        {"a module block of the wrong length", 2 * kFlowSize,
         [&] { m_services.setBlock(129, 1, std::string(kFlowSize - 1, 'b')); }, code(NET_RETURN_DATA_ERROR)},
        {"no module count", 2 * kFlowSize, [&] { m_services.setSystemInfo(37, std::string(255, '\2')); },
         code(NET_RETURN_DATA_ERROR)},
    };
    for (const Bad& b : bad) {
        b.arrange();
        std::vector<char> buffer(b.length);
        EXPECT_EQ(get(93, buffer, &returned), b.expected) << b.what;
        // Nothing is reported on failure, even when the first module's block was good and the
        // second was not.
        EXPECT_EQ(returned, 0u) << b.what;
    }

    // The write: one block per element, the first failure reported.
    std::vector<char> in(2 * kFlowSize);
    // The bytes run from 0 to 191, so the first module must receive 0 to 95 and the second 96 to
    // 191.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i);
    // The module count is still unreadable after the last bad case, yet the write succeeds: the
    // number of blocks follows from the buffer, 192 / 96 = 2.
    ASSERT_EQ(set(93, in), 0);
    EXPECT_EQ(m_services.block(129, 0), std::string(in.data(), kFlowSize));
    EXPECT_EQ(m_services.block(129, 1), std::string(in.data() + kFlowSize, kFlowSize));
    EXPECT_EQ(set(93, std::vector<char>(kFlowSize + 1)), code(NET_ILLEGAL_PARAM));
    // From here on the device turns down writes of the flow blocks.
    m_services.setWriteStatus(129, 1);
    const std::size_t mark = m_services.requests().size();
    EXPECT_LT(set(93, in), 0);
    EXPECT_EQ(writesSince(mark).size(), 1u) << "the writes stop at the first failure";
}

TEST_F(NumberedCommandsTest, SnapshotSettingsOfEveryChannel)
{
    const int channels = dev()->channelcount(dev());
    ASSERT_GT(channels, 0);
    const uint32_t all = static_cast<uint32_t>(channels) * sizeof(QXDEV_SNAP_CFG_EX);
    // A direct read through the module gives the values that the client's read and the later write
    // are measured against.
    std::vector<QXDEV_SNAP_CFG_EX> module(static_cast<std::size_t>(channels));
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), module.data(), channels, kWait), 0);

    // Seven spare bytes show that, unlike the flow command, this one accepts a buffer that is not
    // a whole number of structures and reports only the part it used.
    std::vector<char> out(all + 7, 'x');
    uint32_t returned = 0;
    const std::size_t mark = m_services.requests().size();
    ASSERT_EQ(get(119, out, &returned), 0);
    EXPECT_EQ(returned, all);
    EXPECT_EQ(std::memcmp(out.data(), module.data(), all), 0);
    const auto before = blocksReadSince(mark);

    // Back unchanged: the device's blocks stay; one channel's switch changes only that channel.
    const std::size_t writeMark = m_services.requests().size();
    ASSERT_EQ(set(119, std::vector<char>(out.begin(), out.begin() + all)), 0);
    for (const auto& w : writesSince(writeMark)) {
        ASSERT_TRUE(before.count(w)) << "wrote a block it did not read: " << w.first;
        EXPECT_EQ(m_services.block(w.first, w.second), before.at(w)) << w.first;
    }
    auto* snaps = reinterpret_cast<QXDEV_SNAP_CFG_EX*>(out.data());
    // The element is edited in a properly aligned local and copied back, since out is a plain byte
    // buffer.
    QXDEV_SNAP_CFG_EX changed;
    std::memcpy(&changed, &snaps[1], sizeof changed);
    // Flips the switch whichever way it stood, so the write is sure to carry a change.
    changed.bSnapEnable = changed.bSnapEnable != 0 ? 0 : 1;
    std::memcpy(&snaps[1], &changed, sizeof changed);
    // out still has its seven spare bytes, so a longer buffer has to be accepted for writing too.
    ASSERT_EQ(set(119, out), 0);
    std::vector<QXDEV_SNAP_CFG_EX> after(static_cast<std::size_t>(channels));
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), after.data(), channels, kWait), 0);
    for (int c = 0; c < channels; ++c) {
        // Channel 1 must show the edit, and the other channels must match the first read byte for
        // byte.
        const QXDEV_SNAP_CFG_EX& expected = c == 1 ? changed : module[static_cast<std::size_t>(c)];
        EXPECT_EQ(std::memcmp(&after[static_cast<std::size_t>(c)], &expected, sizeof expected), 0) << c;
    }

    // One channel short either way.
    std::vector<char> shortBuffer(all - sizeof(QXDEV_SNAP_CFG_EX));
    EXPECT_EQ(get(119, shortBuffer, &returned), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(set(119, shortBuffer), code(NET_ILLEGAL_PARAM));
}

TEST_F(NumberedCommandsTest, ADeviceWithoutChannelsIsAskedForItsSnapshotSettings)
{
    // SetUp has already started a device with channels, so that one is taken down before one
    // without channels is started. The test framework calls TearDown again at the end for the
    // second device.
    TearDown();
    start(configtest::deviceOptions(0));
    ASSERT_EQ(dev()->channelcount(dev()), 0);
    // Any buffer holds the settings of no channel: the device is asked
    // (whatever it answers), the size is not refused.
    std::vector<char> out(1, 'x');
    uint32_t returned = 7;
    std::size_t mark = m_services.requests().size();
    EXPECT_NE(get(119, out, &returned), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(returned, 0u);
    // The longer log shows that the request went out: no channels need 0 bytes, so a buffer of one
    // byte is large enough.
    EXPECT_GT(m_services.requests().size(), mark);
    mark = m_services.requests().size();
    EXPECT_NE(set(119, out), code(NET_ILLEGAL_PARAM));
    EXPECT_GT(m_services.requests().size(), mark);
}

TEST_F(NumberedCommandsTest, WirelessNetworksTheDeviceSees)
{
    // A first byte of 1 marks the device as having wireless; four zero bytes, used in the last bad
    // case, make the command unsupported.
    m_services.setSystemInfo(18, std::string("\1\0\0\0", 4));
    // An entry takes 128 bytes: the name at 0, the address text at 36, a pair of bytes at 54, two
    // 32-bit values at 56 and 60, and three single bytes at 64.
    std::string entries(2 * 128, '\0');
    for (int i = 0; i < 2; ++i) {
        const std::size_t e = static_cast<std::size_t>(i) * 128;
        // Both names are six bytes long, the accented letter taking two, so the replacement leaves
        // the later offsets in place.
        entries.replace(e, 6, i == 0 ? "caf\xC3\xA9!" : "second");
        entries.replace(e + 36, 17, "00:11:22:33:44:55");
        entries[e + 54] = 5;
        entries[e + 55] = 6;
        put32(entries, e + 56, 70 + static_cast<uint32_t>(i));
        put32(entries, e + 60, 11);
        entries[e + 64] = 8;
        entries[e + 65] = static_cast<char>(i);  // 0 stays 0, any other value gains 3
        entries[e + 66] = 9;
    }
    m_services.setBlock(135, 1, entries);

    std::vector<char> out(sizeof(QXDEV_WLAN_DEVICE_LIST_EX), 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(88, out, &returned), 0);
    EXPECT_EQ(returned, sizeof(QXDEV_WLAN_DEVICE_LIST_EX));
    auto list = std::make_unique<QXDEV_WLAN_DEVICE_LIST_EX>();
    std::memcpy(list.get(), out.data(), sizeof *list);
    EXPECT_EQ(list->dwSize, sizeof *list);
    ASSERT_EQ(list->bWlanDevCount, 2);
    const QXDEV_WLAN_DEVICE_EX& first = list->lstWlanDev[0];
    EXPECT_STREQ(first.szSSID, "caf\xC3\xA9!");
    EXPECT_STREQ(first.szSecond, "00:11:22:33:44:55");
    EXPECT_EQ(first.byPair[0], 5);
    EXPECT_EQ(first.byPair[1], 6);
    EXPECT_EQ(first.dwValue1, 70u);
    EXPECT_EQ(first.dwValue2, 11u);
    EXPECT_EQ(first.byTriple[0], 8);
    EXPECT_EQ(first.byTriple[1], 0);
    EXPECT_EQ(first.byTriple[2], 9);
    EXPECT_EQ(list->lstWlanDev[1].byTriple[1], 1 + 3);
    // The slot after the last network must be empty, not left with the 'x' fill.
    EXPECT_EQ(list->lstWlanDev[2].szSSID[0], '\0');

    // A name filling its 36 bytes keeps 35 of them, never half a character.
    std::string longName(34, 'n');
    // The 34 letters and this two-byte character make 36 bytes. A plain cut at 35 would split the
    // character, so it is dropped whole and 34 letters remain.
    longName += "\xC3\xA9";
    entries.replace(0, 36, longName);
    m_services.setBlock(135, 1, entries);
    ASSERT_EQ(get(88, out, &returned), 0);
    std::memcpy(list.get(), out.data(), sizeof *list);
    EXPECT_EQ(std::string(list->lstWlanDev[0].szSSID), std::string(34, 'n'));

    // More networks than the list holds: the first 32.
    std::string many;
    // Repeats the second entry 40 times, 8 more than the list has room for.
    for (int i = 0; i < 40; ++i) many += entries.substr(128, 128);
    m_services.setBlock(135, 1, many);
    ASSERT_EQ(get(88, out, &returned), 0);
    std::memcpy(list.get(), out.data(), sizeof *list);
    EXPECT_EQ(list->bWlanDevCount, QX_MAX_WLAN_DEVICE_EX);
    EXPECT_STREQ(list->lstWlanDev[31].szSSID, "second");

    struct Bad {
        const char* what;
        std::function<void()> arrange;
        int expected;
    };
    // The order matters. The last case still has the bad 130-byte block in place but answers
    // unsupported, so the wireless state is judged first and would hide the block error if the
    // cases were swapped.
    const Bad bad[] = {
        {"an entry block of 130 bytes", [&] { m_services.setBlock(135, 1, std::string(130, 'a')); },
         code(NET_RETURN_DATA_ERROR)},
        {"a device without wireless", [&] { m_services.setSystemInfo(18, std::string(4, '\0')); },
         code(NET_UNSUPPORTED)},
    };
    for (const Bad& b : bad) {
        b.arrange();
        EXPECT_EQ(get(88, out, &returned), b.expected) << b.what;
        EXPECT_EQ(returned, 0u) << b.what;
    }
    // The list is read only.
    EXPECT_EQ(set(88, out), code(NET_ILLEGAL_PARAM));
}

TEST_F(NumberedCommandsTest, BitRateLimitInUnitsOf1024)
{
    // The filler lets the test see what a write does with the 28 bytes after the limit.
    std::string block(32, '\x55');
    put32(block, 0, 1048576);
    m_services.setBlock(20, 0, block);
    std::vector<char> out(sizeof(_QXDEV_BIT_RATE), 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(118, out, &returned), 0);
    EXPECT_EQ(returned, sizeof(_QXDEV_BIT_RATE));
    _QXDEV_BIT_RATE rate{};
    std::memcpy(&rate, out.data(), sizeof rate);
    // The device holds 1048576, and 1048576 / 1024 = 1024 is what the caller sees.
    EXPECT_EQ(rate.dwLimitBitRate, 1024u);

    rate.dwLimitBitRate = 2;
    ASSERT_EQ(set(118, bytesOf(rate)), 0);
    const std::string written = m_services.block(20, 0);
    ASSERT_EQ(written.size(), 32u);
    // The write multiplies where the read divides: 2 * 1024 = 2048.
    EXPECT_EQ(get32(written, 0), 2048u);
    // The rest of the block is written as zeros; the 0x55 filler is not carried over, unlike the
    // blocks that the tests above expect to keep their bytes.
    EXPECT_EQ(written.substr(4), std::string(28, '\0'));

    // One byte less than the 32-byte block is refused as bad data, although the limit in its first
    // four bytes would be readable.
    m_services.setBlock(20, 0, std::string(31, '\0'));
    EXPECT_EQ(get(118, out, &returned), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(returned, 0u);
}

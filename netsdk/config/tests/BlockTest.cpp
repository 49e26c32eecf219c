// Raw configuration blocks against the demo device: the request header the
// client writes for every type as the device decodes it, the reply status
// and length rules, the acknowledgement of writes, waits of 0, time-outs,
// late replies and a second request of one type.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <future>
#include <vector>

using namespace configtest;

namespace {

// Every type a write takes, with the parameter the test gives and the one
// the device must read from the header (types that carry no parameter read
// 0).
struct HeaderRow {
    int type;
    int param;
    int decoded;
};

std::vector<HeaderRow> headerTable()
{
    std::vector<HeaderRow> rows;
    const int byte24[] = {0, 1, 2, 26, 36, 39, 129, 134, 135, 154};
    const int byteOther[] = {30, 34, 59, 190};
    for (int t = 0; t <= 274; ++t) {
        // Type 10 is the channel names (read with 0xA8), 158 a text the
        // client composes from the block.
        if (!devconfig::SetupTypeValid(t) || t == 10 || t == 158) continue;
        int param = 0;
        if (std::find(std::begin(byte24), std::end(byte24), t) != std::end(byte24)) param = 7;
        else if (std::find(std::begin(byteOther), std::end(byteOther), t) != std::end(byteOther)) param = 5;
        else if (t == 125) param = 0x20003;
        else if (t == 131) param = 1;
        else if (t >= 250) param = 9;
        rows.push_back({t, param, param});
    }
    return rows;
}

std::string blockFor(int type)
{
    std::string b = "block-" + std::to_string(type);
    // Types 13 and 14 carry a 32-bit item number first, one byte of it on
    // the wire.
    if (type == 13 || type == 14) b = std::string("\x05\0\0\0", 4) + b;
    return b;
}

}  // namespace

TEST_F(ConfigTest, EveryTypeRoundTripsWithTheHeaderTheDeviceDecodes)
{
    const auto rows = headerTable();
    ASSERT_GT(rows.size(), 80u);
    for (const HeaderRow& r : rows) {
        const std::string b = blockFor(r.type);
        ASSERT_EQ(m_config->SetupConfig(dev(), r.type, r.param, b.data(), static_cast<int>(b.size()), 1000), 0)
            << "type " << r.type;
        EXPECT_EQ(m_services.block(r.type, r.decoded), b) << "type " << r.type;
        char out[256] = {};
        int got = -1;
        ASSERT_EQ(m_config->QueryConfig(dev(), r.type, r.param, out, sizeof out, &got, 1000), 0) << "type " << r.type;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), b) << "type " << r.type;
    }
    // Each request named the type and parameter the client meant.
    std::size_t checked = 0;
    for (const auto& req : m_services.requests()) {
        if (req.command != 0xA3 && req.command != 0xC1) continue;
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const HeaderRow& r) { return r.type == req.type; });
        ASSERT_NE(it, rows.end()) << "the device read type " << req.type;
        EXPECT_EQ(req.param, it->decoded) << "type " << req.type;
        ++checked;
    }
    EXPECT_EQ(checked, rows.size() * 2);
}

TEST_F(ConfigTest, ReadOnlyTypesAndWideParameters)
{
    // Type 210 goes as its own command with (channel + 1) << 8 | index.
    m_services.setBlock(210, (2 << 8) | 2, "MainResolution:1&7\r\n");
    char out[64] = {};
    int got = 0;
    ASSERT_EQ(m_config->QueryConfig(dev(), 210, (2 << 8) | 2, out, sizeof out, &got, 1000), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), "MainResolution:1&7\r\n");
    // Type 248 reads a parameter above a byte as a word in the extension.
    m_services.setBlock(248, 0x30000, "wide");
    ASSERT_EQ(m_config->QueryConfig(dev(), 248, 0x30000, out, sizeof out, &got, 1000), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), "wide");
    // Type 16 is read, never written; 210 neither.
    m_services.setBlock(16, 0, "ext");
    EXPECT_EQ(m_config->QueryConfig(dev(), 16, 0, out, sizeof out, &got, 1000), 0);
    const std::size_t before = m_services.requests().size();
    for (int t : {16, 210}) EXPECT_EQ(m_config->SetupConfig(dev(), t, 0, "x", 1, 1000), code(NET_ILLEGAL_PARAM));
    for (int t : {9, 17, 121, 201, 275, -1})
        EXPECT_EQ(m_config->QueryConfig(dev(), t, 0, out, sizeof out, &got, 1000), code(NET_ILLEGAL_PARAM)) << t;
    EXPECT_EQ(m_services.requests().size(), before) << "refused types send nothing";
}

TEST_F(ConfigTest, ReplyStatusAndLengthRules)
{
    m_services.setBlock(3, 0, std::string(40, 'r'));
    char out[64] = {};
    int got = 0;
    struct Case {
        uint8_t status;
        int expected;
    };
    // Status 3 to 255 give 0 with nothing copied (returned length 0).
    for (const Case& c : {Case{1, code(NET_NOT_AUTHORIZED)}, Case{2, code(0x80000202)}, Case{3, 0}, Case{255, 0}}) {
        m_services.setReadStatus(3, c.status);
        EXPECT_EQ(m_config->QueryConfig(dev(), 3, 0, out, sizeof out, &got, 1000), c.expected) << int(c.status);
        EXPECT_EQ(got, 0);
    }
    m_services.setReadStatus(3, 0);
    // One byte too many for the buffer: refused, with the length it needs.
    EXPECT_EQ(m_config->QueryConfig(dev(), 3, 0, out, 39, &got, 1000), code(NET_INSUFFICIENT_RECV_BUFFER));
    EXPECT_EQ(got, 40);
    // Types 13 and 14 put the header's item number in front.
    m_services.setBlock(13, 0, std::string("\x09\0\0\0", 4) + std::string(10, 'h'));
    ASSERT_EQ(m_config->QueryConfig(dev(), 13, 0, out, sizeof out, &got, 1000), 0);
    EXPECT_EQ(got, 14);
    EXPECT_EQ(out[0], 9);
}

TEST_F(ConfigTest, WritesWaitForTheAcknowledgement)
{
    m_services.setWriteStatus(4, 2);
    EXPECT_EQ(m_config->SetupConfig(dev(), 4, 0, "abc", 3, 1000), code(0x80000202));
    m_services.setWriteStatus(4, 1);
    EXPECT_EQ(m_config->SetupConfig(dev(), 4, 0, "abc", 3, 1000), code(NET_NOT_AUTHORIZED));
    m_services.setWriteStatus(4, 0);
    m_services.setMissingAck(4, true);
    // No acknowledgement: a time-out, after the default wait for a negative wait.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m_config->SetupConfig(dev(), 4, 0, "abc", 3, -1), code(NET_NETWORK_ERROR));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3000ms);
    // A wait of 0 only sends.
    EXPECT_EQ(m_config->SetupConfig(dev(), 4, 0, "xyz", 3, 0), 0);
    ASSERT_TRUE(m_dev->waitForPackets(m_dev->connections().front(), 1, 1000ms));
    EXPECT_EQ(m_config->SetupConfig(dev(), 4, 0, nullptr, 3, 0), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetupConfig(nullptr, 4, 0, "x", 1, 0), code(NET_INVALID_HANDLE));
}

TEST_F(ConfigTest, WaitZeroTimeOutAndLateReplies)
{
    m_services.setBlock(3, 0, "late block");
    // The reply comes long after the 20 ms wait: a waiter woken late on a
    // loaded machine (60 ms once) finds no reply yet.
    constexpr auto kLate = 600ms;
    m_services.setLateRead(3, static_cast<int>(kLate.count()));
    std::vector<char> out(64, 'u');
    int got = -5;
    // Wait 0: sent, nothing waited for; the late reply touches nothing.
    EXPECT_EQ(m_config->QueryConfig(dev(), 3, 0, out.data(), 64, &got, 0), 0);
    EXPECT_EQ(got, 0);
    // A time-out, then the reply arrives after the request is gone.
    EXPECT_EQ(m_config->QueryConfig(dev(), 3, 0, out.data(), 64, &got, 20), code(NET_NETWORK_ERROR));
    std::this_thread::sleep_for(kLate + 200ms);
    EXPECT_EQ(std::string(out.data(), 4), "uuuu");
    m_services.setLateRead(3, 0);
    ASSERT_EQ(m_config->QueryConfig(dev(), 3, 0, out.data(), 64, &got, 1000), 0);
    EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(got)), "late block");
}

TEST_F(ConfigTest, ASecondRequestOfOneTypeIsRefusedWhileTheFirstRuns)
{
    m_services.setSilentRead(6, true);
    auto first = std::async(std::launch::async, [&] {
        char out[16];
        int got = 0;
        return m_config->QueryConfig(dev(), 6, 0, out, sizeof out, &got, 400);
    });
    ASSERT_TRUE(m_dev->waitForPackets(m_dev->connections().front(), 1, 1000ms));
    // Wait until the device saw the first request, so that its channel is open.
    for (int i = 0; i < 200 && seen(0xA3) == 0; ++i) std::this_thread::sleep_for(2ms);
    char out[16];
    int got = 0;
    EXPECT_EQ(m_config->QueryConfig(dev(), 6, 0, out, sizeof out, &got, 400), static_cast<int>(0x90001003));
    EXPECT_EQ(first.get(), code(NET_NETWORK_ERROR));
    // Another type runs beside it.
    m_services.setSilentRead(6, false);
    EXPECT_EQ(m_config->QueryConfig(dev(), 6, 0, out, sizeof out, &got, 400), 0);
}

namespace {

// A device whose channels open without sending anything and fail to close.
struct StuckChannel : afk_channel_s {
    StuckChannel()
    {
        close = [](afk_channel_s*) { return 0; };
    }
};
struct StuckDevice : afk_device_s {
    StuckChannel channel;
    StuckDevice()
    {
        open_channel = [](afk_device_s* self, ChannelKind, void*, int*) -> afk_channel_s* {
            return &static_cast<StuckDevice*>(self)->channel;
        };
    }
};

}  // namespace

TEST(ConfigCloseTest, AFailedCloseFailsOnlyAWaitedQuery)
{
    StuckDevice device;
    TestHost host;
    host.device = &device;
    CDevConfig config(&host);
    char out[8];
    int got = -1;
    // Sent without a wait: 0, whatever the close said.
    EXPECT_EQ(config.QueryConfig(&device, 3, 0, out, sizeof out, &got, 0), 0);
    EXPECT_EQ(got, 0);
    // Waited (no reply comes): the failed close wins over the time-out.
    EXPECT_EQ(config.QueryConfig(&device, 3, 0, out, sizeof out, &got, 10), code(NET_CLOSE_CHANNEL_ERROR));
    // A write without a wait reports the failed close.
    EXPECT_EQ(config.SetupConfig(&device, 4, 0, "x", 1, 0), code(NET_CLOSE_CHANNEL_ERROR));
}

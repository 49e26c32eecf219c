// A channel's colours by name from a binary-protocol device: the answer is
// the channel record only when its colours came from the device's colour
// block; a missing, refused or short block is no colour read, although the
// channel configuration itself reads without it.
#include "netsdk/config/tests/BridgeTestUtil.h"

using namespace bridgetest;

namespace {

constexpr int kColourBlockType = 126;
// The device keeps one colour block (the one-channel read's parameter 7
// is not told apart by the device).
void setColourBlock(talvo::demo::ConfigServices& services, const std::string& block)
{
    for (const int param : {0, 7}) services.setBlock(126, param, block);
}
constexpr std::size_t kColourBlockSize = 16 * 40;

// Channel 1's first colour section: brightness 50, contrast 40.
std::string videoColourBlock()
{
    std::string b(kColourBlockSize, '\x11');
    const char section[14] = {6, 30, 0, 18, 45, 59, 1, 0, 50, 40, 30, 20, 0x05, 7};
    for (int i = 0; i < 14; ++i) b[40 + 8 + static_cast<std::size_t>(i)] = section[i];
    return b;
}

}  // namespace

TEST_F(BinaryBridgeTest, VideoColorIsReadOnlyFromTheColourBlock)
{
    // With the block: the converter's text of the channel record.
    setColourBlock(m_services, videoColourBlock());
    QXDEV_CHANNEL_CFG direct;
    std::memset(&direct, 0, sizeof direct);
    bool colour = false;
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), direct, 1, bridgetest::kWait, &colour), 0);
    ASSERT_TRUE(colour);
    std::string answer;
    ASSERT_EQ(get("VideoColor", 1, answer), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(answer, answerOf(1, hexOf(reinterpret_cast<const char*>(&direct), static_cast<int>(sizeof direct))));

    // Without a usable block the channel configuration still reads, with
    // zero colours, but the colours are not answered.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no block", [&] { setColourBlock(m_services, std::string()); }},
        {"a short block",
         [&] { setColourBlock(m_services, videoColourBlock().substr(0, 100)); }},
        {"a refused read",
         [&] {
             setColourBlock(m_services, videoColourBlock());
             m_services.setReadStatus(kColourBlockType, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        QXDEV_CHANNEL_CFG record;
        std::memset(&record, 0, sizeof record);
        colour = true;
        EXPECT_EQ(m_config->GetDevConfig_ChnCfg(dev(), record, 1, bridgetest::kWait, &colour), 0);
        EXPECT_FALSE(colour);
        const std::size_t mark = m_services.requests().size();
        EXPECT_EQ(get("VideoColor", 1, answer), code(NET_RETURN_DATA_ERROR));
        EXPECT_TRUE(answer.empty());
        bool asked = false;
        for (const auto& q : requestsSince(mark, kRead)) asked = asked || q.type == kColourBlockType;
        EXPECT_TRUE(asked) << "the colour block is asked for";
    }
}

// Snapshot configuration (command 13) against the demo device: the
// switches of block 123 and the snapshot bytes of block 127, untouched
// bytes kept, failures reported, and the client functions with the
// caller's shorter record.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

// Builds block 123 as sixteen records of 16 bytes. Bytes 8 to 11 hold the switch as a
// little-endian word, i % 2, so odd channels are on. The rest is 0xA5, which makes a stray write
// show when whole blocks are compared.
std::string switches()
{
    std::string b(16 * 16, '\xA5');
    for (int i = 0; i < 16; ++i) {
        b[static_cast<std::size_t>(i) * 16 + 8] = static_cast<char>(i % 2);
        b[static_cast<std::size_t>(i) * 16 + 9] = 0;
        b[static_cast<std::size_t>(i) * 16 + 10] = 0;
        b[static_cast<std::size_t>(i) * 16 + 11] = 0;
    }
    return b;
}

// Builds block 127 as four channel records of 180 bytes. The second snapshot stream lies 8 bytes
// after the first, so its size byte is at 124 and its flags at 128.
std::string encode()
{
    std::string b(4 * 180, '\xA5');
    // The snapshot streams' flags bytes hold only their three bits.
    for (std::size_t i = 0; i < 4; ++i) {
        b[i * 180 + 120] = 0x05;
        b[i * 180 + 128] = 0x05;
    }
    // Channel 1: first snapshot stream size 3, control 1, quality 0x84,
    // one picture in 2 seconds, video and audio on; the options.
    const std::size_t c = 180;
    b[c + 116] = 3;
    b[c + 117] = 1;
    // The low seven bits give quality 4 and the top bit gives quality type 1.
    b[c + 118] = static_cast<char>(0x84);
    b[c + 119] = static_cast<char>(0xFE);
    b[c + 120] = 0x03;  // bits 0 and 1 set, bit 2 clear
    // Little-endian: 0x34, 0x12 reads back as 0x1234, and bytes 144 to 147 as 0x04030201.
    b[c + 132] = 0x34;
    b[c + 133] = 0x12;
    b[c + 143] = 7;
    b[c + 144] = 1;
    b[c + 145] = 2;
    b[c + 146] = 3;
    b[c + 147] = 4;
    return b;
}

class SnapshotBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // Both blocks must be in place before a read, because one snapshot record combines a
        // switch from 123 with streams from 127.
        m_services.setBlock(123, 0, switches());
        m_services.setBlock(127, 0, encode());
    }
};

}  // namespace

TEST_F(SnapshotBlocksTest, SwitchesAndStreamsBothWays)
{
    std::vector<QXDEV_SNAP_CFG_EX> s(4);
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), 0);
    EXPECT_EQ(s[0].bSnapEnable, 0);
    EXPECT_EQ(s[1].bSnapEnable, 1);
    const STREAM_ENC_OPT& o = s[1].stSnapEncOpt[0];
    EXPECT_EQ(o.byImageSize, 3);
    EXPECT_EQ(o.byBitRateControl, 1);
    EXPECT_EQ(o.byImageQlty, 4);
    EXPECT_EQ(o.byImageQltyType, 1);
    EXPECT_EQ(o.byFramesPerSec, 0xFE);
    EXPECT_EQ(o.byVideoEnable, 1);
    EXPECT_EQ(o.byAudioEnable, 1);
    EXPECT_EQ(o.bAudioOverlay, 0);
    EXPECT_EQ(s[1].wSnapOption, 0x1234);
    EXPECT_EQ(s[1].bSnapOption, 7);
    EXPECT_EQ(s[1].dwSnapOption, 0x04030201u);
    // Writing back what was read must leave both blocks identical, filler included, so the write
    // has to merge into the device's present bytes.
    ASSERT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), 0);
    EXPECT_EQ(m_services.block(123, 0), switches());
    EXPECT_EQ(m_services.block(127, 0), encode());

    s[2].bSnapEnable = 1;
    s[1].stSnapEncOpt[1].byImageSize = 9;
    ASSERT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), 0);
    std::string want = switches();
    // Each edit lands in one byte: switch 2 at 2 * 16 + 8 = 40, and the second stream's size at
    // 180 + 124 = 304.
    want[2 * 16 + 8] = 1;
    EXPECT_EQ(m_services.block(123, 0), want);
    std::string enc = encode();
    enc[180 + 124] = 9;
    EXPECT_EQ(m_services.block(127, 0), enc);

    // A flags byte is written as its three bits: the device's other bits go.
    enc[180 + 128] = static_cast<char>(0xFA);
    // 0xFA has bit 1 set and bits 0 and 2 clear: audio on, video off. Written back, it becomes
    // 0x02.
    m_services.setBlock(127, 0, enc);
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), 0);
    EXPECT_EQ(s[1].stSnapEncOpt[1].byAudioEnable, 1);
    EXPECT_EQ(s[1].stSnapEncOpt[1].byVideoEnable, 0);
    ASSERT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), 0);
    EXPECT_EQ(m_services.block(127, 0)[180 + 128], 0x02);
    m_services.setBlock(127, 0, encode());

    // Too few records; blocks of the wrong length; failures reported.
    EXPECT_EQ(m_config->GetDevConfig_SnapCfg(dev(), s.data(), 3, 1000), code(NET_ILLEGAL_PARAM));
    m_services.setReadStatus(127, 2);
    // The write reports a read failure too, since it reads the block before changing it.
    EXPECT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), code(0x80000202));
    EXPECT_EQ(m_config->GetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), code(0x80000202));
    m_services.setReadStatus(127, 0);
    m_services.setWriteStatus(123, 2);
    EXPECT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), code(0x8000003A));
    // 700 bytes are not 4 * 180 = 720. The write status of block 123 is still failing here, yet
    // the length error is the result.
    m_services.setBlock(127, 0, std::string(700, '\0'));
    EXPECT_EQ(m_config->SetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
    m_services.setBlock(123, 0, std::string(255, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_SnapCfg(dev(), s.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(SnapshotBlocksTest, ThroughTheClientFunctions)
{
    std::vector<QXDEV_SNAP_CFG> s(4);
    uint32_t returned = 0;
    const uint32_t size = static_cast<uint32_t>(s.size() * sizeof(QXDEV_SNAP_CFG));
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 13, -1, s.data(), size, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_EQ(s[1].dwSize, sizeof(QXDEV_SNAP_CFG));
    EXPECT_EQ(s[1].wSnapOption, 0x1234);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 13, -1, s.data(), size, 1000), 1);
    EXPECT_EQ(m_services.block(123, 0), switches());
    EXPECT_EQ(m_services.block(127, 0), encode()) << "the device's option the record lacks stays";
    s[1].stSnapEncOpt[0].byAudioEnable = 0;
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 13, -1, s.data(), size, 1000), 1);
    EXPECT_EQ(static_cast<unsigned char>(m_services.block(127, 0)[180 + 120]), 0x01);
    // One byte short of four whole records is refused in both directions.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 13, -1, s.data(), size - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 13, -1, s.data(), size - 1, 1000), 0);
}

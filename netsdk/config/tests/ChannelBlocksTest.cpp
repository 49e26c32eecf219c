// The channel blocks of command 3 against the demo device: golden bytes of
// the encoding and colour blocks into the record, untouched bytes across a
// write, per-stream compression, the older blocks of protocol 4 devices and
// the command through the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <vector>

using namespace configtest;

namespace {

constexpr int kEncodeRecord = 180;
constexpr int kColourRecord = 40;

void put16(std::string& b, std::size_t at, uint16_t v)
{
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Channel 1's encoding record with a value in every byte the client reads.
std::string encodeBlock()
{
    std::string b(16 * kEncodeRecord, '\xA5');
    // Every stream's flags byte holds only its three bits.
    for (std::size_t ch = 0; ch < 16; ++ch) {
        for (std::size_t flags : {12, 20, 28, 36, 44, 52, 124, 132}) b[ch * kEncodeRecord + flags] = 0x05;
    }
    const std::size_t c = kEncodeRecord;
    const char mainStream0[8] = {3, 1, static_cast<char>(0x85), 25, 0x05, 50, 0x00, 0x08};
    for (int i = 0; i < 8; ++i) b[c + 8 + static_cast<std::size_t>(i)] = mainStream0[i];
    const char extra1[8] = {2, 0, 60, 15, 0x02, 25, 0x00, 0x02};
    for (int i = 0; i < 8; ++i) b[c + 40 + static_cast<std::size_t>(i)] = extra1[i];
    b[c + 56] = 7;
    b[c + 57] = 1;
    for (int i = 0; i < 4; ++i) put32(b, c + 60 + 4 * static_cast<std::size_t>(i), 100u + static_cast<uint32_t>(i));
    put32(b, c + 76, 0x11223344);
    put32(b, c + 80, 0x55667788);
    for (int i = 0; i < 4; ++i) put16(b, c + 84 + 2 * static_cast<std::size_t>(i), static_cast<uint16_t>(10 * (i + 1)));
    b[c + 92] = 1;
    b[c + 93] = 1;
    put32(b, c + 96, 0xAABBCCDD);
    b[c + 112] = 0;
    b[c + 134] = 9;
    b[c + 135] = 1;
    b[c + 136] = 2;
    b[c + 137] = 3;
    b[c + 138] = 0x16;
    b[c + 139] = 2;
    b[c + 140] = 8;
    b[c + 141] = 9;
    b[c + 142] = 10;
    return b;
}

std::string colourBlock()
{
    std::string b(16 * kColourRecord, '\xA5');
    const std::size_t c = kColourRecord + 8;  // channel 1, section 0
    const char section[14] = {6, 30, 0, 18, 45, 59, 1, 0, 50, 40, 30, 20, static_cast<char>(0x85), 7};
    for (int i = 0; i < 14; ++i) b[c + static_cast<std::size_t>(i)] = section[i];
    b[c + 16 + 12] = 0x20;  // section 1: gain 32, on
    return b;
}

class ChannelBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        m_services.setBlock(127, 0, encodeBlock());
        m_services.setBlock(126, 0, colourBlock());
        m_services.setBlock(126, 7, colourBlock());
    }
};

}  // namespace

TEST_F(ChannelBlocksTest, EncodingAndColourBytesIntoTheRecord)
{
    QXDEV_CHANNEL_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_STREQ(c.szChannelName, "Yard");
    EXPECT_EQ(c.byBlindMask & 2, 2);
    const STREAM_ENC_OPT& m = c.stMainVideoEncOpt[0];
    EXPECT_EQ(m.byImageSize, 3);
    EXPECT_EQ(m.byBitRateControl, 1);
    EXPECT_EQ(m.byImageQlty, 5);
    EXPECT_EQ(m.byImageQltyType, 1);
    EXPECT_EQ(m.byFramesPerSec, 25);
    EXPECT_EQ(m.byVideoEnable, 1);
    EXPECT_EQ(m.byAudioEnable, 0);
    EXPECT_EQ(m.bAudioOverlay, 1);
    EXPECT_EQ(m.bIFrameInterval, 50);
    EXPECT_EQ(m.wLimitStream, 0x0800);
    EXPECT_EQ(m.byEncodeMode, 7);
    EXPECT_EQ(m.wFormatTag, 0x16);
    EXPECT_EQ(m.bH264ProfileRank, 2);
    const STREAM_ENC_OPT& e = c.stAssiVideoEncOpt[1];
    EXPECT_EQ(e.byImageSize, 2);
    EXPECT_EQ(e.byImageQlty, 60);
    EXPECT_EQ(e.byImageQltyType, 0);
    EXPECT_EQ(e.byVideoEnable, 0);
    EXPECT_EQ(e.byAudioEnable, 1);
    EXPECT_EQ(e.wLimitStream, 0x0200);
    EXPECT_EQ(e.byEncodeMode, 7);  // without per-stream compression: byte 56
    EXPECT_EQ(e.wFormatTag, 0x16);
    EXPECT_EQ(c.byBlindEnable, 1);
    EXPECT_EQ(c.stBlindCover[0].rcRect.left, 100);
    EXPECT_EQ(c.stBlindCover[0].rcRect.bottom, 103);
    EXPECT_EQ(c.stTimeOSD.rgbaFrontground, 0x11223344u);
    EXPECT_EQ(c.stTimeOSD.rgbaBackground, 0x55667788u);
    EXPECT_EQ(c.stTimeOSD.rcRect.top, 20);
    EXPECT_EQ(c.stTimeOSD.rcRect.bottom, 40);
    EXPECT_EQ(c.stTimeOSD.bShow, 1);
    EXPECT_EQ(c.stTimeOSD.bExtFuncMask, 1);
    EXPECT_EQ(c.stChannelOSD.rgbaFrontground, 0xAABBCCDDu);
    EXPECT_EQ(c.bVolume, 9);
    EXPECT_EQ(c.bVolumeEnable, 1);
    EXPECT_EQ(c.bNoise, 2);
    EXPECT_EQ(c.bMode, 3);
    const COLOR_SECTION& s = c.stColorCfg[0];
    EXPECT_EQ(s.stSect.iBeginHour, 6);
    EXPECT_EQ(s.stSect.iBeginMin, 30);
    EXPECT_EQ(s.stSect.iEndSec, 59);
    EXPECT_EQ(s.stSect.bEnable, 1);
    EXPECT_EQ(s.byBrightness, 50);
    EXPECT_EQ(s.byHue, 20);
    EXPECT_EQ(s.byGainEn, 0);  // 0x85: gain 5, off
    EXPECT_EQ(s.byGain, 5);
    EXPECT_EQ(s.byGamma, 7);
    EXPECT_EQ(c.stColorCfg[1].byGainEn, 1);
    EXPECT_EQ(c.stColorCfg[1].byGain, 32);

    // With per-stream compression the extra streams take bytes 140-142.
    m_services.setSystemInfo(26, "ENCODE OPTION:1:AssiCompression");
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    EXPECT_EQ(c.stMainVideoEncOpt[2].byEncodeMode, 7);
    EXPECT_EQ(c.stAssiVideoEncOpt[0].byEncodeMode, 8);
    EXPECT_EQ(c.stAssiVideoEncOpt[2].byEncodeMode, 10);

    // The ability is asked once a channel's block 127 is there, and for
    // each channel a write changes.
    std::size_t asked = m_services.systemInfoQueries(26);
    m_services.setReadStatus(127, 2);
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    EXPECT_EQ(m_services.systemInfoQueries(26), asked);
    m_services.setReadStatus(127, 0);
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    EXPECT_EQ(m_services.systemInfoQueries(26), asked + 1);
    std::vector<QXDEV_CHANNEL_CFG> all(4, c);
    asked = m_services.systemInfoQueries(26);
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), all.data(), -1, 1000), 0);
    EXPECT_EQ(m_services.systemInfoQueries(26), asked + 4);

    // Channels beyond the device's are refused before anything is sent.
    EXPECT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 4, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(ChannelBlocksTest, WritingBackUnchangedKeepsEveryByteAndChangesOnlyTheRows)
{
    QXDEV_CHANNEL_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(m_services.block(127, 0), encodeBlock());
    EXPECT_EQ(m_services.block(126, 0), colourBlock());

    // Changing members changes their bytes only; byte 56 follows main
    // stream 0, and a gain turned off sets bit 7.
    c.stMainVideoEncOpt[0].byImageQlty = 3;
    c.stMainVideoEncOpt[0].byAudioEnable = 1;
    c.stMainVideoEncOpt[0].byEncodeMode = 4;
    c.stAssiVideoEncOpt[1].byEncodeMode = 99;  // not carried without per-stream compression
    c.stTimeOSD.rcRect.right = 640;
    c.stColorCfg[1].byGainEn = 0;
    c.stColorCfg[1].byGain = 9;
    c.bMode = 77;  // read only
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), 0);
    std::string expected = encodeBlock();
    expected[kEncodeRecord + 10] = static_cast<char>(0x83);
    expected[kEncodeRecord + 12] = 0x07;
    expected[kEncodeRecord + 56] = 4;
    put16(expected, kEncodeRecord + 84 + 4, 640);
    EXPECT_EQ(m_services.block(127, 0), expected);
    std::string colour = colourBlock();
    colour[kColourRecord + 8 + 16 + 12] = static_cast<char>(0x89);
    EXPECT_EQ(m_services.block(126, 0), colour);

    // An empty name keeps the device's; a name of 32 characters goes as 32
    // bytes.
    c.szChannelName[0] = '\0';
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(m_services.namesWritten().substr(32, 4), "Yard");
    std::memset(c.szChannelName, 'N', sizeof c.szChannelName);
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(m_services.namesWritten().substr(32, 38), std::string(32, 'N') + "Garage");

    // A flags byte is written as its three bits: the device's other bits go.
    std::string flagged = m_services.block(127, 0);
    flagged[kEncodeRecord + 12] = static_cast<char>(0xFA);
    m_services.setBlock(127, 0, flagged);
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 1, 1000), 0);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byAudioEnable, 1);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byVideoEnable, 0);
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(m_services.block(127, 0)[kEncodeRecord + 12], 0x02);

    // A failed block write is reported.
    m_services.setWriteStatus(126, 2);
    EXPECT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 1, 1000), code(0x8000003A));
}

TEST_F(ChannelBlocksTest, ThroughTheClientFunctions)
{
    // All channels: four records; set unchanged keeps the device's bytes.
    std::vector<QXDEV_CHANNEL_CFG> all(4);
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 3, -1, all.data(), 4 * sizeof(QXDEV_CHANNEL_CFG), &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, 4 * sizeof(QXDEV_CHANNEL_CFG));
    EXPECT_STREQ(all[3].szChannelName, "Hall");
    EXPECT_EQ(all[1].stMainVideoEncOpt[0].byImageSize, 3);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 3, -1, all.data(), 4 * sizeof(QXDEV_CHANNEL_CFG), 1000), 1);
    EXPECT_EQ(m_services.block(127, 0), encodeBlock());
    EXPECT_EQ(m_services.block(126, 0), colourBlock());

    // One channel; a buffer short of a record, a channel past the device's.
    QXDEV_CHANNEL_CFG one{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 3, 1, &one, sizeof one, &returned, 1000), 1);
    EXPECT_EQ(returned, sizeof one);
    EXPECT_EQ(one.bVolume, 9);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 3, 1, &one, sizeof one - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 3, 4, &one, sizeof one, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

namespace {

class OldChannelBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        auto o = deviceOptions();
        o.protocolVersion = 4;
        start(o);
    }
};

}  // namespace

TEST_F(OldChannelBlocksTest, ProtocolFourDevicesUseTheOlderBlocks)
{
    std::string b4(16 * 36, '\0');
    std::string b128(16 * 120, '\xA5');
    const std::size_t c4 = 36 * 2;
    b4[c4 + 8] = 6;                              // image size
    b4[c4 + 11] = static_cast<char>(0xC4);       // quality 0x44, the top bit not a type here
    b4[c4 + 17] = 5;                             // audio: read as on
    b4[c4 + 18] = static_cast<char>(0x8A);       // gain 10, off
    m_services.setBlock(4, 0, b4);
    QXDEV_CHANNEL_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 2, 1000), 0);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byImageSize, 6);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byImageQlty, 0x44);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byImageQltyType, 0);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byAudioEnable, 1);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byVideoEnable, 1);
    EXPECT_EQ(c.stColorCfg[0].byGain, 10);
    EXPECT_EQ(c.stColorCfg[0].byGainEn, 0);

    // Block 128 is read too once it has its length; a write puts both back.
    const std::size_t c128 = 120 * 2;
    b128[c128 + 36] = 1;   // time title shown
    b128[c128 + 39] = 0;   // main stream 0 off
    put16(b128, c128 + 40, 12);
    m_services.setBlock(128, 0, b128);
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), c, 2, 1000), 0);
    EXPECT_EQ(c.stTimeOSD.bShow, 1);
    EXPECT_EQ(c.stTimeOSD.rcRect.left, 12);
    EXPECT_EQ(c.stMainVideoEncOpt[0].byVideoEnable, 0);
    c.stColorCfg[0].byGainEn = 1;
    c.stColorCfg[0].byGain = 10;
    ASSERT_EQ(m_config->SetDevConfig_ChnCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(static_cast<unsigned char>(m_services.block(4, 0)[c4 + 18]), 0x0A);
    EXPECT_EQ(static_cast<unsigned char>(m_services.block(128, 0)[c128 + 18]), 0x0A);
    EXPECT_EQ(m_services.block(128, 0).substr(c128 + 56), b128.substr(c128 + 56));
}

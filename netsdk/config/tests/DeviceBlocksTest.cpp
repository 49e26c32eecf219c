// The device-wide configuration blocks between their bytes and their
// records: the layout codec on its own, then commands 1, 4, 10, 11, 18 and
// 19 against the demo device's block images, directly and through
// CLIENT_GetDevConfig / CLIENT_SetDevConfig.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <array>
#include <vector>

using namespace configtest;
using devconfig::Conv;
using devconfig::FieldRow;

namespace {

// Takes an explicit length, so blocks with zero bytes inside are compared in full and not cut at
// the first zero.
std::string bytesOf(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// A record whose fields the compiler may pad. The rows below name the place in the block and the
// offset in the record separately, so padding does not shift the block's layout.
struct Sample {
    uint8_t a;
    uint16_t b;
    uint32_t c;
    uint8_t code;
    char text[8];
};

// Each row gives the block offset, the width in bytes, the record offset and the conversion. Bytes
// 0, 14 and 15 of a 16-byte block have no row.
constexpr FieldRow kSampleRows[] = {
    {1, 1, offsetof(Sample, a), Conv::UInt},  {2, 2, offsetof(Sample, b), Conv::UInt},
    {4, 4, offsetof(Sample, c), Conv::UInt},  {8, 1, offsetof(Sample, code), Conv::Low7},
    {9, 5, offsetof(Sample, text), Conv::Text},
};

}  // namespace

TEST(LayoutCodec, GoldenRowsBothWaysAndUntouchedBytes)
{
    // Numbers are stored low byte first, so 34 12 reads as 0x1234. Byte 8 is 0xC5, and without its
    // top bit it gives 0x45. The 0xEE bytes belong to no row.
    const unsigned char golden[16] = {0xEE, 0x7A, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xC5,
                                      'a',  'b',  'c',  'd',  'e',  0xEE, 0xEE};
    Sample s{};
    devconfig::DecodeFields(kSampleRows, golden, &s);
    EXPECT_EQ(s.a, 0x7A);
    EXPECT_EQ(s.b, 0x1234);
    EXPECT_EQ(s.c, 0x12345678u);
    EXPECT_EQ(s.code, 0x45);  // the eighth bit is not the code's
    EXPECT_STREQ(s.text, "abcde");

    // Writing changes only the rows' bytes; text is cut to width - 1 and
    // terminated, the code's eighth bit written as 0.
    std::array<unsigned char, 16> block;
    // The fill pattern makes bytes without a row visible: they must still be 0xA5 after encoding.
    // Reading takes all five letters, but writing keeps four and a zero, so "abcde" does not
    // survive a round trip.
    block.fill(0xA5);
    s.code = 0xFF;
    devconfig::EncodeFields(kSampleRows, &s, block);
    const unsigned char expected[16] = {0xA5, 0x7A, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x7F,
                                        'a',  'b',  'c',  'd',  0,    0xA5, 0xA5};
    EXPECT_EQ(bytesOf(block.data(), 16), bytesOf(expected, 16));

    // A block shorter than the rows: the rows past its end are left out.
    Sample t{};
    // Six bytes cover field b at 2 to 3 but just half of c at 4 to 7. Such a row is skipped whole,
    // so the 99 stays and no half-read number appears.
    t.c = 99;
    devconfig::DecodeFields(kSampleRows, std::span<const unsigned char>(golden, 6), &t);
    EXPECT_EQ(t.b, 0x1234);
    EXPECT_EQ(t.c, 99u);
}

// Loads the demo device's block images before each test, so a test replaces just the blocks it is
// about. The video standards text goes through the host and not through a block.
class DeviceBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installDeviceBlockImages(*m_dev, m_services);
        m_host.recordGeneral = talvo::demo::kDemoVideoStandards;
    }
};

TEST_F(DeviceBlocksTest, DeviceAttributesFromEveryTheirSource)
{
    std::string attr(32, '\0');
    // The first two bytes become the high and low half of the version: 2 and 8 give 0x20008.
    attr[0] = 2;
    attr[1] = 8;
    attr[2] = 4;   // video inputs
    attr[3] = 2;   // audio inputs
    attr[4] = 6;   // alarm inputs
    attr[5] = 3;   // alarm outputs
    attr[9] = 1;   // serial ports
    attr[11] = 9;  // matrix outputs
    // The year is stored low byte first: 0xEA and 0x07 make 0x07EA, which is 2026. Month and day
    // follow, and the build date packs them as year, month and day from the top down.
    attr[12] = static_cast<char>(0xEA);  // 2026
    attr[13] = 0x07;
    attr[14] = 12;
    attr[15] = 13;
    attr[18] = 0x44;
    // The lowest and highest byte of a four-byte number at 18 to 21. With zeros between them it
    // reads as 0x11000044.
    attr[21] = 0x11;
    attr[25] = 5;   // decode channels
    attr[26] = 1;   // talk in
    attr[27] = 2;   // talk out
    attr[28] = 1;   // VGA
    m_services.setSystemInfo(1, attr);
    // An empty version text leaves the version from the attribute bytes in force.
    m_services.setSystemInfo(8, "");
    QXDEV_SYSTEM_ATTR_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), c, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.stVersion.dwSoftwareVersion, 0x20008u);  // no version text
    EXPECT_EQ(c.stVersion.dwSoftwareBuildDate, (2026u << 16) | (12u << 8) | 13u);
    EXPECT_EQ(c.stVersion.dwWebVersion, 0x11000044u);
    EXPECT_EQ(c.byVideoCaptureNum, 4);
    EXPECT_EQ(c.byAudioCaptureNum, 2);
    EXPECT_EQ(c.byAlarmInNum, 6);
    EXPECT_EQ(c.byAlarmOutNum, 3);
    EXPECT_EQ(c.byComIONum, 1);
    EXPECT_EQ(c.byMatrixOutNum, 9);
    EXPECT_EQ(c.byDecodeChanNum, 5);
    EXPECT_EQ(c.byTalkInChanNum, 1);
    EXPECT_EQ(c.byTalkOutChanNum, 2);
    EXPECT_EQ(c.byVgaIONum, 1);
    EXPECT_STREQ(c.szDevSerialNo, "DEMO0000SN0001");
    EXPECT_STREQ(c.szDevType, "DEMO-NVR");
    EXPECT_EQ(c.wDevNo, 0x0102);
    EXPECT_EQ(c.byLanguage, 1);
    EXPECT_EQ(c.byOverWrite, 1);
    EXPECT_EQ(c.byRecordLen, 60);
    EXPECT_EQ(c.byDateFormat, 2);
    EXPECT_EQ(c.byDateSprtr, 1);
    EXPECT_EQ(c.byTimeFmt, 0);
    EXPECT_EQ(c.stDspEncodeCap.dwEncodeModeMask, 0x0Fu);
    EXPECT_EQ(c.stDspEncodeCap.dwImageSizeMask, 0x1FFu);
    EXPECT_EQ(c.stDspEncodeCap.dwStreamCap, 3u);
    EXPECT_EQ(c.stDspEncodeCap.dwImageSizeMask_Assi[0], 0x40u);
    EXPECT_EQ(c.stDspEncodeCap.dwMaxEncodePower, 0x1000u);
    EXPECT_EQ(c.stDspEncodeCap.wMaxSupportChannel, 4);
    EXPECT_EQ(c.stDspEncodeCap.wChannelMaxSetSync, 2);
    EXPECT_EQ(c.stDspEncodeCap.dwVideoStandardMask, 3u);

    // The version text replaces the attribute's version; a short stream
    // ability block and a missing encode-power block give their defaults.
    m_services.setSystemInfo(8, "3.210");
    // These two blocks are optional for the read. Because c still holds the earlier values, such
    // as 3 and 0x1000, the checks prove that the defaults are written over them.
    m_services.setBlock(210, 1, std::string(8, '\x07'));
    m_services.setBlock(16, 0, std::string(7, '\0'));
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), c, 1000), 0);
    EXPECT_EQ(c.stVersion.dwSoftwareVersion, 0x300D2u);
    EXPECT_EQ(c.stDspEncodeCap.dwStreamCap, 1u);
    EXPECT_EQ(c.stDspEncodeCap.dwImageSizeMask_Assi[0], 0u);
    EXPECT_EQ(c.stDspEncodeCap.dwMaxEncodePower, 0xFFFFFFFFu);
    EXPECT_EQ(c.stDspEncodeCap.wMaxSupportChannel, 1);

    // A general block of the wrong length fails the read.
    m_services.setBlock(0, 0, std::string(21, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_DevCfg(dev(), c, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(DeviceBlocksTest, VideoStandardTexts)
{
    // PAL is bit 1 and NTSC is bit 2, in either letter case. Whenever the text has no usable
    // value, or names an unknown standard beside a known one, the result is 3, both standards. The
    // read itself still succeeds.
    const struct {
        const char* text;
        uint32_t mask;
    } cases[] = {
        {"SupportItem:PAL\r\nSupportItem:NTSC\r\n", 3},
        {"SupportItem:pal\r\n", 1},
        // A value ends at "\r\n": without one there is no value.
        {"SupportItem:NTSC", 3},
        {"SupportItem:NTSC\r\nSupportItem:PAL", 2},
        {"Other:PAL\r\n", 3},
        {"SupportItem:PAL\r\nSupportItem:SECAM\r\n", 3},
        {"", 3},
    };
    for (const auto& c : cases) {
        m_host.recordGeneral = c.text;
        QXDEV_SYSTEM_ATTR_CFG cfg{};
        ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), cfg, 1000), 0);
        EXPECT_EQ(cfg.stDspEncodeCap.dwVideoStandardMask, c.mask) << c.text;
    }
}

TEST_F(DeviceBlocksTest, AttributeWriteChangesOnlyTheGeneralBytes)
{
    // The pattern shows which bytes a write leaves alone. The block is read first and changed in
    // place, so byte 14 and those outside the listed positions keep 0xA5.
    m_services.setBlock(0, 0, std::string(22, '\xA5'));
    QXDEV_SYSTEM_ATTR_CFG c{};
    c.wDevNo = 0x0304;
    c.byVideoStandard = 1;
    c.byLanguage = 2;
    c.byOverWrite = 0;
    c.byRecordLen = 30;
    c.byDateFormat = 1;
    c.byDateSprtr = 2;
    c.byTimeFmt = 1;
    c.byDSTEnable = 1;
    c.byAlarmInNum = 77;  // not written
    ASSERT_EQ(m_config->SetDevConfig_DevCfg(dev(), &c, 1000), 0);
    std::string expected(22, '\xA5');
    // Pairs of position and new value. 0x0304 is written low byte first, as 4 and then 3.
    const unsigned char set[][2] = {{8, 4}, {9, 3}, {10, 1}, {11, 2}, {12, 0}, {13, 30},
                                    {15, 1}, {16, 2}, {17, 1}, {18, 1}};
    for (const auto& s : set) expected[s[0]] = static_cast<char>(s[1]);
    EXPECT_EQ(m_services.block(0, 0), expected);
    EXPECT_EQ(m_config->SetDevConfig_DevCfg(dev(), nullptr, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(DeviceBlocksTest, PreviewAndMaintenanceBlocks)
{
    QXDEV_PREVIEW_CFG p{};
    // 0x85 without its top bit is 5. The 0x11 bytes after it show below that a write does not keep
    // what the block held before.
    m_services.setBlock(12, 0, std::string(1, '\x85') + std::string(31, '\x11'));
    ASSERT_EQ(m_config->GetDevConfig_PreviewCfg(dev(), p, 1000), 0);
    EXPECT_EQ(p.dwSize, sizeof p);
    EXPECT_EQ(p.byPreviewCode, 5);
    // The block is written whole: only the code, its eighth bit clear.
    p.byPreviewCode = 0x86;
    ASSERT_EQ(m_config->SetDevConfig_PreviewCfg(dev(), &p, 1000), 0);
    EXPECT_EQ(m_services.block(12, 0), std::string(1, '\x06') + std::string(31, '\0'));
    EXPECT_EQ(m_config->SetDevConfig_PreviewCfg(dev(), nullptr, 1000), code(NET_INVALID_HANDLE));

    QXDEV_AUTOMT_CFG m{};
    // Unlike the general block, this one is rebuilt from zeros: after the write the 0xA5 bytes are
    // gone except where the three fields at 8, 9 and 10 go.
    m_services.setBlock(18, 0, std::string(24, '\xA5'));
    ASSERT_EQ(m_config->GetDevConfig_AutoMtCfg(dev(), m, 1000), 0);
    EXPECT_EQ(m.byAutoRebootDay, 0xA5);
    m.byAutoRebootDay = 2;
    m.byAutoRebootTime = 4;
    m.byFileHoldTime = 9;
    ASSERT_EQ(m_config->SetDevConfig_AutoMtCfg(dev(), &m, 1000), 0);
    std::string expected(24, '\0');
    expected[8] = 2;
    expected[9] = 4;
    expected[10] = 9;
    EXPECT_EQ(m_services.block(18, 0), expected);
    m_services.setBlock(18, 0, std::string(23, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_AutoMtCfg(dev(), m, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(DeviceBlocksTest, VideoMatrixTexts)
{
    QXDEV_VIDEO_MATRIX_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_VdMtrxCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(c.nMatrixCount, 2);
    EXPECT_EQ(c.stMatrix[0].nValueA, 5);
    EXPECT_EQ(c.stMatrix[0].bEnable, 1);
    EXPECT_EQ(c.stMatrix[0].nValueB, 7);
    EXPECT_EQ(c.stMatrix[1].nValueA, 6);
    EXPECT_EQ(c.stMatrix[1].bEnable, 0);
    EXPECT_EQ(c.stMatrix[1].nValueB, 8);

    // Seventeen entries, and an empty entry after those read.
    std::string seventeen = "0::1::1::1";
    // The structure has room for sixteen records. One more makes the read fail with a count of 0,
    // so no partial list is reported.
    for (int i = 1; i < 17; ++i) seventeen += "&&" + std::to_string(i) + "::1::1::1";
    m_services.setBlock(30, 1, seventeen);
    EXPECT_EQ(m_config->GetDevConfig_VdMtrxCfg(dev(), &c, 1000), -1);
    EXPECT_EQ(c.nMatrixCount, 0);
    // The trailing separator starts an empty second entry, which fails the read. The first entry
    // has already been stored by then, so the record must not be taken as unchanged after a
    // failure.
    m_services.setBlock(30, 1, "0::3::1::4&&");
    EXPECT_EQ(m_config->GetDevConfig_VdMtrxCfg(dev(), &c, 1000), -1);
    EXPECT_EQ(c.stMatrix[0].nValueA, 3);
    m_services.setBlock(30, 1, "");
    EXPECT_EQ(m_config->GetDevConfig_VdMtrxCfg(dev(), &c, 1000), code(NET_RETURN_DATA_ERROR));

    // Writing: positions from 0, no separator after the last entry.
    QXDEV_VIDEO_MATRIX_CFG w{};
    w.nMatrixCount = 2;
    // The text order is position, nValueA, bEnable, nValueB, which differs from the order of the
    // initializer: {1, 20, 10} is written as 0::10::1::20.
    w.stMatrix[0] = {1, 20, 10, {}};
    w.stMatrix[1] = {0, -4, 3, {}};
    ASSERT_EQ(m_config->SetDevConfig_VdMtrxCfg(dev(), &w, 1000), 0);
    EXPECT_EQ(m_services.block(30, 1), "0::10::1::20&&1::3::0::-4");
    // More records than the structure holds are refused; none is nothing.
    const auto writes = m_services.writes();
    w.nMatrixCount = 17;
    EXPECT_EQ(m_config->SetDevConfig_VdMtrxCfg(dev(), &w, 1000), code(NET_ILLEGAL_PARAM));
    // Neither 17 nor 0 records may reach the device, but they report different errors: an illegal
    // parameter for too many, and -1 for nothing to write.
    w.nMatrixCount = 0;
    EXPECT_EQ(m_config->SetDevConfig_VdMtrxCfg(dev(), &w, 1000), -1);
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(DeviceBlocksTest, StrategyTexts)
{
    QXDEV_TRANSFER_STRATEGY_CFG t{};
    ASSERT_EQ(m_config->GetDevConfig_TransStrategyCfg(dev(), t, 1000), 0);
    EXPECT_EQ(t.byEnable, 1);
    EXPECT_EQ(t.nStrategy, 1);
    m_services.setBlock(133, 0, "0::auto");
    ASSERT_EQ(m_config->GetDevConfig_TransStrategyCfg(dev(), t, 1000), 0);
    EXPECT_EQ(t.nStrategy, 2);
    // An unknown strategy name is not an error and reads as 0. In the other direction the unknown
    // number 5 is written as ImgQlty-First.
    m_services.setBlock(133, 0, "1::Sideways");
    ASSERT_EQ(m_config->GetDevConfig_TransStrategyCfg(dev(), t, 1000), 0);
    EXPECT_EQ(t.nStrategy, 0);
    m_services.setBlock(133, 0, "");
    EXPECT_EQ(m_config->GetDevConfig_TransStrategyCfg(dev(), t, 1000), code(NET_RETURN_DATA_ERROR));
    t.byEnable = 1;
    t.nStrategy = 5;
    ASSERT_EQ(m_config->SetDevConfig_TransStrategyCfg(dev(), &t, 1000), 0);
    EXPECT_EQ(m_services.block(133, 0), "1::ImgQlty-First");

    QXDEV_DOWNLOAD_STRATEGY_CFG d{};
    // The download strategy takes just the leading flag and ignores what follows. Writing sends
    // the flag alone, without a separator.
    m_services.setBlock(42, 0, "1::whatever");
    ASSERT_EQ(m_config->GetDevConfig_DownloadStrategyCfg(dev(), d, 1000), 0);
    EXPECT_EQ(d.byEnable, 1);
    m_services.setBlock(42, 0, std::string(32, '1'));
    EXPECT_EQ(m_config->GetDevConfig_DownloadStrategyCfg(dev(), d, 1000), -1);
    d.byEnable = 0;
    ASSERT_EQ(m_config->SetDevConfig_DownloadStrategyCfg(dev(), &d, 1000), 0);
    EXPECT_EQ(m_services.block(42, 0), "0");
}

TEST_F(DeviceBlocksTest, ClientGetAndSetUnchangedKeepTheDevicesBytes)
{
    // Each row ties a command to its record size and to the type and parameter of the block that
    // holds its data on the device.
    const struct {
        uint32_t command;
        uint32_t size;
        int type;
        int param;
    } rows[] = {
        {1, sizeof(QXDEV_SYSTEM_ATTR_CFG), 0, 0},        {4, sizeof(QXDEV_PREVIEW_CFG), 12, 0},
        {10, sizeof(QXDEV_AUTOMT_CFG), 18, 0},           {11, sizeof(QXDEV_VIDEO_MATRIX_CFG), 30, 1},
        {18, sizeof(QXDEV_TRANSFER_STRATEGY_CFG), 133, 0}, {19, sizeof(QXDEV_DOWNLOAD_STRATEGY_CFG), 42, 0},
    };
    for (const auto& r : rows) {
        const std::string before = m_services.block(r.type, r.param);
        // Eight bytes more than needed, so the returned length can be told apart from the buffer
        // length: it must be the size of the record.
        std::vector<char> buf(r.size + 8, 'x');
        uint32_t returned = 0;
        ASSERT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), static_cast<uint32_t>(buf.size()),
                                      &returned, 1000),
                  1)
            << r.command << " " << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(returned, r.size) << r.command;
        // A buffer one byte short of the record is refused.
        EXPECT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size - 1, &returned, 1000), 0);
        ASSERT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size, &returned, 1000), 1);
        const std::size_t writes = m_services.writes();
        ASSERT_EQ(CLIENT_SetDevConfig(m_login, r.command, 0, buf.data(), r.size, 1000), 1)
            << r.command << " " << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(m_services.writes(), writes + 1) << r.command;
        // Commands 4 and 10 write their blocks whole with zeros outside their fields. Equality
        // here therefore also relies on demo images that have zeros in those places.
        EXPECT_EQ(m_services.block(r.type, r.param), before) << r.command;
    }
    // The device's video standards come from its text answer.
    QXDEV_SYSTEM_ATTR_CFG a{};
    uint32_t returned = 0;
    // Replaces the device's own answer, so the standard travels through the real text request and
    // not through m_host. NTSC alone gives 2.
    m_dev->setTextRequest("Talvo.Device.VideoOut.General",
                          [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId, const std::string& request,
                             const talvo::demo::Packet&) {
                              return talvo::demo::videoStandardsAnswer(request, "SupportItem:NTSC\r\n");
                          });
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 1, 0, &a, sizeof a, &returned, 1000), 1);
    EXPECT_EQ(a.stDspEncodeCap.dwVideoStandardMask, 2u);
}

// Alarm linkage between the device's linkage record and the API linkage,
// and the device fault alarms (storage, network disconnection, address
// collision) through the client functions against the demo device.
#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/testsupport/TestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace configtest;

namespace {

constexpr int kWait = 1000;


// A linkage record with every word it carries set, and bytes it does not
// carry marked.
std::string linkage()
{
    std::string h(alarmcfg::kLinkageSize, '\0');
    put32(h, 0, 0x5);           // record channels 0 and 2
    put32(h, 4, 11);            // record latch
    put32(h, 8, 0x2);           // tour
    put32(h, 12, 0x8);          // snapshot
    put32(h, 16, 0xFFFFFFFF);   // alarm outputs
    put32(h, 20, 22);
    put32(h, 24, 1);            // PTZ link 0: preset 7
    put32(h, 28, 7);
    put32(h, 152, 1);           // record switch
    put32(h, 196, 0xDEADBEEF);  // not carried
    put32(h, 212, 33);
    put32(h, 216, 1);
    put32(h, 220, 0x3);         // second alarm outputs
    h[227] = 0x5A;              // not carried
    h[232] = 1;
    h[240] = 0x6B;              // not carried
    return h;
}

}  // namespace

TEST(AlarmLinkage, ActionSwitchesAndTheirFlagBits)
{
    std::string h(alarmcfg::kLinkageSize, '\0');
    for (int i = 0; i < 11; ++i) put32(h, 152 + static_cast<std::size_t>(i) * 4, 1);
    EXPECT_EQ(alarmcfg::PackActions(reinterpret_cast<const unsigned char*>(h.data())), 2047u);
    alarmcfg::UnpackActions(0x401, reinterpret_cast<unsigned char*>(h.data()));
    for (int i = 0; i < 11; ++i) {
        const std::size_t at = 152 + static_cast<std::size_t>(i) * 4;
        EXPECT_EQ(get32(h, at), (at == 160 || at == 180) ? 1u : 0u) << at;
    }
}

TEST(AlarmLinkage, BoundsOfChannelsAndOutputsBothWays)
{
    const std::string h = linkage();
    QX_MSG_HANDLE_EX api{};
    alarmcfg::LinkFromDevice(reinterpret_cast<const unsigned char*>(h.data()), api, {4, 4});
    EXPECT_EQ(api.dwActionMask, 2047u);
    EXPECT_EQ(api.dwActionFlag, static_cast<uint32_t>(QX_ALARM_ACTION_RECORD));
    EXPECT_EQ(std::vector<uint8_t>(api.byRecord, api.byRecord + 5), (std::vector<uint8_t>{1, 0, 1, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(api.byAlarmOut, api.byAlarmOut + 6), (std::vector<uint8_t>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(api.bySnapshot[3], 1);
    EXPECT_EQ(api.byTour[1], 1);
    EXPECT_EQ(api.byAlarmOutEx[1], 1);
    EXPECT_EQ(api.stPtzLink[0].nType, 1u);
    EXPECT_EQ(api.stPtzLink[0].nValue, 7u);
    EXPECT_EQ(api.dwRecordLatch, 11u);
    EXPECT_EQ(api.dwAlarmOutLatch, 22u);
    EXPECT_EQ(api.dwDejitter, 33u);
    EXPECT_EQ(api.bMessageEnable, 1);
    EXPECT_EQ(api.byMailAttachType, 1);
    // Back again: the same bytes, the outputs past the device's count cleared.
    std::string back = h;
    std::memset(api.byAlarmOut, 1, sizeof api.byAlarmOut);
    alarmcfg::LinkToDevice(api, reinterpret_cast<unsigned char*>(back.data()), {4, 4});
    std::string expected = h;
    put32(expected, 16, 0xF);
    EXPECT_EQ(back, expected);
    // The 16-channel linkage with 20 channels fills 16.
    std::string wide = h;
    put32(wide, 0, 0xFFFFF);
    QX_MSG_HANDLE_16 small{};
    alarmcfg::LinkFromDevice(reinterpret_cast<const unsigned char*>(wide.data()), small, {16, 16});
    EXPECT_EQ(std::vector<uint8_t>(small.byRecord, small.byRecord + 16), std::vector<uint8_t>(16, 1));
}

class AlarmConfigTest : public ConfigTest {
protected:
    int get(uint32_t command, void* out, uint32_t size)
    {
        uint32_t returned = 0;
        if (!CLIENT_GetDevConfig(m_login, command, 0, out, size, &returned, kWait))
            return static_cast<int>(CLIENT_GetLastError());
        return returned == size ? 0 : -1;
    }
    int set(uint32_t command, void* in, uint32_t size)
    {
        return CLIENT_SetDevConfig(m_login, command, 0, in, size, kWait) ? 0 : static_cast<int>(CLIENT_GetLastError());
    }
    int outputs() { return std::min(32, dev()->alarmoutputcount(dev())); }
};

TEST_F(AlarmConfigTest, NetworkDisconnectionKeepsWhatTheRecordDoesNotCarry)
{
    std::string record(252, '\0');
    record[0] = 1;
    record.replace(4, 248, linkage());
    m_services.setBlock(259, 0, record);
    QX_NETBROKEN_ALARM_CFG_EX cfg{};
    ASSERT_EQ(get(63, &cfg, sizeof cfg), 0);
    EXPECT_EQ(cfg.byEnable, 1);
    EXPECT_EQ(cfg.stHandle.byRecord[2], 1);
    EXPECT_EQ(cfg.stHandle.byAlarmOutEx[0], outputs() > 0 ? 1 : 0);
    // Unchanged, the record goes back as the device holds it (the second
    // alarm outputs included).
    std::string expected = record;
    if (outputs() < 32) put32(expected, 4 + 16, outputs() == 0 ? 0 : (1u << outputs()) - 1);
    if (outputs() < 2) put32(expected, 4 + 220, outputs() == 0 ? 0 : 1);
    ASSERT_EQ(set(63, &cfg, sizeof cfg), 0);
    EXPECT_EQ(m_services.block(259, 0), expected);
    cfg.byEnable = 0;
    cfg.stHandle.dwActionFlag = QX_ALARM_ACTION_SNAPSHOT;
    ASSERT_EQ(set(63, &cfg, sizeof cfg), 0);
    const std::string after = m_services.block(259, 0);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(get32(after, 4 + 152), 0u);
    EXPECT_EQ(get32(after, 4 + 160), 1u);
    EXPECT_EQ(get32(after, 4 + 196), 0xDEADBEEFu);
    // A record of another length.
    m_services.setBlock(259, 0, record.substr(0, 251));
    EXPECT_EQ(get(63, &cfg, sizeof cfg), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(set(63, &cfg, sizeof cfg), code(NET_RETURN_DATA_ERROR));
}

TEST_F(AlarmConfigTest, AddressCollisionsUseTheSixteenChannelLinkage)
{
    for (const auto& [command, type] : {std::pair<uint32_t, int>{55, 266}, std::pair<uint32_t, int>{75, 268}}) {
        std::string record(252, '\0');
        record[0] = 1;
        record.replace(4, 248, linkage());
        m_services.setBlock(type, 0, record);
        __ALARM_IP_COLLISION_CFG cfg{};
        ASSERT_EQ(get(command, &cfg, sizeof cfg), 0) << command;
        EXPECT_EQ(cfg.byEnable, 1);
        EXPECT_EQ(cfg.stHandle.stPtzLink[0].nValue, 7u);
        cfg.byEnable = 0;
        ASSERT_EQ(set(command, &cfg, sizeof cfg), 0);
        const std::string after = m_services.block(type, 0);
        EXPECT_EQ(after[0], 0);
        EXPECT_EQ(after.substr(4 + 196, 4), record.substr(4 + 196, 4));
        EXPECT_EQ(after.substr(4 + 236), record.substr(4 + 236));
    }
}

TEST_F(AlarmConfigTest, StorageAlarmsInFourRecords)
{
    std::string low(256, '\0'), none(252, '\0'), failure(252, '\0'), param(256, '\x77');
    low[0] = 1;
    low[4] = 15;  // lower limit
    low.replace(8, 248, linkage());
    none.replace(4, 248, linkage());
    failure[0] = 1;
    failure.replace(4, 248, linkage());
    param[4] = 3;
    param[5] = param[6] = param[7] = 0;
    m_services.setBlock(258, 0, low);
    m_services.setBlock(256, 0, none);
    m_services.setBlock(257, 0, failure);
    m_services.setBlock(263, 0, param);
    auto cfg = std::make_unique<QX_DISK_ALARM_CFG_EX>();
    ASSERT_EQ(get(62, cfg.get(), sizeof *cfg), 0);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_LOW_SPACE].byAlarmEn, 1);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_LOW_SPACE].byValue, 15);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_NOT_EXIST].byAlarmEn, 0);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_FAILURE].byAlarmEn, 1);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_FAILURE].byValue, 3);
    EXPECT_EQ(cfg->stDiskItem[QX_DISK_LOW_SPACE].stHandle.dwActionFlag, static_cast<uint32_t>(QX_ALARM_ACTION_RECORD));
    // One changed member changes only its bytes.
    cfg->stDiskItem[QX_DISK_FAILURE].byValue = 4;
    cfg->stDiskItem[QX_DISK_LOW_SPACE].byValue = 20;
    ASSERT_EQ(set(62, cfg.get(), sizeof *cfg), 0);
    EXPECT_EQ(m_services.block(263, 0), param.substr(0, 4) + "\x04" + param.substr(5));
    const std::string lowAfter = m_services.block(258, 0);
    EXPECT_EQ(static_cast<int>(lowAfter[4]), 20);
    EXPECT_EQ(lowAfter.substr(8 + 196, 4), low.substr(8 + 196, 4));
    EXPECT_EQ(m_services.block(257, 0).substr(4 + 236), failure.substr(4 + 236));
    // A device without the failure parameter record still takes the rest.
    m_services.setBlock(263, 0, "");
    EXPECT_EQ(set(62, cfg.get(), sizeof *cfg), 0);
    // A record of the wrong length stops the read with the parts before it filled.
    m_services.setBlock(256, 0, std::string(256, '\0'));
    *cfg = QX_DISK_ALARM_CFG_EX{};
    EXPECT_EQ(get(62, cfg.get(), sizeof *cfg), code(NET_RETURN_DATA_ERROR));
    std::vector<char> direct(sizeof *cfg);
    uint32_t returned = 0;
    CNumberedConfig numbered(m_host, *m_config);
    EXPECT_EQ(numbered.GetDevNewConfig(dev(), 62, 0, direct.data(), static_cast<uint32_t>(direct.size()), &returned,
                                       kWait),
              code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(reinterpret_cast<const QX_DISK_ALARM_CFG_EX*>(direct.data())->stDiskItem[QX_DISK_LOW_SPACE].byValue, 20);
}

// A decoder (device kind 12) whose channel count the device object does
// not hold until the decoder's description is asked.
class DecoderAlarmInputTest : public AlarmConfigTest {
protected:
    void SetUp() override
    {
        talvo::demo::DeviceOptions o = deviceOptions();
        o.deviceKind = 12;
        ASSERT_NO_FATAL_FAILURE(start(o));
        answer("Talvo.Device.Decode.Cfg", "ChannelNum:6\r\n");
        answer("Talvo.Device.VideoOut.TV.CfgTv", "TvNum:0\r\n");
    }
    void answer(const std::string& name, const std::string& lines)
    {
        m_dev->setTextRequest(name, [name, lines](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                  const std::string& text, const talvo::demo::Packet&) {
            std::string id = text.substr(text.find("TransactionID:") + 14);
            id = id.substr(0, id.find("\r\n"));
            return "TransactionID:" + id + "\r\nMethod:GetParameterValuesResponse\r\nParameterName:" + name +
                   "\r\n" + lines + "FaultCode:OK\r\n\r\n";
        });
    }
};

TEST_F(DecoderAlarmInputTest, LocalInputsLinkTheDecodersOwnChannels)
{
    ASSERT_EQ(dev()->type(dev()), 26) << "the demo device answers as a decoder";
    std::string table;
    for (int i = 0; i < 16; ++i) {
        std::string r(256, '\0');
        r.replace(8, 248, linkage());
        put32(r, 8, 0xFF);  // record channels 0 to 7
        table += r;
    }
    m_services.setBlock(250, 0, table);
    m_services.setBlock(125, (2 << 16) | 1, std::string(1180, '\0'));
    QX_ALARMIN_CFG_EX one{};
    ASSERT_EQ(get(57, &one, sizeof one), 0) << std::hex << CLIENT_GetLastError();
    // The decoder has six channels: the record channels stop there.
    EXPECT_EQ(std::vector<uint8_t>(one.handler.recordChannels, one.handler.recordChannels + 8),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0}));
}

TEST_F(AlarmConfigTest, AlarmInputsAllOneAndTheirSchedules)
{
    const int count = dev()->alarminputcount(dev());
    ASSERT_GE(count, 2) << "the demo device reports its alarm inputs";
    std::string table;
    for (int i = 0; i < 16; ++i) {
        std::string r(256, '\0');
        r[0] = static_cast<char>(i % 2);
        r[4] = static_cast<char>(i + 1);  // sensor type
        r.replace(8, 248, linkage());
        put32(r, 8 + 196, 0x1000u + static_cast<uint32_t>(i));
        table += r;
    }
    m_services.setBlock(250, 0, table);
    for (int i = 0; i < count; ++i) {
        std::string sheet(1180, '\0');
        put32(sheet, 0, static_cast<uint32_t>(i));
        put32(sheet, 4, 1);   // day 0, section 0 enabled
        put32(sheet, 8, static_cast<uint32_t>(i));  // begin hour
        m_services.setBlock(125, (2 << 16) | (i + 1), sheet);
    }
    std::vector<QX_ALARMIN_CFG_EX> all(static_cast<std::size_t>(count));
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 57, -1, all.data(), static_cast<uint32_t>(all.size() * sizeof all[0]),
                                    &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, all.size() * sizeof all[0]);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)].byAlarmEn, i % 2);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].bySensorType, i + 1);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].stSect[0][0].iBeginHour, i);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].stHandle.stPtzLink[0].nValue, 7u);
    }
    // One input, and an input past the count refused before the device is asked.
    QX_ALARMIN_CFG_EX one{};
    ASSERT_EQ(get(57, &one, sizeof one), 0);
    EXPECT_EQ(one.bySensorType, 1);
    // A schedule record that comes back short is an error, not a blank
    // schedule.
    const std::string sheet0 = m_services.block(125, (2 << 16) | 1);
    m_services.setBlock(125, (2 << 16) | 1, sheet0.substr(0, 100));
    EXPECT_EQ(get(57, &one, sizeof one), static_cast<int>(NET_RETURN_DATA_ERROR));
    m_services.setBlock(125, (2 << 16) | 1, sheet0);
    const std::size_t before = m_services.requests().size();
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 57, count, &one, sizeof one, &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(m_services.requests().size(), before);
    // Writing input 1 changes only record 1 of the table, then its schedule;
    // a changed member changes only its byte.
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 57, 1, &all[1], sizeof all[1], kWait)) << std::hex << CLIENT_GetLastError();
    const std::string unchanged = m_services.block(250, 0);
    QX_ALARMIN_CFG_EX second = all[1];
    second.byAlarmEn = 0;
    second.stSect[0][0].iBeginHour = 9;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 57, 1, &second, sizeof second, kWait)) << std::hex << CLIENT_GetLastError();
    const std::string written = m_services.block(250, 0);
    ASSERT_EQ(written.size(), table.size());
    EXPECT_EQ(written.substr(0, 256), table.substr(0, 256));
    EXPECT_EQ(written.substr(512), table.substr(512));
    EXPECT_EQ(unchanged[256], 1);
    EXPECT_EQ(written[256], 0);
    EXPECT_EQ(written.substr(257, 255), unchanged.substr(257, 255));
    EXPECT_EQ(get32(written, 256 + 8 + 196), 0x1001u);  // a word the structure does not carry
    EXPECT_EQ(get32(m_services.block(125, (2 << 16) | 2), 8), 9u);
    // A device whose table cannot be read: the write fails and writes nothing.
    m_services.setBlock(250, 0, "");
    const std::size_t writes = m_services.writes();
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 57, 1, &second, sizeof second, kWait));
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(AlarmConfigTest, VideoDetectionTables)
{
    const int channels = dev()->channelcount(dev());
    // Motion: a 384-byte record per channel with its region rows.
    std::string motion;
    for (int i = 0; i < 16; ++i) {
        std::string r(384, '\0');
        r[0] = 1;
        put32(r, 4, 0x10003);  // level 3 in the low 16 bits
        put32(r, 8, 0x5);      // row 0: columns 0 and 2
        put32(r, 8 + 4 * 11, 0x8000);  // row 11: column 15
        r.replace(136, 248, linkage());
        motion += r;
    }
    m_services.setBlock(253, 0, motion);
    std::string sheet(1180, '\0');
    for (int i = 0; i < channels; ++i) {
        put32(sheet, 0, static_cast<uint32_t>(i));
        m_services.setBlock(125, (4 << 16) | (i + 1), sheet);
        m_services.setBlock(125, (6 << 16) | (i + 1), sheet);
    }
    auto one = std::make_unique<QX_MOTION_DETECT_CFG_EX>();
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 59, 2, one.get(), sizeof *one, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(one->byMotionEn, 1);
    EXPECT_EQ(one->wSenseLevel, 3);
    // Without a grid answer the device has 12 rows of 16 columns.
    EXPECT_EQ(one->wMotionRow, 12);
    EXPECT_EQ(one->wMotionCol, 16);
    EXPECT_EQ(one->byDetected[0][0], 1);
    EXPECT_EQ(one->byDetected[0][1], 0);
    EXPECT_EQ(one->byDetected[0][2], 1);
    EXPECT_EQ(one->byDetected[11][15], 1);
    // A cell changed: only its row word of record 2 changes.
    one->byDetected[1][4] = 1;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 59, 2, one.get(), sizeof *one, kWait)) << std::hex << CLIENT_GetLastError();
    const std::string written = m_services.block(253, 0);
    EXPECT_EQ(get32(written, 2 * 384 + 12), 0x10u);
    EXPECT_EQ(get32(written, 2 * 384 + 4), 3u);
    EXPECT_EQ(written.substr(0, 2 * 384), motion.substr(0, 2 * 384));
    EXPECT_EQ(get32(written, 2 * 384 + 136 + 196), 0xDEADBEEFu);

    // Video loss of every channel: the dispatcher reports the channel count.
    std::string loss;
    for (int i = 0; i < channels; ++i) {
        std::string r(252, '\0');
        r[0] = static_cast<char>(i == 1);
        r.replace(4, 248, linkage());
        loss += r;
    }
    m_services.setBlock(255, 0, loss);
    std::vector<QX_VIDEO_LOST_CFG_EX> all(static_cast<std::size_t>(channels));
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 60, -1, all.data(), static_cast<uint32_t>(all.size() * sizeof all[0]),
                                    &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, all.size() * sizeof all[0]);
    EXPECT_EQ(all[1].byAlarmEn, 1);
    EXPECT_EQ(all[0].byAlarmEn, 0);
    // A one-channel read past the records the device returned, and a static
    // table of a wrong length: each says so in its own words.
    talvo::test::TempDir dir{"detection"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    m_services.setBlock(253, 0, motion.substr(0, 2 * 384));
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 59, 2, one.get(), sizeof *one, &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
    m_services.setBlock(267, 0, std::string(390, '\0'));
    std::vector<QX_STATIC_DETECT_CFG_EX> statics(static_cast<std::size_t>(channels));
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 72, -1, statics.data(),
                                     static_cast<uint32_t>(statics.size() * sizeof statics[0]), &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    EXPECT_NE(log.find("response data len error. retlen=768, expectedLen=(384*n), lChannel=2."), std::string::npos)
        << log;
    EXPECT_NE(log.find("response data len error. retlen=390, expectedLen=388."), std::string::npos) << log;
}

// The all-channels readers of the detection tables give the reply room for
// a schedule record per structure (16 at least): a device keeping more
// records than that (20 motion records of 384 bytes for 4 channels) is read,
// its channels' records converted.
TEST_F(AlarmConfigTest, DetectionReadersTakeATableLongerThanTheirChannels)
{
    const int channels = dev()->channelcount(dev());
    ASSERT_EQ(channels, 4);
    std::string motion;
    for (int i = 0; i < 20; ++i) {
        std::string r(384, '\0');
        r[0] = 1;
        put32(r, 4, static_cast<uint32_t>(i + 1));
        r.replace(136, 248, linkage());
        motion += r;
    }
    m_services.setBlock(253, 0, motion);
    std::string sheet(1180, '\0');
    for (int i = 0; i < channels; ++i) {
        put32(sheet, 0, static_cast<uint32_t>(i));
        put32(sheet, 4, static_cast<uint32_t>(0x100 + i));  // the first section's enable word
        m_services.setBlock(125, (4 << 16) | (i + 1), sheet);
    }
    std::vector<QX_MOTION_DETECT_CFG_EX> all(static_cast<std::size_t>(channels) + 1);
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 59, -1, all.data(),
                                    static_cast<uint32_t>(static_cast<std::size_t>(channels) * sizeof all[0]), &returned,
                                    kWait))
        << std::hex << CLIENT_GetLastError();
    for (int i = 0; i < channels; ++i) {
        EXPECT_EQ(all[static_cast<std::size_t>(i)].wSenseLevel, i + 1) << i;
        EXPECT_EQ(all[static_cast<std::size_t>(i)].stSect[0][0].bEnable, 0x100 + i) << i;
    }
    EXPECT_EQ(all[4].wSenseLevel, 0);
}

TEST_F(AlarmConfigTest, PanoramaSwitchTableOfSixteen)
{
    const int channels = std::min(16, dev()->channelcount(dev()));
    std::string table;
    for (int i = 0; i < 16; ++i) {
        std::string r(252, '\0');
        r[0] = 1;
        r.replace(4, 248, linkage());
        put32(r, 4 + 208, 2);  // a log switch the write keeps as it is
        table += r;
    }
    m_services.setBlock(264, 0, table);
    std::string sheet(1180, '\0');
    for (int i = 0; i < channels; ++i) m_services.setBlock(125, (14 << 16) | (i + 1), sheet);
    auto cfg = std::make_unique<__ALARM_PANORAMA_SWITCH_CFG>();
    ASSERT_EQ(get(50, cfg.get(), sizeof *cfg), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(cfg->count, channels);
    EXPECT_EQ(cfg->entries[0].enable, 1);
    EXPECT_EQ(cfg->entries[0].handler.byAlarmOut[15], 1);  // 16 bits whatever the device counts
    EXPECT_EQ(cfg->entries[0].handler.bLogEnable, 2);
    EXPECT_EQ(cfg->entries[channels].enable, 0);
    // Unchanged, the table goes back as the device holds it, the entries
    // past the count included.
    ASSERT_EQ(set(50, cfg.get(), sizeof *cfg), 0);
    std::string expected = table;
    for (int i = 0; i < channels; ++i) put32(expected, static_cast<std::size_t>(i) * 252 + 4 + 16, 0xFFFF);  // 16 outputs
    EXPECT_TRUE(m_services.block(264, 0) == expected);
    m_services.setBlock(264, 0, table.substr(0, 4000));
    EXPECT_EQ(get(50, cfg.get(), sizeof *cfg), code(NET_RETURN_DATA_ERROR));
    // A longer reply is a wrong length too (the reply has room for it).
    m_services.setBlock(264, 0, table + std::string(68, '\0'));
    EXPECT_EQ(get(50, cfg.get(), sizeof *cfg), code(NET_RETURN_DATA_ERROR));
}

TEST_F(AlarmConfigTest, DecoderAlarmChannelsReportTheFirstFailure)
{
    std::string record(2088, '\0');
    put32(record, 0, 0x11);
    record[4] = 0x22;
    for (int i = 0; i < 8; ++i) put32(record, 8 + static_cast<std::size_t>(i) * 4, static_cast<uint32_t>(i + 100));
    for (int i = 0; i < 8; ++i) record.replace(40 + static_cast<std::size_t>(i) * 256 + 8, 248, linkage());
    std::string sheet(1180, '\0');
    for (int c = 0; c < 8; ++c) {
        if (c != 3) m_services.setBlock(252, c, record);
        m_services.setBlock(125, 0xB0000 | (c + 1), sheet);
    }
    std::vector<QX_ALARMDEC_CFG> all(8);
    uint32_t returned = 0;
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 52, -1, all.data(), static_cast<uint32_t>(all.size() * sizeof all[0]),
                                     &returned, kWait));
    EXPECT_LT(static_cast<int>(CLIENT_GetLastError()), 0);
    EXPECT_EQ(all[7].head, 0x11u);  // read although channel 3 failed
    EXPECT_EQ(all[7].headByte, 0x22);
    EXPECT_EQ(all[7].alarmValues[7], 107u);
    EXPECT_EQ(all[7].alarmValues[8], 0xFFFFFFFFu);
    EXPECT_EQ(all[7].alarmValueCount, 8u);
    EXPECT_EQ(all[7].handlerCount, 8u);
    EXPECT_EQ(all[7].handlers[2].stPtzLink[0].nValue, 7u);
    EXPECT_EQ(all[7].handlers[2].byMailAttachType, 0);  // not carried by a decoder alarm
    // A write of channel 5 keeps the words the structure does not carry.
    QX_ALARMDEC_CFG one = all[5];
    one.headByte = 0x33;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 52, 5, &one, sizeof one, kWait)) << std::hex << CLIENT_GetLastError();
    std::string expected = record;
    expected[4] = 0x33;
    for (int i = 0; i < 8; ++i) {
        // The alarm outputs are carried for 16 outputs.
        put32(expected, 40 + static_cast<std::size_t>(i) * 256 + 8 + 16, 0xFFFF);
    }
    EXPECT_TRUE(m_services.block(252, 5) == expected);
    // Channel 8 is no decoder alarm channel; the refusals say which
    // direction refused it.
    talvo::test::TempDir dir{"decalarm"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 52, 8, &one, sizeof one, &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 52, 9, &one, sizeof one, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 52, 1, &one, sizeof one - 1, &returned, kWait));
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 52, 2, &one, sizeof one - 2, kWait));
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    EXPECT_NE(log.find("Error channel number. lChannel=8, nMaxChlNum=8"), std::string::npos) << log;
    EXPECT_NE(log.find("error channel number. lChannel=9, nMaxChlNum=8"), std::string::npos) << log;
    const std::string shortRead = "Error config size. dwOutBufferSize=" + std::to_string(sizeof one - 1) +
                                  ", expectedSize=" + std::to_string(sizeof one);
    const std::string shortWrite = "Error config size. dwInBufferSize=" + std::to_string(sizeof one - 2) +
                                   ", expectedSize=" + std::to_string(sizeof one);
    EXPECT_NE(log.find(shortRead), std::string::npos) << log;
    EXPECT_NE(log.find(shortWrite), std::string::npos) << log;
}

TEST_F(AlarmConfigTest, StaticDetectionInBothLayouts)
{
    const int channels = dev()->channelcount(dev());
    std::string table;
    for (int i = 0; i < 16; ++i) {
        std::string r(388, '\0');
        r[0] = 1;
        put32(r, 4, 5);
        put32(r, 8, 0x1FF);  // static level
        put32(r, 12, 0x3);   // row 0: columns 0 and 1
        r.replace(140, 248, linkage());
        table += r;
    }
    m_services.setBlock(267, 0, table);
    std::string sheet(1180, '\0');
    for (int i = 0; i < 16; ++i) m_services.setBlock(125, (18 << 16) | (i + 1), sheet);
    const uint32_t older = QX_STATIC_DETECT_CFG_OLD_SIZE;
    // One channel into a buffer of the older layout.
    std::vector<char> buffer(older + 10, 'x');
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 72, 1, buffer.data(), static_cast<uint32_t>(buffer.size()), &returned,
                                    kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, older);
    auto wide = std::make_unique<QX_STATIC_DETECT_CFG_EX>();
    std::memcpy(wide.get(), buffer.data(), older);
    EXPECT_EQ(wide->staticLevel, 0xFF);
    EXPECT_EQ(wide->level, 5);
    EXPECT_EQ(wide->region[0][1], 1);
    // The extended layout carries the whole level; a write of 300 sends 300.
    ASSERT_EQ(get(72, wide.get(), sizeof *wide), 0);
    EXPECT_EQ(wide->staticLevelEx, 0x1FFu);
    wide->staticLevelEx = 300;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 72, 0, wide.get(), sizeof *wide, kWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(get32(m_services.block(267, 0), 8), 300u);
    // Every channel in the older layout: widened with the level's low byte.
    std::vector<char> olders(older * static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) std::memcpy(olders.data() + i * older, buffer.data(), older);
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 72, -1, olders.data(), static_cast<uint32_t>(olders.size()), kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(get32(m_services.block(267, 0), 388 + 8), 0xFFu);
    // One channel given the older layout of every channel: the first is
    // widened and written, not the array read as one extended structure.
    std::memcpy(olders.data() + older, "\x07\x07\x07\x07", 4);
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 72, 3, olders.data(), static_cast<uint32_t>(olders.size()), kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(get32(m_services.block(267, 0), 3 * 388 + 8), 0xFFu);
    // One byte more than the older layouts asks for the extended ones.
    olders.push_back(0);
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 72, -1, olders.data(), static_cast<uint32_t>(olders.size()), kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(AlarmConfigTest, SiteAlarmsAndFireKeepTheirCarriedBytes)
{
    // ACC power-off: enable, parameter, linkage at 8, bytes 256-383 carried.
    std::string acc(384, '\0');
    acc[0] = 1;
    acc[1] = 0x44;  // the enable word's other bytes
    put32(acc, 4, 77);
    acc.replace(8, 248, linkage());
    acc[300] = 0x5C;
    m_services.setBlock(271, 0, acc);
    _QXDEV_ACC_POWEROFF_CFG cfg{};
    ASSERT_EQ(get(89, &cfg, sizeof cfg), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(cfg.enable, 1);
    EXPECT_EQ(cfg.param, 77u);
    cfg.param = 78;
    cfg.enable = 0;
    ASSERT_EQ(set(89, &cfg, sizeof cfg), 0);
    const std::string after = m_services.block(271, 0);
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1], 0x44);
    EXPECT_EQ(get32(after, 4), 78u);
    EXPECT_EQ(after[300], 0x5C);
    // RAID event: 252 bytes; a reply of another length is refused.
    std::string raid(252, '\0');
    raid[0] = 1;
    raid.replace(4, 248, linkage());
    m_services.setBlock(273, 0, raid);
    QXDEV_SITE_ALARM_CFG site{};
    ASSERT_EQ(get(104, &site, sizeof site), 0);
    EXPECT_EQ(site.handler.stPtzLink[0].nValue, 7u);
    m_services.setBlock(273, 0, raid.substr(0, 251));
    EXPECT_EQ(get(104, &site, sizeof site), code(NET_RETURN_DATA_ERROR));
    // Fire of one channel: a table of 252-byte records without schedules.
    std::string fire;
    for (int i = 0; i < 16; ++i) {
        std::string r(252, '\0');
        r[0] = static_cast<char>(i == 2);
        r.replace(4, 248, linkage());
        fire += r;
    }
    m_services.setBlock(274, 0, fire);
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 105, 2, &site, sizeof site, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(site.enable, 1);
    site.enable = 0;
    const std::size_t before = m_services.requests().size();
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 105, 2, &site, sizeof site, kWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(274, 0)[2 * 252], 0);
    EXPECT_EQ(m_services.requests().size(), before + 2);  // the table read and write, no schedule
    // The enable byte goes as the caller gives it; the word's other bytes stay.
    fire[3 * 252 + 1] = 0x5A;
    m_services.setBlock(274, 0, fire);
    site.enable = 3;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 105, 3, &site, sizeof site, kWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(274, 0)[3 * 252], 3);
    EXPECT_EQ(m_services.block(274, 0)[3 * 252 + 1], 0x5A);
    // A table of fewer records than channels takes a write of a channel it
    // holds; a channel past it, or a table of a part record, is refused with
    // the fire writer's own line.
    ASSERT_GT(dev()->channelcount(dev()), 2);
    m_services.setBlock(274, 0, fire.substr(0, 2 * 252));
    site.enable = 1;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 105, 1, &site, sizeof site, kWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(274, 0).size(), 2u * 252);
    EXPECT_EQ(m_services.block(274, 0)[252], 1);
    talvo::test::TempDir dir{"fire"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 105, 2, &site, sizeof site, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
    m_services.setBlock(274, 0, fire.substr(0, 2 * 252 + 1));
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 105, 1, &site, sizeof site, kWait));
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    EXPECT_NE(log.find("response data len error. retlen=505, expectedLen=252."), std::string::npos) << log;
}

TEST_F(AlarmConfigTest, ComCardSignalLinkKeepsItsHead)
{
    std::string block(368, '\0');
    for (int i = 0; i < 96; ++i) block[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    block.replace(96, 248, linkage());
    block[96 + 240] = 0x6B;
    for (const auto& [command, type] : {std::pair<uint32_t, int>{78, 269}, std::pair<uint32_t, int>{79, 270}}) {
        m_services.setBlock(type, 0, block);
        __COM_CARD_SIGNAL_LINK_CFG cfg{};
        ASSERT_EQ(get(command, &cfg, sizeof cfg), 0) << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(cfg.byHead[95], 96);
        EXPECT_EQ(cfg.dwActionMask, 2047u);
        EXPECT_EQ(cfg.stPtzLink[0].nValue, 7u);
        EXPECT_EQ(cfg.byRecord[2], 1);
        cfg.byHead[0] = 0x7F;
        cfg.dwDejitter = 44;
        // The second alarm-output list is not sent.
        cfg.byAlarmOutEx[0] = cfg.byAlarmOutEx[0] != 0 ? 0 : 1;
        ASSERT_EQ(set(command, &cfg, sizeof cfg), 0);
        const std::string after = m_services.block(type, 0);
        EXPECT_EQ(static_cast<unsigned char>(after[0]), 0x7F);
        EXPECT_EQ(after.substr(1, 95), block.substr(1, 95));
        EXPECT_EQ(get32(after, 96 + 212), 44u);
        EXPECT_EQ(after[96 + 240], 0x6B);
        EXPECT_EQ(get32(after, 96 + 196), 0xDEADBEEFu);
        EXPECT_EQ(get32(after, 96 + 220), get32(block, 96 + 220));
    }
}

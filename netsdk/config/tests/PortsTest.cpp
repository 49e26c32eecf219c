// Alarm ports, weekly schedules, the numbered commands and the CLIENT_
// functions that reach the module, against the demo device.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <vector>

#include "netsdk/include/qxnetsdk_state.h"

using namespace configtest;

TEST_F(ConfigTest, ReadingAlarmPorts)
{
    m_services.setAlarmStates(true, {1, 0, 3, 1}, true);
    int count = -1;
    // Without a buffer: the count and the trigger-mode flag.
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMOUTPUT, nullptr, 0, &count, 500), 1);
    EXPECT_EQ(count, 4);
    QX_ALARM_CONTROL states[6];
    std::memset(states, 0x55, sizeof states);
    ASSERT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMOUTPUT, states, 16, &count, 500), 0);
    EXPECT_EQ(states[3].wIndex, 3);
    EXPECT_EQ(states[2].wState, 3);
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMOUTPUT, states, 12, &count, 500),
              code(NET_RETURN_DATA_ERROR));
    // Records past the ports the device reported carry state 0.
    ASSERT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMOUTPUT, states, sizeof states, &count, 500), 0);
    EXPECT_EQ(states[5].wIndex, 5);
    EXPECT_EQ(states[5].wState, 0);
    // A buffer without a count, and kinds that are not read.
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMOUTPUT, states, 16, nullptr, 500), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_DECODER_ALARMOUT, states, 16, &count, 500),
              code(NET_ILLEGAL_PARAM));
    // Trigger modes: device 0 reads as 1, 2 as 0, others as 2.
    // The device reports one mode per output (2 here).
    m_services.setTriggerModes({0, 2});
    QX_TRIGGER_MODE_CONTROL modes[4]{};
    ASSERT_EQ(m_config->QueryIOControlState(dev(), QX_ALARM_TRIGGER_MODE, modes, sizeof modes, &count, 500), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(modes[0].wMode, 1);
    EXPECT_EQ(modes[1].wMode, 0);
    EXPECT_EQ(modes[2].wIndex, 2);
    EXPECT_EQ(modes[2].wMode, 0);
    m_services.setTriggerModes({5, 0});
    ASSERT_EQ(m_config->QueryIOControlState(dev(), QX_ALARM_TRIGGER_MODE, modes, sizeof modes, &count, 500), 0);
    EXPECT_EQ(modes[0].wMode, 2);
    EXPECT_EQ(modes[1].wMode, 1);
    m_services.setAlarmStates(true, {1, 0, 3, 1}, false);
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_ALARM_TRIGGER_MODE, modes, sizeof modes, &count, 500),
              code(NET_UNSUPPORTED));
    // Wait 0 touches nothing.
    count = -7;
    EXPECT_EQ(m_config->QueryIOControlState(dev(), QX_ALARMINPUT, nullptr, 0, &count, 0), 0);
    EXPECT_EQ(count, -7);
}

TEST_F(ConfigTest, SettingAlarmPorts)
{
    // The attribute says 2 outputs: three records are refused, nothing sent.
    QX_ALARM_CONTROL set[3] = {{0, 1}, {1, 0}, {1, 5}};
    EXPECT_EQ(m_config->IOControl(dev(), QX_ALARMOUTPUT, set, sizeof set, 500), code(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(m_services.portWrites().empty());
    // The command has room for ports 0 to 19; the port count itself is not
    // checked against the index.
    QX_ALARM_CONTROL bad[1] = {{20, 1}};
    EXPECT_EQ(m_config->IOControl(dev(), QX_ALARMOUTPUT, bad, sizeof bad, 500), code(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(m_services.portWrites().empty());
    ASSERT_EQ(m_config->IOControl(dev(), QX_ALARMOUTPUT, set, 8, 500), 0);
    ASSERT_EQ(m_config->IOControl(dev(), QX_ALARMOUTPUT_SECOND, set, 4, 500), 0);
    for (int i = 0; i < 200 && m_services.portWrites().size() < 3; ++i) std::this_thread::sleep_for(2ms);
    const auto writes = m_services.portWrites();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].command, 0x1B);
    EXPECT_EQ(writes[0].states.substr(0, 3), std::string("\1\2\2", 3));
    EXPECT_EQ(writes[1].states.substr(0, 2), std::string("\2\0", 2));
    EXPECT_EQ(writes[2].byte8, 101);
    // The decoder's outputs: less than one record sends nothing and gives 0.
    QX_DECODER_ALARM_CONTROL dec{3, 4, 1};
    EXPECT_EQ(m_config->IOControl(dev(), QX_DECODER_ALARMOUT, &dec, 7, 500), 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_services.portWrites().size(), 3u);
    ASSERT_EQ(m_config->IOControl(dev(), QX_DECODER_ALARMOUT, &dec, sizeof dec, 500), 0);
    for (int i = 0; i < 200 && m_services.portWrites().size() < 4; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(m_services.portWrites().size(), 4u);
    EXPECT_EQ(m_services.portWrites()[3].byte8, 4);
    EXPECT_EQ(m_services.portWrites()[3].states[4], 1);
}

TEST_F(ConfigTest, TriggerModeWriteKeepsTheOtherOutputs)
{
    m_services.setAlarmStates(true, {0, 0}, true);
    m_services.setTriggerModes({1, 0});
    QX_TRIGGER_MODE_CONTROL change{};
    change.wIndex = 0;
    change.wMode = 0;
    ASSERT_EQ(m_config->IOControl(dev(), QX_ALARM_TRIGGER_MODE, &change, sizeof change, 500), 0);
    for (int i = 0; i < 200 && m_services.triggerModes() == std::vector<uint8_t>{1, 0}; ++i)
        std::this_thread::sleep_for(2ms);
    // Output 0 set to mode 0 (device 2); output 1 kept at its mode 1 (device 0).
    EXPECT_EQ(m_services.triggerModes(), (std::vector<uint8_t>{2, 0}));
    change.wIndex = 16;
    EXPECT_EQ(m_config->IOControl(dev(), QX_ALARM_TRIGGER_MODE, &change, sizeof change, 500), code(NET_ILLEGAL_PARAM));
}

TEST_F(ConfigTest, WeeklySchedules)
{
    std::vector<tagWORKSHEET> sheets(40);
    for (int i = 0; i < 40; ++i) {
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(i);
        sheets[static_cast<std::size_t>(i)].stSect[6][5] = {1, 8, 30, 0, 17, 45, 59};
    }
    // Kind 13 writes at most 16; the blocks carry little-endian words.
    ASSERT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_INFRARED, sheets.data(), 1000, 20, 0), 0);
    EXPECT_EQ(m_services.writes(), 16u);
    const std::string b = m_services.block(125, 0xD0010);
    ASSERT_EQ(b.size(), 1180u);
    EXPECT_EQ(b[0], 15);
    EXPECT_EQ(b[1176], 59);
    for (int i = 0; i < 40; ++i) m_services.setBlock(125, 0x20000 | (i + 1), m_services.block(125, 0xD0001));
    std::vector<tagWORKSHEET> got(40);
    ASSERT_EQ(m_config->GetDevConfig_WorkSheet(dev(), WSHEET_LOCAL_ALARM, got.data(), 1000, 40, 0), 0);
    EXPECT_EQ(seen(0xA3), 32u);
    EXPECT_EQ(got[31].stSect[6][5].iEndMin, 45);
    // Kind 11 by its decoder index.
    ASSERT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_ALARM_DECODER, sheets.data(), 1000, 1, 3), 0);
    EXPECT_EQ(m_services.block(125, 0xB0004).size(), 1180u);
    // A short third schedule: the first two filled, the length error.
    std::vector<tagWORKSHEET> five(5);
    m_services.setBlock(125, 0x10001, b);
    m_services.setBlock(125, 0x10002, b);
    m_services.setBlock(125, 0x10003, b.substr(0, 1000));
    EXPECT_EQ(m_config->GetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, 5, 0),
              code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(five[1].stSect[6][5].iEndSec, 59);
    // A device that cuts every schedule short.
    m_services.setShortReply(125, 180);
    EXPECT_EQ(m_config->GetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, 1, 0),
              code(NET_RETURN_DATA_ERROR));
    m_services.setShortReply(125, 0);
    for (int kind : {0, 12, 19}) {
        EXPECT_EQ(m_config->GetDevConfig_WorkSheet(dev(), kind, five.data(), 1000, 1, 0), code(NET_ILLEGAL_PARAM));
        EXPECT_EQ(m_config->SetDevConfig_WorkSheet(dev(), kind, five.data(), 1000, 1, 0), -1);
    }
    EXPECT_EQ(m_config->GetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, -1, 0), -1);
    // A single schedule does not count: a negative count still reads it.
    five[0] = {};
    ASSERT_EQ(m_config->GetDevConfig_WorkSheet(dev(), WSHEET_ALARM_DECODER, five.data(), 1000, -1, 3), 0);
    EXPECT_EQ(five[0].stSect[6][5].iEndSec, 59);
    EXPECT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, 0, 0), -1);
    EXPECT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_RECORD, nullptr, 1000, 1, 0), -1);
    // Every failed write is -1.
    m_services.setWriteStatus(125, 1);
    EXPECT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, 1, 0), -1);
    m_services.setWriteStatus(125, 0);
    // Each written schedule is followed by 20 ms.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(m_config->SetDevConfig_WorkSheet(dev(), WSHEET_RECORD, five.data(), 1000, 3, 0), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms);
}

TEST_F(ConfigTest, CommandTableChecks)
{
    std::vector<char> buf(64, 'x');
    uint32_t got = 7;
    struct Case {
        uint32_t command;
        int channel;
        int expected;
    };
    const Case cases[] = {
        {3, 16, code(NET_ILLEGAL_PARAM)},   // channel above 15
        {3, -2, code(NET_ILLEGAL_PARAM)},
        {35, 20, code(NET_ILLEGAL_PARAM)},  // channels up to 32 pass, this device has 4
        {16, 51, code(NET_ILLEGAL_PARAM)},  // inter-video its wide kind (256 bytes, more than given)
        {9, 0, code(NET_ILLEGAL_PARAM)},    // not a command
        {32, 0, code(NET_ILLEGAL_PARAM)},
        {37, 0, code(NET_ILLEGAL_PARAM)},
        {0, 0, code(NET_ILLEGAL_PARAM)},  // every command of the table is served; 0 is outside it
    };
    for (const Case& c : cases) {
        std::fill(buf.begin(), buf.end(), 'x');
        EXPECT_EQ(m_config->GetDevConfig(dev(), c.command, c.channel, buf.data(), 64, &got, 500), c.expected)
            << c.command << "/" << c.channel;
    }
    // The buffer is zeroed before the handle is checked.
    std::fill(buf.begin(), buf.end(), 'x');
    EXPECT_EQ(m_config->GetDevConfig(nullptr, 1, 0, buf.data(), 64, &got, 500), code(NET_INVALID_HANDLE));
    EXPECT_EQ(buf[63], 0);
    EXPECT_EQ(got, 0u);
    // Command 8 is the device clock.
    EXPECT_EQ(m_config->GetDevConfig(dev(), 8, 0, buf.data(), 23, &got, 500), code(NET_ILLEGAL_PARAM));
    ASSERT_EQ(m_config->GetDevConfig(dev(), 8, 0, buf.data(), 64, &got, 500), 0);
    EXPECT_EQ(got, sizeof(NET_TIME));
    EXPECT_EQ(m_config->SetDevConfig(dev(), 81, 0, buf.data(), 64, 500), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig(dev(), 2, 0, nullptr, 64, 500), code(NET_ILLEGAL_PARAM));
}

TEST_F(ConfigTest, ThroughTheClientFunctions)
{
    // The login read the attribute block (4 inputs) and the serial number.
    EXPECT_EQ(m_info.nAlarmIn, 4);
    EXPECT_STREQ(m_info.szSerial, "DEMO0000SN0001");
    // System information and the ability masks.
    char buf[2048] = {};
    int got = 0;
    m_services.setSystemInfo(17, std::string("\1\0\0\0", 4));
    ASSERT_EQ(CLIENT_QuerySystemInfo(m_login, 17, buf, 4, &got, 500), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(buf[0], 1);
    m_services.setSystemInfo(26, "AudioDetect:1:AudioDetect");
    ASSERT_EQ(CLIENT_QuerySystemInfo(m_login, 26, buf, sizeof buf, &got, 500), 1);
    EXPECT_EQ(buf[12 * 4], 1);
    int count = 0;
    ASSERT_EQ(CLIENT_QueryIOControlState(m_login, QX_ALARMOUTPUT, nullptr, 0, &count, 500), 1);
    EXPECT_EQ(count, 2);
    NET_TIME t{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 8, 0, &t, sizeof t, &returned, 500), 1);
    EXPECT_EQ(t.dwYear, 2026u);
    // Above the binary commands: the extended module's dispatcher, which
    // lists no command 43.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 43, 0, buf, sizeof buf, &returned, 500), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(ConfigTest, TriggerModeAbilityAnswersTheQuerysResult)
{
    char answer[4] = {};
    int got = 0;
    m_services.setAlarmStates(true, {0, 0}, true);
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), ABILITY_TRIGGER_MODE, answer, 4, &got, 500), 1);
    EXPECT_EQ(answer[0], 1);
    EXPECT_EQ(got, 4);
    // A device that does not answer the state query: the answer is the
    // query's code (below 1: no such ability), the result still 1.
    const int mute = m_dev->addFilter(0x23, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                               const talvo::demo::Packet&) { return true; });
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), ABILITY_TRIGGER_MODE, answer, 4, &got, 100), 1);
    int32_t stored = 0;
    std::memcpy(&stored, answer, sizeof stored);
    EXPECT_EQ(stored, code(NET_NETWORK_ERROR));
    EXPECT_EQ(got, 4);
    // Without an answer to the ability the trigger mode is not supported.
    QX_TRIGGER_MODE_CONTROL change{};
    EXPECT_EQ(m_config->IOControl(dev(), QX_ALARM_TRIGGER_MODE, &change, sizeof change, 100), code(NET_UNSUPPORTED));
    m_dev->removeFilter(mute);
}

class ConfigRefusingDeviceTest : public ConfigTest {
protected:
    void SetUp() override
    {
        auto o = deviceOptions();
        o.deviceKind = 77;  // a device of type 51
        start(o);
    }
};

TEST_F(ConfigRefusingDeviceTest, CommandsTheDeviceRefusesAreRefusals)
{
    std::vector<char> buf(64, 0);
    uint32_t got = 0;
    for (uint32_t command : {3u, 5u, 17u, 18u, 19u}) {
        EXPECT_EQ(m_config->GetDevConfig(dev(), command, 0, buf.data(), 64, &got, 500), code(NET_UNSUPPORTED))
            << command;
        // A record write to these devices gives -1.
        EXPECT_EQ(m_config->SetDevConfig(dev(), command, 0, buf.data(), 64, 500),
                  command == 5u ? -1 : code(NET_UNSUPPORTED))
            << command;
    }
    EXPECT_EQ(m_config->GetDevConfig(dev(), 8, 0, buf.data(), 64, &got, 500), 0);
}

TEST_F(ConfigRefusingDeviceTest, EncodeCapabilitiesHoldTheVideoStandardsAlone)
{
    std::vector<char> buf(sizeof(QXDEV_DSP_ENCODE_CAPS), '\x7F');
    int got = 0;
    ASSERT_EQ(m_config->QueryDevState(dev(), QX_DEVSTATE_ENCODE_CAPS, buf.data(), static_cast<int>(buf.size()), &got,
                                      500, 0),
              0);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS)));
    QXDEV_DSP_ENCODE_CAPS caps{};
    std::memcpy(&caps, buf.data(), sizeof caps);
    EXPECT_EQ(caps.dwVideoStandardMask, 3u);
    EXPECT_EQ(caps.dwStreamCap, 0u);
    EXPECT_EQ(caps.dwMaxEncodePower, 0u);
    EXPECT_EQ(caps.wMaxSupportChannel, 0);
}

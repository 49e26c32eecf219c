// Alarms (command 7) in the one-block-per-kind form against the demo device:
// the blocks into the records and back, what the records lack kept, lengths
// refused, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <memory>
#include <string>

using namespace configtest;

namespace {

// Blocks compared byte for byte with the demo images after a whole-record write. Schedules (125)
// are left out because they are addressed by number and checked on their own.
constexpr int kAlarmTypes[] = {250, 251, 253, 254, 255, 256, 257, 258, 259, 263};

// The images go in after the base SetUp, so each test starts from the full demo set and then
// replaces only the blocks it wants to be different.
class AlarmBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installAlarmImages(m_services);
    }
};

// The little-endian 32-bit word at byte `at`, built from its highest byte down: 06 00 FF FF gives
// 0xFFFF0006. The cast to unsigned char keeps a byte such as 0xFF from being sign-extended over
// the rest. At least four bytes must follow `at`, as nothing here checks the length.
uint32_t word(const std::string& b, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

TEST_F(AlarmBlocksTest, KindsIntoTheRecordAndBackUnchanged)
{
    // make_unique value-initialises the record, so the dwSize expected below can only have been
    // filled in by the read.
    auto a = std::make_unique<QXDEV_ALARM_SCHEDULE>();
    ASSERT_EQ(m_config->GetDevConfig_AlmCfgNew(dev(), *a, 1000), 0);
    EXPECT_EQ(a->dwSize, sizeof *a);
    const QX_ALARMIN_CFG& in1 = a->stLocalAlarmIn[1];
    EXPECT_EQ(in1.byAlarmEn, 1);
    EXPECT_EQ(in1.bySensorType, 0);
    // 2047 is 0x7FF, the low eleven bits.
    EXPECT_EQ(in1.stHandle.dwActionMask, 2047u);
    EXPECT_EQ(in1.stHandle.byRecord[1], 1);
    EXPECT_EQ(in1.stHandle.byRecord[0], 0);
    EXPECT_EQ(in1.stHandle.bMatrixEnable, 1);
    EXPECT_EQ(a->stMotion[3].wMotionCol, 16);
    EXPECT_EQ(a->stMotion[3].wMotionRow, 12);
    EXPECT_EQ(a->stMotion[3].byDetected[0][0], 1);  // 0xA5: bits 0 and 2
    EXPECT_EQ(a->stMotion[3].byDetected[0][1], 0);
    EXPECT_EQ(a->stDiskAlarm.stDiskItem[2].byValue, 42);
    EXPECT_EQ(a->stNetBrokenAlarm.byEnable, 0);

    ASSERT_EQ(m_config->SetDevConfig_AlmCfgNew(dev(), *a, 1000), 0);
    // Nothing was changed between read and write, so every block must equal its image, including
    // the bits the record has no field for.
    for (int type : kAlarmTypes) EXPECT_EQ(m_services.block(type, 0), talvo::demo::demoAlarmBlock(type)) << type;
    EXPECT_EQ(m_services.block(125, (2 << 16) | 1), std::string(1180, '\0'));

    // A change reaches its bits only; the mask bits above 15 and the tour's
    // high bits stay the device's.
    a->stLocalAlarmIn[1].stHandle.byRecord[2] = 1;
    // The first tour channel is bit 0 of a word whose upper half the record does not carry, hence
    // 0xABCD0001 below.
    a->stLocalAlarmIn[1].stHandle.byTour[0] = 1;
    a->stLocalAlarmIn[1].byAlarmEn = 0;
    // Column 1 of the first row is bit 1 of the grid's first word: 0xA5 becomes 0xA7.
    a->stMotion[0].byDetected[0][1] = 1;
    ASSERT_EQ(m_config->SetDevConfig_AlmCfgNew(dev(), *a, 1000), 0);
    const std::string local = m_services.block(250, 0);
    std::string want = talvo::demo::demoAlarmBlock(250);
    // An alarm input takes 256 bytes, so 256 is where input 1 starts: its switch first, the
    // linkage from byte 8. The linkage opens with the record mask, where channel 1 was set and
    // channel 2 is added, giving 6 in the low half.
    EXPECT_EQ(word(local, 256 + 0), 0u);
    EXPECT_EQ(word(local, 256 + 8 + 0), 0xFFFF0006u);
    EXPECT_EQ(word(local, 256 + 8 + 8), 0xABCD0001u);
    // The expected block is the image with three words replaced: the cleared switch, and the mask
    // and tour words already checked above. The comparison then proves that no other byte of the
    // block moved.
    want.replace(256, 4, std::string(4, '\0'));
    want.replace(256 + 8, 4, local.substr(256 + 8, 4));
    want.replace(256 + 16, 4, local.substr(256 + 16, 4));
    EXPECT_EQ(local, want);
    // Only the low half is compared, which holds the row's first 16 columns.
    EXPECT_EQ(word(m_services.block(253, 0), 8) & 0xFFFF, 0xA5A7u & 0xFFFF);

    // The switches of alarm inputs, video loss and network broken go out
    // as 1; motion's as it is.
    a->stLocalAlarmIn[1].byAlarmEn = 5;
    a->stVideoLost[2].byAlarmEn = 7;
    a->stNetBrokenAlarm.byEnable = 9;
    a->stMotion[0].byMotionEn = 3;
    ASSERT_EQ(m_config->SetDevConfig_AlmCfgNew(dev(), *a, 1000), 0);
    EXPECT_EQ(word(m_services.block(250, 0), 256), 1u);
    // A video loss record is 252 bytes, four fewer than an alarm input, so channel 2 starts at
    // 504.
    EXPECT_EQ(word(m_services.block(255, 0), 2 * 252), 1u);
    EXPECT_EQ(word(m_services.block(259, 0), 0), 1u);
    EXPECT_EQ(word(m_services.block(253, 0), 0), 3u);

    // A block one byte short.
    m_services.setBlock(250, 0, talvo::demo::demoAlarmBlock(250).substr(1));
    EXPECT_EQ(m_config->GetDevConfig_AlmCfgLocalAlarm(dev(), a->stLocalAlarmIn, 1000), code(NET_RETURN_DATA_ERROR));
    // The write has to fetch the block first to keep the device's own bits. A short block must
    // therefore stop it before anything is sent, which the unchanged write count shows.
    const std::size_t writes = m_services.writes();
    EXPECT_EQ(m_config->SetDevConfig_AlmCfgLocalAlarm(dev(), a->stLocalAlarmIn, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_services.writes(), writes);
}

// The same round trip by login handle. These functions return 1 or 0 and leave the code to
// CLIENT_GetLastError, and a buffer one byte smaller than the record is refused.
TEST_F(AlarmBlocksTest, ThroughTheClientFunctions)
{
    auto a = std::make_unique<QXDEV_ALARM_SCHEDULE>();
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 7, 0, a.get(), sizeof *a, &returned, 2000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof *a);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 7, 0, a.get(), sizeof *a, 2000), 1) << std::hex << CLIENT_GetLastError();
    for (int type : kAlarmTypes) EXPECT_EQ(m_services.block(type, 0), talvo::demo::demoAlarmBlock(type)) << type;
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 7, 0, a.get(), sizeof *a - 1, &returned, 1000), 0);
}

// Audio detection has a block of its own, 262, and is available only while the device's list 26
// names AudioDetect; the last step swaps that list for one without it.
TEST_F(AlarmBlocksTest, AudioDetection)
{
    // Three records: value, two words, the linkage with one switch.
    std::string block(3 * 260, '\0');
    for (int i = 0; i < 3; ++i) {
        // A record is 12 bytes of values and a 248-byte linkage, 260 in all. Every value depends
        // on i, so a wrong stride or field offset would show up in the third record.
        const std::size_t at = static_cast<std::size_t>(i) * 260;
        block[at] = static_cast<char>(10 + i);
        block[at + 4] = static_cast<char>(20 + i);
        block[at + 8] = static_cast<char>(30 + i);
        block[at + 12 + 152] = 1;  // record switch
        // Record i marks channel i alone: the third holds 4, bit 2, which is read back as
        // byRecord[2].
        block[at + 12 + 0] = static_cast<char>(1 << i);
    }
    m_services.setBlock(262, 0, block);
    m_services.setSystemInfo(26, "AudioDetect:1:AudioDetect");
    auto a = std::make_unique<QX_AUDIO_DETECT_CFG>();
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 30, 0, a.get(), sizeof *a, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof *a);
    ASSERT_EQ(a->nAudioNum, 3);
    EXPECT_EQ(a->stAudio[2].byValue, 12);
    EXPECT_EQ(a->stAudio[2].dwValue1, 22);
    EXPECT_EQ(a->stAudio[2].dwValue2, 32);
    EXPECT_EQ(a->stAudio[2].stHandle.dwActionFlag, 0x2u);
    EXPECT_EQ(a->stAudio[2].stHandle.byRecord[2], 1);
    // Written from zero, as many records as were read; the schedules are
    // read before they are written.
    std::size_t mark = m_services.requests().size();
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 30, 0, a.get(), sizeof *a, 1000), 1);
    EXPECT_EQ(m_services.block(262, 0), block);
    std::vector<std::pair<uint8_t, int>> sheets;
    const auto requests = m_services.requests();
    for (std::size_t i = mark; i < requests.size(); ++i)
        if (requests[i].type == 125) sheets.emplace_back(requests[i].command, requests[i].param);
    // 0xA3 reads a schedule and 0xC1 writes one. The parameter is 4 in the upper half and the
    // record's number, counted from 1, in the lower. All three reads must come before the first
    // write.
    const std::vector<std::pair<uint8_t, int>> want = {{0xA3, 0x40001}, {0xA3, 0x40002}, {0xA3, 0x40003},
                                                       {0xC1, 0x40001}, {0xC1, 0x40002}, {0xC1, 0x40003}};
    EXPECT_EQ(sheets, want);
    m_services.setBlock(262, 0, block.substr(1));
    EXPECT_EQ(m_config->GetDevConfig_AudioDetectCfg(dev(), a.get(), 1000), code(NET_RETURN_DATA_ERROR));
    // Status 2 in the device's answer to the write has to reach the caller as 0x8000004B.
    m_services.setWriteStatus(262, 2);
    EXPECT_EQ(m_config->SetDevConfig_AudioDetectCfg(dev(), a.get(), 1000), code(0x8000004B));
    m_services.setSystemInfo(26, "NTP:1:AdjustSysTime");
    EXPECT_EQ(m_config->GetDevConfig_AudioDetectCfg(dev(), a.get(), 1000), code(NET_UNSUPPORTED));
}

namespace {

// Sixteen input records of 56 bytes. The 0xA5 filler gives the masks a recognisable pattern, bits
// 0, 2, 5 and 7, and makes any byte disturbed by the write stand out in the later comparison.
std::string oldInputs()
{
    std::string b(16 * 56, '\xA5');
    for (int i = 0; i < 16; ++i) {
        const std::size_t r = static_cast<std::size_t>(i) * 56;
        b[r + 20] = 1;  // normally open
        b[r + 22] = 1;  // tip
        b[r + 52] = 0;
        b[r + 53] = 1;  // mail
        b[r + 54] = 0;
    }
    return b;
}

// Sixteen channel records of 112 bytes. Bytes 103 to 106 alternate between 1 and 0, so taking a
// neighbour's byte for a switch would change the flags expected of motion, blind and video loss.
std::string oldVideo()
{
    std::string b(16 * 112, '\xA5');
    for (int i = 0; i < 16; ++i) {
        const std::size_t r = static_cast<std::size_t>(i) * 112;
        b[r + 103] = 1;
        b[r + 104] = 0;
        b[r + 105] = 1;
        b[r + 106] = 0;
    }
    return b;
}

// A device of protocol version 2, for which command 7 is served from blocks 7 and 6 instead of one
// block per kind. The version goes into the options before start(); the blocks can only be set
// afterwards.
class OldAlarmBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        auto o = deviceOptions();
        o.protocolVersion = 2;
        start(o);
        m_services.setBlock(7, 0, oldInputs());
        m_services.setBlock(6, 0, oldVideo());
    }
};

}  // namespace

TEST_F(OldAlarmBlocksTest, BlocksSevenAndSixThroughTheClientFunctions)
{
    auto a = std::make_unique<QXDEV_ALARM_SCHEDULE>();
    uint32_t returned = 0;
    const std::size_t gridAsked = m_services.systemInfoQueries(14);
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 7, 0, a.get(), sizeof *a, &returned, 2000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.systemInfoQueries(14), gridAsked + 16) << "the grid is asked for each channel";
    const QX_ALARMIN_CFG& in = a->stLocalAlarmIn[1];
    EXPECT_EQ(in.bySensorType, 1);
    // 251 is 0xFB, the low eight bits without bit 2.
    EXPECT_EQ(in.stHandle.dwActionMask, 251u);
    // The tip byte accounts for 0x20 and the mail byte for 0x8.
    EXPECT_EQ(in.stHandle.dwActionFlag, 0x2u | 0x20 | 0x8);
    EXPECT_EQ(in.stHandle.byAlarmOut[0], 1);  // 0xA5: outputs 0, 2, 5, 7
    EXPECT_EQ(in.stHandle.byAlarmOut[1], 0);
    EXPECT_EQ(a->stLocalAlarmIn[0].byAlarmEn, 0);  // from the input states
    EXPECT_EQ(a->stLocalAlarmIn[1].byAlarmEn, 1);
    EXPECT_EQ(a->stMotion[2].stHandle.dwActionMask, 75u);
    EXPECT_EQ(a->stMotion[2].stHandle.dwActionFlag, 0x40u | 0x8);
    EXPECT_EQ(a->stBlind[2].stHandle.dwActionFlag, 0x40u | 0x20);
    EXPECT_EQ(a->stVideoLost[2].stHandle.dwActionFlag, 0x40u);
    EXPECT_EQ(a->stMotion[2].wSenseLevel, 0xA5);
    EXPECT_EQ(a->stMotion[2].byDetected[0][0], 1);

    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 7, 0, a.get(), sizeof *a, 2000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(7, 0), oldInputs());
    EXPECT_EQ(m_services.block(6, 0), oldVideo());
    // The input switches go out port by port (2: a port the write leaves).
    const auto writes = m_services.portWrites();
    // One write per port, so the last four belong to ports 0 to 3; with fewer, the index below
    // would wrap around. Third from the end is port 1, switched on, and the last is port 3,
    // switched off. The explicit length 4 is needed because the second literal contains a zero
    // byte.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[writes.size() - 3].states.substr(0, 4), std::string("\2\1\2\2", 4));
    EXPECT_EQ(writes.back().states.substr(0, 4), std::string("\2\2\2\0", 4));

    // A device that reports no input states has no switches to send: the
    // write is whole.
    m_services.setAlarmStates(false, {});
    const std::size_t portWrites = m_services.portWrites().size();
    EXPECT_EQ(m_config->SetDevConfig_AlmCfg(dev(), a.get(), 1000), 0);
    EXPECT_EQ(m_services.portWrites().size(), portWrites);

    // Video detection is read unless the device's flag says it has none.
    for (const auto& [flag, read] : {std::pair{0, false}, {2, true}}) {
        unsigned char flags[80];
        // The rights are fetched whole and put back with only byte 56 changed, so the other bytes
        // stay as the login left them.
        dev()->get_info(dev(), DeviceInfo::UserRights, flags);
        flags[56] = static_cast<unsigned char>(flag);
        dev()->set_info(dev(), DeviceInfo::UserRights, flags);
        ASSERT_EQ(m_config->GetDevConfig_AlmCfg(dev(), *a, 1000), 0);
        EXPECT_EQ(a->stMotion[2].wSenseLevel, read ? 0xA5 : 0) << flag;
    }

    // An input block that cannot be read is reported after the rest is written.
    m_services.setBlock(7, 0, oldInputs().substr(1));
    EXPECT_EQ(m_config->SetDevConfig_AlmCfg(dev(), a.get(), 1000), code(0x8000003E));
    EXPECT_EQ(m_config->GetDevConfig_AlmCfg(dev(), *a, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(AlarmBlocksTest, InfraredInputsAndTheirLists)
{
    // The fields, as the checks below use them: support (0 makes the read unsupported), the number
    // of inputs, then the item counts of list 1 and list 2.
    m_services.setSystemInfo(27, "1::2::5::2");
    std::string list1(3 * 160, '\x5A');  // three items although the device counts five
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 160;
        // Five letters, one digit and 58 zeros make exactly 64 bytes, so the replacement does not
        // shift what follows.
        list1.replace(at, 64, std::string("item-") + std::to_string(i) + std::string(58, '\0'));
        list1.replace(at + 64, 64, std::string(64, '\0'));
    }
    m_services.setBlock(134, 1, list1);
    std::string inputs(2 * 532, '\xA5');
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * 532;
        inputs.replace(at, 64, std::string("zone-") + std::to_string(i) + std::string(58, '\0'));
        inputs.replace(at + 204, 64, std::string(64, '\0'));
        inputs[at + 268] = static_cast<char>(7 + i);
        // The linkage begins at byte 284 and its eleven switch words 152 bytes into it. They and
        // the three words below get plain 0 or 1 in place of the filler, since the block has to
        // come back unchanged.
        for (std::size_t sw = 0; sw < 11; ++sw) inputs.replace(at + 284 + 152 + 4 * sw, 4, std::string(4, '\0'));
        for (std::size_t w : {204u, 208u, 216u}) inputs.replace(at + 284 + w, 4, std::string("\1\0\0\0", 4));
    }
    m_services.setBlock(261, 0, inputs);
    for (int i = 1; i <= 2; ++i) m_services.setBlock(125, (13 << 16) | i, std::string(1180, '\0'));

    auto c = std::make_unique<QX_INFRARED_CFG>();
    uint32_t returned = 0;
    // List 2 is unreadable: the reader keeps what it filled and reports it.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 25, 0, c.get(), sizeof *c, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000131u);
    // With a count of 0 for list 2 its absent block no longer fails the read.
    m_services.setSystemInfo(27, "1::2::5::0");
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 25, 0, c.get(), sizeof *c, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    // The count is the device's own, 5, although the block holds three items; the shorter list is
    // no error, and writing it back must keep its three-item length.
    EXPECT_EQ(c->byList1Num, 5);
    EXPECT_STREQ(c->stList1[2].szText1, "item-2");
    EXPECT_EQ(c->byAlarmInNum, 2);
    EXPECT_STREQ(c->stAlarmIn[1].szName2, "zone-1");
    EXPECT_EQ(c->stAlarmIn[1].byValue, 8);
    EXPECT_EQ(c->stAlarmIn[1].stHandle.dwActionMask, 2047u);
    c->stAlarmIn[1].stSect[0][0].iEndHour = 9;
    const std::size_t mark = m_services.requests().size();
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 25, 0, c.get(), sizeof *c, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(134, 1), list1);
    EXPECT_EQ(m_services.block(261, 0), inputs);
    // The two inputs' schedules are read; all 16 are written, the inputs'
    // from the records.
    std::size_t reads = 0;
    std::size_t writes = 0;
    const auto requests = m_services.requests();
    for (std::size_t i = mark; i < requests.size(); ++i) {
        if (requests[i].type != 125) continue;
        (requests[i].command == 0xA3 ? reads : writes) += 1;
    }
    EXPECT_EQ(reads, 2u);
    EXPECT_EQ(writes, 16u);
    const std::string second = m_services.block(125, (13 << 16) | 2);
    ASSERT_EQ(second.size(), 1180u);
    // Schedules are addressed from 1 but carry an index from 0, so number 2 holds 1.
    EXPECT_EQ(second[0], 1) << "the input's index";
    // The sections start after the four-byte index, and the end hour lies 16 bytes into a section.
    EXPECT_EQ(second[4 + 16], 9) << "its first section's end hour";
    // Number 16 has no input behind it, so its schedule goes out all zero, index included.
    EXPECT_EQ(m_services.block(125, (13 << 16) | 16), std::string(1180, '\0'));
    m_services.setSystemInfo(27, "0::2::5::0");
    EXPECT_EQ(m_config->GetDevConfig_InfraredCfg(dev(), c.get(), 1000), code(NET_UNSUPPORTED));
}

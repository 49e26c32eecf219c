// Record schedules of command 5 in both forms against the demo device: the
// record-type mask and the device's flags, the options block, the schedules
// and the command through the client functions.
#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <vector>

using namespace configtest;

namespace {

// 4 bytes of index plus 7 days of 6 sections of 28 bytes: 4 + 7 * 6 * 28 = 1180.
constexpr int kScheduleSize = 1180;

std::string optionsBlock()
{
    // The filler is not zero, so a write that clears or rebuilds bytes it has no value for shows
    // up when whole blocks are compared.
    std::string b(256, '\xA5');
    // Each channel has 16 bytes in the 256-byte block, so channel 2 starts at 32 and the last
    // record that fits belongs to channel 15.
    const std::size_t c = 16 * 2;
    b[c + 0] = 9;  // pre-record
    b[c + 1] = 0;
    b[c + 2] = 0;
    b[c + 3] = 0;
    b[c + 4] = 1;  // option 1
    b[c + 5] = 0;
    b[c + 6] = 0;
    b[c + 7] = 0;
    // A single byte, unlike the two values before it: the bytes around it stay 0xA5 and have to
    // survive a write.
    b[c + 13] = 4;  // option 2
    return b;
}

// A schedule record: index, then 7 × 6 sections of seven 32-bit values.
std::string schedule(int index, int mask)
{
    std::string b(kScheduleSize, '\0');
    // Stores the low byte first, whatever the host's byte order, so the block has the same bytes
    // on every machine.
    auto put = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(0, static_cast<uint32_t>(index));
    for (int d = 0; d < 7; ++d) {
        // A day takes 6 * 28 = 168 bytes after the index; day 3 starts at 4 + 3 * 168 = 508. Only
        // the first section of each day is filled, the other five stay zero.
        const std::size_t s = 4 + static_cast<std::size_t>(d) * 6 * 28;
        put(s, static_cast<uint32_t>(mask));
        // The begin hour equals the day number, so a read that picks the wrong day is noticed.
        put(s + 4, static_cast<uint32_t>(d));  // begin hour
        put(s + 16, 23);                       // end hour
    }
    return b;
}

// Gives the device one options block shared by the channels and one schedule block for each of
// four channels. Each schedule has its own mask, so mixed-up channels cannot compare equal.
class RecordBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        m_services.setBlock(123, 0, optionsBlock());
        // The block's parameter counts channels from 1 with bit 16 set, while the index inside the
        // block counts from 0: channel 2 is stored under 0x10003 with index 2 and mask 3.
        for (int i = 0; i < 4; ++i) m_services.setBlock(125, (1 << 16) | (i + 1), schedule(i, i + 1));
    }
};

}  // namespace

// The flag bits and the mask bits are in different orders: flag 0x04 is mask bit 0, 0x08 is bit 1
// and 0x02 is bit 2. The other flag bits carry nothing, which is why 0xF1 reads as 0.
TEST(RecordMask, FlagsAndMaskBothWays)
{
    const struct {
        uint8_t flags;
        int32_t mask;
    } rows[] = {{0x04, 0x1}, {0x08, 0x2}, {0x02, 0x4}, {0x0E, 0x7}, {0xF1, 0x0}, {0x00, 0x0}};
    for (const auto& r : rows) EXPECT_EQ(devconfig::RecordMaskFromFlags(r.flags), r.mask) << int(r.flags);
    // Covers each mask of three bits, so the two conversions must be exact inverses in that range.
    for (int32_t m = 0; m < 8; ++m) EXPECT_EQ(devconfig::RecordMaskFromFlags(devconfig::RecordFlagsFromMask(m)), m);
    EXPECT_EQ(devconfig::RecordFlagsFromMask(0x1), 0x04);
    // Mask bits above the third are dropped; even with all bits set only 0x04, 0x08 and 0x02 come
    // out.
    EXPECT_EQ(devconfig::RecordFlagsFromMask(~0), 0x0E);
}

TEST_F(RecordBlocksTest, NewerFormOptionsAndSchedules)
{
    QXDEV_RECORD_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_RecCfgNew(dev(), c, 2, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.byPreRecordLen, 9);
    EXPECT_EQ(c.byRecOption1, 1);
    EXPECT_EQ(c.byRecOption2, 4);
    // Channel 2 was stored with mask 3, and the begin hour of day 3 is 3; both have to be right
    // for the channel and the day to be the ones asked for.
    EXPECT_EQ(c.stSect[3][0].bEnable, 3);
    EXPECT_EQ(c.stSect[3][0].iBeginHour, 3);
    EXPECT_EQ(c.stSect[3][0].iEndHour, 23);
    // Channel 16 would start at byte 256, just past the end of the options block.
    EXPECT_EQ(m_config->GetDevConfig_RecCfgNew(dev(), c, 16, 1000), code(NET_ILLEGAL_PARAM));

    // Unchanged back: the options block and every schedule as they were.
    ASSERT_EQ(m_config->SetDevConfig_RecCfgNew(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(123, 0), optionsBlock());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_services.block(125, (1 << 16) | (i + 1)), schedule(i, i + 1)) << i;

    // Changes reach only the channel's bytes and schedule.
    c.byPreRecordLen = 5;
    c.byRecOption2 = 6;
    c.stSect[0][0].bEnable = 7;
    ASSERT_EQ(m_config->SetDevConfig_RecCfgNew(dev(), &c, 2, 1000), 0);
    std::string options = optionsBlock();
    // Byte 32 is the start of channel 2's record, and 32 + 13 its second option; the rest of the
    // expected block is the original.
    options[32] = 5;
    options[32 + 13] = 6;
    EXPECT_EQ(m_services.block(123, 0), options);
    std::string sheet = schedule(2, 3);
    // Byte 4 is the low byte of the first section's mask, directly after the index; it goes from 3
    // to 7.
    sheet[4] = 7;
    EXPECT_EQ(m_services.block(125, (1 << 16) | 3), sheet);
    EXPECT_EQ(m_services.block(125, (1 << 16) | 1), schedule(0, 1));

    // A short options block is refused; a refused write is reported.
    m_services.setBlock(123, 0, std::string(255, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_RecCfgNew(dev(), c, 2, 1000), code(NET_RETURN_DATA_ERROR));
    // The full block has to be back first, or the next write would fail on the short options block
    // and not on the refused schedule.
    m_services.setBlock(123, 0, optionsBlock());
    m_services.setWriteStatus(125, 2);
    EXPECT_EQ(m_config->SetDevConfig_RecCfgNew(dev(), &c, 2, 1000), code(0x8000003B));
}

TEST_F(RecordBlocksTest, ThroughTheClientFunctions)
{
    // Channel -1 stands for all channels, so the buffer needs one record for each of the device's
    // four.
    std::vector<QXDEV_RECORD_CFG> all(4);
    uint32_t returned = 0;
    const uint32_t size = 4 * sizeof(QXDEV_RECORD_CFG);
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 5, -1, all.data(), size, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_EQ(all[2].byPreRecordLen, 9);
    // Channel 3 has mask 4, read here from the last day to show that the whole week of the last
    // record arrived.
    EXPECT_EQ(all[3].stSect[6][0].bEnable, 4);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 5, -1, all.data(), size, 1000), 1);
    EXPECT_EQ(m_services.block(123, 0), optionsBlock());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_services.block(125, (1 << 16) | (i + 1)), schedule(i, i + 1)) << i;

    // Too small for all channels; a channel past the device's.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 5, -1, all.data(), size - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 5, 4, all.data(), size, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // For a single channel the buffer needs to hold only one record, and the returned size is that
    // of one record.
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 5, 1, all.data(), sizeof(QXDEV_RECORD_CFG), &returned, 1000), 1);
    EXPECT_EQ(returned, sizeof(QXDEV_RECORD_CFG));
}

namespace {

// Starts the device with protocol version 2 in place of the base class's SetUp, so these tests run
// against the older form, where one block holds the schedules and the options together.
class OldRecordBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        auto o = deviceOptions();
        o.protocolVersion = 2;
        start(o);
    }
};

}  // namespace

TEST_F(OldRecordBlocksTest, TheRecordBlockCarriesTheWeek)
{
    // 16 channels of 348 bytes. Each record has 8 bytes in front, 7 * 6 sections of 8 bytes, then
    // 4 bytes that begin with the pre-record time and option 1: 8 + 336 + 4 = 348.
    std::string b(5568, '\xA5');
    const std::size_t c = 348;  // channel 1
    // Begin as hour, minute and second, end in the same way, then the flag byte at position 6:
    // 08:00:00 to 17:30:00 with flags 0x0E, which read as mask 7.
    const char first[8] = {8, 0, 0, 17, 30, 0, 0x0E, 0};
    for (int i = 0; i < 8; ++i) b[c + 8 + static_cast<std::size_t>(i)] = first[i];
    b[c + 344] = 10;
    b[c + 345] = 2;
    m_services.setBlock(3, 0, b);
    QXDEV_RECORD_CFG r{};
    ASSERT_EQ(m_config->GetDevConfig_RecCfg(dev(), r, 1, 1000), 0);
    EXPECT_EQ(r.stSect[0][0].bEnable, 7);
    EXPECT_EQ(r.stSect[0][0].iBeginHour, 8);
    EXPECT_EQ(r.stSect[0][0].iEndMin, 30);
    EXPECT_EQ(r.stSect[0][1].bEnable, 1);  // 0xA5: only the 0x4 flag counts
    EXPECT_EQ(r.byPreRecordLen, 10);
    EXPECT_EQ(r.byRecOption1, 2);
    EXPECT_EQ(m_config->GetDevConfig_RecCfg(dev(), r, 16, 1000), -1);

    // Written back, only the flag bytes lose the bits that carry nothing.
    r.stSect[0][0].bEnable = 1;
    ASSERT_EQ(m_config->SetDevConfig_RecCfg(dev(), &r, 1, 1000), 0);
    std::string expected = b;
    // Every section now has mask 1: the first was just set to it, the others read it out of 0xA5.
    // So each flag byte becomes 0x04; that of day 1, section 0 is at 348 + 8 + 48 + 6 = 410.
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 6; ++s) expected[c + 8 + 48 * static_cast<std::size_t>(d) + 8 * static_cast<std::size_t>(s) + 6] = 0x04;
    EXPECT_EQ(m_services.block(3, 0), expected);

    m_services.setBlock(3, 0, std::string(5567, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_RecCfg(dev(), r, 1, 1000), code(0x80000027));
    // The write fails on the short block too, because it needs the current block to keep the bytes
    // it does not own.
    EXPECT_EQ(m_config->SetDevConfig_RecCfg(dev(), &r, 1, 1000), code(NET_RETURN_DATA_ERROR));
}

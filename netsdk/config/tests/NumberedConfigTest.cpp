// The numbered configuration commands from 37 up through the client
// functions: the dispatchers' checks and the commands kept in configuration
// blocks, against the demo device's blocks.
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <memory>
#include <vector>

using namespace configtest;

namespace {

// The wait handed to calls whose timing is not under test; KeyValueWritersTakeTheCallersWait
// passes its own values of 0 and 100 instead.
constexpr int kWait = 1000;

// Byte i is (i * 7 + seed) mod 256, so seed 3 gives 3, 10, 17, 24. Because 7 is odd, the values
// repeat only after 256 bytes, and a copy that is shifted by a few bytes or cut short no longer
// compares equal.
std::string pattern(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return s;
}

// Reads four bytes as a little-endian number, starting from the highest one at at + 3, which must
// lie inside the string.
uint32_t u32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    // The cast to unsigned char keeps a byte such as 0xC8 from being sign-extended and setting all
    // the higher bits of v.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Folds the client calls' success flag and last error into one int: 0 for success, otherwise the
// error, which can be compared directly with code(...). The size of the vector is the length given
// to the call, so a test picks a short or long buffer by sizing the vector.
class NumberedConfigTest : public ConfigTest {
protected:
    int get(uint32_t command, int channel, std::vector<char>& out, uint32_t* returned)
    {
        // The last error is fetched only after a failed call, so an error left over from an
        // earlier call cannot turn a success into a failure.
        return CLIENT_GetDevConfig(m_login, command, channel, out.data(), static_cast<uint32_t>(out.size()),
                                   returned, kWait)
                   ? 0
                   : static_cast<int>(CLIENT_GetLastError());
    }
    int set(uint32_t command, int channel, std::vector<char>& in)
    {
        return CLIENT_SetDevConfig(m_login, command, channel, in.data(), static_cast<uint32_t>(in.size()), kWait)
                   ? 0
                   : static_cast<int>(CLIENT_GetLastError());
    }
};

}  // namespace

TEST_F(NumberedConfigTest, DispatcherChecksComeBeforeTheDevice)
{
    std::vector<char> buf(4096, 'x');
    // 77 is a marker no call here should report; finding 0 afterwards proves that the dispatcher
    // itself reset the count.
    uint32_t returned = 77;
    CNumberedConfig numbered(m_host, *m_config);
    EXPECT_EQ(numbered.GetDevNewConfig(dev(), 98, 0, nullptr, 256, &returned, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(numbered.GetDevNewConfig(dev(), 98, 0, buf.data(), 256, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(numbered.SetDevNewConfig(dev(), 98, 0, nullptr, 256, kWait), code(NET_ILLEGAL_PARAM));
    // Taken after the null-pointer calls, so the request count compared further down covers the
    // table and the filter calls but not those three.
    const std::size_t before = m_services.requests().size();
    const struct {
        uint32_t command;
        int channel;
        uint32_t length;
        int result;
    } rows[] = {
        {98, -2, 256, code(NET_ILLEGAL_PARAM)},
        {98, 16, 256, code(NET_ILLEGAL_PARAM)},   // no channel from 16 up
        {43, 0, 256, code(NET_ILLEGAL_PARAM)},    // served in neither direction
        {36, 0, 256, code(NET_ILLEGAL_PARAM)},    // not a numbered command of this module
        {38, 0, 4096, code(NET_UNSUPPORTED)},     // a text command without the device layer's text requests
        {98, 0, 255, code(NET_ILLEGAL_PARAM)},    // one byte short
        {115, 0, 64, code(NET_ILLEGAL_PARAM)},    // dwSize 0
    };
    // Counts the table's writes that are expected to reach the device. It ends at 2, for command
    // 98 with channels -2 and 16, and is added to the baseline in the request check.
    std::size_t writesAsked = 0;
    for (const auto& r : rows) {
        returned = 77;
        // The size check of command 115 reads dwSize from the start of the buffer, so the bytes
        // must really be zero for its row; the buffer starts out filled with 'x' and is reused by
        // each row.
        std::fill(buf.begin(), buf.end(), '\0');
        EXPECT_EQ(numbered.GetDevNewConfig(dev(), r.command, r.channel, buf.data(), r.length, &returned, kWait),
                  r.result)
            << r.command << " " << r.channel;
        // The reset of the count is required only for channels from -1 to 15. For -2 and 16 the
        // test leaves open whether the refused read touches it.
        if (r.channel >= -1 && r.channel < 16) {
            EXPECT_EQ(returned, 0u) << r.command;
        }
        std::vector<char> in(r.length, 0);
        if (r.command == 98 && (r.channel < -1 || r.channel >= 16)) {
            // The write makes no general channel check: a command whose
            // writer does not use the channel goes to the device.
            EXPECT_NE(numbered.SetDevNewConfig(dev(), r.command, r.channel, in.data(), r.length, kWait),
                      code(NET_ILLEGAL_PARAM))
                << r.command << " " << r.channel;
            ++writesAsked;
            continue;
        }
        // For the rows left over, a write is refused with the same code as the read, so one result
        // column serves both directions.
        EXPECT_EQ(numbered.SetDevNewConfig(dev(), r.command, r.channel, in.data(), r.length, kWait), r.result)
            << r.command << " " << r.channel;
    }
    // Every command served in neither direction, both ways.
    for (uint32_t command : {43u, 44u, 45u, 46u, 47u, 77u, 107u, 108u, 109u, 110u, 111u, 124u, 1000u}) {
        EXPECT_EQ(numbered.GetDevNewConfig(dev(), command, 0, buf.data(), 4096, &returned, kWait),
                  code(NET_ILLEGAL_PARAM))
            << command;
        EXPECT_EQ(numbered.SetDevNewConfig(dev(), command, 0, buf.data(), 4096, kWait), code(NET_ILLEGAL_PARAM))
            << command;
    }
    // The versioned filters are never asked of the device.
    std::vector<char> filter(64, 0);
    // Puts 64 into the low byte of the little-endian dwSize, matching the length passed. With that
    // the call gets beyond the zero-size refusal seen in the table and shows the error specific to
    // these filters.
    filter[0] = 64;
    EXPECT_EQ(numbered.GetDevNewConfig(dev(), 116, 0, filter.data(), 64, &returned, kWait), code(0x80000017u));
    // Set again so that the write does not depend on what the preceding read left in the buffer.
    filter[0] = 64;
    EXPECT_EQ(numbered.SetDevNewConfig(dev(), 115, 0, filter.data(), 64, kWait), code(0x80000017u));
    // The callers' whole records, sized by themselves.
    auto mac = std::make_unique<QXDEV_MACFILTER_CFG>();
    mac->dwSize = sizeof *mac;
    EXPECT_EQ(numbered.GetDevNewConfig(dev(), 115, 0, mac.get(), sizeof *mac, &returned, kWait), code(0x80000017u));
    auto macIp = std::make_unique<QXDEV_MACIPFILTER_CFG>();
    macIp->dwSize = sizeof *macIp;
    EXPECT_EQ(numbered.SetDevNewConfig(dev(), 116, 0, macIp.get(), sizeof *macIp, kWait), code(0x80000017u));
    // Only the two out-of-range writes of command 98 may have added requests; the refused rows,
    // the unserved commands and the four filter calls must add none.
    EXPECT_EQ(m_services.requests().size(), before + writesAsked);
    // Another handle.
    EXPECT_EQ(numbered.GetDevNewConfig(reinterpret_cast<afk_device_s*>(&buf), 98, 0, buf.data(), 256, &returned,
                                       kWait),
              code(NET_INVALID_HANDLE));
    // The enclosure version takes any channel from -1 up: the device is asked.
    const std::size_t asked = m_services.requests().size();
    // The exact result is left open and only the parameter error is ruled out; the request count
    // on the next line is what proves that channel 16 got past the checks.
    EXPECT_NE(numbered.GetDevNewConfig(dev(), 103, 16, buf.data(), 136, &returned, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.requests().size(), asked + 1);
}

// Each row ties a command to the block type and parameter it is stored under and to the structure
// whose bytes equal that block. Commands 85 and 117 share type 154 and differ only in the
// parameter, 0 against 1, so mixing up the parameter would reach the other command's block.
TEST_F(NumberedConfigTest, BlocksWithTheStructuresLayoutBothWays)
{
    const struct {
        uint32_t command;
        int type;
        int param;
        uint32_t size;
    } rows[] = {
        {76, 137, 0, sizeof(QXDEV_RTSP_CFG)},
        {85, 154, 0, sizeof(_QXEDV_STREAM_ENCRYPT)},
        {117, 154, 1, sizeof(_QXEDV_STREAM_ENCRYPT)},
        {87, 155, 0, sizeof(_QXDEV_CUSTOM_CFG)},
        {97, 26, 1, sizeof(tagQXDEV_GPS_MODE_CFG)},
        {98, 156, 0, sizeof(tagQXDEV_SNAP_UPLOAD_CFG)},
        {99, 157, 0, sizeof(tagQXDEV_SPEED_LIMIT_CFG)},
        {74, 46, 0, sizeof(__QXDEV_MACHINE_CFG)},
    };
    for (const auto& r : rows) {
        // Seeding with the command gives the two blocks of type 154 different contents, starting
        // with 85 and 117, although their sizes are the same.
        const std::string block = pattern(r.size, static_cast<int>(r.command));
        m_services.setBlock(r.type, r.param, block);
        // The 16 spare bytes make the buffer longer than the block, so the returned count must be
        // the block's size and not the buffer's.
        std::vector<char> out(r.size + 16, 'x');
        uint32_t returned = 0;
        ASSERT_EQ(get(r.command, 0, out, &returned), 0) << r.command << std::hex << " " << CLIENT_GetLastError();
        EXPECT_EQ(returned, r.size) << r.command;
        EXPECT_EQ(std::string(out.data(), r.size), block) << r.command;
        std::vector<char> in(out.begin(), out.begin() + r.size);
        // Changes one byte so that the write can be told from a block that was merely left alone.
        // For command 76, byte 3 is 3 * 7 + 76 = 97 and becomes 98.
        in[3] = static_cast<char>(in[3] + 1);
        ASSERT_EQ(set(r.command, 0, in), 0) << r.command;
        EXPECT_EQ(m_services.block(r.type, r.param), std::string(in.data(), r.size)) << r.command;
        // A block of another length is not the structure.
        m_services.setBlock(r.type, r.param, block.substr(0, r.size - 1));
        EXPECT_EQ(get(r.command, 0, out, &returned), code(NET_RETURN_DATA_ERROR)) << r.command;
        // The count still held the size from the successful read, so 0 here means the failed read
        // cleared it.
        EXPECT_EQ(returned, 0u);
    }
    uint32_t returned = 0;
    // The enclosure block is only written.
    std::vector<char> enclosure(1112, 'e');
    EXPECT_EQ(get(102, 0, enclosure, &returned), code(NET_ILLEGAL_PARAM));
    std::fill(enclosure.begin(), enclosure.end(), 'e');  // the refused read has cleared the buffer
    ASSERT_EQ(set(102, 0, enclosure), 0);
    EXPECT_TRUE(m_services.block(248, 0) == std::string(1112, 'e'));
    // The snapshot control reads its first 32 bytes and writes all 512.
    m_services.setBlock(36, 1, pattern(512, 5));
    // The 'x' filling shows that the read itself zeroes bytes 32 to 511: they must be neither the
    // caller's old bytes nor the device's pattern.
    std::vector<char> snap(512, 'x');
    ASSERT_EQ(get(96, 0, snap, &returned), 0);
    EXPECT_EQ(std::string(snap.data(), 32), pattern(512, 5).substr(0, 32));
    EXPECT_EQ(std::string(snap.data() + 32, 480), std::string(480, '\0'));
    ASSERT_EQ(set(96, 0, snap), 0);
    // The buffer still has the zeros from the read behind its first 32 bytes, so a read followed
    // by a write clears the remaining 480 bytes of the device's block.
    EXPECT_EQ(m_services.block(36, 1), std::string(snap.data(), 512));
    // Blocks behind an ability the device does not list.
    std::vector<char> ipv6(sizeof(QXDEV_IPV6_CFG), 0);
    EXPECT_EQ(get(94, 0, ipv6, &returned), code(NET_UNSUPPORTED));
    EXPECT_EQ(set(94, 0, ipv6), code(NET_UNSUPPORTED));
}

TEST_F(NumberedConfigTest, Ipv6BlockFillsTheCallersRecordOnceTheDeviceListsIt)
{
    // Without this entry the same command ends in NET_UNSUPPORTED in both directions, as the end
    // of the previous test shows.
    m_services.setSystemInfo(26, "IPV6:1:IPV6Config");
    std::string block(468, '\0');
    // The structure's own offsets are used to fill the device's block, since these fields sit at
    // the same places in both. The 11 characters are copied without a terminator, which the
    // zero-filled block supplies.
    std::memcpy(block.data() + offsetof(QXDEV_IPV6_CFG, szIPAddress), "2001:db8::7", 11);
    put32(block, offsetof(QXDEV_IPV6_CFG, nPrefix), 64);
    block[offsetof(QXDEV_IPV6_CFG, bDhcpEnable)] = 1;
    block[467] = 'z';  // the device's own bytes at the end of its block
    m_services.setBlock(2, 1, block);
    QXDEV_IPV6_CFG cfg{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 94, 0, &cfg, sizeof cfg, &returned, kWait), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof cfg);
    EXPECT_STREQ(cfg.szIPAddress, "2001:db8::7");
    EXPECT_EQ(cfg.nPrefix, 64u);
    EXPECT_EQ(cfg.bDhcpEnable, 1);
    cfg.nPrefix = 48;
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 94, 0, &cfg, sizeof cfg, kWait), 1) << std::hex << CLIENT_GetLastError();
    const std::string written = m_services.block(2, 1);
    ASSERT_EQ(written.size(), 468u);
    EXPECT_EQ(get32(written, offsetof(QXDEV_IPV6_CFG, nPrefix)), 48u);
    // Changing the prefix must not disturb the end of the block: a write that rebuilt all 468
    // bytes from zeros would lose this byte.
    EXPECT_EQ(written[467], 'z');
}

// The device's block has 64 records of 48 bytes, followed by the count at 64 * 48 = 3072. The
// caller's form packs each record into 44 bytes and puts a one-byte count behind them, at 64 * 44
// = 2816. The test converts from one form to the other and back.
TEST_F(NumberedConfigTest, LightControlRecordsAndTheirCount)
{
    std::string block(4096, '\0');
    const int count = 70;  // more than the 64 records the structure holds
    block[3072] = static_cast<char>(count);
    for (int i = 0; i < 64; ++i) {
        char* r = block.data() + i * 48;
        // 0x80 and 0x25 make 0x2580, which is 9600. The device stores the rate itself in the first
        // four bytes, while the caller's record carries a one-byte index for it.
        r[0] = static_cast<char>(0x80);  // 9600 baud, little-endian
        r[1] = 0x25;
        r[4] = static_cast<char>(i);
        r[5] = 5;
        r[6] = 6;
        // Fills all 32 bytes with no terminator, so the text has to be copied by length. The
        // letter changes with the record, for instance 'b' for records 1, 27 and 53, which exposes
        // a wrong stride.
        std::memset(r + 8, 'a' + i % 26, 32);
        r[40] = 40;
        r[41] = 41;
    }
    m_services.setBlock(1, 1, block);
    std::vector<char> cfg(64 * 44 + 1, 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(92, 0, cfg, &returned), 0);
    EXPECT_EQ(returned, cfg.size());
    EXPECT_EQ(static_cast<unsigned char>(cfg[64 * 44]), 64);
    const int index9600 = devconfig::BaudIndexOfRate(9600);
    // Stops the test if the rate has no index, because comparing the records with a negative value
    // would say nothing about the conversion.
    ASSERT_GE(index9600, 0);
    for (int i = 0; i < 64; ++i) {
        const char* r = cfg.data() + i * 44;
        EXPECT_EQ(r[0], i);
        // Bytes 5 and 6 of the device's record change places here: the 6 from offset 6 comes
        // first, then the 5 from offset 5.
        EXPECT_EQ(r[1], 6);
        EXPECT_EQ(r[2], 5);
        EXPECT_EQ(r[3], index9600);
        EXPECT_EQ(std::string(r + 4, 32), std::string(32, static_cast<char>('a' + i % 26)));
        EXPECT_EQ(r[36], 40);
        EXPECT_EQ(r[37], 41);
    }
    // Written back: the same records and the clamped count.
    ASSERT_EQ(set(92, 0, cfg), 0);
    const std::string written = m_services.block(1, 1);
    ASSERT_EQ(written.size(), 4096u);
    EXPECT_EQ(static_cast<unsigned char>(written[3072]), 64);
    // Compares the first 42 bytes of each record, up to and including the fields at 40 and 41; the
    // last six bytes of the 48 are left unchecked.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(written.substr(i * 48, 42), block.substr(i * 48, 42)) << i;
}

// The block is a four-byte count followed by 128 entries of 32 bytes, 4 + 128 * 32 = 4100 in all.
// A read limits the count to the entries that fit, and a write sends only as many entries as the
// count names.
TEST_F(NumberedConfigTest, NetworkCardsAreClampedTo128)
{
    std::string block = pattern(4100, 3);
    // Overwrites the pattern's first four bytes with a little-endian count of 200, more than the
    // 128 entries present.
    block[0] = static_cast<char>(200);
    block[1] = block[2] = block[3] = 0;
    m_services.setBlock(153, 0, block);
    std::vector<char> cfg(4100, 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(83, 0, cfg, &returned), 0);
    EXPECT_EQ(u32(std::string(cfg.data(), 4), 0), 128u);
    EXPECT_EQ(std::string(cfg.data() + 4, 4096), block.substr(4, 4096));
    std::vector<char> in(cfg);
    // The count read back is 128, whose upper three bytes are zero, so changing the low byte is
    // enough to make it 2.
    in[0] = 2;
    ASSERT_EQ(set(83, 0, in), 0);
    const std::string written = m_services.block(153, 0);
    EXPECT_EQ(u32(written, 0), 2u);
    EXPECT_EQ(written.substr(4, 64), block.substr(4, 64));
    // Two entries end at 4 + 2 * 32 = 68. The caller's buffer still holds the other 126, but they
    // must reach the device as zeros.
    EXPECT_EQ(written.substr(68), std::string(4100 - 68, '\0'));
}

TEST_F(NumberedConfigTest, TheTextOfType60KeepsItsTerminator)
{
    std::vector<char> out(544, 'x');
    uint32_t returned = 0;
    std::vector<char> small(543, 0);
    // 544 bytes is the smallest buffer accepted, even for a text far shorter than that.
    EXPECT_EQ(get(106, 0, small, &returned), code(NET_ILLEGAL_PARAM));
    m_services.setBlock(60, 0, "Name:Depot\r\nRow:4\r\n");
    ASSERT_EQ(get(106, 0, out, &returned), 0);
    EXPECT_STREQ(out.data(), "Name:Depot\r\nRow:4\r\n");
    // The read succeeded and still reports 0 bytes, so a caller has to find the end of the text by
    // its terminator.
    EXPECT_EQ(returned, 0u);
    // A text filling the whole buffer is cut by one to keep its terminator.
    m_services.setBlock(60, 0, std::string(544, 'T'));
    ASSERT_EQ(get(106, 0, out, &returned), 0);
    EXPECT_EQ(std::string(out.data()), std::string(543, 'T'));
    std::vector<char> in(600, 0);
    std::memcpy(in.data(), "Name:Yard\r\n", 11);
    ASSERT_EQ(set(106, 0, in), 0);
    // Only the 11 characters before the first zero byte are sent, not the 600 bytes of the buffer.
    EXPECT_EQ(m_services.block(60, 0), "Name:Yard\r\n");
}

TEST_F(NumberedConfigTest, FtpSettingsBetweenTheBlockAndTheRecord)
{
    std::string block(14916, '\0');
    // Writes a little-endian number into this test's block. Inside the test it hides the
    // three-argument helper of the same name that the IPv6 test uses.
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    // Any non-zero word will do for this case: the 7 has to arrive in the record as byEnable 1.
    put32(0, 7);  // enabled
    const unsigned char address[4] = {10, 1, 2, 3};
    std::memcpy(block.data() + 4, address, 4);
    block[8] = 21;
    block[10] = 7;
    block[11] = 9;
    std::memcpy(block.data() + 12, "uploads/cam", 11);
    std::memcpy(block.data() + 252, "operator", 8);
    // A password ending in a byte that starts no complete UTF-8 sequence:
    // its bytes are the password, kept as they are.
    std::memcpy(block.data() + 316, "pw\xE9", 3);
    put32(380, 10);
    put32(384, 30);
    // Channel 1, day 2, period 1.
    const std::size_t period = 388 + static_cast<std::size_t>(((1 * 7) + 2) * 2 + 1) * 36;
    // The six times are one byte each on the device, from the begin hour to the end second, so the
    // values 1 to 6 reveal any swapped pair.
    for (int i = 0; i < 6; ++i) block[period + static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    put32(period + 8, 5);
    put32(period + 16, 1);
    put32(8452, 0x11);
    // The per-channel entries start at 8580 and are 388 bytes apart, so this is channel 1. Each
    // entry opens with a number, followed by one text at offset 4 and another at 132.
    put32(8580 + 388, 3);
    std::memcpy(block.data() + 8580 + 388 + 4, "one", 3);
    std::memcpy(block.data() + 8580 + 388 + 132, "two", 3);
    m_services.setBlock(57, 0, block);

    std::vector<char> out(sizeof(QXDEV_FTP_PROTO_CFG_EX), 'x');
    uint32_t returned = 0;
    ASSERT_EQ(get(80, 0, out, &returned), 0);
    EXPECT_EQ(returned, sizeof(QXDEV_FTP_PROTO_CFG_EX));
    QXDEV_FTP_PROTO_CFG_EX cfg{};
    std::memcpy(&cfg, out.data(), sizeof cfg);
    // The buffer went in filled with 'x', so the size must have been written by the read itself.
    EXPECT_EQ(cfg.dwSize, sizeof cfg);
    EXPECT_EQ(cfg.byEnable, 1);
    EXPECT_STREQ(cfg.szServerAddress, "10.1.2.3");
    EXPECT_EQ(cfg.wServerPort, 21);
    EXPECT_STREQ(cfg.szRemoteDir, "uploads/cam");
    EXPECT_STREQ(cfg.szLoginUser, "operator");
    EXPECT_STREQ(cfg.szLoginPassword, "pw\xE9");
    EXPECT_EQ(cfg.nFileLength, 10);
    EXPECT_EQ(cfg.nInterval, 30);
    EXPECT_EQ(cfg.dwProtocolAbility, 1u);  // no ability word: the first protocol
    const QX_FTP_TIME_SECT& p = cfg.stChannelTime[1][2][1];
    EXPECT_EQ(p.stSect.iBeginHour, 1);
    EXPECT_EQ(p.stSect.iEndSec, 6);
    // 5 is binary 101, so the first and third flags are set and the second is clear.
    EXPECT_EQ(p.byFlag1, 1);  // a flag word of 5
    EXPECT_EQ(p.byFlag2, 0);
    EXPECT_EQ(p.byFlag3, 1);
    EXPECT_EQ(cfg.byProtocol, 7);
    EXPECT_EQ(cfg.bySetting2, 9);
    EXPECT_EQ(cfg.dwSetting, 0x11u);
    EXPECT_EQ(cfg.struChannel[1].dwSetting, 3u);
    EXPECT_STREQ(cfg.struChannel[1].szFirst, "one");
    EXPECT_STREQ(cfg.struChannel[1].szSecond, "two");

    // The write: a directory of 150 two-byte characters goes as whole
    // characters in at most 239 bytes; byte 11 keeps the device's value.
    std::string directory;
    for (int i = 0; i < 150; ++i) directory += "\xC3\xA9";
    // 239 bytes hold 119 complete two-byte characters and the first byte of another. The write has
    // to drop that lone byte, so 238 bytes reach the device and a zero follows them.
    std::memcpy(cfg.szRemoteDir, directory.data(), 239);
    cfg.szRemoteDir[239] = '\0';
    cfg.bySetting2 = 44;
    cfg.nInterval = 60;
    cfg.struChannel[1].szSecond[0] = '\0';
    std::strcpy(cfg.szLoginPassword, "new\xE9");
    std::vector<char> in(sizeof cfg);
    std::memcpy(in.data(), &cfg, sizeof cfg);
    ASSERT_EQ(set(80, 0, in), 0);
    const std::string written = m_services.block(57, 0);
    ASSERT_EQ(written.size(), 14916u);
    EXPECT_EQ(written.substr(12, 238), directory.substr(0, 238));
    EXPECT_EQ(written[12 + 238], '\0');
    EXPECT_EQ(written[11], 9);
    // The length is given explicitly because the expected bytes include the terminator, which a
    // plain literal would end at.
    EXPECT_EQ(written.substr(316, 5), std::string("new\xE9\0", 5));
    EXPECT_EQ(static_cast<unsigned char>(written[384]), 60);
    // The word that was 5 on the device is 1 after the write, although the record's flags were not
    // changed, so a read and write back does not reproduce it.
    EXPECT_EQ(written.substr(period + 8, 4), std::string("\1\0\0\0", 4));
    // Emptying the text must clear its whole 128-byte field, leaving nothing of the old "two"
    // behind the terminator.
    EXPECT_EQ(written.substr(8580 + 388 + 132, 128), std::string(128, '\0'));
    EXPECT_EQ(written.substr(8580 + 388 + 4, 4), std::string("one\0", 4));
    // An address that is not IPv4 text is refused before the device is asked.
    std::strcpy(cfg.szServerAddress, "10.1.2");
    std::memcpy(in.data(), &cfg, sizeof cfg);
    EXPECT_EQ(set(80, 0, in), code(NET_ILLEGAL_PARAM));
}

TEST_F(NumberedConfigTest, UrgencyAndElevatorKeyValueTexts)
{
    m_services.setBlock(158, 0, "Enable:1\r\nMaxRecordTime:120\r\n");
    __DEV_URGENCY_RECORD_CFG urgency{};
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 112, 0, &urgency, sizeof urgency, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    // The structure was passed in with dwSize 0 and comes back with its full size, so unlike the
    // filter commands this read does not insist on a size from the caller.
    EXPECT_EQ(urgency.dwSize, sizeof urgency);
    EXPECT_EQ(urgency.bEnable, 1);
    EXPECT_EQ(urgency.nMaxRecordTime, 120);
    // A caller's structure of 8 bytes carries no time.
    urgency.dwSize = 8;
    // The 60 lies beyond the 8 bytes that dwSize declares, even though the call's length covers
    // the whole structure. The device must end up with 0, neither this value nor its earlier 120.
    urgency.nMaxRecordTime = 60;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 112, 0, &urgency, sizeof urgency, kWait));
    // The device keeps the 8-byte block as its text again.
    const std::string kept = m_services.block(158, 0);
    EXPECT_NE(kept.find("Enable:1\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("MaxRecordTime:0\r\n"), std::string::npos) << kept;

    m_services.setBlock(59, 0, "MaxFloorNum:30\r\nMaxIntervalTime:5\r\n");
    __DEV_ELEVATOR_ATTRI_CFG elevator{};
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 113, 0, &elevator, sizeof elevator, &returned, kWait));
    EXPECT_EQ(elevator.nMaxFloorNum, 30);
    // The device's text has no MaxFloorDelayTime line; the missing key reads as 0 and the call
    // still succeeds.
    EXPECT_EQ(elevator.nMaxFloorDelayTime, 0);
    EXPECT_EQ(elevator.nMaxIntervalTime, 5);
    // 12 bytes cover dwSize and the first two values. The interval of 5 just read stays in the
    // structure but is written as 0.
    elevator.dwSize = 12;  // no interval time
    elevator.nMaxFloorDelayTime = 7;
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 113, 0, &elevator, sizeof elevator, kWait));
    EXPECT_EQ(m_services.block(59, 0), "MaxFloorNum:30\r\nMaxFloorDelayTime:7\r\nMaxIntervalTime:0\r\n");
    // An empty answer.
    m_services.setBlock(59, 0, "");
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 113, 0, &elevator, sizeof elevator, &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
}

// The "Key:value" writers wait as the caller asks: a wait of 0 only sends,
// so a device that never acknowledges does not fail the write.
TEST_F(NumberedConfigTest, KeyValueWritersTakeTheCallersWait)
{
    const struct {
        uint32_t command;
        int type;
        uint32_t size;
    } rows[] = {
        {112, 158, sizeof(__DEV_URGENCY_RECORD_CFG)},
        {113, 59, sizeof(__DEV_ELEVATOR_ATTRI_CFG)},
        {101, 138, sizeof(QXDEV_WIRELESS_ROUTING_CFG)},
    };
    for (const auto& r : rows) {
        m_services.setMissingAck(r.type, true);
        std::vector<char> in(r.size, 0);
        // The first four bytes are the structure's dwSize; with the rest zero, the same buffer
        // serves all three structures.
        std::memcpy(in.data(), &r.size, sizeof r.size);
        EXPECT_TRUE(CLIENT_SetDevConfig(m_login, r.command, 0, in.data(), r.size, 0))
            << r.command << " " << std::hex << CLIENT_GetLastError();
        // The same write with a wait of 100 does need the acknowledgement, so its absence now
        // becomes a network error.
        EXPECT_FALSE(CLIENT_SetDevConfig(m_login, r.command, 0, in.data(), r.size, 100)) << r.command;
        EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR) << r.command;
        m_services.setMissingAck(r.type, false);
    }
}

TEST_F(NumberedConfigTest, WirelessRouterKeysBothWays)
{
    const std::string text =
        "iEnable:1\r\nSSID:Depot net\r\nHideSSIDEn:0\r\nIP:192.168.8.1\r\nSubMask:255.255.255.0\r\n"
        "GateWay:192.168.8.254\r\nCountry:FI\r\nSafeType:wpa2-psk\r\nEncryption:AES\r\nKey:s3cret\r\nChannel:6\r\n"
        "AutoChannelSelectEn:1\r\n";
    m_services.setBlock(138, 0, text);
    QXDEV_WIRELESS_ROUTING_CFG cfg{};
    uint32_t returned = 0;
    ASSERT_TRUE(CLIENT_GetDevConfig(m_login, 101, 0, &cfg, sizeof cfg, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(cfg.bEnable, 1);
    EXPECT_STREQ(cfg.szSSID, "Depot net");
    EXPECT_STREQ(cfg.szGateWay, "192.168.8.254");
    // The device's "wpa2-psk" is recognised in lower case and becomes the number 3. The write
    // turns that number into "WPA2-PSK", so the spelling is not preserved.
    EXPECT_EQ(cfg.nSafeType, 3);
    EXPECT_EQ(cfg.nEncryption, 4);
    EXPECT_EQ(cfg.nChannel, 6);
    EXPECT_EQ(cfg.bAutoChannelSelect, 1);
    // Written back as the device's text, the five tabs before "SafeType" included.
    ASSERT_TRUE(CLIENT_SetDevConfig(m_login, 101, 0, &cfg, sizeof cfg, kWait));
    const std::string written = m_services.block(138, 0);
    // The text is sent in a block of fixed length, which is why the comparison below goes through
    // c_str() and stops at the first zero byte.
    ASSERT_EQ(written.size(), 1024u);
    EXPECT_STREQ(written.c_str(),
                 "iEnable:1\r\nSSID:Depot net\r\nHideSSIDEn:0\r\nIP:192.168.8.1\r\nSubMask:255.255.255.0\r\n"
                 "GateWay:192.168.8.254\r\nCountry:FI\r\n\t\t\t\t\tSafeType:WPA2-PSK\r\nEncryption:AES\r\nKey:s3cret\r\n"
                 "Channel:6\r\nAutoChannelSelectEn:1\r\n\r\n");
    // A name with a line end would add keys of its own: refused, nothing sent.
    std::strcpy(cfg.szSSID, "x\r\nKey:open");
    const std::size_t writes = m_services.writes();
    EXPECT_FALSE(CLIENT_SetDevConfig(m_login, 101, 0, &cfg, sizeof cfg, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // The error code alone would not show that the refusal came before sending; the unchanged
    // write count does.
    EXPECT_EQ(m_services.writes(), writes);
    // A reply without one of the keys.
    m_services.setBlock(138, 0, "iEnable:1\r\n");
    EXPECT_FALSE(CLIENT_GetDevConfig(m_login, 101, 0, &cfg, sizeof cfg, &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
}

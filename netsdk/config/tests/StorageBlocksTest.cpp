// Storage station (command 31) and the backup video format against the demo
// device: golden bytes into the records, the read-only state kept on
// writing, lengths and abilities refused, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

// Builds four 344-byte records for channels 0-3. The 0xA5 fill makes every byte the tests do not
// set non-zero, so a whole-block comparison notices if a write disturbs one.
std::string stations()
{
    std::string b(4 * 344, '\xA5');
    for (int c = 0; c < 4; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * 344;
        b[at] = static_cast<char>('A' + c);
        // A little-endian word at offset 16: channel 2 stores 3. The three bytes after it must be
        // zeroed, or the fill would end up in the upper bytes of the value.
        b[at + 16] = static_cast<char>(c + 1);  // value 1
        b[at + 17] = b[at + 18] = b[at + 19] = 0;
        b[at + 264] = 7;  // the state
        b[at + 265] = b[at + 266] = b[at + 267] = 0;
        b[at + 272] = 9;
    }
    return b;
}

// Plants both configuration blocks and the ability text. The getters and setters look at that text
// first, so a test can switch off one feature by leaving out its entry.
class StorageBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        m_services.setBlock(41, 0, stations());
        std::string format(512, '\0');
        for (int i = 0; i < 7; ++i) format[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
        // A marker past the seven format bytes, which must be gone after a write.
        format[100] = 0x55;
        m_services.setBlock(136, 0, format);
        m_services.setSystemInfo(26, "STORE POSITION:1:FTP,NFS&&BackupVideoExtFormat:1:DAV");
    }
};

}  // namespace

TEST_F(StorageBlocksTest, StationRecordsBothWays)
{
    QX_STORAGE_STATION_CFG s{};
    ASSERT_EQ(m_config->GetDevConfig_StorageStateCfg(dev(), s, 2, 1000), 0);
    EXPECT_EQ(s.dwSize, sizeof s);
    EXPECT_EQ(s.byStationInfo[0], 'C');
    EXPECT_EQ(s.dwStationValue1, 3u);
    EXPECT_EQ(s.byStationData[0], 0xA5);
    EXPECT_EQ(s.dwStationState, 7u);
    EXPECT_EQ(s.byStationValue4, 9);
    s.dwStationValue1 = 0x11223344;
    // The value 99 does not appear in the expected block below: the device keeps its 7.
    s.dwStationState = 99;  // read only
    ASSERT_EQ(m_config->SetDevConfig_StorageStateCfg(dev(), &s, 2, 1000), 0);
    std::string want = stations();
    // Channel 2 starts at 688, so the word sits at 704 with its low byte first. No other byte may
    // change.
    want.replace(2 * 344 + 16, 4, std::string("\x44\x33\x22\x11", 4));
    EXPECT_EQ(m_services.block(41, 0), want);

    // Through the client functions: all channels, unchanged.
    m_services.setBlock(41, 0, stations());
    std::vector<QX_STORAGE_STATION_CFG> all(4);
    uint32_t returned = 0;
    const uint32_t size = static_cast<uint32_t>(all.size() * sizeof(QX_STORAGE_STATION_CFG));
    // Channel -1 moves all four records in one call.
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 31, -1, all.data(), size, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_EQ(all[3].byStationInfo[0], 'D');
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 31, -1, all.data(), size, 1000), 1);
    EXPECT_EQ(m_services.block(41, 0), stations());
    // One byte less than four records is refused, and so is channel 4, one past the last.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 31, -1, all.data(), size - 1, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 31, 4, all.data(), size, 1000), 0);

    // One record short; no storage ability.
    m_services.setBlock(41, 0, stations().substr(0, 3 * 344));
    // Channel 0 lies wholly within the 1032 bytes, yet it is refused: the block's length is
    // checked, not just the wanted record.
    EXPECT_EQ(m_config->GetDevConfig_StorageStateCfg(dev(), s, 0, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(s.dwSize, sizeof s) << "cleared before the read";
    EXPECT_EQ(s.byStationInfo[0], 0);
    EXPECT_EQ(m_config->SetDevConfig_StorageStateCfg(dev(), &s, 0, 1000), code(NET_RETURN_DATA_ERROR));
    all[1].byStationInfo[0] = 'x';
    EXPECT_EQ(m_config->GetDevConfig_AllStorageStateCfg(dev(), all.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(all[1].byStationInfo[0], 0);
    EXPECT_EQ(all[1].dwSize, sizeof all[1]);
    m_services.setSystemInfo(26, "BackupVideoExtFormat:1:DAV");
    EXPECT_EQ(m_config->GetDevConfig_StorageStateCfg(dev(), s, 0, 1000), code(NET_UNSUPPORTED));
}

// Unlike the station write, this one does not keep what the device held: the 0x55 at byte 100
// becomes zero.
TEST_F(StorageBlocksTest, BackupFormatIsWrittenWhole)
{
    QXDEV_BACKUP_VIDEO_FORMAT f{};
    ASSERT_EQ(m_config->GetDevConfig_BackupVideoFormat(dev(), &f, 1000), 0);
    EXPECT_EQ(f.byFormat0, 1);
    EXPECT_EQ(f.byFormat6, 7);
    EXPECT_EQ(f.byReserved[0], 0);
    f.byFormat3 = 0x40;
    ASSERT_EQ(m_config->SetDevConfig_BackupVideoFormat(dev(), &f, 1000), 0);
    std::string want(512, '\0');
    for (int i = 0; i < 7; ++i) want[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    want[3] = 0x40;
    EXPECT_EQ(m_services.block(136, 0), want) << "bytes 7-511 are cleared";
    // One byte short of the 512 the reader requires.
    m_services.setBlock(136, 0, std::string(511, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_BackupVideoFormat(dev(), &f, 1000), code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(26, "STORE POSITION:1:FTP");
    EXPECT_EQ(m_config->GetDevConfig_BackupVideoFormat(dev(), &f, 1000), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_config->SetDevConfig_BackupVideoFormat(dev(), &f, 1000), code(NET_UNSUPPORTED));
}

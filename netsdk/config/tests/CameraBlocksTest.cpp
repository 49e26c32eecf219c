// Camera options (command 24) against the demo device: golden bytes of
// block 38 into the record, a write that changes only the bytes the record
// carries, lengths refused, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "tools/demo-device/DemoConfigBlocks.h"

using namespace configtest;

namespace {

// Runs reads and writes of per-channel camera records against a demo device whose block 38 the
// tests replace and read back directly. Channel n's record starts at byte n * 128, so channel 2
// begins at 256. A read turns one such record into the caller's structure; a write lays the
// structure over the bytes the device holds and sends the records from channel 0 on. The device
// then keeps just what was sent, so a one-channel write shortens the block, and tests put the
// four-record image back where they need it again.
constexpr int kRecord = 128;
constexpr uint8_t kWrite = 0xC1;

// The same image the fixture installs, which lets tests use it both to restore the block and as
// the expected bytes after a write. Fewer records give a reply that lacks the last channels.
std::string cameras(int records = 4) { return talvo::demo::demoCameraBlock(records); }

class CameraBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installCameraImages(m_services, 4);
    }
};

}  // namespace

TEST_F(CameraBlocksTest, GoldenBytesIntoTheRecord)
{
    __QXDEV_CAMERA_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 2, 1000), 0);
    // The structure started zeroed, so the read itself fills in the size.
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.byExposureSpeed, 12);
    EXPECT_EQ(c.byBacklight, 0xA5);
    EXPECT_EQ(c.byMirror, 1);
    EXPECT_EQ(c.byIrisAuto, 1);
    EXPECT_EQ(c.byOption9, 1);
    EXPECT_EQ(c.bySignalFormat, 2);
    EXPECT_FLOAT_EQ(c.fExposureValue1, 1.5f);
    EXPECT_FLOAT_EQ(c.fExposureValue2, -0.25f);
    EXPECT_EQ(c.byRotate90, 0xA5);
    EXPECT_EQ(c.stNightOptions.bySunriseHour, 6);
    EXPECT_FLOAT_EQ(c.stNightOptions.fExposureValue1, 2.0f);
    EXPECT_EQ(c.byOption14, 0xA5);
    // Little-endian in the block: bytes 66 and 67 hold 0x34 and 0x12.
    EXPECT_EQ(c.wExternalSync, 0x1234);
    EXPECT_EQ(c.wOption74, 0x5678);
    EXPECT_EQ(c.byOption77, 0x77);
    EXPECT_EQ(c.byReserved[0], 0) << "the record's reserved bytes are not read";
    // The external sync phase is byte 65 alone: its neighbours differ.
    {
        // Bytes 64 and 65 get different values, so reading or writing the wrong one of them shows
        // up.
        std::string block = cameras();
        block[2 * kRecord + 64] = 0x64;
        block[2 * kRecord + 65] = 0x65;
        m_services.setBlock(38, 0, block);
        __QXDEV_CAMERA_CFG phase{};
        ASSERT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), phase, 2, 1000), 0);
        EXPECT_EQ(phase.byExternalSyncPhase, 0x65);
        EXPECT_EQ(phase.wExternalSync, 0x1234);
        phase.byExternalSyncPhase = 0x5A;
        ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &phase, 2, 1000), 0);
        const std::string written = m_services.block(38, 0);
        ASSERT_GE(written.size(), 3u * kRecord);
        EXPECT_EQ(static_cast<uint8_t>(written[2 * kRecord + 65]), 0x5A);
        EXPECT_EQ(static_cast<uint8_t>(written[2 * kRecord + 64]), 0x64) << "byte 64 is not the phase";
        // Undoes the patched bytes and brings back the fourth record, which the write dropped.
        m_services.setBlock(38, 0, cameras());
    }

    std::vector<__QXDEV_CAMERA_CFG> all(3);
    ASSERT_EQ(m_config->GetDevConfig_AllChnCmrCfg(dev(), all.data(), 3, 1000), 0);
    EXPECT_EQ(all[0].byExposureSpeed, 10);
    EXPECT_EQ(all[2].byExposureSpeed, 12);
    // The vector holds three records, so a count of 17 has to be refused before anything is
    // stored.
    EXPECT_EQ(m_config->GetDevConfig_AllChnCmrCfg(dev(), all.data(), 17, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(CameraBlocksTest, WritingChangesOnlyTheRecordsBytes)
{
    __QXDEV_CAMERA_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 2, 1000), 0);
    // Written back unchanged, channel 2 alone: channels 0 to 2, byte-identical.
    ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(38, 0), cameras().substr(0, 3 * kRecord)) << "records 0 to 2 are sent";

    m_services.setBlock(38, 0, cameras());
    c.byIrisAuto = 0;
    c.byOption9 = 0;  // not written
    c.wExternalSync = 0xBEEF;
    c.stNightOptions.bySunsetHour = 19;
    ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 2, 1000), 0);
    // Starting from the device's own bytes makes the comparison cover every byte that should stay,
    // including the one behind byOption9.
    std::string want = cameras().substr(0, 3 * kRecord);
    // The high four bits stay 1 and the low four take the new iris value 0, giving 0x10.
    want[2 * kRecord + 5] = 0x10;
    want[2 * kRecord + 66] = static_cast<char>(0xEF);
    want[2 * kRecord + 67] = static_cast<char>(0xBE);
    want[2 * kRecord + 24] = 19;
    EXPECT_EQ(m_services.block(38, 0), want);
    // Byte 5 takes the iris value in its low four bits; the device's high
    // four stay.
    std::string device = cameras();
    device[2 * kRecord + 5] = 0x7F;
    m_services.setBlock(38, 0, device);
    ASSERT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 2, 1000), 0);
    // The low bits 0xF read as 1, not 15, so writing the record back unchanged still turns 0x7F
    // into 0x71.
    EXPECT_EQ(c.byIrisAuto, 1);
    ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(38, 0)[2 * kRecord + 5], 0x71);
    // Only the low four bits of 0x25 are taken: 0x70 from the device plus 5 gives 0x75.
    c.byIrisAuto = 0x25;
    ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(38, 0)[2 * kRecord + 5], 0x75);
}

TEST_F(CameraBlocksTest, LengthsAndChannelsRefused)
{
    __QXDEV_CAMERA_CFG c{};
    EXPECT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 4, 1000), code(NET_ILLEGAL_PARAM));
    // Reading a single record refuses -1, while the write call takes it to mean all channels.
    EXPECT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, -1, 1000), code(NET_ILLEGAL_PARAM));
    // Three records: channel 3 is not in the reply, whichever way.
    m_services.setBlock(38, 0, cameras(3));
    // Channel 3 is a valid channel here, so the error is about the reply and not the parameter.
    EXPECT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 3, 1000), code(NET_RETURN_DATA_ERROR));
    ASSERT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 2, 1000), 0);
    const std::size_t writes = seen(kWrite);
    EXPECT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 3, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(seen(kWrite), writes) << "nothing is sent";
    // Channel -1 writes the records the device sent.
    std::vector<__QXDEV_CAMERA_CFG> all(4, c);
    // Four records are passed but the device's three decide the length: 384 bytes go out and the
    // fourth is left alone.
    ASSERT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), all.data(), -1, 1000), 0);
    EXPECT_EQ(m_services.block(38, 0).size(), 3u * kRecord);
    // A reply that is not whole records.
    for (std::size_t size : {std::size_t{0}, std::size_t{kRecord + 1}}) {
        m_services.setBlock(38, 0, cameras().substr(0, size));
        EXPECT_EQ(m_config->GetDevConfig_ChnCmrCfg(dev(), c, 0, 1000), code(NET_RETURN_DATA_ERROR)) << size;
        EXPECT_EQ(m_config->GetDevConfig_AllChnCmrCfg(dev(), all.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
        EXPECT_EQ(m_config->SetDevConfig_ChnCmrCfg(dev(), &c, 0, 1000), code(NET_RETURN_DATA_ERROR));
    }
}

TEST_F(CameraBlocksTest, ThroughTheClientFunctions)
{
    std::vector<__QXDEV_CAMERA_CFG> all(4);
    const uint32_t size = static_cast<uint32_t>(all.size() * sizeof(__QXDEV_CAMERA_CFG));
    uint32_t returned = 0;
    // The client functions return 1 for success and 0 for failure, the reverse of the
    // configuration methods, where 0 is success.
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 24, -1, all.data(), size, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_EQ(all[3].byExposureSpeed, 13);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 24, -1, all.data(), size, 1000), 1);
    EXPECT_EQ(m_services.block(38, 0), cameras());
    // One byte less than four records is refused, not cut down to three.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 24, -1, all.data(), size - 1, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 24, 16, all.data(), size, 1000), 0);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 24, -1, all.data(), size - 1, &returned, 1000), 0);

    __QXDEV_CAMERA_CFG one{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 24, 1, &one, sizeof one, &returned, 1000), 1);
    EXPECT_EQ(returned, sizeof one);
    EXPECT_EQ(one.byExposureSpeed, 11);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 24, 1, &one, sizeof one, 1000), 1);
    // Writing channel 1 sends records 0 and 1, so 256 bytes remain.
    EXPECT_EQ(m_services.block(38, 0), cameras().substr(0, 2 * kRecord));
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 24, 1, &one, sizeof one - 1, 1000), 0);
}

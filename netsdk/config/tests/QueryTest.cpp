// System information, channel names, the clock, the record state and the
// device's abilities against the demo device.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <vector>

using namespace configtest;

TEST_F(ConfigTest, SystemInformationTypesAndStatus)
{
    char out[64] = {};
    int got = 0;
    // These numbers are refused as parameters, while 102 below is accepted: the valid types are
    // not one unbroken range.
    for (int t : {21, 48, 100, -1})
        EXPECT_EQ(m_config->QuerySystemInfo(dev(), t, out, sizeof out, &got, 500), code(NET_ILLEGAL_PARAM)) << t;
    m_services.setSystemInfo(102, "abc");
    ASSERT_EQ(m_config->QuerySystemInfo(dev(), 102, out, sizeof out, &got, 500), 0);
    // The reply is raw bytes with a separate length, so the comparison takes 3 characters instead
    // of relying on a terminator.
    EXPECT_EQ(std::string(out, 3), "abc");
    // Status 3 of a type that carries a status; the same byte of another
    // type is not a status.
    m_services.setSystemInfo(15, std::string(64, '\1'), 3);
    EXPECT_EQ(m_config->QuerySystemInfo(dev(), 15, out, sizeof out, &got, 500), code(0x80000198));
    m_services.setSystemInfo(17, "\1\0\0\0", 4);
    EXPECT_EQ(m_config->QuerySystemInfo(dev(), 17, out, sizeof out, &got, 500), code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(12, std::string(32, 'a'), 3);
    // With type 12 the status 3 is ignored and the 32 bytes count as a good reply.
    EXPECT_EQ(m_config->QuerySystemInfo(dev(), 12, out, sizeof out, &got, 500), 0);
    // One byte too small is refused, yet the length still reports the 32 bytes needed, so a caller
    // can retry with a larger buffer.
    EXPECT_EQ(m_config->QuerySystemInfo(dev(), 12, out, 31, &got, 500), code(NET_INSUFFICIENT_RECV_BUFFER));
    EXPECT_EQ(got, 32);
}

TEST_F(ConfigTest, ChannelNamesInBothFormsAndTheirWrites)
{
    std::vector<char> names(512, 0);
    int count = 0;
    int slot = 0;
    // The buffer has to hold 16 names of 32 bytes, 512 in all, even though this device has 4
    // channels.
    EXPECT_EQ(m_config->QueryChannelName(dev(), names.data(), 511, &count, 500), code(NET_ILLEGAL_PARAM));
    ASSERT_EQ(m_config->QueryChannelName(dev(), names.data(), 512, &count, 500, &slot), 0);
    EXPECT_EQ(count, 4);
    // The slot is the distance between names in the caller's buffer. It depends on the form of the
    // device's answer, 32 here and 64 for the text form below, so a caller steps by it and not by
    // a constant.
    EXPECT_EQ(slot, 32);
    EXPECT_STREQ(names.data() + 32, "Yard");
    // The fixed write: the caller's first 512 bytes as 16 names of 32 bytes,
    // whatever the name length (20 here).
    std::vector<char> mine(512, 0);
    std::strcpy(mine.data(), "Gate");
    // The names lie 20 bytes apart. The fixed write does not move them to 32-byte slots, so
    // "Porch" is still at byte 20 in what the device receives.
    std::strcpy(mine.data() + 20, "Porch");
    ASSERT_EQ(m_config->SetupChannelName(dev(), mine.data(), 512, false, 20), 0);
    std::string sent = m_services.namesWritten();
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(sent, std::string(mine.data(), 512));
    EXPECT_STREQ(sent.c_str() + 20, "Porch");
    // The text form: names joined by "&&", and the device marked for text writes.
    m_services.setChannelNames({"North gate", "South", "East", "West"}, true);
    // This read has to come before the write below: it is what marks the device for text names.
    // The same SetupChannelName call then sends a different form.
    ASSERT_EQ(m_config->QueryChannelName(dev(), names.data(), 512, &count, 500, &slot), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(slot, 64);
    EXPECT_STREQ(names.data() + 64, "South");
    ASSERT_EQ(m_config->SetupChannelName(dev(), mine.data(), 512, false, 20), 0);
    // Here the name length of 20 does count: the buffer is cut into one name per channel. Channels
    // 2 and 3 are empty but keep their separators, so four names give three "&&".
    EXPECT_EQ(m_services.namesWritten(), "Gate&&Porch&&&&");
}

TEST_F(ConfigTest, ClockAndRecordStates)
{
    const int t[6] = {2023, 5, 6, 7, 8, 9};
    m_services.setClock(t);
    NET_TIME now{};
    ASSERT_EQ(m_config->QueryDeviceTime(dev(), &now, 500), 0);
    EXPECT_EQ(now.dwYear, 2023u);
    EXPECT_EQ(now.dwSecond, 9u);
    NET_TIME set{2024, 12, 31, 23, 59, 58};
    ASSERT_EQ(m_config->SetupDeviceTime(dev(), &set, 0), 0);
    EXPECT_EQ(m_services.clock(), (std::vector<int>{2024, 12, 31, 23, 59, 58}));

    // The explicit length keeps the zero bytes, which would otherwise end the string after its
    // first character.
    m_services.setRecordStates(0, std::string("\1\0\1\0", 4));
    char states[16] = {};
    int got = 0;
    ASSERT_EQ(m_config->QueryRecordState(dev(), states, sizeof states, &got, 500, 0), 0);
    // One byte per channel, so four for this device; states[2] is the third channel.
    EXPECT_EQ(got, 4);
    EXPECT_EQ(states[2], 1);
    // Longer than the buffer: refused rather than reported as read.
    EXPECT_EQ(m_config->QueryRecordState(dev(), states, 3, &got, 500, 0), code(NET_INSUFFICIENT_RECV_BUFFER));
    // The last argument is the reply's status. Status 1 becomes the missing-permission error,
    // which is also left as the host's last error; status 2 has a code of its own.
    m_services.setRecordStates(1, std::string(4, '\0'), 1);
    EXPECT_EQ(m_config->QueryRecordState(dev(), states, sizeof states, &got, 500, 1), code(NET_NOT_AUTHORIZED));
    EXPECT_EQ(m_host.lastError.load(), NET_NOT_AUTHORIZED);
    m_services.setRecordStates(1, std::string(4, '\0'), 2);
    EXPECT_EQ(m_config->QueryRecordState(dev(), states, sizeof states, &got, 500, 1), code(0x80000190));
    ASSERT_EQ(m_config->SetupRecordState(dev(), "\1\1\0\0", 4, 0), 0);
    // Only the first four bytes are compared, one for each channel given.
    EXPECT_EQ(m_services.recordStatesWritten().substr(0, 4), std::string("\1\1\0\0", 4));
}

TEST_F(ConfigTest, AbilityTextBecomesMasks)
{
    // One ability text, the index of the mask to look at and the value expected there. A text is a
    // list of name:flag:values entries joined by "&&", with the values separated by commas.
    struct Case {
        const char* text;
        int mask;
        uint32_t value;
    };
    // Mask 20 is 7 when SCHEDULE is absent or its value is empty, but 0 when the second colon is
    // missing as well. The ftp row shows that case and blanks around a value do not matter: snap
    // and RECORD together give 3.
    const Case cases[] = {
        {"Nothing:x:y", 20, 7},
        {"SCHEDULE:1:", 20, 7},
        {"SCHEDULE:1:   ", 20, 7},  // a value of blanks is empty
        {"SCHEDULE:1:Prerecord", 20, 2},
        {"SCHEDULE:1", 20, 0},
        {"ftp:1: snap , RECORD ", 0, 3},
        {"FTP:1:Record&&&&SMTP:1:AlarmText", 1, 0},
        {"STORE POSITION:1:?", 13, 1u << 4},
        {"CloudService:1:V1", 56, 1},
        {"CloudService:1:Update", 56, 0},
        {"Talvo.Device.Record.General:1:x", 29, 0x81},
    };
    // Read for the last row alone, whose mask comes from this reply and not from the ability text.
    // 0x81 is bit 0 for IsGeneralRecord:1 plus bit 7, which goes with IsRemoteStore:2, the only
    // other key that is not 0.
    m_host.recordGeneral = "IsGeneralRecord:1\r\nIsAlarmRecord:0\r\nIsMoveDetectRecord:0\r\nIsLocalStore:0\r\n"
                           "IsRemoteStore:2\r\n";
    for (const Case& c : cases) {
        m_services.setSystemInfo(26, c.text);
        QXDEV_ABILITY_MASKS masks{};
        int got = 0;
        ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 26, reinterpret_cast<char*>(&masks), sizeof masks, &got, 500), 0)
            << c.text;
        EXPECT_EQ(got, static_cast<int>(sizeof masks));
        EXPECT_EQ(masks.dwAbilityMask[c.mask], c.value) << c.text;
    }
    // The record-general reply stops at its first missing key.
    m_host.recordGeneral = "IsGeneralRecord:1\r\nIsAlarmRecord:0\r\nIsLocalStore:1\r\n";
    m_services.setSystemInfo(26, "Talvo.Device.Record.General:1:x");
    QXDEV_ABILITY_MASKS masks{};
    int got = 0;
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 26, reinterpret_cast<char*>(&masks), sizeof masks, &got, 500), 0);
    // IsMoveDetectRecord is missing, so IsLocalStore:1 after it is not reached and only bit 0 of
    // the general record remains.
    EXPECT_EQ(masks.dwAbilityMask[29], 1u);
    // An empty text and a wait of 0 fail alike.
    m_services.setSystemInfo(26, "");
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 26, reinterpret_cast<char*>(&masks), sizeof masks, &got, 500),
              code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 26, reinterpret_cast<char*>(&masks), sizeof masks, &got, 0),
              code(NET_RETURN_DATA_ERROR));
}

TEST_F(ConfigTest, SmallAbilityRecords)
{
    char buf[8192] = {};
    int got = 0;
    // Each ability has its own smallest buffer: 11 bytes are too few for 257, while a single byte
    // is enough for ability 1.
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 257, buf, 11, &got, 500), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 2, buf, 64, &got, 500), code(NET_ILLEGAL_PARAM));
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 1, buf, 1, &got, 500), 0);
    EXPECT_EQ(got, 1);

    m_services.setSystemInfo(27, "1::3::5");
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 289, buf, sizeof(QX_INFRARED_ABILITY), &got, 500), 0);
    QX_INFRARED_ABILITY ir{};
    // Copied out because a plain char buffer need not be aligned for the record.
    std::memcpy(&ir, buf, sizeof ir);
    EXPECT_EQ(ir.bSupport, 1);
    // From "1::3::5" the first number is the support flag and the last one the count of the first
    // list. There is nothing for the second list, so its count is 0.
    EXPECT_EQ(ir.nList1Num, 5);
    EXPECT_EQ(ir.nList2Num, 0);
    // A system-information query that fails gives -1; one that returns at
    // once with nothing (wait 0) is an empty reply.
    const int mute = m_dev->addFilter(0xA4, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                               const talvo::demo::Packet&) { return true; });
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 289, buf, sizeof(QX_INFRARED_ABILITY), &got, 100), -1);
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 321, buf, sizeof(QX_PARTITION_ABILITY), &got, 100), -1);
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 26, buf, sizeof(QXDEV_ABILITY_MASKS), &got, 100),
              code(NET_NETWORK_ERROR));
    // Removed before the next call, so that its error comes from the wait of 0 and not from a
    // silent device. The later queries need the answers too.
    m_dev->removeFilter(mute);
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 289, buf, sizeof(QX_INFRARED_ABILITY), &got, 0),
              code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(27, "x", 0);
    m_services.setSystemInfo(33, "support_part:0\r\nmax_partnum:8\r\n");
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 321, buf, sizeof(QX_PARTITION_ABILITY), &got, 500), 0);
    QX_PARTITION_ABILITY part{};
    std::memcpy(&part, buf, sizeof part);
    EXPECT_EQ(part.bSupportPart, 0);
    // Without support the maximum of 8 in the reply is not taken over; the same number counts once
    // support_part is 1.
    EXPECT_EQ(part.nMaxPartNum, 0);
    m_services.setSystemInfo(33, "support_part:1\r\nmax_partnum:8\r\n");
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 321, buf, sizeof(QX_PARTITION_ABILITY), &got, 500), 0);
    std::memcpy(&part, buf, sizeof part);
    EXPECT_EQ(part.nMaxPartNum, 8);

    // One block per channel, with the channel from 1 in the second byte: channel 2 is read from
    // 0x302. Each value is index&value, so its "3&12" puts 12 into byMainResolution[3]. The line
    // with index 40 must not stop the reading of the line after it.
    for (int c = 0; c < 4; ++c)
        m_services.setBlock(210, ((c + 1) << 8) | 2, "MainResolution:3&" + std::to_string(10 + c) +
                                                         "\r\nMainResolution:40&1\r\nExtraResolution_1:0&9\r\n");
    // Success is 1 for this ability and for 369 and 353 below, but 0 for the ones above, so
    // callers cannot test for one value.
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 337, buf, sizeof(QXDEV_DSP_MASK_INFO), &got, 500), 1);
    auto dsp = std::make_unique<QXDEV_DSP_MASK_INFO>();
    std::memcpy(dsp.get(), buf, sizeof *dsp);
    EXPECT_EQ(dsp->nChannelCount, 4u);
    EXPECT_EQ(dsp->stuChannel[2].byMainResolution[3], 12);
    EXPECT_EQ(dsp->stuChannel[2].byExtraResolution1[0], 9);

    // The answer is 1 when devIntelliTracker is in the device's service list. A list without it is
    // an error, not an answer of 0.
    m_host.services = R"({"id":1,"result":true,"params":{"service":["ptz","devIntelliTracker"]}})";
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), 369, buf, 4, &got, 500), 1);
    EXPECT_EQ(buf[0], 1);
    m_host.services = R"({"id":1,"result":true,"params":{"service":["ptz"]}})";
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 369, buf, 4, &got, 500), code(NET_RETURN_DATA_ERROR));
    // The stream-media query failing gives -1.
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 353, buf, sizeof(QX_STREAM_MEDIA_EN), &got, 500), -1);
    m_host.streamProtocol = 2;
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), 353, buf, sizeof(QX_STREAM_MEDIA_EN), &got, 500), 1);
    EXPECT_EQ(buf[0], 2);
}

TEST_F(ConfigTest, ProtocolListsAndTheTestRequest)
{
    char buf[128] = {};
    int got = 0;
    ASSERT_EQ(m_config->QueryComProtocol(dev(), 0, buf, sizeof buf, &got, 500, 0), 0);
    // Two names of 20 bytes each, so the second starts at byte 20.
    EXPECT_EQ(got, 40);
    EXPECT_STREQ(buf + 20, "POS");
    // The serial-port function list carries the function mask in front.
    ASSERT_EQ(m_config->QueryComProtocol(dev(), 1, buf, sizeof buf, &got, 500, 0), 0);
    // The mask takes 4 bytes before the same 40 bytes of names, which moves the first name to byte
    // 4.
    EXPECT_EQ(got, 44);
    EXPECT_EQ(buf[0], 3);
    EXPECT_STREQ(buf + 4, "NONE");
    // Too long for the buffer: nothing stored, the length it needs kept.
    EXPECT_EQ(m_config->QueryComProtocol(dev(), 1, buf, 43, &got, 500, 0), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(got, 44);
    EXPECT_EQ(m_config->QueryComProtocol(dev(), 3, buf, sizeof buf, &got, 500, 0), code(NET_ILLEGAL_PARAM));
    // The test request hands back the whole packet, header included.
    ASSERT_EQ(m_config->QueryTestFunInfo(dev(), 1, buf, sizeof buf, &got, nullptr, 500), 0);
    // 32 bytes are the header alone, with no body after it.
    EXPECT_EQ(got, 32);
    EXPECT_EQ(static_cast<uint8_t>(buf[0]), 0x62);
    EXPECT_EQ(m_config->QueryTestFunInfo(dev(), 3, buf, sizeof buf, &got, nullptr, 500), code(NET_ILLEGAL_PARAM));
    const unsigned char text[] = "Protocol:FTP\r\n";
    ASSERT_EQ(m_config->QueryTestFunInfo(dev(), 4, buf, sizeof buf, &got, text, 500), 0);
    // The answer to the text request has one byte of body behind the 32-byte header, so the
    // 32-byte buffer below is one too small.
    EXPECT_EQ(got, 33);
    EXPECT_EQ(m_config->QueryTestFunInfo(dev(), 4, buf, 32, &got, text, 500), code(NET_RETURN_DATA_ERROR));
}

TEST_F(ConfigTest, AShortAttributeReplyIsRefusedAndNotKept)
{
    tagafk_dev_attribute_s cleared{};
    // The login has already stored a valid attribute. It is cleared first, or iValid would be 1
    // whatever the short reply did.
    dev()->set_info(dev(), DeviceInfo::Attribute, &cleared);
    // Half of the 32 bytes a whole attribute reply has. The filler is not zero, so a partly stored
    // reply would show.
    m_services.setSystemInfo(1, std::string(16, '\7'));
    tagafk_dev_attribute_s attribute{};
    EXPECT_EQ(m_config->QueryAttribute(dev(), attribute, 500), code(NET_RETURN_DATA_ERROR));
    tagafk_dev_attribute_s kept{};
    dev()->get_info(dev(), DeviceInfo::Attribute, &kept);
    EXPECT_EQ(kept.iValid, 0);
    // A whole reply fills the record and keeps it.
    std::string whole(32, '\0');
    // Byte 4 is the number of alarm inputs and byte 30 lies near the end, so the two checks cover
    // both halves of the reply.
    whole[4] = 6;
    whole[30] = 2;
    m_services.setSystemInfo(1, whole);
    ASSERT_EQ(m_config->QueryAttribute(dev(), attribute, 500), 0);
    EXPECT_EQ(attribute.nAlarmInCount, 6);
    EXPECT_EQ(attribute.nValue30, 2);
    dev()->get_info(dev(), DeviceInfo::Attribute, &kept);
    EXPECT_EQ(kept.iValid, 1);
}

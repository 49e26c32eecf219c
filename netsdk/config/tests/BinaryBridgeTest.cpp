// Configuration by name from binary-protocol devices: the name table, the
// input checks, the read-overlay-write of one structure, the two-stage,
// record-mode, video-standard and channel-title converters, and injected
// failures, against the demo device's blocks (the fixture and its
// converter are BridgeTestUtil.h's).
#include "netsdk/config/tests/BridgeTestUtil.h"

using namespace bridgetest;

TEST_F(BinaryBridgeTest, NamesAreFoundWithoutCaseAndOnlyInTheTable)
{
    std::string answer;
    char out[16];
    EXPECT_EQ(bridge().GetDevConfigFromBinary(dev(), nullptr, 0, out, sizeof out, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(bridge().GetDevConfigFromBinary(dev(), "Language", 0, nullptr, 16, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(bridge().SetDevConfigFromBinary(dev(), "Language", 0, nullptr, 0, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(get("Encoder", 0, answer), CBinaryConfigBridge::kNotInTable);
    EXPECT_EQ(set("Languages", 0, "{}"), CBinaryConfigBridge::kNotInTable);
    // A name whose command the host cannot reach (this fixture's host has no
    // decoder module) answers as a device without it, before any request.
    const std::size_t before = m_services.requests().size();
    for (const char* name : {"RemoteDevice"}) {
        EXPECT_EQ(get(name, 0, answer), code(NET_UNSUPPORTED)) << name;
        EXPECT_EQ(set(name, 0, "{}"), code(NET_UNSUPPORTED)) << name;
    }
    EXPECT_EQ(m_services.requests().size(), before);
    std::string upper, lower;
    ASSERT_EQ(get("LANGUAGE", 0, upper), 1);
    ASSERT_EQ(get("language", 0, lower), 1);
    EXPECT_EQ(upper, lower);
    // Without a converter the device answers as one without the conversion.
    m_bridgeHost.converter = false;
    EXPECT_EQ(get("Language", 0, answer), code(NET_UNSUPPORTED));
}

TEST_F(BinaryBridgeTest, OneStructureNamesReadWhatTheCommandReadsAndWriteItBackUnchanged)
{
    const struct {
        const char* name;
        uint32_t command;
        uint32_t size;
        int channel;
    } rows[] = {
        {"Language", 1, sizeof(QXDEV_SYSTEM_ATTR_CFG), 2},
        {"MediaGlobal", 1, sizeof(QXDEV_SYSTEM_ATTR_CFG), 0},
        {"StorageGroup", 1, sizeof(QXDEV_SYSTEM_ATTR_CFG), -1},
        {"AutoMaintain", 10, sizeof(QXDEV_AUTOMT_CFG), 0},
        {"StorageGlobal", 10, sizeof(QXDEV_AUTOMT_CFG), 3},
        {"AlarmServer", 34, sizeof(ALARMCENTER_UP_CFG), 0},
        {"NetAbort", 63, sizeof(QX_NETBROKEN_ALARM_CFG_EX), 1},
        {"IPConflict", 55, sizeof(__ALARM_IP_COLLISION_CFG), 0},
        {"MacConflict", 75, sizeof(__ALARM_MAC_COLLISION_CFG), 0},
    };
    std::string alarm(252, '\0');
    alarm[0] = 1;
    alarm[4 + 152] = 1;
    for (const int type : {259, 266, 268}) m_services.setBlock(type, 0, alarm);
    for (const auto& r : rows) {
        std::vector<char> direct(r.size);
        uint32_t returned = 0;
        ASSERT_EQ(m_bridgeHost.GetDevConfig(dev(), r.command, -1, direct.data(), r.size, &returned, kWait), 0) << r.name;
        const std::size_t mark = m_services.requests().size();
        std::string answer;
        ASSERT_EQ(get(r.name, r.channel, answer), 1) << r.name << std::hex << " " << CLIENT_GetLastError();
        // The answer is the converter's text of the command's structure; its
        // "channel" is the caller's although the structure is device-wide.
        EXPECT_EQ(answer, answerOf(r.channel, hexOf(direct.data(), static_cast<int>(r.size)))) << r.name;
        std::map<std::pair<int, int>, std::string> blocks;
        for (const auto& q : requestsSince(mark, kRead)) blocks[{q.type, q.param}] = m_services.block(q.type, q.param);
        const std::size_t writeMark = m_services.requests().size();
        ASSERT_EQ(set(r.name, r.channel, "{}"), 1) << r.name;
        const auto writes = requestsSince(writeMark, kWrite);
        EXPECT_FALSE(writes.empty()) << r.name;
        for (const auto& w : writes) {
            const std::pair<int, int> key(w.type, w.param);
            ASSERT_TRUE(blocks.count(key)) << r.name << " wrote a block it did not read: " << w.type;
            EXPECT_EQ(m_services.block(w.type, w.param), blocks[key]) << r.name << " " << w.type;
        }
    }
}

TEST_F(BinaryBridgeTest, NtpIsTheTimeServerOfTheWholeDevice)
{
    m_services.setSystemInfo(26, "NTP:1:AdjustSysTime");
    const std::string block("\x01\x00\x7B\x00\x0A\x00\x00\x7B\x3C\x00\x00\x00\x0D\x00\x00\x00", 16);
    m_services.setBlock(19, 0, block);
    QXDEV_NTP_CFG direct{};
    uint32_t returned = 0;
    ASSERT_EQ(m_bridgeHost.GetDevConfig(dev(), 29, -1, &direct, sizeof direct, &returned, kWait), 0);
    ASSERT_EQ(direct.nPort, 123);
    std::string answer;
    ASSERT_EQ(get("NTP", 2, answer), 1);
    EXPECT_EQ(answer, answerOf(2, hexOf(reinterpret_cast<const char*>(&direct), sizeof direct)));
    // The same table back leaves the device's block as it was.
    const std::size_t writes = m_services.writes();
    ASSERT_EQ(set("NTP", 2, "{}"), 1);
    EXPECT_GT(m_services.writes(), writes);
    EXPECT_EQ(m_services.block(19, 0), block);
    // Switching the server off changes only the switch.
    ASSERT_EQ(set("NTP", 2, "{\"Set\":{\"" + std::to_string(offsetof(QXDEV_NTP_CFG, byEnable)) + "\":0}}"), 1);
    std::string changed = block;
    changed[0] = '\0';
    EXPECT_EQ(m_services.block(19, 0), changed);
    // A device without the time server answers so, and nothing is written.
    m_services.setSystemInfo(26, "DHCP:1:RequestIP");
    EXPECT_EQ(get("NTP", 0, answer), code(NET_UNSUPPORTED));
    const std::size_t before = m_services.writes();
    EXPECT_EQ(set("NTP", 0, "{}"), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_services.writes(), before);
}

TEST_F(BinaryBridgeTest, EncodeIsTheChannelFollowedByItsSnapshotSettings)
{
    constexpr int kChannel = 2;
    // The timed-snapshot switches of 16 channels, channel 2's on.
    std::string switches(16 * 16, '\0');
    switches[2 * 16 + 8] = 1;
    m_services.setBlock(123, 0, switches);
    // The encode records of 4 channels.
    std::string encode(4 * 180, '\0');
    for (std::size_t i = 0; i < encode.size(); ++i) encode[i] = static_cast<char>(i % 7);
    m_services.setBlock(127, 0, encode);
    QXDEV_CHANNEL_CFG channel{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCfg(dev(), channel, kChannel, kWait), 0);
    std::vector<QXDEV_SNAP_CFG_EX> snaps(4);
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), snaps.data(), 4, kWait), 0);
    // The converter's encode block: the channel, its snapshot settings, zero padding.
    QX_ENCODE_BLOCK encodeBlock;
    std::memset(&encodeBlock, 0, sizeof encodeBlock);
    encodeBlock.stChannel = channel;
    encodeBlock.stSnap = snaps[kChannel];
    const std::string block(reinterpret_cast<const char*>(&encodeBlock), sizeof encodeBlock);
    QXDEV_SYSTEM_ATTR_CFG attr{};
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), attr, kWait), 0);

    const std::size_t mark = m_services.requests().size();
    std::string answer;
    ASSERT_EQ(get("Encode", kChannel, answer), 1);
    EXPECT_EQ(answer, answerOf(kChannel, hexOf(block.data(), static_cast<int>(block.size()))));
    EXPECT_EQ(m_bridgeHost.log.videoStandard, attr.byVideoStandard);
    std::map<std::pair<int, int>, std::string> blocks;
    for (const auto& q : requestsSince(mark, kRead)) blocks[{q.type, q.param}] = m_services.block(q.type, q.param);

    // The same table back: both parts are written, the device's bytes stay.
    const std::size_t writeMark = m_services.requests().size();
    ASSERT_EQ(set("Encode", kChannel, "{}"), 1);
    const auto writes = requestsSince(writeMark, kWrite);
    EXPECT_GE(writes.size(), 2u);
    for (const auto& w : writes) {
        ASSERT_TRUE(blocks.count({w.type, w.param})) << "wrote a block it did not read: " << w.type;
        EXPECT_EQ(m_services.block(w.type, w.param), (blocks[{w.type, w.param}])) << w.type;
    }

    // A changed snapshot member reaches the caller's channel only.
    const int at = static_cast<int>(sizeof channel + offsetof(QXDEV_SNAP_CFG_EX, bSnapEnable));
    ASSERT_EQ(snaps[kChannel].bSnapEnable, 1);
    const int value = 0;
    ASSERT_EQ(set("Encode", kChannel, "{\"Set\":{\"" + std::to_string(at) + "\":" + std::to_string(value) + "}}"), 1);
    std::vector<QXDEV_SNAP_CFG_EX> after(4);
    ASSERT_EQ(m_config->GetDevConfig_SnapCfg(dev(), after.data(), 4, kWait), 0);
    for (int c = 0; c < 4; ++c) {
        QXDEV_SNAP_CFG_EX expected = snaps[static_cast<std::size_t>(c)];
        if (c == kChannel) expected.bSnapEnable = static_cast<uint8_t>(value);
        EXPECT_EQ(std::memcmp(&after[static_cast<std::size_t>(c)], &expected, sizeof expected), 0) << c;
    }

    // A table that does not convert writes nothing; a refused read surfaces.
    const std::size_t before = m_services.writes();
    EXPECT_EQ(set("Encode", kChannel, "{\"Refuse\":1}"), CBinaryConfigBridge::kNotConverted);
    EXPECT_EQ(set("Encode", kChannel, "not json"), CBinaryConfigBridge::kNotConverted);
    EXPECT_EQ(m_services.writes(), before);
    EXPECT_EQ(get("Encode", 4, answer), code(NET_ILLEGAL_PARAM));
}

TEST_F(BinaryBridgeTest, AChangedMemberChangesOnlyItsBytes)
{
    const std::string before = m_services.block(0, 0);
    QXDEV_SYSTEM_ATTR_CFG attr{};
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), attr, kWait), 0);
    const int at = static_cast<int>(offsetof(QXDEV_SYSTEM_ATTR_CFG, byRecordLen));
    const int value = attr.byRecordLen == 45 ? 46 : 45;
    ASSERT_EQ(set("Language", 0, "{\"Set\":{\"" + std::to_string(at) + "\":" + std::to_string(value) + "}}"), 1);
    const std::string after = m_services.block(0, 0);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), attr, kWait), 0);
    EXPECT_EQ(attr.byRecordLen, value);
}

TEST_F(BinaryBridgeTest, FailingStagesSurfaceTheirCodes)
{
    std::string answer;
    // The device refuses the read.
    m_services.setReadStatus(18, 1);
    const int refused = get("AutoMaintain", 0, answer);
    EXPECT_LT(refused, 0);
    EXPECT_EQ(set("AutoMaintain", 0, "{}"), refused);
    m_services.setReadStatus(18, 0);
    // A reply shorter than the structure is a failed read with a data error.
    const std::string maintain = m_services.block(18, 0);
    m_services.setBlock(18, 0, maintain.substr(0, maintain.size() / 2));
    EXPECT_EQ(get("AutoMaintain", 0, answer), static_cast<int>(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(set("AutoMaintain", 0, "{}"), static_cast<int>(NET_RETURN_DATA_ERROR));
    m_services.setBlock(18, 0, maintain);
    // The converter gives no text, or does not take the table: nothing is written.
    m_bridgeHost.log.refuseSerialize = true;
    EXPECT_EQ(get("AutoMaintain", 0, answer), CBinaryConfigBridge::kNotConverted);
    m_bridgeHost.log.refuseSerialize = false;
    const std::size_t writes = m_services.writes();
    EXPECT_EQ(set("Language", 0, "{\"Refuse\":1}"), CBinaryConfigBridge::kNotConverted);
    EXPECT_EQ(set("Language", 0, "not json"), CBinaryConfigBridge::kNotConverted);
    EXPECT_EQ(m_services.writes(), writes);
    // A refused device write is reported, also for the names whose write
    // result used to be ignored.
    m_services.setWriteStatus(18, 3);
    EXPECT_LT(set("AutoMaintain", 0, "{}"), 0);
    EXPECT_LT(set("StorageGlobal", 0, "{}"), 0);
    m_services.setWriteStatus(0, 3);
    EXPECT_LT(set("Language", 0, "{}"), 0);
}

TEST_F(BinaryBridgeTest, ChannelChecksComeBeforeAnyRequest)
{
    std::string answer;
    const std::size_t before = m_services.requests().size();
    for (const char* name : {"VideoColor", "Record", "RecordMode", "ChannelTitle"}) {
        for (const int channel : {-1, 4, 9}) {
            EXPECT_EQ(get(name, channel, answer), code(NET_ILLEGAL_PARAM)) << name << " " << channel;
            EXPECT_EQ(set(name, channel, "{}"), code(NET_ILLEGAL_PARAM)) << name << " " << channel;
        }
    }
    // "VideoStandard" takes the whole device but no channel past the count.
    EXPECT_EQ(get("VideoStandard", 4, answer), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(get("VideoStandard", -2, answer), code(NET_ILLEGAL_PARAM));
    // A channel below -1 reads no channel's table before its start.
    EXPECT_EQ(get("Encode", -2, answer), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(set("Encode", -3, "{}"), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.requests().size(), before);
    EXPECT_EQ(get("VideoStandard", -1, answer), 1);
    // Another device handle fails the full check.
    char out[64];
    EXPECT_EQ(bridge().GetDevConfigFromBinary(reinterpret_cast<afk_device_s*>(&answer), "VideoColor", 0, out,
                                              sizeof out, kWait),
              code(NET_ILLEGAL_PARAM));
}

TEST_F(BinaryBridgeTest, TheAnswerTakesItsTerminatorOrIsRefused)
{
    std::string answer;
    ASSERT_EQ(get("AlarmServer", 0, answer), 1);
    const auto n = static_cast<uint32_t>(answer.size());
    EXPECT_EQ(answer.back(), '\n');
    std::string exact;
    ASSERT_EQ(get("AlarmServer", 0, exact, n + 1), 1);
    EXPECT_EQ(exact, answer);
    EXPECT_EQ(get("AlarmServer", 0, exact, n), code(NET_INSUFFICIENT_BUFFER));
}

TEST_F(BinaryBridgeTest, LocalesExtendTheFirstAnswerWithTheSecondStructure)
{
    std::string answer;
    ASSERT_EQ(get("Locales", 1, answer), 1);
    ASSERT_EQ(m_bridgeHost.log.merges, std::vector<int>({0, 1}));
    // The second stage starts from the first stage's answer.
    QXDEV_SYSTEM_ATTR_CFG attr{};
    uint32_t returned = 0;
    ASSERT_EQ(m_config->GetDevConfig(dev(), 1, -1, &attr, sizeof attr, &returned, kWait), 0);
    EXPECT_EQ(m_bridgeHost.log.previous[1], answerOf(1, hexOf(reinterpret_cast<const char*>(&attr), sizeof attr)));
    QXDEV_DST_CFG dst{};
    ASSERT_EQ(m_config->GetDevConfig(dev(), 33, -1, &dst, sizeof dst, &returned, kWait), 0);
    NetSDK::Json::Value expected;
    expected["channel"] = 1;
    expected["id"] = 0;
    expected["params"]["table"]["Bytes"] = hexOf(reinterpret_cast<const char*>(&dst), sizeof dst);
    expected["params"]["table"]["Merged"] = true;
    expected["result"] = true;
    EXPECT_EQ(answer, tight(expected));
    // Without the daylight-saving block the first answer stands.
    m_services.setReadStatus(0, 0);
    m_services.setSilentRead(0, false);
    m_services.setBlock(0, 1, "");
    m_bridgeHost.log.merges.clear();
    std::string first;
    ASSERT_EQ(get("Locales", 1, first), 1);
    EXPECT_EQ(first, answerOf(1, hexOf(reinterpret_cast<const char*>(&attr), sizeof attr)));
    // Both stages write; a device without the second keeps the first's result.
    ASSERT_EQ(set("Locales", 0, "{}"), 1);
    // Neither structure read: the second read's code, the last failing step.
    m_bridgeHost.readFails[1] = static_cast<int>(0x80000002);
    m_bridgeHost.readFails[33] = static_cast<int>(0x80000003);
    EXPECT_EQ(get("Locales", 1, first), static_cast<int>(0x80000003));
    m_bridgeHost.readFails.clear();
}

// The two-stage writes: a stage whose structure the table does not touch is
// passed over; a refused write, or an unread first structure, is reported
// with its code even when the other stage was written.
TEST_F(BinaryBridgeTest, TwoStageWritesReportRefusedStagesAndPassOverUntouchedOnes)
{
    const int refused = static_cast<int>(0x80000003);
    const int unread = static_cast<int>(0x80000002);
    std::string machine(256, '\0');
    std::memcpy(machine.data(), "Depot", 5);
    m_services.setBlock(46, 0, machine);  // the machine block of "General"
    const struct {
        const char* name;
        uint32_t first, second;
        const char* table;
        int readFail;  // 0 none, 1 the first structure, 2 the second
        int writeFail; // 0 none, 1 the first stage's write, 2 the second's
        int result;
        std::size_t writes;  // that reached the device
    } rows[] = {
        {"Locales", 1, 33, "{}", 0, 0, 1, 2},
        {"Locales", 1, 33, "{\"RefuseStage\":1}", 0, 0, 1, 1},
        {"Locales", 1, 33, "{\"RefuseStage\":0}", 0, 0, 1, 1},
        {"Locales", 1, 33, "{\"Refuse\":1}", 0, 0, CBinaryConfigBridge::kNotConverted, 0},
        {"Locales", 1, 33, "{}", 0, 1, refused, 1},
        {"Locales", 1, 33, "{}", 0, 2, refused, 1},
        {"Locales", 1, 33, "{}", 1, 0, unread, 1},
        {"Locales", 1, 33, "{}", 2, 0, 1, 1},
        {"Locales", 1, 33, "{\"RefuseStage\":0}", 2, 0, unread, 0},
        {"General", 74, 1, "{}", 0, 0, 1, 2},
        {"General", 74, 1, "{\"RefuseStage\":0}", 0, 0, 1, 1},
        {"General", 74, 1, "{}", 0, 1, refused, 1},
        {"General", 74, 1, "{}", 0, 2, refused, 1},
        {"General", 74, 1, "{}", 2, 0, 1, 1},
    };
    for (const auto& row : rows) {
        m_bridgeHost.readFails.clear();
        m_bridgeHost.writeFails.clear();
        if (row.readFail != 0) m_bridgeHost.readFails[row.readFail == 1 ? row.first : row.second] = unread;
        if (row.writeFail != 0) m_bridgeHost.writeFails[row.writeFail == 1 ? row.first : row.second] = refused;
        const std::size_t before = m_services.writes();
        EXPECT_EQ(set(row.name, 0, row.table), row.result) << row.name << " " << row.table << " " << row.readFail
                                                           << row.writeFail;
        EXPECT_EQ(m_services.writes() - before, row.writes)
            << row.name << " " << row.table << " " << row.readFail << row.writeFail;
    }
    m_bridgeHost.readFails.clear();
    m_bridgeHost.writeFails.clear();
}

TEST_F(BinaryBridgeTest, RecordModeFromTheRecordStates)
{
    m_services.setRecordStates(0, std::string("\2\1\0\3", 4));
    m_services.setRecordStates(1, std::string("\0\0\2\2", 4));
    const struct {
        int channel;
        const char* answer;
    } rows[] = {
        {0, "{\"params\":{\"table\":{\"Mode\":0,\"ModeExtra1\":2}},\"result\":true}\n"},
        {1, "{\"params\":{\"table\":{\"Mode\":1,\"ModeExtra1\":2}},\"result\":true}\n"},
        {2, "{\"params\":{\"table\":{\"Mode\":2,\"ModeExtra1\":0}},\"result\":true}\n"},
        // State 3 is no mode.
        {3, "{\"params\":{\"table\":{\"ModeExtra1\":0}},\"result\":true}\n"},
    };
    for (const auto& r : rows) {
        std::string answer;
        ASSERT_EQ(get("RecordMode", r.channel, answer), 1);
        EXPECT_EQ(answer, r.answer) << r.channel;
    }
    // A write changes the channel's byte of both tables (the extra one last).
    // A channel past the states the device reported has no mode (not the
    // zero byte's mode 2).
    m_services.setRecordStates(0, std::string("\2\1", 2));
    std::string unreported;
    ASSERT_EQ(get("RecordMode", 3, unreported), 1);
    EXPECT_EQ(unreported, "{\"params\":{\"table\":{\"ModeExtra1\":0}},\"result\":true}\n");
    m_services.setRecordStates(0, std::string("\2\1\0\3", 4));
    ASSERT_EQ(set("RecordMode", 1, "{\"Mode\":2,\"ModeExtra1\":1}"), 1);
    EXPECT_EQ(m_services.recordStatesWritten().substr(0, 4), std::string("\0\1\2\2", 4));
    // Without the extra stream: a write with only "ModeExtra1" sets the main
    // mode 0 (state 2), as a missing "Mode" counts as 0.
    m_services.setRecordStates(1, std::string(4, '\0'), 1);
    ASSERT_EQ(set("RecordMode", 1, "{\"ModeExtra1\":1}"), 1);
    EXPECT_EQ(m_services.recordStatesWritten().substr(0, 4), std::string("\2\2\0\3", 4));
    std::string answer;
    ASSERT_EQ(get("RecordMode", 1, answer), 1);
    EXPECT_EQ(answer, "{\"params\":{\"table\":{\"Mode\":1}},\"result\":true}\n");
    // Without either table: no answer, the main stream's code.
    m_services.setRecordStates(0, std::string(4, '\0'), 1);
    EXPECT_EQ(get("RecordMode", 1, answer), code(NET_NOT_AUTHORIZED));
    EXPECT_EQ(set("RecordMode", 1, "{}"), code(NET_NOT_AUTHORIZED));
    EXPECT_EQ(set("RecordMode", 1, "{"), CBinaryConfigBridge::kNotConverted);
    // Only the extra stream written: the main stream's failure is reported.
    m_services.setRecordStates(1, std::string("\0\0\2\2", 4));
    EXPECT_EQ(set("RecordMode", 1, "{\"Mode\":1,\"ModeExtra1\":1}"), code(NET_NOT_AUTHORIZED));
    EXPECT_EQ(m_services.recordStatesWritten().substr(0, 4), std::string("\0\1\2\2", 4));
}

TEST_F(BinaryBridgeTest, VideoStandardIsOneMemberOfTheAttributes)
{
    QXDEV_SYSTEM_ATTR_CFG attr{};
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), attr, kWait), 0);
    ASSERT_EQ(attr.byVideoStandard, 0);
    std::string answer;
    ASSERT_EQ(get("VideoStandard", 0, answer), 1);
    EXPECT_EQ(answer, answerOf(0, "00000000"));
    ASSERT_EQ(set("VideoStandard", 0, "{\"Set\":{\"0\":1}}"), 1);
    ASSERT_EQ(m_config->GetDevConfig_DevCfg(dev(), attr, kWait), 0);
    EXPECT_EQ(attr.byVideoStandard, 1);
}

TEST_F(BinaryBridgeTest, ChannelTitleIsOneSlotOfTheNameTable)
{
    std::string answer;
    ASSERT_EQ(get("ChannelTitle", 1, answer), 1);
    EXPECT_EQ(answer, "{\"channel\":1,\"id\":0,\"params\":{\"table\":{\"Title\":\"Yard\"}},\"result\":true}\n");
    // A short title goes with zero bytes up to 32; the other slots stay.
    ASSERT_EQ(set("ChannelTitle", 1, "{\"Title\":\"Back porch\"}"), 1);
    std::string written = m_services.namesWritten();
    ASSERT_GE(written.size(), 64u);
    EXPECT_EQ(written.substr(32, 32), std::string("Back porch") + std::string(22, '\0'));
    // A title of 40 characters in 64-byte slots is written whole.
    m_services.setChannelNames({"North gate", "South", "East", "West"}, true);
    const std::string longTitle(40, 'L');
    ASSERT_EQ(set("ChannelTitle", 2, "{\"Title\":\"" + longTitle + "\"}"), 1);
    EXPECT_EQ(m_services.namesWritten(), "North gate&&South&&" + longTitle + "&&West");
    // Channel names the device did not return.
    m_services.setChannelNames({"Only"}, false);
    EXPECT_EQ(get("ChannelTitle", 2, answer), CBinaryConfigBridge::kChannelNames);
    EXPECT_EQ(set("ChannelTitle", 2, "{\"Title\":\"x\"}"), CBinaryConfigBridge::kChannelNames);
}

TEST_F(BinaryBridgeTest, NamesOfTheNumberedBlocks)
{
    // "RTSP" is command 76 (block 137); "General" the machine block (46)
    // extended by the attributes.
    std::string rtsp(64, '\0');
    for (std::size_t i = 0; i < rtsp.size(); ++i) rtsp[i] = static_cast<char>(i * 3);
    m_services.setBlock(137, 0, rtsp);
    std::string answer;
    ASSERT_EQ(get("rtsp", 2, answer), 1);
    EXPECT_EQ(answer, answerOf(2, hexOf(rtsp.data(), 64)));
    ASSERT_EQ(set("RTSP", 2, "{\"Set\":{\"5\":99}}"), 1);
    rtsp[5] = 99;
    EXPECT_EQ(m_services.block(137, 0), rtsp);

    std::string machine(256, '\0');
    std::memcpy(machine.data(), "Depot", 5);
    std::memcpy(machine.data() + 64, "Row 4", 5);
    m_services.setBlock(46, 0, machine);
    ASSERT_EQ(get("General", 0, answer), 1);
    EXPECT_EQ(m_bridgeHost.log.previous.back(), answerOf(0, hexOf(machine.data(), 256)));
    ASSERT_EQ(set("General", 0, "{\"Set\":{\"0\":69}}"), 1);
    EXPECT_EQ(m_services.block(46, 0).substr(0, 5), "Eepot");
    // An "IPv6" write on a device without the ability: the device's answer,
    // and a table that does not convert has its own code.
    EXPECT_EQ(set("IPv6", 0, "{}"), code(NET_UNSUPPORTED));
}

TEST_F(BinaryBridgeTest, NasAndTheStorageLimitAreTheFtpSettings)
{
    std::string ftp(14916, '\0');
    ftp[0] = 1;
    std::memcpy(ftp.data() + 12, "uploads", 7);
    ftp[384] = 30;  // interval
    m_services.setBlock(57, 0, ftp);
    std::string upload = std::string("\x05\0\0\0", 4) + std::string(252, '\x11');
    m_services.setBlock(156, 0, upload);
    QXDEV_FTP_PROTO_CFG_EX cfg{};
    ASSERT_EQ(numbered::GetDevNewConfig_FtpCfgEX(*m_config, dev(), cfg, kWait), 0);
    // A server address that is not dotted IPv4 text is refused, not written
    // as 255.255.255.255.
    {
        QXDEV_FTP_PROTO_CFG_EX bad = cfg;
        std::strcpy(bad.szServerAddress, "ftp.example");
        const std::size_t before = m_services.writes();
        EXPECT_EQ(numbered::SetDevNewConfig_FtpCfgEX(*m_config, dev(), &bad, kWait), code(NET_ILLEGAL_PARAM));
        EXPECT_EQ(m_services.writes(), before);
        EXPECT_EQ(m_services.block(57, 0), ftp);
    }
    const std::string bytes = hexOf(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    std::string answer;
    ASSERT_EQ(get("NAS", 7, answer), 1);
    EXPECT_EQ(answer, answerOf(7, bytes));
    ASSERT_EQ(set("NAS", 7, "{}"), 1);
    EXPECT_EQ(m_services.block(57, 0), ftp);
    // The snapshot upload interval joins element 0 of the table.
    ASSERT_EQ(get("RemoteStorageLimit", 0, answer), 1);
    NetSDK::Json::Value expected;
    expected["channel"] = 0;
    expected["id"] = 0;
    expected["params"]["table"][0]["Bytes"] = bytes;
    expected["params"]["table"][0]["Interval"] = 5;
    expected["result"] = true;
    EXPECT_EQ(answer, tight(expected));
    // A write with "Interval" changes only the interval of the upload record.
    ASSERT_EQ(set("RemoteStorageLimit", 0, "[{\"Interval\":90}]"), 1);
    EXPECT_EQ(m_services.block(156, 0), std::string("\x5a\0\0\0", 4) + upload.substr(4));
    EXPECT_EQ(m_services.block(57, 0), ftp);
    // Without "Interval" the upload record is not touched; a refused
    // upload write surfaces.
    m_services.setWriteStatus(156, 3);
    EXPECT_EQ(set("RemoteStorageLimit", 0, "[{}]"), 1);
    EXPECT_LT(set("RemoteStorageLimit", 0, "[{\"Interval\":91}]"), 0);
    // An upload record that cannot be read is not written with zeros for
    // the device's other settings.
    m_services.setWriteStatus(156, 0);
    m_bridgeHost.readFails[numbered::kCmdSnapUpload] = static_cast<int>(0x80000002);
    const std::size_t writes = m_services.writes();
    EXPECT_EQ(set("RemoteStorageLimit", 0, "[{\"Interval\":92}]"), static_cast<int>(0x80000002));
    EXPECT_EQ(m_services.writes(), writes + 1);  // the FTP settings only
    EXPECT_EQ(m_services.block(156, 0), std::string("\x5a\0\0\0", 4) + upload.substr(4));
    m_bridgeHost.readFails.clear();
}

// The maintenance write of a device that refuses it is reported as failed
// (it is not taken as written), like every other name's.
TEST_F(BinaryBridgeTest, ARefusedMaintenanceWriteIsAFailure)
{
    for (const char* name : {"AutoMaintain", "Language"}) {
        const std::size_t mark = m_services.requests().size();
        ASSERT_EQ(set(name, 0, "{}"), 1) << name;
        const auto writes = requestsSince(mark, kWrite);
        ASSERT_FALSE(writes.empty()) << name;
        for (const auto& w : writes) m_services.setWriteStatus(w.type, 2);
        EXPECT_LT(set(name, 0, "{}"), 0) << name;
        for (const auto& w : writes) m_services.setWriteStatus(w.type, 0);
    }
}

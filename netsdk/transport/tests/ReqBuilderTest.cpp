// Request builders against golden bytes and texts, checked on the demo
// device's side: text-protocol requests, the binary requests of
// configuration, alarm, serial, talk, control, upgrade and import, and the
// refusals of texts that would break a request or overrun a field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;
using talvo::demo::getU16;
using talvo::demo::getU32;

namespace {

class ReqTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        // Record without answering, so that only the requests are seen.
        startDevice(account(5), [](DemoDevice& dev) {
            for (uint8_t c : {0xF4, 0xA3, 0x1B, 0x1A, 0x23, 0x60, 0x98, 0x99, 0x12, 0x61, 0xC5, 0xF3, 0xC7, 0xA2, 0x68,
                              0xA1}) {
                dev.addFilter(c, [](DemoDevice&, DemoDevice::ConnId, const Packet&) { return true; });
            }
        });
    }
    CDvrDevice* d() { return m_session->dvr(); }
    // The next packet of `command` after the first `skip` ones.
    Packet next(uint8_t command, std::size_t index)
    {
        EXPECT_TRUE(m_session->waitFor(command, index + 1)) << std::hex << int(command);
        auto all = m_session->received(command);
        return all.size() > index ? all[index] : Packet{};
    }
};

}  // namespace

TEST_F(ReqTest, TextRequestsMatchTheirGoldenTexts)
{
    struct Row {
        TextRequest type;
        int tid;
        void* param;
        const char* text;
    };
    int32_t p8[] = {3, 9};
    int32_t p18[] = {0, 7, 4};
    int32_t p262[] = {1, 0, 0, 0, 5};
    const Row rows[] = {
        {TextRequest::MultiCombinDelete, 11, p8,
         "TransactionID:11\r\nMethod:DeleteObject\r\nParameterName:Talvo.Device.VideoOut.TV.MultiCombin\r\nTV:3\r\n"
         "CombinID:9\r\n\r\n"},
        {TextRequest::TalkConfigSet, 12, p262,
         "TransactionID:12\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Audio.Talkback.Cfg\r\n\t\t\t\t"
         "Compression:1\r\nMode:5\r\n\r\n"},
        {TextRequest::DecodeTour, 13, p18,
         "TransactionID:13\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Decode.Control\r\nOperateType:Tour"
         "\r\nAction:Stop\r\nDisChn:5\r\n\r\n"},
        {TextRequest::PassiveConnectionDelete, 14, reinterpret_cast<void*>(0x12345678),
         "TransactionID:14\r\nMethod:DeleteObject\r\nParameterName:Talvo.Device.Network.ControlConnection.Passive\r\n"
         "ConnectionID:3430008\r\n\r\n"},
        {TextRequest::StreamMediaInfoQuery, 15, const_cast<char*>("Method:X\r\n\r\n"), "TransactionID:15\r\nMethod:X\r\n\r\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(sendRequestPacket_dvr2(d(), r.type, r.tid, 0, r.param), 1) << static_cast<int>(r.type);
    // One channel line per picture of the display mode.
    afk_tv_combin_s c{2, 0, 4, {1, 2, 3, 4, 9}};
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::MultiCombinAdd, 16, 0, &c), 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(next(0xF4, i).ext, rows[i].text) << static_cast<int>(rows[i].type);
    EXPECT_EQ(next(0xF4, std::size(rows)).ext,
              "TransactionID:16\r\nMethod:AddObject\r\nParameterName:Talvo.Device.VideoOut.TV.MultiCombin\r\nTV:2\r\n"
              "DisMode:4\r\nDisChn:1\r\nDisChn:2\r\nDisChn:3\r\nDisChn:4\r\n\r\n");
    c.disMode = 65;
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::MultiCombinAdd, 17, 0, &c), 0)
        << "a mode with more pictures than the record's 64 channel bytes";

    // Type 3: binary configuration with text.
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::TvCombinQuery, 7, 0, reinterpret_cast<void*>(5)), 1);
    Packet a3 = next(0xA3, 0);
    EXPECT_EQ(a3.header[16], 0xF7);
    EXPECT_EQ(a3.ext, "ProtocolType:CfgTVCombin\r\nPacketSequence:7\r\nDisTV:5\r\n\r\n");
    // Refused types and unknown types send nothing.
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::ControlPortAdd, 1, 0, nullptr), 0);
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest{500}, 1, 0, nullptr), 0);
}

TEST_F(ReqTest, CallerTextsCannotBreakARequest)
{
    // A device name with a line break would add a line of its own.
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::BackupDeviceQuery, 1, 0, const_cast<char*>("disk\r\nFormat:1")), 0);
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::BackupFormatDevice, 1, 0, const_cast<char*>("sda")), 1);
    afk_regsublink_s reg{};
    std::strcpy(reg.ip, "10.0.0.1");
    std::strcpy(reg.token, "tok\nen");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::RegSubLinkAdd, 1, 0, &reg), 0);
    std::strcpy(reg.token, "token");
    reg.use = 1;
    reg.port = 9000;
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::RegSubLinkAdd, 2, 0, &reg), 1);
    // A forwarded text that does not fit its type's buffer is refused.
    std::string big(300, 'q');
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::StreamMediaInfoQuery, 1, 0, big.data()), 0);
    // The download address, and a preset name, with a line break.
    afk_record_file_info_s f{};
    EXPECT_EQ(sendDownload_dvr2(d(), &f, true, 0, 1, 0, 0, 0, 0, "1.2.3.4\r\nX:1", 0), 0);
    EXPECT_EQ(sendControl_dvr2(d(), 0, 2, 17, 1, 2, 1, "home\r\n", 0), 0);
    EXPECT_TRUE(m_session->waitFor(0xF4, 2));
    auto texts = m_session->received(0xF4);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].ext,
              "TransactionID:1\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Record.Backup.FormatDevice\r\n"
              "Name:sda\r\n\r\n");
    EXPECT_EQ(texts[1].ext,
              "TransactionID:2\r\nMethod:AddObject\r\nParameterName:Talvo.Device.Network.RegSubLink.Port\r\nUse:1\r\n"
              "IP:10.0.0.1\r\nPort:9000\r\nToken:token\r\n\r\n");
    EXPECT_FALSE(DvrTextFieldOk(nullptr, 5));
    EXPECT_FALSE(DvrTextFieldOk("abcdef", 5));
    EXPECT_TRUE(DvrTextFieldOk("abcde", 5));
}

TEST_F(ReqTest, BinaryRequestsAndTheirBounds)
{
    // Decoder alarm index 20 would write past the packet: refused; 19 is the last.
    EXPECT_EQ(sendSetingDecoderAlarm_dvr2(d(), (uint64_t{1} << 48) | (uint64_t{20} << 32) | 3), 0);
    EXPECT_EQ(sendSetingDecoderAlarm_dvr2(d(), (uint64_t{1} << 48) | (uint64_t{19} << 32) | 3), 1);
    Packet dec = next(0x1B, 0);
    EXPECT_EQ(dec.header[8], 4);
    EXPECT_EQ(dec.header[31], 1);
    EXPECT_EQ(dec.header[12], 2);

    // Transparent pan-tilt-zoom, p1 = 7, p2 = 1, p3 = 5: bytes 15-22.
    EXPECT_EQ(sendControl_dvr2(d(), 0, 4, 30, 7, 1, 5, nullptr, 0), 1);
    Packet ptz = next(0x98, 0);
    const uint8_t want[8] = {0x90, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x96};
    EXPECT_EQ(std::memcmp(&ptz.header[15], want, 8), 0);
    // Device controls that need a text refuse a null one.
    for (int kind : {10, 13, 17, 20, 22, 23, 26, 29}) EXPECT_EQ(sendControl_dvr2(d(), 0, 4, kind, 1, 0, 0, nullptr, 0), 0);

    // Burning text: a letter and a newline give four scrambled bytes.
    DvrSetBurningScrambleByte(0x5A);
    char text[] = "A\n";
    EXPECT_EQ(SendControlForBurning(d(), 6, text), 1);
    Packet burn = next(0x61, 0);
    ASSERT_EQ(burn.ext.size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>(burn.ext[0]), 'A' ^ 0x5A);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(static_cast<uint8_t>(burn.ext[static_cast<std::size_t>(i)]), 0x5A);
    EXPECT_EQ(text[1], '\0') << "the caller's newline became a NUL";
    DvrSetBurningScrambleByte(0);
    char nine[] = "123456789";
    EXPECT_EQ(SendControlForBurning(d(), 5, nine), 0) << "kind 5 takes at most 8 bytes";

    // The e-mail test reads 376 bytes: a shorter buffer is refused.
    std::vector<unsigned char> small(100, 1);
    EXPECT_EQ(sendEmailTestFunc_dvr2(d(), 3, 0, small.data(), 100), 0);

    // Upgrade and import data: at most 1024 bytes; the import name has 32 bytes.
    afk_upgrade_channel_param_s up{};
    std::strcpy(up.filepath, "/tmp/a-name-that-is-far-too-long-for-its-field.cfg");
    std::vector<unsigned char> data(1025, 7);
    EXPECT_EQ(sendUpgradeData_dvr2(d(), 0, data.data(), 1025, &up), -1);
    EXPECT_EQ(sendImportCfgData_dvr2(d(), 0, data.data(), 10, &up), -1);
    std::strcpy(up.filepath, "/etc/demo/config.bin");
    up.size = 10;
    EXPECT_GE(sendImportCfgData_dvr2(d(), 4, data.data(), 10, &up), 0);
    Packet imp = next(0xF3, 0);
    ASSERT_EQ(imp.ext.size(), 1076u);
    EXPECT_EQ(std::string(imp.ext.data() + 8), "config.bin");
    EXPECT_EQ(getU32(reinterpret_cast<const uint8_t*>(imp.ext.data()) + 44), 4u);

    // Log query kind 2 with 300 bytes: bytes 4-7 = 300.
    std::vector<unsigned char> logData(300, 'l');
    EXPECT_EQ(sendQueryLog_dvr2(d(), 1, 2, logData.data(), 300), 1);
    EXPECT_EQ(next(0xA2, 0).extLength(), 300u);

    // Alarm state answer: entries up to the first 2.
    unsigned char answer[32] = {};
    answer[12] = 1;
    answer[14] = 1;
    answer[15] = 2;
    afk_alarm_info_s* info = nullptr;
    ASSERT_EQ(parseSearchAlarmResult_dvr2(answer, 32, &info), 1);
    EXPECT_EQ(info->count, 3u);
    delete[] info->entries;
    delete info;
    EXPECT_EQ(parseSearchAlarmResult_dvr2(answer, 31, &info), 0);
}

TEST_F(ReqTest, AlarmSubscriptionGroupsChannelMasks)
{
    // A 64-channel view of the device: masks 0x0F and 0 send one pair for
    // group 0 of type 1.
    afk_dvrdevice_info info = d()->Description();
    (void)info;
    uint32_t v = 0x0000000F;  // mask 0 (information 14 takes index << 16 | low 16 bits)
    d()->device_set_info(DeviceInfo::EntryTable, &v);
    EXPECT_EQ(sendAlarmQuery_dvr2(d(), false, 1), 1);
    auto subs = [&] { return m_session->received(0x68); };
    ASSERT_TRUE(tptest::waitFor([&] { return subs().size() >= 136; }));
    auto s = subs();
    EXPECT_EQ(s.size(), 136u) << "68 types, one pair each on a 4-channel device";
    EXPECT_EQ(s[0].header[8], 2);
    EXPECT_EQ(s[1].header[8], 5);
    EXPECT_EQ(s[0].header[12], 1);
    EXPECT_EQ(getU32(&s[0].header[28]), 0x0Fu);
    EXPECT_EQ(s.back().header[12], 202);
    EXPECT_EQ(sendAlarmQuery_dvr2(d(), true, 0), 1);
    EXPECT_TRUE(tptest::waitFor([&] {
        for (const Packet& p : m_session->received(0xA1)) {
            if (p.header[8] == 14) return true;
        }
        return false;
    })) << "the old-style alarm subscription (keep-alives share the command)";
}

TEST_F(ReqTest, ListRequestsAndTheirEntries)
{
    auto filter = std::make_unique<afk_ip_filter_s>();
    filter->enable = 1;
    filter->type = 0;
    filter->trustedCount = 2;
    std::strcpy(filter->trusted[0], "10.0.0.1");
    std::strcpy(filter->trusted[1], "10.0.0.2");
    filter->bannedCount = 1;
    std::strcpy(filter->banned[0], "10.9.9.9");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::IpFilterSet, 21, 0, filter.get()), 1);
    // An entry that fills its whole field (no terminator) or holds a line
    // break is refused.
    std::memset(filter->banned[0], 'x', 16);
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::IpFilterSet, 22, 0, filter.get()), 0);
    std::strcpy(filter->banned[0], "1.2\r\n");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::IpFilterSet, 23, 0, filter.get()), 0);
    afk_mobile_list_s sms{};
    sms.enable = 1;
    sms.count = 1;
    std::strcpy(sms.entries[0], "+100");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::SmsActivationSet, 24, 0, &sms), 1);
    afk_decode_playback_ctrl_s stop{3, 2, 0};
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::DecodePlaybackControl, 25, 0, &stop), 1);
    ASSERT_TRUE(m_session->waitFor(0xF4, 3));
    auto t = m_session->received(0xF4);
    EXPECT_EQ(t[0].ext,
              "TransactionID:21\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Network.IPFilter\r\nEnable:1\r\n"
              "Type:0\r\nTrustIp:10.0.0.1\r\nTrustIp:10.0.0.2\r\nBannedIp:10.9.9.9\r\n\r\n");
    EXPECT_EQ(t[1].ext,
              "TransactionID:24\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Network.Mobile.SMSActivation.Cfg"
              "\r\nEnable:1\r\nSenders:+100\r\n\r\n");
    EXPECT_EQ(t[2].ext,
              "TransactionID:25\r\nMethod:SetParameterValues\r\nParameterName:Talvo.Device.Decode.ControlPlayback.Stop\r\n"
              "ProtoType:TalvoII\r\nDisChn:2\r\n\r\n");
}

TEST_F(ReqTest, SynopsisAndSourceRecordTexts)
{
    afk_Synopsis_file_info_s f{};
    f.channel = 1;
    std::strcpy(f.fileDir, "/mnt/dvr/2026\r\nTaskID:9");
    EXPECT_EQ(sendSynopsisDownload_dvr2(d(), &f, true, 0, 7, 0, 0, 2, 3, 0, 0), 0) << "a folder with a line break";
    std::strcpy(f.fileDir, "/mnt/dvr/2026");
    EXPECT_EQ(sendSynopsisDownload_dvr2(d(), &f, true, 2, 7, 0, 0, 2, 3, 4, 8), 1);
    ASSERT_TRUE(m_session->waitFor(0xF4, 1));
    const std::string t = m_session->received(0xF4)[0].ext;
    EXPECT_NE(t.find("FileDir:/mnt/dvr/2026\r\nStartFileOffset:4096\r\nEndFileOffset:8192\r\n\r\n"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 4), "\r\n\r\n");
    EXPECT_EQ(t.find("\r\n\r\nStart"), std::string::npos) << "one empty line, at the end";
}

TEST_F(ReqTest, DecodeChannelRequestsCheckTheirTexts)
{
    auto c = std::make_unique<afk_digital_channel_s>();
    c->channel = 3;
    c->enable = 1;
    std::strcpy(c->ip, "192.168.1.20");
    std::strcpy(c->user, "admin");
    std::strcpy(c->password, "pw\r\nMode:Transmit");
    c->serviceKind = -1;
    c->protocolKind = 1;
    c->policy = 4;
    c->tipFlag = 1;
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::DigitalChannelSet, 30, 0, c.get()), 0) << "a password with a line break";
    std::strcpy(c->password, "pw");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::DigitalChannelSet, 30, 0, c.get()), 1);
    afk_decode_playback_s pb{};
    std::strcpy(pb.ip, "10.1.1.1");
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::DecodePlaybackStart, 31, 3, &pb), 0) << "modes 1 and 2 only";
    afk_decode_playback_ctrl_s bad{9, 0, 0};
    EXPECT_EQ(sendRequestPacket_dvr2(d(), TextRequest::DecodePlaybackControl, 32, 0, &bad), 0);
    ASSERT_TRUE(tptest::waitFor([&] {
        for (const Packet& p : m_dev->received(m_session->mainConn())) {
            if (p.command() == 0xC1 && p.header[16] == 0xF7) return true;
        }
        return false;
    }));
    for (const Packet& p : m_dev->received(m_session->mainConn())) {
        if (p.command() != 0xC1) continue;
        EXPECT_NE(p.ext.find("ServiceType:AUTO\r\nServiceIP:\r\nServicePort:0\r\nProtoType:TalvoII\r\nDeviceName:"),
                  std::string::npos);
        EXPECT_NE(p.ext.find("DeviceType:IPC\r\nDecodePolicy:MiddleLevel\r\nTVTipEnalbe:True\r\nDstChnName:\r\n\r\n"),
                  std::string::npos);
    }
}

TEST_F(ReqTest, FieldsWithoutRoomAreRefusedOrTakeTheFormThatHoldsThem)
{
    // Control texts that do not fit the request's room are refused, never cut.
    const std::string long1025(1025, 'a');
    const std::string long10241(10241, 'b');
    struct Row {
        int kind;
        const std::string* text;
    } rows[] = {{10, &long1025}, {2, &long1025}, {17, &long10241}, {22, &long10241}, {24, &long10241}};
    for (const Row& r : rows) {
        EXPECT_EQ(sendControl_dvr2(d(), 0, 4, r.kind, 0, 0, 25, r.text->c_str(), 0), 0) << "kind " << r.kind;
    }
    // Transparent control with a negative code: the plain 0x99 form.
    EXPECT_EQ(sendControl_dvr2(d(), 0, 4, 30, -1, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(next(0x99, 0).header[8], 0xFF);
    // A log query with more data than the request holds.
    std::vector<unsigned char> data(1025, 'l');
    EXPECT_EQ(sendQueryLog_dvr2(d(), 0, 3, data.data(), 1025), 0);
    // A card number longer than the card field.
    afk_query_record_s q{};
    q.queryType = 8;
    std::strcpy(q.cardText, "123456789012345678901");
    EXPECT_EQ(sendQueryRecord_dvr2(d(), &q, 1), 0);
    // Live view of channel 20 on this 4-channel device: the binary form has
    // no byte for it, the text form names it.
    EXPECT_EQ(sendMonitor_dvr2(d(), 20, 0, true, ConnectionKind::Tcp, 1, "", 0, 0), 1);
    Packet m = next(0x11, 0);
    EXPECT_EQ(m.header[26], 8);
    EXPECT_EQ(m.ext, "ChannelName:20\r\nStream:0\r\nOperate:1\r\nProtocol:tcp\r\n\r\n");
    ASSERT_TRUE(m_session->waitFor(0x99, 1));
    for (uint8_t c : {0x60, 0x1A, 0x1B, 0xA2, 0xA5}) EXPECT_TRUE(m_session->received(c).empty()) << std::hex << int(c);
}

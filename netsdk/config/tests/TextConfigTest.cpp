// Text-protocol configurations: replies read through the key tables
// (required keys, lists read by repeated search up to their bound, values
// too long for their buffer), writes checked before anything is sent, the
// key lookup of text replies, and round trips through the demo device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "tools/demo-device/DemoTextConfig.h"

namespace {

constexpr int kWait = 1000;
// Not a real object. The fake transport ignores its device argument, so this pointer only has to
// be non-null to get past the handle check.
afk_device_s* const kFakeDevice = reinterpret_cast<afk_device_s*>(0x1000);

// A transport that answers every query with one text and records writes.
struct FakeTransport {
    std::string reply;
    int result = 0;
    std::vector<TextRequest> writes;
    std::string lastText;  // the text of a request that carries one
    // Both functions capture this, so the fake must outlive the CTextConfig built from it. In
    // return a test can change reply or result at any time and the next call sees it.
    TextConfigTransport make()
    {
        TextConfigTransport t;
        t.query = [this](afk_device_s*, TextRequest type, void* param, char* out, int size, int* returned, int) {
            // The parameter is read as text for SnifferQuery alone; for other types lastText keeps
            // its earlier value.
            if (type == TextRequest::SnifferQuery) lastText = static_cast<const char*>(param);
            // On failure neither the buffer nor the returned length is touched, so a reader that
            // used them anyway would see its own initial values.
            if (result < 0) return result;
            // Copies at most size - 1 bytes and adds no terminator; the length goes back through
            // the returned count. A reply longer than the reader's buffer is cut here without an
            // error.
            const int n = std::min(static_cast<int>(reply.size()), size - 1);
            std::memcpy(out, reply.data(), static_cast<std::size_t>(n));
            *returned = n;
            return result;
        };
        t.setup = [this](afk_device_s*, TextRequest type, void* param, int) {
            // Recorded before anything else, so an empty or unchanged list proves that a refused
            // write never reached the transport. The text is kept for two request types; other
            // writes can be checked by their type only.
            writes.push_back(type);
            if (type == TextRequest::SnifferSet || type == TextRequest::SipConfigSet)
                lastText = static_cast<const char*>(param);
            return 0;
        };
        return t;
    }
};

// Builds numbered lines with consecutive values: key "TrustIp:" and count 3 give 1.0, 1.1 and 1.2,
// so an entry's text tells its position.
std::string lines(const std::string& key, int count, const std::string& prefix = "1.")
{
    std::string s;
    for (int i = 0; i < count; ++i) s += key + prefix + std::to_string(i) + "\r\n";
    return s;
}

}  // namespace

// One reply is read into two record types to show that the bound belongs to the record: the plain
// one stops at 200 addresses, the extended one takes all 250.
TEST(TextConfig, FilterListsStopAtTheirBound)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    fake.reply = "Enable:1\r\nType:2\r\n" + lines("TrustIp:", 250) + lines("BannedIp:", 3, "192.168.");
    QXDEV_IPIFILTER_CFG cfg;
    ASSERT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), 0);
    EXPECT_EQ(cfg.dwSize, sizeof cfg);
    EXPECT_EQ(cfg.dwEnable, 1u);
    EXPECT_EQ(cfg.dwType, 2u);
    EXPECT_EQ(cfg.dwTrustIPNum, 200u);
    // The last slot holds the 200th line, "1.199"; the 50 lines after it are dropped without an
    // error.
    EXPECT_STREQ(cfg.szTrustIP[199], "1.199");
    EXPECT_EQ(cfg.dwBannedIPNum, 3u);
    EXPECT_STREQ(cfg.szBannedIP[2], "192.168.2");
    auto ex = std::make_unique<QXDEV_IPIFILTER_CFG_EX>();
    ASSERT_EQ(config.GetDevNewConfig_IPFilter_EX(kFakeDevice, *ex, kWait), 0);
    EXPECT_EQ(ex->dwTrustIPNum, 250u);
    EXPECT_STREQ(ex->szTrustIP[249], "1.249");

    // A value of 64 characters or more ends its list; the other list is still read.
    fake.reply = "Enable:1\r\nType:0\r\nTrustIp:1.1.1.1\r\nTrustIp:" + std::string(64, '9') +
                 "\r\nTrustIp:2.2.2.2\r\nBannedIp:3.3.3.3\r\n";
    ASSERT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), 0);
    EXPECT_EQ(cfg.dwTrustIPNum, 1u);
    EXPECT_EQ(cfg.dwBannedIPNum, 1u);
    // An address longer than its field is cut and terminated.
    fake.reply = "Enable:1\r\nType:0\r\nTrustIp:1234567890.1234567890\r\n";
    ASSERT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), 0);
    // Of 21 characters 15 stay, which leaves room for the terminator. Between this length and 64 a
    // value is cut; from 64 on it ends the list.
    EXPECT_STREQ(cfg.szTrustIP[0], "1234567890.1234");
}

// Separates three outcomes: a missing required key, a missing optional key, and a transport error
// that is handed on unchanged. The records start uninitialised because the getters clear them and
// set dwSize.
TEST(TextConfig, RequiredKeysEmptyRepliesAndTransportFailures)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    QXDEV_IPIFILTER_CFG cfg;
    // "Type:" is missing. "Enable:" is read before it, so a failed call can leave the record
    // partly filled.
    fake.reply = "Enable:1\r\nTrustIp:1.1.1.1\r\n";
    EXPECT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(cfg.dwEnable, 1u);  // what was read before stays
    // An empty reply is an error, not a configuration with everything cleared.
    fake.reply = "";
    EXPECT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
    fake.result = static_cast<int>(NET_NETWORK_ERROR);
    EXPECT_EQ(config.GetDevNewConfig_IPFilter(kFakeDevice, cfg, kWait), static_cast<int>(NET_NETWORK_ERROR));
    EXPECT_EQ(cfg.dwSize, sizeof cfg);
    // The earlier value 1 is gone: the record is cleared before the query, so a transport failure
    // leaves zeros with dwSize set.
    EXPECT_EQ(cfg.dwEnable, 0u);
    fake.result = 0;
    // The transport succeeds again here, so the error can come only from the handle check.
    EXPECT_EQ(config.GetDevNewConfig_IPFilter(nullptr, cfg, kWait), static_cast<int>(NET_INVALID_HANDLE));

    // Optional keys stay cleared; a key inside a longer key is found first.
    QXDEV_MMS_CFG mms;
    fake.reply = "Enable:1\r\nReceivers:555-1\r\nReceivers:555-2\r\n";
    ASSERT_EQ(config.GetDevNewConfig_MMS(kFakeDevice, mms, kWait), 0);
    EXPECT_EQ(mms.dwReceiverNum, 2u);
    EXPECT_EQ(mms.byType, 0);
    EXPECT_STREQ(mms.SZTitle, "");
    fake.reply = "Enable:1\r\nMessageType:9\r\nType:3\r\nTitle:" + std::string(40, 't') + "\r\n";
    ASSERT_EQ(config.GetDevNewConfig_MMS(kFakeDevice, mms, kWait), 0);
    // The search for "Type:" matches inside "MessageType:9", which stands first, so the later
    // "Type:3" is never looked at. A reply's line order can therefore change the result.
    EXPECT_EQ(mms.byType, 9);
    // The 40-character title is cut to 31 plus the terminator.
    EXPECT_EQ(std::string(mms.SZTitle), std::string(31, 't'));

    int rate = 0;
    fake.reply = "DownloadRate:2048\r\n";
    // Success is 1 for this getter, not 0 as for the filter and MMS getters above; a caller
    // comparing with 0 would take it for a failure.
    EXPECT_EQ(config.GetDevNewConfig_DownloadRate(kFakeDevice, rate, kWait), 1);
    EXPECT_EQ(rate, 2048);
    // "Rate:" is only the tail of the wanted key "DownloadRate:", so it does not match.
    fake.reply = "Rate:1\r\n";
    EXPECT_EQ(config.GetDevNewConfig_DownloadRate(kFakeDevice, rate, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
}

// In a text protocol a line break inside a value would start a line of its own, and the device
// would read it as another setting. The setters therefore check the values before they call the
// transport.
TEST(TextConfig, WritesWithLineBreaksAreRefusedBeforeSending)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    QXDEV_IPIFILTER_CFG cfg{};
    cfg.dwTrustIPNum = 1;
    // Sent as it stands, this would put a separate "X:1" line into the request.
    std::strcpy(cfg.szTrustIP[0], "1.1.1.1\r\nX:1");
    EXPECT_EQ(config.SetDevNewConfig_IPFilter(kFakeDevice, &cfg, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    QXDEV_MMS_CFG mms{};
    // A lone line feed is enough to be refused; the carriage return need not come with it.
    std::strcpy(mms.SZTitle, "alarm\nEnable:0");
    EXPECT_EQ(config.SetDevNewConfig_MMS(kFakeDevice, &mms, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    QXDEV_SMSACTIVATION_CFG sms{};
    sms.dwNumberNum = 2;
    std::strcpy(sms.SZNumber[0], "555");
    // The first number is valid and the second ends in a lone carriage return, so the check must
    // go on past the first entry.
    std::strcpy(sms.SZNumber[1], "556\r");
    EXPECT_EQ(config.SetDevNewConfig_SMSACTIVE(kFakeDevice, &sms, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(config.SetDevNewConfig_TalkEncode(kFakeDevice, nullptr, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
}

TEST(TextConfig, KeysOfTextReplies)
{
    // The result is the value's length when it was copied, 0 when it is longer than the buffer, -1
    // when the key is absent, -2 for a null text or a buffer of size 0, and -3 when the first
    // match lies inside a longer word.
    struct Case {
        const char* text;
        const char* key;
        int size;
        int result;
        const char* value;
    } cases[] = {
        {"TransactionID:3\r\nConnectID:77\r\nIP:1.2.3.4\r\n", "ConnectID", 16, 2, "77"},
        {"ConnectID:77", "ConnectID", 16, 2, "77"},
        {"ReConnectID:5\r\nConnectID:7\r\n", "ConnectID", 16, -3, ""},  // first occurrence inside a word
        {"ConnectID:123456\r\n", "ConnectID", 5, 0, ""},  // longer than the buffer: nothing copied
        {"ConnectID:12345\r\n", "ConnectID", 5, 5, "12345"},  // exactly the buffer: copied, no terminator
        {"ConnectID:1234\r\n", "ConnectID", 5, 4, "1234"},
        {"Other:1\r\n", "ConnectID", 16, -1, ""},
        {"ConnectID:1\r\n", "ConnectID", 0, -2, ""},
    };
    for (const Case& c : cases) {
        char value[32];
        // The copy adds no terminator, so the zero fill is what ends the string for the
        // comparison. With size 5 and "12345", the sixth byte must already be zero.
        std::memset(value, 0, sizeof value);
        EXPECT_EQ(CTextConfig::GetValueFormNewPacket(c.text, c.key, value, c.size), c.result) << c.text;
        EXPECT_STREQ(value, c.value) << c.text;
    }
    char value[8];
    EXPECT_EQ(CTextConfig::GetValueFormNewPacket(nullptr, "a", value, 8), -2);
    // The copy writes the value's bytes only: what follows them in the caller's buffer is left as it was.
    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(CTextConfig::GetValueFormNewPacket("A:12\r\n", "A", value, 8), 2);
    // Two bytes were copied and the third is still 'x'. Callers must terminate the value
    // themselves, using the returned length.
    EXPECT_EQ(std::string(value, 4), "12xx");
}

// Round trips through the SDK's own text transport and the demo device.
class TextConfigDeviceTest : public newconfigtest::NewConfigTest {
protected:
    // Serves the listed parameter names from m_store and builds a CTextConfig whose transport
    // calls the SDK's own decoder device. The tests then run through the real request path and not
    // through the fake.
    void SetUp() override
    {
        NewConfigTest::SetUp();
        talvo::demo::installTextConfig(
            *m_dev, &m_store,
            {"Talvo.Device.Network.IPFilter", "Talvo.Device.Audio.Talkback.Cfg", "Talvo.Device.Record.General.RecordLen",
             "Talvo.Device.Network.Mobile.EventMessageSending.Cfg", "Talvo.Device.Network.Mobile.SMSActivation.Cfg",
             "Talvo.Device.Network.Mobile.DialInActivation.Cfg", "Talvo.Device.NetWork.DownloadBitrate.Cfg"});
        // The two functions hold a reference to this object, so m_text must not be used once the
        // manager's decoder is gone.
        CDecoderDevice& decoder = GetManager().DecoderDevice();
        TextConfigTransport t;
        t.query = [&decoder](afk_device_s* d, TextRequest type, void* param, char* reply, int size, int* returned,
                             int wait) { return decoder.SysQueryInfo(d, type, param, reply, size, returned, wait); };
        t.setup = [&decoder](afk_device_s* d, TextRequest type, void* param, int wait) {
            return decoder.SysSetupInfo(d, type, param, wait);
        };
        m_text = std::make_unique<CTextConfig>(t);
    }
    // The device's side of the tests: setLines plants a reply, lines shows what a write stored,
    // and requests lists what was asked. SetUp hands its address to the demo device.
    talvo::demo::TextConfigStore m_store;
    std::unique_ptr<CTextConfig> m_text;
};

// Success is tested as zero or more here, because the result comes from the SDK's transport, where
// the fake returned a plain 0.
TEST_F(TextConfigDeviceTest, WritesAndReadsBack)
{
    QXDEV_IPIFILTER_CFG filter{};
    filter.dwEnable = 1;
    filter.dwType = 1;
    filter.dwTrustIPNum = 2;
    std::strcpy(filter.szTrustIP[0], "10.1.1.1");
    std::strcpy(filter.szTrustIP[1], "10.1.1.2");
    filter.dwBannedIPNum = 1000;  // clamped to the bound
    // All slots of the array are filled, so after the count of 1000 is clamped every address sent
    // has a known value.
    for (int i = 0; i < QX_MAX_IPFILTER_NUM; ++i) {
        const std::string ip = "172.16.0." + std::to_string(i);
        std::strcpy(filter.szBannedIP[i], ip.c_str());
    }
    const QXDEV_IPIFILTER_CFG before = filter;
    ASSERT_GE(m_text->SetDevNewConfig_IPFilter(dev(), &filter, kWait), 0);
    EXPECT_EQ(std::memcmp(&before, &filter, sizeof filter), 0);  // the caller's record is not changed
    const std::string stored = m_store.lines("Talvo.Device.Network.IPFilter");
    // The head "Enable:1", "Type:1" with its line ends is 18 characters long. A match at exactly
    // that offset proves that the trusted list follows the head directly and the banned list
    // follows the trusted one.
    EXPECT_EQ(stored.find("TrustIp:10.1.1.1\r\nTrustIp:10.1.1.2\r\nBannedIp:172.16.0.0\r\n"),
              std::string("Enable:1\r\nType:1\r\n").size());
    // 200 addresses need the larger reply of the extended reader.
    auto read = std::make_unique<QXDEV_IPIFILTER_CFG_EX>();
    ASSERT_GE(m_text->GetDevNewConfig_IPFilter_EX(dev(), *read, kWait), 0);
    EXPECT_EQ(read->dwTrustIPNum, 2u);
    EXPECT_EQ(read->dwBannedIPNum, 200u);
    EXPECT_STREQ(read->szBannedIP[199], "172.16.0.199");

    QXDEV_TALK_ENCODE_CFG talk{};
    talk.nMode = 8;
    ASSERT_GE(m_text->SetDevNewConfig_TalkEncode(dev(), &talk, kWait), 0);
    // The leading tabs are part of the text that is sent, so the comparison includes them.
    // nCompression was left 0 and goes out as 1.
    EXPECT_EQ(m_store.lines("Talvo.Device.Audio.Talkback.Cfg"), "\t\t\t\tCompression:1\r\nMode:8\r\n");
    // A reply without the tabs is read as well, and 14 arrives unchanged.
    m_store.setLines("Talvo.Device.Audio.Talkback.Cfg", "Compression:14\r\nMode:8\r\n");
    QXDEV_TALK_ENCODE_CFG talkRead;
    ASSERT_GE(m_text->GetDevNewConfig_TalkEncode(dev(), talkRead, kWait), 0);
    EXPECT_EQ(talkRead.nCompression, 14);
    EXPECT_EQ(talkRead.nMode, 8);

    QXDEV_RECORD_PACKET_CFG record{sizeof record, 1, 60, {}};
    ASSERT_GE(m_text->SetDevNewConfig_RecordPacketLen(dev(), &record, kWait), 0);
    QXDEV_RECORD_PACKET_CFG recordRead;
    ASSERT_GE(m_text->GetDevNewConfig_RecordPacketLen(dev(), recordRead, kWait), 0);
    EXPECT_EQ(recordRead.nType, 1);
    EXPECT_EQ(recordRead.nValue, 60);

    QXDEV_MMS_CFG mms{};
    mms.bEnable = 1;
    mms.byType = 2;
    std::strcpy(mms.SZTitle, "Door");
    mms.dwReceiverNum = 2;
    std::strcpy(mms.SZReceiver[0], "5550001");
    std::strcpy(mms.SZReceiver[1], "5550002");
    ASSERT_GE(m_text->SetDevNewConfig_MMS(dev(), &mms, kWait), 0);
    QXDEV_MMS_CFG mmsRead;
    ASSERT_GE(m_text->GetDevNewConfig_MMS(dev(), mmsRead, kWait), 0);
    EXPECT_EQ(mmsRead.byType, 2);
    EXPECT_STREQ(mmsRead.SZTitle, "Door");
    EXPECT_EQ(mmsRead.dwReceiverNum, 2u);
    EXPECT_STREQ(mmsRead.SZReceiver[1], "5550002");

    QXDEV_DIALINACTIVATION_CFG callers{};
    callers.bEnable = 1;
    callers.dwNumberNum = 1;
    std::strcpy(callers.SZNumber[0], "5559999");
    ASSERT_GE(m_text->SetDevNewConfig_DIALIN(dev(), &callers, kWait), 0);
    // The count decides how many lines are sent: one caller gives one "Callers:" line, and the
    // empty slots after it give none.
    EXPECT_EQ(m_store.lines("Talvo.Device.Network.Mobile.DialInActivation.Cfg"), "Enable:1\r\nCallers:5559999\r\n");
    QXDEV_SMSACTIVATION_CFG senders;
    // Planted directly, so the reader is tested without its setter; the key here is "Senders:",
    // not "Callers:".
    m_store.setLines("Talvo.Device.Network.Mobile.SMSActivation.Cfg", "Enable:0\r\nSenders:5551\r\n");
    ASSERT_GE(m_text->GetDevNewConfig_SMSACTIVE(dev(), senders, kWait), 0);
    EXPECT_EQ(senders.dwNumberNum, 1u);
    EXPECT_STREQ(senders.SZNumber[0], "5551");

    int rate = 0;
    m_store.setLines("Talvo.Device.NetWork.DownloadBitrate.Cfg", "DownloadRate:512\r\n");
    EXPECT_EQ(m_text->GetDevNewConfig_DownloadRate(dev(), rate, kWait), 1);
    EXPECT_EQ(rate, 512);
}

TEST(TextConfig, VideoOutputMarginsAndSources)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    __DEV_VIDEOOUT_INFO out;
    fake.reply = "SupportItem:pal\r\nSupportItem:NTSC\r\nSupportItem:SECAM\r\nDefaultItem:1\r\n"
                 "SupportResolution:33\r\nSupportResolution:4\r\n";
    ASSERT_EQ(config.GetDevNewConfig_VideoOut(kFakeDevice, out, kWait), 0);
    // "pal" in lower case and "NTSC" give the two low bits, 1 + 2 = 3. SECAM is unknown to the
    // reader and is skipped without an error.
    EXPECT_EQ(out.dwVideoStandardMask, 3u);
    EXPECT_EQ(out.nVideoStandard, 1);
    // A resolution number selects its bit modulo 32: 33 sets bit 1 and 4 sets bit 4.
    EXPECT_EQ(out.dwImageSizeMask, (1u << 1) | (1u << 4));
    EXPECT_EQ(out.nImageSize, 0);
    fake.reply = "SupportItem:PAL\r\n";
    EXPECT_EQ(config.GetDevNewConfig_VideoOut(kFakeDevice, out, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));

    __DEV_TVADJUST_CFG margins;
    fake.reply = "Top:1\r\nBottom:2\r\nRight:3\r\nLeft:4\r\n";
    ASSERT_EQ(config.GetDevNewConfig_TVAdjustCfg(kFakeDevice, 0, &margins, kWait), 0);
    // Packs four fields into one number: 1 + 20 + 300 + 4000 = 4321. Swapping two margins would
    // change it, which matters because the reply names Right before Left.
    EXPECT_EQ(margins.nTop + margins.nBottom * 10 + margins.nRight * 100 + margins.nLeft * 1000, 4321);
    // Without "Right:" the whole reply is refused; none of the margins falls back to zero as a
    // success.
    fake.reply = "Top:1\r\nBottom:2\r\nLeft:4\r\n";
    EXPECT_EQ(config.GetDevNewConfig_TVAdjustCfg(kFakeDevice, 0, &margins, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));

    __QXDEV_DECODER_URL_CFG url{};
    // This record's size is set by the caller before the read, unlike the filter and MMS records.
    url.dwSize = sizeof url;
    fake.reply = "MainStreamUrl:rtsp://10.0.0.2/main\r\n";
    ASSERT_EQ(config.GetDevNewConfig_RtspUrlCfg(kFakeDevice, 2, &url, kWait), 0);
    EXPECT_STREQ(url.szMainStreamUrl, "rtsp://10.0.0.2/main");
    // The second address is optional: a reply without it succeeds and leaves an empty string.
    EXPECT_STREQ(url.szExtraStreamUrl, "");
    // The break would add a second "DisChn:" line and could redirect the setting to another
    // channel.
    std::strcpy(url.szExtraStreamUrl, "rtsp://x\r\nDisChn:9");
    EXPECT_EQ(config.SetDevNewConfig_RtspUrlCfg(kFakeDevice, 2, &url, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    std::memset(url.szExtraStreamUrl, 'u', sizeof url.szExtraStreamUrl - 1);  // 259 characters: more than a request carries
    EXPECT_EQ(config.SetDevNewConfig_RtspUrlCfg(kFakeDevice, 2, &url, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
}

TEST(TextConfig, TheLineBuilderRefusesLineBreaks)
{
    TextLines lines;
    EXPECT_TRUE(lines.add("Name:", "gate"));
    EXPECT_TRUE(lines.add("Port:", 80L));
    // text() closes the lines with an empty one, which add() does not write itself.
    EXPECT_EQ(lines.text(), "Name:gate\r\nPort:80\r\n\r\n");
    EXPECT_TRUE(lines.ok());
    // The last value needs its explicit length of 3; without it the string would end at the NUL
    // and hold just "a". A NUL is refused like a line break.
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        // A new builder for each value, so an earlier refusal cannot make a later check pass.
        TextLines l;
        EXPECT_FALSE(l.add("Name:", bad));
        EXPECT_FALSE(l.ok());
    }
}

// Covers how repeated keys are spread over the slots, how the channel index is sent, and in which
// order a write checks the record, asks for the device's limit and sends.
TEST_F(TextConfigDeviceTest, TheDecoderTour)
{
    talvo::demo::installTextConfig(*m_dev, &m_store, {"Talvo.Device.Decode.TourCfg", "Talvo.Device.Decode.Cfg"});
    // Three sources: a complete one, one whose address is too long, and one that has a service
    // type where the second has none.
    m_store.setLines("Talvo.Device.Decode.TourCfg",
                     "IP:10.0.0.1\r\nPort:37777\r\nHttpPort:80\r\nRtspPort:554\r\nDstPicType:Second\r\n"
                     "ServiceType:udp\r\nUserName:admin\r\nManuFactory:Private\r\n"
                     "IP:" + std::string(200, 'h') + "\r\nPort:37778\r\n"
                     "IP:10.0.0.3\r\nPort:37779\r\nServiceType:AUTO\r\n");
    auto tour = std::make_unique<__DEV_DECODER_TOUR_CFG>();
    ASSERT_GE(m_text->GetDevNewConfig_DecoderTourConfig(dev(), 0, tour.get(), kWait), 0);
    // The count is not the index of the last source. The filled addresses sit in slots 0 and 2, so
    // a loop that stops at nCfgNum would miss the third source.
    EXPECT_EQ(tour->nCfgNum, 2);  // the long address takes its slot but is not counted
    EXPECT_STREQ(tour->tourCfg[0].szIP, "10.0.0.1");
    EXPECT_EQ(tour->tourCfg[0].nPort, 37777);  // "HttpPort:" and "RtspPort:" are not "Port:"
    EXPECT_EQ(tour->tourCfg[0].nHttpPort, 80);
    EXPECT_EQ(tour->tourCfg[0].nRtspPort, 554);
    EXPECT_EQ(tour->tourCfg[0].nDstPicType, 1);
    EXPECT_EQ(tour->tourCfg[0].byServiceType, QX_TOUR_UDP);
    EXPECT_STREQ(tour->tourCfg[0].szUserName, "admin");
    EXPECT_STREQ(tour->tourCfg[1].szIP, "");
    EXPECT_EQ(tour->tourCfg[1].nPort, 37778);
    EXPECT_STREQ(tour->tourCfg[2].szIP, "10.0.0.3");
    // Values go to slots by their occurrence, not by the "IP:" line they follow. AUTO was written
    // under the third source but is the second "ServiceType:" line, so it lands in slot 1.
    EXPECT_EQ(tour->tourCfg[1].byServiceType, QX_TOUR_AUTO);  // the second "ServiceType:" value
    // Channel 0 of the call is sent as "DisChn:1": the device counts from one.
    const std::string asked = m_store.requests().back();
    EXPECT_NE(asked.find("Method:GetParameterValues\r\nParameterName:Talvo.Device.Decode.TourCfg\r\nDisChn:1\r\n"),
              std::string::npos);

    // Without the device's tour limit nothing is written.
    const std::size_t before = m_store.requests().size();
    auto write = std::make_unique<__DEV_DECODER_TOUR_CFG>();
    std::memset(write.get(), 0, sizeof *write);
    write->nCfgNum = 10;
    for (int i = 0; i < 10; ++i) {
        const std::string ip = "10.1.0." + std::to_string(i);
        std::strcpy(write->tourCfg[i].szIP, ip.c_str());
        write->tourCfg[i].nPort = 37777;
    }
    // "Talvo.Device.Decode.Cfg" has no lines in the store yet, so the limit cannot be read and the
    // write fails before it sends a source.
    EXPECT_LT(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), 0);
    EXPECT_EQ(m_store.lines("Talvo.Device.Decode.TourCfg").find("10.1.0."), std::string::npos);
    EXPECT_EQ(m_store.requests().size(), before + 1);  // only the limit was asked

    // With a limit of 4, four sources go out, in the order of the record.
    m_store.setLines("Talvo.Device.Decode.Cfg", "ChannelNum:4\r\nDecodeTour:1\r\nTourMaxChn:4\r\n");
    // Kept to show that limiting ten sources to four does not alter the caller's record.
    const auto copy = std::make_unique<__DEV_DECODER_TOUR_CFG>(*write);
    ASSERT_GE(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), 0);
    EXPECT_EQ(std::memcmp(copy.get(), write.get(), sizeof *write), 0);
    const std::string stored = m_store.lines("Talvo.Device.Decode.TourCfg");
    EXPECT_NE(stored.find("DisChn:1\r\nIP:10.1.0.0\r\nPort:37777\r\nDstChn:0\r\nDstPicType:main\r\n"), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("IP:10.1.0.3\r\n"), std::string::npos);
    // Sources 4 to 9 are dropped and the call still succeeds, so a caller cannot tell from the
    // result that the list was shortened.
    EXPECT_EQ(stored.find("IP:10.1.0.4\r\n"), std::string::npos);
    // A user name that fills its field goes out with 31 characters and is
    // terminated in the caller's record.
    std::memset(write->tourCfg[0].szUserName, 'u', sizeof write->tourCfg[0].szUserName);
    ASSERT_GE(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), 0);
    EXPECT_EQ(write->tourCfg[0].szUserName[sizeof write->tourCfg[0].szUserName - 1], '\0');
    EXPECT_NE(m_store.lines("Talvo.Device.Decode.TourCfg").find("UserName:" + std::string(31, 'u') + "\r\n"),
              std::string::npos);
    write->tourCfg[0].szUserName[0] = '\0';

    // A value that would start another line, or a picture type the device
    // does not know, sends nothing.
    const std::size_t sent = m_store.requests().size();
    // In slot 1 the value is within the limit of 4, so it belongs to the sources that would be
    // sent.
    std::strcpy(write->tourCfg[1].szPassword, "pw\r\nIP:6.6.6.6");
    EXPECT_EQ(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    write->tourCfg[1].szPassword[0] = '\0';
    write->tourCfg[2].nDstPicType = 2;
    EXPECT_EQ(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_store.requests().size(), sent);
    // Any picture type not above 1 other than 0 is the second stream.
    write->tourCfg[2].nDstPicType = -1;
    ASSERT_GE(m_text->SetDevNewConfig_DecoderTourConfig(dev(), 0, write.get(), kWait), 0);
    EXPECT_NE(m_store.lines("Talvo.Device.Decode.TourCfg").find("IP:10.1.0.2\r\nPort:37777\r\nDstChn:0\r\nDstPicType:second\r\n"),
              std::string::npos)
        << m_store.lines("Talvo.Device.Decode.TourCfg");
}

namespace {

// One access point as numbered lines; the keys' spelling is what the parser looks for. "IsCnnted"
// is 2 on purpose, to show that a non-zero flag becomes 1. withPriLevel chooses which of the two
// priority keys appears.
std::string wifiEntry(int i, const std::string& safeType = "WPA2-PSK", bool withPriLevel = true)
{
    const std::string n = std::to_string(i);
    std::string s = "IsScan." + n + ":1\r\nSSID." + n + ":net" + n + "\r\nSafeType." + n + ":" + safeType +
                    "\r\nEncryprion." + n + ":aes\r\nKey." + n + ":k" + n + "\r\nStrength." + n + ":-40\r\nMaxBitRate." +
                    n + ":54\r\nIsCnnted." + n + ":2\r\nIsSaved." + n + ":0\r\n";
    s += withPriLevel ? "PriLevel." + n + ":" + n + "\r\n" : "Priority." + n + ":" + n + "\r\n";
    s += "HostIP." + n + ":192.168.0." + n + "\r\nHostNetmask." + n + ":255.255.255.0\r\nHostGateway." + n +
         ":192.168.0.1\r\nWifiFreq." + n + ":2412\r\n";
    return s;
}

}  // namespace

// The parser and the builder are static and work on text alone, so this test needs neither a
// transport nor a device.
TEST(TextConfig, AccessPointListsByNumberedKeys)
{
    using Entry = QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG;
    std::vector<Entry> entries(100);
    int count = -1;
    bool enabled = false;
    // A list without entries is valid and sets the count to 0, replacing the -1. Without "Enable:"
    // the next call fails even though an entry line is there.
    EXPECT_EQ(CTextConfig::GetOneWifiApCfg("Enable:1\r\n", 64, count, enabled, entries.data()), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CTextConfig::GetOneWifiApCfg("IsScan.0:1\r\n", 64, count, enabled, entries.data()),
              static_cast<int>(NET_RETURN_DATA_ERROR));

    std::string seventy = "Enable:1\r\n";
    // Entry 3 has its security name in lower case and entry 5 uses "Priority" for "PriLevel"; the
    // others are plain.
    for (int i = 0; i < 70; ++i) seventy += wifiEntry(i, i == 3 ? "wpa2-psk" : "WPA", i != 5);
    EXPECT_EQ(CTextConfig::GetOneWifiApCfg(seventy, 64, count, enabled, entries.data()), 0);
    // The second argument is the capacity: 70 entries in the text give 64 here and 70 when 100
    // slots are offered.
    EXPECT_EQ(count, 64);
    EXPECT_EQ(CTextConfig::GetOneWifiApCfg(seventy, 100, count, enabled, entries.data()), 0);
    EXPECT_EQ(count, 70);
    // Names are matched without regard to case and turned into indexes: "wpa2-psk" becomes 6,
    // "WPA" 3 and "aes" 3.
    EXPECT_EQ(entries[3].nSafeType, 6);
    EXPECT_EQ(entries[4].nSafeType, 3);
    EXPECT_EQ(entries[4].nEncryprion, 3);
    EXPECT_EQ(entries[5].nPriority, 5);  // from "Priority.5:"
    EXPECT_EQ(entries[2].bIsConnected, 1);
    EXPECT_EQ(entries[2].bIsSaved, 0);
    EXPECT_EQ(entries[2].nStrength, -40);
    EXPECT_STREQ(entries[69].szHostIP, "192.168.0.69");

    std::string unknown = "Enable:1\r\n";
    for (int i = 0; i < 5; ++i) unknown += wifiEntry(i, i == 3 ? "WPA3" : "WPA");
    EXPECT_EQ(CTextConfig::GetOneWifiApCfg(unknown, 64, count, enabled, entries.data()),
              static_cast<int>(NET_RETURN_DATA_ERROR));
    // Entries 0 to 2 were read before the unknown name in entry 3, and the count stays at 3
    // although the call fails.
    EXPECT_EQ(count, 3);

    // Written back: both priority keys, the names of the indexes.
    std::string text;
    // Entry 0 was read from text, so this closes the circle: index 3 turns back into "WPA" and
    // "AES". The same priority goes out under "Priority" and "PriLevel".
    ASSERT_EQ(CTextConfig::SetOneWifiApCfg(text, 1, true, entries.data()), 0);
    EXPECT_EQ(text, "Method:SetParameterValues\r\nParameterName:Talvo.Device.OnVehicle.Wifi.List\r\nEnable:1\r\n"
                    "SSID.0:net0\r\nSafeType.0:WPA\r\nEncryprion.0:AES\r\nKey.0:k0\r\nPriority.0:0\r\n"
                    "HostIP.0:192.168.0.0\r\nHostNetmask.0:255.255.255.0\r\nHostGateway.0:192.168.0.1\r\nDhcp.0:0\r\n"
                    "PriLevel.0:0\r\nWepIndex.0:0\r\n\r\n");
    // No encryption name belongs to index 7. The count of 2 brings entry 1 into the write; with 1
    // it would not be looked at.
    entries[1].nEncryprion = 7;
    EXPECT_EQ(CTextConfig::SetOneWifiApCfg(text, 2, true, entries.data()), static_cast<int>(NET_ILLEGAL_PARAM));
    // Set back to a valid index, so the next refusal can come only from the key text.
    entries[1].nEncryprion = 0;
    std::strcpy(entries[1].szKey, "k\r\nEnable:0");
    EXPECT_EQ(CTextConfig::SetOneWifiApCfg(text, 2, true, entries.data()), static_cast<int>(NET_ILLEGAL_PARAM));
}

TEST_F(TextConfigDeviceTest, AccessPointListsOnTheDevice)
{
    using Entry = QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG;
    talvo::demo::installTextConfig(*m_dev, &m_store, {"Talvo.Device.OnVehicle.Wifi.List"});
    std::string list = "Enable:1\r\n";
    for (int i = 0; i < 3; ++i) list += wifiEntry(i);
    m_store.setLines("Talvo.Device.OnVehicle.Wifi.List", list);
    auto cfg = std::make_unique<QXDEV_VEHICLE_WIFI_AP_CFG>();
    ASSERT_EQ(m_text->GetDevNewConfig_WifiApConfig(dev(), cfg.get(), kWait), 0);
    EXPECT_EQ(cfg->nWifiApNum, 3);
    EXPECT_EQ(cfg->bEnable, 1);
    EXPECT_STREQ(cfg->stuWifiAp[2].szSSID, "net2");

    // A write of 80 sends 64 entries and leaves 64 in the caller's count.
    for (int i = 3; i < QX_MAX_WIFI_AP; ++i) cfg->stuWifiAp[i] = cfg->stuWifiAp[i % 3];
    cfg->nWifiApNum = 80;
    ASSERT_GE(m_text->SetDevNewConfig_WifiApConfig(dev(), cfg.get(), kWait), 0);
    // Here the clamped count is written back to the caller, unlike the address filter, whose
    // record stays as it was.
    EXPECT_EQ(cfg->nWifiApNum, QX_MAX_WIFI_AP);
    std::string stored = m_store.lines("Talvo.Device.OnVehicle.Wifi.List");
    EXPECT_NE(stored.find("SSID.63:"), std::string::npos);
    EXPECT_EQ(stored.find("SSID.64:"), std::string::npos);

    // The caller's array: its count goes out, not its capacity.
    std::vector<Entry> mine(10);
    std::memset(mine.data(), 0, mine.size() * sizeof(Entry));
    std::strcpy(mine[0].szSSID, "only");
    std::strcpy(mine[1].szSSID, "two");
    QXDEV_VEHICLE_WIFI_AP_CFG_EX ex{};
    ex.bEnable = 1;
    ex.nWifiApNum = 2;
    // Capacity and count are separate fields: ten slots are offered and two are in use, so
    // "SSID.2" must not appear.
    ex.nMaxWifiApNum = 10;
    ex.pWifiAp = mine.data();
    ASSERT_GE(m_text->SetDevNewConfig_WifiApConfig_EX(dev(), &ex, kWait), 0);
    stored = m_store.lines("Talvo.Device.OnVehicle.Wifi.List");
    EXPECT_NE(stored.find("SSID.1:two\r\n"), std::string::npos);
    EXPECT_EQ(stored.find("SSID.2:"), std::string::npos);
    // A waiting time of 0 is refused as a parameter error.
    EXPECT_EQ(m_text->SetDevNewConfig_WifiApConfig_EX(dev(), &ex, 0), static_cast<int>(NET_ILLEGAL_PARAM));
    ex.pWifiAp = nullptr;
    EXPECT_EQ(m_text->GetDevNewConfig_WifiApConfig_EX(dev(), &ex, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
}

namespace {

// One block of the sniffer's format: the node completes the parameter name, the selectors say
// which group, frame or content is meant, and the values follow.
std::string envelope(const std::string& node, const std::string& selectors, const std::string& values)
{
    return "<Envelope>\r\nParameterName:Talvo.Device.Network.Sniffer.Cfg." + node + "\r\n" + selectors + values +
           "</Envelope>\r\n";
}

// Holds the keys the group needs. The flags 2 and -1 are there to show that a non-zero number is
// read as 1; "ChannelMask1" is left out because it is optional.
const std::string kGroupValues = "SrcIP:10.0.0.9\r\nSrcPort:9000\r\nDestIP:10.0.0.10\r\nDestPort:9001\r\n"
                                 "ProtocolEnable:2\r\nProtocolName:ATM-P\r\nDateScopeEnable:-1\r\nDisplayPositon:3\r\n"
                                 "ChannelMask:15\r\nSnifferMode:1\r\n";

}  // namespace

TEST(TextConfig, TheSnifferGroupInEnvelopes)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    auto cfg = std::make_unique<QX_ATM_SNIFFER_CFG_EX>();
    // Group 3, its frame 2 and content 8 of that frame, then two frames that must be skipped: one
    // names no frame and the other names frame 7, beyond the last.
    fake.reply = envelope("Group", "GroupID:3\r\n", kGroupValues) +
                 envelope("Group.Frame", "GroupID:3\r\nFrameID:2\r\n", "Offset:4\r\nLength:8\r\nKey:CARD\r\n") +
                 envelope("Group.Frame.Content", "GroupID:3\r\nFrameID:2\r\nContentID:8\r\n",
                          "Offset:1\r\nOffset2:2\r\nLength:3\r\nLength2:4\r\nKeyTitle:Amount\r\n") +
                 envelope("Group.Frame", "GroupID:3\r\n", "Offset:9\r\nLength:9\r\nKey:SKIP\r\n") +
                 envelope("Group.Frame", "GroupID:3\r\nFrameID:7\r\n", "Offset:9\r\nLength:9\r\nKey:SKIP\r\n");
    // Index 2 asks for "GroupID:3". Frame and content numbers also count from one, so frame 2,
    // content 8 lands in snifferFrame[1].snifferContent[7]. Success is 1.
    ASSERT_EQ(config.GetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 2, kWait), 1);
    EXPECT_STREQ(cfg->SnifferSrcIP, "10.0.0.9");
    EXPECT_EQ(cfg->SnifferDestPort, 9001);
    EXPECT_EQ(cfg->bProtocolEnable, 1);
    EXPECT_EQ(cfg->bDateScopeEnable, 1);
    EXPECT_STREQ(cfg->szProtocolName, "ATM-P");
    EXPECT_EQ(cfg->nChannelMask, 15);
    EXPECT_EQ(cfg->nChannelMask1, 0);  // optional
    EXPECT_EQ(cfg->snifferFrame[1].snifferFrameId.nLength, 8);
    EXPECT_STREQ(cfg->snifferFrame[1].snifferFrameId.szKey, "CARD");
    EXPECT_STREQ(cfg->snifferFrame[1].snifferContent[7].szKeyTitle, "Amount");
    EXPECT_EQ(cfg->snifferFrame[1].snifferContent[7].nLength2, 4);
    // Frame 0 is still zero, so the two skipped envelopes with offset 9 did not fall into the
    // first slot.
    EXPECT_EQ(cfg->snifferFrame[0].snifferFrameId.nOffset, 0);
    // The request: 55 envelopes, each naming group 3.
    std::size_t envelopes = 0, groups = 0;
    for (std::size_t at = fake.lastText.find("<Envelope>"); at != std::string::npos;
         at = fake.lastText.find("<Envelope>", at + 1))
        ++envelopes;
    for (std::size_t at = fake.lastText.find("GroupID:3\r\n"); at != std::string::npos;
         at = fake.lastText.find("GroupID:3\r\n", at + 1))
        ++groups;
    // One envelope for the group, six for its frames and 6 x 8 = 48 for their contents make 55.
    EXPECT_EQ(envelopes, 55u);
    EXPECT_EQ(groups, 55u);

    // A content without its title clears everything; frames before the group are lost.
    fake.reply = envelope("Group", "GroupID:3\r\n", kGroupValues) +
                 envelope("Group.Frame.Content", "GroupID:3\r\nFrameID:1\r\nContentID:1\r\n",
                          "Offset:1\r\nOffset2:2\r\nLength:3\r\nLength2:4\r\n");
    EXPECT_EQ(config.GetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 2, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
    // The group envelope was complete and had already been read, but the later failure clears it
    // too; no half-filled record is returned.
    EXPECT_STREQ(cfg->SnifferSrcIP, "");
    fake.reply = envelope("Group.Frame", "GroupID:3\r\nFrameID:1\r\n", "Offset:4\r\nLength:8\r\nKey:K\r\n") +
                 envelope("Group", "GroupID:3\r\n", kGroupValues);
    ASSERT_EQ(config.GetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 2, kWait), 1);
    // The call succeeds, yet the frame's length of 8 is gone. The result therefore depends on the
    // group envelope coming first.
    EXPECT_EQ(cfg->snifferFrame[0].snifferFrameId.nLength, 0);
    fake.reply = envelope("Group", "GroupID:3\r\n", "SrcIP:1.1.1.1\r\n");
    EXPECT_EQ(config.GetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 2, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));

    // The write: a full protocol name goes out with 19 characters and is
    // terminated in the caller's record, as the two addresses are; an
    // envelope end or a line break inside a value sends nothing.
    std::memset(cfg.get(), 0, sizeof *cfg);
    std::memset(cfg->szProtocolName, 'P', sizeof cfg->szProtocolName);
    std::memset(cfg->SnifferSrcIP, '1', sizeof cfg->SnifferSrcIP);
    std::strcpy(cfg->snifferFrame[5].snifferContent[7].szKeyTitle, "Fee");
    // The expected state after the write: the caller's record with a zero in the last byte of the
    // two filled texts and no other change.
    const auto before = std::make_unique<QX_ATM_SNIFFER_CFG_EX>(*cfg);
    before->szProtocolName[sizeof before->szProtocolName - 1] = '\0';
    before->SnifferSrcIP[sizeof before->SnifferSrcIP - 1] = '\0';
    ASSERT_EQ(config.SetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 0, kWait), 0);
    EXPECT_EQ(std::memcmp(before.get(), cfg.get(), sizeof *cfg), 0);
    std::memset(cfg->SnifferSrcIP, 0, sizeof cfg->SnifferSrcIP);
    EXPECT_NE(fake.lastText.find("ProtocolName:" + std::string(19, 'P') + "\r\n"), std::string::npos);
    // Frame 5 and content 7 of the record go out as numbers 6 and 8, and group 0 as 1; fields left
    // at zero are still sent.
    EXPECT_NE(fake.lastText.find("GroupID:1\r\nFrameID:6\r\nContentID:8\r\nOffset:0\r\nOffset2:0\r\nLength:0\r\n"
                                 "Length2:0\r\nKeyTitle:Fee\r\n</Envelope>\r\n"),
              std::string::npos);
    const std::size_t writes = fake.writes.size();
    // Inside a key this text would close the envelope early, and the rest of the value would be
    // read as something else. It is refused like a line break.
    std::strcpy(cfg->snifferFrame[0].snifferFrameId.szKey, "</Envelope>");
    EXPECT_EQ(config.SetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 0, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    std::strcpy(cfg->snifferFrame[0].snifferFrameId.szKey, "a\r\nb");
    EXPECT_EQ(config.SetDevNewConfig_Sniffer(kFakeDevice, cfg.get(), 0, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(fake.writes.size(), writes);
}

TEST(TextConfig, AtmOverlay)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    QXDEV_ATM_OVERLAY_GENERAL general;
    // The first protocol name has 33 characters and is too long.
    fake.reply = "DataSource:Net\r\nDataSource:com422\r\nProtocol:" + std::string(33, 'x') +
                 "\r\nProtocol:ATM-A\r\nProtocol:ATM-B\r\n";
    ASSERT_EQ(config.GetDevNewConfig_AtmOverlayGeneral(kFakeDevice, &general, kWait), 0);
    // "Net" gives 1 and "com422" gives 4, together 5.
    EXPECT_EQ(general.dwDataSource, 5u);
    // A name that is too long is skipped and takes no slot, so ATM-A comes first. The address
    // filter ends its list at such a value, and the decoder tour leaves an empty slot.
    EXPECT_STREQ(general.szProtocol[0], "ATM-A");
    EXPECT_STREQ(general.szProtocol[1], "ATM-B");
    // A source named twice is still that one source.
    fake.reply = "DataSource:Net\r\nDataSource:NET\r\n";
    ASSERT_EQ(config.GetDevNewConfig_AtmOverlayGeneral(kFakeDevice, &general, kWait), 0);
    EXPECT_EQ(general.dwDataSource, 1u);

    auto overlay = std::make_unique<QXDEV_ATM_OVERLAY_CONFIG_EX>();
    std::memset(overlay.get(), 0, sizeof *overlay);
    overlay->dwSize = sizeof *overlay;
    fake.reply = "DataSource:com\r\nProtocol:P1\r\nChannel:0\r\nChannel:33\r\nChannel:300\r\n"
                 "ChnOverlayIDs:7\r\nChnOverlayIDs:9\r\nMode:Encode\r\nLocation:Middle\r\nLatchTime:5\r\n";
    ASSERT_EQ(config.GetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait), 0);
    EXPECT_EQ(overlay->dwDataSource, QX_ATM_SOURCE_COM);
    EXPECT_STREQ(overlay->szProtocol, "P1");
    // A channel goes to word n / 32, bit n % 32: channel 0 gives 1 in word 0, channel 33 gives 2
    // in word 1. Channel 300 is beyond the mask's 256 channels and is dropped.
    EXPECT_EQ(overlay->dwChannelMask[0], 1u);
    EXPECT_EQ(overlay->dwChannelMask[1], 2u);
    EXPECT_EQ(overlay->bOverlayIDNum, 2);
    EXPECT_EQ(overlay->nOverlayIDs[1], 9);
    EXPECT_EQ(overlay->bMode, 2);
    // An unknown location is tolerated and read as 0, whereas an unknown data source makes the
    // next read fail.
    EXPECT_EQ(overlay->bLocation, 0);  // not one of the four names
    EXPECT_EQ(overlay->nLatchTime, 5);
    EXPECT_EQ(overlay->dwSize, sizeof *overlay);
    fake.reply = "DataSource:USB\r\nProtocol:P1\r\nLocation:LeftTop\r\n";
    EXPECT_EQ(config.GetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait),
              static_cast<int>(NET_RETURN_DATA_ERROR));

    // The write: both modes in order, no closing empty line; every channel
    // and 255 IDs still fit; out-of-range codes send nothing.
    std::memset(overlay.get(), 0, sizeof *overlay);
    overlay->dwDataSource = QX_ATM_SOURCE_NET;
    std::strcpy(overlay->szProtocol, "P2");
    overlay->bMode = 3;
    overlay->bLocation = 4;
    overlay->dwChannelMask[0] = 1u << 5;
    ASSERT_EQ(config.SetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait), 0);
    // The fake keeps no text for this request type, so the write is checked by its type.
    ASSERT_EQ(fake.writes.back(), TextRequest::AtmOverlapSet);
    const std::size_t sent = fake.writes.size();
    // One above the 4 that was just accepted, which fixes the upper end of the range.
    overlay->bLocation = 5;
    EXPECT_EQ(config.SetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    // Valid again, so the next refusal is due to the data source alone.
    overlay->bLocation = 1;
    overlay->dwDataSource = 4;
    EXPECT_EQ(config.SetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    // 256 channels and 255 IDs make a text larger than one request holds.
    overlay->dwDataSource = 1;
    for (auto& m : overlay->dwChannelMask) m = 0xFFFFFFFFu;
    overlay->bOverlayIDNum = 255;
    // Ten-digit IDs make the lines long, which helps the text past the size of one request.
    for (int i = 0; i < 255; ++i) overlay->nOverlayIDs[i] = 1000000000 + i;
    EXPECT_EQ(config.SetDevNewConfig_AtmOverlayConfig(kFakeDevice, overlay.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(fake.writes.size(), sent);
}

// The two line kinds depend on each other: a "ChnPresetInfo" line belongs to the "ChnIntellInfo"
// line before it, so their order carries meaning.
TEST_F(TextConfigDeviceTest, PresetPoints)
{
    const std::string name = "Talvo.Device.Oem.Pemba.Intelligent.General";
    talvo::demo::installTextConfig(*m_dev, &m_store, {name});
    // Channel 2 of the device's 4, then a channel it does not have.
    m_store.setLines(name, "ChnPresetNum:2\r\nChnIntellInfo:2&&gate&&7\r\nChnPresetInfo:1&&11\r\n"
                           "ChnPresetInfo:0&&12\r\nChnIntellInfo:9&&far&&1\r\n");
    auto cfg = std::make_unique<_QXDEV_POINT_CFG>();
    // "2&&gate&&7" is channel number, name and parameter; the number counts from one, so it fills
    // stuChannel[1]. Channel 9 is ignored and the call still succeeds.
    ASSERT_GE(m_text->GetDevNewConfig_Point(dev(), *cfg, kWait), 0);
    EXPECT_EQ(cfg->nPresetNum, 2);
    EXPECT_STREQ(cfg->stuChannel[1].szChnName, "gate");
    EXPECT_EQ(cfg->stuChannel[1].nChnParam, 7);
    EXPECT_EQ(cfg->stuChannel[1].stuPoints[0].bEnable, 1);
    EXPECT_EQ(cfg->stuChannel[1].stuPoints[0].bPoint, 11);
    EXPECT_EQ(cfg->stuChannel[1].stuPoints[1].bEnable, 0);
    EXPECT_EQ(cfg->stuChannel[1].stuPoints[1].bPoint, 12);
    // A name of 16 characters is too long, and the read is refused rather than the name cut.
    m_store.setLines(name, "ChnPresetNum:0\r\nChnIntellInfo:1&&" + std::string(16, 'n') + "&&0\r\n");
    EXPECT_EQ(m_text->GetDevNewConfig_Point(dev(), *cfg, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));

    // A write: one line per channel and per preset.
    std::memset(cfg.get(), 0, sizeof *cfg);
    cfg->nPresetNum = 2;
    std::strcpy(cfg->stuChannel[0].szChnName, "door");
    // The record holds the point before its enable flag, while the line has the flag first: this
    // becomes "1&&5".
    cfg->stuChannel[0].stuPoints[1] = {5, 1, {0, 0}};
    ASSERT_GE(m_text->SetDevNewConfig_Point(dev(), cfg.get(), kWait), 0);
    const std::string stored = m_store.lines(name);
    // rfind with position 0 matches only at the start, so this checks the first lines and their
    // order. The unused preset 0 is sent too, as "0&&0".
    EXPECT_EQ(stored.rfind("ChnIntellInfo:1&&door&&0\r\nChnPresetInfo:0&&0\r\nChnPresetInfo:1&&5\r\nChnIntellInfo:2&&", 0), 0u)
        << stored;
    // 144 presets on 4 channels do not fit one request: refused whole.
    const std::size_t asked = m_store.requests().size();
    // 144 presets on 4 channels are 576 lines of at least 20 characters, more than 11000 in all.
    cfg->nPresetNum = 144;
    EXPECT_EQ(m_text->SetDevNewConfig_Point(dev(), cfg.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    cfg->nPresetNum = 1;
    // "&&" separates the fields of a line, so inside a name it would shift the parameter. The
    // preset count is back at 1, which rules out the size as the reason.
    std::strcpy(cfg->stuChannel[2].szChnName, "a&&b");
    EXPECT_EQ(m_text->SetDevNewConfig_Point(dev(), cfg.get(), kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_store.requests().size(), asked);
}

TEST(TextConfig, OsdVehicleSipAndStreamingProtocol)
{
    FakeTransport fake;
    CTextConfig config(fake.make());
    QXDEV_OSD_ENABLE_CFG osd{};
    fake.reply = "Port:1\r\nEnable:-3\r\nPort:8000\r\n";  // the port after the enable line
    ASSERT_EQ(config.GetDevNewConfig_OSDEnable(kFakeDevice, &osd, kWait), 0);
    EXPECT_EQ(osd.bEnable, 1);
    EXPECT_EQ(osd.nPort, 8000);
    EXPECT_EQ(config.GetDevNewConfig_OSDEnable(nullptr, &osd, kWait), static_cast<int>(NET_INVALID_HANDLE));
    // With both pointers null the record is reported, not the device: the parameter check comes
    // before the handle check.
    EXPECT_EQ(config.GetDevNewConfig_OSDEnable(nullptr, nullptr, kWait), static_cast<int>(NET_ILLEGAL_PARAM));

    QXDEV_ABOUT_VEHICLE_CFG vehicle;
    // The lines that both vehicle replies share, so that they differ in their "Event.NoDisk" value
    // and the speed lines behind it.
    const std::string first = "AutoBoot.Enable:2\r\nAutoBoot.Day:3\r\nAutoShutDown.Enable:0\r\nAutoShutDown.Day:4\r\n"
                              "AutoShutDown.DelayTime:30\r\n";
    fake.reply = first + "Event.NoDisk:reboot\r\nLowerSpeed.Enable:258\r\nUpperSpeedAlarmRecord.Enable:-1\r\n";
    ASSERT_EQ(config.GetDevNewConfig_VehicleCfg(kFakeDevice, &vehicle, kWait), 0);
    EXPECT_EQ(vehicle.bAutoBootEnable, 1);
    EXPECT_EQ(vehicle.bEventNoDisk, QX_NODISK_REBOOT);
    // 258 is 0x102, and its low byte 2 is stored as it is. The other two flags checked here are
    // turned into 0 or 1.
    EXPECT_EQ(vehicle.bLowerSpeedEnable, 2);  // the low byte
    EXPECT_EQ(vehicle.bUpperSpeedAlarmRecord, 1);
    EXPECT_EQ(vehicle.dwShutDownDelayTime, 30);
    // "reboot" was accepted in lower case, but a name outside the known ones fails the read.
    fake.reply = first + "Event.NoDisk:Halt\r\n";
    EXPECT_EQ(config.GetDevNewConfig_VehicleCfg(kFakeDevice, &vehicle, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
    // Zero is no valid action for a write, so a record that was merely cleared cannot be sent.
    vehicle.bEventNoDisk = 0;
    EXPECT_EQ(config.SetDevNewConfig_VehicleCfg(kFakeDevice, &vehicle, kWait), static_cast<int>(NET_ILLEGAL_PARAM));

    _QXDEV_SIP_CFG sip;
    const std::string sipReply = "UnregisterOnReboot:1\r\nAccoutName:door\r\nSIPServer:" + std::string(100, 's') +
                                 "\r\nProxy:p\r\nEnable:1\r\nUserID:8001\r\nAuthID:8002\r\nAuthPassword:pw\r\n"
                                 "NotifyID:n\r\nSTUNServer:stun\r\nRegExpiration:3600\r\nRegTime:2026/12/13/7/50/1\r\n"
                                 "LocalSIPPort:5060\r\n";
    fake.reply = sipReply + "LocalRTPPort:10000\r\n";
    ASSERT_EQ(config.GetDevNewConfig_SIPConfig(kFakeDevice, 0, &sip, kWait), 0);
    EXPECT_EQ(std::string(sip.szSIPServer), std::string(100, 's'));
    EXPECT_EQ(sip.dwAuthID, 8002);
    // The time is six numbers separated by slashes, stored in order from the year to the second.
    EXPECT_EQ(sip.stuRegTime[0], 2026);
    EXPECT_EQ(sip.stuRegTime[5], 1);
    EXPECT_EQ(sip.dwLocalRTPPort, 10000);
    // The same reply without its last line: the RTP port is required.
    fake.reply = sipReply;
    EXPECT_EQ(config.GetDevNewConfig_SIPConfig(kFakeDevice, 0, &sip, kWait), static_cast<int>(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(sip.dwLocalSIPPort, 5060);  // filled before the missing key
    std::strcpy(sip.szAuthPassword, "pw\r\nEnable:0");
    EXPECT_EQ(config.SetDevNewConfig_SIPConfig(kFakeDevice, 0, &sip, kWait), static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(fake.writes.empty());
    // A write terminates the six texts at their last byte in the caller's
    // record: a full account name goes out with 63 characters.
    std::strcpy(sip.szAuthPassword, "pw");
    std::memset(sip.szAccoutName, 'a', sizeof sip.szAccoutName);
    std::memset(sip.szSTUNServer, 'z', sizeof sip.szSTUNServer);
    ASSERT_GE(config.SetDevNewConfig_SIPConfig(kFakeDevice, 0, &sip, kWait), 0);
    EXPECT_EQ(sip.szAccoutName[sizeof sip.szAccoutName - 1], '\0');
    EXPECT_EQ(sip.szSTUNServer[sizeof sip.szSTUNServer - 1], '\0');
    EXPECT_NE(fake.lastText.find("AccoutName:" + std::string(63, 'a') + "\r\n"), std::string::npos);
    fake.writes.clear();

    QX_STREAM_MEDIA_EN ability{};
    fake.reply = "ProtocolType:rtsp\r\n";
    ASSERT_EQ(config.GetDevNewConfig_SIPAbility(kFakeDevice, &ability, kWait), 0);
    // The name is matched without regard to case and gives 2.
    EXPECT_EQ(ability.emProtocolType, 2);
    fake.reply = "ProtocolType:ONVIF\r\n";
    EXPECT_EQ(config.GetDevNewConfig_SIPAbility(kFakeDevice, &ability, kWait), static_cast<int>(0x80000172u));
    fake.result = static_cast<int>(NET_NETWORK_ERROR);
    // A transport failure gives the same code as an unknown protocol name, so the network error is
    // not passed on here as it is by the filter's getter.
    EXPECT_EQ(config.GetDevNewConfig_SIPAbility(kFakeDevice, &ability, kWait), static_cast<int>(0x80000172u));
}

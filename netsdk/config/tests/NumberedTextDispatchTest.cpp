// The numbered commands whose device side is the text protocol, through the
// client functions and the demo device's text store: a device's lines read
// into the caller's record and written back unchanged, the dispatcher's size
// and channel refusals (nothing reaches the device), the short ATM overlay
// record with its 32 identifiers, the decoding policy's request texts, the
// records versioned by dwSize, and the bridge's "AccessFilter" table. The
// transport's failures and empty replies come from a fake transport.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/NumberedTextDispatch.h"
#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "netsdk/include/qxnetsdk_config_numbered.h"
#include "tools/demo-device/DemoTextConfig.h"

namespace {

constexpr int kWait = 1000;
// The fake transport's functions leave their device parameter unnamed and unused, so this made-up
// address is passed along but not dereferenced there.
afk_device_s* const kFakeDevice = reinterpret_cast<afk_device_s*>(0x1000);
using newconfigtest::code;

const char* const kFilterName = "Talvo.Device.Network.IPFilter";
const char* const kAtmName = "Talvo.Device.ATM.Overlap.Config";
const char* const kPolicyName = "Talvo.Device.Decode.Policy";
const char* const kWifiName = "Talvo.Device.OnVehicle.Wifi.List";

// Every name the tests give the demo device.
const std::vector<std::string> kNames = {
    kFilterName,
    "Talvo.Device.Audio.Talkback.Cfg",
    "Talvo.Device.Record.General.RecordLen",
    "Talvo.Device.Network.Mobile.EventMessageSending.Cfg",
    "Talvo.Device.Network.Mobile.SMSActivation.Cfg",
    "Talvo.Device.Network.Mobile.DialInActivation.Cfg",
    "Talvo.Device.NetWork.DownloadBitrate.Cfg",
    "Talvo.Device.VideoOut.General",
    "Talvo.Device.VideoOut.TV.Cfg.Adjust",
    "Talvo.Device.Oem.Sorvan.Video.OSD",
    "Talvo.Device.OnVehicle.General",
    "Talvo.Device.StreamMedia.SIP.Cfg",
    "Talvo.Device.Decode.TourCfg",
    kAtmName,
    kPolicyName,
    kWifiName,
};

// Ties the base fixture's demo device to a text store. A test seeds lines under a name, calls a
// client function through get or set, then checks the store's lines or the requests it recorded.
class NumberedTextDeviceTest : public newconfigtest::NewConfigTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the next line dereferences m_dev.
        NewConfigTest::SetUp();
        talvo::demo::installTextConfig(*m_dev, &m_store, kNames);
    }
    // The client functions' result: 0, or the thread's last error.
    int get(uint32_t command, int channel, std::vector<char>& buffer, uint32_t& returned)
    {
        // A non-zero answer means success and becomes 0 here; the last error is asked for after a
        // failure and nowhere else, so an older error cannot be taken for this call's. The
        // vector's size is the length the command sees, which lets a test provoke a size refusal
        // by its choice of buffer.
        return CLIENT_GetDevConfig(m_login, command, channel, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                   &returned, kWait)
                   ? 0
                   : static_cast<int>(CLIENT_GetLastError());
    }
    int set(uint32_t command, int channel, std::vector<char>& buffer)
    {
        return CLIENT_SetDevConfig(m_login, command, channel, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                   kWait)
                   ? 0
                   : static_cast<int>(CLIENT_GetLastError());
    }
    // Gives a view into the vector's own bytes, not a copy: a member changed through it is sent by
    // the next set on the same buffer, and a later read shows through it. Resizing the vector
    // would leave the reference dangling.
    template <typename T>
    static T& as(std::vector<char>& buffer)
    {
        return *reinterpret_cast<T*>(buffer.data());
    }
    // The last request text the device received, without its transaction line.
    std::string lastRequest() const
    {
        const std::vector<std::string> all = m_store.requests();
        if (all.empty()) return {};
        const std::string& text = all.back();
        // The cut falls after the first line break: "A\r\nMethod:x\r\n" gives "Method:x\r\n". A
        // text without a break is returned whole, and with no request at all the result is empty.
        const std::size_t end = text.find("\r\n");
        return end == std::string::npos ? text : text.substr(end + 2);
    }

    // The demo device is given this object's address in SetUp, so seeding it here changes the next
    // reply, and a write shows up here.
    talvo::demo::TextConfigStore m_store;
};

// A transport that answers each request kind with its text and keeps the
// texts of the requests that carry one.
struct FakeText {
    // Looked up with operator[], so a request kind without an entry answers with an empty text and
    // a returned length of 0 instead of failing.
    std::map<TextRequest, std::string> replies;
    int result = 0;  // a negative result fails every exchange
    // Counts queries and setups alike, failed ones included, so an unchanged count proves that a
    // command was refused before the transport was used.
    int calls = 0;
    std::vector<std::string> texts;
    // The functions capture this object by address: it must outlive the transport, and a reply or
    // result changed between two calls takes effect at the next one.
    TextConfigTransport make()
    {
        TextConfigTransport t;
        t.query = [this](afk_device_s*, TextRequest type, void* param, char* out, int size, int* returned, int) {
            ++calls;
            // Kept before the result is looked at, so a failing exchange still records what was
            // sent.
            if (carriesText(type)) texts.emplace_back(static_cast<const char*>(param));
            // A failure leaves both out and returned untouched, so whatever the caller reports
            // afterwards is its own doing.
            if (result < 0) return result;
            const std::string& reply = replies[type];
            // Holds the copy to one byte less than the buffer: a reply of 10 characters for a size
            // of 8 gives 7 copied and 7 returned. The copy writes no terminator.
            const int n = std::min(static_cast<int>(reply.size()), size - 1);
            std::memcpy(out, reply.data(), static_cast<std::size_t>(n));
            *returned = n;
            return result;
        };
        t.setup = [this](afk_device_s*, TextRequest type, void* param, int) {
            ++calls;
            if (carriesText(type)) texts.emplace_back(static_cast<const char*>(param));
            return result;
        };
        return t;
    }
    static bool carriesText(TextRequest type)
    {
        // These are the kinds whose param is read as a terminated string. For another kind param
        // is not interpreted, so a kind must be added here before its request text can be checked.
        return type == TextRequest::DecodePolicyQuery || type == TextRequest::DecodePolicySet ||
               type == TextRequest::SnifferQuery || type == TextRequest::SnifferSet;
    }
};

// Runs a numbered read straight on the dispatcher, without login or client functions, so the
// result is the dispatcher's own code and not a last error.
int readText(FakeText& fake, uint32_t command, int channel, std::vector<char>& buffer, uint32_t& returned)
{
    const numbered::TextRow* row = numbered::TextRowOf(command);
    // A command without a text row ends here with -1, before the fake is touched, so its call
    // count stays as it was.
    if (row == nullptr) return -1;
    return numbered::ReadTextCommand(*row, fake.make(), kFakeDevice, channel, buffer.data(),
                                     static_cast<uint32_t>(buffer.size()), &returned, kWait);
}

// The write side of readText, with the same -1 for a command without a row. It takes the buffer as
// non-const because a writer may change the caller's record, such as filling in dwSize.
int writeText(FakeText& fake, uint32_t command, int channel, std::vector<char>& buffer)
{
    const numbered::TextRow* row = numbered::TextRowOf(command);
    if (row == nullptr) return -1;
    return numbered::WriteTextCommand(*row, fake.make(), kFakeDevice, channel, buffer.data(),
                                      static_cast<uint32_t>(buffer.size()), kWait);
}

uint32_t sizeField(const std::vector<char>& buffer)
{
    uint32_t v = 0;
    // Takes the record's first four bytes as its dwSize. Copying them avoids reading the char
    // buffer through a pointer of another type.
    std::memcpy(&v, buffer.data(), sizeof v);
    return v;
}
void putSizeField(std::vector<char>& buffer, uint32_t v) { std::memcpy(buffer.data(), &v, sizeof v); }

std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // The search goes on one character after the last hit, so overlapping hits would count too:
    // "aa" is found twice in "aaa". The key texts searched for in these tests cannot overlap
    // themselves.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(NumberedTextDeviceTest, DeviceLinesSurviveAReadAndAWriteBack)
{
    // Each command's lines as its writer sends them: read into the caller's
    // record (one structure reported) and written back, the device holds the
    // same lines again.
    const struct {
        uint32_t command;
        int channel;
        const char* name;
        uint32_t size;
        const char* lines;
    } rows[] = {
        {37, 0, kFilterName, sizeof(QXDEV_IPIFILTER_CFG),
         "Enable:1\r\nType:1\r\nTrustIp:10.1.1.1\r\nTrustIp:10.1.1.2\r\nBannedIp:172.16.0.9\r\n"},
        {86, 0, kFilterName, sizeof(QXDEV_IPIFILTER_CFG_EX), "Enable:0\r\nType:0\r\nTrustIp:10.9.9.9\r\n"},
        {38, 0, "Talvo.Device.Audio.Talkback.Cfg", sizeof(QXDEV_TALK_ENCODE_CFG), "\t\t\t\tCompression:14\r\nMode:8\r\n"},
        {39, 0, "Talvo.Device.Record.General.RecordLen", sizeof(QXDEV_RECORD_PACKET_CFG), "nType:1\r\nnValue:60\r\n"},
        {40, 0, "Talvo.Device.Network.Mobile.EventMessageSending.Cfg", sizeof(QXDEV_MMS_CFG),
         "Enable:1\r\nType:2\r\nTitle:Door\r\nReceivers:5550001\r\nReceivers:5550002\r\n"},
        {41, 0, "Talvo.Device.Network.Mobile.SMSActivation.Cfg", sizeof(QXDEV_SMSACTIVATION_CFG),
         "Enable:1\r\nSenders:5551\r\n"},
        {42, 0, "Talvo.Device.Network.Mobile.DialInActivation.Cfg", sizeof(QXDEV_DIALINACTIVATION_CFG),
         "Enable:0\r\nCallers:5559999\r\nCallers:5558888\r\n"},
        {49, 0, "Talvo.Device.NetWork.DownloadBitrate.Cfg", sizeof(int32_t), "DownloadRate:512\r\n"},
        {56, 0, "Talvo.Device.Oem.Sorvan.Video.OSD", sizeof(QXDEV_OSD_ENABLE_CFG), "Enable:1\r\nPort:8000\r\n"},
        {65, 2, "Talvo.Device.VideoOut.TV.Cfg.Adjust", sizeof(__DEV_TVADJUST_CFG),
         "TVNo:2\r\nTop:1\r\nBottom:2\r\nRight:3\r\nLeft:4\r\n"},
        {66, 0, "Talvo.Device.OnVehicle.General", sizeof(QXDEV_ABOUT_VEHICLE_CFG),
         "AutoBoot.Enable:1\r\nAutoBoot.Day:3\r\nAutoShutDown.Enable:0\r\nAutoShutDown.Day:4\r\n"
         "AutoShutDown.DelayTime:30\r\nEvent.NoDisk:Reboot\r\nUpperSpeed.Enable:1\r\nUpperSpeed.Value:80\r\n"
         "UpperSpeed.DelayTime:5\r\nLowerSpeed.Enable:0\r\nLowerSpeed.Value:10\r\nLowerSpeed.DelayTime:6\r\n"
         "AlarmMask.Enable:1\r\nUpperSpeedAlarmRecord.Enable:1\r\nLowerSpeedAlarmRecord.Enable:0\r\n"},
        {73, 4, kPolicyName, sizeof(DECODE_POLICY_CFG), "DisChn:5\r\nBufTime:120\r\n"},
        {114, 0, kAtmName, sizeof(QXDEV_ATM_OVERLAY_CONFIG_EX),
         "DataSource:Com\r\nProtocol:P1\r\nChannel:0\r\nChannel:33\r\nChnOverlayIDs:7\r\nChnOverlayIDs:9\r\n"
         "Mode:Preview\r\nMode:Encode\r\nLocation:RightBottom\r\nLatchTime:5\r\n"},
    };
    for (const auto& r : rows) {
        m_store.setLines(r.name, r.lines);
        // The filler is not zero, so a member that the read leaves alone and the write sends would
        // go out as a strange value and break the comparison below.
        std::vector<char> buffer(r.size, '\x5A');
        uint32_t returned = 0;
        ASSERT_EQ(get(r.command, r.channel, buffer, returned), 0) << r.command;
        EXPECT_EQ(returned, r.size) << r.command;
        // Emptied between the read and the write, so that the lines compared below can only have
        // come from the write.
        m_store.setLines(r.name, "");
        ASSERT_EQ(set(r.command, r.channel, buffer), 0) << r.command;
        EXPECT_EQ(m_store.lines(r.name), r.lines) << r.command;
    }
    // The values arrived where the records keep them.
    std::vector<char> tv(sizeof(__DEV_TVADJUST_CFG));
    uint32_t returned = 0;
    // The store still holds what the loop wrote back, so this reads the written lines, not the
    // seeded ones. Right 3 and Left 4 differ from each other and from Top 1 and Bottom 2, so
    // swapped members would show.
    ASSERT_EQ(get(65, 2, tv, returned), 0);
    EXPECT_EQ(as<__DEV_TVADJUST_CFG>(tv).nRight, 3);
    EXPECT_EQ(as<__DEV_TVADJUST_CFG>(tv).nLeft, 4);
    std::vector<char> rate(sizeof(int32_t));
    ASSERT_EQ(get(49, 0, rate, returned), 0);
    EXPECT_EQ(as<int32_t>(rate), 512);
}

TEST_F(NumberedTextDeviceTest, DisplayRecordsTakeTheChannelTheyName)
{
    // The video output: the supported standards and resolutions read, the
    // defaults written.
    m_store.setLines("Talvo.Device.VideoOut.General", "SupportItem:PAL\r\nSupportItem:NTSC\r\nDefaultItem:1\r\n"
                                                      "SupportResolution:33\r\nDefaultResolution:2\r\n");
    std::vector<char> out(sizeof(__DEV_VIDEOOUT_INFO));
    uint32_t returned = 0;
    ASSERT_EQ(get(53, 0, out, returned), 0);
    EXPECT_EQ(returned, sizeof(__DEV_VIDEOOUT_INFO));
    // The two SupportItem lines set one bit each, 1 and 2, which together give 3.
    EXPECT_EQ(as<__DEV_VIDEOOUT_INFO>(out).dwVideoStandardMask, 3u);
    EXPECT_EQ(as<__DEV_VIDEOOUT_INFO>(out).dwImageSizeMask, 2u);
    // Changed from the 1 that was read, so DefaultItem:0 below proves that the write takes the
    // caller's value, while DefaultResolution:2 is carried over from the read. The lists of
    // supported items are not sent back.
    as<__DEV_VIDEOOUT_INFO>(out).nVideoStandard = 0;
    ASSERT_EQ(set(53, 0, out), 0);
    EXPECT_EQ(m_store.lines("Talvo.Device.VideoOut.General"), "DefaultItem:0\r\nDefaultResolution:2\r\n");

    // SIP registration of channel 3: the selector counts from 1, the
    // registration time is read only.
    const std::string sip = "Chan:4\r\nUnregisterOnReboot:1\r\nAccoutName:door\r\nSIPServer:sip.local\r\nProxy:p\r\n"
                            "Enable:1\r\nUserID:8001\r\nAuthID:8002\r\nAuthPassword:pw\r\nNotifyID:n\r\n"
                            "STUNServer:stun\r\nRegExpiration:3600\r\nLocalSIPPort:5060\r\nLocalRTPPort:10000\r\n";
    // RegTime is added to the seeded lines but kept out of sip, so the comparison after the write
    // fails if the registration time is sent.
    m_store.setLines("Talvo.Device.StreamMedia.SIP.Cfg", sip + "RegTime:2026/12/13/9/30/0\r\n");
    std::vector<char> record(sizeof(_QXDEV_SIP_CFG));
    ASSERT_EQ(get(70, 3, record, returned), 0);
    // The fields of 2026/12/13/9/30/0 fill the array in order, so index 3, counted from 0, is the
    // hour, 9.
    EXPECT_EQ(as<_QXDEV_SIP_CFG>(record).stuRegTime[3], 9);
    ASSERT_EQ(set(70, 3, record), 0);
    EXPECT_EQ(m_store.lines("Talvo.Device.StreamMedia.SIP.Cfg"), sip);

    // The decoder tour takes channels from 16 up: the request names channel 21.
    std::vector<char> tour(sizeof(__DEV_DECODER_TOUR_CFG));
    // No lines were seeded for the tour. The read still succeeds, and what matters here is the
    // request text, where channel 20 becomes 21.
    ASSERT_EQ(get(69, 20, tour, returned), 0);
    EXPECT_NE(lastRequest().find("DisChn:21\r\n"), std::string::npos) << lastRequest();
}

TEST_F(NumberedTextDeviceTest, RefusalsReachNoDevice)
{
    const struct {
        uint32_t command;
        int channel;
        // The buffer's length. Where it is the full size of the record, the refusal must come from
        // something else: the channel, the command being read only, or dwSize.
        uint32_t length;
        // Says whether the row's read is tried, and the next member says the same for its write. A
        // direction marked false is left out, not expected to succeed.
        bool read;
        bool write;
    } rows[] = {
        {37, 0, sizeof(QXDEV_IPIFILTER_CFG) - 1, true, true},  // one byte short
        {86, 0, sizeof(QXDEV_IPIFILTER_CFG_EX) - 1, true, true},
        {48, 0, sizeof(QX_ATM_SNIFFER_CFG_EX) - 1, true, true},
        {49, 0, sizeof(int32_t) - 1, true, true},
        {68, 0, sizeof(ATM_OVERLAY_SHORT_CFG) - 1, true, true},
        {122, 0, sizeof(QXDEV_VEHICLE_WIFI_AP_CFG_EX) - 1, true, true},
        {37, 16, sizeof(QXDEV_IPIFILTER_CFG), true, false},  // no channel from 16 up (reads only: writes check none)
        {65, -1, sizeof(__DEV_TVADJUST_CFG), true, true},   // a TV, not all of them
        {70, -1, sizeof(_QXDEV_SIP_CFG), true, true},       // a channel, not all of them
        {73, -1, sizeof(DECODE_POLICY_CFG), true, true},
        {73, 0, sizeof(DECODE_POLICY_CFG) - 1, true, true},
        {120, 0, sizeof(__QXDEV_DECODER_URL_CFG) - 1, true, true},
        {67, 0, sizeof(QXDEV_ATM_OVERLAY_GENERAL), false, true},      // read only
        {114, 0, sizeof(QXDEV_ATM_OVERLAY_CONFIG_EX), false, true},   // dwSize 0
    };
    // Compared once after the whole table, so a single request from one of the rows is enough to
    // fail the test.
    const std::size_t before = m_store.requests().size();
    for (const auto& r : rows) {
        // Zero filled, which is what gives command 114 its dwSize of 0.
        std::vector<char> buffer(r.length, 0);
        if (r.read) {
            uint32_t returned = 0;
            EXPECT_EQ(get(r.command, r.channel, buffer, returned), code(NET_ILLEGAL_PARAM))
                << r.command << " " << r.channel;
            EXPECT_EQ(returned, 0u) << r.command;
        }
        if (r.write) {
            EXPECT_EQ(set(r.command, r.channel, buffer), code(NET_ILLEGAL_PARAM)) << r.command << " " << r.channel;
        }
    }
    EXPECT_EQ(m_store.requests().size(), before);
}

TEST_F(NumberedTextDeviceTest, TheShortOverlayRecordHoldsThirtyTwoIdentifiers)
{
    std::string lines = "DataSource:Net\r\nProtocol:ATM-A\r\nChannel:0\r\nChannel:31\r\nChannel:33\r\n";
    // Forty identifiers, 100 to 139, are eight more than the record holds.
    for (int i = 0; i < 40; ++i) lines += "ChnOverlayIDs:" + std::to_string(100 + i) + "\r\n";
    m_store.setLines(kAtmName, lines + "Mode:Encode\r\nLocation:LeftBottom\r\nLatchTime:9\r\n");
    std::vector<char> buffer(sizeof(ATM_OVERLAY_SHORT_CFG));
    uint32_t returned = 0;
    ASSERT_EQ(get(68, 0, buffer, returned), 0);
    EXPECT_EQ(returned, sizeof(ATM_OVERLAY_SHORT_CFG));
    auto& cfg = as<ATM_OVERLAY_SHORT_CFG>(buffer);
    EXPECT_EQ(cfg.dwDataSource, QX_ATM_SOURCE_NET);
    EXPECT_STREQ(cfg.szProtocol, "ATM-A");
    // Channel 0 sets bit 0 and channel 31 sets bit 31: 0x00000001 | 0x80000000.
    EXPECT_EQ(cfg.dwChannelMask, 0x80000001u);  // channel 33 has no place
    EXPECT_EQ(cfg.bOverlayIDNum, 32);
    // The last one kept: index 31 holds 100 + 31. Identifiers 132 to 139 are dropped, and the read
    // still succeeds.
    EXPECT_EQ(cfg.nOverlayIDs[31], 131);
    EXPECT_EQ(cfg.bMode, 2);
    EXPECT_EQ(cfg.bLocation, 2);
    EXPECT_EQ(cfg.nLatchTime, 9);

    // A count the record cannot hold sends its 32 identifiers, no more.
    const struct {
        uint8_t count;
        std::size_t sent;
    } counts[] = {{200, 32}, {32, 32}, {5, 5}, {0, 0}};
    for (const auto& c : counts) {
        // Changes the caller's buffer itself, since cfg refers into it. The identifiers from the
        // read stay in place and the count alone differs from row to row.
        cfg.bOverlayIDNum = c.count;
        ASSERT_EQ(set(68, 0, buffer), 0) << int(c.count);
        const std::string stored = m_store.lines(kAtmName);
        EXPECT_EQ(countOf(stored, "ChnOverlayIDs:"), c.sent) << int(c.count);
        // Position 0 means that the stored text starts with these lines. Channel 33, lost in the
        // read, would have followed Channel:31, but the text after that point is not checked here.
        EXPECT_EQ(stored.find("DataSource:Net\r\nProtocol:ATM-A\r\nChannel:0\r\nChannel:31\r\n"), 0u) << stored;
        EXPECT_EQ(cfg.bOverlayIDNum, c.count);  // the caller's record is not changed
    }
}

TEST_F(NumberedTextDeviceTest, TheDecodingPolicyTexts)
{
    m_store.setLines(kPolicyName, "MinTime:40\r\nMaxTime:300\r\nBufTime:120\r\n");
    std::vector<char> buffer(sizeof(DECODE_POLICY_CFG));
    uint32_t returned = 0;
    ASSERT_EQ(get(73, 2, buffer, returned), 0);
    EXPECT_EQ(lastRequest(), "Method:GetParameterValues\r\nParameterName:Talvo.Device.Decode.Policy\r\nDisChn:3\r\n\r\n");
    EXPECT_EQ(returned, sizeof(DECODE_POLICY_CFG));
    auto& policy = as<DECODE_POLICY_CFG>(buffer);
    EXPECT_EQ(policy.dwMinTime, 40u);
    EXPECT_EQ(policy.dwMaxTime, 300u);
    EXPECT_EQ(policy.dwBufTime, 120u);
    // Of the three times, the buffer time is the one that is sent: the expected text below has no
    // MinTime or MaxTime line, though the record still holds 40 and 300.
    policy.dwBufTime = 250;
    ASSERT_EQ(set(73, 2, buffer), 0);
    EXPECT_EQ(lastRequest(),
              "Method:SetParameterValues\r\nParameterName:Talvo.Device.Decode.Policy\r\nDisChn:3\r\nBufTime:250\r\n\r\n");

    // Only the buffer time is required.
    m_store.setLines(kPolicyName, "BufTime:80\r\n");
    ASSERT_EQ(get(73, 0, buffer, returned), 0);
    // The same buffer held 40 from the earlier read. It is 0 now, so a missing optional key clears
    // the member and does not leave the old value.
    EXPECT_EQ(policy.dwMinTime, 0u);
    EXPECT_EQ(policy.dwBufTime, 80u);
    m_store.setLines(kPolicyName, "MinTime:40\r\nMaxTime:300\r\n");
    // With this filler in place, the 0 expected below can be neither an untouched byte pattern nor
    // the device's 40: the failed read cleared the member.
    std::fill(buffer.begin(), buffer.end(), '\x5A');
    EXPECT_EQ(get(73, 0, buffer, returned), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(policy.dwMinTime, 0u);  // nothing copied
}

TEST(NumberedTextDispatch, AnEmptyPolicyReplyIsAnError)
{
    FakeText fake;
    std::vector<char> buffer(sizeof(DECODE_POLICY_CFG));
    uint32_t returned = 0;
    EXPECT_EQ(readText(fake, 73, 0, buffer, returned), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(returned, 0u);
    // The request did go out once; the error comes from judging the reply, not from a refusal
    // beforehand.
    ASSERT_EQ(fake.texts.size(), 1u);
    // A value of 65 characters does not fit the value buffer: the key counts
    // as missing.
    fake.replies[TextRequest::DecodePolicyQuery] = "BufTime:" + std::string(65, '1') + "\r\n";
    EXPECT_EQ(readText(fake, 73, 0, buffer, returned), code(NET_RETURN_DATA_ERROR));
    // 60 zeros and 4 digits make 64 characters, the longest value that fits, and the leading zeros
    // do not change the number: 1234.
    fake.replies[TextRequest::DecodePolicyQuery] = "BufTime:" + std::string(60, '0') + "1234\r\n";
    EXPECT_EQ(readText(fake, 73, 0, buffer, returned), 0);
    EXPECT_EQ(reinterpret_cast<DECODE_POLICY_CFG*>(buffer.data())->dwBufTime, 1234u);
    // A failing transport is returned as it is.
    fake.result = code(NET_NETWORK_ERROR);
    // The good reply is still set, so the error can only be the transport's result.
    EXPECT_EQ(readText(fake, 73, 0, buffer, returned), code(NET_NETWORK_ERROR));
    EXPECT_EQ(writeText(fake, 73, 0, buffer), code(NET_NETWORK_ERROR));
}

TEST(NumberedTextDispatch, SnifferAndRateHandTheirRecordOverEvenOnFailure)
{
    FakeText fake;
    fake.result = code(NET_NETWORK_ERROR);
    const struct {
        uint32_t command;
        uint32_t size;
        // Whether the full record size is reported in returned although the exchange failed.
        bool copied;
    } rows[] = {
        {48, sizeof(QX_ATM_SNIFFER_CFG_EX), true},
        {49, sizeof(int32_t), true},
        {37, sizeof(QXDEV_IPIFILTER_CFG), false},
    };
    for (const auto& r : rows) {
        std::vector<char> buffer(r.size, 0);
        uint32_t returned = 0;
        EXPECT_EQ(readText(fake, r.command, 0, buffer, returned), code(NET_NETWORK_ERROR)) << r.command;
        EXPECT_EQ(returned, r.copied ? r.size : 0u) << r.command;
    }
    // A reply without the rate: the reader's error, the integer still reported.
    fake.result = 0;
    // The key is Rate and not DownloadRate, so the exchange succeeds and the reader finds no
    // value.
    fake.replies[TextRequest::DownloadBitrateQuery] = "Rate:5\r\n";
    std::vector<char> rate(sizeof(int32_t), 0);
    uint32_t returned = 0;
    EXPECT_EQ(readText(fake, 49, 0, rate, returned), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(returned, sizeof(int32_t));

    // The sniffer's group is the channel plus 1, both ways.
    fake.texts.clear();
    fake.replies[TextRequest::SnifferQuery] =
        "<Envelope>\r\nParameterName:Talvo.Device.Network.Sniffer.Cfg.Group\r\nGroupID:3\r\nSrcIP:10.0.0.9\r\n"
        "SrcPort:9000\r\nDestIP:10.0.0.10\r\nDestPort:9001\r\nProtocolEnable:1\r\nProtocolName:ATM-P\r\n"
        "DateScopeEnable:0\r\nDisplayPositon:3\r\nChannelMask:15\r\nSnifferMode:1\r\n</Envelope>\r\n";
    std::vector<char> sniffer(sizeof(QX_ATM_SNIFFER_CFG_EX), 0);
    // The read may return a positive number on success, so it is held to not being negative, while
    // the write below must return exactly 0.
    ASSERT_GE(readText(fake, 48, 2, sniffer, returned), 0);
    EXPECT_EQ(returned, sizeof(QX_ATM_SNIFFER_CFG_EX));
    EXPECT_STREQ(reinterpret_cast<QX_ATM_SNIFFER_CFG_EX*>(sniffer.data())->SnifferSrcIP, "10.0.0.9");
    ASSERT_EQ(writeText(fake, 48, 2, sniffer), 0);
    // The texts were cleared after the failing reads above, so index 0 is this query and index 1
    // this write.
    ASSERT_EQ(fake.texts.size(), 2u);
    EXPECT_EQ(countOf(fake.texts[0], "GroupID:3\r\n"), 55u);
    EXPECT_NE(fake.texts[1].find("GroupID:3\r\nSrcIP:10.0.0.9\r\n"), std::string::npos) << fake.texts[1];
}

TEST(NumberedTextDispatch, DecoderSourcesAreVersionedByTheirSize)
{
    constexpr uint32_t kSize = sizeof(__QXDEV_DECODER_URL_CFG);
    FakeText fake;
    fake.replies[TextRequest::RtspUrlQuery] = "MainStreamUrl:rtsp://cam/main\r\nExtraStreamUrl:rtsp://cam/extra\r\n";
    fake.replies[TextRequest::RtspUrlSet] = "FaultCode:OK\r\n";  // the write reads a reply too
    const struct {
        bool read;
        uint32_t dwSize;
        uint32_t length;
        int result;
        uint32_t dwSizeAfter;  // and the read's returned length
    } rows[] = {
        {true, 0, kSize, 0, kSize},                    // the current layout: dwSize filled in
        {true, 0, kSize + 76, code(NET_ILLEGAL_PARAM), 0},  // dwSize 0 takes exactly the current layout
        {true, kSize + 76, kSize + 76, 0, kSize + 76},  // a later layout
        {true, 100, kSize, code(NET_ILLEGAL_PARAM), 100},  // an earlier layout
        {true, kSize + 1, kSize, code(NET_ILLEGAL_PARAM), kSize + 1},  // more than the buffer
        {false, 0, kSize + 76, 0, kSize + 76},          // the write takes the buffer's length
        {false, kSize, kSize, 0, kSize},
        {false, 100, kSize, code(NET_ILLEGAL_PARAM), 100},
        {false, kSize + 1, kSize, code(NET_ILLEGAL_PARAM), kSize + 1},
    };
    for (const auto& r : rows) {
        std::vector<char> buffer(r.length, 0);
        putSizeField(buffer, r.dwSize);
        // A marker in the caller's record: a successful read must replace it, and a refused one
        // must leave it alone.
        std::strcpy(buffer.data() + offsetof(__QXDEV_DECODER_URL_CFG, szMainStreamUrl), "rtsp://mine");
        // The fake is shared by all rows, so the count is taken anew before each of them.
        const int calls = fake.calls;
        uint32_t returned = 0;
        // Channel 20 is accepted here, unlike command 37, which refuses channels from 16 up.
        const int result = r.read ? readText(fake, 120, 20, buffer, returned) : writeText(fake, 120, 20, buffer);
        EXPECT_EQ(result, r.result) << r.read << " " << r.dwSize << " " << r.length;
        // A dwSize of 0 is replaced when the command goes through: the read puts in the current
        // layout's size, the write the buffer's length, here kSize + 76. A refusal leaves the
        // field as the caller set it.
        EXPECT_EQ(sizeField(buffer), r.dwSizeAfter) << r.read << " " << r.dwSize << " " << r.length;
        EXPECT_EQ(fake.calls, calls + (r.result == 0 ? 1 : 0));
        if (r.read) {
            EXPECT_EQ(returned, r.result == 0 ? r.dwSizeAfter : 0u);
            const auto* url = reinterpret_cast<const __QXDEV_DECODER_URL_CFG*>(buffer.data());
            EXPECT_STREQ(url->szMainStreamUrl, r.result == 0 ? "rtsp://cam/main" : "rtsp://mine");
            // The buffer started as zeros, so an empty text means that a refused read wrote
            // nothing here.
            EXPECT_STREQ(url->szExtraStreamUrl, r.result == 0 ? "rtsp://cam/extra" : "");
        }
    }
}

TEST_F(NumberedTextDeviceTest, AccessPointsGoIntoTheCallersArray)
{
    // The number after the dot is the entry's index in the list. The keys must keep this spelling,
    // odd as some are, because the write below is compared with the same ones.
    const std::string entry =
        "Enable:1\r\nIsScan.0:1\r\nSSID.0:net0\r\nSafeType.0:WPA2-PSK\r\nEncryprion.0:AES\r\nKey.0:k0\r\n"
                     "Strength.0:-40\r\nMaxBitRate.0:54\r\nIsCnnted.0:1\r\nIsSaved.0:1\r\nPriLevel.0:3\r\n"
                     "HostIP.0:192.168.0.9\r\nHostNetmask.0:255.255.255.0\r\nHostGateway.0:192.168.0.1\r\n"
        "WifiFreq.0:2412\r\n";
    m_store.setLines(kWifiName, entry);
    std::vector<QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG> mine(4);
    std::vector<char> buffer(sizeof(QXDEV_VEHICLE_WIFI_AP_CFG_EX), 0);
    auto& list = as<QXDEV_VEHICLE_WIFI_AP_CFG_EX>(buffer);
    // The caller states how many entries its array takes, 4, and the read reports separately how
    // many it filled, 1.
    list.nMaxWifiApNum = static_cast<int32_t>(mine.size());
    // The record holds a bare pointer into the vector, so the vector must not grow or go away
    // between here and the last use of the record.
    list.pWifiAp = mine.data();
    uint32_t returned = 0;
    ASSERT_EQ(get(122, 0, buffer, returned), 0);
    EXPECT_EQ(returned, sizeof(QXDEV_VEHICLE_WIFI_AP_CFG_EX));
    EXPECT_EQ(list.pWifiAp, mine.data());  // the caller's members survive the read
    EXPECT_EQ(list.nMaxWifiApNum, 4);
    EXPECT_EQ(list.nWifiApNum, 1);
    EXPECT_STREQ(mine[0].szSSID, "net0");
    EXPECT_EQ(mine[0].nSafeType, 6);
    ASSERT_EQ(set(122, 0, buffer), 0);
    // The write is not a mirror of the read. Scan results such as Strength, MaxBitRate and
    // WifiFreq are left out, Dhcp and WepIndex are added as 0, and the level 3 that was read goes
    // out under both Priority and PriLevel.
    EXPECT_EQ(m_store.lines(kWifiName),
              "Enable:1\r\nSSID.0:net0\r\nSafeType.0:WPA2-PSK\r\nEncryprion.0:AES\r\nKey.0:k0\r\nPriority.0:3\r\n"
              "HostIP.0:192.168.0.9\r\nHostNetmask.0:255.255.255.0\r\nHostGateway.0:192.168.0.1\r\nDhcp.0:0\r\n"
              "PriLevel.0:3\r\nWepIndex.0:0\r\n");

    // The fixed list of 64 reads the same entry.
    m_store.setLines(kWifiName, entry);
    // The entry was seeded again just before, because the write above had replaced the stored
    // lines.
    std::vector<char> fixed(sizeof(QXDEV_VEHICLE_WIFI_AP_CFG), 0);
    ASSERT_EQ(get(71, 0, fixed, returned), 0);
    EXPECT_EQ(as<QXDEV_VEHICLE_WIFI_AP_CFG>(fixed).nWifiApNum, 1);
    EXPECT_STREQ(as<QXDEV_VEHICLE_WIFI_AP_CFG>(fixed).stuWifiAp[0].szHostIP, "192.168.0.9");
}

// What a writer settles in the record it writes (a count held to the
// array, texts terminated at their last byte) reaches the caller's record.
TEST_F(NumberedTextDeviceTest, AWriterSettlesTheCallersRecord)
{
    std::vector<char> fixed(sizeof(QXDEV_VEHICLE_WIFI_AP_CFG), 0);
    auto& list = as<QXDEV_VEHICLE_WIFI_AP_CFG>(fixed);
    list.bEnable = 1;
    // 36 more than the array has places; the writer must cut the count before it goes through the
    // entries.
    list.nWifiApNum = QX_MAX_WIFI_AP + 36;
    ASSERT_EQ(set(71, 0, fixed), 0);
    EXPECT_EQ(list.nWifiApNum, QX_MAX_WIFI_AP);

    std::vector<char> sip(sizeof(_QXDEV_SIP_CFG), 0);
    auto& cfg = as<_QXDEV_SIP_CFG>(sip);
    // Fills the whole array and leaves no terminator, so the writer has to put one in.
    std::memset(cfg.szAccoutName, 'a', sizeof cfg.szAccoutName);
    ASSERT_EQ(set(70, 0, sip), 0);
    EXPECT_EQ(cfg.szAccoutName[sizeof cfg.szAccoutName - 1], '\0');
    // The string stops at the terminator. Its length of one less than the array shows that the
    // last character alone was given up.
    EXPECT_EQ(std::string(cfg.szAccoutName), std::string(sizeof cfg.szAccoutName - 1, 'a'));
}

TEST_F(NumberedTextDeviceTest, TheAccessFilterByName)
{
    // A device without JSON-RPC or the older text configuration: the name
    // goes to the binary bridge and command 86.
    std::vector<unsigned char> ability(2048, 0);
    dev()->set_info(dev(), DeviceInfo::AbilityRecord, ability.data());
    int32_t json = 0;
    dev()->set_info(dev(), DeviceInfo::SupportsF6, &json);
    const std::string lines = "Enable:1\r\nType:1\r\nTrustIp:10.1.1.1\r\nTrustIp:10.1.1.2\r\nBannedIp:172.16.0.9\r\n";
    m_store.setLines(kFilterName, lines);
    char name[] = "AccessFilter";
    char out[4096] = {};
    int error = -1;
    ASSERT_EQ(CLIENT_GetNewDevConfig(m_login, name, 0, out, sizeof out, &error, kWait), 1)
        << std::hex << CLIENT_GetLastError();
    const NetSDK::Json::Value answer = newconfigtest::parseJson(out);
    NetSDK::Json::FastWriter writer;
    writer.setTight(true);
    // A copy of the table, which the test changes and sends back below. The answer it came from is
    // not touched.
    NetSDK::Json::Value table = answer["params"]["table"];
    // The members come out sorted by name, not in the order of the device's lines. Enable:1
    // becomes true and Type:1 the name "BannedList"; the writer ends its text with a line break.
    EXPECT_EQ(writer.write(table), R"({"BannedList":["172.16.0.9"],"Enable":true,"TrustList":["10.1.1.1","10.1.1.2"],)"
                                   R"("Type":"BannedList"})"
                                   "\n")
        << out;

    // The same table: the device's lines do not change. One member changed:
    // only its line changes.
    int restart = -1;
    const auto write = [&](const NetSDK::Json::Value& t) {
        std::string text = writer.write(t);
        // The length counts the terminator, hence the + 1.
        return CLIENT_SetNewDevConfig(m_login, name, 0, text.data(), static_cast<int>(text.size() + 1), &error,
                                      &restart, kWait);
    };
    ASSERT_EQ(write(table), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_store.lines(kFilterName), lines);
    // The lists and the type stay in the table as read, so the write has the whole filter to send
    // and the device ends up with Enable:0 as its one difference.
    table["Enable"] = false;
    ASSERT_EQ(write(table), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_store.lines(kFilterName),
              "Enable:0\r\nType:1\r\nTrustIp:10.1.1.1\r\nTrustIp:10.1.1.2\r\nBannedIp:172.16.0.9\r\n");
}

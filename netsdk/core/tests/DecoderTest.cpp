// The decoder queries against the demo device: the TV-wall information read
// from three text requests, the encoder shown on a decoder channel, and the
// way answer keys are found (plain substring search, so a key may sit inside
// a longer one or in the middle of a line).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;

namespace {

// Returns what follows the first occurrence of the key up to the next line end, or an empty string
// when the key is absent. Callers pass the key with its colon. This is also a plain substring
// search, so a key that ends a longer one can match there first.
std::string valueOf(const std::string& text, const std::string& key)
{
    std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    std::string v = text.substr(at + key.size());
    return v.substr(0, v.find("\r\n"));
}

// A text answer to `request` with the given lines ("Key:value\r\n" each).
std::string answer(const std::string& request, const std::string& lines)
{
    // The transaction id and the parameter name are copied from the request, so one handler can
    // answer any number of queries. The given lines must bring their own line ends, because the
    // fault code follows them directly.
    return "TransactionID:" + valueOf(request, "TransactionID:") +
           "\r\nMethod:GetParameterValuesResponse\r\nParameterName:" + valueOf(request, "ParameterName:") + "\r\n" +
           lines + "FaultCode:OK\r\n\r\n";
}

// Logs in to a running demo device before the test body starts, so each test sets its handlers on
// a live device. Setting a request's handler again replaces the earlier one, which lets a test
// take the answers of decoderAnswers and change just one of them.
class DecoderTest : public SdkTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        m_dev = std::make_unique<DemoDevice>(account());
        ASSERT_TRUE(m_dev->start());
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
    }
    // The logout needs the device still running and the SDK still started, so the order is logout,
    // device, SDK cleanup. The login is 0 when SetUp stopped early, and then there is nothing to
    // log out.
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_dev.reset();
        SdkTest::TearDown();
    }
    // The login handle is the address of the core's device object, so the cast gives the pointer
    // that the internal modules take.
    afk_device_s* dev() { return reinterpret_cast<afk_device_s*>(m_login); }
    CDecoderDevice& decoder() { return GetManager().DecoderDevice(); }

    // The TV and channel answers of a decoder with two TVs and `channels`
    // channels; the keys sit behind other text on their lines.
    void decoderAnswers(int channels, bool tipDisplay)
    {
        m_dev->setTextRequest("Talvo.Device.VideoOut.TV.CfgTv",
                              [](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                                  // The TV count key starts in the middle of its line. The
                                  // repeated keys are told apart by their order alone: the first
                                  // TVEnable and TvSplitMode belong to TV 0, the second ones to TV
                                  // 1.
                                  return answer(text,
                                                "Wall.TvNum:2\r\nTVEnable:True\r\nTVEnable:false\r\n"
                                                "TvSplitMode:4\r\nTvSplitMode:9\r\n");
                              });
        // The captures are by value because the handler runs long after this helper has returned.
        m_dev->setTextRequest("Talvo.Device.Decode.Cfg", [channels, tipDisplay](DemoDevice&, DemoDevice::ConnId,
                                                                                const std::string& text, const Packet&) {
            return answer(text, "ChannelNum:" + std::to_string(channels) + "\r\nTVTipDisplay:" +
                                    (tipDisplay ? "true" : "False") + "\r\n");
        });
    }

    std::unique_ptr<DemoDevice> m_dev;
    LLONG m_login = 0;
};

}  // namespace

TEST_F(DecoderTest, TheWallsTvsChannelsAndLayoutsFromThreeTextRequests)
{
    // 100 channels go past the limit of 64 layout queries, so the test sees both the full count
    // and the cut.
    decoderAnswers(100, true);
    std::mutex mutex;
    std::set<int> asked;
    m_dev->setTextRequest("Talvo.Device.Decode.TipLayout", [&](DemoDevice&, DemoDevice::ConnId,
                                                               const std::string& text, const Packet&) {
        int channel = std::stoi(valueOf(text, "DisChn:"));
        {
            std::lock_guard<std::mutex> lock(mutex);
            asked.insert(channel);
        }
        // The two enabled channels fall into different 32-bit words of the layout mask: 2 into
        // word 0, and 50 into word 1.
        return answer(text, std::string("LayoutEnable:") + (channel == 2 || channel == 50 ? "True" : "False") + "\r\n");
    });
    __DEV_DECODER_INFO info{};
    // The filler makes any field that the query neither clears nor writes show up as non-zero. A
    // record that was zero from the start would hide a missing clear.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(decoder().QueryDecoderInfo(dev(), &info, 2000, true), 0);
    EXPECT_EQ(info.nMonitorNum, 2) << "\"TvNum:\" found in the middle of its line";
    EXPECT_EQ(info.bMonitorEnable[0], 1);
    EXPECT_EQ(info.bMonitorEnable[1], 0) << "\"false\" compared without letter case";
    EXPECT_EQ(info.bMonitorEnable[2], 0) << "the record starts zeroed";
    EXPECT_EQ(info.szSplitMode[0], 4);
    EXPECT_EQ(info.szSplitMode[1], 9);
    EXPECT_EQ(info.szSplitMode[2], 0);
    EXPECT_EQ(info.nEncoderNum, 100);
    EXPECT_EQ(info.bTVTipDisplay, 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(asked.size(), 64u) << "at most 64 channels are asked for their layout";
        EXPECT_EQ(*asked.rbegin(), 63);
    }
    EXPECT_EQ(info.byLayoutEnable[2], 1);
    EXPECT_EQ(info.byLayoutEnable[3], 0);
    EXPECT_EQ(info.dwLayoutEnMask[0], 1u << 2);
    // The word is the channel divided by 32 and the bit is the remainder: channel 50 gives word 1
    // and bit 18.
    EXPECT_EQ(info.dwLayoutEnMask[1], 1u << 18) << "channel 50 only has its bit";
    int32_t count = 0;
    dev()->get_info(dev(), DeviceInfo::DecoderChannelCount, &count);
    EXPECT_EQ(count, 100) << "the channel count is kept in the device";
}

// The layout handler would answer "True" if it were asked, so a stray query would show twice, in
// the counter and in the mask.
TEST_F(DecoderTest, WithoutTipDisplayNoLayoutIsAsked)
{
    decoderAnswers(3, false);
    std::atomic<int> layouts{0};
    m_dev->setTextRequest("Talvo.Device.Decode.TipLayout",
                          [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                              ++layouts;
                              return answer(text, "LayoutEnable:True\r\n");
                          });
    __DEV_DECODER_INFO info{};
    ASSERT_EQ(decoder().QueryDecoderInfo(dev(), &info, 2000, true), 0);
    EXPECT_EQ(info.nEncoderNum, 3);
    EXPECT_EQ(info.bTVTipDisplay, 0);
    EXPECT_EQ(layouts.load(), 0);
    EXPECT_EQ(info.dwLayoutEnMask[0], 0u);
}

// The TV answer has an enable line but no count. The query must fail on that answer alone, so the
// channel handler, which would give a valid count of 4, is never reached and the encoder count
// stays 0.
TEST_F(DecoderTest, AMissingTvCountIsADataErrorBeforeTheChannelsAreAsked)
{
    std::atomic<int> channelQueries{0};
    m_dev->setTextRequest("Talvo.Device.VideoOut.TV.CfgTv",
                          [](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                              return answer(text, "TVEnable:True\r\n");
                          });
    m_dev->setTextRequest("Talvo.Device.Decode.Cfg",
                          [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                              ++channelQueries;
                              return answer(text, "ChannelNum:4\r\n");
                          });
    __DEV_DECODER_INFO info{};
    // The query returns a signed int and the error codes have their top bit set, so the result is
    // cast before it is compared with the unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(decoder().QueryDecoderInfo(dev(), &info, 2000, false)), 0x80000015u);
    EXPECT_EQ(channelQueries.load(), 0);
    EXPECT_EQ(info.nEncoderNum, 0);
}

TEST_F(DecoderTest, AChannelQueryThatTimesOutKeepsTheTvPart)
{
    decoderAnswers(4, false);
    // This replaces the channel handler that decoderAnswers has just set. The empty string makes
    // the device stay silent, so the query runs into its wait, kept at 300 ms to keep the test
    // short.
    m_dev->setTextRequest("Talvo.Device.Decode.Cfg",
                          [](DemoDevice&, DemoDevice::ConnId, const std::string&, const Packet&) { return std::string(); });
    __DEV_DECODER_INFO info{};
    EXPECT_EQ(static_cast<uint32_t>(decoder().QueryDecoderInfo(dev(), &info, 300, false)), 0x80000002u);
    // The TV answer was stored before the channel query failed, so an error result does not mean
    // an empty record.
    EXPECT_EQ(info.nMonitorNum, 2);
    EXPECT_EQ(info.bMonitorEnable[0], 1);
    EXPECT_EQ(info.nEncoderNum, 0);
}

TEST_F(DecoderTest, AnAnswerAsLongAsTheBufferDoesNotFit)
{
    std::string lines;
    // The lines are captured by reference, so each new value assigned below changes the next
    // answer without setting the handler again.
    m_dev->setTextRequest("Talvo.Device.Decode.Cfg",
                          [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
                              return answer(text, lines);
                          });
    char buf[256];
    int got = 0;
    // The answer's length without the padding line, to size the padding.
    lines = "X:\r\n";
    ASSERT_EQ(decoder().SysQueryInfo(dev(), TextRequest::DecodeConfigQuery, nullptr, buf, sizeof buf, &got, 2000), 0);
    const int base = got;
    // The padding brings the answer to exactly 256 bytes, which leaves no room for the terminating
    // zero. If the base were 120, 136 padding characters would give 256. The sum holds only while
    // the echoed transaction id keeps its number of digits between the queries.
    lines = "X:" + std::string(sizeof buf - base, 'x') + "\r\n";
    EXPECT_EQ(static_cast<uint32_t>(
                  decoder().SysQueryInfo(dev(), TextRequest::DecodeConfigQuery, nullptr, buf, sizeof buf, &got, 2000)),
              0x80000206u);
    // One character less gives 255 bytes, the longest answer that fits: the text fills the buffer
    // up to its last byte, which holds the terminator.
    lines = "X:" + std::string(sizeof buf - base - 1, 'x') + "\r\n";
    ASSERT_EQ(decoder().SysQueryInfo(dev(), TextRequest::DecodeConfigQuery, nullptr, buf, sizeof buf, &got, 2000), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof buf) - 1);
    EXPECT_EQ(buf[sizeof buf - 1], '\0');
}

// The buffer and the returned length are cleared before the request goes
// out, so a request that cannot be sent leaves neither as the caller had it.
TEST_F(DecoderTest, ARequestThatCannotBeSentClearsTheReturnedLength)
{
    char buf[64];
    // The filler and the 77 stand for leftovers of an earlier call. Checking the first and the
    // last byte afterwards shows that the clearing reaches the end of the buffer and not just its
    // start.
    std::memset(buf, 'x', sizeof buf);
    int got = 77;
    // An address query without its channel builds no request text.
    EXPECT_NE(decoder().SysQueryInfo(dev(), TextRequest::RtspUrlQuery, nullptr, buf, sizeof buf, &got, 2000), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[sizeof buf - 1], '\0');
}

TEST_F(DecoderTest, TheEncoderOfADecoderChannel)
{
    std::string body;
    std::atomic<int> asked{-1};
    // The answer returns the packet sequence and header byte 16 of the request. The body is
    // captured by reference, so the second query below gets its new text from the same handler.
    m_dev->setHandler(0xA3, [&](DemoDevice& d, DemoDevice::ConnId c, const Packet& p) {
        asked = std::stoi(valueOf(p.ext, "DisChn:"));
        Packet a = Packet::make(0xB3, "ProtocolType:CfgDigitalChn\r\nPacketSequence:" +
                                          valueOf(p.ext, "PacketSequence:") + "\r\nResult:OK\r\n" + body + "\r\n");
        a.header[16] = p.header[16];
        d.sendPacket(c, a);
    });
    const std::string longName(100, 'n');
    // The order of the lines matters because keys are found as substrings. "Port:" has to come
    // before "ServicePort:", "HttpPort:" and "RtspPort:", or the device port would be read from
    // one of those. "SnapMode:" stands before "Mode:" on purpose, to show the opposite case.
    body = "IP:192.168.10.200\r\nPort:37777\r\nEnable:True\r\nUserName:admin\r\nPassWord:pw\r\nDstChn:3\r\n"
           "DstPicType:Second\r\nServiceType:AUTO\r\nSnapMode:1\r\nMode:Transmit\r\nServicePort:9000\r\n"
           "ProtoType:TalvoKaveo\r\nDeviceName:" +
           longName + "\r\nVideoIn_Type:hd\r\nDeviceType:NVR\r\nDecodePolicy:MiddleLevel\r\nHttpPort:80\r\n"
                      "RtspPort:554\r\nDstChnName:gate\r\n";
    __DEV_ENCODER_INFO info{};
    ASSERT_EQ(decoder().QueryDecEncoderInfo(dev(), 5, &info, 2000), 0);
    EXPECT_EQ(asked.load(), 5);
    EXPECT_STREQ(info.szDevIpEx, "192.168.10.200");
    EXPECT_EQ(info.wDevPort, 37777);
    EXPECT_EQ(info.bDevChnEnable, 1);
    EXPECT_STREQ(info.szDevUser, "admin");
    EXPECT_EQ(info.nDevChannel, 3);
    // Several values arrive as words and are stored as numbers: "Second" becomes stream type 1,
    // "AUTO" connection type 255 and "MiddleLevel" decode policy 4.
    EXPECT_EQ(info.nStreamType, 1);
    EXPECT_EQ(info.byConnType, 255);
    EXPECT_EQ(info.wListenPort, 9000);
    EXPECT_EQ(info.dwProtoType, 3);
    EXPECT_EQ(std::string(info.szDevName), std::string(sizeof info.szDevName - 1, 'n')) << "cut to fit";
    EXPECT_EQ(info.byVideoInType, 1);
    EXPECT_EQ(info.bySnapMode, 1);
    EXPECT_EQ(info.byDeviceType, 0) << "any device type gives 0";
    EXPECT_EQ(info.byDecodePolicy, 4);
    EXPECT_EQ(info.dwHttpPort, 80);
    EXPECT_EQ(info.dwRtspPort, 554);
    EXPECT_STREQ(info.szChnName, "gate");
    EXPECT_EQ(info.byWorkMode, 0) << "\"Mode:\" is found first inside \"SnapMode:\", whose value is not \"Transmit\"";

    // With the two lines swapped, the first "Mode:" is the real key, so the work mode is now read
    // as "Transmit" and gives 1. The record is reused without clearing, so the old port 37777
    // would remain if the query did not zero it.
    body = "Mode:Transmit\r\nSnapMode:1\r\n";
    ASSERT_EQ(decoder().QueryDecEncoderInfo(dev(), 6, &info, 2000), 0);
    EXPECT_EQ(info.byWorkMode, 1);
    EXPECT_EQ(info.bySnapMode, 1);
    EXPECT_EQ(info.wDevPort, 0) << "the record starts zeroed";
}

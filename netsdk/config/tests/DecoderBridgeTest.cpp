// The name "RemoteDevice" on a decoder that speaks only the binary protocol:
// the SDK's own bridge reads the encoder list (command 64) into the request
// layer's converter, and a write lays the caller's table over the list the
// decoder reported before sending every channel back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/DecoderList.h"
#include "netsdk/config/tests/DecoderTestUtil.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace decodertest;

namespace {

class DecoderBridgeTest : public DecoderTest {
protected:
    void SetUp() override
    {
        DecoderTest::SetUp();
        decodeLines = "ChannelNum:2\r\n";
        m_host = MakeNewConfigHost(&GetManager());
    }
    int get(std::string& answer)
    {
        std::vector<char> out(65536, 'x');
        const int r = m_host->GetDevConfigFromBinary(dev(), "RemoteDevice", -1, out.data(),
                                                     static_cast<uint32_t>(out.size()), kWait);
        answer = r == 1 ? std::string(out.data()) : std::string();
        return r;
    }
    int set(const std::string& table)
    {
        return m_host->SetDevConfigFromBinary(dev(), "RemoteDevice", -1, table.c_str(),
                                              static_cast<uint32_t>(table.size()), kWait);
    }
    // What a switch carried under `key`.
    static std::string field(const std::string& text, const char* key) { return valueOf(text, key); }

    std::unique_ptr<INewConfigHost> m_host;
};

NetSDK::Json::Value parse(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

}  // namespace

// Every line of each switch the decoder was sent since `from`, without the
// request's sequence number.
std::vector<std::string> switchLines(const std::vector<std::string>& all, std::size_t from)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < all.size(); ++i) {
        std::string text = all[i];
        const std::size_t at = text.find("PacketSequence:");
        if (at != std::string::npos) text.erase(at, text.find("\r\n", at) + 2 - at);
        out.push_back(text);
    }
    return out;
}

TEST_F(DecoderBridgeTest, TheAnswerIsTheConvertersTableOfTheList)
{
    std::string answer;
    ASSERT_EQ(get(answer), 1) << std::hex << CLIENT_GetLastError();
    // The two encoders the decoder reports, as the converter names them.
    const NetSDK::Json::Value golden = parse(R"({"channel":-1,"id":0,"result":true,"params":{"table":{
        "uuid:0":{"Address":"10.0.0.0","DeviceClass":"IPC","Enable":true,"Name":"","Password":"","Port":37000,
                  "ProtocolType":"TalvoRtsp","UserName":"u0"},
        "uuid:1":{"Address":"10.0.0.1","DeviceClass":"IPC","Enable":true,"Name":"","Password":"","Port":37001,
                  "ProtocolType":"TalvoRtsp","UserName":"u1"}}}})");
    EXPECT_EQ(parse(answer), golden) << answer;
}

TEST_F(DecoderBridgeTest, TheSameTableWritesTheListBackUnchanged)
{
    std::string answer;
    ASSERT_EQ(get(answer), 1);
    NetSDK::Json::FastWriter w;
    const std::string table = w.write(parse(answer)["params"]["table"]);
    const std::size_t mark = switches().size();
    ASSERT_EQ(set(table), 1) << std::hex << CLIENT_GetLastError();
    const auto sent = switchLines(switches(), mark);
    ASSERT_EQ(sent.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string& text = sent[static_cast<std::size_t>(i)];
        EXPECT_EQ(field(text, "DisChn:"), std::to_string(i));
        EXPECT_EQ(field(text, "\r\nIP:"), "10.0.0." + std::to_string(i));
        EXPECT_EQ(field(text, "\r\nPort:"), std::to_string(37000 + i));
        EXPECT_EQ(field(text, "Enable:"), "True");
        // A member the table does not carry keeps the decoder's value.
        EXPECT_EQ(field(text, "DstChn:"), std::to_string(i % 7));
        EXPECT_EQ(field(text, "UserName:"), "u" + std::to_string(i));
        EXPECT_EQ(field(text, "ProtoType:"), "TalvoRtsp");
    }
}

TEST_F(DecoderBridgeTest, OneMemberChangesOnlyItsValue)
{
    std::string answer;
    ASSERT_EQ(get(answer), 1);
    NetSDK::Json::FastWriter w;
    std::size_t mark = switches().size();
    ASSERT_EQ(set(w.write(parse(answer)["params"]["table"])), 1);
    const auto unchanged = switchLines(switches(), mark);
    mark = switches().size();
    ASSERT_EQ(set(R"({"uuid:1":{"Port":555}})"), 1) << std::hex << CLIENT_GetLastError();
    const auto changed = switchLines(switches(), mark);
    ASSERT_EQ(changed.size(), 2u);
    ASSERT_EQ(unchanged.size(), 2u);
    EXPECT_EQ(changed[0], unchanged[0]);
    std::string expected = unchanged[1];
    const std::size_t at = expected.find("\r\nPort:37001\r\n");
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, std::strlen("\r\nPort:37001\r\n"), "\r\nPort:555\r\n");
    EXPECT_EQ(changed[1], expected);
}

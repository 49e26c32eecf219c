// The WPS connection through the device's network application object.
#include <cstring>

#include "netsdk/config/tests/NewConfigTestUtil.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {
// Exercises CtrlConnectByWps from both ends, comparing the JSON the demo device receives and the
// PIN and error code the caller gets back. request() builds the usual record with its three dwSize
// fields filled in, and the tests then shorten or alter it. The first test follows the path
// through creating the network object, connecting on it and destroying it; the second covers
// shortened records and refused steps; the third replaces the device's answer with fixed texts.
tagQXCTRL_CONNECT_WIFI_BYWPS request()
{
    tagQXCTRL_CONNECT_WIFI_BYWPS r{};
    r.dwSize = sizeof r;
    r.stuWpsIn.dwSize = sizeof r.stuWpsIn;
    r.stuWpsOut.dwSize = sizeof r.stuWpsOut;
    r.stuWpsIn.nType = 1;
    std::memset(r.stuWpsIn.szSSID, 'S', sizeof r.stuWpsIn.szSSID);  // no terminator: 36 characters
    std::strcpy(r.stuWpsIn.szApPin, "1111");
    std::strcpy(r.stuWpsIn.szWLanPin, "2222");
    return r;
}
}  // namespace

TEST_F(NewConfigTest, WpsConnectsOnTheNetworkObjectAndReturnsThePin)
{
    auto r = request();
    ASSERT_EQ(m_config->CtrlConnectByWps(dev(), &r), 0);
    EXPECT_STREQ(r.stuWpsOut.szWLanPin, "12345670");
    const Value sent = parseJson(requests("netApp.connectByWps").back().text);
    const Value& info = sent["params"]["info"];
    // The 36 filled bytes arrive as 35 characters, since the last place is kept for a terminator.
    EXPECT_EQ(info["SSID"].asString(), std::string(35, 'S')) << "cut to its array";
    EXPECT_EQ(info["ApPin"].asString(), "1111");
    EXPECT_EQ(info["WLanPin"].asString(), "2222");
    EXPECT_EQ(info["Type"].asInt(), 1);
    ASSERT_EQ(requests("netApp.factory.instance").size(), 1u);
    EXPECT_NE(sent["object"].asUInt(), 0u);
    // The object destroyed must be the one the connect request was sent on, not merely some
    // object.
    EXPECT_EQ(parseJson(requests("netApp.destroy").back().text)["object"], sent["object"]);
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

TEST_F(NewConfigTest, WpsRecordsOfOlderSizesAndPlainAnswers)
{
    // An input part that stops after the SSID sends empty PINs.
    auto r = request();
    // request() did fill both PINs, so the empty strings checked below show that members beyond
    // dwSize are not read.
    r.stuWpsIn.dwSize = offsetof(tagQXCTRL_CONNECT_WIFI_BYWPS_IN, szApPin);
    // No PIN in the answer: success with an empty output.
    m_manager.setWpsPin("");
    // An old value is planted so that the empty result shows the call cleared it.
    std::strcpy(r.stuWpsOut.szWLanPin, "old");
    ASSERT_EQ(m_config->CtrlConnectByWps(dev(), &r), 0);
    EXPECT_STREQ(r.stuWpsOut.szWLanPin, "");
    const Value info = parseJson(requests("netApp.connectByWps").back().text)["params"]["info"];
    EXPECT_EQ(info["ApPin"].asString(), "");
    EXPECT_EQ(info["WLanPin"].asString(), "");

    // A device without the network object still gets the request, on object 0.
    m_manager.refuse("netApp.factory.instance");
    // Starts from a full record again, because the input part was shortened above.
    r = request();
    ASSERT_EQ(m_config->CtrlConnectByWps(dev(), &r), 0);
    EXPECT_EQ(parseJson(requests("netApp.connectByWps").back().text)["object"].asUInt(), 0u);
    // A refusal leaves the output alone and gives the device's error code
    // (an unknown configuration: an illegal parameter).
    m_manager.refuse("netApp.connectByWps");
    std::strcpy(r.stuWpsOut.szWLanPin, "kept");
    EXPECT_EQ(m_config->CtrlConnectByWps(dev(), &r), code(NET_ILLEGAL_PARAM));
    EXPECT_STREQ(r.stuWpsOut.szWLanPin, "kept");
    r.stuWpsOut.dwSize = 0;
    EXPECT_EQ(m_config->CtrlConnectByWps(dev(), &r), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->CtrlConnectByWps(dev(), nullptr), code(NET_ILLEGAL_PARAM));
    // The count must be back at zero after the failed calls too.
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

TEST_F(NewConfigTest, WpsAnswersAreJudgedByTheirResult)
{
    // The three answers differ in their result member: the number 1 counts as success, false gives
    // the converted device error, and a missing result is a data error even though a PIN is
    // present.
    struct Case {
        const char* answer;  // members besides id and session
        int expected;
    } cases[] = {
        {R"("result":1,"params":{"info":{"WLanPin":"7"}})", 0},
        {R"("result":false,"error":{"code":285409282})", code(0x80000198)},  // 0x11030002
        {R"("params":{"info":{"WLanPin":"7"}})", code(NET_RETURN_DATA_ERROR)},
    };
    for (const Case& c : cases) {
        const std::string members = c.answer;
        // The handler holds its own copy of the members and repeats the id and session of the
        // request it answers.
        m_dev->setJsonMethod("netApp.connectByWps", [members](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                               const std::string&, const talvo::demo::JsonRequest& r) {
            return "{\"id\":" + std::to_string(r.id) + ",\"session\":" + std::to_string(r.session) + "," + members +
                   "}";
        });
        auto r = request();
        EXPECT_EQ(m_config->CtrlConnectByWps(dev(), &r), c.expected) << c.answer;
    }
}

// The network-interface and stream-URL requests: their call texts, the caps
// on what a device lists (64 interfaces, 64 modes, 8 URLs) and the replies
// that fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqNetApp.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace netapptest {

// Serialize returns a raw buffer and sets its length through the reference, and both go to
// ownedText. If that yields no value the result is an empty string, so a request that writes
// nothing fails the checks on its text.
std::string callText(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

int answer(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// Joins n copies with commas inside brackets: two copies of "a" give [a,a], and n of 0 gives [].
// Callers that need other elements in the same array cut off the opening bracket with substr(1).
std::string repeated(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + element;
    return s + "]";
}

TEST(ReqNetAppTest, InterfacesStopAt64AndTakeOnlyTheExactDhcpWords)
{
    // Only a pointer reaches the request, with no element count, so the array must have room for
    // the full cap of 64. It must also outlive the request, because each reply is decoded into it.
    std::vector<tagQXDEV_NETINTERFACE_INFO> list(QX_NET_INTERFACE_MAX);
    CReqNetInterfaces req;
    req.SetRequestInfo({7, (5u << 8) | 20u, 0}, list.data());
    const Value call = parse(callText(req));
    EXPECT_EQ(call["method"].asString(), "netApp.getNetInterfaces");
    // A missing key would also read as 0 or null, so isMember is needed to prove that the call
    // really writes the key.
    EXPECT_TRUE(call.isMember("object") && call["object"].asUInt() == 0u);
    EXPECT_TRUE(call.isMember("params") && call["params"].isNull());

    std::string modes = "[";
    for (int i = 0; i < 80; ++i) modes += std::string(i ? "," : "") + "\"m" + std::to_string(i) + "\"";
    modes += "]";
    const std::string first = R"({"Name":"eth0","DHCP":"working","SupportedModes":)" + modes + "}";
    // The eth0 record and 69 more make 70 interfaces, six over the cap. substr(1) drops the
    // bracket of the repeated list, so its closing bracket ends the array opened here.
    const std::string reply =
        R"({"id":1,"result":true,"params":{"netInterface":[)" + first + "," + repeated(69, R"({"DHCP":"Success"})").substr(1) + "}}";
    ASSERT_EQ(answer(req, reply), 0);
    EXPECT_EQ(req.m_count, 64);
    // The lower-case "working" matches no known word and gives -1, while the exact "Success" below
    // gives 2.
    EXPECT_EQ(list[0].nDHCPState, -1);
    EXPECT_EQ(list[0].nSupportedModeNum, 64);
    EXPECT_STREQ(list[0].szSupportedModes[63], "m63");
    EXPECT_EQ(list[63].nDHCPState, 2);
    EXPECT_EQ(answer(req, "not json"), static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_NE(answer(req, R"({"id":1,"result":false,"error":{"code":268959743}})"), 0);
}

// One interface copied by both sides' sizes: a caller's record that ends
// before the mode array keeps its modes; a text filled to its end arrives cut
// and terminated; back into a record that ends inside the mode array, no mode
// is written.
TEST(ReqNetAppTest, InterfaceCopyFollowsBothSizes)
{
    auto full = std::make_unique<tagQXDEV_NETINTERFACE_INFO>();
    auto caller = std::make_unique<tagQXDEV_NETINTERFACE_INFO>();
    std::memset(full.get(), 0, sizeof *full);
    // Filling every byte leaves no text in the record terminated. The size and the numbers must be
    // set after this, or they would hold fill bytes too.
    std::memset(caller.get(), 'x', sizeof *caller);
    full->dwSize = sizeof *full;
    caller->dwSize = offsetof(tagQXDEV_NETINTERFACE_INFO, szSupportedModes);  // no modes
    caller->nSpeed = 100;
    caller->nSupportedModes = 3;
    // The source comes first and the destination second. Both sizes must be set beforehand, since
    // they decide which members are copied.
    CReqNetInterfaces::InterfaceParamConvert(caller.get(), full.get());
    EXPECT_EQ(full->nSpeed, 100);
    EXPECT_EQ(full->nSupportedModes, 3);
    EXPECT_EQ(std::string(full->szName), std::string(259, 'x')) << "cut to its array less one";
    EXPECT_EQ(full->szSupportedModes[0][0], '\0') << "the modes the caller's record does not hold";

    // Two marks in the source: the connection status lies within the caller's size and must
    // arrive, which proves that the copy ran, while the mode must not.
    std::strcpy(full->szSupportedModes[0], "11n");
    std::strcpy(full->szConnStatus, "Connected");
    // The record ends 64 * 63 bytes into the mode array. Entry 0 would fit, but the array is
    // copied whole or not at all, so its 'y' bytes stay.
    caller->dwSize = offsetof(tagQXDEV_NETINTERFACE_INFO, szSupportedModes) + 64 * 63;
    std::memset(caller->szSupportedModes, 'y', sizeof caller->szSupportedModes);
    CReqNetInterfaces::InterfaceParamConvert(full.get(), caller.get());
    EXPECT_STREQ(caller->szConnStatus, "Connected");
    EXPECT_EQ(caller->szSupportedModes[0][0], 'y') << "a mode array the record does not hold whole";
}

// The WPS connection writes the caller's input part (no "params" at all
// without a record), takes the PIN the device reports into its output part
// (cut to 15 characters) and maps a refusal to the device's error.
TEST(ReqNetAppTest, WpsConnectionUsesTheCallersRecord)
{
    using netapptest::answer;
    using netapptest::callText;
    CReqControlWifiConnectByWps bare;
    // The three header values are session, request id and object. The id is 9 * 256 + 20 = 2324,
    // and 0x33 comes back as "object" below.
    bare.SetRequestInfo({5, (9u << 8) | 20u, 0x33}, nullptr);
    const Value none = parse(callText(bare));
    EXPECT_FALSE(none.isMember("params")) << callText(bare);
    EXPECT_EQ(none["object"].asUInt(), 0x33u);

    tagQXCTRL_CONNECT_WIFI_BYWPS wps{};
    // The outer record and both nested parts each carry their own size, so all three are set.
    wps.dwSize = sizeof wps;
    wps.stuWpsIn.dwSize = sizeof wps.stuWpsIn;
    wps.stuWpsOut.dwSize = sizeof wps.stuWpsOut;
    wps.stuWpsIn.nType = -2;
    // With no terminator the read must stop at the array's end. All 36 characters are sent, unlike
    // the interface name above, which gives up its last byte to a terminator.
    std::memset(wps.stuWpsIn.szSSID, 's', sizeof wps.stuWpsIn.szSSID);  // filled to its end
    std::strcpy(wps.stuWpsIn.szApPin, "1234");
    CReqControlWifiConnectByWps request;
    request.SetRequestInfo({5, (9u << 8) | 20u, 0x33}, &wps);
    const Value info = parse(callText(request))["params"]["info"];
    EXPECT_EQ(info["SSID"].asString(), std::string(36, 's'));
    EXPECT_EQ(info["ApPin"].asString(), "1234");
    EXPECT_EQ(info["WLanPin"].asString(), "");
    EXPECT_EQ(info["Type"].asInt(), -2);

    EXPECT_EQ(answer(request, R"({"id":1,"result":true,"params":{"info":{"WLanPin":"12345678901234567890"}}})"), 0);
    EXPECT_STREQ(wps.stuWpsOut.szWLanPin, "123456789012345");
    // The device's code 285409281 becomes 0x80000007, while a reply with no result and one that
    // does not parse both give 0x80000015. The casts compare these values as unsigned, since
    // answer returns a signed int.
    EXPECT_EQ(static_cast<uint32_t>(answer(request, R"({"id":1,"result":false,"error":{"code":285409281}})")),
              0x80000007u);
    EXPECT_EQ(static_cast<uint32_t>(answer(request, R"({"id":1})")), 0x80000015u);
    EXPECT_EQ(static_cast<uint32_t>(answer(request, "{no")), 0x80000015u);
    EXPECT_STREQ(wps.stuWpsOut.szWLanPin, "123456789012345") << "a refusal writes nothing";
}

TEST(ReqNetAppTest, StreamUrlsStopAt8AndAnInstanceOfZeroFails)
{
    CReqGetRtspUrlInstance instance;
    // For this call the result is the object id itself, not a flag, so 0 means that no object was
    // made and counts as a failure.
    EXPECT_NE(answer(instance, R"({"id":1,"result":0})"), 0);
    EXPECT_EQ(instance.m_object, 0u);
    EXPECT_EQ(answer(instance, R"({"id":1,"result":4660})"), 0);
    EXPECT_EQ(instance.m_object, 4660u);

    CReqGetRtspUrl get;
    get.SetChannel(3);
    EXPECT_EQ(parse(callText(get))["params"], parse(R"({"channels":[3]})"));
    // Ten URLs are offered so that the cap of eight takes effect. The channel number is read from
    // the same element.
    ASSERT_EQ(answer(get, R"({"id":1,"result":true,"params":{"channels":[{"channel":3,"URLList":)" +
                              repeated(10, "\"rtsp://127.0.0.1/x\"") + "}]}}"),
              0);
    EXPECT_EQ(get.m_list.nUrlNum, 8);
    EXPECT_EQ(get.m_list.nChannel, 3);
    // An older caller's list ending after the third URL gets three.
    constexpr std::size_t kOld = offsetof(tagNET_DEV_RTSPURL_LIST, szURLList) + 3 * 128;
    // The block is exactly as long as the size written into it, so a fourth URL would land outside
    // the allocation.
    std::unique_ptr<unsigned char[]> old(new unsigned char[kOld]());
    const uint32_t size = kOld;
    std::memcpy(old.get(), &size, 4);
    get.GetRtspUrlInfo(reinterpret_cast<tagNET_DEV_RTSPURL_LIST*>(old.get()));
    // Each URL takes 128 bytes, so offset 256 is the third one, the last that fits whole.
    EXPECT_STREQ(reinterpret_cast<const char*>(old.get() + offsetof(tagNET_DEV_RTSPURL_LIST, szURLList) + 256),
                 "rtsp://127.0.0.1/x");

    CReqGetRtspUrl bare;
    // Success without "params" is still success and leaves an empty list.
    EXPECT_EQ(answer(bare, R"({"id":1,"result":true})"), 0);
    EXPECT_EQ(bare.m_list.nUrlNum, 0);
    EXPECT_NE(answer(bare, R"({"id":1,"result":false,"params":{"channels":[{"URLList":["a"]}]}})"), 0);
    EXPECT_EQ(bare.m_list.nUrlNum, 1);  // read whatever the result says
}

}  // namespace netapptest

#include "netsdk/requests/ReqFishEyeEptz.h"

namespace netapptest {

TEST(ReqFishEyeEptzTest, CommandZeroWritesNothingAndTenIsTapView)
{
    CReqDevVideoInFishEyeEptz none;
    // The first value, 28, does not show up in the call. The others are, in order, the window, the
    // command and the four arguments, as the "TapView" case below shows. Command 0 turns the whole
    // "params" into null.
    none.SetRequestInfo({1, 2, 3}, {28, 1, 0, 5, 6, 7, 8});
    const Value a = parse(callText(none));
    EXPECT_TRUE(a.isMember("params") && a["params"].isNull());
    CReqDevVideoInFishEyeEptz tap;
    tap.SetRequestInfo({1, 2, 3}, {28, 1, 10, 5, 6, 7, 8});
    EXPECT_EQ(parse(callText(tap))["params"],
              parse(R"({"winID":1,"cmd":"TapView","arg1":5,"arg2":6,"arg3":7,"arg4":8})"));
    CReqDevVideoInFishEyeEptz outside;
    // Command 12 has no word. Unlike command 0 it still writes the "params" object, with "cmd"
    // present but null.
    outside.SetRequestInfo({1, 2, 3}, {28, 1, 12, 0, 0, 0, 0});
    const Value c = parse(callText(outside));
    EXPECT_TRUE(c["params"].isMember("cmd") && c["params"]["cmd"].isNull());
}

}  // namespace netapptest

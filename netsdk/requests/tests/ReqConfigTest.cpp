// The configManager requests: what they send, how they read replies, and the
// remote-device entry reader.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

// Joins n copies of element with commas, so a count of 0 gives "[]". The element goes in as it
// stands, without quoting, so a string element must bring its own quotes, as in R"("Unknown")".
std::string jsonArray(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

// The request text of an envelope request, parsed.
Value sentBy(IPDU& req)
{
    int length = 0;
    char* text = req.Serialize(length);
    // When ownedText yields no value, parse gets an empty string instead of the test reading an
    // empty optional.
    return parse(reqtest::ownedText(text, length).value_or(""));
}

}  // namespace

TEST(ReqConfigTest, DeleteRequestCarriesNameAndEnvelope)
{
    CReqConfig req;
    req.m_requestKind = QX_REQ_CONFIG_DELETE;
    tagNET_IN_DELETECFG in{sizeof in, {"Encode"}};
    req.pParam = &in;
    // The three numbers differ so that a swap would show: 7 must come out as "id", 99 as "session"
    // and 5 as "object".
    req.m_requestIdBase = 7;
    req.m_sessionId = 99;
    req.m_objectId = 5;
    int length = 0;
    const char* text = req.Serialize(length);
    ASSERT_NE(text, nullptr);
    // The reported length leaves out the terminator, and the text has to be terminated for strlen
    // to agree with it.
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    // Both sides are compared as parsed values, so key order and spacing in the request text do
    // not matter.
    EXPECT_EQ(parse(text), parse(R"({"id":7,"method":"configManager.deleteConfig","object":5,
                                     "params":{"name":"Encode"},"session":99})"));

    // The same input struct is reused under another request kind: the method name follows
    // m_requestKind, not the type behind pParam.
    CReqConfig names;
    names.m_requestKind = QX_REQ_CONFIG_MEMBER_NAMES;
    names.pParam = &in;
    EXPECT_EQ(parse(names.Serialize(length))["method"].asString(), "configManager.getMemberNames");

    // A kind with no known method still serializes, here even without pParam being set. The
    // envelope then has "params" but no "method".
    CReqConfig other;
    other.m_requestKind = 0x70099;
    Value v = parse(other.Serialize(length));
    EXPECT_FALSE(v.isMember("method"));
    EXPECT_TRUE(v.isMember("params"));
}

TEST(ReqConfigTest, DeleteOptionsSetBitsOnceAndOnlyFromTheFirst32)
{
    struct Case {
        const char* options;
        uint32_t mask;
    };
    // Option names match in any letter case. Unknown strings, numbers and null add no bit and do
    // not make the reply fail.
    const Case cases[] = {
        {R"(["needreboot","VALIDATEFAILED"])", QX_CFG_OPTION_NEED_REBOOT | QX_CFG_OPTION_VALIDATE_FAILED},
        // An option listed twice sets its bit, it does not add it twice.
        {R"(["NeedRestart","NeedRestart","CapsNotSupport"])", QX_CFG_OPTION_NEED_RESTART | QX_CFG_OPTION_CAPS_NOT_SUPPORT},
        {R"(["Unknown",3,null])", 0},
    };
    for (const Case& c : cases) {
        CReqConfig req;
        req.m_requestKind = QX_REQ_CONFIG_DELETE;
        tagNET_OUT_DELETECFG out{sizeof out, 0, 0, {0}};
        req.pParam = &out;
        const std::string reply = std::string(R"({"result":true,"params":{"options":)") + c.options + "}}";
        // For CReqConfig, 1 means the reply was read and 0 means it was not. The length argument
        // is 0 throughout these tests and the text is still parsed.
        EXPECT_EQ(req.Deserialize(reply.c_str(), 0), 1);
        EXPECT_EQ(out.dwOptionMask, c.mask) << c.options;
        EXPECT_EQ(req.ResultValue(), 1);
        EXPECT_EQ(req.GetRespondTpye(), 0);
    }
    // 40 options: the 33rd and later are not read.
    std::string options = jsonArray(32, R"("Unknown")");
    // Dropping the closing bracket lets eight more names be appended to the 32 unknown ones,
    // making 40. The known names therefore start at index 32, the first position that is not read.
    options.pop_back();
    options += R"(,"WriteFileError","NeedReboot","NeedReboot","NeedReboot","NeedReboot","NeedReboot","NeedReboot","NeedReboot"])";
    CReqConfig req;
    req.m_requestKind = QX_REQ_CONFIG_DELETE;
    tagNET_OUT_DELETECFG out{};
    req.pParam = &out;
    const std::string reply = R"({"result":false,"params":{"options":)" + options + "}}";
    // The return value is 1 even though the device answered false. It only says that the reply was
    // read; the device's own answer is in ResultValue, which becomes 0.
    EXPECT_EQ(req.Deserialize(reply.c_str(), 0), 1);
    // Reading even one entry too many would set the WriteFileError bit, so a zero mask pins the
    // limit exactly.
    EXPECT_EQ(out.dwOptionMask, 0u);
    EXPECT_EQ(req.ResultValue(), 0);
}

TEST(ReqConfigTest, DeleteReplyNeedsJsonButNotResult)
{
    CReqConfig req;
    req.m_requestKind = QX_REQ_CONFIG_DELETE;
    tagNET_OUT_DELETECFG out{};
    req.pParam = &out;
    // Without "result" the reply is still read; respond type and result
    // value stay as they were.
    EXPECT_EQ(req.Deserialize(R"({"params":{"options":["NeedReboot"]}})", 0), 1);
    EXPECT_EQ(out.dwOptionMask, QX_CFG_OPTION_NEED_REBOOT);
    // -1 is the value before any reply has supplied a "result", which keeps "not answered" apart
    // from a false result, stored as 0.
    EXPECT_EQ(req.GetRespondTpye(), -1);
    EXPECT_EQ(req.ResultValue(), -1);
    EXPECT_EQ(req.Deserialize("not json", 0), 0);
    EXPECT_EQ(req.Deserialize(nullptr, 0), 0);

    CReqConfig unknown;
    unknown.m_requestKind = 0x70001;
    // An unknown kind is refused here although the JSON is valid, whereas Serialize does produce
    // text for an unknown kind.
    EXPECT_EQ(unknown.Deserialize(R"({"result":true})", 0), 0);

    // The other kinds accept a reply without "result".
    CReqConfig names;
    names.m_requestKind = QX_REQ_CONFIG_MEMBER_NAMES;
    EXPECT_EQ(names.Deserialize(R"({"params":{}})", 0), 1);
}

TEST(ReqConfigTest, MemberNamesAreCutToTheirBuffers)
{
    char a[8];
    char b[4];
    char c[16];
    // The buffers start full of 'x', so a missing terminator or a slot that was never written can
    // be seen afterwards.
    std::memset(a, 'x', sizeof a);
    std::memset(b, 'x', sizeof b);
    std::memset(c, 'x', sizeof c);
    tagCFG_MEMBER_NAME slots[3] = {{0, a, sizeof a}, {0, b, sizeof b}, {0, c, sizeof c}};
    // Three slots exist but only two are offered, so the third name in the reply has nowhere to go
    // and nRetNameNum stops at 2.
    tagCFG_MEMBER_NAMES_OUT out{2, 0, slots};
    CReqConfig req;
    req.m_requestKind = QX_REQ_CONFIG_MEMBER_NAMES;
    req.pParam = &out;
    EXPECT_EQ(req.Deserialize(R"({"result":true,"params":{"names":["Encode","VideoWidget","Record"]}})", 0), 1);
    EXPECT_EQ(out.nRetNameNum, 2u);
    EXPECT_STREQ(a, "Encode");
    // The length counts the terminator when it fits: "Encode" is 6 characters plus 1. A cut name
    // fills its buffer instead, so slot 1 reports 4 and its text must be read by length, not as a
    // C string.
    EXPECT_EQ(slots[0].nNameLen, 7u);
    EXPECT_EQ(slots[0].dwSize, sizeof(tagCFG_MEMBER_NAME));
    // Cut to the buffer, without a terminator; nNameLen says how many came.
    EXPECT_EQ(std::string(b, sizeof b), "Vide");
    EXPECT_EQ(slots[1].nNameLen, 4u);
    EXPECT_EQ(c[0], 'x');  // beyond nMaxNameNum
}

TEST(ReqConfigTest, MulticastTableFillsAtMost256AndIgnoresNonArrays)
{
    std::string ts = jsonArray(300, R"({"Enable":true,"Port":5000,"Channel":2,"StreamType":"extra2",
                                        "MulticastAddr":"239.1.1.1","LocalAddr":"10.0.0.2"})");
    const std::string reply = R"({"result":true,"params":{"table":{"TS":)" + ts +
                              R"(,"RTP":{"Enable":true},"QXII":[{"Port":1}],"RTPAudio":[]}}})";
    // The TS group alone holds 256 entries, so the struct is large and is kept on the heap rather
    // than on the test's stack.
    auto out = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(out.get(), 0, sizeof *out);
    CReqConfig req;
    req.m_requestKind = QX_REQ_CONFIG_MULTICAST;
    req.pParam = out.get();
    ASSERT_EQ(req.Deserialize(reply.c_str(), 0), 1);
    EXPECT_EQ(out->stuTSMulticast.nCount, 256u);
    EXPECT_EQ(out->stuTSMulticast.dwSize, sizeof(tagCFG_MULTICASTS_INFO));
    // Index 255 is the last entry that can be filled, so checking it shows that the 300 elements
    // were read right up to the limit.
    const tagCFG_MULTICAST_INFO& last = out->stuTSMulticast.stuMulticast[255];
    EXPECT_EQ(last.dwSize, sizeof(tagCFG_MULTICAST_INFO));
    EXPECT_EQ(last.bEnable, 1);
    EXPECT_EQ(last.nPort, 5000);
    EXPECT_EQ(last.nChannelID, 2);
    EXPECT_EQ(last.nStreamType, 2);
    EXPECT_STREQ(last.szMulticastAddr, "239.1.1.1");
    EXPECT_STREQ(last.szLocalAddr, "10.0.0.2");
    EXPECT_EQ(out->stuRTPMulticast.nCount, 0u);  // an object is not a group
    // dwSize stays 0 because a non-array leaves the whole group untouched. An empty array, as for
    // "RTPAudio" below, does get its dwSize with a count of 0, so the size tells the two cases
    // apart.
    EXPECT_EQ(out->stuRTPMulticast.dwSize, 0u);
    EXPECT_EQ(out->stuQXIIMulticast.nCount, 1u);
    EXPECT_EQ(out->stuQXIIMulticast.stuMulticast[0].nStreamType, 0);  // no "StreamType"
    EXPECT_EQ(out->stuRTPAudioMulticast.nCount, 0u);
    EXPECT_EQ(out->stuRTPAudioMulticast.dwSize, sizeof(tagCFG_MULTICASTS_INFO));
}

// Names match in any letter case. 0 is the answer for "main" but also for null and for unknown
// names such as "Extra4", so a caller cannot tell a main stream from an unrecognised one.
TEST(ReqConfigTest, StreamTypeNames)
{
    EXPECT_EQ(StreamTypeStrToInt(nullptr), 0);
    EXPECT_EQ(StreamTypeStrToInt("main"), 0);
    EXPECT_EQ(StreamTypeStrToInt("EXTRA1"), 1);
    EXPECT_EQ(StreamTypeStrToInt("Extra3"), 3);
    EXPECT_EQ(StreamTypeStrToInt("snapshot"), 4);
    EXPECT_EQ(StreamTypeStrToInt("Object"), 5);
    EXPECT_EQ(StreamTypeStrToInt("Extra4"), 0);
}

TEST(ReqConfigTest, MemberNamesRequestAndReply)
{
    CReqConfigGetMemberNames req;
    // The fields are session, request id and object, in that order: 3, 4, 5. A null name is sent
    // as an empty string, not left out.
    req.SetRequestInfo(tagReqPublicParam{3, 4, 5}, nullptr);
    Value sent = sentBy(req);
    EXPECT_EQ(sent, parse(R"({"id":4,"method":"configManager.getMemberNames","object":5,
                              "params":{"name":""},"session":3})"));

    // This class returns 0 for success, the reverse of CReqConfig, where 1 means the reply was
    // read.
    EXPECT_EQ(req.Deserialize(R"({"result":true,"params":{"names":["A","B",7]}})", 0), 0);
    // The number 7 is kept as an empty string, so the list has as many entries as the reply and
    // positions still match.
    EXPECT_EQ(req.lstNames, (std::list<std::string>{"A", "B", ""}));
    // A missing "result" is an error here, while CReqConfig accepts such a reply.
    EXPECT_NE(req.Deserialize(R"({"params":{"names":["C"]}})", 0), 0);  // no "result"
    EXPECT_NE(req.Deserialize(R"({"result":false})", 0), 0);
}

TEST(ReqConfigTest, MonitorWallCompositesSkipDisabledWalls)
{
    // The constructor flag picks the direction: true asks for the configuration, false sends it.
    CReqConfigMonitorWall get(true);
    Value sent = sentBy(get);
    EXPECT_EQ(sent["method"].asString(), "configManager.getConfig");
    EXPECT_EQ(sent["params"]["name"].asString(), "MonitorWall");
    // Only an explicit false disables a wall. "Off" is skipped with its block, "Hall" has no
    // "Enable" and still counts, and "Lobby" is enabled but has no blocks, which leaves two
    // composites, both from "Hall".
    const char* reply = R"({"result":true,"params":{"table":[
        {"Name":"Off","Enable":false,"Blocks":[{"CompositeID":"x"}]},
        {"Name":"Hall","Blocks":[{"CompositeID":"c1"},{"CompositeID":"c2"}]},
        {"Name":"Lobby","Enable":true,"Blocks":[]}]}})";
    EXPECT_EQ(get.Deserialize(reply, 0), 0);
    // front() and back() are undefined on an empty list, so the test has to stop here if the size
    // is wrong.
    ASSERT_EQ(get.lstComposite.size(), 2u);
    EXPECT_EQ(get.lstComposite.front().strMonitorWallName, "Hall");
    EXPECT_EQ(get.lstComposite.front().strCompositeID, "c1");
    EXPECT_EQ(get.lstComposite.back().strCompositeID, "c2");

    CReqConfigMonitorWall set(false);
    EXPECT_EQ(sentBy(set)["method"].asString(),
              "configManager.setConfig");
    // The same reply is accepted for a set request, but its table is not collected.
    EXPECT_EQ(set.Deserialize(reply, 0), 0);
    EXPECT_TRUE(set.lstComposite.empty());
}

// The destination's dwSize decides which fields are copied. A field is written only if that size
// reaches its end: 68 covers the wall name, 196 also the composite id, 200 also the channel, and 0
// nothing.
TEST(ReqConfigTest, CompositeChannelVersionedCopy)
{
    tagQX_COMPOSITE_CHANNEL from{};
    from.dwSize = sizeof from;
    // The whole field is filled, leaving no terminator in the source. The copy must be bounded and
    // add its own, which gives the 63 characters expected below.
    std::memset(from.szMonitorWallName, 'w', sizeof from.szMonitorWallName);
    std::strcpy(from.szCompositeID, "id");
    from.nVirtualChannel = 9;
    struct Case {
        uint32_t size;
        bool name, id, channel;
    };
    for (const Case& c : {Case{68, true, false, false}, Case{196, true, true, false}, Case{200, true, true, true},
                          Case{0, false, false, false}}) {
        tagQX_COMPOSITE_CHANNEL to{};
        to.dwSize = c.size;
        CReqConfigMonitorWall::InterfaceParamConvert(&from, &to);
        EXPECT_EQ(std::strlen(to.szMonitorWallName), c.name ? 63u : 0u) << c.size;
        EXPECT_STREQ(to.szCompositeID, c.id ? "id" : "") << c.size;
        EXPECT_EQ(to.nVirtualChannel, c.channel ? 9 : 0) << c.size;
    }
}

TEST(ReqConfigTest, InstanceAndDestroy)
{
    CReqConfigInstanceNew inst;
    Value sent = sentBy(inst);
    EXPECT_EQ(sent["method"].asString(), "configManager.factory.instance");
    EXPECT_TRUE(sent["params"].isNull());
    // The new object's handle arrives as the number in "result", not as a boolean. 0 is no valid
    // handle and makes Deserialize fail.
    EXPECT_EQ(inst.Deserialize(R"({"result":1234})", 0), 0);
    EXPECT_EQ(inst.m_object, 1234u);
    CReqConfigInstanceNew zero;
    EXPECT_NE(zero.Deserialize(R"({"result":0})", 0), 0);

    CReqConfigDestroyNew destroy;
    // The handle to destroy travels as the envelope's "object", the third field, so it must be set
    // before the request is serialized.
    destroy.SetRequestInfo(tagReqPublicParam{1, 2, 1234});
    sent = sentBy(destroy);
    EXPECT_EQ(sent["method"].asString(), "configManager.destroy");
    EXPECT_EQ(sent["object"].asUInt(), 1234u);
}

TEST(ReqConfigTest, RestoreSplitsNamesKeepingAnEmptyLast)
{
    CReqConfigRestore req;
    // The text is split at "&&" and the spaces around a name are trimmed. The separator at the end
    // yields one more, empty name.
    req.SetRequestInfo(tagReqPublicParam{1, 2, 3}, "Encode && Record&&");
    int length = 0;
    Value sent = sentBy(req);
    EXPECT_EQ(sent["method"].asString(), "configManager.restore");
    EXPECT_EQ(sent["params"]["names"], parse(R"(["Encode","Record",""])"));

    CReqConfigRestore none;
    // With no names set, or with an empty string, there is no request at all and Serialize returns
    // null. Callers must check for that before using the text.
    EXPECT_EQ(none.Serialize(length), nullptr);
    CReqConfigRestore empty;
    empty.SetRequestInfo(tagReqPublicParam{}, "");
    EXPECT_EQ(empty.Serialize(length), nullptr);

    tagNET_CTRL_RESTORE_DEFAULT from{sizeof from, "Encode"};
    tagNET_CTRL_RESTORE_DEFAULT to{sizeof to, nullptr};
    CReqConfigRestore::InterfaceParamConvert(&from, &to);
    // This compares pointers, not text: the converted struct shares the caller's string, which
    // must therefore outlive it.
    EXPECT_EQ(to.szCfgNames, from.szCfgNames);
    // With 8-byte pointers, a declared size of 8 ends before the end of szCfgNames, so the pointer
    // must not be written.
    tagNET_CTRL_RESTORE_DEFAULT small{8, nullptr};
    CReqConfigRestore::InterfaceParamConvert(&from, &small);
    EXPECT_EQ(small.szCfgNames, nullptr);
}

TEST(ReqConfigTest, RemoteDeviceEntry)
{
    const Value entry = parse(R"({"Name":"Cam","Enable":true,"Definition":"High","ProtocolType":"Onvif",
        "VideoInputChannels":4,"AudioInputChannels":1,"Address":"192.168.100.200.extra","Port":37777,
        "UserName":"admin","Password":"pw","DeviceClass":"IPC","DeviceType":"T1","HttpPort":80,"RtspPort":554,
        "MachineAddress":"Hall","SerialNo":"SN1","Vendor":"Talvo","Hint":"Alarm",
        "VideoInputs":[{"Enable":1,"Name":"in0","ControlID":"c","MainStreamUrl":"rtsp://a","ServiceType":"AUTO",
                        "OptionalMainUrls":["1","2","3","4","5","6","7","8","9","10"],"OptionalExtraUrls":["x"]},
                       {"Enable":0,"ServiceType":"tcp"},{"ServiceType":"UDP"}]})");
    QXRemoteDevice device;
    ASSERT_EQ(CReqConfigRemoteDevice::ParseRemoteDevice(entry, device), 1);
    EXPECT_STREQ(device.szName, "Cam");
    EXPECT_EQ(device.bEnable, 1);
    EXPECT_EQ(device.nDefinition, 1);
    EXPECT_EQ(device.nProtocolType, 2);
    EXPECT_EQ(device.nVideoInputChannels, 4);
    EXPECT_STREQ(device.szAddress, "192.168.100.200");  // cut to 15 and terminated
    EXPECT_EQ(device.nPort, 37777);
    EXPECT_EQ(device.nHttpPort, 80u);
    EXPECT_EQ(device.nRtspPort, 554u);
    EXPECT_EQ(device.nVendor, 0);
    EXPECT_EQ(device.nHint, 1);
    // The checks below index entries 0 to 2, so the test must not go on with fewer.
    ASSERT_EQ(device.nVideoInputNum, 3);
    const QXRemoteVideoInput& in0 = device.pstVideoInputs[0];
    EXPECT_EQ(in0.bEnable, 1);
    // -1 does not single out one name: "AUTO" gives it, and so does the lower-case "tcp" of the
    // next input.
    EXPECT_EQ(in0.nServiceType, -1);
    // Ten main URLs are offered and the first eight are kept; the count reports what was stored,
    // not what was sent.
    EXPECT_EQ(in0.nOptionalMainUrlNum, 8);
    EXPECT_STREQ(in0.szOptionalMainUrls[7], "8");
    EXPECT_EQ(in0.nOptionalExtraUrlNum, 1);
    EXPECT_EQ(device.pstVideoInputs[1].nServiceType, -1);  // names are exact
    EXPECT_EQ(device.pstVideoInputs[2].nServiceType, 1);

    QXRemoteDevice copy;
    copy = device;
    // Assignment must give the copy its own input array. With a shared pointer, a change made
    // through one device would appear in the other.
    ASSERT_NE(copy.pstVideoInputs, device.pstVideoInputs);
    EXPECT_STREQ(copy.pstVideoInputs[0].szName, "in0");
    QXRemoteDevice copied(device);
    EXPECT_EQ(copied.nVideoInputNum, 3);

    QXRemoteDevice other;
    // Missing fields do not make the entry fail. Without "VideoInputs" the count is 0 and the
    // array pointer is null, so the count has to be checked before indexing.
    ASSERT_EQ(CReqConfigRemoteDevice::ParseRemoteDevice(parse(R"({"Hint":"alarm","ProtocolType":"VNC","Vendor":"x"})"), other), 1);
    // Hint names are matched by exact case: "Alarm" gave 1 above, "alarm" gives 0.
    EXPECT_EQ(other.nHint, 0);
    EXPECT_EQ(other.nProtocolType, 3);
    EXPECT_EQ(other.nVideoInputNum, 0);
    EXPECT_EQ(other.pstVideoInputs, nullptr);
}

TEST(ReqConfigTest, RemoteDeviceVideoInputsAreCapped)
{
    // Offers 40 inputs more than the limit. The surplus is dropped and the entry still parses with
    // 1, so a caller gets no error when inputs are lost.
    const Value entry = parse(R"({"VideoInputs":)" + jsonArray(QX_MAX_REMOTE_VIDEO_INPUTS + 40, R"({"Name":"n"})") + "}");
    QXRemoteDevice device;
    ASSERT_EQ(CReqConfigRemoteDevice::ParseRemoteDevice(entry, device), 1);
    EXPECT_EQ(device.nVideoInputNum, QX_MAX_REMOTE_VIDEO_INPUTS);
    // The last permitted slot must hold real data, which shows that the cap does not stop one
    // entry early.
    EXPECT_STREQ(device.pstVideoInputs[QX_MAX_REMOTE_VIDEO_INPUTS - 1].szName, "n");
}

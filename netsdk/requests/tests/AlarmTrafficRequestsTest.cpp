// Alarm-host and traffic requests: their texts (read back by python3's json
// as well), the password digest, the word tables both ways and the replies
// that name what refused an arming.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqAlarmHostStates.h"
#include "netsdk/requests/ReqTraffic.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

// The two order-state texts further down spell this session out as 61 in their literals, so a
// change here has to be made there as well.
constexpr uint32_t kAtSession = 61;
// Works out to 66 * 256 + 43 = 16939, which the expected texts carry in decimal as "id".
constexpr uint32_t kAtRequestId = (0x42u << 8) | 43u;
// Filled by position: session, request id, object. Object 0 is passed for the requests that are
// not aimed at an existing object.
tagReqPublicParam atHeader(uint32_t object) { return {kAtSession, kAtRequestId, object}; }

// Serialize reports its length through the reference, and buffer and length go on to ownedText
// together. Where ownedText has no value the result is "", which is how the case table recognises
// a request that builds nothing.
std::string atText(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// Hands back Deserialize's own code: 0 for an accepted reply, otherwise an error such as
// 0x80000015 seen as a negative int.
int atRead(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// Builds the golden text by plain splicing, without escaping: params must already be JSON, so
// "null" gives a JSON null, and target must need no quoting. A null target leaves the member out,
// while "" writes "target":"". The arming cases rely on that difference.
std::string atEnvelope(const char* method, const std::string& params, uint32_t object, const char* target = nullptr)
{
    std::string e = std::string(R"({"id":)") + std::to_string(kAtRequestId) + R"(,"method":")" + method +
                    R"(","params":)" + params + R"(,"session":)" + std::to_string(kAtSession);
    // Object 0 is left out here. Requests whose text carries "object":0 cannot use this helper:
    // the detaches go through snapDetach and the order-state texts are written by hand.
    if (object != 0) e += R"(,"object":)" + std::to_string(object);
    if (target != nullptr) e += std::string(R"(,"target":")") + target + "\"";
    return e + "}";
}

// The envelope of a subscription end on a "trafficSnap" object: "object"
// always.
std::string snapDetach(const char* method, const std::string& params, uint32_t object)
{
    // The object is written without a test for 0, as the case for lane -1 on object 0 needs.
    return std::string(R"({"id":)") + std::to_string(kAtRequestId) + R"(,"method":")" + method + R"(","params":)" +
           params + R"(,"session":)" + std::to_string(kAtSession) + R"(,"object":)" + std::to_string(object) + "}";
}

}  // namespace

// Each case makes one request, serializes it and compares the text with a golden one. The scalar
// cases in the table also fix the words for the arming numbers: states 0, 1 and 2 are Disarming,
// Arming and ForceArming, scenes 1 to 4 are Outdoor, AtHome, Whole and RightNow, and a number
// without a word gives "".
TEST(AlarmTrafficRequests, TextsOfEveryRequest)
{
    // The goldens below use this result, so they prove that a request sends the digest, not that
    // the digest has a particular value. Its form alone is checked here: 32 characters, upper-case
    // hexadecimal.
    const std::string pwd = AlarmPasswordDigest("s3cret");
    ASSERT_EQ(pwd.size(), 32u);
    EXPECT_EQ(pwd.find_first_not_of("0123456789ABCDEF"), std::string::npos) << pwd;
    EXPECT_EQ(AlarmPasswordDigest(nullptr), AlarmPasswordDigest("")) << "no password is the empty one";
    const std::string emptyPwd = AlarmPasswordDigest(nullptr);
    const int32_t local[] = {1, 3};
    const int32_t extended[] = {9};
    // The third lane has state 3, which has no word: its golden entry keeps the lane and writes
    // "State":"" instead of dropping the entry.
    tagNET_ORDER_STATE_INFO lanes[] = {{sizeof(tagNET_ORDER_STATE_INFO), 1, EM_NET_ORDER_STATE_ORDERED},
                                       {sizeof(tagNET_ORDER_STATE_INFO), 4, EM_NET_ORDER_STATE_FREE},
                                       {sizeof(tagNET_ORDER_STATE_INFO), 5, static_cast<tagEM_NET_ORDER_STATE>(3)}};
    // Three ways to hand over the same list: three entries, a valid array with count 0, and a
    // count of 2 with no array. The last two must give the same text, without a "params" member.
    tagNET_CTRL_SET_ORDER_STATE orders{sizeof orders, lanes, 3};
    tagNET_CTRL_SET_ORDER_STATE noOrders{sizeof noOrders, lanes, 0};
    tagNET_CTRL_SET_ORDER_STATE noArray{sizeof noArray, nullptr, 2};
    const std::string plate63(63, 'K');

    struct Case {
        const char* what;
        // Run inside the loop, and the request is serialized only after the factory has returned.
        // Parameter records that are locals of a factory are gone by then, so a request has to
        // copy out of them whatever its text needs.
        std::function<std::unique_ptr<IPDU>()> make;
        std::string expected;  // "" nothing is built
    };
    // withTarget and devId are separate on purpose: the goldens have a "target" only when the flag
    // is true and the pointer is not null. An empty name counts as a name and is sent as "".
    auto plainArm = [&](int state, int scene, const char* devId, bool withTarget) {
        auto* r = new CReqSetArmMode;
        __CTRL_ARM_DISARM_PARAM p{};
        // The plain record holds the state in one byte, unlike the extended one, which takes the
        // int as it is.
        p.bState = static_cast<uint8_t>(state);
        p.szDevPwd = "s3cret";
        p.emSceneMode = scene;
        p.szDevID = devId;
        r->SetRequestInfo(atHeader(0x7201), p, withTarget);
        return std::unique_ptr<IPDU>(r);
    };
    // Passes no sub-device and no target flag; the extended case that needs both builds its
    // request by hand in the table.
    auto exArm = [&](int state, int scene, const char* password) {
        auto* r = new CReqSetArmModeEx;
        // Positional: size, state, password, scene, sub-device.
        tagCTRL_ARM_DISARM_PARAM_EX_IN in{sizeof in, state, password, scene, nullptr};
        r->SetRequestInfo(atHeader(0x7201), in, false);
        return std::unique_ptr<IPDU>(r);
    };
    // Each count stands before its array. A mode without a word, such as 4, makes the whole
    // request build nothing, even with valid channels.
    auto bypass = [&](int mode, int localCount, const int32_t* l, int exCount, const int32_t* e) {
        auto* r = new CReqAlarmSetBypassMode;
        tagNET_CTRL_SET_BYPASS b{sizeof b, "s3cret", mode, localCount, l, exCount, e};
        r->SetRequestInfo(atHeader(0x7201), b);
        return std::unique_ptr<IPDU>(r);
    };
    // An empty p selects the digest of "s3cret". The case without a password passes emptyPwd,
    // since a null password is still sent as a digest and not left out.
    auto arm = [&](const char* mode, const char* profile, const std::string& p = std::string()) {
        return std::string(R"({"pwd":")") + (p.empty() ? pwd : p) + R"(","mode":")" + mode + R"(","profile":")" +
               profile + R"("})";
    };
    // The scene range differs between the two arming requests: scene 4 gives an empty profile in
    // the plain one and "RightNow" in the extended one, although both send alarm.setArmMode.
    const std::vector<Case> cases = {
        {"plain arming with state 3 and scene 0", [&] { return plainArm(3, 0, nullptr, false); },
         atEnvelope("alarm.setArmMode", arm("", ""), 0x7201)},
        {"plain arming has no fourth scene", [&] { return plainArm(1, 4, nullptr, false); },
         atEnvelope("alarm.setArmMode", arm("Arming", ""), 0x7201)},
        {"plain arming for a sub-device", [&] { return plainArm(2, 2, "sub-3", true); },
         atEnvelope("alarm.setArmMode", arm("ForceArming", "AtHome"), 0x7201, "sub-3")},
        {"a sub-device the device takes no target for", [&] { return plainArm(0, 1, "sub-3", false); },
         atEnvelope("alarm.setArmMode", arm("Disarming", "Outdoor"), 0x7201)},
        {"a sub-device of an empty name", [&] { return plainArm(1, 1, "", true); },
         atEnvelope("alarm.setArmMode", arm("Arming", "Outdoor"), 0x7201, "")},
        {"a target asked for without a sub-device", [&] { return plainArm(1, 1, nullptr, true); },
         atEnvelope("alarm.setArmMode", arm("Arming", "Outdoor"), 0x7201)},
        {"extended arming for a sub-device of an empty name", [&] {
             // Written out because exArm cannot set a target. The empty name must survive as
             // "target":"", the same rule as for plain arming.
             auto* r = new CReqSetArmModeEx;
             tagCTRL_ARM_DISARM_PARAM_EX_IN in{sizeof in, 1, "s3cret", 3, ""};
             r->SetRequestInfo(atHeader(0x7201), in, true);
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("alarm.setArmMode", arm("Arming", "Whole"), 0x7201, "")},
        {"extended arming right now", [&] { return exArm(1, 4, "s3cret"); },
         atEnvelope("alarm.setArmMode", arm("Arming", "RightNow"), 0x7201)},
        {"extended arming with state 3, scene 0, no password", [&] { return exArm(3, 0, nullptr); },
         atEnvelope("alarm.setArmMode", arm("", "", emptyPwd), 0x7201)},
        {"bypass", [&] { return bypass(1, 2, local, 1, extended); },
         atEnvelope("alarm.setBypassMode",
                    R"({"pwd":")" + pwd + R"(","mode":"Bypass","channels":{"Local":[1,3],"Extended":[9]}})", 0x7201)},
        {"isolated, no channels", [&] { return bypass(3, 0, nullptr, 0, nullptr); },
         atEnvelope("alarm.setBypassMode", R"({"pwd":")" + pwd + R"(","mode":"Isolated"})", 0x7201)},
        {"bypass mode 4 builds nothing", [&] { return bypass(4, 2, local, 0, nullptr); }, ""},
        {"sub-system", [&] {
             // Of the three values only the flag reaches "params"; 12 and 5 do not show up there.
             auto* r = new CReqSubSystemActiveSet;
             r->SetRequestInfo(atHeader(0x7301), tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE{12, 5, true});
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("alarmSubSystem.setActive", R"({"active":true})", 0x7301)},
        {"keyboard count", [&] {
             // Query type 340 selects the "AlarmKeyboard" word. The next case shows that a type
             // without a word sends null params and still builds a request.
             auto* r = new CReqGetDeviceCount;
             r->SetRequestInfo(atHeader(0x7401), 340);
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("commPort.getDeviceCount", R"({"type":"AlarmKeyboard"})", 0x7401)},
        {"device count of query type 0", [&] {
             auto* r = new CReqGetDeviceCount;
             r->SetRequestInfo(atHeader(0x7401), 0);
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("commPort.getDeviceCount", "null", 0x7401)},
        {"bypass query", [&] {
             auto* r = new CReqAlarmGetBypassMode;
             // These result arrays end with the factory, before the text is built, so building the
             // text must not touch them.
             int32_t modes[2] = {};
             r->SetRequestInfo(atHeader(0x7201), tagNET_DEVSTATE_GET_BYPASS{48, 2, local, 1, extended, modes, modes});
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("alarm.getBypassMode", R"({"channels":{"Local":[1,3],"Extended":[9]}})", 0x7201)},
        {"bypass query without channels", [&] {
             auto* r = new CReqAlarmGetBypassMode;
             // A count of 2 with a null array adds no channels, and with both lists empty "params"
             // becomes null rather than an object with empty lists.
             r->SetRequestInfo(atHeader(0x7201), tagNET_DEVSTATE_GET_BYPASS{48, 2, nullptr, 0, nullptr, nullptr, nullptr});
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("alarm.getBypassMode", "null", 0x7201)},
        {"traffic object for channel 2", [&] {
             // Sent with object 0, so the envelope has no "object": the reply to this request is
             // what supplies one, as the reply test below shows.
             auto* r = new CReqTrafficSnapInstance;
             r->SetRequestInfo(atHeader(0), 2);
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("trafficSnap.factory.instance", R"({"channel":2})", 0)},
        {"open for a 63-character plate", [&] {
             auto* r = new CReqOpenStrobe;
             // All 63 characters must arrive uncut.
             r->SetRequestInfo(atHeader(17), plate63.c_str());
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("trafficSnap.openStrobe", R"({"info":{"plateNumber":")" + plate63 + R"("}})", 17)},
        {"open for an empty plate", [&] {
             auto* r = new CReqOpenStrobe;
             r->SetRequestInfo(atHeader(17), "");
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("trafficSnap.openStrobe", R"({"info":{"plateNumber":""}})", 17)},
        {"close", [&] {
             auto* r = new CReqCloseStrobe;
             // No argument besides the header, yet "info" is still written, as null.
             r->SetRequestInfo(atHeader(17));
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("trafficSnap.closeStrobe", R"({"info":null})", 17)},
        {"forbid for time 0", [&] {
             auto* r = new CReqForbidOpenStrobe;
             // Time 0 is an ordinary value and is written as a number, not treated as missing.
             r->SetRequestInfo(atHeader(17), 0);
             return std::unique_ptr<IPDU>(r);
         }, atEnvelope("trafficSnap.forbidOpenStrobe", R"({"info":{"time":0}})", 17)},
        {"parking-space data detach for picture 9", [&] {
             // The detaches take session, request id and object in the constructor, followed by
             // the picture or lane number where there is one; no SetRequestInfo call follows.
             return std::unique_ptr<IPDU>(new CDetachParkingSpaceData(kAtSession, kAtRequestId, 17, 9));
         }, snapDetach("trafficSnap.detachParkingSpaceData", R"({"proc":null,"pictureId":9})", 17)},
        {"lane-state detach for lane 3", [&] {
             return std::unique_ptr<IPDU>(new CDetachLanesState(kAtSession, kAtRequestId, 17, 3));
         }, snapDetach("trafficSnap.detachLanesState", R"({"proc":null,"condition":{"LaneNumber":3}})", 17)},
        {"lane-state detach for lane -1 on object 0", [&] {
             return std::unique_ptr<IPDU>(new CDetachLanesState(kAtSession, kAtRequestId, 0, -1));
         }, snapDetach("trafficSnap.detachLanesState", R"({"proc":null,"condition":{"LaneNumber":-1}})", 0)},
        {"passing-car detach", [&] {
             // Unlike the two detaches above, "proc" carries the session number here and
             // "condition" is null.
             return std::unique_ptr<IPDU>(new CDetachCarPassInfo(kAtSession, kAtRequestId, 17));
         }, snapDetach("trafficSnap.detachCarPassInfo",
                       R"({"proc":)" + std::to_string(kAtSession) + R"(,"condition":null})", 17)},
        {"order states {1, 2}, {4, 1}, {5, 3}", [&] {
             // This text has "object":0 in it, which atEnvelope would leave out, so the golden is
             // spelled out in full.
             auto* r = new CReqSetOrderState;
             r->SetRequestInfo(atHeader(0), &orders);
             return std::unique_ptr<IPDU>(r);
         }, R"({"id":)" + std::to_string(kAtRequestId) +
                R"(,"method":"trafficParking.setOrderState","object":0,"session":61,"params":{"state":[{"Lane":1,"State":"Ordered"},{"Lane":4,"State":"Free"},{"Lane":5,"State":""}]}})"},
        {"no order states: no params", [&] {
             auto* r = new CReqSetOrderState;
             r->SetRequestInfo(atHeader(0), &noOrders);
             return std::unique_ptr<IPDU>(r);
         }, R"({"id":)" + std::to_string(kAtRequestId) + R"(,"method":"trafficParking.setOrderState","object":0,"session":61})"},
        {"a count without an array: no params", [&] {
             auto* r = new CReqSetOrderState;
             r->SetRequestInfo(atHeader(0), &noArray);
             return std::unique_ptr<IPDU>(r);
         }, R"({"id":)" + std::to_string(kAtRequestId) + R"(,"method":"trafficParking.setOrderState","object":0,"session":61})"},
    };
    // Keeps each text beside its golden so that Python can judge all pairs together after the
    // loop.
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = atText(*request);
        // A request that builds nothing has no JSON to parse, so it leaves the loop before the
        // comparison and is not passed to Python.
        if (c.expected.empty()) {
            EXPECT_EQ(text, "") << c.what;
            continue;
        }
        // Both sides are compared as parsed values, so member order does not matter: the goldens
        // put "session" before "object" in some texts and after it in others.
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        // The password must not appear in clear text in any request, whatever else its golden
        // says.
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << c.what;
        built.emplace_back(text, c.expected);
    }
    reqtest::expectPythonReadsAsGolden(built, "alarm-traffic-golden");
}

// An arming reply can say "result":true and still be a refusal: a non-empty source list in
// "detail" turns it into an error. The second half covers reading mode words and the object number
// a factory reply brings.
TEST(AlarmTrafficRequests, ArmingRefusalsAndWords)
{
    std::string sources = "[";
    // Gives the numbers 0 to 299, more than the 256 the result record takes. The first 256 are
    // kept in order, so index 255 holds 255, and 256 to 299 are dropped without a separate error.
    for (int i = 0; i < 300; ++i) sources += (i ? "," : "") + std::to_string(i);
    sources += "]";
    CReqSetArmModeEx refused;
    // 0x80000015 lies above INT_MAX, so as an int it is -2147483627; the cast lets it be compared
    // with the signed return value.
    EXPECT_EQ(atRead(refused, R"({"id":1,"result":true,"params":{"detail":{"AlarmSource":)" + sources + "}}}"),
              static_cast<int>(0x80000015u));
    EXPECT_EQ(refused.GetResult()->dwSourceNum, 256u);
    EXPECT_EQ(refused.GetResult()->nSource[255], 255);
    EXPECT_EQ(refused.GetResult()->dwLinkNum, 0u);
    // Empty lists name nothing that refused, so the arming counts as done. Lists of another kind
    // and a "detail" that is no object are treated the same way below.
    CReqSetArmModeEx empty;
    EXPECT_EQ(atRead(empty, R"({"id":1,"result":true,"params":{"detail":{"AlarmSource":[],"AlarmLink":[]}}})"), 0);
    CReqSetArmModeEx wrongKinds;
    EXPECT_EQ(atRead(wrongKinds, R"({"id":1,"result":true,"params":{"detail":{"AlarmSource":5,"AlarmLink":"x"}}})"), 0);
    CReqSetArmModeEx noDetail;
    EXPECT_EQ(atRead(noDetail, R"({"id":1,"result":true,"params":{"detail":7}})"), 0);

    // Bypass words in any case; anything else is 0.
    struct Word {
        const char* json;
        int number;
    };
    // The JSON quotes are part of the strings, so "1" is the number 1 and not a word. It gives 0,
    // which shows that mode numbers are not accepted in place of words.
    const Word words[] = {{R"("bypass")", 1}, {R"("ISOLATED")", 3}, {R"("Normal")", 2}, {R"("Bypassed")", 0},
                          {"1", 0}, {"null", 0}};
    for (const Word& w : words) EXPECT_EQ(CReqAlarmSetBypassMode::BypassNumber(parse(w.json)), w.number) << w.json;

    // A trafficSnap object of the reply; none from a refusal or a negative id.
    CReqTrafficSnapInstance made;
    // Here "result" is the new object's number rather than a plain success flag, and it lands in
    // m_object.
    EXPECT_EQ(atRead(made, R"({"id":1,"result":17})"), 0);
    EXPECT_EQ(made.m_object, 17u);
    CReqTrafficSnapInstance negative;
    EXPECT_NE(atRead(negative, R"({"id":1,"result":-3})"), 0);
    EXPECT_EQ(negative.m_object, 0u);
    // "result" 0 or missing gives the reply's mapped error; a boolean true is
    // the number 1.
    CReqTrafficSnapInstance zero;
    // The device code 285409281 is translated to 0x80000007. A reply that carries no "error", like
    // the next one, falls back to 0x80000015.
    EXPECT_EQ(atRead(zero, R"({"id":1,"result":0,"error":{"code":285409281}})"), static_cast<int>(0x80000007u));
    CReqTrafficSnapInstance bare;
    EXPECT_EQ(atRead(bare, R"({"id":1})"), static_cast<int>(0x80000015u));
    CReqTrafficSnapInstance one;
    EXPECT_EQ(atRead(one, R"({"id":1,"result":true})"), 0);
    EXPECT_EQ(one.m_object, 1u);
}

TEST(AlarmTrafficRequests, SubscriptionEndRepliesAndTheParkingHandleCopy)
{
    struct Case {
        const char* reply;
        int expected;
    };
    // For a detach, a missing "result" counts as a refusal just like false, and the error code is
    // used if there is one. Text that is no JSON, or JSON that is no object, gives the 0x80000015
    // fallback.
    const Case cases[] = {
        {R"({"id":1,"result":true})", 0},
        {R"({"id":1,"result":false,"error":{"code":285409281}})", static_cast<int>(0x80000007u)},
        {R"({"id":1,"result":false})", static_cast<int>(0x80000015u)},
        {R"({"id":1,"params":null,"error":{"code":285409281}})", static_cast<int>(0x80000007u)},
        {R"({"id":1,"params":null})", static_cast<int>(0x80000015u)},
        {"not json", static_cast<int>(0x80000015u)},
        {"[true]", static_cast<int>(0x80000015u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Made anew for each reply, so that nothing read from an earlier one can influence the
        // result.
        CDetachParkingSpaceData parking(1, 2, 3, 4);
        CDetachLanesState lanes(1, 2, 3, 4);
        CDetachCarPassInfo cars(1, 2, 3);
        // The casts are needed: a braced list in a range-for must have one element type, and three
        // different class pointers would not deduce to one.
        for (IPDU* r : {static_cast<IPDU*>(&parking), static_cast<IPDU*>(&lanes), static_cast<IPDU*>(&cars)})
            EXPECT_EQ(atRead(*r, c.reply), c.expected);
    }
    CDetachCarPassInfo nullText(1, 2, 3);
    EXPECT_EQ(nullText.Deserialize(nullptr, 0), static_cast<int>(0x80000015u));

    // The versioned copy of the parking detach: the handle from a caller's
    // record, nothing past a short one.
    int attachment = 0;
    tagNET_IN_DETACH_PARKINGSPACE from{sizeof from, 5, &attachment};
    tagNET_IN_DETACH_PARKINGSPACE to{sizeof to, 0, nullptr};
    CDetachParkingSpaceData::InterfaceParamConvert(&from, &to);
    EXPECT_EQ(to.lAttachHandle, &attachment);
    EXPECT_EQ(to.nReserved, 5);
    EXPECT_EQ(to.dwSize, sizeof to);
    // Only the stated size is short; the record itself is complete. A size of 8 ends before the
    // handle, so the handle is not copied and the target keeps its null.
    tagNET_IN_DETACH_PARKINGSPACE shortFrom{8, 5, &attachment};
    tagNET_IN_DETACH_PARKINGSPACE kept{sizeof kept, 0, nullptr};
    CDetachParkingSpaceData::InterfaceParamConvert(&shortFrom, &kept);
    EXPECT_EQ(kept.lAttachHandle, nullptr);
    tagNET_OUT_DETACH_PARKINGSPACE outFrom{sizeof outFrom}, outTo{sizeof outTo};
    CDetachParkingSpaceData::InterfaceParamConvert(&outFrom, &outTo);
    EXPECT_EQ(outTo.dwSize, sizeof outTo);
}

TEST(AlarmTrafficRequests, InputChannelsAndSlots)
{
    CReqGetAlarmInChannels list;
    // Longer than the name field: 127 characters are kept and the zero byte follows them, as the
    // strlen check below shows.
    const std::string longName(300, 'z');
    ASSERT_EQ(atRead(list, R"({"id":1,"result":true,"params":{"channels":[null,{"Channel":3,"Device":"d","Name":")" +
                               longName + R"("},{"Channel":"x","Name":5}]}})"),
              0);
    ASSERT_EQ(list.m_channels.size(), 3u);
    // A null element still takes a place in the list, marked as not valid, so positions match
    // those in the reply.
    EXPECT_EQ(list.m_channels[0].bValid, 0);
    EXPECT_EQ(list.m_channels[1].nChannel, 3);
    EXPECT_EQ(std::strlen(list.m_channels[1].szName), 127u);
    // Values of the wrong kind give 0 and an empty name instead of failing the whole reply.
    EXPECT_EQ(list.m_channels[2].nChannel, 0);
    EXPECT_STREQ(list.m_channels[2].szName, "");
    CReqGetAlarmInChannels many;
    std::string big = R"({"id":1,"result":true,"params":{"channels":[)";
    // The comma goes in front of each element but the first, which keeps the array valid JSON.
    for (int i = 0; i < 10000; ++i) big += i ? ",null" : "null";
    ASSERT_EQ(atRead(many, big + "]}}"), 0);
    EXPECT_EQ(many.m_channels.size(), 10000u) << "one record per element";

    CReqAlarmGetAllInSlots in;
    ASSERT_EQ(atRead(in, R"({"id":1,"result":true,"params":{"inputs":{"Local":8,"Remote":2}}})"), 0);
    EXPECT_EQ(in.m_local, 8);
    EXPECT_EQ(in.m_remote, 2);
    CReqAlarmGetAllOutSlots out;
    EXPECT_NE(atRead(out, R"({"id":1,"params":{"outputs":{"Local":8}}})"), 0) << "no result is no answer";
}

TEST(AlarmTrafficRequests, KeyboardCountReplies)
{
    struct Case {
        const char* reply;
        bool ok;
        int32_t count;
    };
    // Acceptance depends on valid JSON and "result":true, not on the count: a text "3" or an array
    // for "params" is accepted with count 0, and 4.9 is cut to 4. The last reply lacks its closing
    // brace and is refused as no JSON.
    const Case cases[] = {
        {R"({"id":1,"result":true,"params":{"count":3}})", true, 3},
        {R"({"id":1,"result":true,"params":{"count":"3"}})", true, 0},
        {R"({"id":1,"result":true,"params":{"count":-1}})", true, -1},
        {R"({"id":1,"result":true,"params":{"count":4.9}})", true, 4},  // a number of any kind
        {R"({"id":1,"result":true,"params":[4]})", true, 0},
        {R"({"id":1,"result":true})", true, 0},
        {R"({"id":1,"result":false,"params":{"count":3}})", false, 0},
        {R"({"id":1,"params":{"count":3}})", false, 0},
        {R"({"id":1,"result":true,"params":{"count":3})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        CReqGetDeviceCount r;
        EXPECT_EQ(atRead(r, c.reply) == 0, c.ok);
        if (c.ok) EXPECT_EQ(r.m_count.nAlarmKeyboardCount, c.count);
        // Checked for refused replies too: the size field has to stay set whatever was read.
        EXPECT_EQ(r.m_count.dwSize, sizeof(tagNET_ALARMKEYBOARD_COUNT));
    }
    // The copy stops at the shorter size.
    tagNET_ALARMKEYBOARD_COUNT from{sizeof from, 9};
    // A size of 4 is used up by the size field itself, so the count keeps its -1.
    tagNET_ALARMKEYBOARD_COUNT shortTo{4, -1};
    CReqGetDeviceCount::InterfaceParamConvert(&from, &shortTo);
    EXPECT_EQ(shortTo.nAlarmKeyboardCount, -1);
    tagNET_ALARMKEYBOARD_COUNT to{sizeof to, -1};
    CReqGetDeviceCount::InterfaceParamConvert(&from, &to);
    EXPECT_EQ(to.nAlarmKeyboardCount, 9);
}

TEST(AlarmTrafficRequests, ExtensionChannelReplies)
{
    // More elements than the caller's capacity of 1, each with a channel and no box number.
    std::string many = R"({"id":1,"result":true,"params":{"in":[)";
    for (int i = 0; i < 10000; ++i) many += i ? R"(,{"Channel":2})" : R"({"Channel":2})";
    many += "]}}";
    struct Case {
        std::string reply;
        bool ok;
        int32_t inReported, outReported;
        int32_t box, channel;  // of the first input record
        const char* name;
    };
    // Here -7, -9 and "was" are the values set before reading, so they stand for "not written". A
    // null element is written as -1, -1 and "NULL", while an empty or wrong-kind one gives 0, 0
    // and "". An "in" that is no array leaves everything as it was but is still accepted; empty
    // params are refused.
    const Case cases[] = {
        {R"({"id":1,"result":true,"params":{"in":[null],"out":[{"ExAlarmBox":2,"Channel":1}]}})", true, 1, 1, -1, -1,
         "NULL"},
        {R"({"id":1,"result":true,"params":{"in":[{"ExAlarmBox":4,"Channel":6,"Name":"hall"},{}]}})", true, 2, -7, 4, 6,
         "hall"},
        {many, true, 10000, -7, 0, 2, ""},
        // A value missing or of another kind writes 0 and the empty name.
        {R"({"id":1,"result":true,"params":{"in":[{"ExAlarmBox":"3","Name":7}]}})", true, 1, -7, 0, 0, ""},
        {R"({"id":1,"result":true,"params":{"in":[5]}})", true, 1, -7, 0, 0, ""},
        {R"({"id":1,"result":true,"params":{"in":{"Channel":2}}})", true, -7, -7, -9, -9, "was"},
        {R"({"id":1,"result":true,"params":{}})", false, -7, -7, -9, -9, "was"},
        {R"({"id":1,"result":false,"params":{"in":[null]}})", false, -7, -7, -9, -9, "was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 80));
        // Two records exist, but a capacity of 1 is announced below; the second is a guard that
        // shows any write past the capacity.
        tagNET_EXALARMCHANNEL_INFO in[2] = {{sizeof in[0], -9, -9, "was"}, {sizeof in[0], -9, -9, {}}};
        tagNET_EXALARMCHANNEL_INFO out[1] = {{sizeof out[0], -9, -9, {}}};
        CReqExAlarmChannels r;
        r.SetRequestInfo(atHeader(0x7201), tagNET_EXALARMCHANNELS{sizeof(tagNET_EXALARMCHANNELS), 1, -7, in, 1, -7, out});
        EXPECT_EQ(atRead(r, c.reply) == 0, c.ok);
        // Reports how many elements the reply had, not how many were stored: 10000 elements with
        // room for one give 10000.
        EXPECT_EQ(r.m_channels.nRetExAlarmInCount, c.inReported);
        EXPECT_EQ(r.m_channels.nRetExAlarmOutCount, c.outReported);
        EXPECT_EQ(in[0].nExAlarmBoxNum, c.box);
        EXPECT_EQ(in[0].nChannelID, c.channel);
        EXPECT_STREQ(in[0].szName, c.name);
        EXPECT_EQ(in[1].nExAlarmBoxNum, -9) << "nothing past the capacity";
    }
}

TEST(AlarmTrafficRequests, DefenceAreaTimesAndReplies)
{
    const char* tz = std::getenv("TZ");
    // Copied before setenv, because changing the variable may invalidate the pointer getenv
    // returned. Afterwards the pointer is only tested for null.
    const std::string oldTz = tz != nullptr ? tz : "";
    // Fixes the zone so that the expected clock values do not depend on the machine; tzset makes
    // the C library take the change up.
    setenv("TZ", "UTC0", 1);
    tzset();
    // 28800 is 8 * 3600, and it comes out as midnight on 1 January 1970: the conversion takes
    // eight hours off the given seconds.
    const NET_TIME epoch = CReqAlarmGetActivateDefenceArea::GetNetTimeByUTCTime(28800);
    EXPECT_EQ(epoch.dwYear, 1970u);
    EXPECT_EQ(epoch.dwMonth, 1u);
    EXPECT_EQ(epoch.dwDay, 1u);
    EXPECT_EQ(epoch.dwHour, 0u);
    // Zero means no time and gives an all-zero record, rather than a date eight hours before 1970.
    const NET_TIME zero = CReqAlarmGetActivateDefenceArea::GetNetTimeByUTCTime(0);
    EXPECT_EQ(zero.dwYear + zero.dwMonth + zero.dwDay + zero.dwHour + zero.dwMinute + zero.dwSecond, 0u);
    // The largest value, 4294967295, falls on 7 February 2106, and on the 6th once eight hours are
    // taken off. Squeezed into a signed 32-bit number it would land before 1970 instead.
    const NET_TIME last = CReqAlarmGetActivateDefenceArea::GetNetTimeByUTCTime(UINT32_MAX);
    EXPECT_EQ(last.dwYear, 2106u);

    struct Case {
        const char* reply;
        bool ok;
        int32_t reported;
        int32_t channel;
        uint32_t second;  // of the first record's time
    };
    // 28801 is one second past the eight-hour offset, hence second 1 in 1970. As before, -7 and -9
    // mark fields that were not written, and so does second 9.
    const Case cases[] = {
        {R"({"id":1,"result":true,"params":{"defenceAreas":[{"Channel":4,"ActivationTime":28801},{"Channel":5}]}})",
         true, 2, 4, 1},
        // A value missing or of another kind writes channel 0 and the all-zero time.
        {R"({"id":1,"result":true,"params":{"defenceAreas":[{"Channel":"4","ActivationTime":-5}]}})", true, 1, 0, 0},
        {R"({"id":1,"result":true,"params":{"defenceAreas":[null]}})", true, 1, 0, 0},
        {R"({"id":1,"result":true,"params":{"defenceAreas":"none"}})", true, -7, -9, 9},
        {R"({"id":1,"result":true})", true, -7, -9, 9},
        {R"({"id":1,"result":false,"params":{"defenceAreas":[{"Channel":4}]}})", false, -7, -9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        tagNET_ACTIVATEDEFENCEAREA_INFO areas[2] = {{sizeof areas[0], -9, {9, 9, 9, 9, 9, 9}},
                                                    {sizeof areas[0], -9, {}}};
        CReqAlarmGetActivateDefenceArea r;
        // Room for one record in the first list and none in the second, while areas has two;
        // areas[1] is again the guard.
        r.SetRequestInfo(atHeader(0x7201), tagNET_ACTIVATEDEFENCEAREA{40, 1, -7, areas, 0, -7, nullptr});
        EXPECT_EQ(atRead(r, c.reply) == 0, c.ok);
        EXPECT_EQ(r.m_areas.nRetAlarmInCount, c.reported);
        EXPECT_EQ(areas[0].nChannel, c.channel);
        EXPECT_EQ(areas[0].stuActivationTime.dwSecond, c.second);
        // The expected year follows from the second: 0 is the all-zero time, 9 the untouched
        // record and 1 the converted time in 1970.
        EXPECT_EQ(areas[0].stuActivationTime.dwYear, c.second == 0 ? 0u : c.second == 9 ? 9u : 1970u);
        EXPECT_EQ(areas[1].nChannel, -9) << "nothing past the capacity";
    }
    // An unset TZ is not the same as an empty one, so it is removed again if it was not there
    // before. The checks above are all EXPECT, which lets a failing run still get here; an ASSERT
    // would return early and leave UTC0 set for later tests.
    if (tz != nullptr) setenv("TZ", oldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Alarm bell, air-conditioner and infrared requests: their texts (read back
// by python3's json as well), the mode words both ways, the state reply and
// the versioned copies of the callers' records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqHome.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

constexpr uint32_t kHomeSession = 57;
// The shift puts 0x31 above the low byte and 43 in it: 49 * 256 + 43 = 12587, the number
// homeEnvelope() writes as "id".
constexpr uint32_t kHomeRequestId = (0x31u << 8) | 43u;

// The braces fill the header by position: session, request id, object. Swapping two of them still
// compiles, as all are 32-bit numbers, and shows up only as a text mismatch.
tagReqPublicParam homeHeader(uint32_t object) { return {kHomeSession, kHomeRequestId, object}; }

// Serializes a request and hands the buffer with its length to ownedText(). A missing text becomes
// an empty string, so the case fails at its comparison instead of reading an empty optional.
std::string homeText(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// Returns the request's own Deserialize() code, which these tests take as 0 for an accepted reply
// and non-zero for a refused one. The length leaves out the terminator.
int homeRead(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// Builds the expected text by hand, independently of the request's own writer. `params` is pasted
// in as raw JSON, so callers pass "null" or a complete object, and a text value must bring its own
// quotes.
std::string homeEnvelope(const char* method, const std::string& params, uint32_t object = 0)
{
    std::string e = std::string(R"({"id":)") + std::to_string(kHomeRequestId) + R"(,"method":")" + method +
                    R"(","params":)" + params + R"(,"session":)" + std::to_string(kHomeSession);
    // Object 0 means the request addresses no object yet, and the key is then left out rather than
    // written as 0. The two factory calls that pass no object rely on this.
    if (object != 0) e += R"(,"object":)" + std::to_string(object);
    return e + "}";
}

// Takes the mode as a plain int so that the tests can pass values with no word, such as 9 and -1.
// dwSize has to be set because the records carry their own length.
tagNET_CTRL_AIRCONDITION_SETMODE modeOf(int mode, int temperature)
{
    tagNET_CTRL_AIRCONDITION_SETMODE m{};
    m.dwSize = sizeof m;
    m.emMode = static_cast<__EM_AIRCONDITION_MODE>(mode);
    m.nTemperature = temperature;
    return m;
}

}  // namespace

TEST(HomeRequests, TextsOfEveryRequest)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IREQ>()> make;
        std::string expected;
    };
    // Sets the header and takes ownership of the raw pointer. It serves the requests that need
    // nothing beyond the header; those with an argument call their own two-argument
    // SetRequestInfo() on the concrete type before being wrapped.
    auto with = [](IREQ* r, uint32_t object) {
        r->SetRequestInfo(homeHeader(object));
        return std::unique_ptr<IREQ>(r);
    };
    // Twelve characters longer than the 48 the request is expected to keep, so the cut is visible
    // in the text.
    const std::string longId(60, 'a');
    // The lambdas capture `with` and `longId` by reference, so the table must not outlive this
    // test body. Building inside a lambda gives a case its own request when the loop reaches it.
    const std::vector<Case> cases = {
        {"alarm instance", [&] { return with(new CReqAlarmInstance, 0); },
         homeEnvelope("alarm.factory.instance", "null")},
        {"bell start", [&] {
             auto* b = new CReqAlarmBell("alarm.startAlarmBell");
             b->SetRequestInfo(homeHeader(0x7101), 3);
             return std::unique_ptr<IREQ>(b);
         }, homeEnvelope("alarm.startAlarmBell", R"({"channel":3})", 0x7101)},
        {"alarm destroy", [&] { return with(new CReqAlarmDestroy, 0x7101); },
         homeEnvelope("alarm.destroy", "null", 0x7101)},
        {"air instance keeps 48 characters", [&] { return with(new CReqAirConditionInstance(longId.c_str()), 0); },
         homeEnvelope("AirCondition.factory.instance", R"({"DeviceID":")" + longId.substr(0, 48) + R"("})")},
        {"air open", [&] { return with(new CReqAirConditionOpen, 0x7102); },
         homeEnvelope("AirCondition.open", "null", 0x7102)},
        {"air close", [&] { return with(new CReqAirConditionClose, 0x7102); },
         homeEnvelope("AirCondition.close", "null", 0x7102)},
        {"temperature", [&] {
             auto* r = new CReqAirConditionsSetTemperature;
             r->SetRequestInfo(homeHeader(0x7102), 19);
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setTemperature", R"({"temperature":19})", 0x7102)},
        {"adjustment", [&] {
             auto* r = new CReqAirConditionsAdjustTemperature;
             // A negative step checks that the scale is written as a signed number.
             r->SetRequestInfo(homeHeader(0x7102), -2);
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.adjustTemperature", R"({"Scale":-2})", 0x7102)},
        {"mode 4 and 26", [&] {
             auto* r = new CReqAirConditionsSetMode;
             r->SetRequestInfo(homeHeader(0x7102), modeOf(4, 26));
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setMode", R"({"Mode":"Wet","Temperature":26})", 0x7102)},
        {"mode 1 is Auto", [&] {
             auto* r = new CReqAirConditionsSetMode;
             r->SetRequestInfo(homeHeader(0x7102), modeOf(1, 20));
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setMode", R"({"Mode":"Auto","Temperature":20})", 0x7102)},
        {"mode 9 has no word", [&] {
             auto* r = new CReqAirConditionsSetMode;
             // A mode outside the word table still writes the "Mode" key, with an empty text, and
             // the temperature beside it is unaffected. The -1 case below covers the lower end,
             // where a check of the upper bound alone would index before the table.
             r->SetRequestInfo(homeHeader(0x7102), modeOf(9, 20));
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setMode", R"({"Mode":"","Temperature":20})", 0x7102)},
        {"negative mode has no word", [&] {
             auto* r = new CReqAirConditionsSetMode;
             r->SetRequestInfo(homeHeader(0x7102), modeOf(-1, 20));
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setMode", R"({"Mode":"","Temperature":20})", 0x7102)},
        {"wind mode 2", [&] {
             auto* r = new CReqAirConditionsSetWindMode;
             r->SetRequestInfo(homeHeader(0x7102), EM_AIRCONDITION_WINDMODE_AUTO);
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("AirCondition.setWindMode", R"({"Mode":"Auto"})", 0x7102)},
        {"infrared instance channel 0", [&] {
             auto* r = new CReqInfraredIntance;
             // Channel 0 is a real channel and must be written, unlike object 0, which is dropped
             // from the envelope.
             r->SetRequestInfo(homeHeader(0), 0);
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("Infrared.factory.instance", R"({"channel":0})")},
        {"infrared key 4294967295", [&] {
             auto* r = new CReqInfraredKeyCmd;
             // The largest 32-bit value: handled as a signed int it would come out as -1.
             r->SetRequestInfo(homeHeader(0x7103), 4294967295u);
             return std::unique_ptr<IREQ>(r);
         }, homeEnvelope("Infrared.keyCommand", R"({"id":4294967295})", 0x7103)},
        {"infrared destroy", [&] { return with(new CReqInfraredDestroy, 0x7103); },
         homeEnvelope("Infrared.destroy", "null", 0x7103)},
    };
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = homeText(*request);
        // Both sides are parsed first, so spacing in the text does not matter. A mismatch does not
        // stop the loop, and the pair is still collected for the Python pass after it.
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        built.emplace_back(text, c.expected);
    }
    reqtest::expectPythonReadsAsGolden(built, "home-golden");
}

TEST(HomeRequests, StateRepliesAndTheirWords)
{
    struct Case {
        const char* what;
        std::string state;  // "params"."State"
        int mode, wind, temperature;
        bool online, on;
        float actual;
    };
    // Words match whatever their case, so "COLD" gives 3. An unknown word such as "Breeze" gives
    // 0, and so does a value of the wrong kind: the number 4 under "Mode" is not taken as mode 4.
    // Flags are looser, as "On":1 reads as true.
    const Case cases[] = {
        {"words in capitals", R"({"Online":true,"On":true,"Temperature":22,"Mode":"COLD","WindMode":"high","ActualTemperature":23.5})",
         3, 3, 22, true, true, 23.5f},
        {"unknown fan word, no measured temperature", R"({"Mode":"wind","WindMode":"Breeze"})", 5, 0, 0, false, false,
         0.0f},
        {"words of the wrong kind", R"({"Mode":4,"WindMode":null,"Temperature":"warm","On":1})", 0, 0, 0, false, true,
         0.0f},
        {"no state at all", "null", 0, 0, 0, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        // A fresh request per case, so a field missing from one reply cannot pass on a value left
        // by the previous one. No header is set: reading a reply does not depend on
        // SetRequestInfo().
        CReqAirConditionsGetState req;
        ASSERT_EQ(homeRead(req, R"({"id":1,"result":true,"params":{"State":)" + c.state + "}}"), 0) << c.what;
        const tagNET_AIRCONDITION_STATE_INFO& s = req.m_state.stuInfo;
        EXPECT_EQ(s.emMode, c.mode) << c.what;
        EXPECT_EQ(s.emWindMode, c.wind) << c.what;
        EXPECT_EQ(s.nTemperature, c.temperature) << c.what;
        EXPECT_EQ(s.bOnline, c.online) << c.what;
        EXPECT_EQ(s.bOn, c.on) << c.what;
        EXPECT_FLOAT_EQ(s.fActualTemperature, c.actual) << c.what;
    }
    CReqAirConditionsGetState refused;
    EXPECT_NE(homeRead(refused, R"({"id":1,"result":false,"params":{"State":{"Mode":"Hot"}}})"), 0);
    CReqAirConditionsGetState noResult;
    // A reply without "result" has its own code, while an explicit false is only required to be
    // non-zero. The cast is needed because 0x80000015 does not fit a positive int and is returned
    // as a negative one.
    EXPECT_EQ(homeRead(noResult, R"({"id":1,"params":{"State":{"Mode":"Hot"}}})"), static_cast<int>(0x80000015u));
    EXPECT_EQ(noResult.m_state.stuInfo.emMode, 0) << "nothing is read from a failed reply";
    // "result" read as a boolean: a non-zero number or a non-empty text reads.
    for (const char* result : {"1", R"("ok")"}) {
        CReqAirConditionsGetState numbered;
        EXPECT_EQ(homeRead(numbered, std::string(R"({"id":1,"result":)") + result +
                                         R"(,"params":{"State":{"Mode":"Hot"}}})"),
                  0)
            << result;
        // The return code alone would not show that the state was read; a non-zero mode from "Hot"
        // does.
        EXPECT_NE(numbered.m_state.stuInfo.emMode, 0) << result;
        // This reply has no "params" at all, and a device list request still accepts it.
        CReqSmartHomeGetDeviceList list;
        EXPECT_EQ(homeRead(list, std::string(R"({"id":1,"result":)") + result + "}"), 0) << result;
    }
    CReqSmartHomeGetDeviceList zero;
    EXPECT_NE(homeRead(zero, R"({"id":1,"result":0})"), 0);
    // Every device of the reply is kept, past 4,096 too.
    std::string many = R"({"id":1,"result":true,"params":{"Devices":{"Projector":[)";
    for (int i = 0; i < 5000; ++i) many += std::string(i ? "," : "") + R"({"DeviceID":"p)" + std::to_string(i) + R"("})";
    CReqSmartHomeGetDeviceList all;
    // The suffix closes the array, "Devices", "params" and the reply, in that order. The size is
    // asserted before element 4999 is indexed.
    ASSERT_EQ(homeRead(all, many + "]}}}"), 0);
    ASSERT_EQ(all.m_devices.size(), 5000u);
    EXPECT_STREQ(all.m_devices[4999].szDeviceID, "p4999");
    // For an instance request a negative number in "result" is a failure, although it is non-zero,
    // and no object id may be kept from it.
    CReqAlarmInstance negative;
    EXPECT_NE(homeRead(negative, R"({"id":1,"result":-5})"), 0);
    EXPECT_EQ(negative.m_object, 0u);
}

TEST(HomeRequests, OlderCallersRecordsCopyWhatTheyHold)
{
    // A state record whose inner state stops after the two flags: the
    // temperature is neither read nor written.
    tagNET_GET_AIRCONDITION_STATE full{};
    // The outer and the nested record each carry a dwSize, and both must be set: the nested one
    // decides which state members are copied.
    full.dwSize = sizeof full;
    full.stuInfo.dwSize = sizeof full.stuInfo;
    full.stuInfo.bOnline = true;
    full.stuInfo.bOn = true;
    full.stuInfo.nTemperature = 30;
    tagNET_GET_AIRCONDITION_STATE old{};
    old.dwSize = sizeof old;
    // Four bytes of dwSize plus two one-byte flags make 6. The -1 below is a marker that differs
    // from the source's 30, so an unwanted write would show.
    old.stuInfo.dwSize = 6;
    old.stuInfo.nTemperature = -1;
    CReqAirConditionsGetState::InterfaceParamConvert(&full, &old);
    EXPECT_TRUE(old.stuInfo.bOnline);
    EXPECT_TRUE(old.stuInfo.bOn);
    EXPECT_EQ(old.stuInfo.nTemperature, -1);
    // Ten bytes count the temperature by the running total, but it would
    // end past the caller's record: it is copied once the record holds it.
    old.stuInfo.dwSize = 10;
    CReqAirConditionsGetState::InterfaceParamConvert(&full, &old);
    EXPECT_EQ(old.stuInfo.nTemperature, -1);
    // Two padding bytes follow the flags, so the temperature occupies bytes 8 to 11 and fits only
    // from size 12. Adding up member sizes gives 4 + 1 + 1 + 4 = 10, which is why 10 is tried
    // first.
    old.stuInfo.dwSize = 12;
    CReqAirConditionsGetState::InterfaceParamConvert(&full, &old);
    EXPECT_EQ(old.stuInfo.nTemperature, 30);

    // A device id filling its whole field arrives terminated.
    tagNET_CTRL_OPEN_AIRCONDITION open{};
    open.dwSize = sizeof open;
    std::memset(open.szDeviceID, 'x', sizeof open.szDeviceID);
    tagNET_CTRL_OPEN_AIRCONDITION copy{};
    copy.dwSize = sizeof copy;
    CReqAirConditionOpen::InterfaceParamConvert(&open, &copy);
    // One byte of the field goes to the terminator, leaving 47 characters. Without it strlen()
    // would run on past the field.
    EXPECT_EQ(std::strlen(copy.szDeviceID), 47u);

    tagNET_CTRL_INFRARED_KEY_PARAM key{sizeof key, 2, 4294967295u};
    tagNET_CTRL_INFRARED_KEY_PARAM keyCopy{sizeof keyCopy, 0, 0};
    CReqInfraredKeyCmd::InterfaceParamConvert(&key, &keyCopy);
    EXPECT_EQ(keyCopy.nChannel, 2);
    EXPECT_EQ(keyCopy.dwID, 4294967295u);
    // Here the source is the short record: 8 bytes hold dwSize and the channel, so the id 77 lies
    // beyond its stated end. The channel arrives and the id stays 0, even though the destination
    // has room for it.
    tagNET_CTRL_INFRARED_KEY_PARAM shortKey{8, 5, 77};
    tagNET_CTRL_INFRARED_KEY_PARAM shortCopy{sizeof shortCopy, 0, 0};
    CReqInfraredKeyCmd::InterfaceParamConvert(&shortKey, &shortCopy);
    EXPECT_EQ(shortCopy.nChannel, 5);
    EXPECT_EQ(shortCopy.dwID, 0u) << "past the caller's record";
}

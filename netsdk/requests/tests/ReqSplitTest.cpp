// The split-screen and detach requests: their texts against golden JSON
// (judged by python3 as well), and their readers against replies with the
// flags set, missing, of the wrong type, refused or unreadable.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqAttachDetach.h"
#include "netsdk/requests/ReqSplit.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

// Shows up twice in some texts: as "session" and, in the two detach requests, as the "proc"
// member.
constexpr uint32_t kSession = 77;
// Comes to 0x12342B, the 1193003 in the golden texts.
constexpr uint32_t kRequestId = (0x1234u << 8) | 43u;
constexpr uint32_t kObject = 0x5101;
// The code expected when a reply can't be parsed or carries no usable result, as opposed to a
// refusal with an error code of its own.
constexpr int kReturnData = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
// A device's "invalid request", which the error table maps to an illegal
// parameter.
constexpr const char* kRefused = R"({"result":false,"error":{"code":285409281}})";
constexpr int kRefusedCode = static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM);

tagReqPublicParam header(uint32_t object = 0) { return {kSession, kRequestId, object}; }

// A request that fails to serialize gives an empty text here, which then differs from any golden
// value, so the failure shows in the comparison.
std::string textOf(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// Passes the true length of the reply along with the text.
int read(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// SetRequestInfo is called on the concrete type before the pointer is turned into one to IPDU. It
// suits only requests that take the header alone; those with other arguments are set up by hand in
// the table.
template <typename R>
std::unique_ptr<IPDU> withHeader(std::unique_ptr<R> request, uint32_t object)
{
    request->SetRequestInfo(header(object));
    return request;
}

}  // namespace

// Each row makes its request, serializes it and compares the result with the golden JSON. The
// factory requests carry object 0 and write no "object" member, while the destroy request writes
// it even when it is 0.
TEST(ReqSplit, GoldenRequestTexts)
{
    struct Case {
        const char* what;
        // A function rather than a ready request, because the requests can't share one setup:
        // their constructors and SetRequestInfo arguments differ.
        std::function<std::unique_ptr<IPDU>()> make;
        const char* expected;
    };
    const char* composite = "wall-1/screen 2";
    const Case cases[] = {
        {"instance for a channel", [] { return withHeader(std::make_unique<CReqSplitInstance>(5), 0); },
         R"({"id":1193003,"method":"split.factory.instance","params":{"channel":5},"session":77})"},
        {"instance for a negative channel", [] { return withHeader(std::make_unique<CReqSplitInstance>(-1), 0); },
         R"({"id":1193003,"method":"split.factory.instance","params":{"channel":-1},"session":77})"},
        {"instance for a composite screen",
         [composite] { return withHeader(std::make_unique<CReqSplitInstance>(composite), 0); },
         R"({"id":1193003,"method":"split.factory.instanceByCompositeID","params":{"compositeID":"wall-1/screen 2"},)"
         R"("session":77})"},
        {"destroy",
         [] {
             // This request takes session, id and object as separate numbers, so withHeader does
             // not fit.
             auto r = std::make_unique<CReqSplitDestroy>();
             r->SetRequestInfo(kSession, kRequestId, kObject);
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"split.destroy","object":20737,"params":null,"session":77})"},
        {"destroy of object 0 still names it",
         [] {
             auto r = std::make_unique<CReqSplitDestroy>();
             r->SetRequestInfo(kSession, kRequestId, 0);
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"split.destroy","object":0,"params":null,"session":77})"},
        {"enable the tour",
         [] {
             // The flag comes in with the header, and both values are tested because false must be
             // written out and not omitted.
             auto r = std::make_unique<CReqSplitEnableTour>();
             r->SetRequestInfo(header(kObject), true);
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"split.enableTour","object":20737,"params":{"enable":true},"session":77})"},
        {"disable the tour",
         [] {
             auto r = std::make_unique<CReqSplitEnableTour>();
             r->SetRequestInfo(header(kObject), false);
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"split.enableTour","object":20737,"params":{"enable":false},"session":77})"},
        {"is the tour enabled", [] { return withHeader(std::make_unique<CReqSplitIsTourEnabled>(), kObject); },
         R"({"id":1193003,"method":"split.isTourEnabled","object":20737,"params":null,"session":77})"},
        {"is the tour started", [] { return withHeader(std::make_unique<CReqSplitIsTourStarted>(), kObject); },
         R"({"id":1193003,"method":"split.isTourStarted","object":20737,"params":null,"session":77})"},
        {"storage write-info detach",
         [] { return withHeader(std::make_unique<CReqNetStorageDetachWriteInfo>(), kObject); },
         R"({"id":1193003,"method":"NetStorage.detachWriteInfo","object":20737,"params":{"proc":77},"session":77})"},
        {"storage destroy", [] { return withHeader(std::make_unique<CReqNetStorageDestroy>(), kObject); },
         R"({"id":1193003,"method":"NetStorage.destroy","object":20737,"params":null,"session":77})"},
        {"alarm detach", [] { return withHeader(std::make_unique<CReqSCADAAlarmDetach>(), kObject); },
         R"({"id":1193003,"method":"SCADA.alarmDetach","object":20737,"params":{"proc":77},"session":77})"},
    };
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = textOf(*request);
        // Both sides are parsed first, so member order and spacing don't matter, only the values.
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        built.emplace_back(text, c.expected);
    }

    // python3 reads every text and finds it equal to its golden value.
    reqtest::expectPythonReadsAsGolden(built, "reqsplit");
}

// Success needs a result that can be read as a nonzero unsigned number. On failure m_object must
// be 0, so a caller can't pick up a false id.
TEST(ReqSplit, TheInstanceKeepsTheResultAsItsObjectId)
{
    struct Case {
        const char* reply;
        int expected;
        uint32_t object;
    } cases[] = {
        {R"({"result":20737})", 0, 20737},
        {R"({"result":4294967295})", 0, 4294967295u},
        {R"({"result":0})", kReturnData, 0},
        {R"({"result":-5})", kReturnData, 0},
        {R"({"result":"20737"})", kReturnData, 0},
        {R"({"result":true})", 0, 1},  // read as an unsigned number
        {R"({"result":20737.0})", 0, 20737},
        {R"({"id":1})", kReturnData, 0},
        {kRefused, kRefusedCode, 0},
        {"not json", kReturnData, 0},
    };
    for (const Case& c : cases) {
        // A new request for each row, so the object id of one reply can't carry over into the
        // next.
        CReqSplitInstance request(2);
        EXPECT_EQ(read(request, c.reply), c.expected) << c.reply;
        EXPECT_EQ(request.m_object, c.object) << c.reply;
    }
}

// A reply that can be parsed always sets m_result, to 0 when the result is false, missing or
// refused.
TEST(ReqSplit, TheDestroyKeepsTheResult)
{
    struct Case {
        const char* reply;
        int expected;
        uint8_t result;
    } cases[] = {
        {R"({"result":true})", 0, 1},
        {R"({"result":false})", kReturnData, 0},
        {R"({"id":9})", kReturnData, 0},
        {kRefused, kRefusedCode, 0},
        {"{", kReturnData, 0xAA},
    };
    for (const Case& c : cases) {
        CReqSplitDestroy request;
        // The marker 0xAA is neither 0 nor 1, so it tells a result that was written as 0 from one
        // that was never touched. Only the unreadable "{" leaves it in place.
        request.m_result = 0xAA;
        EXPECT_EQ(read(request, c.reply), c.expected) << c.reply;
        EXPECT_EQ(request.m_result, c.result) << c.reply;
    }
}

// The flag follows loose truth rules: the number 1 and the non-empty text "no" both read as true,
// while an empty text or a missing member reads as false. The result is treated alike, so 1 passes
// and 0 fails.
TEST(ReqSplit, TheTourFlagsComeWithATrueResult)
{
    struct Case {
        const char* what;
        std::string params;  // the reply's "params" member ("" for none)
        const char* result;  // the reply's "result" member ("" for none)
        int expected;
        // Checked only in rows that expect success; in the others the value has no effect.
        bool flag;
    } cases[] = {
        {"set", "true", "true", 0, true},
        {"clear", "false", "true", 0, false},
        {"a number", "1", "true", 0, true},
        {"missing", "", "true", 0, false},
        {"a non-empty text", R"("no")", "true", 0, true},
        {"an empty text", R"("")", "true", 0, false},
        {"a number result", "true", "1", 0, true},
        {"a zero result", "true", "0", kReturnData, true},
        {"no result", "true", "", kReturnData, true},
        {"result false", "true", "false", kReturnData, true},
    };
    for (const Case& c : cases) {
        // Every row runs once for each request, since both follow the same rules and differ only
        // in the member name.
        for (const char* member : {"enable", "started"}) {
            SCOPED_TRACE(std::string(c.what) + " " + member);
            std::string reply = R"({"id":1193003)";
            // For the first row this adds "params":{"enable":true}. An empty string leaves the
            // whole "params" object out, not just the flag.
            if (!c.params.empty()) reply += R"(,"params":{")" + std::string(member) + "\":" + c.params + "}";
            if (c.result[0] != '\0') reply += R"(,"result":)" + std::string(c.result);
            reply += "}";
            CReqSplitIsTourEnabled enabled;
            CReqSplitIsTourStarted started;
            // The cast gives both branches the common type IPDU, so the reference binds to one of
            // the two objects and the flag can be read from that same object afterwards.
            IPDU& request = std::string(member) == "enable" ? static_cast<IPDU&>(enabled) : started;
            EXPECT_EQ(read(request, reply), c.expected) << reply;
            // The flag is read before the result is judged; the callers take
            // it only on success.
            if (c.expected == 0) {
                EXPECT_EQ(std::string(member) == "enable" ? enabled.m_enable : started.m_started, c.flag);
            }
        }
    }
    // An error code in the reply wins over the general kReturnData.
    CReqSplitIsTourEnabled refused;
    EXPECT_EQ(read(refused, kRefused), kRefusedCode);
}

// These replies carry no data of their own, so the result member and the error decide the outcome
// alone.
TEST(ReqSplit, DetachRepliesAreJudgedByTheEnvelope)
{
    for (IREQ* r : std::initializer_list<IREQ*>{new CReqNetStorageDetachWriteInfo, new CReqNetStorageDestroy,
                                                new CReqSCADAAlarmDetach}) {
        // Takes over the raw pointer from the list, so each request is freed at the end of its
        // turn.
        std::unique_ptr<IREQ> owned(r);
        SCOPED_TRACE(r->m_method);
        EXPECT_EQ(read(*r, R"({"result":true})"), 0);
        EXPECT_EQ(read(*r, kRefused), kRefusedCode);
        EXPECT_EQ(read(*r, "[broken"), kReturnData);
    }
}

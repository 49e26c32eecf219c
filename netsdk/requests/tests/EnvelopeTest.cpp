/*
 * Checks the JSON envelope around a request in both directions. Small IREQ subclasses are given
 * session, id and object numbers, serialised, and compared with exact texts, then read again by
 * jsoncpp and Python. Replies go the other way: Deserialize turns "result" and "error" into a
 * return code, may store an object id, and hands accepted replies to OnDeserialize. Further tests
 * cover the mapping of device error codes and the bounded text helpers of CRequest. SetRequestInfo
 * has to come before Serialize, since the numbers it stores appear in the text.
 */
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/Request.h"

#include "tools/testsupport/TestSupport.h"

#include "netsdk/requests/tests/JsonTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using NetSDK::Json::Value;

namespace {

// An absent text becomes an empty string, so a failed Serialize shows up as a plain mismatch in
// EXPECT_EQ.
std::string takeTextImpl(char* text, int length)
{
    return reqtest::ownedText(text, length).value_or(std::string());
}

class PlainRequest : public IREQ {
public:
    explicit PlainRequest(const char* method) : IREQ(method) {}
};

// A request steered by its public fields: refuse makes serialising fail before anything is
// written, accept is the answer OnDeserialize gives, and calls shows whether the envelope passed
// the reply on at all.
class ParamsRequest : public IREQ {
public:
    ParamsRequest() : IREQ("devVideoInput.setFishEyeEPtz") {}
    bool OnSerialize(Value& root) override
    {
        if (refuse) {
            return false;
        }
        root["params"]["path"] = "/a/b";
        root["params"]["n"] = -3;
        return true;
    }
    bool OnDeserialize(const Value& reply) override
    {
        ++calls;
        // Most replies in ReplyRules have no "params", so this read also runs on an absent member.
        seen = reply["params"]["x"].asInt();
        return accept;
    }
    bool refuse = false;
    bool accept = true;
    int calls = 0;
    int seen = 0;
};

// Stubs for both directions, so the CRequest base can be instantiated and its own helpers tested
// without any JSON.
class ConcreteRequest : public CRequest {
public:
    char* Serialize(int& length) override
    {
        length = 0;
        return nullptr;
    }
    int Deserialize(const char*, int) override { return 0; }
};

// Serialises first, then reads the length.
#define takeText(call, length) [&] { char* t_ = (call); return takeTextImpl(t_, length); }()

}  // namespace

TEST(Envelope, GoldenRequestTexts)
{
    PlainRequest plain("system.supportTarget");
    // The fields are session, request id and object. MakeRequestId(1, 43) gives 1 * 256 + 43 =
    // 299, and object 0 leaves "object" out of the text.
    plain.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(1, 43), 0});
    int length = -1;
    EXPECT_EQ(takeText(plain.Serialize(length), length),
              "{ \"id\" : 299, \"method\" : \"system.supportTarget\", \"params\" : null, \"session\" : 7 }\n");

    ParamsRequest withParams;
    // All three numbers are at or near the 32-bit limits: 0x80000001 must print as 2147483649, not
    // as a negative number.
    withParams.SetRequestInfo(tagReqPublicParam{0xFFFFFFFFu, 0x7FFFF12Bu, 0x80000001u});
    withParams.SetTargetID("sub/1");
    withParams.SetTargetID(nullptr);  // keeps the earlier target
    EXPECT_EQ(takeText(withParams.Serialize(length), length),
              "{ \"id\" : 2147479851, \"method\" : \"devVideoInput.setFishEyeEPtz\", \"object\" : 2147483649, "
              "\"params\" : { \"n\" : -3, \"path\" : \"\\/a\\/b\" }, \"session\" : 4294967295, \"target\" : \"sub\\/1\" }\n");

    withParams.refuse = true;
    // A non-zero start value proves that a refused Serialize resets the length itself.
    length = 5;
    EXPECT_EQ(withParams.Serialize(length), nullptr);
    EXPECT_EQ(length, 0);
    PlainRequest noMethod(nullptr);
    EXPECT_EQ(noMethod.Serialize(length), nullptr);
}

TEST(Envelope, RequestTextReadByPythonAndJsoncpp)
{
    ParamsRequest r;
    r.SetRequestInfo(tagReqPublicParam{12, MakeRequestId(0x7FFFF0, 20), 99});
    int length = 0;
    const std::string text = takeText(r.Serialize(length), length);
    std::unique_ptr<::Json::CharReader> reader(::Json::CharReaderBuilder().newCharReader());
    ::Json::Value back;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &back, nullptr));
    EXPECT_EQ(back["id"].asUInt(), 0x7FFFF014u);
    EXPECT_EQ(back["params"]["path"].asString(), "/a/b");
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    talvo::test::TempDir dir("envelope");
    talvo::test::writeFile(dir.file("req.json"), text);
    // The script sits in single quotes so the shell leaves its double quotes alone. Printing the
    // sorted keys also proves that no "target" is written when none was set.
    auto out = talvo::test::runCommand(
        talvo::test::python3() + " -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d[\"id\"], d[\"method\"], d[\"object\"], d[\"params\"][\"path\"], d[\"params\"][\"n\"], d[\"session\"], "
        "sorted(d.keys()))' " +
        dir.file("req.json"));
    EXPECT_EQ(out.output,
              "2147479572 devVideoInput.setFishEyeEPtz 99 /a/b -3 12 ['id', 'method', 'object', 'params', 'session']\n");
}

TEST(Envelope, ReplyRules)
{
    // One reply with the expected return code, the number of OnDeserialize calls and the value of
    // m_object afterwards.
    struct Case {
        const char* reply;
        int expected;
        int onDeserializeCalls;
        uint32_t object;
    };
    const Case cases[] = {
        {"{ \"id\" : 1, \"result\" : 7 }", 0, 1, 7},
        {"{ \"result\" : true, \"params\" : { \"x\" : 4 } }", 0, 1, 55},
        {"{ \"result\" : false, \"error\" : { \"code\" : 286195713 } }", static_cast<int>(0x8000019bu), 0, 55},
        {"{ \"result\" : false }", static_cast<int>(0x80000015u), 0, 55},
        {"{ \"result\" : false, \"error\" : { \"code\" : \"286195713\" } }", static_cast<int>(0x80000015u), 0, 55},
        {"{ \"result\" : false, \"error\" : { \"code\" : 12345 } }", static_cast<int>(0x80000015u), 0, 55},
        {"{ \"params\" : null }", 0, 1, 55},
        {"{ \"result\" : \"yes\" }", 0, 1, 55},
        {"{ \"result\" : 4294967295 }", 0, 1, 4294967295u},
        // Beyond 32 bits the reader's number is no object id.
        {"{ \"result\" : 8589934599 }", 0, 1, 55},
        {"{ \"result\" : -2 }", 0, 1, 4294967294u},
        {"{ \"result\" : 7.0 }", 0, 1, 55},
        {"not json", static_cast<int>(0x80000015u), 0, 55},
        {"", static_cast<int>(0x80000015u), 0, 55},
    };
    for (const Case& c : cases) {
        ParamsRequest r;
        // 55 marks an untouched object id. Only an integer "result" that fits 32 bits replaces it:
        // 7 does, -2 wraps to 4294967294, while true, "yes" and 7.0 leave 55.
        r.m_object = 55;
        EXPECT_EQ(r.Deserialize(c.reply, static_cast<int>(std::strlen(c.reply))), c.expected) << c.reply;
        EXPECT_EQ(r.calls, c.onDeserializeCalls) << c.reply;
        EXPECT_EQ(r.m_object, c.object) << c.reply;
    }
    ParamsRequest refusing;
    refusing.accept = false;
    EXPECT_EQ(refusing.Deserialize("{ \"result\" : true }", 0), static_cast<int>(0x80000015u));
    EXPECT_EQ(refusing.Deserialize(nullptr, 3), static_cast<int>(0x80000015u));
}

TEST(Envelope, DeviceErrorCodesAreReadInBothJsonForms)
{
    // The table's two ends and a code the device answers for a bad
    // parameter (what the whole table holds is the code's own data).
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0x11020402, 0x80000186}, {0x11030001, NET_SDK_ERROR_ILLEGAL_PARAM}, {0x11160001, 0x800001a8}};
    for (const auto& row : rows) {
        // The same code is stored once as unsigned and once as signed int, because a JSON value
        // may hold a positive number in either form.
        Value reply;
        reply["error"]["code"] = row.first;
        EXPECT_EQ(ParseErrorCode(reply), row.second) << std::hex << row.first;
        Value signedReply;
        signedReply["error"]["code"] = static_cast<int>(row.first);
        EXPECT_EQ(ParseErrorCode(signedReply), row.second) << std::hex << row.first;
    }
    EXPECT_EQ(ParseErrorCode(Value()), 0x80000015u);
    Value unknown;
    unknown["error"]["code"] = 0x11100009;
    EXPECT_EQ(ParseErrorCode(unknown), 0x80000015u);
    Value negative;
    negative["error"]["code"] = -1;
    EXPECT_EQ(ParseErrorCode(negative), 0x80000015u);
    Value high;
    // This differs from the listed 0x11030001 only in the top bit, so a lookup that dropped the
    // bit would wrongly find a match.
    high["error"]["code"] = 0x91030001u;  // above 0x7FFFFFFF: read unsigned, never as an overflowing int
    EXPECT_EQ(ParseErrorCode(high), 0x80000015u);
}

TEST(CRequestBase, TextHelpersStayWithinTheirBuffers)
{
    Value v;
    // The length of 7 spans the embedded NUL, yet the text ends there; the next call shows the
    // length cutting a text that has no NUL within it.
    CRequest::packetAssicToUtf8Jason(v, "abc\0def", 7);
    EXPECT_EQ(v.asString(), "abc");
    CRequest::packetAssicToUtf8Jason(v, "abcdef", 4);
    EXPECT_EQ(v.asString(), "abcd");

    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // Eight characters do not fit in eight bytes with a terminator, so the last one is dropped.
    EXPECT_EQ(CRequest::parseUtf8JasonToAssic(Value("12345678"), buffer, 8), 0);
    EXPECT_STREQ(buffer, "1234567");
    std::memset(buffer, 'x', sizeof(buffer));
    // A null value writes nothing, not even a terminator, so the fill byte survives.
    CRequest::parseUtf8JasonToAssic(Value(), buffer, 8);
    EXPECT_EQ(buffer[0], 'x');

    ConcreteRequest request;
    EXPECT_EQ(request.GetRespondTpye(), -1);
    request.SetRequestInfo(tagReqPublicParam{1, 2, 3});
    EXPECT_EQ(request.m_sessionId, 1u);
    EXPECT_EQ(request.m_requestIdBase, 2u);
    EXPECT_EQ(request.m_objectId, 3u);
    request.DelEventData(nullptr);
    __EVENT_DATA other{};
    // The payload lives on the stack, so releasing it would be an error; the pointer must come
    // back unchanged.
    int payload = 0;
    other.nCode = 5;
    other.pData = &payload;
    request.DelEventData(&other);  // not a code this base frees
    EXPECT_EQ(other.pData, &payload);
}

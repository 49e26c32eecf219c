// The door and video-talk-phone requests built from rows: their texts against
// golden JSON (judged by python3 as well), one table of reply rules, the
// notification reader, and the versioned copies of every record these
// families serve, tried at every caller size with buffers of exactly that
// size (so that ASan sees any byte read or written past the caller's record).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqAccessControl.h"
#include "netsdk/requests/ReqPos.h"
#include "netsdk/requests/ReqVideoAnalyse.h"
#include "netsdk/requests/ReqVideoTalkPhone.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

constexpr uint32_t kSession = 77;
// The value is 0x12342B, which is the 1193003 seen as "id" in the golden texts. XORed with the
// session 77 (0x4D) it gives 0x123466, the 1193062 expected as "proc" of the POS detach.
constexpr uint32_t kRequestId = (0x1234u << 8) | 43u;
// In decimal this is 20737, the form in which the golden texts show it.
constexpr uint32_t kObject = 0x5101;
// Deserialize returns an int, so the code is cast once here to keep the comparisons signed.
constexpr int kReturnData = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);

// With the default object 0, a request with the ordinary envelope leaves out the "object" member.
tagReqPublicParam header(uint32_t object = 0) { return {kSession, kRequestId, object}; }

// Serialize reports the length through its argument, and ownedText turns the raw buffer into a
// string. A request that builds no text yields "", which the rain brush test relies on.
std::string textOf(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// The length is passed beside the pointer, as Deserialize expects, and the result is 0 or an error
// code.
int read(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

template <typename R>
std::unique_ptr<IPDU> withHeader(std::unique_ptr<R> request, uint32_t object, const char* target = nullptr)
{
    // The call names IREQ because several request classes declare their own SetRequestInfo that
    // takes a record, and such an overload hides the base one.
    request->IREQ::SetRequestInfo(header(object));
    // A null target leaves "target" out of the text, so the default stands for the device itself.
    request->SetTargetID(target);
    return request;
}

std::unique_ptr<IPDU> vtpInstance(int32_t subClass)
{
    // Golden texts cover 0, 1 and 2 as "SIP", "GSM" and "Talvo2". Numbers outside that range, 3
    // and -1, give a null "subClassID" instead of a failure.
    auto r = std::make_unique<CReqVTPInstance>();
    r->m_subClassID = subClass;
    return withHeader(std::move(r), 0);
}

std::unique_ptr<IPDU> divertAck(int32_t ack, const char* callId)
{
    // The record is a local that ends with this function, while the text is built later by the
    // caller. The golden texts therefore hold only if the request keeps its own copy of the
    // fields. The characters behind callId belong to the caller.
    tagNET_CTRL_VTP_DIVERTACK in{sizeof(tagNET_CTRL_VTP_DIVERTACK), 1, callId, ack};
    auto r = std::make_unique<CReqVTPDivertAck>();
    r->SetRequestInfo(header(kObject), in);
    return r;
}

// A self-enveloping row, as later families use them.
const domain::Row kSelfEnveloping = {"magicBox.selfTest", domain::Envelope::SelfEnveloping, domain::ObjectRule::None,
                                     nullptr, 0, nullptr, 0, nullptr, domain::ReplyRule::Envelope};

}  // namespace

// Texts are compared as parsed values, so member order and spacing do not matter. The raw texts
// are collected on the way and given to Python at the end, so that a second JSON reader has to
// agree.
TEST(DomainRequests, GoldenRequestTexts)
{
    const std::string longId(200, 'c');
    // A 128-byte field holds 127 characters and the terminator, so this is what remains of a
    // longer call id once it has been copied into such a field.
    const std::string cut(127, 'c');
    // make is a factory and not a finished request, so each request is built only when its case
    // runs and no state passes between cases.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IPDU>()> make;
        std::string expected;
    };
    // The ordinary envelope omits an object of 0 and a null target. The self-enveloping row at the
    // end behaves differently: it writes object 0 and drops the target although one is set.
    const std::vector<Case> cases = {
        {"door 0 on the device itself",
         [] { return withHeader(std::make_unique<CReqAccessControlInstance>(0), 0); },
         R"({"id":1193003,"method":"accessControl.factory.instance","params":{"Channel":0},"session":77})"},
        {"door 3 of a sub-device",
         [] { return withHeader(std::make_unique<CReqAccessControlInstance>(3), 0, "sub-7"); },
         R"({"id":1193003,"method":"accessControl.factory.instance","params":{"Channel":3},"session":77,"target":"sub-7"})"},
        {"open on the object",
         [] { return withHeader(std::make_unique<CReqAccessControlOpenDoor>(), kObject, "sub-7"); },
         R"({"id":1193003,"method":"accessControl.openDoor","object":20737,"params":null,"session":77,"target":"sub-7"})"},
        {"open without an object",
         [] { return withHeader(std::make_unique<CReqAccessControlOpenDoor>(), 0); },
         R"({"id":1193003,"method":"accessControl.openDoor","params":null,"session":77})"},
        {"door object's end",
         [] { return withHeader(std::make_unique<CReqAccessControlDestroy>(), kObject, "sub-7"); },
         R"({"id":1193003,"method":"accessControl.destroy","object":20737,"params":null,"session":77,"target":"sub-7"})"},
        {"phone SIP", [] { return vtpInstance(0); },
         R"({"id":1193003,"method":"VideoTalkPhone.factory.instance","params":null,"session":77,"subClassID":"SIP"})"},
        {"phone GSM", [] { return vtpInstance(1); },
         R"({"id":1193003,"method":"VideoTalkPhone.factory.instance","params":null,"session":77,"subClassID":"GSM"})"},
        {"phone Talvo2", [] { return vtpInstance(2); },
         R"({"id":1193003,"method":"VideoTalkPhone.factory.instance","params":null,"session":77,"subClassID":"Talvo2"})"},
        {"phone of an unknown sub-class", [] { return vtpInstance(3); },
         R"({"id":1193003,"method":"VideoTalkPhone.factory.instance","params":null,"session":77,"subClassID":null})"},
        {"phone of a negative sub-class", [] { return vtpInstance(-1); },
         R"({"id":1193003,"method":"VideoTalkPhone.factory.instance","params":null,"session":77,"subClassID":null})"},
        {"phone's end", [] { return withHeader(std::make_unique<CReqVTPDestroy>(), kObject, "sub-7"); },
         R"({"id":1193003,"method":"VideoTalkPhone.destroy","object":20737,"params":null,"session":77,"target":"sub-7"})"},
        {"call state of a call id that fills its field without a terminator",
         [] {
             // The caller's record: 128 characters and no NUL; the request's
             // copy keeps 127 of them.
             tagNET_GET_VTP_CALLSTATE caller{};
             // Both dwSize fields have to be set before the conversion, because a member is copied
             // only if it fits into the declared size of both sides.
             caller.dwSize = sizeof caller;
             std::memset(caller.szCallID, 'c', sizeof caller.szCallID);
             auto r = std::make_unique<CReqVTPCallState>();
             tagNET_GET_VTP_CALLSTATE copy{};
             copy.dwSize = sizeof copy;
             // This step shortens the id: the last byte of the destination's text field becomes 0,
             // so 127 of the 128 characters remain.
             CReqVTPCallState::InterfaceParamConvert(&caller, &copy);
             r->SetRequestInfo(header(kObject), copy);
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"VideoTalkPhone.getCallState","object":20737,"params":{"callID":")" + cut +
             R"("},"session":77})"},
        {"call state of an empty call id",
         [] {
             // No record is handed over, so this shows the call id of a freshly constructed
             // request: an empty text, not null.
             auto r = std::make_unique<CReqVTPCallState>();
             r->IREQ::SetRequestInfo(header(kObject));
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"VideoTalkPhone.getCallState","object":20737,"params":{"callID":""},"session":77})"},
        {"hang-up, the record's own call id unterminated",
         [] {
             tagNET_CTRL_VTP_DISCONNECT in{};
             in.dwSize = sizeof in;
             std::memset(in.szCallID, 'c', sizeof in.szCallID);
             auto r = std::make_unique<CReqVTPDisconnect>();
             // The record goes in without InterfaceParamConvert, so nothing cuts the id, and all
             // 128 characters must be sent although no terminator follows them.
             r->SetRequestInfo(header(kObject), in);
             r->SetTargetID("sub-7");
             return std::unique_ptr<IPDU>(std::move(r));
         },
         R"({"id":1193003,"method":"VideoTalkPhone.disconnect","object":20737,"params":{"callID":")" +
             std::string(128, 'c') + R"("},"session":77,"target":"sub-7"})"},
        {"divert answered OK (0)", [] { return divertAck(0, "call-9"); },
         R"({"id":1193003,"method":"VideoTalkPhone.divertAck","object":20737,"params":{"Ack":"OK","CallID":"call-9"},"session":77})"},
        {"divert answered busy (1)", [] { return divertAck(1, "call-9"); },
         R"({"id":1193003,"method":"VideoTalkPhone.divertAck","object":20737,"params":{"Ack":"Busy","CallID":"call-9"},"session":77})"},
        {"divert answered OK (2)", [] { return divertAck(2, "call-9"); },
         R"({"id":1193003,"method":"VideoTalkPhone.divertAck","object":20737,"params":{"Ack":"OK","CallID":"call-9"},"session":77})"},
        {"divert of a 200-character call id", [longId] { return divertAck(1, longId.c_str()); },
         R"({"id":1193003,"method":"VideoTalkPhone.divertAck","object":20737,"params":{"Ack":"Busy","CallID":")" + cut +
             R"("},"session":77})"},
        {"divert without a call id", [] { return divertAck(0, nullptr); },
         R"({"id":1193003,"method":"VideoTalkPhone.divertAck","object":20737,"params":{"Ack":"OK","CallID":null},"session":77})"},
        {"subscribe", [] { return withHeader(std::make_unique<CReqVTPCallStateAttach>(), kObject, "sub-7"); },
         R"({"id":1193003,"method":"VideoTalkPhone.attachCallState","object":20737,"params":{"proc":77},"session":77,"target":"sub-7"})"},
        {"unsubscribe", [] { return withHeader(std::make_unique<CReqVTPCallStateDetach>(), kObject); },
         R"({"id":1193003,"method":"VideoTalkPhone.detachCallState","object":20737,"params":{"proc":77},"session":77})"},
        {"POS detach: proc is session XOR request id",
         [] { return withHeader(std::make_unique<CReqPosTradeDetach>(), 0); },
         R"({"id":1193003,"method":"POS.detachData","params":{"proc":1193062},"session":77})"},
        {"self-enveloping, object 0 written, target left out",
         [] { return withHeader(std::make_unique<CDomainRequest>(kSelfEnveloping, nullptr), 0, "sub-7"); },
         R"({"id":1193003,"method":"magicBox.selfTest","object":0,"params":null,"session":77})"},
    };
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = textOf(*request);
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        // The pair keeps the text as it was produced, since parsing and writing it again could
        // hide an error in the raw JSON.
        built.emplace_back(text, c.expected);
    }
    reqtest::expectPythonReadsAsGolden(built, "domainrequests");
}

TEST(DomainRequests, ReplyRules)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IPDU>()> make;
        const char* reply;
        int expected;
        uint32_t object;  // the object id kept after the read
    };
    // These factories set no header, so m_object starts at 0, and a nonzero object id after the
    // read must come from the reply.
    auto instance = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPInstance>()); };
    auto door = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqAccessControlInstance>(0)); };
    auto destroy = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPDestroy>()); };
    auto open = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqAccessControlOpenDoor>()); };
    auto hangup = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPDisconnect>()); };
    auto self = [] { return std::unique_ptr<IPDU>(std::make_unique<CDomainRequest>(kSelfEnveloping, nullptr)); };
    // A factory reply needs a nonzero unsigned number as "result": 4660 becomes the object id,
    // while 0, true and a missing result are refused. Hang-up accepts a reply without "result",
    // but open and the self-enveloping request do not. On a refusal, a listed error code is
    // translated, as 285409281 is to the illegal-parameter error, and an unlisted one such as 7
    // becomes the return-data error.
    const std::vector<Case> cases = {
        {"true without a reader of its own", destroy, R"({"result":true})", 0, 0},
        {"false with a listed code", destroy, R"({"result":false,"error":{"code":285409281}})",
         static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM), 0},
        {"false without an error", destroy, R"({"result":false})", kReturnData, 0},
        {"false with an unlisted code", hangup, R"({"result":false,"error":{"code":7}})", kReturnData, 0},
        {"no result on a plain request", hangup, R"({"params":null})", 0, 0},
        {"unparsable", hangup, "{\"result\":tru", kReturnData, 0},
        {"not an object", hangup, "[1,2]", kReturnData, 0},
        {"instance id", instance, R"({"result":4660})", 0, 4660},
        {"instance id above 2^31", door, R"({"result":4294967295})", 0, 4294967295u},
        {"instance id 0", instance, R"({"result":0})", kReturnData, 0},
        {"instance answered true", door, R"({"result":true})", kReturnData, 0},
        {"instance without result", door, R"({"id":5})", kReturnData, 0},
        {"instance refused", door, R"({"result":false,"error":{"code":285409281}})",
         static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM), 0},
        {"open answered true", open, R"({"result":true})", 0, 0},
        {"open without result", open, R"({"params":{}})", kReturnData, 0},
        {"open answered 1", open, R"({"result":1})", 0, 1},
        {"self-enveloping true", self, R"({"result":true})", 0, 0},
        {"self-enveloping without result", self, R"({"params":null})", kReturnData, 0},
        {"self-enveloping refused", self, R"({"result":false,"error":{"code":285409281}})",
         static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM), 0},
        {"self-enveloping unparsable", self, "true", kReturnData, 0},
    };
    for (const Case& c : cases) {
        auto request = c.make();
        EXPECT_EQ(read(*request, c.reply), c.expected) << c.what;
        // The cast is not checked at run time, so every factory in the table has to produce a
        // class derived from IREQ.
        EXPECT_EQ(static_cast<IREQ&>(*request).m_object, c.object) << c.what;
    }
}

TEST(DomainRequests, CallStateReplies)
{
    struct Case {
        const char* reply;
        int expected;
        int32_t state;  // the caller passes 5
    };
    // Names are matched without regard to case: "RINGING" gives 4 and "connecting2" gives 6.
    // Unknown, empty or non-text values give 0, but null or a missing member leaves the caller's
    // value. A missing or false "result" refuses the reply before the state is touched. In the
    // last case a known name followed by more characters is still unknown.
    const Case cases[] = {
        {R"({"result":true,"params":{"callState":"RINGING"}})", 0, 4},
        {R"({"result":true,"params":{"callState":"connecting2"}})", 0, 6},
        {R"({"result":true,"params":{"callState":"Idle"}})", 0, 1},
        {R"({"result":true,"params":{"callState":"Busy"}})", 0, 0},
        {R"({"result":true,"params":{"callState":""}})", 0, 0},
        {R"({"result":true,"params":{"callState":7}})", 0, 0},
        {R"({"result":true,"params":{"callState":null}})", 0, 5},
        {R"({"result":true})", 0, 5},
        {R"({"result":true,"params":"Idle"})", 0, 5},
        {R"({"params":{"callState":"Idle"}})", kReturnData, 5},
        {R"({"result":false,"params":{"callState":"Idle"}})", kReturnData, 5},
        {R"({"result":true,"params":{"callState":")" "Ringing" R"(xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}})", 0, 0},
    };
    for (const Case& c : cases) {
        CReqVTPCallState request;
        // 5 is preset because 0 is a possible result, so an untouched state can be told from one
        // set to unknown.
        request.m_info.emCallState = static_cast<tagEM_NET_VTP_CALL_STATE_TYPE>(5);
        EXPECT_EQ(read(request, c.reply), c.expected) << c.reply;
        EXPECT_EQ(request.m_info.emCallState, c.state) << c.reply;
    }
    tagEM_NET_VTP_CALL_STATE_TYPE state{};
    EXPECT_EQ(CReqVTPCallState::StrToVTPCallState("disconnect", state), 0);
    EXPECT_EQ(state, EM_NET_VTP_CALL_STATE_TYPE_DISCONNECT);
    // The length of 6 keeps the NUL and the x inside the string. The whole string is compared, so
    // it does not pass for "Idle", and the state is still overwritten with unknown.
    EXPECT_NE(CReqVTPCallState::StrToVTPCallState(std::string("Idle\0x", 6), state), 0);
    EXPECT_EQ(state, EM_NET_VTP_CALL_STATE_TYPE_UNKNOWN);
}

TEST(DomainRequests, Notifications)
{
    // Longer than the 128-byte number field, so the reader has to cut it.
    const std::string longNumber(300, '5');
    struct Case {
        std::string text;
        int expected;
        int32_t state;
        // A null pointer here stands for the first 127 characters of longNumber.
        const char* number;
        const char* callId;
    };
    // The method name has to match exactly: another case or a trailing X is refused, and so is a
    // notification that has "result" false. Missing or non-text members inside the state leave
    // empty texts and state 0, and do not refuse the notification.
    const std::vector<Case> cases = {
        {R"({"method":"client.notifyCallState","params":{"state":{"State":"ringing","Number":"8001","CallID":"c-1"}}})",
         0, 4, "8001", "c-1"},
        {R"({"method":"client.notifyCallState","params":{"state":{"State":"Called"}}})", 0, 3, "", ""},
        {R"({"method":"client.notifyCallState","params":{"state":{"State":"Busy","Number":17}}})", 0, 0, "", ""},
        {R"({"method":"client.notifyCallstate","params":{"state":{"State":"Called"}}})", kReturnData, 0, "", ""},
        {R"({"method":"client.notifyCallStateX","params":{"state":{"State":"Called"}}})", kReturnData, 0, "", ""},
        {R"({"method":"client.notifyCallState","params":{}})", kReturnData, 0, "", ""},
        // A state that is no object still calls back, with nothing read from it.
        {R"({"method":"client.notifyCallState","params":{"state":"Called"}})", 0, 0, "", ""},
        {R"({"method":"client.notifyCallState","params":{"state":null}})", kReturnData, 0, "", ""},
        {R"({"method":"client.notifyCallState","result":false,"params":{"state":{"State":"Called"}}})", kReturnData,
         0, "", ""},
        {R"({"params":{"state":{"State":"Called"}}})", kReturnData, 0, "", ""},
        {"{\"method\":\"client.notifyCallState\",\"params\":{\"state\":{\"Number\":\"" + longNumber + "\"}}}", 0, 0,
         nullptr, ""},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps texts of an earlier notification from showing up in a
        // later one.
        CReqVTPCallStateNotify n;
        EXPECT_EQ(read(n, c.text), c.expected) << c.text;
        // After a refusal the content of m_info is left open, so nothing more is checked.
        if (c.expected != 0) continue;
        // The reader fills in dwSize itself, so the record can go through a versioned copy
        // afterwards.
        EXPECT_EQ(n.m_info.dwSize, sizeof(tagNET_VTP_CALL_STATE_INFO));
        EXPECT_EQ(n.m_info.emCallState, c.state) << c.text;
        EXPECT_STREQ(n.m_info.szNumber, c.number != nullptr ? c.number : longNumber.substr(0, 127).c_str());
        EXPECT_STREQ(n.m_info.szCallID, c.callId);
    }
    // Neither a null destination nor a null value counts as an error: both calls return 0.
    EXPECT_EQ(CReqVTPCallStateNotify::ParseBlockInfo(Value(), nullptr), 0);
    tagNET_VTP_CALL_STATE_INFO info{};
    EXPECT_EQ(CReqVTPCallStateNotify::ParseBlockInfo(Value(), &info), 0);
}

// --- versioned copies -----------------------------------------------------------------

namespace {

// The flag sits at byte 4 and number starts at 8 because of its alignment, which leaves three
// padding bytes between them. The record therefore ends at 12, not at 4 + 1 + 4 = 9.
struct FlagThenNumber {
    uint32_t dwSize;
    uint8_t flag;
    int32_t number;
};
// dwSize has no entry of its own, since it is the value against which Convert checks the entries.
const ParamConvert::Member kFlagThenNumber[] = {
    ParamConvert::block(offsetof(FlagThenNumber, flag), 1),
    ParamConvert::block(offsetof(FlagThenNumber, number), 4),
};

struct Table {
    const char* name;
    const ParamConvert::Member* members;
    size_t count;
    uint32_t fullSize;
};

// The counts are written by hand and have to follow the member arrays: one too small would leave
// the last members untested, one too large would read past the array.
const Table kTables[] = {
    {"door open", domain::access::kOpenMembers, 2, sizeof(tagNET_CTRL_ACCESS_OPEN)},
    {"call state", domain::vtp::kCallStateMembers, 4, sizeof(tagNET_GET_VTP_CALLSTATE)},
    {"hang-up", domain::vtp::kDisconnectMembers, 3, sizeof(tagNET_CTRL_VTP_DISCONNECT)},
    {"divert answer", domain::vtp::kDivertAckMembers, 3, sizeof(tagNET_CTRL_VTP_DIVERTACK)},
    {"subscription", domain::vtp::kAttachMembers, 4, sizeof(tagNET_IN_VTP_CALL_STATE_ATTACH)},
    {"flag then number", kFlagThenNumber, 2, sizeof(FlagThenNumber)},
};

// Bytes `size` long, dwSize = declared, the rest a pattern without zeros.
std::unique_ptr<uint8_t[]> record(uint32_t size, uint32_t declared, uint8_t seed)
{
    // The block is exactly as long as asked, so a single byte read or written past it lands
    // outside the allocation, where ASan reports it.
    auto p = std::make_unique<uint8_t[]>(size);
    // Seed 10 gives bytes from 11 to 71 and seed 100 gives bytes from 101 to 161. The ranges do
    // not meet, so each byte shows which record it came from, and neither range holds a 0 that
    // could pass for a terminator.
    for (uint32_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(seed + i % 61 + 1);
    // This writes four bytes whatever size is, so callers must ask for at least 4.
    std::memcpy(p.get(), &declared, 4);
    return p;
}

// What the destination must hold in `m` after a copy from `src`.
void expectMember(const ParamConvert::Member& m, const uint8_t* src, const uint8_t* dst, bool copied,
                  uint8_t dstSeed, const std::string& where)
{
    // The same offset is used on both sides, since the two records have one layout and differ only
    // in how much of it they declare.
    for (uint32_t i = 0; i < m.size; ++i) {
        const uint32_t at = m.offset + i;
        // This repeats the pattern of record() and has to change with it. It is the value of a
        // byte that was not copied.
        uint8_t want = static_cast<uint8_t>(dstSeed + at % 61 + 1);
        if (copied) {
            want = src[at];
            if (m.kind == ParamConvert::Kind::Text && i == m.size - 1) want = 0;  // always terminated
        }
        // ASSERT_EQ leaves just this helper at the first wrong byte, so the caller goes on with
        // the next member.
        ASSERT_EQ(dst[at], want) << where << " byte " << at;
    }
}

}  // namespace

TEST(DomainRequests, VersionedCopyCopiesAMemberExactlyWhenItFitsBothSides)
{
    // Every declared size from 0 to the full one is tried, not only sizes at member borders, so a
    // size that ends in the middle of a member or in padding is covered as well.
    for (const Table& t : kTables) {
        for (uint32_t size = 0; size <= t.fullSize; ++size) {
            // Sizes 0 to 3 still need four real bytes, because dwSize itself has to be readable.
            const uint32_t bytes = std::max<uint32_t>(size, 4);
            // The caller's older (shorter) record into a full one, and a full
            // one back into the caller's.
            for (int direction = 0; direction < 2; ++direction) {
                const bool callerIsSource = direction == 0;
                auto src = callerIsSource ? record(bytes, size, 10) : record(t.fullSize, t.fullSize, 10);
                auto dst = callerIsSource ? record(t.fullSize, t.fullSize, 100) : record(bytes, size, 100);
                // Pointer members hold pattern bytes here, so they must be copied as plain values:
                // following one would lead to an invalid address.
                ParamConvert::Convert(src.get(), dst.get(), t.members, t.count);
                const uint32_t dstBytes = callerIsSource ? t.fullSize : bytes;
                for (size_t k = 0; k < t.count; ++k) {
                    const ParamConvert::Member& m = t.members[k];
                    // A member is copied whole or not at all. The other side has its full size, so
                    // the caller's declared size alone decides: with the flag at byte 4, size 5 is
                    // the first that takes it.
                    const bool fits = size != 0 && m.offset + m.size <= size;
                    // When the caller's short record is the destination, a member past its end has
                    // no memory, and looking at it would make the test itself read out of bounds.
                    if (!fits && m.offset + m.size > dstBytes) continue;  // not there to look at
                    expectMember(m, src.get(), dst.get(), fits, 100,
                                 std::string(t.name) + " size " + std::to_string(size) +
                                     (callerIsSource ? " from" : " to") + " the caller, member " + std::to_string(k));
                }
            }
        }
    }
}

TEST(DomainRequests, VersionedCopyEdgeCases)
{
    // A flag, then a number: the flag from 5, the number only from its real end (12), not from 9.
    for (uint32_t size : {5u, 8u, 9u, 11u, 12u}) {
        // The struct really has all 12 bytes and only declares fewer, so number holds a value that
        // would be visible if it were copied too early.
        FlagThenNumber src{size, 7, 0x11223344};
        FlagThenNumber dst{sizeof dst, 0, 0};
        ParamConvert::Convert(&src, &dst, kFlagThenNumber);
        EXPECT_EQ(dst.flag, 7) << size;
        // At 9 and 11 the declared size covers the sum of the member sizes, but not the end of
        // number at byte 12, so it must stay 0.
        EXPECT_EQ(dst.number, size >= 12 ? 0x11223344 : 0) << size;
    }
    // dwSize 8 opens a door of the device itself: the target stays null.
    const char* target = "sub-7";
    // The first two members fill the 8 declared bytes, so the target pointer lies just outside
    // although it is set.
    tagNET_CTRL_ACCESS_OPEN caller{8, 2, {target}};
    tagNET_CTRL_ACCESS_OPEN copy{sizeof copy, 0, {nullptr}};
    CReqAccessControlOpenDoor::InterfaceParamConvert(&caller, &copy);
    EXPECT_EQ(copy.nChannelID, 2);
    EXPECT_EQ(copy.szTargetID, nullptr);
    caller.dwSize = sizeof caller;
    CReqAccessControlOpenDoor::InterfaceParamConvert(&caller, &copy);
    // The pointers are compared, not the texts: the copy refers to the caller's string, which has
    // to outlive it.
    EXPECT_EQ(copy.szTargetID, target);
    EXPECT_EQ(copy.pszTargetID, target) << "one member under both names";
    // A zero size or a null side leaves the destination alone.
    tagNET_CTRL_ACCESS_OPEN untouched{sizeof untouched, 9, {nullptr}};
    caller.dwSize = 0;
    CReqAccessControlOpenDoor::InterfaceParamConvert(&caller, &untouched);
    CReqAccessControlOpenDoor::InterfaceParamConvert(nullptr, &untouched);
    EXPECT_EQ(untouched.nChannelID, 9);
}

namespace {
struct Inner {
    uint32_t dwSize;
    int32_t value;
};
// inner covers bytes 4 to 12 and after covers 12 to 16, so a declared size of 12 ends exactly
// behind the nested record.
struct Outer {
    uint32_t dwSize;
    Inner inner;
    int32_t after;
};
const ParamConvert::Member kInner[] = {ParamConvert::block(offsetof(Inner, value), 4)};
// Gives Convert the plain function form that the nested entries call for each inner record, so
// inner sizes are judged by the inner records' own dwSize.
void convertInner(const void* f, void* t) { ParamConvert::Convert(f, t, kInner); }
const ParamConvert::Member kOuter[] = {
    ParamConvert::nested(offsetof(Outer, inner), convertInner, sizeof(Inner)),
    ParamConvert::block(offsetof(Outer, after), 4),
};
}  // namespace

// A nested record whose own dwSize is 0 on one side is not copied; that side
// still counts its full size, so the member after it is compared against the
// total that includes it.
TEST(DomainRequests, VersionedCopyOfANestedRecordWithoutItsSize)
{
    struct Case {
        uint32_t fromInner, toInner, fromOuter;
        int32_t wantValue, wantAfter;
    };
    // In the first three cases the outer size of 16 admits after, even though a zero inner size
    // blocks value. In the last two, 12 stops short of the end of after at 16. An inner size of 4
    // covers its dwSize alone, while value needs 8.
    const Case cases[] = {
        {sizeof(Inner), sizeof(Inner), sizeof(Outer), 5, 9},
        {0, sizeof(Inner), sizeof(Outer), 0, 9},  // source's own size 0: not copied
        {sizeof(Inner), 0, sizeof(Outer), 0, 9},  // destination's own size 0: not copied
        {0, sizeof(Inner), 12, 0, 0},             // the full size counts: "after" lies past 12
        {4, sizeof(Inner), 12, 0, 0},             // a record of its dwSize only: nothing inside it
    };
    for (const Case& c : cases) {
        // 5 and 9 are the source values, and the destination starts with zeros, so a zero
        // afterwards means not copied.
        Outer from{c.fromOuter, {c.fromInner, 5}, 9};
        Outer to{sizeof(Outer), {c.toInner, 0}, 0};
        ParamConvert::Convert(&from, &to, kOuter);
        EXPECT_EQ(to.inner.value, c.wantValue) << c.fromInner << "/" << c.toInner << "/" << c.fromOuter;
        EXPECT_EQ(to.after, c.wantAfter) << c.fromInner << "/" << c.toInner << "/" << c.fromOuter;
        EXPECT_EQ(to.inner.dwSize, c.toInner) << "a nested dwSize is never copied";
    }
}

// An array of versioned elements at the end of a record, at a stride of 1
// to 3: the array reaches as far as its last element's 4-byte size field, so
// a record that ends at count x stride visits no element (the last size was
// read past its end, into the guard page). A record that holds the last size
// field has its elements visited, the first one copied by its own size.
TEST(DomainRequests, VersionedArrayReachesToItsLastSizeField)
{
    constexpr uint32_t kCount = 4;
    static const ParamConvert::Member kArray[] = {ParamConvert::nestedArray(4, kCount, convertInner)};
    for (uint32_t stride : {1u, 3u}) {
        // The last size field starts at 4 + 3 x stride and is four bytes long. For stride 1 the
        // record is 8 bytes without the extra, while that field ends at 11. With the extra of 3
        // the record ends exactly there. For stride 3 the sizes are 16 and 17.
        for (uint32_t extra : {0u, 4u - stride}) {
            const uint32_t size = 4 + kCount * stride + extra;
            testrecord::GuardedRecord from(size, 1);
            ASSERT_TRUE(from.ok());
            from.put<uint32_t>(0, size);
            // The first element's own size doubles as the step to the next element, so this one
            // write sets the stride of the source array.
            from.put<uint32_t>(4, stride);  // the other elements' sizes read 0: not copied
            std::vector<uint8_t> to(64, 0xAB);
            const uint32_t toSize = static_cast<uint32_t>(to.size());
            const uint32_t toStride = sizeof(Inner);
            std::memcpy(to.data(), &toSize, 4);
            // The destination has the full stride of 8, so its four elements end at byte 36, well
            // inside the 64-byte buffer. Having valid sizes there means that only the source side
            // can stop the copy.
            for (uint32_t k = 0; k < kCount; ++k) std::memcpy(to.data() + 4 + k * toStride, &toStride, 4);
            const std::vector<uint8_t> before = to;
            ParamConvert::Convert(from.as<void>(), to.data(), kArray);
            // No element's own size reaches its value: the destination stays.
            EXPECT_EQ(to, before) << stride << "+" << extra;
        }
    }
}

// The rain brush writes the caller's converted record: without one the single
// move and the stop send "params": null and the continuous move builds no
// text; the interval travels unsigned; the copies follow both sides' dwSize.
TEST(DomainRequests, RainBrushRequestsWriteTheirRecord)
{
    CReqRainBrushMoveOnce once;
    once.SetRequestInfo(header(), nullptr);
    // A null record appears in the text as a null "params", not as an object with a zero channel.
    EXPECT_EQ(parse(textOf(once))["params"], Value()) << textOf(once);
    CReqRainBrushStopMove stop;
    const tagNET_CTRL_RAINBRUSH_STOPMOVE halt{sizeof halt, 3};
    stop.SetRequestInfo(header(), &halt);
    EXPECT_EQ(parse(textOf(stop))["params"]["channel"].asInt(), 3);
    // header() passes object 0, so the envelope has no such member.
    EXPECT_FALSE(parse(textOf(stop)).isMember("object"));
    CReqRainBrushMoveContinuously moving;
    moving.SetRequestInfo(header(), nullptr);
    // The empty string comes from textOf, which maps a request without a text to "".
    EXPECT_EQ(textOf(moving), "");
    // The two extremes show the signs: the channel has to stay -2, while the interval has all bits
    // set and would read as -1 if it were written signed.
    const tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY every{sizeof every, -2, 4294967295u};
    moving.SetRequestInfo(header(), &every);
    const Value sent = parse(textOf(moving));
    EXPECT_EQ(sent["params"]["channel"].asInt(), -2);
    EXPECT_TRUE(sent["params"]["interval"].isUInt()) << textOf(moving);
    EXPECT_EQ(sent["params"]["interval"].asUInt(), 4294967295u);

    // A caller's record that ends after the channel leaves the interval 0.
    tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY shortOne{8, 5, 77};
    // The interval starts at 0 while the short record holds 77, so a 77 in the result would mean
    // that a member beyond the declared 8 bytes was copied.
    tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY full{sizeof full, 0, 0};
    CReqRainBrushMoveContinuously::InterfaceParamConvert(&shortOne, &full);
    EXPECT_EQ(full.nChannel, 5);
    EXPECT_EQ(full.nInterval, 0u);
    tagNET_CTRL_START_VIDEO_ANALYSE start{0, 9};
    tagNET_CTRL_START_VIDEO_ANALYSE startCopy{sizeof startCopy, 1};
    CReqVideoAnalyseStart::InterfaceParamConvert(&start, &startCopy);
    EXPECT_EQ(startCopy.nChannel, 1) << "a zero dwSize copies nothing";
}

// Replies of the wrong type or of great size must end in an ordinary return code. Where the value
// is an id, a wrong type refuses the reply; where it is a call state or a number text, the reply
// is accepted and the value is treated as unknown or cut.
TEST(DomainRequests, HostileReplies)
{
    std::string bigArray = "[";
    for (int i = 0; i < 100000; ++i) bigArray += i == 0 ? "1" : ",1";
    bigArray += "]";
    // 1 << 20 is 1048576 characters, meant for a field of 128 bytes.
    const std::string megabyte(1 << 20, '7');
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IPDU>()> make;
        std::string reply;
        int expected;
    };
    auto instance = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPInstance>()); };
    auto state = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPCallState>()); };
    auto notify = [] { return std::unique_ptr<IPDU>(std::make_unique<CReqVTPCallStateNotify>()); };
    // An object id has to be an unsigned integer, so "4660" as text, -1 and 1.5 are all refused.
    // An empty reply or a bare JSON text is refused before any state is looked for.
    const std::vector<Case> cases = {
        {"instance id as text", instance, R"({"result":"4660"})", kReturnData},
        {"negative instance id", instance, R"({"result":-1})", kReturnData},
        {"fractional instance id", instance, R"({"result":1.5})", kReturnData},
        {"instance id as a huge array", instance, "{\"result\":" + bigArray + "}", kReturnData},
        {"state as a huge array", state, "{\"result\":true,\"params\":{\"callState\":" + bigArray + "}}", 0},
        {"state as an object", state, R"({"result":true,"params":{"callState":{"a":1}}})", 0},
        {"notification state as an array", notify,
         "{\"method\":\"client.notifyCallState\",\"params\":{\"state\":" + bigArray + "}}", 0},
        {"a one-megabyte number", notify,
         "{\"method\":\"client.notifyCallState\",\"params\":{\"state\":{\"Number\":\"" + megabyte + "\"}}}", 0},
        {"method as a number", notify, R"({"method":5,"params":{"state":{}}})", kReturnData},
        {"a bare text", state, "\"Ringing\"", kReturnData},
        {"nothing", state, "", kReturnData},
    };
    for (const Case& c : cases) {
        auto request = c.make();
        EXPECT_EQ(read(*request, c.reply), c.expected) << c.what;
    }
    // The table above checks only return codes, so the huge number is read once more to look at
    // the stored text.
    CReqVTPCallStateNotify big;
    ASSERT_EQ(read(big, "{\"method\":\"client.notifyCallState\",\"params\":{\"state\":{\"Number\":\"" + megabyte + "\"}}}"),
              0);
    EXPECT_EQ(std::strlen(big.m_info.szNumber), 127u);

    // Every prefix of a good reply is read without harm: refused, or (only
    // the whole text) accepted.
    const std::string good =
        R"({"method":"client.notifyCallState","params":{"state":{"State":"Ringing","Number":"8001","CallID":"c-1"}}})";
    // The loop stops before good.size(), because the full text is the one that has to be accepted,
    // and it is read separately below. Prefix 0 is the empty reply.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // A new reader for each prefix keeps the result independent of what a shorter prefix may
        // have left behind.
        CReqVTPCallStateNotify cut;
        EXPECT_EQ(read(cut, good.substr(0, n)), kReturnData) << n;
    }
    CReqVTPCallStateNotify whole;
    EXPECT_EQ(read(whole, good), 0);
}

TEST(DomainRequests, NullAndUnterminatedInputs)
{
    CReqVTPInstance instance;
    // A null pointer with length 0 has to be answered with an error code and not be dereferenced.
    EXPECT_EQ(instance.Deserialize(nullptr, 0), kReturnData);
    // A call id that fills its field: the text is cut at the field's end.
    CReqVTPDisconnect hangup;
    // The field is filled directly in the request, so no conversion puts a terminator at its end.
    // Serialize has to stop at the field's size by itself.
    std::memset(hangup.m_info.szCallID, 'x', sizeof hangup.m_info.szCallID);
    // The base overload sets just the header and leaves the call id written above in place.
    hangup.IREQ::SetRequestInfo(header(kObject));
    const Value v = parse(textOf(hangup));
    // The full field length is expected, without giving up a character for a terminator.
    EXPECT_EQ(v["params"]["callID"].asString(), std::string(sizeof hangup.m_info.szCallID, 'x'));
}

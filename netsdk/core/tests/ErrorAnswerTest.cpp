// A device's answer sent with the error status is an error on every road
// that reads a JSON answer, whatever its code's type and although it says
// "result": true and carries "params"."detail": the blocking call over
// both channel kinds, the prepared-block exchange, the block exchange, the
// file finder's search and its creation. Each road reads the one mapping of
// the device's code (0x11030001 is 0x80000007; anything else 0x80000015;
// without a code, the road's error for a failed status), and a call that
// would open something returns no handle.
#include <gtest/gtest.h>

#include <string>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "tools/demo-device/DemoFaults.h"

using namespace coretest;
using talvo::demo::faults::ErrorAnswer;

namespace {

constexpr int kWaitMs = 1000;

// A request whose answer is read as a success whenever the reading gets that
// far (the trap an error answer with "result": true sets).
class Echo : public IREQ {
public:
    Echo() : IREQ("test.echo") {}
    bool OnDeserialize(const NetSDK::Json::Value&) override
    {
        read = true;
        return true;
    }
    bool read = false;
};

struct CodeCase {
    const char* name;
    ErrorAnswer answer;
    // The mapped code; 0 for an answer without a code, which each road
    // reports with its own code for a failed status.
    uint32_t expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// A negative SDK code: the mapped one when there is one.
void expectError(int result, uint32_t expected)
{
    EXPECT_LT(result, 0) << "an error answer is an error";
    if (expected != 0) {
        EXPECT_EQ(static_cast<uint32_t>(result), expected) << std::hex << result;
    }
}

const CodeCase kCodes[] = {
    {"KnownInteger", {"285409281", true, true}, 0x80000007u},
    {"KnownIntegerWithoutDetail", {"285409281", false, true}, 0x80000007u},
    {"UnknownInteger", {"5", true, true}, 0x80000015u},
    {"StringCode", {"\"0x11030001\"", true, true}, 0x80000015u},
    {"NoCode", {"", true, true}, 0},
    {"ObjectCode", {"{\"n\":1}", true, false}, 0x80000015u},
};

class ErrorAnswerTest : public RecordDeviceTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        startAndLogin(account());
    }
    int calls(const std::string& method)
    {
        int n = 0;
        for (const auto& r : m_dev->jsonRequests()) n += r.method == method ? 1 : 0;
        return n;
    }
    uint32_t session()
    {
        uint32_t s = 0;
        dev()->get_info(dev(), DeviceInfo::SessionId, &s);
        return s;
    }
    // CLIENT_FindFileEx over a day: its handle (closed at once) or 0.
    LLONG findFile()
    {
        NET_IN_MEDIA_QUERY_FILE c{};
        c.dwSize = sizeof c;
        c.nMediaType = 2;
        c.stuStartTime = {2026, 3, 14, 0, 0, 0};
        c.stuEndTime = {2026, 3, 15, 0, 0, 0};
        const LLONG h = CLIENT_FindFileEx(m_login, 4, &c, nullptr, kWaitMs);
        if (h != 0) CLIENT_FindCloseEx(h);
        return h;
    }
};

}  // namespace

TEST_P(ErrorAnswerTest, EveryRoadReadsTheMappedError)
{
    const CodeCase& c = GetParam();
    talvo::demo::faults::answerWithError(*m_dev, "test.echo", c.answer);

    for (ChannelKind kind : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        SCOPED_TRACE("blocking call, kind " + std::to_string(static_cast<int>(kind)));
        Echo e;
        e.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, kind));
        expectError(qxcore::JsonRpcCall(dev(), &e, kWaitMs), c.expected);
        EXPECT_FALSE(e.read) << "an error answer is not read as a success";
    }
    for (ChannelKind kind : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        SCOPED_TRACE("prepared block, kind " + std::to_string(static_cast<int>(kind)));
        Echo e;
        const uint32_t seq = CManager::GetPacketSequence();
        e.SetRequestInfo({session(), qxcore::JsonRequestId(seq, kind), 0});
        afk_json_channel_param block{};
        block.requestId = seq;
        block.kind = kind;
        expectError(qxcore::JsonCommunicate(dev(), &e, &block, kWaitMs, 4096, nullptr), c.expected);
        EXPECT_FALSE(e.read);
    }
    {
        SCOPED_TRACE("block exchange");
        Echo e;
        const uint32_t seq = CManager::GetPacketSequence();
        e.SetRequestInfo({session(), qxcore::JsonRequestId(seq, ChannelKind::JsonCallEx), 0});
        expectError(qxcore::BlockCommunicate(dev(), e, seq, kWaitMs), c.expected);
        EXPECT_FALSE(e.read);
    }
}

TEST_P(ErrorAnswerTest, TheFileFinderReturnsNoHandle)
{
    const CodeCase& c = GetParam();
    {
        SCOPED_TRACE("the search refused");
        talvo::demo::faults::answerWithError(*m_dev, "mediaFileFind.findFile", c.answer);
        EXPECT_EQ(findFile(), 0);
        expectError(static_cast<int>(CLIENT_GetLastError()), c.expected);
    }
    {
        SCOPED_TRACE("the finder's creation refused");
        talvo::demo::faults::answerWithError(*m_dev, "mediaFileFind.factory.create", c.answer);
        const int searches = calls("mediaFileFind.findFile");
        EXPECT_EQ(findFile(), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_GET_INSTANCE) << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(calls("mediaFileFind.findFile"), searches) << "no search on an object the device never made";
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorAnswerTest, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& i) { return std::string(i.param.name); });

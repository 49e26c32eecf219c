// The JSON channel against the demo device: answers in fragments in every
// order, failure answers and their codes, the extended channel's own buffer,
// late answers after close, detach calls on close, the time-out of
// asynchronous queries and the follow-up calls.
#include <cstddef>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;
using talvo::demo::JsonRequest;

// Turns the outcome of one wait into a failure per request, so a wait that came up short prints
// the text of what the device did receive.
#define ADD_FAILURE_IF_NOT_ALL(all, text) \
    if (!(all)) ADD_FAILURE() << (text)

namespace {

// Each test scripts the demo device's answer to one method name, opens a channel whose request
// names that method, waits on its JsonCaller and then compares the result slots and the delivered
// texts. SetUp starts a fresh device for each test, so indices into jsonRequests() count from that
// test's own first request.
class JsonChannelTest : public DeviceFixture {
protected:
    void SetUp() override { startDevice(account(5)); }
    // The device answers `method` with `answer` cut into pieces of `piece`
    // bytes, sent in `order` (empty: in order), with status byte 12.
    void answerWith(const std::string& method, std::string answer, std::size_t piece, std::vector<int> order = {},
                    uint8_t status = 0)
    {
        // The handler runs later, when the request arrives, so it copies the answer, piece size,
        // status and order instead of referring to parameters that are gone by then. It sends the
        // pieces itself and returns an empty string so that nothing more is answered. Tests that
        // loop call this again with the same method name to replace the answer.
        m_dev->setJsonMethod(method, [=](DemoDevice& d, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
            d.sendJsonAnswer(c, r.command, r.packetId, answer, {}, status, piece, order);
            return std::string();
        });
    }
    afk_channel_s* open(ChannelKind type, afk_json_channel_param& record)
    {
        // Starting from -1 means the check below passes only if open_channel itself writes 0. The
        // check is an EXPECT because an ASSERT cannot be used in a function that returns a value,
        // so callers must test the returned pointer themselves before using it.
        int error = -1;
        afk_channel_s* c = m_session->d->open_channel(m_session->d, type, &record, &error);
        EXPECT_EQ(error, 0) << std::hex << error;
        return c;
    }
};

// 73 bytes. Its id and session are compared with nothing in the tests that use it, since their
// requests name neither; a request that does name them has its answers checked against them.
const std::string kAnswer = "{\"id\":20,\"result\":true,\"params\":{\"value\":\"0123456789abcdef\"},\"session\":1}";

}  // namespace

// Drives the three kinds through all six orders of three pieces and then through a gap. In order,
// the answer arrives once and whole with result 0; otherwise the caller must still be woken, with
// 0x80000015 and nothing delivered.
TEST_F(JsonChannelTest, ThreePiecesInEveryOrder)
{
    // The plain channel assembles in the caller's buffer, the extended ones
    // (43 and 62) in their own: each refuses pieces out of order.
    const std::size_t piece = (kAnswer.size() + 2) / 3;
    // Runs on across kinds and orders so that no two channels share an id, and a piece still under
    // way for a closed channel cannot be taken for the next one's.
    uint32_t id = 1;
    for (ChannelKind type : {ChannelKind::JsonCall, ChannelKind::JsonCallEx, ChannelKind::JsonCallEx62}) {
        SCOPED_TRACE(type);
        const bool ownBuffer = type != ChannelKind::JsonCall;
        // Must start sorted: next_permutation then steps through all six orders and returns false
        // when it comes back to this one, which ends the loop.
        std::vector<int> order = {0, 1, 2};
        do {
            SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
            answerWith("test.pieces", kAnswer, piece, order);
            JsonCaller caller;
            auto record = caller.record(id++, "{\"method\":\"test.pieces\"}", !ownBuffer);
            afk_channel_s* c = open(type, record);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(caller.wait()) << "the caller is woken, by the answer or by the error";
            // The error wakes the caller at the first misplaced piece, while others may still be
            // on their way. With order 2, 0, 1 the error comes at piece 2, then 0 and 1 begin a
            // new answer that never gets its end. Checking at once would miss a wrong delivery
            // caused by those later pieces.
            std::this_thread::sleep_for(20ms);  // the rest of the pieces
            if (order == std::vector<int>{0, 1, 2}) {
                ASSERT_EQ(caller.delivered().size(), 1u);
                EXPECT_EQ(caller.delivered()[0], kAnswer);
                EXPECT_EQ(caller.result, 0);
            } else {
                EXPECT_TRUE(caller.delivered().empty()) << "pieces out of order are never delivered";
                // A later piece 0 starts a new answer, but the woken caller
                // keeps reading the error until an answer is whole.
                EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000015u);
            }
            c->close(c);
        } while (std::next_permutation(order.begin(), order.end()));

        // A missing middle piece: 0x80000015 and the caller woken.
        answerWith("test.pieces", kAnswer, piece, {0, 2});
        JsonCaller caller;
        auto record = caller.record(id++, "{\"method\":\"test.pieces\"}", !ownBuffer);
        afk_channel_s* c = open(type, record);
        ASSERT_NE(c, nullptr);
        // With piece 1 never sent, the answer cannot become whole, so this wait can succeed only
        // through the error raised when piece 2 follows piece 0.
        ASSERT_TRUE(caller.wait());
        EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000015u);
        EXPECT_TRUE(caller.delivered().empty());
        c->close(c);
    }
}

TEST_F(JsonChannelTest, AnswerLargerThanTheBufferIsAnError)
{
    // 25 bytes before the filler and 2 after it make 5027, sent as six pieces. That is more than
    // the 2048 given to the caller below, and the expected code 0x80000016 differs from the
    // 0x80000015 used for pieces out of order.
    std::string big = "{\"result\":true,\"params\":\"" + std::string(5000, 'z') + "\"}";
    answerWith("test.big", big, 1000);
    JsonCaller caller(2048);
    auto record = caller.record(3, "{\"method\":\"test.big\"}");
    afk_channel_s* c = open(ChannelKind::JsonCall, record);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(caller.wait());
    EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000016u);
    EXPECT_TRUE(caller.delivered().empty());
    c->close(c);
}

TEST_F(JsonChannelTest, FailureAnswersCarryTheirCodes)
{
    // "error"."code" 0x11030001 (286457857); the body is not NUL-terminated.
    const std::string failure = "{\"id\":1,\"result\":false,\"error\":{\"code\":285409281,\"message\":\"x\"}}";
    answerWith("test.fail", failure, 32736, {}, 1);
    for (ChannelKind type : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        SCOPED_TRACE(type);
        JsonCaller caller;
        // Adding the kind keeps the ids of the two rounds apart: 30 for kind 20 and 53 for kind
        // 43.
        auto record = caller.record(static_cast<uint32_t>(10 + number(type)), "{\"method\":\"test.fail\"}");
        afk_channel_s* c = open(type, record);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(caller.wait());
        // Both kinds translate the device's code the same way.
        EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000007u) << "translated";
        // The plain channel assembles in the caller's buffer, so a failure answer can still be
        // read there even though no callback delivers it. The string is built from the reported
        // length because no zero byte ends the text.
        if (type == ChannelKind::JsonCall) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.buffer.data()), static_cast<std::size_t>(caller.length)),
                      failure);
        }
        EXPECT_TRUE(caller.delivered().empty());
        c->close(c);
    }
    // Unknown codes give 0x80000015; with "params"."detail" the extended
    // channel delivers the answer for the caller to read, and the caller
    // still reads the error.
    NetSDK::Json::Value v;
    // ParseErrorCode is called directly, without a channel. A code it does not know and a value
    // with no "error" member at all both fall back to 0x80000015, while the known code set
    // afterwards has a translation of its own.
    v["error"]["code"] = 5;
    EXPECT_EQ(DvrJson::ParseErrorCode(v), 0x80000015u);
    EXPECT_EQ(DvrJson::ParseErrorCode(NetSDK::Json::Value()), 0x80000015u);
    v["error"]["code"] = 0x11160001;
    EXPECT_EQ(DvrJson::ParseErrorCode(v), 0x800001A8u);

    const std::string detail = "{\"result\":false,\"error\":{\"code\":1},\"params\":{\"detail\":\"why\"}}";
    answerWith("test.detail", detail, 32736, {}, 1);
    JsonCaller caller;
    auto record = caller.record(77, "{\"method\":\"test.detail\"}");
    afk_channel_s* c = open(ChannelKind::JsonCallEx62, record);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(caller.wait());
    // Here a delivery does not mean success: the callback gets the full text so that "detail" can
    // be read, while the result slot holds the error. Code 1 has no translation, hence 0x80000015.
    ASSERT_EQ(caller.delivered().size(), 1u);
    EXPECT_EQ(caller.delivered()[0], detail);
    EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000015u);
    c->close(c);
}

TEST_F(JsonChannelTest, ExtendedChannelAssemblesInItsOwnBuffer)
{
    // 100027 bytes, sent as three full pieces of 32736 and one of 1819, so the channel has to join
    // several pieces in the buffer it owns.
    std::string big = "{\"result\":true,\"params\":\"" + std::string(100000, 'q') + "\"}";
    answerWith("test.ex", big, 32736);
    JsonCaller caller(16);  // the caller's buffer is not used
    auto record = caller.record(5, "{\"method\":\"test.ex\"}", false);
    afk_channel_s* c = open(ChannelKind::JsonCallEx, record);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(caller.wait());
    ASSERT_EQ(caller.delivered().size(), 1u);
    EXPECT_EQ(caller.delivered()[0], big);
    // The assembled answer stays reachable through the caller's holder after the callback. getBase
    // gives the base type, so the cast relies on the extended channel having put a CAutoBuffer
    // there.
    auto* held = static_cast<CAutoBuffer*>(caller.holder.getBase());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::string(held->GetBuf(), big.size()), big);
    EXPECT_EQ(caller.length, static_cast<int32_t>(big.size()));
    c->close(c);
    // A null packet is refused, not read.
    auto* dvr = m_session->dvr();
    auto rec2 = caller.record(6, "{}", false);
    // Built directly instead of through open_channel, so that OnRespond can be given a null
    // packet, which the device could not send.
    CDvrJsonChannelEx ex(dvr, ChannelKind::JsonCallEx, &rec2);
    EXPECT_EQ(ex.OnRespond(nullptr, 0), -1);
}

TEST_F(JsonChannelTest, LateAnswerAfterCloseIsDropped)
{
    DemoDevice::ConnId conn = 0;
    JsonRequest seen;
    // Keeps the connection and the request, so that the test can answer by hand after the close
    // with the very command and packet id the channel was waiting for.
    m_dev->setJsonMethod("test.late", [&](DemoDevice&, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
        conn = c;
        seen = r;
        return std::string();  // no answer now
    });
    JsonCaller caller;
    auto record = caller.record(8, "{\"method\":\"test.late\"}");
    afk_channel_s* c = open(ChannelKind::JsonCall, record);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 1; }));
    c->close(c);
    ASSERT_NE(conn, 0u);
    m_dev->sendJsonAnswer(conn, seen.command, seen.packetId, kAnswer);
    // The 200 ms is time for the late answer to travel and be dispatched; the test passes when the
    // wait runs out without a wake-up.
    EXPECT_FALSE(caller.wait(200)) << "nobody is called for the late answer";
    EXPECT_TRUE(caller.delivered().empty());
}

TEST_F(JsonChannelTest, ClosingSendsTheDetachCalls)
{
    JsonCaller caller;
    // The detach call must name this object, which is checked below in its "object" member.
    caller.objectId = 4242;
    auto record = caller.record(30, "{\"method\":\"CAN.attach\"}");
    afk_channel_s* c = open(ChannelKind::CanAttach, record);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 1; }));
    c->close(c);
    // Three requests in all: the attach from opening, then the detach and the destroy that closing
    // adds, in that order.
    ASSERT_TRUE(tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 3; }));
    auto r = m_dev->jsonRequests();
    EXPECT_EQ(r[1].method, "CAN.detach");
    EXPECT_EQ(r[2].method, "CAN.destroy");
    EXPECT_NE(r[1].id, r[2].id);
    EXPECT_EQ(r[1].id & 0xFF, 49);
    EXPECT_EQ(parse(r[1].text)["object"].asUInt(), 4242u);
    EXPECT_EQ(parse(r[1].text)["params"], NetSDK::Json::Value());
    // operator[] gives null both for a missing member and for an explicit null, so isMember is
    // needed to prove that the destroy call really writes "params":null. The detach check above
    // accepts either form.
    EXPECT_TRUE(parse(r[2].text).isMember("params"));
    EXPECT_TRUE(parse(r[2].text)["params"].isNull());

    // Kind 20 sends nothing on close.
    JsonCaller other;
    auto rec2 = other.record(31, "{\"method\":\"x.y\"}");
    afk_channel_s* c2 = open(ChannelKind::JsonCall, rec2);
    ASSERT_NE(c2, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 4; }));
    c2->close(c2);
    // Something that must not happen cannot be waited for, so a stray detach gets 50 ms to arrive
    // before the count is checked to be still four: three from the first channel and the one from
    // this opening.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_dev->jsonRequests().size(), 4u);
}

TEST_F(JsonChannelTest, AsynchronousQueryTimesOut)
{
    m_dev->setJsonMethod("test.silent", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest&) {
        return std::string();
    });
    JsonCaller caller;
    auto record = caller.record(40, "{\"method\":\"test.silent\"}");
    // A time-out of zero has already run out when the first sweep comes, so the test needs no
    // waiting.
    record.timeoutMs = 0;
    int error = 0;
    afk_channel_s* c = m_session->d->open_channel(m_session->d, ChannelKind::AsyncQuery52, &record, &error);
    ASSERT_NE(c, nullptr);
    auto* dvr = m_session->dvr();
    EXPECT_EQ(dvr->RegisteredCount(ChannelKind::AsyncQuery52), 1);
    // The sweep ends it with a null-data callback and unlists it.
    m_session->d->set_info(m_session->d, DeviceInfo::SweepTimeOuts, nullptr);
    ASSERT_EQ(caller.delivered().size(), 1u);
    EXPECT_TRUE(caller.delivered()[0].empty());
    EXPECT_EQ(dvr->RegisteredCount(ChannelKind::AsyncQuery52), 0);

    // A complete answer ends an asynchronous query too, once.
    answerWith("test.once", kAnswer, 32736);
    JsonCaller second;
    auto rec2 = second.record(41, "{\"method\":\"test.once\"}");
    // Long enough that no time-out plays a part: if the query leaves the list, the answer ended
    // it.
    rec2.timeoutMs = 60000;
    afk_channel_s* c2 = m_session->d->open_channel(m_session->d, ChannelKind::AsyncQuery53, &rec2, &error);
    ASSERT_NE(c2, nullptr);
    ASSERT_TRUE(second.wait());
    // The callback can wake the caller before the channel is off the list, so the count is polled.
    // The deliveries are counted after that, when a second callback for the same query would have
    // shown up.
    ASSERT_TRUE(tptest::waitFor([&] { return dvr->RegisteredCount(ChannelKind::AsyncQuery53) == 0; }));
    EXPECT_EQ(second.delivered().size(), 1u);
}

// Runs the time-out twice: once because the time has run out, and once forced by the caller with
// 60 seconds still to go. Both must call back once with a reply record holding result -1, the
// channel and no buffer.
TEST_F(JsonChannelTest, TimedOutAsynchronousCallQueryTellsItsCallerInTheReplyRecord)
{
    m_dev->setJsonMethod("test.silent", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest&) {
        return std::string();
    });
    unsigned char info22[16];
    // Sixteen different bytes, 0xA0 to 0xAF, so that a shifted or shortened copy in the reply
    // record shows up in the comparison.
    for (int i = 0; i < 16; ++i) info22[i] = static_cast<unsigned char>(0xA0 + i);
    m_session->d->set_info(m_session->d, DeviceInfo::AnswerCallback, info22);
    for (bool forced : {false, true}) {
        JsonCaller caller;
        auto record = caller.record(forced ? 43 : 42, "{\"method\":\"test.silent\"}");
        record.timeoutMs = forced ? 60000 : 0;
        int error = 0;
        afk_channel_s* c = m_session->d->open_channel(m_session->d, ChannelKind::AsyncQuery, &record, &error);
        ASSERT_NE(c, nullptr) << std::hex << error;
        // Works both ways: 1 going in forces the time-out whatever time is left, and 1 coming out
        // says the query has timed out. In the first round it goes in as 0 and the zero timeoutMs
        // alone must turn it to 1.
        unsigned char flag = forced ? 1 : 0;
        EXPECT_EQ(c->get_info(c, ChannelInfo::TimedOut, &flag), 0);
        EXPECT_EQ(flag, 1);
        ASSERT_EQ(caller.delivered().size(), 1u);
        const std::string got = caller.delivered()[0];
        // The delivered bytes are the reply record itself, not JSON. The size is checked first
        // because the copy below reads a full record from them.
        ASSERT_EQ(got.size(), sizeof(afk_reply_info_s));
        afk_reply_info_s reply;
        std::memcpy(&reply, got.data(), sizeof reply);
        EXPECT_EQ(reply.result, -1);
        EXPECT_EQ(reply.channel, static_cast<void*>(c));
        EXPECT_EQ(reply.buffer, nullptr);
        // The device's callback information is expected in the record, 8 bytes into its context,
        // only when the time really ran out. A forced time-out leaves those 16 bytes zero.
        unsigned char expect[16] = {};
        if (!forced) std::memcpy(expect, info22, sizeof expect);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&reply) + offsetof(afk_reply_info_s, context) + 8,
                              expect, sizeof expect),
                  0)
            << "forced " << forced;
        EXPECT_EQ(reply.waitEvent, nullptr);
        c->set_info(c, ChannelInfo::CancelQuery, nullptr);  // unlists it and drops its only reference
    }
}

TEST_F(JsonChannelTest, FollowUpCalls)
{
    JsonCaller caller;
    caller.objectId = 77;
    auto record = caller.record(50, "{\"method\":\"mediaFileReader.attach\"}");
    afk_channel_s* c = open(ChannelKind{35}, record);  // an attach type
    ASSERT_NE(c, nullptr);
    afk_file_reading_info info{0, "/mnt/sd/a.dav", nullptr, 0, nullptr, 0};
    // One call sends two requests, a stop and then a start, so with the attach the device has seen
    // three.
    EXPECT_EQ(c->set_info(c, ChannelInfo::StartFileReading, &info), 0);
    ASSERT_TRUE(tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 3; }));
    auto r = m_dev->jsonRequests();
    EXPECT_EQ(r[1].method, "mediaFileReader.stop");
    EXPECT_EQ(r[2].method, "mediaFileReader.start");
    EXPECT_EQ(parse(r[2].text)["params"]["fileName"].asString(), "/mnt/sd/a.dav");

    // An authentication text that does not fit its packet is refused.
    afk_json_auth_info auth{m_dev->port(), nullptr, 1000, 1, 65536, 1000, reinterpret_cast<void*>(m_engine.handle)};
    std::string longText(600, 'k');
    auth.authText = longText.c_str();
    EXPECT_EQ(c->set_info(c, ChannelInfo::Authenticate, &auth), 0);
    auth.authText = nullptr;
    EXPECT_EQ(c->set_info(c, ChannelInfo::Authenticate, &auth), 0);
    c->close(c);

    // The picture transfer (21) pauses and resumes.
    JsonCaller snap;
    auto rec2 = snap.record(60, "{\"method\":\"snapManager.attachFileProc\",\"params\":{\"x\":1}}");
    afk_channel_s* s = open(ChannelKind::LoadPicture, rec2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pause(s, true), 1);
    // Pausing and resuming each send a request of their own, and the return value for success is 1
    // here, not the 0 that set_info gives.
    EXPECT_EQ(s->pause(s, false), 1);
    s->close(s);
    // The outcome is kept instead of asserted, so that the loop below can print every request that
    // did arrive if there are fewer than seven.
    bool all = tptest::waitFor([&] { return m_dev->jsonRequests().size() >= 7; });
    r = m_dev->jsonRequests();
    for (const auto& x : r) ADD_FAILURE_IF_NOT_ALL(all, x.text);
    // Indices run over the whole test: 0 to 2 are the attach, stop and start of the file reader,
    // and 3 is the picture attach. So neither the two Authenticate calls nor the closing of the
    // first channel may add a JSON request, or these positions would shift.
    EXPECT_EQ(r[4].method, "snapManager.pauseFileProc");
    EXPECT_EQ(r[5].method, "snapManager.resumeFileProc");
    EXPECT_EQ(r[6].method, "snapManager.detachFileProc");
    EXPECT_EQ(parse(r[6].text)["params"]["x"].asInt(), 1) << "the request's other members are kept";
}

TEST_F(JsonChannelTest, OpeningRefusesUnknownTypesAndBadRecords)
{
    int error = 0;
    // 0, 66 and -3 lie outside the range of kinds, but 13, 29 and 46 lie between 1 and 65, so
    // checking the range alone would not be enough to refuse them.
    for (int number : {0, 66, -3, 13, 29, 46}) {
        const auto type = static_cast<ChannelKind>(number);
        JsonCaller caller;
        auto record = caller.record(1, "{}");
        EXPECT_EQ(m_session->d->open_channel(m_session->d, type, &record, &error), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(error), 0x90001004u) << number;
    }
    // The kind is valid here, so the null record is what gets refused, with a code different from
    // that for an unknown kind.
    EXPECT_EQ(m_session->d->open_channel(m_session->d, ChannelKind::JsonCall, nullptr, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90000001u);
}

TEST_F(JsonChannelTest, EmptyKind65AnswerIsAOneByteBuffer)
{
    m_dev->setJsonMethod("test.empty", [](DemoDevice& d, DemoDevice::ConnId c, const std::string&, const JsonRequest& r) {
        d.sendJsonAnswer(c, r.command, r.packetId, "");
        return std::string();
    });
    JsonCaller caller;
    auto record = caller.record(90, "{\"method\":\"test.empty\"}", false);
    afk_channel_s* ch = open(ChannelKind::JsonCallEx65, record);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(caller.wait());
    ASSERT_EQ(caller.delivered().size(), 1u);
    EXPECT_TRUE(caller.delivered()[0].empty());
    auto* held = static_cast<CAutoBuffer*>(caller.holder.getBase());
    ASSERT_NE(held, nullptr);
    // An empty answer still fills the holder with a real buffer of one byte, so a caller that
    // looks there after the callback finds an object and not null.
    EXPECT_EQ(held->BufferSize(), 1);
    EXPECT_EQ(m_dev->jsonRequests().back().command, 0xDA);
    ch->close(ch);
    // The same on 0xF6 is an error.
    JsonCaller plain;
    auto rec2 = plain.record(91, "{\"method\":\"test.empty\"}", false);
    afk_channel_s* ch2 = open(ChannelKind::JsonCallEx, rec2);
    ASSERT_NE(ch2, nullptr);
    ASSERT_TRUE(plain.wait());
    EXPECT_EQ(static_cast<uint32_t>(plain.result), 0x80000015u);
    EXPECT_TRUE(plain.delivered().empty());
    ch2->close(ch2);
}

// Stands outside the fixture because it needs a device started with account(6), where the fixture
// starts one with account(5).
TEST(JsonChannelV6, PictureLoadOpensItsOwnSubConnection)
{
    tptest::Engine engine{2};
    DemoDevice dev(account(6));
    ASSERT_TRUE(dev.start());
    Session s(dev, engine.handle);
    ASSERT_NE(s.d, nullptr);
    JsonCaller caller;
    auto record = caller.record(70, "{\"method\":\"snapManager.attachFileProc\"}");
    // The id 0x345 given here must come back in the first four bytes of the request's extra field,
    // which is how the device can tell which sub-connection the request belongs to.
    record.conn = loopbackConnection(dev, engine.handle, 0x345, 65536);
    int error = -1;
    afk_channel_s* ch = s.d->open_channel(s.d, ChannelKind::LoadPicture, &record, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    EXPECT_EQ(s.dvr()->TcpSubConnCount(), 1);
    ASSERT_TRUE(s.waitFor(0xF6, 1));
    Packet p = s.received(0xF6)[0];
    EXPECT_EQ(p.header[14], 1) << "the extra field names the sub-connection";
    EXPECT_EQ(talvo::demo::getU32(reinterpret_cast<const uint8_t*>(p.ext.data())), 0x345u);
    ch->close(ch);
    // The sub-connection may be taken down after close has returned, so the count is polled
    // instead of read once.
    EXPECT_TRUE(tptest::waitFor([&] { return s.dvr()->TcpSubConnCount() == 0; }));
}

TEST_F(JsonChannelTest, AnswersAfterCloseTouchNothingOfTheCaller)
{
    // A poll thread that looked the channel up before the close still holds
    // it and delivers: nothing of the caller's (slots, buffer, holder, event)
    // may change once close has returned, whatever the answer.
    const std::string failure = "{\"result\":false,\"error\":{\"code\":285409281}}";
    struct Answer {
        const char* name;
        std::string bytes;
    };
    // Builds the raw packet without sending it, so the test can hand it to the channel at a moment
    // of its own choosing.
    auto bytesOf = [](uint32_t packetId, const std::string& text, uint8_t status) {
        return DemoDevice::jsonAnswerBytes(0xF6, packetId, text, {}, status);
    };
    // The device itself stays quiet: every answer is the one delivered here.
    m_dev->setJsonMethod("test.closed", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest&) {
        return std::string();
    });
    for (ChannelKind type : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(testing::Message() << "type " << type << " answer " << which);
            JsonCaller caller;
            // Steps of four per kind leave room for the three answers without overlap: 280 to 282
            // for kind 20 and 372 to 374 for kind 43.
            const uint32_t id = static_cast<uint32_t>(200 + number(type) * 4 + which);
            auto record = caller.record(id, "{\"method\":\"test.closed\"}", type == ChannelKind::JsonCall);
            afk_channel_s* c = open(type, record);
            ASSERT_NE(c, nullptr);
            auto* channel = static_cast<CDvrChannel*>(c);
            // Has to come before close, which gives up the opener's reference; without this one
            // the channel could be gone when OnRespond is called below. The channel_decRef at the
            // end of the round balances it.
            channel->channel_addRef();  // what the receive dispatch holds
            c->close(c);
            // Marked after close has returned, so that anything close itself writes does not
            // count. From here on, any slot that differs from 0x5EED or any buffer byte other than
            // 'S' was written by the late answer.
            caller.result = caller.length = caller.jsonLength = caller.binaryLength = caller.status2 = 0x5EED;
            std::fill(caller.buffer.begin(), caller.buffer.end(), 'S');
            // The kind sits in the low byte and the caller's id above it: kind 43 with id 374
            // gives 374 * 256 + 43 = 95787. The packet then matches the channel's own request and
            // is not turned away merely for a wrong id.
            const uint32_t packetId = static_cast<uint32_t>(type) | (id << 8);
            std::string bytes = which == 0   ? bytesOf(packetId, kAnswer, 0)
                                : which == 1 ? bytesOf(packetId, failure, 1)
                                             : bytesOf(packetId, std::string(40000, 'x'), 0);
            // Runs on this thread, so whatever the answer does is done when the call returns, and
            // the checks below need no waiting.
            channel->OnRespond(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            EXPECT_EQ(caller.result, 0x5EED);
            EXPECT_EQ(caller.length, 0x5EED);
            EXPECT_EQ(caller.jsonLength, 0x5EED);
            EXPECT_EQ(caller.binaryLength, 0x5EED);
            EXPECT_EQ(caller.status2, 0x5EED);
            EXPECT_EQ(std::count(caller.buffer.begin(), caller.buffer.end(), 'S'),
                      static_cast<std::ptrdiff_t>(caller.buffer.size()));
            EXPECT_EQ(caller.holder.getBase(), nullptr);
            EXPECT_FALSE(caller.wait(0));
            EXPECT_TRUE(caller.delivered().empty());
            channel->channel_decRef();
        }
    }
}

TEST_F(JsonChannelTest, AnswersOfMoreThan255FragmentsComplete)
{
    // The header's fragment index is one byte; 300 fragments wrap it.
    const std::string text = "{\"result\":true,\"params\":\"" + std::string(300 * 16, 'f') + "\"}";
    answerWith("test.many", text, 16);
    for (ChannelKind type : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        SCOPED_TRACE(type);
        JsonCaller caller;
        auto record = caller.record(static_cast<uint32_t>(300 + number(type)), "{\"method\":\"test.many\"}", type == ChannelKind::JsonCall);
        afk_channel_s* c = open(type, record);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(caller.wait());
        ASSERT_EQ(caller.delivered().size(), 1u) << std::hex << caller.result;
        EXPECT_EQ(caller.delivered()[0], text);
        EXPECT_EQ(caller.result, 0);
        c->close(c);
    }
}

TEST_F(JsonChannelTest, ExtendedAnswerLimitIsASetting)
{
    // The setting belongs to no single channel or device, so it is put back at the end for the
    // tests that run afterwards.
    const DvrJsonSettings saved = GetDvrJsonSettings();
    struct Case {
        const char* name;
        uint32_t limit;
        uint32_t announced;  // header total; 0: the answer's own length
        std::size_t sent;
        bool delivered;
    } cases[] = {
        {"within the limit", 4096, 0, 3000, true},
        {"beyond the limit", 1024, 0, 3000, false},
        {"announces 2 GiB", saved.maxAnswerBytes, 0x7FFFFFF0u, 8, false},
        {"announces 4 GiB", saved.maxAnswerBytes, 0xFFFFFFF0u, 8, false},
    };
    uint32_t id = 400;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DvrJsonSettings s;
        s.maxAnswerBytes = k.limit;
        SetDvrJsonSettings(s);
        const std::string text = "{\"result\":true,\"params\":\"" + std::string(k.sent, 'l') + "\"}";
        const uint32_t announced = k.announced;
        m_dev->setJsonMethod("test.limit", [=](DemoDevice& d, DemoDevice::ConnId c, const std::string&,
                                               const JsonRequest& r) {
            std::string bytes = DemoDevice::jsonAnswerBytes(r.command, r.packetId, text);
            // Overwrites the total length in the finished packet's header, at offset 16, and
            // leaves the body as it was.
            if (announced != 0) talvo::demo::putU32(reinterpret_cast<uint8_t*>(bytes.data()) + 16, announced);
            d.send(c, bytes);
            return std::string();
        });
        JsonCaller caller;
        auto record = caller.record(id++, "{\"method\":\"test.limit\"}", false);
        afk_channel_s* c = open(ChannelKind::JsonCallEx, record);
        ASSERT_NE(c, nullptr);
        // The announced gigabytes never arrive, so the refusal must come from the header's total
        // alone; a channel that waited for the rest would leave the caller asleep.
        ASSERT_TRUE(caller.wait()) << "the caller is woken at once, by the answer or the error";
        if (k.delivered) {
            ASSERT_EQ(caller.delivered().size(), 1u);
            EXPECT_EQ(caller.delivered()[0], text);
        } else {
            EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000016u);
            EXPECT_TRUE(caller.delivered().empty());
            EXPECT_EQ(caller.holder.getBase(), nullptr);
        }
        c->close(c);
    }
    SetDvrJsonSettings(saved);
}

TEST_F(JsonChannelTest, AnswersCarryTheRequestsIdAndSession)
{
    // The request names both an id and a session, which is what gives the channel something to
    // compare an answer with.
    const std::string request = "{\"id\":5140,\"session\":77,\"method\":\"test.id\",\"params\":null}";
    struct Case {
        const char* answer;
        bool delivered;
    } cases[] = {
        {"{\"id\":5140,\"session\":77,\"result\":true}", true},
        {"{\"result\":true,\"params\":{}}", true},
        {"{\"id\":5140,\"result\":true}", true},
        {"{\"id\":5396,\"session\":77,\"result\":true}", false},
        {"{\"id\":5140,\"session\":78,\"result\":true}", false},
        {"{\"id\":\"5140\",\"session\":77,\"result\":true}", false},
        {"{\"id\":-1,\"session\":77,\"result\":true}", false},
        // A notification the device sends on its own carries its own id.
        {"{\"id\":9,\"session\":77,\"method\":\"client.notify\",\"params\":{}}", true},
    };
    uint32_t id = 500;
    // A member missing from the answer is accepted, but one that is present must match in value
    // and type: the string "5140" and -1 are both refused. 5396 is 5140 + 256, so it differs above
    // the low byte alone, and comparing only that byte would let it through. The last row has a
    // "method", which marks it as a notification, so its different id does not count against it.
    for (const Case& k : cases) {
        for (ChannelKind type : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
            SCOPED_TRACE(testing::Message() << k.answer << " type " << type);
            answerWith("test.id", k.answer, 32736);
            JsonCaller caller;
            auto record = caller.record(id++, request, type == ChannelKind::JsonCall);
            afk_channel_s* c = open(type, record);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(caller.wait());
            if (k.delivered) {
                ASSERT_EQ(caller.delivered().size(), 1u);
                EXPECT_EQ(caller.delivered()[0], k.answer);
            } else {
                EXPECT_EQ(static_cast<uint32_t>(caller.result), 0x80000015u);
                EXPECT_TRUE(caller.delivered().empty());
            }
            c->close(c);
        }
    }
}

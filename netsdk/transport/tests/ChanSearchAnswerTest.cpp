// The answer paths of the search and download channels that the record
// tests do not take: a log in pieces (with the request for the next piece),
// a short record answer that is empty, a record search that ends after its
// first answer or its time-out, and the black/white list download. The demo
// device is silent; the test writes the device's answers itself.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;

namespace {

using Calls = Deliveries;

class SearchAnswerTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        startDevice(account(5));
        m_dev->setSilent(true);
    }
    afk_device_s* d() { return m_session->d; }
    void send(const Packet& p) { ASSERT_TRUE(m_dev->sendPacket(m_session->mainConn(), p)); }
    afk_channel_s* openSearch(Calls& calls, SearchQuery query, uint32_t timeoutMs = 0)
    {
        afk_search_channel_param_s p{};
        p.fun = Calls::callback;
        p.userdata = &calls;
        p.queryType = query;
        p.query.startTime[0] = p.query.endTime[0] = 2026;
        p.timeoutMs = timeoutMs;
        int error = -1;
        afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Search, &p, &error);
        EXPECT_NE(ch, nullptr) << std::hex << error;
        return ch;
    }
};

Packet logAnswer(uint8_t state, uint32_t total, std::size_t payload)
{
    Packet p = Packet::make(0xB2, std::string(payload, 'L'));
    p.header[12] = state;
    talvo::demo::putU32(&p.header[8], total);
    return p;
}

// Record entries of 24 bytes: byte 0 the channel (low bits) and type bits.
std::string entries(int count)
{
    std::string s(24 * static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i) {
        s[24 * static_cast<std::size_t>(i)] = static_cast<char>(0x10 | (i + 1));
        DvrPacket::SetU32(reinterpret_cast<uint8_t*>(s.data()) + 24 * i + 4, 0x4452C7AD);
    }
    return s;
}

}  // namespace

TEST_F(SearchAnswerTest, ALogInPiecesCountsTowardsItsAnnouncedTotal)
{
    Calls calls;
    afk_channel_s* ch = openSearch(calls, SearchQuery::Log);
    ASSERT_NE(ch, nullptr);
    ASSERT_TRUE(m_session->waitFor(DvrPacket::Cmd::QueryLog, 1));
    const std::size_t asked = m_session->received(DvrPacket::Cmd::QueryLog).size();

    send(logAnswer(0, 5000, 3000));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 1; }));
    EXPECT_EQ(calls.at(0).length, 3000u);
    EXPECT_EQ(calls.at(0).param, 5000) << "not complete: the announced total";
    ASSERT_TRUE(m_session->waitFor(DvrPacket::Cmd::QueryLog, asked + 1)) << "a piece above 2048 bytes asks for the next";

    send(logAnswer(0, 5000, 2000));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 2; }));
    EXPECT_EQ(calls.at(1).length, 2000u);
    EXPECT_EQ(calls.at(1).param, -1) << "the total is reached";

    send(logAnswer(1, 0, 10));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 3; }));
    EXPECT_EQ(calls.at(2).param, -2) << "the device failed the log";
    send(logAnswer(9, 0, 10));
    send(logAnswer(2, 0, 10));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 4; }));
    EXPECT_EQ(calls.count(), 4u) << "an unknown state is not passed on";
    EXPECT_EQ(calls.at(3).length, 10u);
    EXPECT_EQ(m_session->received(DvrPacket::Cmd::QueryLog).size(), asked + 1) << "short pieces ask for nothing";
    ch->close(ch);
}

TEST_F(SearchAnswerTest, AShortRecordAnswerWithAnEmptySecondHalfIsNoAnswer)
{
    Calls calls;
    afk_channel_s* ch = openSearch(calls, SearchQuery::RecordFiles);
    ASSERT_NE(ch, nullptr);
    std::string body = entries(2) + std::string(128 - 48, '\0');
    send(Packet::make(0xB6, body));
    body[100] = 1;
    send(Packet::make(0xB6, body));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 1; }));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(calls.count(), 1u) << "only the second answer is passed on";
    EXPECT_EQ(calls.at(0).param, 0);
    EXPECT_EQ(calls.at(0).length % sizeof(afk_record_file_info_s), 0u);
    EXPECT_GE(calls.at(0).length, 2 * sizeof(afk_record_file_info_s));
    ch->close(ch);
}

TEST_F(SearchAnswerTest, ATimedRecordSearchEndsAfterItsFirstAnswer)
{
    Calls calls;
    afk_channel_s* ch = openSearch(calls, SearchQuery::RecordFilesTimed, 60000);
    ASSERT_NE(ch, nullptr);
    uint8_t once = 1;
    ch->set_info(ch, ChannelInfo::EndAfterFirst, &once);
    EXPECT_EQ(m_session->dvr()->RegisteredCount(ChannelKind::Search), 1);
    send(Packet::make(0xB6, entries(3)));
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 1; }));
    EXPECT_EQ(calls.at(0).length, 3 * sizeof(afk_record_file_info_s));
    EXPECT_TRUE(tptest::waitFor([&] { return m_session->dvr()->RegisteredCount(ChannelKind::Search) == 0; }))
        << "the channel left the device by itself";
    send(Packet::make(0xB6, entries(1)));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.count(), 1u);
    // Ending itself, the channel gave up the opener's reference: there is
    // nothing left to close.
}

TEST_F(SearchAnswerTest, AnUnansweredTimedRecordSearchCallsBackOnceAndLeaves)
{
    Calls calls;
    afk_channel_s* ch = openSearch(calls, SearchQuery::RecordFilesTimed, 100);
    ASSERT_NE(ch, nullptr);
    uint8_t once = 1;
    ch->set_info(ch, ChannelInfo::EndAfterFirst, &once);
    // The device's sweep asks the channels for their time-out; the SDK core
    // runs it on its heartbeat, the test asks for it here.
    ASSERT_TRUE(tptest::waitFor([&] {
        d()->set_info(d(), DeviceInfo::SweepTimeOuts, nullptr);
        return calls.count() >= 1;
    }));
    const auto call = calls.at(0);
    EXPECT_TRUE(call.nullData);
    EXPECT_EQ(call.length, 0u);
    EXPECT_EQ(call.param, 2);
    EXPECT_EQ(m_session->dvr()->RegisteredCount(ChannelKind::Search), 0);
    send(Packet::make(0xB6, entries(1)));
    d()->set_info(d(), DeviceInfo::SweepTimeOuts, nullptr);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.count(), 1u) << "once";
    // Ended by the sweep, the channel gave up the opener's reference: there
    // is nothing left to close.
}

TEST_F(SearchAnswerTest, TheListDownloadPassesThreeStatesWithTheWholePacket)
{
    Calls calls;
    afk_download_channel_param_s p{};
    p.fun = Calls::callback;
    p.userdata = &calls;
    p.mode = 2;
    p.conn.nConnectID = 77;
    p.start = 1;
    int error = -1;
    afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Download, &p, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(m_session->waitFor(0xD2, 1)) << "the list request";
    for (uint8_t state : {3, 1, 7, 0}) {
        Packet a = Packet::make(0xD2, "list" + std::to_string(state));
        a.header[8] = state;
        talvo::demo::putU32(&a.header[12], 77);
        send(a);
    }
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 3; }));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(calls.count(), 3u) << "state 7 is not passed on";
    const intptr_t want[] = {3, 1, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        auto c = calls.at(i);
        EXPECT_EQ(c.param, want[i]);
        EXPECT_EQ(c.length, 32u + 5u) << "header and all";
        EXPECT_EQ(static_cast<uint8_t>(c.data[0]), 0xD2);
        EXPECT_EQ(c.data.substr(32), "list" + std::to_string(want[i]));
    }
    ch->close(ch);
}

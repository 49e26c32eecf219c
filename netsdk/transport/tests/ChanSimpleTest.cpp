// The simple channels against the demo device: configuration written and
// read back, a text-protocol request with its "Key:value" answer, the
// capture picture in pieces (and one too large for its buffer), alarms,
// control, user, new-style configuration and statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"
#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;

namespace {

// The deliveries, and the reply records of the request channels.
struct Calls : Deliveries {
    std::vector<afk_reply_info_s> replies;

    // The request channels pass the reply record as the last argument.
    static int replyCallback(afk_channel_s*, unsigned char* data, unsigned int length, void* param, void* user)
    {
        // The user argument is the reply record, not the test's own pointer. The Calls object is
        // found through the 16 context bytes that setContext filled: byte 0 is 1 and the bytes
        // from 8 on hold its address. With another value in byte 0 the delivery is dropped.
        auto* r = static_cast<afk_reply_info_s*>(user);
        auto* c = static_cast<Calls*>(static_cast<void*>(r->context[0] == 1 ? *reinterpret_cast<Calls**>(r->context + 8)
                                                                          : nullptr));
        if (c == nullptr) return 0;
        {
            // The record is stored before add() runs, so a test that has waited for count() to
            // reach 1 can read replies[0]. The lock ends with this block and is not held during
            // add().
            std::lock_guard<std::mutex> lock(c->mutex);
            c->replies.push_back(*r);
        }
        c->add(data, length, param);
        return 0;
    }
};

// Stores the address of c, not the object, so c must stay alive as long as the channel can
// deliver. Bytes 1 to 7 are left as they were. replyCallback reads the same layout, so the two
// change together.
void setContext(unsigned char context[16], Calls* c)
{
    context[0] = 1;
    std::memcpy(context + 8, &c, sizeof c);
}

// Gives each test a device with a 10000-byte capture picture that is served in pieces. startDevice
// takes the options, so they have to be complete before that call; d() is usable after it.
class SimpleTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceOptions o = account(5);
        o.capturePicture.resize(10000);
        // Byte i is i * 7 cut to one byte: bytes 0, 1 and 2 are 0, 7 and 14, and byte 37 is 259 -
        // 256 = 3. CapturePictureInPieces builds its expected picture with the same formula, so
        // both must change together.
        for (std::size_t i = 0; i < o.capturePicture.size(); ++i) o.capturePicture[i] = static_cast<char>(i * 7);
        // 10000 bytes in pieces of 4096 make three: 4096, 4096 and 1808.
        o.capturePieceSize = 4096;
        startDevice(o);
    }
    afk_device_s* d() { return m_session->d; }
};

}  // namespace

TEST_F(SimpleTest, ConfigurationIsWrittenAndReadBack)
{
    const std::string block = "binary\x01\x02\x03 block of configuration 42";
    Calls setup;
    afk_config_channel_param_s c{};
    c.fun = Calls::callback;
    c.userdata = &setup;
    c.kind = ConfigKind::Setup;
    c.configType = 26;
    c.data = reinterpret_cast<const unsigned char*>(block.data());
    c.dataLength = static_cast<int32_t>(block.size());
    int error = -1;
    afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Config, &c, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return setup.count() >= 1; }));
    EXPECT_EQ(setup.at(0).length, 0u) << "status byte 0: accepted";
    EXPECT_EQ(m_dev->configBlock(26), block);
    ch->close(ch);

    Calls query;
    afk_search_channel_param_s q{};
    q.fun = Calls::callback;
    q.userdata = &query;
    q.queryType = SearchQuery::Config;
    q.subtype = 26;
    afk_channel_s* s = d()->open_channel(d(), ChannelKind::Search, &q, &error);
    ASSERT_NE(s, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return query.count() >= 1; }));
    EXPECT_EQ(query.at(0).data, block);
    s->close(s);

    // Kinds outside the table are refused.
    c.kind = ConfigKind{4};
    // Only the kind has changed since the accepted call, so the refusal is due to it alone. A
    // refused open returns null and leaves the reason in error.
    EXPECT_EQ(d()->open_channel(d(), ChannelKind::Config, &c, &error), nullptr);
    // The codes have their top bit set and come back in a signed int, so they are compared as
    // uint32_t.
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90001004u);
}

TEST_F(SimpleTest, TextRequestGetsItsKeyValueAnswer)
{
    m_dev->setTextRequest("Talvo.Device.VideoOut.TV.CfgTv", [](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                                 const Packet&) {
        // 14 is the length of "TransactionID:", so the text from there starts with the number; the
        // next line cuts it at the line end. For "TransactionID:41\r\n" tid becomes "41", and the
        // answer repeats it.
        std::string tid = text.substr(text.find("TransactionID:") + 14);
        tid = tid.substr(0, tid.find("\r\n"));
        return "TransactionID:" + tid +
               "\r\nMethod:GetParameterValuesResponse\r\nParameterName:Talvo.Device.VideoOut.TV.CfgTv\r\n"
               "TVEnable:True\r\nTVEnable:False\r\nFaultCode:OK\r\n\r\n";
    });
    Calls calls;
    COSEvent event;
    CreateEventEx(event, false, false);
    afk_request_channel_param_s r{};
    r.fun = Calls::replyCallback;
    r.transactionId = 41;
    r.requestType = TextRequest::TvConfigQuery;
    setContext(r.context, &calls);
    r.waitEvent = &event;
    int error = -1;
    afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Request, &r, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 1; }));
    EXPECT_NE(calls.at(0).data.find("TVEnable:True\r\nTVEnable:False"), std::string::npos);
    EXPECT_EQ(calls.replies[0].result, 0) << "FaultCode OK";
    ch->close(ch);
    // The request was given the address of the event, so the event is closed after the channel.
    CloseEventEx(event);

    // Without a wait event a final answer ends the channel by itself; the
    // device's default text answer serves type 350 (Decode.Cfg, via type 6).
    Calls own;
    afk_request_channel_param_s r2{};
    r2.fun = Calls::callback;
    r2.userdata = &own;
    r2.transactionId = 42;
    r2.requestType = TextRequest::DecodeConfigQueryAgain;
    afk_channel_s* c2 = d()->open_channel(d(), ChannelKind::Request, &r2, &error);
    ASSERT_NE(c2, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return own.count() >= 1; }));
    EXPECT_NE(own.at(0).data.find("GetParameterValuesResponse"), std::string::npos);
    // c2 is not closed by the test: the registered count falling to 0 shows that the channel has
    // left the device's list on its own.
    ASSERT_TRUE(tptest::waitFor([&] { return m_session->dvr()->RegisteredCount(ChannelKind::Request) == 0; }));
}

TEST_F(SimpleTest, CapturePictureInPieces)
{
    Calls calls;
    uint32_t words[10] = {1, 0, 0, 2, 0, 5, 0, 0, 0, 0};
    afk_snap_channel_param_s p{};
    p.fun = Calls::callback;
    p.userdata = &calls;
    p.no = 1;
    p.bufferSize = 20000;
    p.request = words;
    int error = -1;
    afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Capture, &p, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return calls.count() >= 1; }));
    auto c = calls.at(0);
    ASSERT_FALSE(c.nullData);
    EXPECT_EQ(c.data.size(), 10000u);
    std::string want(10000, '\0');
    for (std::size_t i = 0; i < want.size(); ++i) want[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(c.data == want) << "the pieces in order";
    ch->close(ch);

    // A picture larger than the buffer is a failure, not a cut picture.
    Calls small;
    p.userdata = &small;
    // The first piece of 4096 bytes still fits in 5000, the second would reach 8192. The open
    // itself succeeds; the failure comes later as a delivery with null data and length 0.
    p.bufferSize = 5000;
    afk_channel_s* ch2 = d()->open_channel(d(), ChannelKind::Capture, &p, &error);
    ASSERT_NE(ch2, nullptr);
    ASSERT_TRUE(tptest::waitFor([&] { return small.count() >= 1; }));
    EXPECT_TRUE(small.at(0).nullData);
    EXPECT_EQ(small.at(0).length, 0u);
    ch2->close(ch2);

    // Channel number = channel count, or a buffer size out of range, are refused.
    p.no = 4;
    EXPECT_EQ(d()->open_channel(d(), ChannelKind::Capture, &p, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90001002u);
    p.no = 0;
    // 0x500000 is 5 * 1024 * 1024, so this is one byte more than 5 MB. The channel number went
    // back to 0 first, since a bad number is refused with its own code.
    p.bufferSize = 0x500001;
    EXPECT_EQ(d()->open_channel(d(), ChannelKind::Capture, &p, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90000002u);
}

TEST_F(SimpleTest, AlarmControlUserAndNewConfiguration)
{
    int error = -1;
    // Old-protocol alarm state: inputs and per-channel bits.
    Calls alarms;
    afk_alarm_channel_param_s a{Calls::callback, &alarms, 0};
    afk_channel_s* ac = d()->open_channel(d(), ChannelKind::Alarm, &a, &error);
    ASSERT_NE(ac, nullptr) << std::hex << error;
    const std::size_t before = alarms.count();
    Packet state = Packet::make(0xB1);
    state.header[8] = 0;
    // 0x3 has bits 0 and 1 set, for inputs 0 and 1. 0x5 is binary 101, for channels 0 and 2, which
    // is why first[1] stays 0 below.
    talvo::demo::putU32(&state.header[16], 0x3);
    talvo::demo::putU32(&state.header[20], 0x5);
    m_dev->sendPacket(m_session->mainConn(), state);
    std::string report;
    ASSERT_TRUE(tptest::waitFor([&] {
        // The loop walks calls directly, so it takes the mutex itself. A match is copied to
        // report, which can then be read without the lock.
        std::lock_guard<std::mutex> lock(alarms.mutex);
        for (std::size_t i = before; i < alarms.calls.size(); ++i) {
            if (alarms.calls[i].length == 56 && alarms.calls[i].data[8] == 1) report = alarms.calls[i].data;
        }
        return !report.empty();
    }));
    {
        afk_alarm_state_s st{};
        // Copied out rather than cast, since the bytes of a string need not be aligned for the
        // structure. The report is 56 bytes, so sizeof st must not exceed that.
        std::memcpy(&st, report.data(), sizeof st);
        EXPECT_EQ(st.inputs[0], 1);
        EXPECT_EQ(st.inputs[1], 1);
        EXPECT_EQ(st.first[0], 1);
        EXPECT_EQ(st.first[1], 0);
        EXPECT_EQ(st.first[2], 1);
        EXPECT_EQ(st.first[4], 0) << "beyond the 4 channels";
    }
    EXPECT_EQ(d()->open_channel(d(), ChannelKind::Alarm, &a, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90001003u) << "one alarm channel";
    ac->close(ac);

    // Control answers: 0x60 with byte 8 = 6 gives byte 12; byte 8 = 4 nothing.
    Calls control;
    afk_control_channel_param_s cp{};
    cp.fun = Calls::callback;
    cp.userdata = &control;
    cp.type = 4;
    cp.kind = 3;
    afk_channel_s* cc = d()->open_channel(d(), ChannelKind::Control, &cp, &error);
    ASSERT_NE(cc, nullptr) << std::hex << error;
    Packet ans = Packet::make(0x60);
    ans.header[8] = 4;
    m_dev->sendPacket(m_session->mainConn(), ans);
    ans.header[8] = 6;
    ans.header[12] = 9;
    m_dev->sendPacket(m_session->mainConn(), ans);
    ASSERT_TRUE(tptest::waitFor([&] { return control.count() >= 1; }));
    // A wait for a count cannot show that nothing more comes, so the test allows 20 ms for a
    // surplus delivery before it checks for exactly one.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(control.count(), 1u);
    EXPECT_EQ(control.at(0).param, 9);
    cc->close(cc);

    // User operation answer (0xB5): the whole packet, byte 12 as param.
    Calls user;
    afk_user_channel_param_s up{Calls::callback, &user, 3, nullptr, 0};
    afk_channel_s* uc = d()->open_channel(d(), ChannelKind::User, &up, &error);
    ASSERT_NE(uc, nullptr);
    Packet ub = Packet::make(0xB5, "ok");
    ub.header[12] = 7;
    m_dev->sendPacket(m_session->mainConn(), ub);
    ASSERT_TRUE(tptest::waitFor([&] { return user.count() >= 1; }));
    EXPECT_EQ(user.at(0).param, 7);
    EXPECT_EQ(user.at(0).length, 34u);
    uc->close(uc);

    // New-style configuration: the device answers the text (0xF5) in one piece.
    m_dev->setTextRequest("*", [](DemoDevice&, DemoDevice::ConnId, const std::string& text, const Packet&) {
        return "echo:" + text;
    });
    Calls nc;
    afk_newconfig_channel_param np{};
    np.fun = Calls::replyCallback;
    np.requestWord = 0x77;
    np.body = "table.General.LocalNo=8";
    setContext(np.context, &nc);
    afk_channel_s* ncc = d()->open_channel(d(), ChannelKind::NewConfig, &np, &error);
    ASSERT_NE(ncc, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return nc.count() >= 1; }));
    EXPECT_EQ(nc.at(0).data, "echo:table.General.LocalNo=8");
    EXPECT_EQ(nc.at(0).param, -1) << "the last piece";
    ncc->close(ncc);

    // Statistics of a channel: bytes counted since the previous call.
    Calls counted;
    afk_user_channel_param_s up2{Calls::callback, &counted, 3, nullptr, 0};
    afk_channel_s* target = d()->open_channel(d(), ChannelKind::User, &up2, &error);
    ASSERT_NE(target, nullptr);
    afk_channel_s* st = d()->open_channel(d(), ChannelKind::Statistics, nullptr, &error);
    ASSERT_NE(st, nullptr);
    // This call is made for its side effect: the bytes counted so far are taken out, so the sum
    // below starts from zero.
    st->get_info(st, ChannelInfo::ByteCount, target);
    // 32 header bytes and 100 of payload make the 132 awaited below.
    m_dev->sendPacket(m_session->mainConn(), Packet::make(0xB5, std::string(100, 'x')));
    ASSERT_TRUE(tptest::waitFor([&] { return counted.count() >= 1; }));
    // The receive thread adds the bytes after it has delivered the packet:
    // sum the counts until the packet is all there.
    long long bytes = 0;
    EXPECT_TRUE(tptest::waitFor([&] {
        // Each call takes out what it returns, so the parts have to be added up: a first call may
        // give 0 and a later one 132.
        bytes += st->get_info(st, ChannelInfo::ByteCount, target);
        return bytes >= 132;
    }));
    EXPECT_EQ(bytes, 132);
    EXPECT_EQ(st->get_info(st, ChannelInfo::ByteCount, target), 0) << "counted anew";
    st->close(st);
    target->close(target);
}

TEST_F(SimpleTest, AlarmTriggerModesCoverTheDevicesOutputsOnly)
{
    // Three outputs: modes 0, 1 and any other value become 2, 0 and 1; the
    // bytes of the outputs the device does not have stay clear.
    afk_config_channel_param_s c{};
    c.fun = Calls::callback;
    c.kind = ConfigKind::AlarmTriggerModes;
    // Entry 3 is 0, which would turn into 2 if it were converted, so a clear byte 15 shows that
    // the conversion stops at the third output.
    const uint8_t modes[16] = {0, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(c.triggerModes, modes, sizeof modes);
    c.triggerByte = 3;
    int error = -1;
    afk_channel_s* ch = d()->open_channel(d(), ChannelKind::Config, &c, &error);
    ASSERT_NE(ch, nullptr) << std::hex << error;
    ASSERT_TRUE(m_session->waitFor(0x23, 1));
    const Packet p = m_session->received(0x23).back();
    EXPECT_EQ(p.header[8], 6);
    EXPECT_EQ(p.header[12], 2);
    EXPECT_EQ(p.header[13], 0);
    EXPECT_EQ(p.header[14], 1);
    for (int i = 15; i < 32; ++i) EXPECT_EQ(p.header[static_cast<std::size_t>(i)], 0) << "byte " << i;
    ch->close(ch);
}

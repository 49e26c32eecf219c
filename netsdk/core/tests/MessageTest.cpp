// Device events reach the message callback from the manager's own thread,
// in order, with the device's address and the payloads of their codes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>

#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_state.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;

namespace {

struct Messages {
    struct Entry {
        int32_t code;
        LLONG login;
        std::string payload;
        std::string where;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<Entry> seen;
    static LLONG callback(int32_t code, LLONG login, char* buf, uint32_t len, char* ip, int32_t port, LLONG user)
    {
        auto* m = reinterpret_cast<Messages*>(user);
        std::lock_guard<std::mutex> lock(m->mutex);
        m->seen.push_back({code, login, std::string(buf != nullptr ? buf : "", len),
                           std::string(ip) + ":" + std::to_string(port), std::this_thread::get_id()});
        return 0;
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

// Sends `count` device events of one kind on the device's main connection.
bool sendEvents(DemoDevice& dev, int count, uint8_t kind)
{
    auto conn = dev.connections().front();
    bool sent = true;
    for (int i = 0; i < count; ++i) {
        Packet p = Packet::make(0x1E);
        p.header[8] = kind;
        sent = dev.sendPacket(conn, p) && sent;
    }
    return sent;
}

// The answer to a query comes after what the device sent before it on the
// same connection: once it is back, those packets were handed to the
// manager's threads.
bool queryAnswered(LLONG login)
{
    constexpr int kQueryWaitMs = 5000;
    QXDEV_SOFTWARE_VERSION version{};
    int32_t returned = 0;
    return CLIENT_QueryDevState(login, QX_DEVSTATE_SOFTWARE, reinterpret_cast<char*>(&version),
                                static_cast<int32_t>(sizeof version), &returned, kQueryWaitMs) != 0;
}

uint32_t le32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

}  // namespace

class MessageTest : public SdkTest {};

TEST_F(MessageTest, DeviceEventsBecomeMessagesInOrder)
{
    Messages messages;
    CLIENT_SetDVRMessCallBack(Messages::callback, reinterpret_cast<LLONG>(&messages));
    Messages second;
    GetManager().SetMessCallBackEx(
        [](int32_t code, LLONG login, char* buf, uint32_t len, char* ip, int32_t port, uint8_t, int32_t, LLONG user) {
            return Messages::callback(code, login, buf, len, ip, port, user);
        },
        reinterpret_cast<LLONG>(&second));
    struct Unset {
        ~Unset() { GetManager().SetMessCallBackEx(nullptr, 0); }
    } unset;
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    ASSERT_FALSE(dev.connections().empty());
    auto conn = dev.connections().front();  // the main connection

    Packet talkEnd = Packet::make(0x1E);
    talkEnd.header[8] = 3;
    ASSERT_TRUE(dev.sendPacket(conn, talkEnd));
    Packet config = Packet::make(0xC1);  // a configuration change: type 0, sub-kind 1
    config.header[16] = 0;
    config.header[24] = 1;
    config.header[8] = 7;
    ASSERT_TRUE(dev.sendPacket(conn, config));
    Packet other = Packet::make(0xC1);  // type 0 with sub-kind 2: no command
    other.header[24] = 2;
    ASSERT_TRUE(dev.sendPacket(conn, other));
    Packet f2 = Packet::make(0xC1);
    f2.header[16] = 0xF2;
    ASSERT_TRUE(dev.sendPacket(conn, f2));

    ASSERT_TRUE(waitFor([&] { return messages.size() >= 4; }));
    std::this_thread::sleep_for(30ms);
    std::lock_guard<std::mutex> lock(messages.mutex);
    ASSERT_EQ(messages.seen.size(), 4u);
    const std::string where = "127.0.0.1:" + std::to_string(dev.port());
    for (const auto& m : messages.seen) {
        EXPECT_EQ(m.login, h);
        EXPECT_EQ(m.where, where);
        EXPECT_NE(m.thread, std::this_thread::get_id());
        EXPECT_EQ(m.thread, messages.seen[0].thread) << "one delivery thread";
    }
    EXPECT_EQ(messages.seen[0].code, 0x3003);
    EXPECT_EQ(messages.seen[0].payload.size(), 0u);
    EXPECT_EQ(messages.seen[1].code, 0x3000);
    ASSERT_EQ(messages.seen[1].payload.size(), 16u);
    EXPECT_EQ(le32(messages.seen[1].payload, 0), 33u) << "type 0, sub-kind 1";
    EXPECT_EQ(le32(messages.seen[1].payload, 4) & 0xFFFF, 7u);
    EXPECT_EQ(messages.seen[2].code, 0x3000);
    EXPECT_EQ(le32(messages.seen[2].payload, 0), 0u) << "sub-kind 2 writes no command";
    EXPECT_EQ(messages.seen[3].code, 0x3004);
    CLIENT_SetDVRMessCallBack(nullptr, 0);
    EXPECT_EQ(second.size(), 4u) << "the second message callback follows the first with every message";
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

TEST_F(MessageTest, WithoutCallbackMessagesAreDroppedQuietly)
{
    CLIENT_SetDVRMessCallBack(nullptr, 0);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    sendEvents(dev, 20, 2);
    // The 20 reached the manager's thread, which drops them at once without
    // a callback.
    ASSERT_TRUE(queryAnswered(h));
    // Registering a callback now sees only what comes later.
    Messages messages;
    std::this_thread::sleep_for(100ms);
    CLIENT_SetDVRMessCallBack(Messages::callback, reinterpret_cast<LLONG>(&messages));
    sendEvents(dev, 1, 3);
    ASSERT_TRUE(waitFor([&] { return messages.size() >= 1; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(messages.size(), 1u);
    CLIENT_SetDVRMessCallBack(nullptr, 0);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

namespace {

// A message callback held inside its first call until the test lets it go.
struct HeldMessages {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    int calls = 0;
    static LLONG callback(int32_t, LLONG, char*, uint32_t, char*, int32_t, LLONG user)
    {
        auto* m = reinterpret_cast<HeldMessages*>(user);
        std::unique_lock<std::mutex> lock(m->mutex);
        ++m->calls;
        m->entered = true;
        m->cv.notify_all();
        m->cv.wait(lock, [m] { return m->release; });
        return 0;
    }
};

}  // namespace

TEST_F(MessageTest, LoggingOutDropsTheDevicesUndeliveredMessages)
{
    HeldMessages held;
    CLIENT_SetDVRMessCallBack(HeldMessages::callback, reinterpret_cast<LLONG>(&held));
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LLONG h = login(dev);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(sendEvents(dev, 4, 2));
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.cv.wait_for(lock, 10s, [&] { return held.entered; }));
    }
    // The other three wait in the manager's queue.
    ASSERT_TRUE(queryAnswered(h));
    EXPECT_EQ(CLIENT_Logout(h), 1);
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.release = true;
    }
    held.cv.notify_all();
    // A message of another device, sent after it, shows the queue has moved
    // on past anything the first left.
    Messages later;
    CLIENT_SetDVRMessCallBack(Messages::callback, reinterpret_cast<LLONG>(&later));
    DemoDevice other(account());
    ASSERT_TRUE(other.start());
    LLONG again = login(other);
    ASSERT_NE(again, 0);
    ASSERT_TRUE(sendEvents(other, 1, 3));
    ASSERT_TRUE(waitFor([&] { return later.size() >= 1; }));
    {
        std::lock_guard<std::mutex> lock(later.mutex);
        for (const auto& m : later.seen) EXPECT_EQ(m.code, 0x3003) << "a message of the logged-out device came";
    }
    std::lock_guard<std::mutex> lock(held.mutex);
    EXPECT_EQ(held.calls, 1) << "the logged-out device's queued messages are dropped";
    CLIENT_SetDVRMessCallBack(nullptr, 0);
    EXPECT_EQ(CLIENT_Logout(again), 1);
}

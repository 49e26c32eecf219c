// LAN device search and modification inside two network namespaces the test
// makes itself (skipped when it cannot): the client in A searches by
// broadcast and multicast, and by address; the demo device's responder in B
// answers; a modification reaches it with the account it needs.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrLanSearch.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoLan.h"

using namespace std::chrono_literals;
using talvo::demo::DemoLanResponder;
using talvo::demo::LanOptions;

namespace {

constexpr const char* kA = "10.201.0.1";
// The responder listens under this address in B; kA is the local address the client gives in A.
constexpr const char* kB = "10.201.0.2";

// Collects what the two callbacks deliver. They are plain functions, so the object travels as
// their user pointer and must outlive the search or modification it was given to. The mutex guards
// both lists, because answers may arrive while the test is reading them.
struct Answers {
    std::mutex mutex;
    std::vector<std::string> broadcast;
    std::vector<std::string> multicast;
    static int onBroadcast(void*, unsigned char* p, unsigned int n, void*, void* user)
    {
        auto* a = static_cast<Answers*>(user);
        std::lock_guard<std::mutex> lock(a->mutex);
        // The bytes are copied with their length, as the packet is binary and may hold zeros; the
        // header is kept in front of the body.
        a->broadcast.emplace_back(reinterpret_cast<char*>(p), n);
        return 0;
    }
    static int onMulticast(unsigned char* p, int n, void* user)
    {
        auto* a = static_cast<Answers*>(user);
        std::lock_guard<std::mutex> lock(a->mutex);
        a->multicast.emplace_back(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
        return 0;
    }
    bool multicastHas(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& m : multicast) {
            // Looks for a part of an answer, since the serial number stands somewhere inside a
            // longer text.
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::size_t broadcastCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return broadcast.size();
    }
};

// Lives as long as the program, which matters because the search records keep only a bare pointer
// to its characters.
const std::string kRequest = "{\"method\":\"QXDiscover.search\",\"params\":{\"mac\":\"\"}}";

// The record borrows the request text and the Answers object, so both must stay alive while it is
// in use. With flags 3 both searches run; with 0 neither does.
afk_search_deviceInfo description(long engine, Answers& a, uint32_t flags)
{
    afk_search_deviceInfo i{};
    i.engine = engine;
    i.request = kRequest.c_str();
    i.requestLength = static_cast<int32_t>(kRequest.size());
    i.multicastCallback = Answers::onMulticast;
    i.multicastUser = &a;
    i.flags = flags;
    i.broadcastLocalPort = 5052;
    i.broadcastPort = 5050;
    i.multicastPort = 37810;
    return i;
}

}  // namespace

TEST(LanSearchTest, BroadcastAndMulticastSearchFindTheDevice)
{
    // Declared first so that it is destroyed last, after the engine and the responder that work
    // inside it.
    tptest::NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    tptest::Engine engine(2);
    LanOptions lo;
    lo.address = kB;
    DemoLanResponder device(lo);
    bool started = false;
    // Two results are checked: runInB tells whether the function could be run in the namespace,
    // started whether the responder came up.
    ASSERT_TRUE(ns.runInB([&] { started = device.start(); }));
    ASSERT_TRUE(started);

    Answers a;
    afk_search_deviceInfo info = description(engine.handle, a, 3);
    void* handle = nullptr;
    // Starts at -1, so the later check for 0 proves that the call wrote the error value.
    int error = -1;
    // On Linux a socket belongs to the network namespace it was created in, so only the start call
    // has to run inside A; waiting and stopping can happen outside.
    ASSERT_TRUE(ns.runInA([&] {
        handle = _start_search_device(Answers::onBroadcast, &a, const_cast<char*>(kA), &info, &error);
    }));
    ASSERT_NE(handle, nullptr) << std::hex << error;
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(tptest::waitFor([&] { return a.broadcastCount() >= 1; }));
    ASSERT_TRUE(tptest::waitFor([&] { return a.multicastHas("DEMO0000SN0001"); }));
    {
        // Held while the first answer is examined, because another arriving answer could make the
        // vector move its strings.
        std::lock_guard<std::mutex> lock(a.mutex);
        const std::string& b = a.broadcast[0];
        ASSERT_GE(b.size(), 32u + 88u);
        // The cast is needed where char is signed, since 0xB3 would then compare as a negative
        // number.
        EXPECT_EQ(static_cast<uint8_t>(b[0]), 0xB3);
        // The serial number is the first thing in the body, directly after the 32-byte header.
        EXPECT_EQ(b.substr(32, 14), "DEMO0000SN0001");
    }
    EXPECT_EQ(device.broadcastSearches(), 1u);
    ASSERT_EQ(device.multicastRequests().size(), 1u);
    EXPECT_EQ(device.multicastRequests()[0], kRequest) << "the request text after the QXIP header";
    EXPECT_EQ(_stop_search_device(reinterpret_cast<long>(handle)), 1);
    // A zero handle is answered with -1 and not dereferenced.
    EXPECT_EQ(_stop_search_device(0), -1);

    // Flags 0: an empty handle, nothing sent.
    afk_search_deviceInfo none = description(engine.handle, a, 0);
    void* empty = _start_search_device(Answers::onBroadcast, &a, const_cast<char*>(kA), &none, &error);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(static_cast<afk_search_handle*>(empty)->broadcast, nullptr);
    EXPECT_EQ(static_cast<afk_search_handle*>(empty)->multicast, nullptr);
    // Even a handle without any search behind it has to be given back.
    _stop_search_device(reinterpret_cast<long>(empty));
    device.stop();
}

TEST(LanSearchTest, AddressedSearchAndItsBound)
{
    tptest::NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    tptest::Engine engine(2);
    LanOptions lo;
    lo.address = kB;
    DemoLanResponder device(lo);
    bool started = false;
    ASSERT_TRUE(ns.runInB([&] { started = device.start(); }));
    ASSERT_TRUE(started);
    Answers a;
    // Flags 0 does not hold back the addressed search: the answer below still arrives, through the
    // multicast callback.
    afk_search_deviceInfo info = description(engine.handle, a, 0);
    void* sock = nullptr;
    int error = -1;
    ASSERT_TRUE(ns.runInA([&] {
        sock = _start_search_devicebyips(&info, const_cast<char*>(kB), const_cast<char*>(kA), &error);
    }));
    ASSERT_NE(sock, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return a.multicastHas("DEMO0000SN0001"); }));
    EXPECT_EQ(_stop_search_devicebyips(reinterpret_cast<long>(sock)), 1);

    // A request that does not fit the 1024-byte buffer is refused.
    std::string big(993, 'x');
    info.request = big.c_str();
    // The text alone would fit and leave 31 bytes free, so the refusal shows that the limit covers
    // more than the text.
    info.requestLength = 993;
    EXPECT_EQ(_start_search_devicebyips(&info, const_cast<char*>(kB), const_cast<char*>(kA), &error), nullptr);
    // The code has its top bit set and comes back in a signed int, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90000001u);
    device.stop();
}

TEST(LanSearchTest, ModificationCarriesTheAccountTheDeviceNeeds)
{
    tptest::NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    tptest::Engine engine(2);
    LanOptions lo;
    lo.address = kB;
    DemoLanResponder device(lo);
    bool started = false;
    ASSERT_TRUE(ns.runInB([&] { started = device.start(); }));
    ASSERT_TRUE(started);
    Answers a;
    unsigned char settings[88] = {};
    // The name at the start of the settings chooses the way of sending. Only its nine letters are
    // copied; the zeroed array supplies the terminator.
    std::memcpy(settings, "Broadcast", 9);
    // A mark well past the name, so that the comparison with what the device received also covers
    // the rest of the block.
    settings[40] = 0x5A;
    afk_modify_devive_info m{};
    m.ipVersion = 4;
    m.settings = settings;
    m.user = "ab";
    m.password = "xyz";
    m.engine = engine.handle;
    m.broadcastLocalPort = 5052;
    m.broadcastPort = 5050;
    m.multicastPort = 37810;
    m.secondFlag = 1;
    void* h = nullptr;
    int error = -1;
    ASSERT_TRUE(ns.runInA([&] { h = _start_modify_device(Answers::onBroadcast, &a, const_cast<char*>(kA), &m, &error); }));
    ASSERT_NE(h, nullptr) << std::hex << error;
    // The request travels on its own time, so the list must be non-empty before its first entry is
    // read.
    ASSERT_TRUE(tptest::waitFor([&] { return device.modifications().size() >= 1; }));
    auto mod = device.modifications()[0];
    EXPECT_EQ(mod.user, "ab");
    EXPECT_EQ(mod.password, "xyz");
    EXPECT_EQ(mod.byte17, 2);
    // The explicit length of 88 keeps the zeros in the block from ending the string early.
    EXPECT_EQ(mod.settings, std::string(reinterpret_cast<char*>(settings), 88));
    ASSERT_TRUE(tptest::waitFor([&] { return a.broadcastCount() >= 1; })) << "the device's acknowledgement";
    EXPECT_EQ(_stop_modify_device(reinterpret_cast<long>(h)), 1);

    // The multicast form ("Multicast" in any case) sends the request text.
    std::memcpy(settings, "MULTICAST", 9);
    // The same record is used again. It points at the settings array, so the new name written
    // there has already changed the way of sending; the request and callback are what that way
    // needs in addition.
    m.request = kRequest.c_str();
    m.requestLength = static_cast<int32_t>(kRequest.size());
    m.multicastCallback = Answers::onMulticast;
    m.multicastUser = &a;
    ASSERT_TRUE(ns.runInA([&] { h = _start_modify_device(Answers::onBroadcast, &a, const_cast<char*>(kA), &m, &error); }));
    ASSERT_NE(h, nullptr) << std::hex << error;
    ASSERT_TRUE(tptest::waitFor([&] { return device.multicastSearches() >= 1; }));
    // The multicast part of the handle exists only because that form was chosen by name.
    EXPECT_NE(static_cast<afk_search_handle*>(h)->multicast, nullptr);
    _stop_modify_device(reinterpret_cast<long>(h));

    // IP version 5 is refused.
    std::memcpy(settings, "Broadcast", 10);
    // A valid name was put back first, which leaves the version as the only reason for the
    // refusal.
    m.ipVersion = 5;
    EXPECT_EQ(_start_modify_device(Answers::onBroadcast, &a, const_cast<char*>(kA), &m, &error), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(error), 0x90000001u);
    device.stop();
}

TEST(LanSearchTest, EngineTableOffersTheSearch)
{
    afk_prob_ops* t = create_prob(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->start_search_device, &_start_search_device);
    EXPECT_EQ(t->stop_search_devicebyips, &_stop_search_devicebyips);
    // The table obtained from create_prob is handed back here.
    clearup_prob(t);
}

// The record module's card protocol and its kept state: picture searches by
// card number ask the device once (system information 25) and carry the
// answer in the search packet; and the module's record-info subscriptions
// and pending updates: a detach tells the device and frees the subscription
// (asked for, at a device's removal and at shut-down), queued updates reach
// their callbacks on the record-update thread, and updates dropped by a
// device's removal never do.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/requests/ReqSearch.h"
#include "tools/demo-device/DemoConfigServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::JsonRequest;
using talvo::demo::Packet;

namespace {

NET_TIME day(int d, int h)
{
    NET_TIME t{};
    t.dwYear = 2026;
    t.dwMonth = 3;
    t.dwDay = static_cast<uint32_t>(d);
    t.dwHour = static_cast<uint32_t>(h);
    return t;
}

// A device whose record searches (0xA5) and card-protocol questions
// (0xA4, type 25) are counted and kept.
class CardProtocolTest : public DeviceTest {
protected:
    void start(const char* answer)
    {
        startDevice([this, answer](DemoDevice& d) {
            talvo::demo::installConfigServices(d, &m_config);
            if (answer != nullptr) m_config.setSystemInfo(25, std::string(answer, 4));
            d.addFilter(0xA4, [this](DemoDevice&, DemoDevice::ConnId, const Packet& p) {
                if (p.header[8] == 25) ++m_questions;
                return false;
            });
            d.addFilter(0xA5, [this](DemoDevice&, DemoDevice::ConnId, const Packet& p) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_searches.push_back(p);
                return false;
            });
        });
    }
    // One search of the API form: its result (the last error when it failed).
    uint32_t query(int type, const char* card)
    {
        NET_TIME from = day(14, 0), to = day(14, 23);
        NET_RECORDFILE_INFO files[16];
        int32_t count = -1;
        if (CLIENT_QueryRecordFile(m_login, 0, type, &from, &to, const_cast<char*>(card), files, sizeof files,
                                   &count, 2000, 0) == 1)
            return 0;
        return CLIENT_GetLastError();
    }
    int32_t kept()
    {
        int32_t state = 99;
        dev()->get_info(dev(), DeviceInfo::RecordProtocol, &state);
        return state;
    }
    Packet lastSearch()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_searches.empty() ? Packet{} : m_searches.back();
    }
    std::size_t searches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_searches.size();
    }

    talvo::demo::ConfigServices m_config;
    std::atomic<int> m_questions{0};
    std::mutex m_mutex;
    std::vector<Packet> m_searches;
};

}  // namespace

TEST_F(CardProtocolTest, ADeviceWithTheProtocolIsAskedOnceAndSearchedByCard)
{
    start("\1\0\0\0");
    EXPECT_EQ(kept(), -1) << "not asked at login";
    ASSERT_EQ(query(8, "CARD-0042"), 0u);
    EXPECT_EQ(m_questions.load(), 1);
    EXPECT_EQ(kept(), 3);
    ASSERT_EQ(searches(), 1u);
    Packet p = lastSearch();
    EXPECT_EQ(p.header[16], 15) << "a picture search by card";
    ASSERT_GE(p.ext.size(), 28u);
    EXPECT_EQ(std::string(p.ext.data() + 4, 9), "CARD-0042");
    EXPECT_EQ(static_cast<uint8_t>(p.ext[24]), 9u) << "the card text's length";
    // Pictures: the protocol value goes with the search (1: by the card
    // protocol's form), and the device is not asked again.
    ASSERT_EQ(query(9, nullptr), 0u);
    EXPECT_EQ(lastSearch().header[16], 0);
    EXPECT_EQ(m_questions.load(), 1);
    // No card text at all is a search of every card.
    ASSERT_EQ(query(8, nullptr), 0u);
    EXPECT_EQ(lastSearch().header[16], 15);
    // The card field holds 20 characters.
    EXPECT_EQ(query(8, "123456789012345678901"), NET_ILLEGAL_PARAM);
    EXPECT_EQ(searches(), 3u);
}

TEST_F(CardProtocolTest, ADeviceWithoutTheProtocolRefusesPicturesByCard)
{
    start("\0\0\0\0");
    EXPECT_EQ(query(8, "CARD-0042"), NET_UNSUPPORTED);
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(query(8, "CARD-0042"), NET_UNSUPPORTED);
    EXPECT_EQ(m_questions.load(), 1) << "the answer is kept";
    EXPECT_EQ(searches(), 0u);
    // Pictures without the protocol: the device's own picture search.
    ASSERT_EQ(query(9, nullptr), 0u);
    Packet p = lastSearch();
    EXPECT_EQ(p.header[16], 6);
    EXPECT_EQ(p.header[25], 16);
    // The list form refuses as well, with its own code.
    std::vector<NET_RECORDFILE_INFO> list;
    NET_TIME from = day(14, 0), to = day(14, 23);
    EXPECT_EQ(static_cast<uint32_t>(GetManager().RecordModule().Process_QueryRecordfile(
                  dev(), 0, 8, &from, &to, nullptr, 1000, false, list, false)),
              NET_UNSUPPORTED);
}

TEST_F(CardProtocolTest, ADeviceThatDoesNotAnswerIsAskedAgain)
{
    start(nullptr);  // no system information 25: an empty answer
    EXPECT_EQ(query(8, "CARD-0042"), NET_UNSUPPORTED);
    EXPECT_EQ(kept(), -1) << "nothing learnt";
    EXPECT_EQ(query(8, "CARD-0042"), NET_UNSUPPORTED);
    EXPECT_EQ(m_questions.load(), 2);
    EXPECT_EQ(GetManager().RecordModule().SearchRecordProtocol(nullptr), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

// --- record-info subscriptions and updates -----------------------------------------

namespace {

class RecordInfoTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        startDevice(nullptr);
    }
    CSearchRecordAndPlayBack& module() { return GetManager().RecordModule(); }

    // A subscription on remote object `object` whose channel is open (an
    // attach kept by JsonCommunicate).
    qxcore::CCommunicateInfo* subscribe(uint32_t object)
    {
        auto info = std::make_unique<qxcore::CCommunicateInfo>(dev(), object);
        auto result = std::make_shared<int32_t>(0);
        auto request = std::make_unique<IREQ>("storage.attachRecordInfo");
        request->SetRequestInfo(qxcore::GetReqPublicParam(dev(), object, ChannelKind::JsonCallEx));
        afk_json_channel_param block{};
        block.requestId = request->m_id >> 8;
        block.kind = ChannelKind::JsonCallEx;
        block.resultSlot = result.get();
        block.waitEvent = &info->m_event;
        block.answerHolder = &info->m_reply;
        EXPECT_EQ(qxcore::JsonCommunicate(dev(), request.get(), &block, 2000, 1024, &info->m_pChannel), 0);
        EXPECT_NE(info->m_pChannel, nullptr);
        info->m_pRequest = std::move(request);
        info->m_pModuleData = result;
        qxcore::CCommunicateInfo* raw = info.get();
        module().AddRecordInfoSubscription(std::move(info));
        return raw;
    }
    // The objects the device was told to detach, in order.
    std::vector<uint32_t> detached()
    {
        std::vector<uint32_t> out;
        for (const JsonRequest& r : m_dev->jsonRequests()) {
            if (r.method != "storage.detachRecordInfo") continue;
            EXPECT_EQ(r.packetId & 0xFF, 43u);
            std::smatch m;
            static const std::regex object(R"re("object"\s*:\s*(\d+))re");
            if (std::regex_search(r.text, m, object)) out.push_back(static_cast<uint32_t>(std::stoul(m[1].str())));
        }
        return out;
    }
};

struct Deliveries {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::tuple<afk_device_s*, int, int, uint32_t, void*>> seen;  // device, value, length, first size
    bool holdFirst = false;
    bool released = false;
    bool inside = false;
    static void callback(afk_device_s* device, int value, RecordInfoUpdateRecord* records, int length, void* user)
    {
        auto* d = static_cast<Deliveries*>(user);
        std::unique_lock<std::mutex> lock(d->mutex);
        d->seen.emplace_back(device, value, length, records[0].dwSize, user);
        d->inside = true;
        d->cv.notify_all();
        if (d->holdFirst) d->cv.wait(lock, [d] { return d->released; });
        d->inside = false;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

RecordInfoUpdate update(afk_device_s* device, int value, int records, Deliveries* d)
{
    RecordInfoUpdate u;
    u.device = device;
    u.value = value;
    u.records.resize(static_cast<std::size_t>(records));
    for (auto& r : u.records) {
        std::memset(&r, 0, sizeof r);
        r.dwSize = sizeof r;
    }
    u.callback = d != nullptr ? &Deliveries::callback : nullptr;
    u.user = d;
    return u;
}

}  // namespace

TEST_F(RecordInfoTest, ADetachTellsTheDeviceAndFreesTheSubscription)
{
    qxcore::CCommunicateInfo* a = subscribe(77);
    subscribe(78);
    ASSERT_EQ(module().RecordInfoSubscriptionCount(), 2u);
    EXPECT_EQ(module().ProcessDetachRecordInfo(a), 0);
    EXPECT_EQ(detached(), std::vector<uint32_t>{77});
    EXPECT_EQ(module().RecordInfoSubscriptionCount(), 1u);
    // Gone: a second detach and one of nothing are refused.
    EXPECT_EQ(static_cast<uint32_t>(module().ProcessDetachRecordInfo(a)), NET_INVALID_HANDLE);
    EXPECT_EQ(static_cast<uint32_t>(module().ProcessDetachRecordInfo(nullptr)), NET_INVALID_HANDLE);
    // The device's removal detaches the rest: the logout sends the detach
    // without waiting for its answer, so the device may read it after the
    // logout has returned.
    ASSERT_EQ(CLIENT_Logout(m_login), 1);
    m_login = 0;
    EXPECT_TRUE(waitFor([&] { return detached().size() >= 2; }));
    EXPECT_EQ(detached(), (std::vector<uint32_t>{77, 78}));
    EXPECT_EQ(module().RecordInfoSubscriptionCount(), 0u);
}

TEST_F(RecordInfoTest, ShutDownDetachesEverySubscriptionAndDropsTheUpdates)
{
    subscribe(91);
    subscribe(92);
    module().Uninit();
    EXPECT_EQ(detached(), (std::vector<uint32_t>{91, 92}));
    EXPECT_EQ(module().RecordInfoSubscriptionCount(), 0u);
}

TEST_F(RecordInfoTest, QueuedUpdatesReachTheirCallbacksOnce)
{
    Deliveries d;
    module().AddRecordInfoUpdate(update(dev(), 5, 3, &d));
    module().AddRecordInfoUpdate(update(dev(), 6, 0, &d));        // no records: dropped
    module().AddRecordInfoUpdate(update(dev(), 7, 2, nullptr));   // no callback: dropped
    module().AddRecordInfoUpdate(update(dev(), 8, 1, &d));
    ASSERT_TRUE(waitFor([&] { return d.count() == 2 && module().PendingRecordInfoUpdates() == 0; }));
    std::this_thread::sleep_for(50ms);  // nothing more comes
    std::lock_guard<std::mutex> lock(d.mutex);
    ASSERT_EQ(d.seen.size(), 2u);
    EXPECT_EQ(std::get<0>(d.seen[0]), dev());
    EXPECT_EQ(std::get<1>(d.seen[0]), 5);
    EXPECT_EQ(std::get<2>(d.seen[0]), 3 * 276) << "the records' length: count times the first one's size";
    EXPECT_EQ(std::get<3>(d.seen[0]), 276u);
    EXPECT_EQ(std::get<1>(d.seen[1]), 8);
    EXPECT_EQ(std::get<2>(d.seen[1]), 276);
}

TEST_F(RecordInfoTest, ARemovedDevicesUpdatesAreDroppedAfterTheRunningOne)
{
    Deliveries d;
    d.holdFirst = true;
    module().AddRecordInfoUpdate(update(dev(), 1, 1, &d));
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        ASSERT_TRUE(d.cv.wait_for(lock, 5s, [&] { return d.inside; }));
    }
    module().AddRecordInfoUpdate(update(dev(), 2, 1, &d));
    std::atomic<bool> closed{false};
    std::thread remover([&] {
        module().CloseChannelOfDevice(dev());
        closed = true;
    });
    ASSERT_TRUE(waitFor([&] { return module().PendingRecordInfoUpdates() == 0; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(closed.load()) << "the removal waits for the running delivery";
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.released = true;
    }
    d.cv.notify_all();
    remover.join();
    EXPECT_TRUE(closed.load());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(d.count(), 1u) << "the removed device's queued update never reaches its callback";
}

TEST_F(RecordInfoTest, OpenSearchesAreReleasedWithTheirDeviceAndAtShutDown)
{
    auto search = [](afk_device_s* device, int records) {
        auto s = std::make_unique<st_SearchRecord_Info>();
        s->device = device;
        for (int i = 0; i < records; ++i) s->lstRecordFile.push_back(std::make_unique<NET_RECORDFILE_INFO>());
        return s;
    };
    auto* other = reinterpret_cast<afk_device_s*>(0x1000);  // never dereferenced
    module().AddSearchRecordInfo(search(dev(), 3));
    module().AddSearchRecordInfo(search(other, 2));
    module().AddSearchRecordInfo(search(dev(), 1));
    ASSERT_EQ(module().SearchRecordInfoCount(), 3u);
    st_SearchRecord_Info lone;
    lone.lstRecordFile.push_back(std::make_unique<NET_RECORDFILE_INFO>());
    CSearchRecordAndPlayBack::ReleaseRecordFileInfo(lone);
    EXPECT_TRUE(lone.lstRecordFile.empty());
    module().CloseChannelOfDevice(dev());
    EXPECT_EQ(module().SearchRecordInfoCount(), 1u) << "only the other device's search is left";
    module().ReleaseAllSearchRecordInfo();
    EXPECT_EQ(module().SearchRecordInfoCount(), 0u);
    module().AddSearchRecordInfo(search(other, 1));
    module().Uninit();
    EXPECT_EQ(module().SearchRecordInfoCount(), 0u);
}

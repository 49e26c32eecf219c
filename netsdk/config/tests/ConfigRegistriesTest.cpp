// The per-device registries of the extended configuration module: what a
// device's close releases and keeps, the shared channels' use counts, and
// the order of the release when the SDK stops.
#include "netsdk/config/ConfigRegistries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

using Registry = CConfigRegistries::Registry;

// The close callback of FakeChannel captures nothing, so what it writes to must be reachable from
// namespace scope. The pointer is set only while a test of the fixture runs.
std::vector<std::string>* g_log = nullptr;  // what was released, in order

void note(const std::string& what)
{
    // The registries outlive TearDown, so entries a test leaves in them may be released when the
    // log is already unhooked; such releases go unrecorded.
    if (g_log != nullptr) g_log->push_back(what);
}

// A channel whose close is logged and counted. The tests own it and the registries get a bare
// pointer, so it must outlive its entry.
struct FakeChannel : afk_channel_s {
    FakeChannel(afk_device_s* device, std::string name, int answer = 1) : name(std::move(name)), answer(answer)
    {
        // AddFileChannel and AddEventChannel are passed no device, so this member is what ties the
        // channel to one.
        m_device = device;
        close = [](afk_channel_s* c) {
            auto* self = static_cast<FakeChannel*>(c);
            ++self->closes;
            note("close " + self->name);
            return self->answer;
        };
    }
    std::string name;
    // 1 lets the registry drop its entry; 0 stands for a failed close, after which a shared
    // channel stays registered.
    int answer;  // what a close returns
    int closes = 0;
};

// The registry takes this object over by unique_ptr, so a "destroy" line in the log proves it was
// deleted and not merely taken off a list.
struct FakeObject : CDeviceObject {
    explicit FakeObject(afk_device_s* d, std::string n) : name(std::move(n)) { device = d; }
    ~FakeObject() override { note("destroy " + name); }
    std::string name;
};

// Builds an attachment whose detach logs its kind and id, for example "detach storage 1". The kind
// is captured by value because the callback outlives this call.
std::unique_ptr<CRemoteAttachment> attachment(afk_device_s* device, uint32_t id, const std::string& kind)
{
    auto a = std::make_unique<CRemoteAttachment>();
    a->device = device;
    a->objectId = id;
    a->detach = [kind](const CRemoteAttachment& at) { note("detach " + kind + " " + std::to_string(at.objectId)); };
    return a;
}

class ConfigRegistriesTest : public ::testing::Test {
protected:
    void SetUp() override { g_log = &m_log; }
    void TearDown() override { g_log = nullptr; }

    // One entry of every registry for `device`, named by `tag`.
    void fill(afk_device_s* device, const std::string& tag, std::vector<std::unique_ptr<FakeChannel>>& channels)
    {
        channels.push_back(std::make_unique<FakeChannel>(device, "file " + tag));
        // The temporary file is handed over with the channel; the test keeps no handle to close it
        // with.
        m_registries.AddFileChannel(channels.back().get(), std::tmpfile());
        channels.push_back(std::make_unique<FakeChannel>(device, "event " + tag));
        auto event = std::make_unique<COSEvent>();
        CreateEventEx(*event, true, false);
        m_registries.AddEventChannel(channels.back().get(), std::move(event));
        channels.push_back(std::make_unique<FakeChannel>(device, "shared " + tag));
        // With a single use, the first close of the device already takes the shared channel out.
        m_registries.AddSharedChannel(device, channels.back().get(), nullptr, 1);
        // A shared_ptr built with a deleter runs it even for a null pointer, so "free a" is logged
        // once the last reference goes, without a real record.
        m_registries.AddRecord(device, std::shared_ptr<void>(nullptr, [tag](void*) { note("free " + tag); }));
        m_registries.AddNetStorage(attachment(device, tag == "a" ? 1 : 2, "storage"));
        m_registries.AddScada(attachment(device, tag == "a" ? 1 : 2, "scada"));
        m_registries.AddObject(std::make_unique<FakeObject>(device, tag));
    }
    // One number per registry, in the order of the list below. Comparing with a vector of seven
    // equal numbers therefore checks every registry at once.
    std::vector<std::size_t> counts() const
    {
        std::vector<std::size_t> n;
        for (Registry r : {Registry::FileChannels, Registry::EventChannels, Registry::SharedChannels, Registry::Records,
                           Registry::NetStorage, Registry::Scada, Registry::Objects})
            n.push_back(m_registries.Count(r));
        return n;
    }

    // The two ints only lend distinct addresses to serve as device pointers. No device stands
    // behind them, so the code under test may compare these pointers but not read through them.
    int m_a = 0;
    int m_b = 0;
    afk_device_s* deviceA() { return reinterpret_cast<afk_device_s*>(&m_a); }
    afk_device_s* deviceB() { return reinterpret_cast<afk_device_s*>(&m_b); }
    std::vector<std::string> m_log;
    CConfigRegistries m_registries;
};

}  // namespace

// Each registry goes from two entries to one when device a closes. The log also pins the order:
// file, event, record, shared channel, the two attachments, then the object.
TEST_F(ConfigRegistriesTest, ADevicesCloseReleasesItsEntriesAndKeepsTheOthers)
{
    EXPECT_EQ(counts(), std::vector<std::size_t>(7, 0));
    std::vector<std::unique_ptr<FakeChannel>> channels;
    fill(deviceA(), "a", channels);
    fill(deviceB(), "b", channels);
    EXPECT_EQ(counts(), std::vector<std::size_t>(7, 2));

    EXPECT_EQ(m_registries.CloseChannelOfDevice(deviceA()), 0);
    EXPECT_EQ(counts(), std::vector<std::size_t>(7, 1));
    EXPECT_EQ(m_log, (std::vector<std::string>{"close file a", "close event a", "free a", "close shared a",
                                               "detach storage 1", "detach scada 1", "destroy a"}));
    // The last letter of the name is the device's tag: a's channels are closed exactly once, b's
    // not at all.
    for (const auto& c : channels) EXPECT_EQ(c->closes, c->name.back() == 'a' ? 1 : 0) << c->name;

    // A device with nothing registered changes nothing.
    m_log.clear();
    int other = 0;
    EXPECT_EQ(m_registries.CloseChannelOfDevice(reinterpret_cast<afk_device_s*>(&other)), 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(counts(), std::vector<std::size_t>(7, 1));
}

// Uninit runs the given callback after the file and event channels and before the records, and
// runs it even when the registries are empty.
TEST_F(ConfigRegistriesTest, UninitReleasesEveryRegistryInItsOrder)
{
    std::vector<std::unique_ptr<FakeChannel>> channels;
    fill(deviceA(), "a", channels);
    EXPECT_EQ(m_registries.Uninit([] { note("stop search"); }), 0);
    EXPECT_EQ(m_log, (std::vector<std::string>{"close file a", "close event a", "stop search", "free a",
                                               "close shared a", "detach storage 1", "detach scada 1", "destroy a"}));
    EXPECT_EQ(counts(), std::vector<std::size_t>(7, 0));
    // Again: nothing left but the search to stop.
    m_log.clear();
    EXPECT_EQ(m_registries.Uninit([] { note("stop search"); }), 0);
    EXPECT_EQ(m_log, std::vector<std::string>{"stop search"});
}

// A device close takes one use off, and Count gives entries, not uses. With two uses the first
// close leaves 1 entry and the second 0. A close answering 0 keeps the entry through both device
// closes, yet Uninit still removes it.
TEST_F(ConfigRegistriesTest, SharedChannelsLeaveWithTheirLastUse)
{
    struct Case {
        const char* what;
        int uses;
        int closeAnswer;
        std::vector<std::size_t> leftAfterCloses;  // entries after each device close
        std::size_t leftAfterUninit;
    };
    const Case cases[] = {
        {"two uses", 2, 1, {1, 0}, 0},
        {"one use", 1, 1, {0, 0}, 0},
        {"a close that fails keeps it", 1, 0, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeChannel channel(deviceA(), "shared", c.closeAnswer);
        m_registries.AddSharedChannel(deviceA(), &channel, nullptr, c.uses);
        for (std::size_t left : c.leftAfterCloses) {
            m_registries.CloseChannelOfDevice(deviceA());
            EXPECT_EQ(m_registries.Count(Registry::SharedChannels), left);
        }
        // The channel lives on this iteration's stack, so the entry has to go before the next
        // case. An empty callback is accepted.
        m_registries.Uninit(nullptr);
        EXPECT_EQ(m_registries.Count(Registry::SharedChannels), c.leftAfterUninit);
    }
}

// Both detach functions are static and work on an attachment that was never registered; the test
// still owns it afterwards.
TEST_F(ConfigRegistriesTest, DetachWithoutAnAttachmentIsRefused)
{
    EXPECT_EQ(CConfigRegistries::DoNetStorageDetachWriteInfo(nullptr), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(CConfigRegistries::DoSCADADetachAlarmInfo(nullptr), static_cast<int>(NET_INVALID_HANDLE));
    auto a = attachment(deviceA(), 7, "storage");
    EXPECT_EQ(CConfigRegistries::DoNetStorageDetachWriteInfo(a.get()), 0);
    EXPECT_EQ(m_log, std::vector<std::string>{"detach storage 7"});
}

// The special modules' registries: what Uninit and a device's close release
// (all records, or the device's; attachments detached where they should be),
// unknown detach handles, and the snapshot channels a device's close ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"

using namespace coretest;

namespace {

// A record that notes how it was released.
struct Released {
    // One entry for each Release call, in call order, so a test can compare the kind of release as
    // well as the order of the walk.
    std::vector<std::string> events;
};
// Keeps a reference to the Released it writes to, so that object has to outlive the registry
// owning the record; the tests declare it before the modules.
class NoteRecord : public CSpecialRecord {
public:
    // A non-zero result plays a release that failed; the default 0 is success.
    NoteRecord(afk_device_s* device, std::string name, Released& out, int result = 0)
        : m_device(device), m_name(std::move(name)), m_out(out), m_result(result)
    {
    }
    afk_device_s* Device() const override { return m_device; }
    // The event is noted before the result is returned, so a failing release is logged as well.
    int Release(bool detach) override
    {
        m_out.events.push_back((detach ? "detach " : "release ") + m_name);
        return m_result;
    }

private:
    afk_device_s* m_device;
    std::string m_name;
    Released& m_out;
    int m_result;
};

// Invented addresses that serve as identities. NoteRecord just hands the pointer back; no object
// lies behind it, so it must not be dereferenced.
afk_device_s* const kDevA = reinterpret_cast<afk_device_s*>(0x1000);
afk_device_s* const kDevB = reinterpret_cast<afk_device_s*>(0x2000);

class SpecialModulesTest : public SdkTest {};

}  // namespace

TEST_F(SpecialModulesTest, EmptyRegistriesReleaseNothing)
{
    CIntelligentDevice intelligent(&GetManager());
    CVideoSynopsis synopsis(&GetManager());
    CGPSSubcrible gps(&GetManager());
    CFaceRecognition face(&GetManager());
    CRecBakRestoreMdl backup(&GetManager());
    EXPECT_EQ(intelligent.Init(), 0);
    EXPECT_EQ(intelligent.CloseChannelOfDevice(kDevA), 0);
    EXPECT_EQ(intelligent.Uninit(), 0);
    EXPECT_EQ(synopsis.CloseChannelOfDevice(kDevA), 0);
    EXPECT_EQ(synopsis.Uninit(), 0);
    EXPECT_EQ(gps.Uninit(), 0);
    EXPECT_EQ(face.CloseChannelOfDevice(kDevA), 0);
    EXPECT_EQ(backup.CloseChannelOfDevice(kDevA), 0);
    EXPECT_EQ(backup.Uninit(), 0);
}

TEST_F(SpecialModulesTest, ADevicesCloseReleasesItsRecordsOnly)
{
    Released out;
    CIntelligentDevice intelligent(&GetManager());
    intelligent.Registry(0).Add(std::make_unique<NoteRecord>(kDevA, "channel-a", out));
    intelligent.Registry(0).Add(std::make_unique<NoteRecord>(kDevB, "channel-b", out));
    // The -1 makes this release fail in the middle of the walk. The records after it are still
    // expected to go, and the -1 is expected as the result of the whole close.
    intelligent.Registry(CIntelligentDevice::kParkingSpaces)
        .Add(std::make_unique<NoteRecord>(kDevA, "parking-a", out, -1));
    intelligent.Registry(CIntelligentDevice::kLanesStates).Add(std::make_unique<NoteRecord>(kDevA, "lanes-a", out));
    intelligent.Registry(CIntelligentDevice::kCarPasses).Add(std::make_unique<NoteRecord>(kDevA, "carpass-a", out));
    intelligent.Registry(15).Add(std::make_unique<NoteRecord>(kDevA, "object-a", out));

    // Parking spaces go without requests (and a failed close is reported);
    // lanes and car passes are detached; the walk follows registry order.
    EXPECT_EQ(intelligent.CloseChannelOfDevice(kDevA), -1);
    // The record of kDevB shares registry 0 with "channel-a" and must not show up here.
    EXPECT_EQ(out.events, (std::vector<std::string>{"release channel-a", "release parking-a", "detach lanes-a",
                                                    "detach carpass-a", "release object-a"}));
    EXPECT_EQ(intelligent.Registry(0).Size(), 1u);
    out.events.clear();
    EXPECT_EQ(intelligent.Uninit(), 0);
    // The same registry 0 that let "channel-a" go without a request on the device's close detaches
    // its record on Uninit.
    EXPECT_EQ(out.events, std::vector<std::string>{"detach channel-b"});
    EXPECT_EQ(intelligent.Registry(0).Size(), 0u);

    // Record backup: a device's close removes only its first record.
    CRecBakRestoreMdl backup(&GetManager());
    backup.Registry(0).Add(std::make_unique<NoteRecord>(kDevA, "first", out));
    backup.Registry(0).Add(std::make_unique<NoteRecord>(kDevA, "second", out));
    out.events.clear();
    backup.CloseChannelOfDevice(kDevA);
    EXPECT_EQ(out.events, std::vector<std::string>{"release first"});
    EXPECT_EQ(backup.Registry(0).Size(), 1u);

    // Video synopsis: add-file states released locally on a device's close.
    CVideoSynopsis synopsis(&GetManager());
    synopsis.Registry(CVideoSynopsis::kAddFileStates).Add(std::make_unique<NoteRecord>(kDevA, "files-a", out));
    out.events.clear();
    synopsis.CloseChannelOfDevice(kDevA);
    EXPECT_EQ(out.events, std::vector<std::string>{"release files-a"});
}

TEST_F(SpecialModulesTest, DetachingAnUnknownHandleIsRefused)
{
    Released out;
    CIntelligentDevice intelligent(&GetManager());
    auto record = std::make_unique<NoteRecord>(kDevA, "parking", out);
    // The handle is the record's address. It is taken before the move, since the unique_ptr is
    // null afterwards.
    void* handle = record.get();
    intelligent.Registry(CIntelligentDevice::kParkingSpaces).Add(std::move(record));

    // Its address is a valid non-null pointer that no registry holds, which makes it an unknown
    // handle.
    int never = 0;
    tagNET_IN_DETACH_PARKINGSPACE in{sizeof in, 0, &never};
    tagNET_OUT_DETACH_PARKINGSPACE outRecord{sizeof outRecord};
    CLIENT_GetLastError();
    EXPECT_EQ(intelligent.DetachParkingSpaceData(&in, &outRecord), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    in.lAttachHandle = nullptr;
    EXPECT_EQ(intelligent.DetachParkingSpaceData(&in, &outRecord), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    // Neither refused call may have touched the registered record.
    EXPECT_TRUE(out.events.empty());

    in.lAttachHandle = handle;
    EXPECT_EQ(intelligent.DetachParkingSpaceData(&in, &outRecord), 1);
    EXPECT_EQ(out.events, std::vector<std::string>{"detach parking"});
    EXPECT_EQ(intelligent.DetachParkingSpaceData(&in, &outRecord), 0) << "gone once detached";

    CVideoSynopsis synopsis(&GetManager());
    EXPECT_EQ(synopsis.DetachAddFileState(&never), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(synopsis.DetachAddFileState(nullptr), 0);
}

namespace {

// A device of four channels whose channel 2 has an open snapshot channel.
struct FakeDevice : afk_device_s {};
struct FakeChannel : afk_channel_s {};
struct SnapDevice {
    FakeDevice device;
    FakeChannel snapshot;
    // The channel numbers asked for with kind Capture, in order; other kinds are not noted.
    std::vector<unsigned> asked;
    // refs is the balance of references taken by get_channel and given back by decRef; it has to
    // end at 0.
    int refs = 0, closes = 0;
};
// The callbacks below capture nothing, so they reach the test's local SnapDevice through this
// pointer. It has to be set before the module calls the device.
SnapDevice* g_snap = nullptr;

}  // namespace

TEST_F(SpecialModulesTest, ASnapshotModuleClosesTheDevicesOpenSnapshotChannels)
{
    SnapDevice s;
    g_snap = &s;
    s.device.channelcount = [](afk_device_s*) { return 4; };
    // The number is noted before it is tested, so channels without a snapshot are logged too.
    // Handing out channel 2 counts as one reference taken.
    s.device.get_channel = [](afk_device_s*, ChannelKind kind, unsigned key1, unsigned) -> afk_channel_s* {
        if (kind != ChannelKind::Capture) return nullptr;
        g_snap->asked.push_back(key1);
        if (key1 != 2) return nullptr;
        ++g_snap->refs;
        return &g_snap->snapshot;
    };
    s.snapshot.decRef = [](afk_channel_s*) { return --g_snap->refs; };
    // Returns 1 on the first close, yet CloseChannelOfDevice is expected to give 0: the channel's
    // own return value is not passed on.
    s.snapshot.close = [](afk_channel_s*) { return ++g_snap->closes; };
    CSnapPicture snap(&GetManager());
    EXPECT_EQ(snap.CloseChannelOfDevice(&s.device), 0);
    // Channel 3 is asked although channel 2 was found, so the search does not end at the first
    // hit.
    EXPECT_EQ(s.asked, (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(s.refs, 0) << "the reference taken is given back";
    // Cleared while s still exists, so the global does not keep the address of a dead local.
    g_snap = nullptr;
}

// The stream parser's file readers on "efs://" addresses, over the stand-in
// for the remote-store adapter built next to this test binary
// (libEFSAdapter.so): each store gets its own adapter system.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "media/streamparser/StreamParser.h"
#include "play/core/SFSystem.h"
#include "play/core/tests/fake/FakeEFSAdapter.h"
#include "tools/testsupport/TestSupport.h"

namespace {

const FakeEfsState* fakeState()
{
    char folder[1024];
    Talvo::Play::CSFSystem::GetModulePath(nullptr, folder, sizeof(folder));
    void* lib = dlopen((std::string(folder) + "libEFSAdapter.so").c_str(), RTLD_LAZY);
    if (lib == nullptr) return nullptr;
    auto fn = reinterpret_cast<const FakeEfsState* (*)()>(dlsym(lib, "fakeEfsState"));
    return fn != nullptr ? fn() : nullptr;
}

struct Indexed {
    std::mutex lock;
    std::condition_variable done;
    int frames = 0;
    bool finished = false;
};

int OnIndex(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO*, int progress, void* user)
{
    auto* i = static_cast<Indexed*>(user);
    std::lock_guard<std::mutex> g(i->lock);
    if (frame != nullptr) ++i->frames;
    if (progress == 100) {
        i->finished = true;
        i->done.notify_all();
    }
    return 0;
}

// Indexes the file at address; its frame count.
int IndexFrames(const std::string& address)
{
    Indexed indexed;
    SP_HANDLE h = SP_CreateFileParser(address.c_str(), &OnIndex, &indexed);
    if (h == 0) return -1;
    {
        std::unique_lock<std::mutex> g(indexed.lock);
        indexed.done.wait_for(g, std::chrono::seconds(30), [&] { return indexed.finished; });
    }
    SP_Destroy(h);
    return indexed.frames;
}

}  // namespace

// Two stores opened one after the other: the second one's host, port, user
// and password reach the adapter (with one system made for the first, a file
// of the second store was looked for on the first, under its user).
TEST(ParserRemoteFile, EachStoreGetsItsOwnSystem)
{
    const FakeEfsState* state = fakeState();
    if (state == nullptr) GTEST_SKIP() << "the stand-in adapter libEFSAdapter.so was not built";
    const std::string clip = talvo::test::mediaFixture(
        "prf_clip.h264", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 20 -c:v libx264 -preset ultrafast "
                         "-g 10 -bf 0 -pix_fmt yuv420p -f h264");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const std::string path = clip.substr(1);
    EXPECT_GT(IndexFrames("efs://first:one@192.0.2.1:8000/" + path), 0);
    EXPECT_STREQ(state->host, "192.0.2.1");
    EXPECT_STREQ(state->user, "first");
    EXPECT_GT(IndexFrames("efs://second:two@192.0.2.2:8001/" + path), 0);
    EXPECT_STREQ(state->host, "192.0.2.2");
    EXPECT_EQ(state->port, 8001);
    EXPECT_STREQ(state->user, "second");
    EXPECT_STREQ(state->password, "two");
}

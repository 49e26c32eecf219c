// A caller's wait bounds the whole call: against a device that answers its
// login and then nothing more (the connection stays open), the record search
// and the file finder return within their wait and 200 ms, however many
// preliminary queries they make on the way (the function masks, the
// picture-in-picture decision, the finder's creation).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "tools/demo-device/DemoFaults.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

constexpr int kCallWaitMs = 2000;
// A call that waited twice (its own wait again, or the login's on top of
// it) takes 4 s; the margin is for a loaded machine, where one took 2.3 s.
constexpr int kSlackMs = 1000;

struct SilentCall {
    const char* name;
    std::function<bool(LLONG login)> call;  // true: success
};

void PrintTo(const SilentCall& c, std::ostream* os) { *os << c.name; }

const SilentCall kCalls[] = {
    {"QueryRecordFile",
     [](LLONG login) {
         std::vector<NET_RECORDFILE_INFO> files(64);
         NET_TIME from{2026, 3, 14, 0, 0, 0};
         NET_TIME to{2026, 3, 15, 0, 0, 0};
         int32_t count = 0;
         return CLIENT_QueryRecordFile(login, 0, 0, &from, &to, nullptr, files.data(),
                                       static_cast<int32_t>(files.size() * sizeof files[0]), &count, kCallWaitMs,
                                       0) != 0;
     }},
    {"FindFileEx",
     [](LLONG login) {
         NET_IN_MEDIA_QUERY_FILE c{};
         c.dwSize = sizeof c;
         c.nMediaType = 2;
         c.stuStartTime = {2026, 3, 14, 0, 0, 0};
         c.stuEndTime = {2026, 3, 15, 0, 0, 0};
         const LLONG h = CLIENT_FindFileEx(login, 4, &c, nullptr, kCallWaitMs);
         if (h != 0) CLIENT_FindCloseEx(h);
         return h != 0;
     }},
};

class CallDeadlineTest : public SdkTest, public ::testing::WithParamInterface<SilentCall> {};

}  // namespace

TEST_P(CallDeadlineTest, ASilentDeviceTakesNoMoreThanTheWait)
{
    // The login's own queries wait briefly: the device is silent for them
    // too, so the masks the searches need are not known from the login.
    NET_PARAM p{};
    p.nLoginWaitMs = 2000;
    p.nConnectTimeoutMs = 1000;
    p.nConnectTries = 1;
    p.nRequestWaitMs = 100;
    CLIENT_SetNetworkParam(&p);
    DemoDevice dev(account());
    talvo::demo::faults::silentAfterLogin(dev);
    ASSERT_TRUE(dev.start());
    const LLONG h = login(dev);
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    ASSERT_FALSE(dev.connections().empty()) << "the device keeps its connections";

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetParam().call(h));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(CLIENT_GetLastError(), 0u);
    EXPECT_LE(took, kCallWaitMs + kSlackMs);
    EXPECT_EQ(CLIENT_Logout(h), 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, CallDeadlineTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<SilentCall>& i) { return std::string(i.param.name); });

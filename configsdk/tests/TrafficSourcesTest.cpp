// Analysis sources, the wiper schedule, the analysis channel count, snapshot
// sources and the online state of remote devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Drives several small configuration and method answers through the same parse entry point and
// packs those that can be sent back. What they share is the call, not the rules: each name has its
// own way with the returned length, with a failed parse and with "result". Records are reused from
// one call to the next on purpose, so that a later answer shows which members are reset and which
// belong to the caller. One record points into an array owned by the test, which must outlive
// every call on it.
TEST(TrafficSources, AnalyseSourceMembers)
{
    auto s = std::make_unique<tagCFG_ANALYSESOURCE_INFO>();
    std::memset(s.get(), 0, sizeof *s);
    // The caller supplies the array and its room, both set before parsing. Two places are offered
    // for three inputs in the answer, so nRetVideoInputs ends at 2.
    std::vector<AV_CFG_RemoteDeviceVideoInput> inputs(2);
    s->stuRemoteDevice.pstVideoInputs = inputs.data();
    s->stuRemoteDevice.nMaxVideoInputs = 2;
    unsigned int ret = 0;
    // Longer than szDevice holds: 127 characters are kept of the 150, followed by the terminator.
    const std::string device(150, 'd');
    ASSERT_EQ(CLIENT_ParseData("VideoAnalyseSource",
                               dt::answerOf(R"({"Stream":"extra2","SourceType":"FILESTREAM","Device":")" + device +
                                            R"(","FileStreamInfo":{"FilePath":"/mnt/a.dav","FileStreamType":"Picture"},)"
                                            R"("DeviceInfo":{"Address":"10.0.0.2","VideoInputs":[{"Name":"cam"},{},{}]}})")
                                   .c_str(),
                               s.get(), sizeof *s, &ret),
              1);
    EXPECT_EQ(ret, sizeof *s);
    // The words match without regard to case: "extra2" gives 3 and "FILESTREAM" gives 1. Packing
    // writes the proper spelling, "Extra2".
    EXPECT_EQ(s->emStream, 3);
    EXPECT_EQ(s->emSourceType, 1);
    EXPECT_EQ(s->emFileStreamType, 2);
    EXPECT_EQ(std::strlen(s->szDevice), 127u);
    EXPECT_EQ(s->bRemoteDeviceValid, 1);
    EXPECT_EQ(s->stuRemoteDevice.pstVideoInputs, inputs.data()) << "the caller's array is kept";
    EXPECT_EQ(s->stuRemoteDevice.nRetVideoInputs, 2);
    EXPECT_STREQ(inputs[0].szName, "cam");
    Json::Value v = dt::valueOf(dt::packed("VideoAnalyseSource", s.get(), sizeof *s));
    EXPECT_EQ(v["Stream"].asString(), "Extra2");
    EXPECT_EQ(v["FileStreamInfo"], dt::valueOf(R"({"FilePath":"/mnt/a.dav","FileStreamType":"Picture"})"));
    EXPECT_EQ(v["DeviceInfo"]["Address"].asString(), "10.0.0.2");

    // Parses into the record just used. "Side" is unknown and falls back to 0, which is packed as
    // "Snapshot", and the missing "DeviceInfo" resets the validity flag, so no device is written.
    ASSERT_EQ(CLIENT_ParseData("VideoAnalyseSource", dt::answerOf(R"({"Stream":"Side"})").c_str(), s.get(), sizeof *s,
                               &ret),
              1);
    EXPECT_EQ(s->emStream, 0);
    EXPECT_EQ(s->bRemoteDeviceValid, 0);
    v = dt::valueOf(dt::packed("VideoAnalyseSource", s.get(), sizeof *s));
    EXPECT_EQ(v["Stream"].asString(), "Snapshot");
    EXPECT_EQ(v["SourceType"].asString(), "RealStream");
    EXPECT_FALSE(v.isMember("FileStreamInfo"));
    EXPECT_FALSE(v.isMember("DeviceInfo"));
    // A marker value: this name keeps the old record on unreadable text, where "TrafficGlobal"
    // clears it.
    s->nChannel = 77;
    EXPECT_EQ(CLIENT_ParseData("VideoAnalyseSource", "{", s.get(), sizeof *s, &ret), 0);
    EXPECT_EQ(s->nChannel, 77) << "a failed call leaves the caller's record";
}

TEST(TrafficSources, RainBrushChannelsSnapSourcesAndRemoteStatus)
{
    tagCFG_RAINBRUSH_INFO r{};
    std::string days = "[";
    for (int d = 0; d < 8; ++d) {
        // Eight days of seven entries go past the seven days and six sections held. Index 5 is "1
        // 05:00:00-06:00:00", so the number at index 1 did not shift the later sections.
        days += std::string(d ? "," : "") + R"(["1 08:00:00-18:30:00",2,"1 01:00:00-02:00:00","0 00:00:00-24:00:00","1 03:00:00-04:00:00","1 05:00:00-06:00:00","1 07:00:00-08:00:00"])";
    }
    days += "]";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("RainBrush", dt::answerOf(R"({"SpeedRate":300,"TimeSchedule":)" + days + "}").c_str(),
                               &r, sizeof r, &ret),
              1);
    // The value is cut to a byte: 300 - 256 = 44.
    EXPECT_EQ(r.bSpeedRate, 44);
    EXPECT_EQ(r.stuTimeSchedule[6][0].nEndMin, 30);
    EXPECT_EQ(r.stuTimeSchedule[6][1].dwRecordMask, 0u) << "a number leaves its section zero";
    EXPECT_EQ(r.stuTimeSchedule[6][5].nBeginHour, 5);
    EXPECT_EQ(ret, 0u) << "the returned length is never written";
    const Json::Value v = dt::valueOf(dt::packed("RainBrush", &r, sizeof r));
    EXPECT_EQ(v["TimeSchedule"].size(), 7u);
    EXPECT_EQ(v["TimeSchedule"][0][0].asString(), "1 08:00:00-18:30:00");

    int32_t channels = -1;
    // The count may stand in "result" itself, as the 4 does here, or in "channels" when "result"
    // is a boolean.
    ASSERT_EQ(CLIENT_ParseData("intelli.getVideoAnalyseDeviceChannels", R"({"result":4})", &channels, 4, &ret), 1);
    EXPECT_EQ(channels, 4);
    ASSERT_EQ(CLIENT_ParseData("devVideoAnalyse.factory.getCollect", R"({"result":true,"params":{"channels":2}})",
                               &channels, 4, &ret),
              1);
    EXPECT_EQ(channels, 2);

    auto snap = std::make_unique<tagCFG_SNAPSOURCE_INFO>();
    ASSERT_EQ(CLIENT_ParseData("SnapSource",
                               dt::answerOf(R"([{"Channel":1},{"Channel":2,"Device":"cam"},{"Enable":true}])").c_str(),
                               snap.get(), sizeof *snap, &ret),
              1);
    EXPECT_EQ(snap->nSnapSourceNum, 3) << "every entry of an array is read";
    EXPECT_EQ(snap->stuSnapSource[1].nChannel, 2);
    EXPECT_STREQ(snap->stuSnapSource[1].szDevice, "cam");
    EXPECT_EQ(ret, 0u) << "the returned length is never written";
    // A single object in place of an array counts as one entry and replaces the three read before.
    // Packing follows the same rule: one entry gives a plain object, two give an array.
    ASSERT_EQ(CLIENT_ParseData("SnapSource", dt::answerOf(R"({"Channel":9})").c_str(), snap.get(), sizeof *snap, &ret),
              1);
    EXPECT_EQ(snap->nSnapSourceNum, 1);
    EXPECT_EQ(snap->stuSnapSource[0].nChannel, 9);
    EXPECT_TRUE(dt::valueOf(dt::packed("SnapSource", snap.get(), sizeof *snap)).isObject());
    snap->nSnapSourceNum = 2;
    EXPECT_EQ(dt::valueOf(dt::packed("SnapSource", snap.get(), sizeof *snap)).size(), 2u);
    snap->nSnapSourceNum = 300;
    dt::packed("SnapSource", snap.get(), sizeof *snap, 0);

    auto status = std::make_unique<tagCFG_REMOTE_DEVICE_STATUS>();
    // The second entry has no "Online" and the call returns 0, but the count and the first entry
    // are filled all the same. A 0 here does not mean that the record is untouched.
    EXPECT_EQ(CLIENT_ParseData("netApp.getRemoteDeviceStatus",
                               R"({"result":true,"params":{"status":[{"Device":"A","Online":true},{"Device":"B"}]}})",
                               status.get(), sizeof *status, &ret),
              0);
    EXPECT_EQ(status->nDevNum, 2);
    EXPECT_EQ(status->stuStatus[0].bOnline, 1);
    EXPECT_STREQ(status->stuStatus[0].szDevice, "A");
    ASSERT_EQ(CLIENT_ParseData("netApp.getRemoteDeviceStatus",
                               R"({"result":true,"params":{"status":[{"Device":"C","Online":false}]}})", status.get(),
                               sizeof *status, &ret),
              1);
    EXPECT_EQ(status->nDevNum, 1);
    EXPECT_EQ(ret, 0u) << "the returned length is never written";
    // A channel count of false without "channels" is an error answer.
    EXPECT_EQ(CLIENT_ParseData("intelli.getVideoAnalyseDeviceChannels", R"({"result":false})", &channels, 4, &ret),
              0);
    // The other side of the case above: a "result" of false does not matter as long as "channels"
    // is there.
    ASSERT_EQ(CLIENT_ParseData("devVideoAnalyse.factory.getCollect", R"({"result":false,"params":{"channels":3}})",
                               &channels, 4, &ret),
              1);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(CLIENT_ParseData("netApp.getRemoteDeviceStatus", R"({"result":false})", status.get(), sizeof *status,
                               &ret),
              0);
}

}  // namespace

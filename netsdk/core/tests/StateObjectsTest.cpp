// The network-interface and stream-URL states of the device-state query
// against the demo device's "netApp" and "StreamApp" objects: the interfaces
// and URLs read into the caller's records, the caps on what a device lists,
// and the "StreamApp" object destroyed whenever it was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ReqFishEyeEptz.h"
#include "netsdk/requests/ReqNetApp.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoStateObjects.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoStateObjects;

namespace stateobjects {

constexpr int kWait = 1000;
using Script = DemoDomain::Script;

class StateObjectsTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { m_domain.install(d); });
    }
    uint32_t query(int type, void* buffer, int length, int* returned)
    {
        if (CLIENT_QueryDevState(m_login, type, static_cast<char*>(buffer), length, returned, kWait)) return 0;
        return CLIENT_GetLastError();
    }
    uint32_t urls(tagNET_DEV_RTSPURL_LIST& list)
    {
        int got = 0;
        return query(QX_DEVSTATE_RTSP_URLS, &list, sizeof list, &got);
    }
    bool objectsGone() { return waitFor([&] { return m_domain.liveObjects() == 0; }); }

    DemoDomain m_domain{DemoStateObjects::objects()};
    DemoStateObjects m_states{m_domain};
};

TEST_F(StateObjectsTest, InterfacesComeIntoTheCallersRecords)
{
    std::vector<tagQXDEV_NETINTERFACE_INFO> list(QX_NET_INTERFACE_MAX);
    for (auto& i : list) i.dwSize = sizeof i;
    int got = 0;
    ASSERT_EQ(query(QX_DEVSTATE_NET_INTERFACES, list.data(), static_cast<int>(list.size() * sizeof list[0]), &got), 0u);
    EXPECT_EQ(got, static_cast<int>(2 * sizeof list[0]));
    EXPECT_STREQ(list[0].szName, "eth0");
    EXPECT_EQ(list[0].nDHCPState, 2);
    EXPECT_EQ(list[0].nSpeed, 1000);
    EXPECT_STREQ(list[1].szApSSID, "demo");
    EXPECT_EQ(list[1].nSupportedModeNum, 2);
    EXPECT_STREQ(list[1].szSupportedModes[1], "802.11g");
    EXPECT_TRUE(objectsGone());

    // 70 listed: 64 read.
    std::string many = "[";
    for (int i = 0; i < 70; ++i) many += std::string(i ? "," : "") + R"({"Name":"if)" + std::to_string(i) + R"("})";
    m_domain.script("netApp.getNetInterfaces", Script{Script::Params, R"({"netInterface":)" + many + "]}"});
    ASSERT_EQ(query(QX_DEVSTATE_NET_INTERFACES, list.data(), static_cast<int>(list.size() * sizeof list[0]), &got), 0u);
    EXPECT_EQ(got, static_cast<int>(64 * sizeof list[0]));
    EXPECT_STREQ(list[63].szName, "if63");

    // Asked whether or not the device lists the method; an instance of 0
    // still sends the list request (with object 0).
    m_domain.clearScripts();
    m_domain.setMethods({"system.listMethod"});
    m_domain.script("netApp.factory.instance", Script{Script::ResultZero});
    m_domain.clearLog();
    for (auto& i : list) i.szName[0] = '\0';
    ASSERT_EQ(query(QX_DEVSTATE_NET_INTERFACES, list.data(), static_cast<int>(list.size() * sizeof list[0]), &got), 0u);
    EXPECT_EQ(got, static_cast<int>(2 * sizeof list[0]));
    EXPECT_STREQ(list[0].szName, "eth0");
    const auto methods = m_domain.methods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "netApp.getNetInterfaces"), methods.end());
}

// Records whose first size is 1 to 3 in a buffer of exactly count x size
// bytes: the last records' 4-byte size fields would lie past the buffer, so
// the buffer is refused before any record is read (they were read past it).
TEST_F(StateObjectsTest, RecordsWhoseSizeFieldsPassTheBufferAreRefused)
{
    struct Row {
        int type;
        int count;
        uint32_t stride;
    };
    for (Row row : {Row{QX_DEVSTATE_NET_INTERFACES, QX_NET_INTERFACE_MAX, 1}, Row{QX_DEVSTATE_3G_MODULES, 10, 1},
                    Row{QX_DEVSTATE_3G_MODULES, 10, 3}}) {
        const int length = row.count * static_cast<int>(row.stride);
        testrecord::GuardedRecord buffer(static_cast<size_t>(length), 1);
        ASSERT_TRUE(buffer.ok());
        // Every record's size field (read at its stride) is non-zero.
        for (int i = 4; i < length; ++i) buffer.put<uint8_t>(static_cast<size_t>(i), 0xFF);
        buffer.put<uint32_t>(0, row.stride);
        int got = 0;
        EXPECT_EQ(query(row.type, buffer.as<void>(), length, &got), NET_ILLEGAL_PARAM) << row.type << " " << row.stride;
    }
}

TEST_F(StateObjectsTest, UrlsOfTheChannelAndTheObjectAlwaysGoes)
{
    tagNET_DEV_RTSPURL_LIST list{};
    list.dwSize = sizeof list;
    list.nChannel = 2;
    ASSERT_EQ(urls(list), 0u);
    EXPECT_EQ(list.nUrlNum, 2);
    EXPECT_EQ(list.nChannel, 2);
    EXPECT_EQ(std::string(list.szURLList[1]), "rtsp://127.0.0.1:554/cam/realmonitor?channel=2&subtype=1");
    EXPECT_TRUE(objectsGone());

    std::string ten = "[";
    for (int i = 0; i < 10; ++i) ten += std::string(i ? "," : "") + "\"rtsp://127.0.0.1/" + std::to_string(i) + "\"";
    m_domain.script("StreamApp.getStreamURLList",
                    Script{Script::Params, R"({"channels":[{"channel":2,"URLList":)" + ten + "]}]}"});
    ASSERT_EQ(urls(list), 0u);
    EXPECT_EQ(list.nUrlNum, 8);

    // A failed get still destroys the object.
    m_domain.clearLog();
    m_domain.script("StreamApp.getStreamURLList", Script{Script::Error, "", 0x10000001});
    EXPECT_NE(urls(list), 0u);
    EXPECT_TRUE(objectsGone());
    ASSERT_TRUE(waitFor([&] { return !m_domain.methods().empty() && m_domain.methods().back() == "StreamApp.destroy"; }));

    // The list is asked whether or not the device lists its method.
    m_domain.clearScripts();
    m_domain.setMethods({"system.listMethod"});
    list.nUrlNum = 0;
    ASSERT_EQ(urls(list), 0u);
    EXPECT_EQ(list.nUrlNum, 2);

    // An instance of 0: no object, no get.
    m_domain.clearLog();
    m_domain.script("StreamApp.factory.instance", Script{Script::ResultZero});
    EXPECT_EQ(urls(list), NET_ERROR_GET_INSTANCE);
    for (const std::string& m : m_domain.methods()) EXPECT_NE(m, "StreamApp.getStreamURLList");
}

TEST_F(StateObjectsTest, ScadaStatesComeIntoTheCallersRecords)
{
    int got = 0;
    auto points = std::make_unique<tagNET_SCADA_POINT_LIST_INFO>();
    points->dwSize = sizeof *points;
    points->stuIn.dwSize = sizeof points->stuIn;
    points->stuOut.dwSize = sizeof points->stuOut;
    for (auto& e : points->stuOut.stuPointList) e.dwSize = sizeof e;
    std::strcpy(points->stuIn.szPointType, "YC");
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_POINTS, points.get(), sizeof *points, &got), 0u);
    EXPECT_EQ(points->stuOut.nPointListNum, 3);
    EXPECT_EQ(points->stuOut.stuPointList[0].nIndexNum, 2);
    EXPECT_STREQ(points->stuOut.stuPointList[2].szPath, "/p2");
    EXPECT_NE(m_domain.log().back().params.find("\"YC\""), std::string::npos);

    auto info = std::make_unique<tagNET_SCADA_INFO>();
    info->dwSize = sizeof *info;
    info->stuIn = {sizeof info->stuIn, 1};
    info->stuOut.dwSize = sizeof info->stuOut;
    for (auto& e : info->stuOut.stuPointInfo) e.dwSize = sizeof e;
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_INFO, info.get(), sizeof *info, &got), 0u);
    EXPECT_EQ(info->stuOut.nPointInfoNum, 2);
    EXPECT_EQ(info->stuOut.stuPointInfo[0].nYXNum, 2);
    EXPECT_FLOAT_EQ(info->stuOut.stuPointInfo[0].afYC[0], 2.5f);

    auto caps = std::make_unique<tagNET_SCADA_CAPS>();
    caps->dwSize = sizeof *caps;
    caps->stuIn = {sizeof caps->stuIn, {2}};
    caps->stuOut.dwSize = sizeof caps->stuOut;
    for (auto& e : caps->stuOut.stuItems) e.dwSize = sizeof e;
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_CAPS, caps.get(), sizeof *caps, &got), 0u);
    EXPECT_EQ(caps->stuOut.nCapsNum, 1);
    EXPECT_STREQ(caps->stuOut.stuItems[0].szDevNames[1], "meter2");

    // Points by id into a caller's array of one: two returned, one copied.
    tagNET_SCADA_POINT_BY_ID_INFO one{};
    one.dwSize = sizeof one;
    auto byId = std::make_unique<tagNET_SCADA_INFO_BY_ID>();
    byId->dwSize = sizeof *byId;
    std::strcpy(byId->szDeviceID, "d1");
    byId->nIDNum = 2;
    std::strcpy(byId->szIDs[0], "p1");
    std::strcpy(byId->szIDs[1], "p2");
    byId->nMaxCount = 1;
    byId->pstuInfo = &one;
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_BY_ID, byId.get(), sizeof *byId, &got), 0u);
    EXPECT_EQ(byId->nRetCount, 2);
    EXPECT_EQ(one.emPointType, 5);
    EXPECT_FLOAT_EQ(one.fMeasuredVal, 2.5f);
    EXPECT_EQ(one.nMeasuredVal, 2);
    EXPECT_EQ(one.nStatus, 0);
    // An element whose dwSize holds nothing more takes nothing; the count
    // still comes back.
    tagNET_SCADA_POINT_BY_ID_INFO bare{};
    bare.dwSize = 2;
    byId->pstuInfo = &bare;
    byId->nRetCount = 0;
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_BY_ID, byId.get(), sizeof *byId, &got), 0u);
    EXPECT_EQ(byId->nRetCount, 2);
    EXPECT_EQ(bare.dwSize, 2u);
    EXPECT_EQ(bare.emPointType, 0);
    // Elements at the first one's stride, each filled as far as its own
    // dwSize reaches past whole members: the first ends inside szID, which
    // keeps the caller's bytes; the second's size passes the stride (and the
    // array's end) and is held to it; a third of size 0 takes nothing.
    constexpr uint32_t kStride = offsetof(tagNET_SCADA_POINT_BY_ID_INFO, szID) + 10;
    std::vector<unsigned char> array(3 * kStride, 'x');
    const uint32_t sizes[] = {kStride, sizeof(tagNET_SCADA_POINT_BY_ID_INFO), 0};
    for (int i = 0; i < 3; ++i) std::memcpy(array.data() + i * kStride, &sizes[i], 4);
    byId->pstuInfo = reinterpret_cast<tagNET_SCADA_POINT_BY_ID_INFO*>(array.data());
    byId->nMaxCount = 3;
    m_domain.script("SCADA.get", Script{Script::Params,
                                        R"({"info":[{"Type":"YK","ID":"p1"},{"Type":"YC","ID":"p2"},{"Type":"YX"}]})"});
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_BY_ID, byId.get(), sizeof *byId, &got), 0u);
    EXPECT_EQ(byId->nRetCount, 3);
    const int32_t expectedTypes[] = {5, 2, 0x78787878};
    for (int i = 0; i < 3; ++i) {
        int32_t type = 0;
        std::memcpy(&type, array.data() + i * kStride + 4, 4);
        EXPECT_EQ(type, expectedTypes[i]) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(array.data()) + i * kStride + 8, 10), std::string(10, 'x'))
            << i;
    }

    std::vector<tagNET_SCADA_DEVICE_ENTRY> devices(4);
    tagNET_SCADA_DEVICE_LIST list{sizeof list, {4}, {0}, devices.data()};
    ASSERT_EQ(query(QX_DEVSTATE_SCADA_DEVICES, &list, sizeof list, &got), 0u);
    EXPECT_EQ(list.nRetCount, 1);
    EXPECT_STREQ(devices[0].szDeviceID, "d1");
}

TEST_F(StateObjectsTest, FisheyeElectronicPtzGoesToTheChannelsVideoInput)
{
    tagPTZ_CONTROL_SET_FISHEYE_EPTZ eptz{sizeof eptz, 2, 10, 1, 2, 3, 4};
    ASSERT_EQ(CLIENT_QXPTZControl(m_login, 1, 78, 0, 0, 0, 0, &eptz), 1) << std::hex << CLIENT_GetLastError();
    const std::vector<std::string> expected = {"devVideoInput.factory.instance", "devVideoInput.setFishEyeEPtz",
                                               "devVideoInput.destroy"};
    EXPECT_EQ(m_domain.methods(), expected);
    const auto idOf = [](const std::string& text) {
        NetSDK::Json::Value request;
        NetSDK::Json::Reader().parse(text, request);
        return request["id"].asUInt();
    };
    uint32_t instanceId = 0;
    for (const auto& e : m_domain.log()) {
        if (e.method == "devVideoInput.factory.instance") {
            EXPECT_NE(e.params.find("1"), std::string::npos);
            instanceId = idOf(e.text);
        }
        if (e.method == "devVideoInput.setFishEyeEPtz") {
            EXPECT_NE(e.params.find("\"TapView\""), std::string::npos) << e.params;
            EXPECT_TRUE(e.hasObject);
            // Its id is the plain sequence number, the instance's (a later
            // sequence) with the channel kind in its low byte.
            EXPECT_EQ(instanceId & 0xFFu, 43u);
            EXPECT_LT(idOf(e.text), instanceId) << e.text;
        }
    }
    EXPECT_TRUE(objectsGone());
}

TEST_F(StateObjectsTest, EncodeWholeStateIsOneByte)
{
    unsigned char on = 7;
    int got = 0;
    ASSERT_EQ(query(QX_DEVSTATE_ENCODE_WHOLE, &on, 1, &got), 0u);
    EXPECT_EQ(on, 1);
    // A reply without "params" reads 0.
    m_domain.script("encode.getWholeState", Script{Script::Params, "null"});
    ASSERT_EQ(query(QX_DEVSTATE_ENCODE_WHOLE, &on, 1, &got), 0u);
    EXPECT_EQ(on, 0);
}

}  // namespace stateobjects

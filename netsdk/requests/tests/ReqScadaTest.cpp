// The "SCADA" readers: capacities of every list, the point-type words, the
// values by id and the replies that fail, and the versioned copy of a
// composite record into an older caller's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/ReqScada.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace scadatest {

int answer(IPDU& request, const std::string& reply)
{
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// Writes "params" back as compact text without a final line feed, so that tests can parse and
// compare it. A call without "params" comes out as "null".
std::string callParams(IREQ& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    const Value v = parse(reqtest::ownedText(text, length).value_or(""));
    NetSDK::Json::FastWriter w;
    w.omitEndingLineFeed();
    return w.write(v["params"]);
}

TEST(ReqScadaTest, ListsStopAtTheirCapacities)
{
    std::string points = "[";
    // 300 points with ten indexes each exceed both caps. 256 points are kept, each with its first
    // eight indexes, so the last one kept is 8.
    for (int i = 0; i < 300; ++i) points += std::string(i ? "," : "") + R"({"Index":[1,2,3,4,5,6,7,8,9,10],"Path":"/p"})";
    auto list = std::make_unique<CReqSCADAGetPointList>();
    ASSERT_EQ(answer(*list, R"({"id":1,"result":true,"params":{"info":)" + points + "]}}"), 0);
    EXPECT_EQ(list->m_out.nPointListNum, 256);
    EXPECT_EQ(list->m_out.stuPointList[255].nIndexNum, 8);
    EXPECT_EQ(list->m_out.stuPointList[255].anIndex[7], 8);

    auto info = std::make_unique<CReqSCADAGetInfo>();
    // Type 4 has no word and is sent as null, while type 2 is sent as "YC". The key is written in
    // both cases.
    info->m_in.emPointType = 4;
    EXPECT_EQ(parse(callParams(*info)), parse(R"({"type":null})"));
    info->m_in.emPointType = 2;
    EXPECT_EQ(parse(callParams(*info)), parse(R"({"type":"YC"})"));
    // An "info" object (not an array): values fail, points by id succeed with none.
    EXPECT_NE(answer(*info, R"({"id":1,"result":true,"params":{"info":{}}})"), 0);
    CReqSCADAGetByID byId;
    EXPECT_EQ(answer(byId, R"({"id":1,"result":true,"params":{"info":{}}})"), 0);
    EXPECT_TRUE(byId.m_points.empty());
    // Points by id accept an "info" that is not a list, but a reply with no "params" at all still
    // fails.
    EXPECT_NE(answer(byId, R"({"id":1,"result":true})"), 0);
}

TEST(ReqScadaTest, PointsByIdReadTheirWordsValuesAndStatus)
{
    CReqSCADAGetByID byId;
    ASSERT_EQ(answer(byId, R"({"id":1,"result":true,"params":{"info":[{"Type":"yk","MeasuredVal":2.5,"Status":7},
        null,{"Type":"YC","MeasuredVal":0.4,"Status":3,"RecordTime":"2026-12-13 08:30:00"}]}})"),
              0);
    // Three elements arrive, but the null between the two points is skipped and takes no place in
    // the list.
    ASSERT_EQ(byId.m_points.size(), 2u);
    EXPECT_EQ(byId.m_points[0].emPointType, 5);
    EXPECT_FLOAT_EQ(byId.m_points[0].fMeasuredVal, 2.5f);
    // The measured value is kept both as a float and as an integer without its fraction: 2.5 gives
    // 2, and 0.4 below gives 0.
    EXPECT_EQ(byId.m_points[0].nMeasuredVal, 2);
    // Status 7 is not taken over and reads as 0, while the 3 of the second point is kept.
    EXPECT_EQ(byId.m_points[0].nStatus, 0);
    EXPECT_FLOAT_EQ(byId.m_points[1].fMeasuredVal, 0.4f);
    EXPECT_EQ(byId.m_points[1].nMeasuredVal, 0);
    EXPECT_EQ(byId.m_points[1].nStatus, 3);
    EXPECT_EQ(byId.m_points[1].stuRecordTime.dwHour, 8u);

    CReqSCADAGetDeviceList devices;
    ASSERT_EQ(answer(devices, R"({"id":1,"result":true,"params":{"devices":[null,{"DeviceId":"d1"}]}})"), 0);
    EXPECT_EQ(devices.m_devices.size(), 1u);

    // Only null elements are skipped: any other element gives an empty
    // record; a status is read as an integer.
    ASSERT_EQ(answer(byId, R"({"id":1,"result":true,"params":{"info":[5,{"Status":4.5}]}})"), 0);
    // A new reply replaces the points of the one before and does not add to them, so the count is
    // 2 again.
    ASSERT_EQ(byId.m_points.size(), 2u);
    // Even the empty record made from the bare number 5 has its size filled in, so it can be used
    // as a versioned record.
    EXPECT_EQ(byId.m_points[0].dwSize, sizeof byId.m_points[0]);
    EXPECT_EQ(byId.m_points[1].nStatus, 4);
    ASSERT_EQ(answer(devices, R"({"id":1,"result":true,"params":{"devices":["x",null]}})"), 0);
    ASSERT_EQ(devices.m_devices.size(), 1u);
    EXPECT_STREQ(devices.m_devices[0].szDeviceID, "");
}

// The capability items: at most 16, each with at most 16 names; "DevName"
// counts by its size whatever its kind, names only from a list.
TEST(ReqScadaTest, CapabilityItemsCountTheirNamesBySize)
{
    std::string names = "[";
    for (int i = 0; i < 20; ++i) names += std::string(i ? "," : "") + "\"n" + std::to_string(i) + "\"";
    names += "]";
    std::string items = "[";
    // 18 items and one more make 19, three over the cap, and each carries 20 names, four over its
    // cap. The last name kept is therefore "n15".
    for (int i = 0; i < 18; ++i) items += std::string(i ? "," : "") + R"({"DevType":"Meter","DevName":)" + names + "}";
    items += R"(,{"DevType":"x"}])";
    auto caps = std::make_unique<CReqSCADAGetCaps>();
    ASSERT_EQ(answer(*caps, R"({"id":1,"result":true,"params":{"caps":{"DevInfo":)" + items + "}}}"), 0);
    EXPECT_EQ(caps->m_out.nItemNum, 16);
    EXPECT_EQ(caps->m_out.stuItems[15].nDevNameNum, 16);
    EXPECT_STREQ(caps->m_out.stuItems[15].szDevNames[15], "n15");
    auto odd = std::make_unique<CReqSCADAGetCaps>();
    // "DevName" is an object in the first item and a plain string in the second. The object's two
    // members count as 2 though no name is read, and the string counts as 0, so the count can
    // exceed the names filled in.
    ASSERT_EQ(answer(*odd, R"({"id":1,"result":true,"params":{"caps":{"DevInfo":[
        {"DevType":"Meter","DevName":{"a":"n0","b":"n1"}},{"DevType":"Pump","DevName":"n0"}]}}})"),
              0);
    EXPECT_EQ(odd->m_out.nItemNum, 2);
    EXPECT_EQ(odd->m_out.stuItems[0].nDevNameNum, 2);
    EXPECT_STREQ(odd->m_out.stuItems[0].szDevNames[0], "");
    EXPECT_EQ(odd->m_out.stuItems[1].nDevNameNum, 0);
    EXPECT_STREQ(odd->m_out.stuItems[1].szDevType, "Pump");
}

TEST(ReqScadaTest, CompositeRecordsCopyIntoAnOlderCallersRecord)
{
    auto full = std::make_unique<tagNET_SCADA_CAPS>();
    full->dwSize = sizeof *full;
    full->stuIn.dwSize = sizeof full->stuIn;
    full->stuOut.dwSize = sizeof full->stuOut;
    // Every array element has its own size besides those of the records around it, so each must be
    // set before the copy.
    for (auto& e : full->stuOut.stuItems) e.dwSize = sizeof e;
    full->stuOut.nCapsNum = 3;
    std::strcpy(full->stuOut.stuItems[2].szDevType, "Meter");
    // The caller's items end before their names: the array is copied at the
    // caller's element size, nothing past the caller's record.
    constexpr std::size_t kItem = offsetof(tagNET_OUT_SCADA_CAPS_ITEM, szDevNames);
    // The caller's items lie kItem bytes apart, less than the full element size, so item i starts
    // at i * kItem within the array.
    constexpr std::size_t kOut = offsetof(tagNET_OUT_SCADA_CAPS, stuItems) + 16 * kItem;
    constexpr std::size_t kCaller = offsetof(tagNET_SCADA_CAPS, stuOut) + kOut;
    std::unique_ptr<unsigned char[]> caller(new unsigned char[kCaller]());
    // The caller's record exists only as raw bytes in a shorter layout, so its fields are placed
    // by offset with memcpy and not through the struct.
    auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(caller.get() + at, &v, 4); };
    put32(0, kCaller);
    put32(offsetof(tagNET_SCADA_CAPS, stuIn), sizeof(tagNET_IN_SCADA_CAPS));
    put32(offsetof(tagNET_SCADA_CAPS, stuOut), kOut);
    // The size in each of the 16 elements must agree with the spacing used here, since the copy
    // steps through the array by the caller's element size.
    for (int i = 0; i < 16; ++i) put32(offsetof(tagNET_SCADA_CAPS, stuOut) + offsetof(tagNET_OUT_SCADA_CAPS, stuItems) + i * kItem, kItem);
    CReqSCADAGetCaps::InterfaceParamConvert(full.get(), reinterpret_cast<tagNET_SCADA_CAPS*>(caller.get()));
    int32_t count = 0;
    std::memcpy(&count, caller.get() + offsetof(tagNET_SCADA_CAPS, stuOut) + offsetof(tagNET_OUT_SCADA_CAPS, nCapsNum), 4);
    EXPECT_EQ(count, 3);
    // The third item is looked for at 2 * kItem. Had the copy stepped by the full element size,
    // "Meter" would have landed elsewhere.
    EXPECT_STREQ(reinterpret_cast<const char*>(caller.get() + offsetof(tagNET_SCADA_CAPS, stuOut) +
                                               offsetof(tagNET_OUT_SCADA_CAPS, stuItems) + 2 * kItem +
                                               offsetof(tagNET_OUT_SCADA_CAPS_ITEM, szDevType)),
                 "Meter");
}

}  // namespace scadatest

// The device list's record: the capacity and the count from their places, the
// array pointer only when both sides hold it whole.
TEST(ReqScadaTest, DeviceListCopyFollowsBothSizes)
{
    tagNET_SCADA_DEVICE_ENTRY devices[2]{};
    tagNET_SCADA_DEVICE_LIST caller{};
    caller.dwSize = 20;  // ends inside the pointer
    caller.nMaxCount = 2;
    caller.pstuDeviceInfo = devices;
    tagNET_SCADA_DEVICE_LIST full{};
    full.dwSize = sizeof full;
    // The capacity lies within the 20 bytes and is copied. The pointer is only partly inside, so
    // none of it is taken and the destination stays null.
    CReqSCADAGetDeviceList::InterfaceParamConvert(&caller, &full);
    EXPECT_EQ(full.nMaxCount, 2);
    EXPECT_EQ(full.pstuDeviceInfo, nullptr);
    // The same record with its full size now holds the whole pointer, so the second copy delivers
    // it.
    caller.dwSize = sizeof caller;
    CReqSCADAGetDeviceList::InterfaceParamConvert(&caller, &full);
    EXPECT_EQ(full.pstuDeviceInfo, devices);
    full.nRetCount = 7;
    tagNET_SCADA_DEVICE_LIST older{};
    // Eight bytes hold the size and the capacity. The 2 that arrives went from the caller into the
    // full record and from there into this one, while the count of 7 has no place here.
    older.dwSize = 8;
    CReqSCADAGetDeviceList::InterfaceParamConvert(&full, &older);
    EXPECT_EQ(older.nMaxCount, 2);
    EXPECT_EQ(older.nRetCount, 0) << "past the older record's end";
}

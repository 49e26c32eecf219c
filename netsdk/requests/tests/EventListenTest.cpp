// The listening requests: their request texts against golden strings, attach
// answers and instance replies, and the position notification decoded into
// position records.
#include "netsdk/requests/tests/EventTestUtil.h"

using namespace eventtest;

namespace {

// Sets the kind first, because Serialize picks the method and parameters by it, then returns a
// copy of the text. The null check is non-fatal, so the early return is what keeps strlen from
// reading a null pointer.
template <typename Request>
std::string textOf(Request& request, int kind)
{
    // The kind belongs to the request and stays set after the call, so each later use of the same
    // object has to choose its kind again.
    request.m_requestKind = kind;
    int length = -1;
    char* text = request.Serialize(length);
    EXPECT_NE(text, nullptr);
    if (text == nullptr) {
        return {};
    }
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

// MakeRequestId puts the first number above the low eight bits: (1, 20) gives 1 * 256 + 20 = 276
// and (2, 37) gives 2 * 256 + 37 = 549. The instance texts carry no "object", while the attach
// texts repeat the one from the header.
TEST(EventListenTest, RequestTextsMatchTheGoldenForms)
{
    CReqListenEvent events;
    events.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(1, 20), 0});
    EXPECT_EQ(textOf(events, LISTEN_KIND_EVENT_INSTANCE),
              "{ \"id\" : 276, \"method\" : \"eventManager.factory.instance\", \"params\" : null, \"session\" : 7 }\n");
    events.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(2, 37), 1234});
    EXPECT_EQ(textOf(events, LISTEN_KIND_EVENT_ATTACH),
              "{ \"id\" : 549, \"method\" : \"eventManager.attach\", \"object\" : 1234, "
              "\"params\" : { \"codes\" : [ \"All\" ] }, \"session\" : 7 }\n");

    CReqListenPosition positions;
    positions.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(1, 20), 0});
    EXPECT_EQ(textOf(positions, LISTEN_KIND_POSITION_INSTANCE),
              "{ \"id\" : 276, \"method\" : \"PositionManager.factory.instance\", \"params\" : null, \"session\" : 7 }\n");
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so a signed conversion would
    // print a negative number. The session appears twice, as "proc" and as "session".
    positions.SetRequestInfo(tagReqPublicParam{4000000000u, MakeRequestId(3, 38), 4321});
    EXPECT_EQ(textOf(positions, LISTEN_KIND_POSITION_ATTACH),
              "{ \"id\" : 806, \"method\" : \"PositionManager.attachUniformInfo\", \"object\" : 4321, "
              "\"params\" : { \"object\" : 4321, \"proc\" : 4000000000 }, \"session\" : 4000000000 }\n");

    // Any other kind writes an empty value; the text stays owned by the request.
    EXPECT_EQ(textOf(positions, 0x30009), "null\n");
    // This kind is valid for the position request but not for this class, so each class has to
    // check for its own kinds and not just for a known value.
    EXPECT_EQ(textOf(events, LISTEN_KIND_POSITION_ATTACH), "null\n");
}

// The golden strings fix the exact spacing; this test checks that the text is valid JSON with the
// values in the right places, whatever the layout.
TEST(EventListenTest, RequestTextsReadBackWithAnIndependentParser)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    CReqListenPosition positions;
    positions.SetRequestInfo(tagReqPublicParam{9, MakeRequestId(5, 38), 77});
    std::string text = textOf(positions, LISTEN_KIND_POSITION_ATTACH);
    talvo::test::TempDir dir("events");
    ASSERT_TRUE(talvo::test::writeFile(dir.file("req.json"), text));
    auto result = talvo::test::runCommand(
        talvo::test::python3() + " -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d['method'], d['object'], d['params']['object'], d['params']['proc'], d['session'], d['id'])\" " +
        dir.file("req.json"));
    // The two 77s are the outer object and the one in "params", the two 9s are "proc" and
    // "session", and the id is 5 * 256 + 38 = 1318.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "PositionManager.attachUniformInfo 77 77 9 9 1318\n");
}

TEST(EventListenTest, AttachAnswersAndInstanceReplies)
{
    CReqListenEvent events;
    events.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
    // -1 is the state before any reply has been read; the accepted attach answer below changes it
    // to 0.
    EXPECT_EQ(events.GetRespondTpye(), -1);
    const char* answer = R"({"id":549,"result":true,"session":7})";
    EXPECT_EQ(events.Deserialize(answer, static_cast<int>(std::strlen(answer))), 1);
    EXPECT_EQ(events.GetRespondTpye(), 0);
    EXPECT_EQ(events.ResultValue(), 1u);
    // An attach answer confirms the subscription and carries no events, so nothing is queued even
    // though Deserialize reports success.
    EXPECT_TRUE(events.TakeEvents().empty());

    const char* refused = R"({"id":549,"result":false,"error":{"code":268959743}})";
    EXPECT_EQ(events.Deserialize(refused, static_cast<int>(std::strlen(refused))), 0);
    // The type is 1 after a refusal here and also after a decoded position notification, so a
    // caller needs the return value of Deserialize as well to tell success from failure.
    EXPECT_EQ(events.GetRespondTpye(), 1);

    CReqListenPosition instance;
    instance.m_requestKind = LISTEN_KIND_POSITION_INSTANCE;
    // The length argument is 0 although the text is not empty, and it is still parsed. A missing
    // "result" does not fail the call: it returns 1 and leaves 0xFFFFFFFF as the value, which the
    // caller has to check for.
    EXPECT_EQ(instance.Deserialize(R"({"id":1,"session":7})", 0), 1);
    EXPECT_EQ(instance.ResultValue(), 0xFFFFFFFFu);
    EXPECT_EQ(instance.Deserialize(R"({"id":1,"result":3000000000})", 0), 1);
    EXPECT_EQ(instance.ResultValue(), 3000000000u);
    EXPECT_EQ(instance.Deserialize("{broken", 0), 0);

    CReqListenEvent other;
    // A kind the class does not know makes Deserialize return 0, even for an answer whose result
    // is true.
    other.m_requestKind = 0x70002;
    EXPECT_EQ(other.Deserialize(R"({"result":true})", 0), 0);
}

TEST(EventListenTest, PositionNotificationGivesPositionRecords)
{
    std::string text = fixtureText("position.json");
    ASSERT_FALSE(text.empty());
    // The expected values are read from this separately parsed tree. The list below is a reference
    // into it, so the tree has to stay alive to the end of the test.
    Value root = parse(text);
    const Value& list = root["params"]["infoList"];

    CReqListenPosition request;
    request.m_requestKind = LISTEN_KIND_POSITION_ATTACH;
    ASSERT_EQ(request.Deserialize(text.c_str(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(request.GetRespondTpye(), 1);
    // Taking the events hands the records to the caller, who must then release each payload and
    // each record, as the loop at the end does.
    std::list<__EVENT_DATA*> records = request.TakeEvents();
    ASSERT_EQ(records.size(), 4u);  // "GPS" without "Detail" and an unknown type give nothing
    std::vector<__EVENT_DATA*> r(records.begin(), records.end());
    for (__EVENT_DATA* e : r) {
        EXPECT_EQ(e->nEventID, 17);
        ASSERT_NE(e->pData, nullptr);
    }

    ASSERT_EQ(r[0]->nCode, 8515);
    EXPECT_EQ(r[0]->nDataLen, 784u);
    // The expected record is filled by ParseGPSStatusInfo itself, so the comparison shows that the
    // payload equals that parser's result plus the offline flag. It does not check the parser's
    // own field values.
    _NET_GPS_STATUS_INFO gps{};
    ParseGPSStatusInfo(list[0]["Detail"], &gps);
    gps.bOffline = 1;  // "RealTime": false
    EXPECT_EQ(std::memcmp(r[0]->pData, &gps, sizeof gps), 0);

    // The code decides which structure the untyped payload holds, so it is asserted before the
    // cast; with another code the cast would read the wrong layout.
    ASSERT_EQ(r[1]->nCode, 8480);
    EXPECT_EQ(r[1]->nDataLen, 104u);
    const auto& over = *static_cast<const POSITION_OVERSPEED_INFO*>(r[1]->pData);
    EXPECT_STREQ(over.szType, "Highway");
    EXPECT_EQ(over.nLimitSpeed, 100u);
    EXPECT_EQ(over.nSpeed, 123u);
    EXPECT_EQ(over.nLongitude, TransLongitudetoUInt(list[1]["Detail"]["Longitude"]));
    EXPECT_EQ(over.nLatitude, TransLongitudetoUInt(list[1]["Detail"]["Latitude"]));
    EXPECT_EQ(QxDevTimeYear(over.stuTime), 2024u);
    EXPECT_EQ(QxDevTimeMonth(over.stuTime), 5u);
    EXPECT_EQ(QxDevTimeDay(over.stuTime), 6u);
    EXPECT_EQ(QxDevTimeHour(over.stuTime), 7u);
    EXPECT_EQ(QxDevTimeMinute(over.stuTime), 8u);
    EXPECT_EQ(QxDevTimeSecond(over.stuTime), 9u);
    // The flag is the inverse of "RealTime": false raises it, and an absent key leaves it at 0, as
    // the driver record below shows.
    EXPECT_EQ(over.bNotRealTime, 0);
    EXPECT_TRUE(allZero(over.byReserved1, sizeof over.byReserved1));

    ASSERT_EQ(r[2]->nCode, 8481);
    EXPECT_EQ(r[2]->nDataLen, 160u);
    const auto& driver = *static_cast<const POSITION_DRIVER_CHECK_INFO*>(r[2]->pData);
    EXPECT_STREQ(driver.szEvent, "DriverCheck");
    EXPECT_STREQ(driver.szType, "In");
    // A driver number longer than its field keeps 31 bytes and its zero.
    EXPECT_EQ(std::string(driver.szDriverNo), std::string("DRV-000000000000000000000000000000000001").substr(0, 31));
    EXPECT_EQ(driver.bNotRealTime, 0);  // "RealTime" absent

    ASSERT_EQ(r[3]->nCode, 8486);
    EXPECT_EQ(r[3]->nDataLen, 236u);
    const auto& fence = *static_cast<const POSITION_ENCLOSURE_INFO*>(r[3]->pData);
    // The count includes the unrecognised name, which keeps its slot with the value 0, so the
    // array positions still match the order of the input list.
    EXPECT_EQ(fence.nTypeNum, 3);
    EXPECT_EQ(fence.byType[0], 1);
    EXPECT_EQ(fence.byType[1], 8);  // "loadgoods": case-insensitive
    EXPECT_EQ(fence.byType[2], 0);  // not one of the five
    EXPECT_EQ(fence.nActionNum, 2);
    EXPECT_EQ(fence.byAction[0], 1);
    EXPECT_EQ(fence.byAction[1], 3);
    EXPECT_STREQ(fence.szDriverNo, "D-7");
    EXPECT_EQ(fence.nEnclosureID, 3u);
    EXPECT_EQ(fence.nLimitSpeed, 60u);
    EXPECT_EQ(fence.nSpeed, 65u);
    expectFixtureTime(fence.stuTime);
    EXPECT_EQ(fence.nLongitude, 120010000u);
    EXPECT_EQ(fence.nLatitude, 30000000u);
    EXPECT_EQ(fence.bNotRealTime, 1);

    // DelEventData releases the payload and clears the pointer but leaves the record itself, so
    // the record is deleted afterwards. The vector above holds the same pointers and must not be
    // used after this loop.
    for (__EVENT_DATA* e : records) {
        request.DelEventData(e);
        EXPECT_EQ(e->pData, nullptr);
        delete e;
    }
}

TEST(EventListenTest, PositionEdgeCases)
{
    // Builds twenty types for an array of sixteen. The count has to stop at 16, and the last slot
    // still holds a decoded value, 2 for "DriveAllow".
    std::string types = "[";
    for (int i = 0; i < 20; ++i) {
        types += std::string(i ? "," : "") + "\"DriveAllow\"";
    }
    types += "]";
    Value entry = parse(R"({"Type":"EnclosureEvent","Detail":{"Type":)" + types + "}}");
    __EVENT_DATA record{};
    ASSERT_EQ(NetSdkEvents::ParsePositionInfo(entry, 3000000000u, record), 1);
    const auto& fence = *static_cast<const POSITION_ENCLOSURE_INFO*>(record.pData);
    EXPECT_EQ(fence.nTypeNum, 16);
    EXPECT_EQ(fence.byType[15], 2);
    // The id is stored in a signed field, so 3000000000 wraps to 3000000000 - 4294967296 =
    // -1294967296. The bits are kept, and a cast back to unsigned restores the number.
    EXPECT_EQ(record.nEventID, static_cast<int32_t>(3000000000u));
    // The parser was called directly, so no request owns this payload and the test has to free it,
    // passing the code along with the pointer.
    NetSdkEvents::PositionRecordFree(record.nCode, record.pData);

    __EVENT_DATA none{};
    EXPECT_EQ(NetSdkEvents::ParsePositionInfo(parse(R"({"Type":"GPS","Detail":null})"), 1, none), 0);
    EXPECT_EQ(none.pData, nullptr);
    EXPECT_EQ(NetSdkEvents::ParsePositionInfo(parse(R"({"Type":"VideoMotion","Detail":{}})"), 1, none), 0);
    EXPECT_EQ(NetSdkEvents::ParsePositionInfo(parse("[1,2]"), 1, none), 0);
    // Nothing is compared here: the call passes if it returns normally when there is no payload to
    // free.
    NetSdkEvents::PositionRecordFree(8591, nullptr);

    // Notification shapes that give nothing.
    for (const char* text : {R"({"method":"client.notifyPostionUniformInfo","params":{"infoList":[]}})",
                             R"({"method":"client.notifyPositionUniformInfo","params":{"infoList":[{"Type":"GPS","Detail":{}}]}})",
                             R"({"method":"client.notifyPostionUniformInfo","params":{"infoList":"x"}})"}) {
        // The second text fails on its method name alone: the accepted spelling is "Postion", as
        // in the text further down, and its list entry would otherwise give a record. Correcting
        // that spelling in the decoder would drop real notifications.
        CReqListenPosition request;
        request.m_requestKind = LISTEN_KIND_POSITION_ATTACH;
        EXPECT_EQ(request.Deserialize(text, 0), 0) << text;
    }
    // The info-list id: unsigned, else signed, else 0.
    CReqListenPosition request;
    request.m_requestKind = LISTEN_KIND_POSITION_ATTACH;
    // The method and the type are in lower case and still match. An empty "Detail" object is
    // enough for a record, whereas the null one above gives none.
    const char* signedId =
        R"({"method":"client.notifypostionuniforminfo","params":{"infoListID":-2,"infoList":[{"Type":"gps","Detail":{}}]}})";
    ASSERT_EQ(request.Deserialize(signedId, 0), 1);
    std::list<__EVENT_DATA*> events = request.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front()->nEventID, -2);
    request.DelEventData(events.front());
    delete events.front();
}

// From the top, the packed word holds six bits of years since 2000, four of month, five of day,
// five of hour, six of minute and six of second. 2024 is therefore stored as 24 from bit 26 up.
TEST(EventListenTest, DeviceTimePacking)
{
    NET_TIME_EX t{2024, 5, 6, 7, 8, 9, 0, {0, 0}};
    _QXDEVTIME packed{};
    CReqListenPosition::TransTimeStr(&t, &packed);
    EXPECT_EQ(packed.value, (24u << 26) | (5u << 22) | (6u << 17) | (7u << 12) | (8u << 6) | 9u);
    NET_TIME_EX later{2070, 12, 31, 23, 59, 59, 0, {0, 0}};
    CReqListenPosition::TransTimeStr(&later, &packed);
    // Six bits hold 64 years, so 2070 is stored as 70 - 64 = 6 and would read back as 2006. The
    // excess bit is lost and does not disturb the other fields.
    EXPECT_EQ(packed.value >> 26, 70u % 64u);
    CReqListenPosition::TransTimeStr(nullptr, &packed);
}

// Records nobody takes out go with the request, their payloads too (the leak
// checker of the sanitizer build reports any payload left behind).
TEST(EventListenTest, RecordsLeftInTheRequestGoWithIt)
{
    std::string text = fixtureText("position.json");
    ASSERT_FALSE(text.empty());
    // Held by pointer so that reset() runs the destructor at a chosen point, while the decoded
    // records are still queued in the request.
    auto request = std::make_unique<CReqListenPosition>();
    request->m_requestKind = LISTEN_KIND_POSITION_ATTACH;
    ASSERT_EQ(request->Deserialize(text.c_str(), static_cast<int>(text.size())), 1);
    request.reset();
}

/*
 * Checks the media file search for traffic cars and faces, from the query's condition to the
 * decoded records. A test sets m_requestKind, hands a parameter struct to SetRequestInfo and
 * inspects the condition that Serialize writes. For replies, Deserialize uses the same kind to
 * choose the record type and leaves an array of C structs in m_records, with m_recordCount and
 * m_recordsLength beside it. InterfaceParamConvert is tested apart from that: it copies between
 * structs whose dwSize fields say how much each side holds, so those must be set before the call.
 */
#include "netsdk/requests/ReqSearch.h"

#include "netsdk/requests/tests/JsonTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using NetSDK::Json::Value;

namespace {

using reqtest::parse;

// Serializes the search anew at each call and returns only the "condition" part of its "params".
// If there is no text, the result is a null Value, in which no member is found.
Value conditionOf(CReqSearch& search)
{
    int length = 0;
    char* text = search.Serialize(length);
    std::optional<std::string> owned = reqtest::ownedText(text, length);
    if (!owned) {
        return Value();
    }
    return parse(*owned)["params"]["condition"];
}

// Clears the whole object, padding included, and keeps it on the heap: a face recognition record
// alone takes 777576 bytes, a heavy load for a stack.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
    return p;
}

// Builds one reply entry, with i in its file path. carExtra is pasted in after the last member of
// "TrafficCar", so it has to begin with a comma. Some values are chosen for their edges: a null
// among the "Breaking" words, a group of 4294967295 and a park number of 80 characters.
std::string carEntry(int i, const std::string& carExtra = "")
{
    return "{\"Channel\": 1, \"FilePath\": \"/pic/" + std::to_string(i) +
           ".jpg\", \"Length\": 2048, \"StartTime\": \"2020-06-01 08:00:00\", \"Type\": \"JPG\", \"Flags\": [\"cutout\"], "
           "\"Summary\": {\"TrafficCar\": {\"PlateNumber\": \"ABC123\", \"PlateColor\": \"Blue\", \"Speed\": 72, "
           "\"Breaking\": [\"Overspeed\", \"RunRedLight\", null], \"GroupID\": 4294967295, \"Lane\": 3, \"UTC\": 1591000000, "
           "\"DeviceAddress\": \"Main Rd\", \"CustomParkNo\": \"" +
           std::string(80, 'P') + "\"" + carExtra + "}}}";
}

}  // namespace

TEST(TrafficCarSearch, ConditionRules)
{
    auto p = zeroed<MEDIA_QUERY_TRAFFICCAR_PARAM>();
    p->nChannelID = 2;
    p->StartTime = NET_TIME{2020, 6, 1, 0, 0, 0};
    p->EndTime = NET_TIME{2020, 6, 2, 0, 0, 0};
    p->nMediaType = 1;
    // The value 255 hands the choice over to nFileFlagEx, which is read as bits: 37 is 1 + 4 + 32,
    // and three names come out.
    p->byFileFlag = 255;
    p->nFileFlagEx = 37;
    p->nEventType = 23;
    // Also read as bits, with names that depend on nEventType: for event 23, 17 is 1 + 16, giving
    // "RunRedLight" and "Overline" after the leading "||".
    p->dwBreakingRule = 17;
    p->bSpeedLimit = 1;
    p->nSpeedLowerLimit = 30;
    p->nSpeedUpperLimit = 80;
    std::strcpy(p->szPlateNumber, "ABC/1");
    // For the group and the direction -1 means no filter and the member is left out. 0 is a real
    // value: the lane set to 0 is written as [ "==", 0 ].
    p->nGroupID = -1;
    p->byLane = 0;
    p->nDirection = -1;
    p->byRandomAccess = 1;
    // A writable array, because the parameter takes a plain char pointer. It is only pointed at,
    // so it must stay alive while conditions are built.
    char machine[] = "Gate 3";
    p->pszMachineAddress = machine;
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_TRAFFICCAR;
    search.SetRequestInfo(1, 2, 3, p.get());
    Value c = conditionOf(search);
    EXPECT_EQ(c["Channel"].asInt(), 2);
    EXPECT_EQ(c["StartTime"].asString(), "2020-06-01 00:00:00");
    EXPECT_EQ(c["Types"].toFastString(), "[ \"jpg\" ]\n");
    EXPECT_EQ(c["Flags"].toFastString(), "[ \"Timing\", \"Event\", \"BlackPlate\" ]\n");
    // Refers into c, so it may be used only until c is assigned again for the extended condition
    // below.
    const Value& car = c["DB"]["TrafficCar"];
    EXPECT_EQ(car["Breaking"].toFastString(), "[ \"||\", \"RunRedLight\", \"Overline\" ]\n");
    EXPECT_EQ(car["Speed"].toFastString(), "[ \"<>\", 30, 80 ]\n");
    EXPECT_EQ(car["PlateNumber"].toFastString(), "[ \"==\", \"ABC\\/1\" ]\n");
    EXPECT_EQ(car["Lane"].toFastString(), "[ \"==\", 0 ]\n");
    EXPECT_FALSE(car.isMember("GroupID"));
    EXPECT_FALSE(car.isMember("Direction"));
    EXPECT_FALSE(car.isMember("PlateColor"));
    EXPECT_TRUE(c["RandomAccess"].asBool());
    EXPECT_EQ(car["MachineAddress"].asString(), "Gate 3");
    EXPECT_FALSE(car.isMember("DeviceAddress"));
    EXPECT_EQ(c["Events"].size(), 1u);
    EXPECT_EQ(car["Events"][0].asString(), "||");

    struct BreakCase {
        int event;
        uint32_t bits;
        const char* text;
    };
    // The same bits give other words for another event: 17 is "RunRedLight" and "Overline" for
    // event 23, but "Retrograde" and "RunRedLight" for 24. Event 0 has no words, so only the
    // operator "||" is left.
    const BreakCase breaks[] = {
        {23, 2, "[ \"||\", \"WrongLane\" ]\n"},
        {23, 16, "[ \"||\", \"Overline\" ]\n"},
        {24, 17, "[ \"||\", \"Retrograde\", \"RunRedLight\" ]\n"},
        {0, 17, "[ \"||\" ]\n"},
    };
    for (const BreakCase& b : breaks) {
        // The search reads p at each Serialize, not once in SetRequestInfo. Changes made here
        // therefore show in the next condition, and p has to outlive the search.
        p->nEventType = b.event;
        p->dwBreakingRule = b.bits;
        EXPECT_EQ(conditionOf(search)["DB"]["TrafficCar"]["Breaking"].toFastString(), b.text) << b.event << " " << b.bits;
    }
    // 0 asks for all flags with "*", and so does 255 with an extended value of -1. 7 has no name
    // and drops the "Flags" member altogether.
    p->byFileFlag = 0;
    EXPECT_EQ(conditionOf(search)["Flags"].toFastString(), "[ \"*\" ]\n");
    p->byFileFlag = 7;
    EXPECT_FALSE(conditionOf(search).isMember("Flags"));
    p->byFileFlag = 255;
    p->nFileFlagEx = -1;
    EXPECT_EQ(conditionOf(search)["Flags"].toFastString(), "[ \"*\" ]\n");

    // A month of 0 is no valid date, so the start time is left out instead of being written as a
    // wrong text.
    p->StartTime = NET_TIME{2020, 0, 1, 0, 0, 0};
    EXPECT_FALSE(conditionOf(search).isMember("StartTime"));
    p->StartTime = NET_TIME{2020, 6, 3, 0, 0, 0};  // later than the end
    EXPECT_FALSE(conditionOf(search).isMember("EndTime"));

    // The extended condition writes the same members from its inner condition.
    auto ex = zeroed<tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX>();
    ex->dwSize = sizeof(*ex);
    // The filter values sit in the inner struct. Group and direction are 0 here and must be
    // written, in contrast to the -1 used above.
    ex->stuParam.nChannelID = 6;
    ex->stuParam.nGroupID = 0;
    ex->stuParam.byLane = -1;
    ex->stuParam.nDirection = 0;
    CReqSearch exSearch;
    exSearch.m_requestKind = MEDIA_SEARCH_TRAFFICCAR_EX;
    exSearch.SetRequestInfo(1, 2, 0, ex.get());
    c = conditionOf(exSearch);
    EXPECT_EQ(c["Channel"].asInt(), 6);
    EXPECT_EQ(c["DB"]["TrafficCar"]["GroupID"].toFastString(), "[ \"==\", 0 ]\n");
    EXPECT_EQ(c["DB"]["TrafficCar"]["Direction"].toFastString(), "[ \"==\", 0 ]\n");
    EXPECT_FALSE(c["RandomAccess"].asBool());

    // No SetRequestInfo call, so there are no parameters to read: the envelope comes out with zero
    // ids and without "params". The buffer from Serialize belongs to the caller, and the
    // unique_ptr releases it with delete[].
    CReqSearch none;
    none.m_requestKind = MEDIA_SEARCH_TRAFFICCAR;
    int length = 0;
    std::unique_ptr<char[]> text(none.Serialize(length));
    ASSERT_TRUE(text);
    EXPECT_STREQ(text.get(), "{ \"id\" : 0, \"method\" : \"mediaFileFind.findFile\", \"session\" : 0 }\n");
}

TEST(TrafficCarSearch, RecordsAndCounts)
{
    const std::string reply = "{\"result\": true, \"params\": {\"found\": 2, \"infos\": [" + carEntry(0) + ", " +
                              carEntry(1, ", \"Direction\": 2") + "]}}";
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_TRAFFICCAR;
    // The length is passed as 0 and the text is read all the same. Here 1 means success and 0
    // failure, the reverse of requests that return 0 on success.
    ASSERT_EQ(search.Deserialize(reply.c_str(), 0), 1);
    EXPECT_EQ(search.GetRespondTpye(), 1);
    ASSERT_EQ(search.m_recordCount, 2);
    // The length is in bytes: two records of 824 bytes each, lying one after the other.
    EXPECT_EQ(search.m_recordsLength, 2 * 824);
    const auto* r = reinterpret_cast<const MEDIAFILE_TRAFFICCAR_INFO*>(search.m_records);
    EXPECT_STREQ(r[0].szFilePath, "/pic/0.jpg");
    // "JPG" in capitals still gives file type 1, and the flag "cutout" gives picture type 2.
    EXPECT_EQ(r[0].nFileType, 1);
    EXPECT_EQ(r[0].byPictureType, 2);
    EXPECT_STREQ(r[0].szPlateNumber, "ABC123");
    EXPECT_EQ(r[0].nSpeed, 72);
    EXPECT_EQ(r[0].dwBreakingRule, 4u);
    // 4294967295 has all 32 bits set, which read as a signed number is -1.
    EXPECT_EQ(r[0].nGroupID, -1);
    EXPECT_EQ(r[0].byLane, 3);
    EXPECT_EQ(r[0].stSnapTime.dwYear, 2020u);
    // An entry without "Direction" gets 8, not 0; the second entry brings its own value of 2.
    EXPECT_EQ(r[0].nDirection, 8);
    EXPECT_EQ(r[1].nDirection, 2);

    // Only a list whose entries are as many as its count carries records;
    // the count stays the reply's.
    CReqSearch fewer;
    fewer.m_requestKind = MEDIA_SEARCH_TRAFFICCAR_EX;
    const std::string four = "{\"params\": {\"found\": 3, \"infos\": [" + carEntry(0) + ", " + carEntry(1) + ", " +
                             carEntry(2) + ", " + carEntry(3) + "]}}";
    // Four entries against a count of 3: the call succeeds and the count stays 3, but m_records is
    // null. A caller must therefore test the pointer and not rely on the count alone.
    ASSERT_EQ(fewer.Deserialize(four.c_str(), 0), 1);
    EXPECT_EQ(fewer.m_recordCount, 3);
    EXPECT_EQ(fewer.m_records, nullptr);
    CReqSearch exact;
    exact.m_requestKind = MEDIA_SEARCH_TRAFFICCAR_EX;
    const std::string three = "{\"params\": {\"found\": 3, \"infos\": [" + carEntry(0) + ", " + carEntry(1) + ", " +
                              carEntry(2) + "]}}";
    ASSERT_EQ(exact.Deserialize(three.c_str(), 0), 1);
    EXPECT_EQ(exact.m_recordCount, 3);
    EXPECT_EQ(exact.m_recordsLength, 3 * 1180);
    const auto* x = reinterpret_cast<const tagMEDIAFILE_TRAFFICCAR_INFO_EX*>(exact.m_records);
    // The extended record is 1180 bytes long and carries its own size, which the decoder fills in
    // for each element.
    EXPECT_EQ(x[2].dwSize, 1180u);
    EXPECT_STREQ(x[2].stuInfo.szFilePath, "/pic/2.jpg");
    EXPECT_STREQ(x[2].szDeviceAddress, "Main Rd");
    // The 80 characters of the park number are cut to 63 and a terminator; the vehicle sign,
    // absent from the entry, becomes an empty text.
    EXPECT_EQ(std::strlen(x[2].szCustomParkNo), 63u);
    EXPECT_STREQ(x[2].szVehicleSign, "");

    // Count and list agree here, but the entry has no "TrafficCar" summary, so again there are no
    // records.
    CReqSearch notCars;
    notCars.m_requestKind = MEDIA_SEARCH_TRAFFICCAR;
    ASSERT_EQ(notCars.Deserialize("{\"params\": {\"found\": 1, \"infos\": [{\"Channel\": 1}]}}", 0), 1);
    EXPECT_EQ(notCars.m_recordCount, 1);
    EXPECT_EQ(notCars.m_records, nullptr);

    // Without "infos" the reply is taken as a plain answer: the response type is 0, and the id
    // from "this" and the result flag are kept instead of records.
    CReqSearch plain;
    plain.m_requestKind = MEDIA_SEARCH_TRAFFICCAR;
    ASSERT_EQ(plain.Deserialize("{\"result\": true, \"params\": {\"this\": 8}}", 0), 1);
    EXPECT_EQ(plain.GetRespondTpye(), 0);
    EXPECT_EQ(plain.m_thisId, 8);
    EXPECT_EQ(plain.m_resultFlag, 1);
    EXPECT_EQ(plain.Deserialize("]", 0), 0);
}

TEST(TrafficCarSearch, SizeAwareCopy)
{
    auto src = zeroed<tagMEDIAFILE_TRAFFICCAR_INFO_EX>();
    src->dwSize = sizeof(*src);
    src->stuInfo.nSpeed = 50;
    // Filled to the last byte without a terminator, so the copy has to cut the address to 255
    // characters and end it itself.
    std::memset(src->szDeviceAddress, 'd', sizeof(src->szDeviceAddress));
    std::strcpy(src->szVehicleSign, "sign");
    std::vector<uint8_t> buffer(sizeof(tagMEDIAFILE_TRAFFICCAR_INFO_EX), 0xAA);
    auto* dst = reinterpret_cast<tagMEDIAFILE_TRAFFICCAR_INFO_EX*>(buffer.data());
    // 4 bytes of dwSize, 824 of the inner record and 256 of the address make 1084, so the caller's
    // record ends right behind the address.
    dst->dwSize = 1084;
    CReqSearch::InterfaceParamConvert(src.get(), dst);
    EXPECT_EQ(dst->stuInfo.nSpeed, 50);
    EXPECT_EQ(std::strlen(dst->szDeviceAddress), 255u);
    // The last 96 of the 1180 bytes lie beyond the stated size and must keep their 0xAA marker.
    for (size_t i = 1084; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << i;
    }
}

TEST(FaceSearch, AppQueryConditionAndDetectionRecords)
{
    auto p = zeroed<__MEDIAFILE_FACE_DETECTION_PARAM>();
    p->dwSize = sizeof(*p);
    p->nChannelID = 4;
    p->stuStartTime = NET_TIME{2021, 1, 2, 3, 4, 5};
    p->stuEndTime = NET_TIME{2021, 1, 2, 3, 4, 10};
    p->emPicType = 2;
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_FACEDETECTION;
    search.SetRequestInfo(3, 4, 5, p.get());
    Value c = conditionOf(search);
    // The whole text is compared, so the space inside "FaceDetectionRecord Filter" is part of the
    // expected key. Picture type 2 is written as "Small".
    EXPECT_EQ(c.toFastString(),
              "{ \"Channel\" : 4, \"DB\" : { \"FaceDetectionRecord Filter\" : { \"ImageType\" : \"Small\" } }, "
              "\"EndTime\" : \"2021-01-02 03:04:10\", \"Events\" : [ \"FaceDetection\" ], \"StartTime\" : "
              "\"2021-01-02 03:04:05\", \"Types\" : [ \"jpg\" ] }\n");
    // Picture type 0 adds no "ImageType", but the filter's key is still written, with null as its
    // value.
    p->emPicType = 0;
    EXPECT_EQ(conditionOf(search)["DB"].toFastString(), "{ \"FaceDetectionRecord Filter\" : null }\n");
    p->bDetailEnable = 1;
    p->stuDetail.nObjectID = 7;
    p->stuDetail.nSequence = 9;
    p->stuDetail.stuTimeStamp = NET_TIME_EX{2021, 1, 2, 3, 4, 5, 678, {0, 0}};
    // Kept in a named value because f refers into it; a reference into the temporary returned by
    // conditionOf would be left dangling.
    const Value detailed = conditionOf(search);
    const Value& f = detailed["DB"]["FaceDetectionRecord Filter"];
    // 2021-01-02 03:04:05 taken as UTC, with no time zone shift, is 1609556645 seconds. The
    // milliseconds travel separately as 678.
    EXPECT_EQ(f["TimeStamp"]["UTC"].asUInt(), 1609556645u);
    EXPECT_EQ(f["TimeStamp"]["UTCMS"].asUInt(), 678u);
    EXPECT_EQ(f["ObjectID"].asUInt(), 7u);

    // Five numbers for a record that keeps two: nFrameSequenceNum comes out as 2 and the rest are
    // dropped.
    std::string seq = "[1, 2, 3, 4, 5]";
    const std::string reply =
        "{\"params\": {\"found\": 10, \"infos\": ["
        "{\"Channel\": 4, \"FilePath\": \"/face/1.jpg\", \"Type\": \"jpg\", \"StartTime\": \"2021-01-02 03:04:06\", "
        "\"PicIndex\": 2, \"Flags\": [\"Mosaic\"], \"SummaryNew\": [{\"Key\": \"facedetectionrecord\", \"Value\": "
        "{\"ImageType\": \"SMALL\", \"ObjectID\": 7, \"Sequence\": " +
        seq +
        ", \"TimeStamp\": [{\"UTC\": 1609556645, \"UTCMS\": 5}]}}]},"
        "{\"Channel\": 5, \"SummaryNew\": [{\"Key\": \"TrafficCar\", \"Value\": {}}]},"
        "{\"Channel\": 6, \"PicIndex\": \"3\"}]}}";
    CReqSearch decode;
    decode.m_requestKind = MEDIA_SEARCH_FACEDETECTION;
    ASSERT_EQ(decode.Deserialize(reply.c_str(), 0), 1);
    // The reply claims 10 but lists 3, and the smaller number wins. This differs from the traffic
    // car kinds, where a mismatch leaves no records at all.
    ASSERT_EQ(decode.m_recordCount, 3);
    const auto* r = reinterpret_cast<const __MEDIAFILE_FACE_DETECTION_INFO*>(decode.m_records);
    EXPECT_EQ(r[0].dwSize, 300u);
    EXPECT_STREQ(r[0].szFilePath, "/face/1.jpg");
    // The key "facedetectionrecord" and the word "SMALL" are matched without regard to case, so
    // the picture type is 2 as in the query.
    EXPECT_EQ(r[0].emPicType, 2);
    EXPECT_EQ(r[0].byPictureType, 1);
    EXPECT_EQ(r[0].nPicIndex, 2);
    EXPECT_EQ(r[0].nFrameSequenceNum, 2);
    EXPECT_EQ(r[0].dwFrameSequence[1], 2u);
    EXPECT_EQ(r[0].nTimeNum, 1);
    // 1609556645 is turned back into a date whose seconds are 5; the 5 milliseconds come from
    // "UTCMS".
    EXPECT_EQ(r[0].stTimes[0].dwSecond, 5u);
    EXPECT_EQ(r[0].stTimes[0].dwMillisecond, 5u);
    EXPECT_EQ(r[1].dwSize, 300u);
    EXPECT_EQ(r[1].ch, 0);  // another record kind: delivered empty
    // An entry without any "SummaryNew" keeps its plain members, unlike the entry before it. Its
    // "PicIndex" is a text, not a number, and is read as 0.
    EXPECT_EQ(r[2].ch, 6);
    EXPECT_EQ(r[2].nPicIndex, 0);

    CReqSearch two;
    two.m_requestKind = MEDIA_SEARCH_FACEDETECTION;
    // The limit works the other way round as well: three entries against a count of 2 give two
    // records.
    ASSERT_EQ(two.Deserialize("{\"params\": {\"found\": 2, \"infos\": [{}, {}, {}]}}", 0), 1);
    EXPECT_EQ(two.m_recordCount, 2);
    CReqSearch zero;
    zero.m_requestKind = MEDIA_SEARCH_FACEDETECTION;
    ASSERT_EQ(zero.Deserialize("{\"params\": {\"found\": 0, \"infos\": []}}", 0), 1);
    EXPECT_EQ(zero.m_recordCount, 0);
    // An empty list still yields a non-null pointer, so a record answer with nothing found differs
    // from a reply without records.
    EXPECT_NE(zero.m_records, nullptr);
    CReqSearch plain;
    plain.m_requestKind = MEDIA_SEARCH_FACEDETECTION;
    // The result flag is taken from inside "params" here, and a false result still returns 1: the
    // return tells that the reply was read, not that the device agreed.
    ASSERT_EQ(plain.Deserialize("{\"params\": {\"result\": false}, \"error\": {\"code\": 285409284}}", 0), 1);
    EXPECT_EQ(plain.GetRespondTpye(), 0);
    EXPECT_EQ(plain.m_resultFlag, 0);
    EXPECT_EQ(plain.m_errorCode, 0) << "no error code is kept for the face kinds";
}

TEST(FaceSearch, RecognitionConditionAndRecords)
{
    auto p = zeroed<__MEDIAFILE_FACERECOGNITION_PARAM>();
    p->dwSize = sizeof(*p);
    p->nChannelId = 1;
    p->nAlarmType = 4;
    // The parameter has room for 128 group ids, so the claimed 200 is cut to 128 and "g127" is the
    // last one written.
    p->nGroupIdNum = 200;
    for (int i = 0; i < 128; ++i) {
        std::snprintf(p->szGroupId[i], 64, "g%d", i);
    }
    // Switches the person filter on; the name and sex set below are written under "Person", with 2
    // as "Female".
    p->abPersonInfo = 1;
    std::strcpy(p->stPersonInfo.szPersonName, "Ann");
    p->stPersonInfo.bySex = 2;
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_FACERECOGNITION;
    search.SetRequestInfo(1, 2, 3, p.get());
    Value c = conditionOf(search);
    const Value& filter = c["DB"]["FaceRecognitionRecordFilter"];
    EXPECT_EQ(c["Channel"].asInt(), 1);
    // Alarm type 4 has no word and is left out, while type 2 below gives "BlackList".
    EXPECT_FALSE(filter.isMember("AlarmType"));
    EXPECT_EQ(filter["GroupID"].size(), 128u);
    EXPECT_EQ(filter["GroupID"][127].asString(), "g127");
    EXPECT_EQ(filter["Person"]["Name"].asString(), "Ann");
    EXPECT_EQ(filter["Person"]["Sex"].asString(), "Female");
    // The address was not set, yet its member is written all the same.
    EXPECT_TRUE(filter.isMember("MachineAddress"));
    p->nAlarmType = 2;
    EXPECT_EQ(conditionOf(search)["DB"]["FaceRecognitionRecordFilter"]["AlarmType"].asString(), "BlackList");

    std::string candidates;
    // Both lists are longer than the record can take: 60 candidates against 50 places, and 50
    // images for the first candidate against 48. The others have one image each, which keeps the
    // text short.
    for (int j = 0; j < 60; ++j) {
        std::string images;
        for (int k = 0; k < (j == 0 ? 50 : 1); ++k) {
            images += std::string(k ? ", " : "") + "{\"Length\": " + std::to_string(k) + ", \"FilePath\": \"/c/" +
                      std::to_string(j) + "_" + std::to_string(k) + ".jpg\"}";
        }
        candidates += std::string(j ? ", " : "") + "{\"Similarity\": " + std::to_string(j) +
                      ", \"Person\": {\"Name\": \"P" + std::to_string(j) + "\", \"Image\": [" + images + "]}}";
    }
    const std::string reply =
        "{\"params\": {\"found\": 2, \"infos\": ["
        "{\"Channel\": 3, \"StartTime\": \"2021-05-06 07:08:09\", \"SummaryNew\": [{\"Key\": \"FaceRecognitionRecord\", "
        "\"Value\": {\"MachineAddress\": \"Lobby\", \"IsGlobalScene\": true, \"ImageInfo\": {\"Length\": 10, \"FilePath\": "
        "\"/g.jpg\"}, \"Object\": {\"ObjectID\": 5, \"Image\": {\"Length\": 20, \"FilePath\": \"/o.jpg\"}}, \"Candidates\": [" +
        candidates +
        "]}}]},"
        "{\"Channel\": 9, \"StartTime\": \"2021-05-06 07:08:10\", \"SummaryNew\": [{\"Key\": \"Other\", \"Value\": {}}]}]}}";
    CReqSearch decode;
    decode.m_requestKind = MEDIA_SEARCH_FACERECOGNITION;
    ASSERT_EQ(decode.Deserialize(reply.c_str(), 0), 1);
    ASSERT_EQ(decode.m_recordCount, 2);
    EXPECT_EQ(decode.m_recordsLength, 2 * 777576);
    const auto* r = reinterpret_cast<const __MEDIAFILE_FACERECOGNITION_INFO*>(decode.m_records);
    EXPECT_EQ(r[0].dwSize, 777576u);
    EXPECT_EQ(r[0].nChannelId, 3);
    EXPECT_EQ(r[0].stTime.dwSecond, 9u);
    EXPECT_STREQ(r[0].szAddress, "Lobby");
    EXPECT_EQ(r[0].bGlobalScenePic, 1);
    EXPECT_STREQ(r[0].stGlobalScenePic.szFilePath, "/g.jpg");
    EXPECT_EQ(r[0].stuObject.nObjectID, 5);
    EXPECT_STREQ(r[0].stObjectPic.szFilePath, "/o.jpg");
    // Candidates 0 to 49 are kept in the reply's order, so the last one is "P49" with similarity
    // 49; the ten behind it are dropped.
    EXPECT_EQ(r[0].nCandidateNum, 50);
    EXPECT_EQ(r[0].stuCandidates[49].bySimilarity, 49);
    EXPECT_STREQ(r[0].stuCandidates[49].stPersonInfo.szPersonName, "P49");
    EXPECT_EQ(r[0].stuCandidates[0].stPersonInfo.szFacePicInfo[0].pszFilePath, nullptr);  // path kept in candidatePics
    EXPECT_EQ(r[0].stuCandidatesPic[0].nFileCount, 48);
    // The picture lists run parallel to the candidates by index, and file 47 is the last of the 48
    // that fit.
    EXPECT_STREQ(r[0].stuCandidatesPic[0].stFiles[47].szFilePath, "/c/0_47.jpg");
    EXPECT_EQ(r[0].stuCandidatesPic[0].stFiles[47].dwSize, 268u);
    // An element of another kind arrives with its start time only, never
    // with stale content.
    EXPECT_EQ(r[1].dwSize, 777576u);
    EXPECT_EQ(r[1].nChannelId, 0);
    EXPECT_EQ(r[1].stTime.dwSecond, 10u);

    // Size-aware copy into a caller's record (heap), then into a shorter one.
    auto out = zeroed<__MEDIAFILE_FACERECOGNITION_INFO>();
    // The outer size is not enough: the pictures, the picture lists and each file inside them have
    // their own dwSize, which must be set before the copy.
    out->dwSize = sizeof(*out);
    out->stGlobalScenePic.dwSize = sizeof(tagQX_PIC_INFO_EX);
    out->stObjectPic.dwSize = sizeof(tagQX_PIC_INFO_EX);
    for (auto& pics : out->stuCandidatesPic) {
        pics.dwSize = sizeof(__NET_CANDIDAT_PIC_PATHS);
        for (auto& file : pics.stFiles) {
            file.dwSize = sizeof(tagQX_PIC_INFO_EX);
        }
    }
    CReqSearch::InterfaceParamConvert(&r[0], out.get());
    EXPECT_STREQ(out->stGlobalScenePic.szFilePath, "/g.jpg");
    EXPECT_EQ(out->nCandidateNum, 50);
    EXPECT_STREQ(out->stuCandidatesPic[0].stFiles[47].szFilePath, "/c/0_47.jpg");
    EXPECT_STREQ(out->szAddress, "Lobby");
    EXPECT_EQ(out->nChannelId, 3);

    std::vector<uint8_t> shortBuffer(sizeof(__MEDIAFILE_FACERECOGNITION_INFO), 0x5A);
    auto* shortOut = reinterpret_cast<__MEDIAFILE_FACERECOGNITION_INFO*>(shortBuffer.data());
    shortOut->dwSize = 273;  // reaches the running size of the picture, not its real end (276)
    // Without this the marker bytes would be read as a size of 0x5A5A5A5A, far larger than the
    // picture really is.
    shortOut->stGlobalScenePic.dwSize = 0;
    CReqSearch::InterfaceParamConvert(&r[0], shortOut);
    EXPECT_EQ(shortOut->bGlobalScenePic, 1);
    // Everything from byte 273 on must keep its marker: a picture that fits only in part must not
    // be written past the caller's size, although the flag in front of it is copied.
    for (size_t i = 273; i < shortBuffer.size(); ++i) {
        ASSERT_EQ(shortBuffer[i], 0x5A) << i;
    }
}

TEST(FaceSearch, SizeAwareCopyOfConditions)
{
    auto src = zeroed<__MEDIAFILE_FACE_DETECTION_PARAM>();
    src->dwSize = sizeof(*src);
    src->nChannelID = 3;
    src->emPicType = 2;
    src->bDetailEnable = 1;
    src->stuDetail.dwSize = sizeof(src->stuDetail);
    src->stuDetail.nObjectID = 44;
    src->stuDetail.stuTimeStamp.dwMillisecond = 9;
    auto dst = zeroed<__MEDIAFILE_FACE_DETECTION_PARAM>();
    dst->dwSize = sizeof(*dst);
    dst->stuDetail.dwSize = sizeof(dst->stuDetail);
    CReqSearch::InterfaceParamConvert(src.get(), dst.get());
    EXPECT_EQ(dst->nChannelID, 3);
    EXPECT_EQ(dst->bDetailEnable, 1);
    EXPECT_EQ(dst->stuDetail.nObjectID, 44u);
    EXPECT_EQ(dst->stuDetail.stuTimeStamp.dwMillisecond, 9u);
    // The destination's nested size must still describe the destination's own struct after the
    // copy.
    EXPECT_EQ(dst->stuDetail.dwSize, sizeof(dst->stuDetail));

    // The detail goes only when both sides hold it whole.
    auto noDetail = zeroed<__MEDIAFILE_FACE_DETECTION_PARAM>();
    // 64 bytes reach the picture type but not the whole detail, so the type is copied and the
    // detail stays zero, even though its own dwSize is set.
    noDetail->dwSize = 64;
    noDetail->stuDetail.dwSize = sizeof(noDetail->stuDetail);
    CReqSearch::InterfaceParamConvert(src.get(), noDetail.get());
    EXPECT_EQ(noDetail->emPicType, 2);
    EXPECT_EQ(noDetail->stuDetail.nObjectID, 0u);
    auto zeroSize = zeroed<__MEDIAFILE_FACE_DETECTION_PARAM>();
    // The destination's dwSize is 0, so nothing at all is copied and the channel stays 0.
    CReqSearch::InterfaceParamConvert(src.get(), zeroSize.get());
    EXPECT_EQ(zeroSize->nChannelID, 0);

    auto rec = zeroed<__MEDIAFILE_FACERECOGNITION_PARAM>();
    rec->dwSize = sizeof(*rec);
    rec->nGroupIdNum = 2;
    std::memset(rec->szGroupId[1], 'g', 64);  // no terminator: cut to 63
    std::strcpy(rec->stPersonInfo.szPersonName, "Zed");
    auto recOut = zeroed<__MEDIAFILE_FACERECOGNITION_PARAM>();
    recOut->dwSize = sizeof(*recOut);
    CReqSearch::InterfaceParamConvert(rec.get(), recOut.get());
    EXPECT_EQ(recOut->nGroupIdNum, 2);
    EXPECT_EQ(std::strlen(recOut->szGroupId[1]), 63u);
    EXPECT_STREQ(recOut->stPersonInfo.szPersonName, "Zed");

    auto card = zeroed<NET_RECORD_CARD_INFO>();
    card->dwSize = sizeof(*card);
    std::strcpy(card->szAmount, "9.99");
    card->nFieldCount = 1;
    // The last slot is used as a probe: it would show whether any copy ran through to the end of
    // the fields.
    std::strcpy(card->szFields[15], "last");
    auto cardOut = zeroed<NET_RECORD_CARD_INFO>();
    cardOut->dwSize = 340;  // up to the field count, without the fields
    CReqSearch::InterfaceParamConvert(card.get(), cardOut.get());
    EXPECT_STREQ(cardOut->szAmount, "9.99");
    // The count arrives as 1 although no field came with it: 340 bytes include nFieldCount but
    // none of szFields.
    EXPECT_EQ(cardOut->nFieldCount, 1);
    EXPECT_STREQ(cardOut->szFields[15], "");
}

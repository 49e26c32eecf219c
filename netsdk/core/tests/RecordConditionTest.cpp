// The record query's media-file condition by record type, and the playback's
// seconds-from-kilobytes progress.
#include <gtest/gtest.h>

#include <memory>

#include "netsdk/core/SearchRecordAndPlayBack.h"

namespace {

// Tests how a record type, time range and card text become a media-file condition, and how a
// position in kilobytes across a list of files becomes seconds of playback. The helper builds
// times on one fixed day, so the cases differ only by hour, minute and second.
NET_TIME t(int h, int m = 0, int s = 0) { return NET_TIME{2026, 3, 14, static_cast<uint32_t>(h), static_cast<uint32_t>(m), static_cast<uint32_t>(s)}; }

}  // namespace

TEST(RecordConditionTest, ConditionByRecordType)
{
    // One condition serves every call, so the cases also show that old values are cleared: type 9
    // expects no events or flags right after type 11 set one of each.
    auto c = std::make_unique<NET_IN_MEDIA_QUERY_FILE>();
    struct Case {
        int type;
        int media;
        std::vector<int> events;
        int flag;  // -1 none
    } cases[] = {
        {0, 2, {}, -1},      {1, 2, {285}, 3},      {2, 2, {284}, 3}, {3, 2, {285, 284}, 3},
        {11, 2, {512}, 3},   {9, 1, {}, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        ASSERT_EQ(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 3, k.type, t(9), t(10), 2, nullptr), 0);
        EXPECT_EQ(c->dwSize, 6056u);
        EXPECT_EQ(c->nChannelID, 3);
        EXPECT_EQ(c->byVideoStream, 2);
        EXPECT_EQ(c->nMediaType, k.media);
        // Must stop the test on a mismatch, because the loop below indexes by the expected size.
        ASSERT_EQ(c->nEventCount, static_cast<int>(k.events.size()));
        for (std::size_t i = 0; i < k.events.size(); ++i) EXPECT_EQ(c->nEventList[i], k.events[i]);
        EXPECT_EQ(c->nFalgCount, k.flag < 0 ? 0 : 1);
        if (k.flag >= 0) {
            EXPECT_EQ(c->emFlagList[0], k.flag);
        }
    }
    // A card text is passed here, so the refusal comes from the type and not from a missing text,
    // which gives a different code for type 4 below.
    for (int refused : {6, 7, 8, 12, 40}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(static_cast<uint32_t>(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 0, refused, t(9), t(10), 0,
                                                                                        "x")),
                  NET_UNSUPPORTED);
    }
    EXPECT_EQ(static_cast<uint32_t>(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 0, 4, t(9), t(10), 0, nullptr)),
              NET_ILLEGAL_PARAM);
    // The text is split at each "&&": "a", "bb" and "ccc" give three fields, the last at index 2.
    ASSERT_EQ(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 0, 10, t(9), t(10), 0, "a&&bb&&ccc"), 0);
    EXPECT_EQ(c->stuCardInfo.emType, 1);
    ASSERT_EQ(c->stuCardInfo.nFieldCount, 3);
    EXPECT_STREQ(c->stuCardInfo.szFields[2], "ccc");
    // For type 4 the words have fixed places: card number, trade type read as a number, then the
    // amount, kept as text.
    ASSERT_EQ(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 0, 4, t(9), t(10), 0, "12345&&7&&9.50"), 0);
    EXPECT_EQ(c->stuCardInfo.emType, 0);
    EXPECT_STREQ(c->stuCardInfo.szCardNo, "12345");
    EXPECT_EQ(c->stuCardInfo.emTradeType, 7);
    EXPECT_STREQ(c->stuCardInfo.szAmount, "9.50");
    EXPECT_EQ(c->stuCardInfo.nError, 0) << "missing words stay zero";
    EXPECT_EQ(c->emFlagList[0], 14);
    EXPECT_EQ(c->stuCardInfo.dwSize, 4436u);
    std::string many;
    // Builds "w0&&w1" and so on up to "w16", 17 words with no separator before the first.
    for (int i = 0; i < 17; ++i) many += (i != 0 ? "&&w" : "w") + std::to_string(i);
    EXPECT_EQ(static_cast<uint32_t>(CSearchRecordAndPlayBack::InitFindFileCondition(*c, 0, 10, t(9), t(10), 0,
                                                                                    many.c_str())),
              NET_ILLEGAL_PARAM)
        << "more words than the condition holds are refused, not cut";
}

TEST(RecordConditionTest, SecondsFromKilobytes)
{
    NET_RECORDFILE_INFO files[2]{};
    files[0].fileSizeKB = 100;
    files[0].startTime = t(9);
    files[0].endTime = t(9, 1);
    files[1].fileSizeKB = 50;
    files[1].startTime = t(10);
    files[1].endTime = t(10, 0, 30);
    // The first file's 100 KB give its whole 60 seconds; the other 20 of the second file's 50 KB
    // give 12 of its 30. The idle time between the files is not counted.
    EXPECT_EQ(qxrecord::GetOffsetTimeByByte(files, 2, 120), 72u);
    EXPECT_EQ(qxrecord::GetOffsetTimeByByte(files, 2, 50), 30u);
    EXPECT_EQ(qxrecord::GetOffsetTimeByByte(files, 2, 100), 60u);
    EXPECT_EQ(qxrecord::GetOffsetTimeByByte(files, 2, 1000), 90u) << "past the end: the total";
    EXPECT_EQ(qxrecord::GetOffsetTimeByByte(nullptr, 2, 10), 0u);
    EXPECT_EQ(qxrecord::GetOffsetTime(t(23, 59, 59), qxrecord::AddSeconds(t(23, 59, 59), 1)), 1u);
    // One second past the end of the 14th must carry through minute and hour into the day.
    NET_TIME next = qxrecord::AddSeconds(t(23, 59, 59), 1);
    EXPECT_EQ(next.dwDay, 15u);
    EXPECT_EQ(next.dwHour, 0u);
}

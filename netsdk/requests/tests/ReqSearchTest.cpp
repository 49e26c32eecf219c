/*
 * Tests the media search requests in both directions: caller structures go through Serialize and
 * the text is compared with golden JSON, while replies go through Deserialize and the decoded
 * records are read back from the request's raw buffer. The request kind selects the condition and
 * the record layout, so the tests set m_requestKind before they use a CReqSearch. One test covers
 * InterfaceParamConvert, which copies between structures whose dwSize may differ. The local
 * helpers supply the request text, cleared structures and reply entries.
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

// The request text of a search and its parsed form.
struct Written {
    // Stays empty when the request gives no text; root is then a null value.
    std::string text;
    Value root;
};

// The length starts at -1, so a request without text passes only if Serialize itself sets the
// length to 0. The result then has an empty text, which callers test for.
Written write(CReqSearch& search)
{
    int length = -1;
    char* text = search.Serialize(length);
    Written w;
    std::optional<std::string> owned = reqtest::ownedText(text, length);
    if (!owned) {
        EXPECT_EQ(length, 0);
        return w;
    }
    w.text = *owned;
    w.root = parse(w.text);
    return w;
}

// Clears the whole object, padding included, so a test sets only the fields it cares about. The
// object lives on the heap because some structures are large; one file record takes 29024 bytes.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof(T));
    return p;
}

// Builds one reply entry. The index i is both the channel and the file name, so a test can tell
// which entry a record came from. Some values are awkward on purpose: a disk number above 255, a
// flag in the wrong case and an event name that has no number.
std::string fileEntry(int i)
{
    return "{\"Channel\": " + std::to_string(i) +
           ", \"StartTime\": \"2016-03-05 07:08:09\", \"EndTime\": \"2016-03-05 07:18:09\", \"Type\": \"DAV\", "
           "\"Length\": 1048576, \"Disk\": 300, \"Cluster\": 12, \"FilePath\": \"/mnt/sd/2016-03-05/001/dav/07/" +
           std::to_string(i) +
           ".dav\", \"VideoStream\": \"extra1\", \"Partition\": 2, \"Flags\": [\"Marked\", \"marked\", \"Card\"], "
           "\"Events\": [\"videomotion\", \"Nonsense\"]}";
}

}  // namespace

TEST(MediaFileFind, InstanceAndDestroy)
{
    // The request id puts the first argument above the low byte: 2 * 256 + 23 = 535, and below 3 *
    // 256 + 23 = 791. With object 0 the factory text has no "object" member.
    CReqMediaFileFindInstance instance;
    instance.SetRequestInfo(tagReqPublicParam{5, MakeRequestId(2, 23), 0});
    int length = 0;
    std::unique_ptr<char[]> text(instance.Serialize(length));
    EXPECT_STREQ(text.get(), "{ \"id\" : 535, \"method\" : \"mediaFileFind.factory.create\", \"params\" : null, \"session\" : 5 }\n");
    EXPECT_EQ(instance.Deserialize("{\"id\": 535, \"result\": 3002}", 0), 0);
    EXPECT_EQ(instance.GetObjectId(), 3002u);
    // An object id of 0 is unusable, so it counts as a failure even though the reply carries no
    // error. A device error code is translated through the error table instead.
    EXPECT_EQ(instance.Deserialize("{\"id\": 535, \"result\": 0}", 0), static_cast<int>(0x80000015u));
    EXPECT_EQ(instance.Deserialize("{\"result\": false, \"error\": {\"code\": 285409284}}", 0), static_cast<int>(0x80000018u));

    CReqMediaFileFindDestroy destroy;
    destroy.SetRequestInfo(tagReqPublicParam{5, MakeRequestId(3, 23), 3002});
    std::unique_ptr<char[]> text2(destroy.Serialize(length));
    EXPECT_STREQ(text2.get(),
                 "{ \"id\" : 791, \"method\" : \"mediaFileFind.destroy\", \"object\" : 3002, \"params\" : null, \"session\" : 5 }\n");
}

TEST(MediaFileFind, PlainFileCondition)
{
    auto in = zeroed<NET_IN_MEDIA_QUERY_FILE>();
    in->dwSize = sizeof(*in);
    char dirs[] = ";/mnt/a;/mnt/b;";
    // The list is split at each semicolon and empty pieces are kept, so this text gives four
    // entries: "", "/mnt/a", "/mnt/b" and "". The structure holds only a pointer, so the array
    // must live as long as the condition is used.
    in->szDirs = dirs;
    in->nMediaType = 2;
    in->nChannelID = 3;
    in->stuStartTime = NET_TIME{2016, 3, 5, 0, 0, 0};
    in->stuEndTime = NET_TIME{2016, 3, 5, 23, 59, 59};
    in->byVideoStream = 2;
    in->nEventCount = 2;
    in->nEventList[0] = 1;
    in->nEventList[1] = 0x7FFFFFF;  // unknown to the table
    in->nFalgCount = 3;
    // A flag number outside the table is not dropped; it comes out as "Timing".
    in->emFlagList[0] = 99;
    in->emFlagList[1] = FLAG_TYPE_MARKED;
    in->emFlagList[2] = FLAG_TYPE_CARD;
    // Type 0 writes the card number, amount, trade type and error. The "Card" object appears only
    // because FLAG_TYPE_CARD is in the flag list above.
    in->stuCardInfo.emType = 0;
    std::strcpy(in->stuCardInfo.szCardNo, "6222/01");
    std::strcpy(in->stuCardInfo.szAmount, "12.50");
    in->stuCardInfo.emTradeType = 4;
    in->stuCardInfo.nError = -1;

    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_FILE;
    search.SetRequestInfo(9, MakeRequestId(4, 23), 77, in.get());
    const Written w = write(search);
    // Compared as raw text, so member order, spacing, the escaped slashes and the closing newline
    // all count. Media type 2 becomes "dav" and stream 2 becomes "Extra1".
    EXPECT_EQ(w.text,
              "{ \"id\" : 1047, \"method\" : \"mediaFileFind.findFile\", \"object\" : 77, \"params\" : { \"condition\" : "
              "{ \"Card\" : { \"Amount\" : \"12.50\", \"Error\" : -1, \"No\" : \"6222\\/01\", \"Trade\" : 4, \"Type\" : "
              "\"Card\" }, \"Channel\" : 3, \"Dirs\" : [ \"\", \"\\/mnt\\/a\", \"\\/mnt\\/b\", \"\" ], \"EndTime\" : "
              "\"2016-03-05 23:59:59\", \"Events\" : [ \"*\", \"All\" ], \"Flags\" : [ \"Timing\", \"Marked\", \"Card\" ], "
              "\"StartTime\" : \"2016-03-05 00:00:00\", \"Types\" : [ \"dav\" ], \"VideoStream\" : \"Extra1\" } }, "
              "\"session\" : 9 }\n");

    // The request reads the caller's structure anew at each Serialize, so these changes show up
    // without another SetRequestInfo, and the structure must outlive the request's use. With no
    // flags the text asks for "*"; the other empty or unknown values leave their members out.
    in->nFalgCount = 0;
    in->nEventCount = 0;
    in->nMediaType = 0;
    in->byVideoStream = 7;
    in->szDirs = nullptr;
    Value c = write(search).root["params"]["condition"];
    EXPECT_EQ(c["Flags"].toFastString(), "[ \"*\" ]\n");
    EXPECT_FALSE(c.isMember("Events"));
    EXPECT_FALSE(c.isMember("Types"));
    EXPECT_FALSE(c.isMember("VideoStream"));
    EXPECT_FALSE(c.isMember("Card"));

    // Type 1 matches on fields. The count of 20 exceeds the 16 slots, and the writer must stop at
    // 16 instead of reading past the array.
    in->nFalgCount = 1;
    in->emFlagList[0] = FLAG_TYPE_CARD;
    in->stuCardInfo.emType = 1;
    in->stuCardInfo.nFieldCount = 20;
    for (int i = 0; i < 16; ++i) {
        std::snprintf(in->stuCardInfo.szFields[i], 256, "f%d", i);
    }
    c = write(search).root["params"]["condition"];
    EXPECT_EQ(c["Card"]["Type"].asString(), "Field");
    EXPECT_EQ(c["Card"]["Field"].size(), 16u);
    // A card type without a form of its own still writes the member, but as null.
    in->stuCardInfo.emType = 2;
    c = write(search).root["params"]["condition"];
    EXPECT_TRUE(c.isMember("Card"));
    EXPECT_TRUE(c["Card"].isNull());

    // A dwSize of 0 marks a structure that was never set up, and no text is built from it.
    in->dwSize = 0;
    EXPECT_TRUE(write(search).text.empty());
    search.m_requestKind = 0x50002;  // no condition of its own
    EXPECT_TRUE(write(search).text.empty());
}

TEST(MediaFileFind, PlainFileReplies)
{
    std::string infos;
    for (int i = 0; i < 3; ++i) {
        infos += (i ? ", " : "") + fileEntry(i);
    }
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_FILE;
    // Deserialize returns 1 here when the reply was understood, unlike the factory request above,
    // where 0 is success. Three entries are decoded into the buffer, but "found" limits the
    // reported count to 2, so the buffer length can cover more records than m_recordCount.
    ASSERT_EQ(search.Deserialize(("{\"id\": 1, \"result\": true, \"params\": {\"found\": 2, \"infos\": [" + infos + "]}}").c_str(), 0), 1);
    EXPECT_EQ(search.GetRespondTpye(), 1);
    EXPECT_EQ(search.m_recordCount, 2);
    EXPECT_EQ(search.m_recordsLength, 3 * 29024);
    const auto* r = reinterpret_cast<const NET_OUT_MEDIA_QUERY_FILE*>(search.m_records);
    EXPECT_EQ(r[1].dwSize, 29024u);
    EXPECT_EQ(r[1].nChannelID, 1);
    EXPECT_EQ(r[1].stuEndTime.dwMinute, 18u);
    EXPECT_EQ(r[1].byFileType, 2);
    EXPECT_EQ(r[1].nFileSize, 1048576u);
    // The byte field keeps only the low eight bits, 300 - 256 = 44, so the full disk number has to
    // be read from nDriveNo.
    EXPECT_EQ(r[1].byDriveNo, static_cast<uint8_t>(300));
    EXPECT_EQ(r[1].nDriveNo, 300u);
    EXPECT_EQ(r[1].byVideoStream, 2);
    EXPECT_EQ(r[1].byPartition, 2);
    EXPECT_STREQ(r[1].szFilePath, "/mnt/sd/2016-03-05/001/dav/07/1.dav");
    EXPECT_EQ(r[1].nFalgCount, 3);
    // Flag names are case-sensitive: "marked" reads as 0, yet it keeps its place and is counted.
    // Unknown event names behave the same way.
    EXPECT_EQ(r[1].emFalgLists[0], 2);
    EXPECT_EQ(r[1].emFalgLists[1], 0);
    EXPECT_EQ(r[1].emFalgLists[2], 14);
    EXPECT_EQ(r[1].nEventCount, 2);
    EXPECT_NE(r[1].nEventLists[0], 0);
    EXPECT_EQ(r[1].nEventLists[1], 0);

    // "found" beyond the entries never reports more records than decoded.
    CReqSearch more;
    more.m_requestKind = MEDIA_SEARCH_FILE;
    ASSERT_EQ(more.Deserialize(("{\"params\": {\"found\": 9, \"infos\": [" + fileEntry(0) + "]}}").c_str(), 0), 1);
    EXPECT_EQ(more.m_recordCount, 1);

    CReqSearch ended;
    ended.m_requestKind = MEDIA_SEARCH_FILE;
    // A "found" of 0 means the search has run out: the reply is accepted, no buffer is made and
    // m_searchEnded tells the caller to stop. An empty list without "found", as below, is not
    // accepted.
    EXPECT_EQ(ended.Deserialize("{\"params\": {\"found\": 0}}", 0), 1);
    EXPECT_TRUE(ended.m_searchEnded);
    EXPECT_EQ(ended.m_records, nullptr);

    CReqSearch empty;
    empty.m_requestKind = MEDIA_SEARCH_FILE;
    EXPECT_EQ(empty.Deserialize("{\"params\": {\"infos\": []}}", 0), 0);

    CReqSearch plain;
    plain.m_requestKind = MEDIA_SEARCH_FILE;
    // Without "infos" the reply is a plain one, reported as type 0. A refusal still returns 1, so
    // the caller has to look at m_errorCode to learn the outcome.
    EXPECT_EQ(plain.Deserialize("{\"result\": true, \"params\": {\"this\": 42}}", 0), 1);
    EXPECT_EQ(plain.GetRespondTpye(), 0);
    EXPECT_EQ(plain.m_thisId, 42);
    EXPECT_EQ(plain.m_errorCode, 0);
    EXPECT_EQ(plain.Deserialize("{\"result\": false, \"error\": {\"code\": 286261251}}", 0), 1);
    EXPECT_EQ(plain.m_errorCode, static_cast<int>(0x80000096u));
    EXPECT_EQ(plain.Deserialize("{\"params\": null}", 0), 1);
    EXPECT_EQ(plain.m_errorCode, static_cast<int>(0x80000015u));

    CReqSearch bad;
    bad.m_requestKind = MEDIA_SEARCH_FILE;
    EXPECT_EQ(bad.Deserialize("{broken", 0), 0);
    EXPECT_EQ(bad.m_errorCode, static_cast<int>(0x80000015u));
    EXPECT_EQ(bad.Deserialize(nullptr, 0), 0);
}

TEST(MediaFileFind, SummaryAndWrongTypes)
{
    std::string summaries;
    for (int i = 0; i < 40; ++i) {
        // Forty entries exceed the 32 slots, and the first value is long enough to overflow its
        // text field.
        summaries += std::string(i ? ", " : "") + "{\"Key\": \"K" + std::to_string(i) + "\", \"Value\": {\"Text\": \"" +
                     std::string(i == 0 ? 900 : 3, 'v') + "\"}}";
    }
    const std::string reply = "{\"params\": {\"found\": 2, \"infos\": [{\"Channel\": \"3\", \"Length\": -5, \"StartTime\": 7, "
                              "\"FilePath\": 12, \"Flags\": \"Marked\", \"Synopsis\": {\"SnapPicPath\": \"/s.jpg\", "
                              "\"MaxTime\": 9}, \"SummaryNew\": [" +
                              summaries + "]}, null]}}";
    CReqSearch search;
    search.m_requestKind = MEDIA_SEARCH_FILE;
    ASSERT_EQ(search.Deserialize(reply.c_str(), 0), 1);
    const auto* r = reinterpret_cast<const NET_OUT_MEDIA_QUERY_FILE*>(search.m_records);
    // Values of the wrong type are not converted: the text "3" gives channel 0, and a negative
    // length gives size 0 rather than a huge unsigned number.
    EXPECT_EQ(r[0].nChannelID, 0);
    EXPECT_EQ(r[0].nFileSize, 0u);
    EXPECT_EQ(r[0].stuStartTime.dwYear, 0u);
    EXPECT_STREQ(r[0].szFilePath, "");
    EXPECT_EQ(r[0].nFalgCount, 0);
    EXPECT_STREQ(r[0].szSynopsisPicPath, "/s.jpg");
    EXPECT_EQ(r[0].nSynopsisMaxTime, 9u);
    EXPECT_EQ(r[0].nFileSummaryNum, 32);
    EXPECT_STREQ(r[0].stFileSummaryInfo[31].szKey, "K31");
    // A summary value that is an object is stored as its JSON text, closing newline included. The
    // long first one is cut to 767 characters plus the terminator.
    EXPECT_STREQ(r[0].stFileSummaryInfo[1].szValue, "{ \"Text\" : \"vvv\" }\n");
    EXPECT_EQ(std::strlen(r[0].stFileSummaryInfo[0].szValue), 767u);
    EXPECT_EQ(r[1].dwSize, 29024u);  // a null entry gives an empty record
}

TEST(MediaFileFind, SizeAwareCopyOfFileRecords)
{
    auto src = zeroed<NET_OUT_MEDIA_QUERY_FILE>();
    src->dwSize = sizeof(*src);
    src->nChannelID = 5;
    std::memset(src->szFilePath, 'p', sizeof(src->szFilePath));  // no terminator
    src->nEventCount = 3;
    src->nDriveNo = 8;
    // A caller's older, shorter version: 1000 bytes in a larger buffer.
    std::vector<uint8_t> buffer(sizeof(NET_OUT_MEDIA_QUERY_FILE), 0xEE);
    auto* dst = reinterpret_cast<NET_OUT_MEDIA_QUERY_FILE*>(buffer.data());
    // The destination's dwSize tells the copy how many bytes the caller has, so it must be set
    // beforehand. It is kept as it was, not replaced by the source's size.
    dst->dwSize = 1000;
    CReqSearch::InterfaceParamConvert(src.get(), dst);
    EXPECT_EQ(dst->dwSize, 1000u);
    EXPECT_EQ(dst->nChannelID, 5);
    EXPECT_EQ(std::strlen(dst->szFilePath), 259u);
    EXPECT_EQ(buffer[offsetof(NET_OUT_MEDIA_QUERY_FILE, nEventLists)], 0xEE);  // events and later untouched
    for (size_t i = 1000; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xEE) << i;
    }

    // Card condition only when both sides reach it.
    auto in = zeroed<NET_IN_MEDIA_QUERY_FILE>();
    in->dwSize = sizeof(*in);
    in->nChannelID = 2;
    in->stuCardInfo.dwSize = sizeof(NET_RECORD_CARD_INFO);
    std::strcpy(in->stuCardInfo.szCardNo, "42");
    auto out = zeroed<NET_IN_MEDIA_QUERY_FILE>();
    out->dwSize = sizeof(*out);
    out->stuCardInfo.dwSize = sizeof(NET_RECORD_CARD_INFO);
    CReqSearch::InterfaceParamConvert(in.get(), out.get());
    EXPECT_EQ(out->nChannelID, 2);
    EXPECT_STREQ(out->stuCardInfo.szCardNo, "42");
    auto shortOut = zeroed<NET_IN_MEDIA_QUERY_FILE>();
    // 1620 bytes reach the channel but not the card condition, so the card number must stay empty.
    shortOut->dwSize = 1620;
    shortOut->stuCardInfo.dwSize = sizeof(NET_RECORD_CARD_INFO);
    CReqSearch::InterfaceParamConvert(in.get(), shortOut.get());
    EXPECT_EQ(shortOut->nChannelID, 2);
    EXPECT_STREQ(shortOut->stuCardInfo.szCardNo, "");
    // A dwSize of 12 reaches the running size of the directory pointer, but the
    // pointer itself ends at 16: nothing is written past the 12 bytes.
    std::vector<uint8_t> tiny(sizeof(NET_IN_MEDIA_QUERY_FILE), 0xCC);
    reinterpret_cast<NET_IN_MEDIA_QUERY_FILE*>(tiny.data())->dwSize = 12;
    CReqSearch::InterfaceParamConvert(in.get(), reinterpret_cast<NET_IN_MEDIA_QUERY_FILE*>(tiny.data()));
    // Bytes 0 to 3 hold the dwSize itself, so the check starts behind them.
    for (size_t i = 4; i < tiny.size(); ++i) {
        ASSERT_EQ(tiny[i], 0xCC) << i;
    }
    CReqSearch::InterfaceParamConvert(static_cast<const NET_IN_MEDIA_QUERY_FILE*>(nullptr), out.get());
}

TEST(MediaFileFind, SynopsisAndDurationRecords)
{
    const std::string synopsis =
        "{\"result\": true, \"params\": {\"infos\": [{\"Channel\": 2, \"FilePath\": \"/s.dav\", \"Length\": 10, \"Repeat\": 1, "
        "\"StartTime\": \"2020-01-01 00:00:00\", \"Synopsis\": {\"MaxTime\": 30, \"SnapPicPath\": \"/snap.jpg\"}, "
        "\"SummaryNew\": [{\"Key\": \"videosynopsistask\", \"Value\": {\"RecNo\": 5, \"CurrentState\": \"Done\", "
        "\"VideoSynopsisAnalyseRule\": {\"OutputType\": [\"VideoSummary\", \"synopsisvideo\", null]}}}, "
        "{\"Key\": \"Other\", \"Value\": {\"RecNo\": 6}}, {\"Key\": \"VideoSynopsisTask\"}]}, null]}}";
    CReqSearch s;
    s.m_requestKind = MEDIA_SEARCH_SYNOPSIS;
    ASSERT_EQ(s.Deserialize(synopsis.c_str(), 0), 1);
    EXPECT_EQ(s.GetRespondTpye(), 1);
    // Without "found" the count is the number of entries, the null one included.
    EXPECT_EQ(s.m_recordCount, 2);
    EXPECT_EQ(s.m_resultFlag, 1);
    const auto* r = reinterpret_cast<const MEDIAFILE_SYNOPSIS_INFO*>(s.m_records);
    EXPECT_EQ(r[0].dwSize, 2088u);
    EXPECT_STREQ(r[0].szFilePath, "/s.dav");
    // The key is matched without regard to case. "Other" is passed over, and the last entry has
    // the right key but no value, so one task remains.
    EXPECT_EQ(r[0].nTaskCount, 1);
    EXPECT_EQ(r[0].stuTasks[0].nRecNo, 5u);
    // Each known output type sets its own bit, which gives 1 + 2 = 3; the null adds nothing.
    EXPECT_EQ(r[0].stuTasks[0].dwOutputType, 3u);
    EXPECT_STREQ(r[0].stuTasks[0].szCurrentState, "Done");
    EXPECT_EQ(r[0].nMaxTime, 30u);
    EXPECT_EQ(r[1].dwSize, 0u);  // a null entry is skipped

    NET_SYNOPSIS_TASK_INFO tasks[2] = {};
    int count = -1;
    // The count is purely an output: a null list must replace the -1 with 0.
    CReqSearch::ParseSummaryNew(Value(), "VideoSynopsisTask", tasks, 2, count);
    EXPECT_EQ(count, 0);

    CReqSearch d;
    d.m_requestKind = MEDIA_SEARCH_DURATION;
    ASSERT_EQ(d.Deserialize("{\"params\": {\"infos\": [{\"FilePath\": \"/a.mp4\", \"Duration\": 61}]}}", 0), 1);
    const auto* x = reinterpret_cast<const MEDIAFILE_DURATION_INFO*>(d.m_records);
    EXPECT_EQ(x[0].dwSize, 8u);
    EXPECT_EQ(x[0].nDuration, 61u);
    CReqSearch plain;
    plain.m_requestKind = MEDIA_SEARCH_DURATION;
    ASSERT_EQ(plain.Deserialize("{\"result\": false}", 0), 1);
    EXPECT_EQ(plain.GetRespondTpye(), 0);
    CReqSearch unknown;
    unknown.m_requestKind = 0x50009;
    EXPECT_EQ(unknown.Deserialize("{}", 0), 0);
}

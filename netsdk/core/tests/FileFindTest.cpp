// Media file find through CLIENT_FindFileEx / CLIENT_FindNextFileEx /
// CLIENT_FindCloseEx against the demo device's file finder: batches to the
// end, a too-small array refused before the device's cursor moves, close of
// unknown handles, and the finder objects the device is left with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/core/FileOPerate.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

class FileFindTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
        auto o = account();
        o.channelCount = 1;
        const std::string clip = talvo::test::mediaFixture(
            "core-find-10.h264",
            "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 10 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
        for (int i = 0; i < 11; ++i) o.recordings.push_back({clip, 160, 120, 25});
        startAndLogin(o);
    }
    LLONG find()
    {
        NET_IN_MEDIA_QUERY_FILE c{};
        c.dwSize = sizeof c;
        c.nMediaType = 2;
        c.stuStartTime = {2026, 3, 14, 0, 0, 0};
        c.stuEndTime = {2026, 3, 15, 0, 0, 0};
        return CLIENT_FindFileEx(m_login, 4, &c, nullptr, 2000);
    }
    static std::vector<NET_OUT_MEDIA_QUERY_FILE> array(std::size_t n)
    {
        std::vector<NET_OUT_MEDIA_QUERY_FILE> a(n);
        for (auto& e : a) e.dwSize = sizeof e;
        return a;
    }
};

}  // namespace

TEST_F(FileFindTest, BatchesToTheEnd)
{
    LLONG h = find();
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_rec->liveObjects(), 1) << "the finder exists on the device";
    auto a = array(4);
    std::vector<uint32_t> clusters;
    int batches = 0;
    for (;;) {
        int n = CLIENT_FindNextFileEx(h, 4, a.data(), static_cast<int32_t>(a.size() * sizeof a[0]), nullptr, 2000);
        ASSERT_GE(n, 0) << std::hex << CLIENT_GetLastError();
        if (n == 0) break;
        ++batches;
        for (int i = 0; i < n; ++i) {
            clusters.push_back(a[static_cast<std::size_t>(i)].nCluster);
            EXPECT_EQ(a[static_cast<std::size_t>(i)].byFileType, 2);
        }
        ASSERT_LT(batches, 10);
    }
    EXPECT_EQ(batches, 3) << "4 + 4 + 3 files";
    ASSERT_EQ(clusters.size(), 11u);
    for (std::size_t i = 0; i < clusters.size(); ++i) EXPECT_EQ(clusters[i], i + 1);
    EXPECT_EQ(CLIENT_FindCloseEx(h), 1);
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; })) << "close destroys the finder";
    const uint32_t before = CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_FindCloseEx(h), 1) << "closing an unknown handle answers 1 and sends nothing";
    EXPECT_EQ(CLIENT_GetLastError(), before) << "nor records anything";
    EXPECT_EQ(CLIENT_FindNextFileEx(h, 4, a.data(), static_cast<int32_t>(a.size() * sizeof a[0]), nullptr, 2000), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
}

TEST_F(FileFindTest, ATooSmallArrayLosesNoBatch)
{
    LLONG h = find();
    ASSERT_NE(h, 0);
    auto a = array(2);
    EXPECT_EQ(CLIENT_FindNextFileEx(h, 4, a.data(), static_cast<int32_t>(a.size() * sizeof a[0]), nullptr, 2000), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INSUFFICIENT_BUFFER);
    // The device's cursor did not move: the next batch starts at the first file.
    auto b = array(4);
    ASSERT_EQ(CLIENT_FindNextFileEx(h, 4, b.data(), static_cast<int32_t>(b.size() * sizeof b[0]), nullptr, 2000), 4);
    EXPECT_EQ(b[0].nCluster, 1u);
    // Arguments refused before the handle is looked at.
    EXPECT_EQ(CLIENT_FindNextFileEx(h, 0, b.data(), 100, nullptr, 2000), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_FindCloseEx(h), 1);
}

// An array whose first element declares a size of 1 to 3: only the elements
// whose 4-byte size field lies inside the array count, so four elements of
// 1 byte do not fit in 6 bytes, nor three of 3 in 9 (the last one's size was
// read past the array's end).
TEST_F(FileFindTest, ElementsCountOnlyWithTheirSizeFieldInsideTheArray)
{
    LLONG h = find();
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    struct Row {
        uint32_t stride;
        int bytes;
        int count;
    };
    for (Row row : {Row{1, 6, 4}, Row{3, 9, 3}}) {
        testrecord::GuardedRecord array(static_cast<size_t>(row.bytes), 1);
        ASSERT_TRUE(array.ok());
        array.put<uint32_t>(0, row.stride);
        EXPECT_EQ(CLIENT_FindNextFileEx(h, row.count, array.as<void>(), row.bytes, nullptr, 2000), -1) << row.stride;
        EXPECT_EQ(CLIENT_GetLastError(), NET_INSUFFICIENT_BUFFER) << row.stride;
    }
    // The device's cursor did not move.
    auto b = array(4);
    ASSERT_EQ(CLIENT_FindNextFileEx(h, 4, b.data(), static_cast<int32_t>(b.size() * sizeof b[0]), nullptr, 2000), 4);
    EXPECT_EQ(b[0].nCluster, 1u);
    EXPECT_EQ(CLIENT_FindCloseEx(h), 1);
}

// A device that no longer answers (as after a connection lost in the middle
// of an answer, when the method list is asked again): the method probe and
// the batch together keep the caller about its wait, not twice it.
TEST_F(FileFindTest, AnUnansweredBatchTakesOneWaitWithItsMethodProbe)
{
    LLONG h = find();
    ASSERT_NE(h, 0) << std::hex << CLIENT_GetLastError();
    auto silent = [](DemoDevice&, DemoDevice::ConnId, const std::string&, const talvo::demo::JsonRequest&) {
        return std::string();
    };
    for (const char* m : {"system.listMethod", "mediaFileFind.listMethod", "mediaFileFind.findNextFile",
                          "mediaFileFind.findNextFiles"})
        m_dev->setJsonMethod(m, silent);
    constexpr int kWaitMs = 1000;
    auto a = array(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CLIENT_FindNextFileEx(h, 4, a.data(), static_cast<int32_t>(a.size() * sizeof a[0]), nullptr, kWaitMs),
              -1);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR) << std::hex << CLIENT_GetLastError();
    // Each wait alone is the whole time: two in a row take at least twice it.
    EXPECT_LT(took, kWaitMs * 3 / 2) << "milliseconds for one call";
    int probes = 0;
    for (const auto& r : m_dev->jsonRequests()) probes += r.method == "mediaFileFind.listMethod" ? 1 : 0;
    EXPECT_GE(probes, 1) << "the method list was asked within the call";
    EXPECT_EQ(CLIENT_FindCloseEx(h), 1);
}

TEST_F(FileFindTest, RefusedTypesLeaveNoFinderBehind)
{
    NET_IN_MEDIA_QUERY_FILE c{};
    c.dwSize = sizeof c;
    for (int type : {1, 2, 9}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CLIENT_FindFileEx(m_login, type, &c, nullptr, 2000), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    }
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; }));
    EXPECT_EQ(CLIENT_FindFileEx(m_login, 4, nullptr, nullptr, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

namespace {

// Searches of every kind against a device whose finder answers as a test
// sets it.
class FileFindAnswerTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        auto o = account();
        o.channelCount = 1;
        startAndLogin(o);
    }
    // Answers every request of `method` with "result" and "params".
    void answer(const char* method, bool result, const std::string& params)
    {
        m_dev->setJsonMethod(method, [result, params](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                      const talvo::demo::JsonRequest& r) {
            return DemoDevice::jsonResult(r, params, result);
        });
    }
    LLONG trafficSearch()
    {
        tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX c{};
        c.dwSize = sizeof c;
        return CLIENT_FindFileEx(m_login, 5, &c, nullptr, 2000);
    }
    LLONG faceSearch()
    {
        __MEDIAFILE_FACE_DETECTION_PARAM c{};
        c.dwSize = sizeof c;
        c.emPicType = 2;
        return CLIENT_FindFileEx(m_login, 6, &c, nullptr, 2000);
    }
    template <typename T>
    int next(LLONG h, std::vector<T>& a)
    {
        for (auto& e : a) e.dwSize = sizeof e;
        return CLIENT_FindNextFileEx(h, static_cast<int>(a.size()), a.data(), static_cast<int32_t>(a.size() * sizeof(T)),
                                     nullptr, 2000);
    }
};

std::string carEntry(int i)
{
    return "{\"Channel\": 1, \"FilePath\": \"/pic/" + std::to_string(i) +
           ".jpg\", \"Summary\": {\"TrafficCar\": {\"PlateNumber\": \"P" + std::to_string(i) + "\"}}}";
}

}  // namespace

// A search's answer without "result": true: a failure for the searches that
// read the answer's own "result", none for the face searches, whose flag is
// "params"."result".
TEST_F(FileFindAnswerTest, AnAnswerToTheSearchIsJudgedByItsKind)
{
    answer("mediaFileFind.findFile", false, "null");
    EXPECT_EQ(trafficSearch(), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR) << std::hex << CLIENT_GetLastError();
    answer("mediaFileFind.findFile", true, "null");
    const LLONG face = faceSearch();
    EXPECT_NE(face, 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_FindCloseEx(face), 1);
}

// A traffic-car or face search's batch of no records fails with "no data";
// a traffic-car list whose entries are not as many as its count carries no
// records and no error.
TEST_F(FileFindAnswerTest, BatchesOfNoRecords)
{
    answer("mediaFileFind.findFile", true, "null");
    const LLONG traffic = trafficSearch();
    ASSERT_NE(traffic, 0) << std::hex << CLIENT_GetLastError();
    std::vector<tagMEDIAFILE_TRAFFICCAR_INFO_EX> cars(4);
    answer("mediaFileFind.findNextFile", true, "{\"found\": 0, \"infos\": []}");
    EXPECT_EQ(next(traffic, cars), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_GET_DATA_FAILED) << std::hex << CLIENT_GetLastError();
    answer("mediaFileFind.findNextFile", true,
           "{\"found\": 3, \"infos\": [" + carEntry(0) + ", " + carEntry(1) + ", " + carEntry(2) + ", " + carEntry(3) +
               "]}");
    EXPECT_EQ(next(traffic, cars), 0);
    answer("mediaFileFind.findNextFile", true,
           "{\"found\": 2, \"infos\": [" + carEntry(0) + ", " + carEntry(1) + "]}");
    ASSERT_EQ(next(traffic, cars), 2);
    EXPECT_STREQ(cars[1].stuInfo.szPlateNumber, "P1");
    EXPECT_EQ(CLIENT_FindCloseEx(traffic), 1);

    const LLONG face = faceSearch();
    ASSERT_NE(face, 0) << std::hex << CLIENT_GetLastError();
    std::vector<__MEDIAFILE_FACE_DETECTION_INFO> faces(2);
    answer("mediaFileFind.findNextFile", true, "{\"found\": 0, \"infos\": []}");
    EXPECT_EQ(next(face, faces), -1);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_GET_DATA_FAILED) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(CLIENT_FindCloseEx(face), 1);
}

TEST(FileFindConversionTest, RecordKindsAndClipping)
{
    NET_OUT_MEDIA_QUERY_FILE f{};
    f.dwSize = sizeof f;
    f.byFileType = 2;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 0);
    f.nEventCount = 2;
    f.nEventLists[0] = 285;
    f.nEventLists[1] = 284;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 1);
    f.nEventLists[0] = 284;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 2);
    f.nEventLists[0] = f.nEventLists[1] = 7;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 5);
    f.nFalgCount = 1;
    f.emFalgLists[0] = 14;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 3);
    f.byFileType = 1;
    EXPECT_EQ(CFileOPerate::GetRecordType(&f), 4);

    NET_OUT_MEDIA_QUERY_FILE v{};
    v.byFileType = 2;
    v.nFileSize = 10 * 1024 + 5;
    v.stuStartTime = {2026, 3, 14, 9, 0, 0};
    v.stuEndTime = {2026, 3, 14, 10, 0, 0};
    v.byVideoStream = 1;
    NET_RECORDFILE_INFO r{};
    const NET_TIME qs = {2026, 3, 14, 9, 30, 0}, qe = {2026, 3, 14, 12, 0, 0};
    ASSERT_TRUE(CFileOPerate::MediaFileToRecordInfo(&v, &r, qs, qe, true, 0));
    EXPECT_EQ(r.fileSizeKB, 10u);
    EXPECT_EQ(r.startTime.dwMinute, 30u) << "clipped to the query start";
    EXPECT_EQ(r.reserved, 0);
    // A file that ends exactly at the query start becomes empty when clipped.
    const NET_TIME at10 = {2026, 3, 14, 10, 0, 0};
    EXPECT_FALSE(CFileOPerate::MediaFileToRecordInfo(&v, &r, at10, qe, true, 0));
    EXPECT_TRUE(CFileOPerate::MediaFileToRecordInfo(&v, &r, at10, qe, false, 0));
    EXPECT_FALSE(CFileOPerate::MediaFileToRecordInfo(&v, &r, qs, qe, false, 3)) << "kind filter: alarm only";
}

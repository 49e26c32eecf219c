// Motion search over motion information blocks made here: segments in a time
// window, with and without a region, the packed report, the end of input,
// refused blocks, and the bounds kept on short rows, partial records and
// segments that span blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "play/core/SFUtils.h"
#include "play/media/graph/MotionDetect.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Play;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kHeader = 10;

struct Layout {
    unsigned rows = 18, bitsPerRow = 32, factor = 1, columns = 22;
    unsigned gridBytes() const { return rows * bitsPerRow * factor / 8; }
    unsigned recordSize() const { return 8 + gridBytes(); }
};

struct Rec {
    uint32_t time;
    uint16_t ms;
    signed char state;
    std::vector<std::pair<unsigned, unsigned>> cells;  // (row, column) with motion
};

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

Bytes block(const Layout& l, const std::vector<Rec>& records)
{
    Bytes b(kHeader, 0);
    b[0] = kHeader;
    b[1] = static_cast<unsigned char>(l.rows);
    b[2] = static_cast<unsigned char>(l.bitsPerRow);
    b[8] = static_cast<unsigned char>(l.factor);
    b[9] = static_cast<unsigned char>(l.columns);
    b[3] = 0x5A;  // the rest of the header travels unchanged
    for (const Rec& r : records) {
        const size_t at = b.size();
        b.resize(at + l.recordSize(), 0);
        put32(b, at, r.time);
        b[at + 4] = static_cast<unsigned char>(r.ms);
        b[at + 5] = static_cast<unsigned char>(r.ms >> 8);
        b[at + 6] = static_cast<unsigned char>(r.state);
        for (auto [row, column] : r.cells) {
            const size_t word = at + 8 + row * l.bitsPerRow / 8;
            uint32_t v = 0;
            std::memcpy(&v, &b[word], 4);
            v |= 1u << (31 - (column + kMotionColumnShift));
            put32(b, word, v);
        }
    }
    return b;
}

struct Reports : ISFFileFrameInfoListener {
    struct One {
        long long start, end;
        int startMs, endMs;
        Bytes data;
    };
    std::vector<One> got;
    int OnFileInfoFrame(__FILE_INFO_FRAME* f) override
    {
        EXPECT_EQ(f->nType, kFileInfoMotion);
        auto secs = [](const __DATETIME_INFO* t) {
            return CDateTime::ToSecond(t->year, t->month, t->day, t->hour, t->minute, t->second);
        };
        got.push_back({secs(f->pStartTime), secs(f->pEndTime), f->pStartTime->millisecond, f->pEndTime->millisecond,
                       Bytes(f->pData, f->pData + f->nDataLength)});
        return 0;
    }
};

__DATETIME_INFO at(long long seconds)
{
    const CDateTime t(static_cast<unsigned>(seconds));
    return {t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(), 0};
}

constexpr uint32_t kStart = 1700000000;  // the window: 100 s from here
constexpr uint32_t kEnd = kStart + 100;

struct Search {
    talvo::test::ScopedTimeZone utc{"UTC"};
    __FILE_INFO_FRAME_SEARCH condition{};
    Reports reports;
    CMotionDetect detect;
    Search()
    {
        condition.nSearchType = 1;
        condition.stStartTime = at(kStart);
        condition.stEndTime = at(kEnd);
        detect.SetFileFrameInfoCallback(&reports, nullptr);
        detect.SetSearchCondition(&condition);
    }
    void region(int64_t l, int64_t t, int64_t r, int64_t b)
    {
        condition.nRegionLeft = l;
        condition.nRegionTop = t;
        condition.nRegionRight = r;
        condition.nRegionBottom = b;
        condition.nSpaceRight = 22;  // one unit per cell
        condition.nSpaceBottom = 18;
    }
};

}  // namespace

// A record with state 0 opens a segment, the next negative one closes it: one
// container frame with the header and both records.
TEST(MotionDetect, SegmentReportedAsOneContainerFrame)
{
    Search s;
    const Layout l;
    Bytes b = block(l, {{kStart + 1, 250, 0, {}}, {kStart + 3, 500, -1, {}}});
    ASSERT_TRUE(s.detect.InputData(b.data(), unsigned(b.size())));
    ASSERT_EQ(s.reports.got.size(), 1u);
    const auto& r = s.reports.got[0];
    EXPECT_EQ(r.start, kStart + 1);
    EXPECT_EQ(r.startMs, 250);
    EXPECT_EQ(r.end, kStart + 3);
    EXPECT_EQ(r.endMs, 500);
    const uint32_t total = 24 + kHeader + 2 * l.recordSize() + 8;
    ASSERT_EQ(r.data.size(), total);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 4), "QXAV");
    EXPECT_EQ(r.data[4], 0x55);
    EXPECT_EQ(r.data[5], 0x81);
    uint32_t length = 0;
    std::memcpy(&length, &r.data[12], 4);
    EXPECT_EQ(length, total);
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i) sum += r.data[size_t(i)];
    EXPECT_EQ(r.data[23], sum & 0xFF);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), r.data.begin() + 24));  // header and records as given
    EXPECT_EQ(std::string(r.data.end() - 8, r.data.end() - 4), "qxav");
    std::memcpy(&length, &r.data[total - 4], 4);
    EXPECT_EQ(length, total);
}

// Before the window a record is passed over; once open, a segment runs past
// the window's end until a negative state closes it.
TEST(MotionDetect, TimeWindowOpensOnlyInsideButClosesOutside)
{
    Search s;
    const Layout l;
    Bytes b = block(l, {{kStart - 5, 0, 0, {}}, {kStart + 10, 0, 0, {}}, {kEnd + 10, 0, 0, {}}, {kEnd + 20, 0, -1, {}}});
    ASSERT_TRUE(s.detect.InputData(b.data(), unsigned(b.size())));
    ASSERT_EQ(s.reports.got.size(), 1u);
    EXPECT_EQ(s.reports.got[0].start, kStart + 10);
    EXPECT_EQ(s.reports.got[0].end, kEnd + 20);
    EXPECT_EQ(s.reports.got[0].data.size(), 24 + kHeader + 3 * l.recordSize() + 8);
}

// With a region, motion outside it opens nothing; motion inside does.
TEST(MotionDetect, RegionSearchLooksOnlyInsideTheRegion)
{
    Search s;
    s.region(0, 0, 5, 3);  // columns 0 to 4, rows 0 to 2
    const Layout l;
    Bytes outside = block(l, {{kStart + 1, 0, 0, {{0, 10}, {5, 2}}}, {kStart + 2, 0, -1, {}}});
    ASSERT_TRUE(s.detect.InputData(outside.data(), unsigned(outside.size())));
    EXPECT_TRUE(s.reports.got.empty());
    Bytes inside = block(l, {{kStart + 3, 0, 0, {{2, 4}}}, {kStart + 4, 0, -1, {}}});
    ASSERT_TRUE(s.detect.InputData(inside.data(), unsigned(inside.size())));
    ASSERT_EQ(s.reports.got.size(), 1u);
    EXPECT_EQ(s.reports.got[0].start, kStart + 3);
    EXPECT_EQ(s.reports.got[0].end, kStart + 4);
}

// The end of input closes an open segment at the window's end when that comes
// first, and hands on the records themselves.
TEST(MotionDetect, InputEndClosesAtTheWindowEnd)
{
    Search s;
    const Layout l;
    Bytes b = block(l, {{kStart + 50, 0, 0, {}}});
    ASSERT_TRUE(s.detect.InputData(b.data(), unsigned(b.size())));
    EXPECT_TRUE(s.reports.got.empty());
    __DATETIME_INFO later = at(kEnd + 3600);
    ASSERT_TRUE(s.detect.InputEnd(&later));
    ASSERT_EQ(s.reports.got.size(), 1u);
    EXPECT_EQ(s.reports.got[0].end, kEnd);
    EXPECT_EQ(s.reports.got[0].data, Bytes(b.begin() + kHeader, b.end()));
    ASSERT_TRUE(s.detect.InputEnd(&later));  // nothing open: nothing more
    EXPECT_EQ(s.reports.got.size(), 1u);
}

TEST(MotionDetect, BlocksWithoutAHeaderAndOneRecordAreRefused)
{
    Search s;
    const Layout l;
    Bytes b = block(l, {{kStart + 1, 0, 0, {}}});
    EXPECT_FALSE(s.detect.InputData(nullptr, 100));
    EXPECT_FALSE(s.detect.InputData(b.data(), 0));
    EXPECT_FALSE(s.detect.InputData(b.data(), kHeader + 7));
    EXPECT_FALSE(s.detect.InputData(b.data(), kHeader));  // the header length is not below the length
    Bytes shortHeader = b;
    shortHeader[0] = 6;  // cannot hold the grid's description
    EXPECT_FALSE(s.detect.InputData(shortHeader.data(), unsigned(shortHeader.size())));
    __DATETIME_INFO end = at(kEnd);
    s.detect.InputEnd(&end);
    EXPECT_TRUE(s.reports.got.empty());  // nothing was opened by the refused blocks
}

// Rows of 8 bits cannot hold the columns the region test reads (they start at
// bit 10): nothing is found and nothing past the record is read. A partial
// last record is not examined.
TEST(MotionDetect, ShortRowsAndPartialRecordsStayInBounds)
{
    Search s;
    s.region(0, 0, 22, 1);
    Layout l;
    l.rows = 1;
    l.bitsPerRow = 8;
    Bytes b = block(l, {{kStart + 1, 0, 0, {}}});
    b.back() = 0xFF;  // every cell the row holds
    ASSERT_TRUE(s.detect.InputData(b.data(), unsigned(b.size())));
    EXPECT_TRUE(s.reports.got.empty());

    Search plain;
    const Layout full;
    Bytes two = block(full, {{kStart + 1, 0, 0, {}}, {kStart + 2, 0, -1, {}}});
    ASSERT_TRUE(plain.detect.InputData(two.data(), unsigned(two.size() - 1)));  // the closing record cut short
    EXPECT_TRUE(plain.reports.got.empty());
}

// A segment spanning two blocks keeps the first block's records after that
// block is gone.
TEST(MotionDetect, SegmentKeepsItsRecordsAcrossBlocks)
{
    Search s;
    const Layout l;
    Bytes first = block(l, {{kStart + 1, 0, 0, {{1, 1}}}});
    const Bytes firstRecord(first.begin() + kHeader, first.end());
    ASSERT_TRUE(s.detect.InputData(first.data(), unsigned(first.size())));
    std::fill(first.begin(), first.end(), 0xEE);
    first.clear();
    first.shrink_to_fit();
    Bytes second = block(l, {{kStart + 2, 0, -1, {}}});
    ASSERT_TRUE(s.detect.InputData(second.data(), unsigned(second.size())));
    ASSERT_EQ(s.reports.got.size(), 1u);
    const Bytes& frame = s.reports.got[0].data;
    ASSERT_EQ(frame.size(), 24 + kHeader + 2 * l.recordSize() + 8);
    EXPECT_TRUE(std::equal(firstRecord.begin(), firstRecord.end(), frame.begin() + 24 + kHeader));
}

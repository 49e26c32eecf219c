/*
 * Checks the stream parser's public functions from the caller's side. The SPApi tests cover
 * handles, the size of the parser table, parameters and destroying a parser during a call. The
 * SPDetect tests feed parsers made without a forced type, apart from one loop over forced types,
 * and check when a format is recognised and that no earlier bytes are lost. The SPIvs tests build
 * records byte by byte and compare what the callback receives. Expected frames can be computed
 * again because payloads come from pattern with the frame's index as seed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "media/streamparser/tests/QXAVBuilder.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

// Sequence numbers start at 1 and every fifth frame, from the first on, has kind 0xFD. The payload
// depends on the index, so a test can tell which frame a body belongs to.
Bytes qxavStream(int frames, size_t payload)
{
    Bytes s;
    for (int i = 0; i < frames; ++i) {
        QXAVFrame f;
        f.kind = i % 5 == 0 ? 0xFD : 0xFC;
        f.seq = static_cast<uint32_t>(i + 1);
        f.ext = {0x80, 1, 40, 30, 0x81, 0, 8, 25};
        f.payload = pattern(payload, static_cast<unsigned>(i));
        append(s, f.build());
    }
    return s;
}

}  // namespace

// Covers handles that are live, destroyed, out of range, null and negative. A refused handle must
// give an error code and not a crash.
TEST(SPApi, HandlesAndKinds)
{
    SP_HANDLE h = SP_CreateStreamParser(0);
    ASSERT_NE(h, nullptr);
    SP_FRAME_INFO f;
    EXPECT_EQ(SP_GetOneFrame(h, &f), SP_ERR_NO_FRAME);
    SP_INDEX_INFO idx{};
    // The handle is live here, but a stream parser is not accepted by the by-index call.
    EXPECT_EQ(SP_GetFrameByIndex(h, &idx, &f), SP_ERR_HANDLE);
    EXPECT_EQ(SP_ClearBuffer(h), 0);
    EXPECT_EQ(SP_Destroy(h), 0);
    // The same value is used after its destruction on purpose: both calls must notice that the
    // slot is empty.
    EXPECT_EQ(SP_Destroy(h), SP_ERR_HANDLE);
    EXPECT_EQ(SP_ParseData(h, nullptr, 0), SP_ERR_HANDLE);
    EXPECT_EQ(SP_GetOneFrame(reinterpret_cast<SP_HANDLE>(1024), &f), SP_ERR_HANDLE);
    EXPECT_EQ(SP_GetOneFrame(nullptr, &f), SP_ERR_HANDLE);
    EXPECT_EQ(SP_Destroy(reinterpret_cast<SP_HANDLE>(-5)), SP_ERR_HANDLE);
}

// Creates parsers until one is refused, then checks that the freed slots can be used again.
TEST(SPApi, FullTableRefusesTheNextParser)
{
    std::vector<SP_HANDLE> handles;
    for (;;) {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        if (h == nullptr) {
            break;
        }
        handles.push_back(h);
        // Ends the loop if the table has no limit, which would otherwise run until memory is gone.
        ASSERT_LE(handles.size(), 1023u);
    }
    // Other tests of this process may hold none: the whole table is ours.
    EXPECT_EQ(handles.size(), 1023u);
    // The handles must go back before the next creation, and later tests in the same process need
    // the slots too.
    for (SP_HANDLE h : handles) {
        EXPECT_EQ(SP_Destroy(h), 0);
    }
    SP_HANDLE again = SP_CreateStreamParser(0);
    EXPECT_NE(again, nullptr);
    SP_Destroy(again);
}

TEST(SPApi, ParamsAndSizes)
{
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    SP_RTP_PARAM p{};
    p.nSize = 32;
    EXPECT_EQ(SP_SetParam(h, 0, nullptr, 32), SP_ERR_ARGUMENT);
    // One byte short of the 32-byte structure is refused, on setting here and on getting below.
    EXPECT_EQ(SP_SetParam(h, 0, &p, 31), SP_ERR_ARGUMENT);
    EXPECT_EQ(SP_SetParam(h, 0, &p, 32), 0);
    // A key the reader does not know is accepted without an error. Getting key 3 likewise succeeds
    // and reports a size of 0.
    EXPECT_EQ(SP_SetParam(h, 5, &p, 32), 0);
    int size = 32;
    EXPECT_EQ(SP_GetParam(h, 3, &p, &size), 0);
    EXPECT_EQ(size, 0);
    size = 31;
    EXPECT_EQ(SP_GetParam(h, 0, &p, &size), SP_ERR_ARGUMENT);
    EXPECT_EQ(SP_GetParam(h, 0, &p, nullptr), SP_ERR_ARGUMENT);
    // A larger buffer is allowed, and the size comes back as the 32 bytes of the structure.
    size = 40;
    // A value that is not zero is planted first, so the 0 read below shows that the call wrote to
    // the structure.
    p.nPayloadType = 77;
    EXPECT_EQ(SP_GetParam(h, 0, &p, &size), 0);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(p.nPayloadType, 0);  // the container reader answers no key
    // Every failing call released its reference: one destroy frees the slot.
    EXPECT_EQ(SP_Destroy(h), 0);
    EXPECT_EQ(SP_Destroy(h), SP_ERR_HANDLE);
}

// Three frames are parsed and not taken before the second call. If they were kept, the loop would
// count four frames and see sequence 1 first.
TEST(SPApi, FramesNotTakenAreDroppedByTheNextCall)
{
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
    Bytes s = qxavStream(3, 100);
    append(s, pattern(48, 1));
    ASSERT_EQ(SP_ParseData(h, s.data(), static_cast<int>(s.size())), 0);
    QXAVFrame next;
    next.kind = 0xFC;
    next.seq = 4;
    next.payload = pattern(50, 9);
    Bytes more = next.build();
    // The 48 stray bytes before the fourth frame are passed over.
    ASSERT_EQ(SP_ParseData(h, more.data(), static_cast<int>(more.size())), 0);
    SP_FRAME_INFO f;
    int n = 0;
    while (SP_GetOneFrame(h, &f) == 0) {
        EXPECT_EQ(f.nFrameSeq, 4);
        ++n;
    }
    EXPECT_EQ(n, 1);
    SP_Destroy(h);
}

// The results inside the thread are not checked, since the destruction may fall before, during or
// after any of its calls.
TEST(SPApi, DestroyWhileParsingOnAnotherThread)
{
    // The parser must stay alive until the call in flight returns; run under
    // ASan this catches a use after free.
    const Bytes s = qxavStream(200, 2000);
    // Several rounds give the two threads a chance to meet at different points of the parse.
    for (int round = 0; round < 20; ++round) {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXAV, 0);
        std::atomic<bool> started{false};
        std::thread t([&] {
            started = true;
            for (int i = 0; i < 4; ++i) {
                Bytes copy = s;
                SP_ParseData(h, copy.data(), static_cast<int>(copy.size()));
                SP_FRAME_INFO f;
                while (SP_GetOneFrame(h, &f) == 0) {
                }
            }
        });
        // Waits for the thread to run, so that the destruction competes with its calls and not
        // with its start.
        while (!started) {
            std::this_thread::yield();
        }
        EXPECT_EQ(SP_Destroy(h), 0);
        t.join();
        // The handle must be gone after the join as well: a call that was in flight must not bring
        // it back.
        EXPECT_EQ(SP_Destroy(h), SP_ERR_HANDLE);
    }
}

// ------------------------------------------------------------- detection

TEST(SPDetect, NeedsAKilobyteThenRecognisesTheContainerFromTheStart)
{
    const Bytes s = qxavStream(10, 300);  // each frame 372 bytes
    SP_HANDLE h = SP_CreateStreamParser(0);
    // 1,000 bytes are just under the 1,024 needed, and the cut falls inside the third frame, which
    // covers bytes 744 to 1,115.
    Bytes first(s.begin(), s.begin() + 1000);
    EXPECT_EQ(SP_ParseData(h, first.data(), 1000), SP_ERR_NEED_DATA);
    unsigned char* remain = nullptr;
    int remainLength = 0;
    ASSERT_EQ(SP_GetRemainData(h, &remain, &remainLength), 0);
    // Everything given so far has to be held, as the reader chosen later starts from the first
    // byte.
    EXPECT_EQ(remainLength, 1000);
    Bytes rest(s.begin() + 1000, s.end());
    append(rest, pattern(48, 1));
    EXPECT_EQ(SP_ParseData(h, rest.data(), static_cast<int>(rest.size())), 0);
    SP_FRAME_INFO f;
    int n = 0;
    while (SP_GetOneFrame(h, &f) == 0) {
        EXPECT_EQ(f.nFrameError, 0);
        // Starting at 1 shows that reading began with the first block and not where recognition
        // happened.
        EXPECT_EQ(f.nFrameSeq, n + 1);
        ++n;
    }
    // Frames of the blocks given before recognition are not lost.
    EXPECT_EQ(n, 10);
    SP_Destroy(h);
}

// Blocks of one byte split every header and payload, so recognition and reading both have to carry
// their state over block ends.
TEST(SPDetect, AutoDetectedContainerInSmallBlocks)
{
    Bytes s = qxavStream(30, 700);
    append(s, pattern(48, 1));
    for (const BlockSize& bs : {fixed(1), fixed(100), randomSizes(4000, 5)}) {
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseAll(h, s, bs);
        SP_Destroy(h);
        ASSERT_EQ(got.size(), 30u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].info.nFrameSeq, static_cast<int>(i + 1));
            // Comparing whole bodies finds bytes lost or doubled at a block end, which the
            // sequence numbers alone would not show.
            EXPECT_EQ(got[i].body, pattern(700, static_cast<unsigned>(i)));
        }
    }
}

TEST(SPDetect, FormatsWithoutStreamReaderAreNeverTold)
{
    Bytes ftyp = {0, 0, 0, 0x20, 'f', 't', 'y', 'p'};
    // Makes 2,008 bytes, past the first kilobyte, so the answer does not come from having too
    // little data.
    append(ftyp, pattern(2000, 3));
    SP_HANDLE h = SP_CreateStreamParser(0);
    // No stream reader: 15, never 0 (that took blocks never read as read).
    EXPECT_EQ(SP_ParseData(h, ftyp.data(), static_cast<int>(ftyp.size())), SP_ERR_NEED_DATA);
    SP_FRAME_INFO f;
    EXPECT_EQ(SP_GetOneFrame(h, &f), SP_ERR_NO_FRAME);
    EXPECT_EQ(SP_ParseData(h, ftyp.data(), static_cast<int>(ftyp.size())), SP_ERR_NEED_DATA);
    // Flushing has no reader to work with either and gives the same code.
    EXPECT_EQ(SP_FlushBuffer(h), SP_ERR_NEED_DATA);
    SP_Destroy(h);
}

TEST(SPDetect, TransportStreamNeedsFourSyncBytesInTheWindow)
{
    // Sync bytes at 0, 188, 376, 564; a window that ends 400 bytes on does
    // not show them all.
    Bytes ts(1100, 0xAA);
    for (int k = 0; k < 5; ++k) {
        ts[static_cast<size_t>(188 * k)] = 0x47;
    }
    SP_HANDLE h = SP_CreateStreamParser(0);
    // Shows the sync bytes at 0, 188 and 376 only. The fourth, at 564, comes with the rest.
    Bytes part(ts.begin(), ts.begin() + 400);
    EXPECT_EQ(SP_ParseData(h, part.data(), 400), SP_ERR_NEED_DATA);
    Bytes rest(ts.begin() + 400, ts.end());
    // The filler gives each packet the PID 0x0AAA, which no table names, so the call succeeds
    // without a frame.
    EXPECT_EQ(SP_ParseData(h, rest.data(), static_cast<int>(rest.size())), 0);  // recognised: no packets to read
    SP_Destroy(h);
}

TEST(SPDetect, UnknownDataAfterAMebibyteGives12)
{
    SP_HANDLE h = SP_CreateStreamParser(0);
    // 1,100,000 bytes exceed the mebibyte of 1,048,576 in a single block.
    Bytes junk(1100000, 0xAA);
    EXPECT_EQ(SP_ParseData(h, junk.data(), static_cast<int>(junk.size())), SP_ERR_NO_TYPE);
    unsigned char* remain = nullptr;
    int remainLength = 0;
    SP_GetRemainData(h, &remain, &remainLength);
    // The junk is let go except for its last four bytes.
    EXPECT_EQ(remainLength, 4);
    Bytes small(2000, 0xAA);
    // The search has started afresh: 4 + 2,000 bytes are again too few to give up on.
    EXPECT_EQ(SP_ParseData(h, small.data(), 2000), SP_ERR_NEED_DATA);
    SP_Destroy(h);
}

// The letters "FLV" inside a raw H.264 stream's first kilobyte (here in
// the encoder's settings text) without an FLV file header after them: the
// stream is still read as H.264. (Taken for FLV, it gave no frame.)
TEST(SPDetect, FlvLettersWithoutAnFlvHeaderAreNoFlv)
{
    const std::string clip = talvo::test::mediaFixture(
        "api_raw_flv_letters.h264", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 10 -c:v libx264 -preset "
                                    "ultrafast -g 5 -bf 0 -pix_fmt yuv420p -f h264");
    if (clip.empty()) {
        GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    }
    Bytes raw = fileBytes(clip);
    const std::string text(raw.begin(), raw.end());
    // The word stands in the settings text libx264 writes into the stream. Overwriting three of
    // its letters changes neither the length nor the picture data.
    const size_t at = text.find("cabac");
    ASSERT_NE(at, std::string::npos);
    // Keeps the letters within the first kilobyte, where they could be taken for a file type.
    // Further on, the test would prove nothing.
    ASSERT_LT(at, 1000u);
    raw[at] = 'F';
    raw[at + 1] = 'L';
    raw[at + 2] = 'V';
    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto got = parseAll(h, raw, whole());
    SP_Destroy(h);
    // The clip has ten pictures, and one missing from the count is tolerated.
    EXPECT_GE(got.size(), 9u);
    for (const auto& g : got) {
        EXPECT_EQ(g.info.nType, SP_FRAME_TYPE_VIDEO);
        EXPECT_EQ(g.info.nStreamType, SP_STREAM_RAW);
    }
}

// First forces each listed type on data of another format, which must give no frame. Then it
// checks that detection counts codes across blocks.
TEST(SPDetect, ForcedTypesWithoutReaderAndOlderStreamCodes)
{
    for (int type : {3, 4, 5, 7, 12, 14, 18, 20}) {
        SP_HANDLE h = SP_CreateStreamParserEx(type, 1048576);
        ASSERT_NE(h, nullptr);
        Bytes s = qxavStream(2, 100);
        // Container frames are no frames of these formats (and no RTP packet
        // of a configured payload type: refused with 6).
        EXPECT_EQ(SP_ParseData(h, s.data(), static_cast<int>(s.size())), type == SP_STREAM_RTP ? SP_ERR_ARGUMENT : 0)
            << type;
        SP_FRAME_INFO f;
        EXPECT_EQ(SP_GetOneFrame(h, &f), SP_ERR_NO_FRAME) << type;
        SP_Destroy(h);
    }
    // Six 00 00 01 F0 codes over several blocks select the older maker
    // stream (its reader finds no whole audio frame in this filler).
    SP_HANDLE h = SP_CreateStreamParser(0);
    int last = -1;
    // Each block adds two codes, so the count goes 2, 4, 6. The first two blocks still ask for
    // data and the third is accepted.
    for (int block = 0; block < 3; ++block) {
        Bytes b(1100, 0x11);
        b[100] = 0;
        b[101] = 0;
        b[102] = 1;
        b[103] = 0xF0;
        b[600] = 0;
        b[601] = 0;
        b[602] = 1;
        b[603] = 0xF0;
        last = SP_ParseData(h, b.data(), static_cast<int>(b.size()));
        if (block < 2) {
            EXPECT_EQ(last, SP_ERR_NEED_DATA) << block;
        }
    }
    EXPECT_EQ(last, 0);
    SP_Destroy(h);
}

// ------------------------------------------------------------------ IVS

namespace {

// The -1 defaults tell a callback that never ran from one called with size 0, which an empty
// record produces.
struct IvsCapture {
    int calls = 0;
    int kind = -1;
    int size = -1;
    std::vector<unsigned char> records;
};

// Copies the records, so the test does not depend on how long the parser's memory lives after the
// callback.
int ivsCallback(SP_IVS_PARSE_TYPE kind, void* records, int size, void* user)
{
    auto* c = static_cast<IvsCapture*>(user);
    ++c->calls;
    c->kind = kind;
    c->size = size;
    if (records != nullptr && size > 0) {
        c->records.assign(static_cast<unsigned char*>(records), static_cast<unsigned char*>(records) + size);
    }
    return 0;
}

// Writes 4 header bytes, then for each object 12 bytes, its extra words and 8 bytes for each
// stored point. Counts of 12 and 2 with one extra word give 4 + 96 + 32 = 132 bytes.
Bytes ivsRecord(const std::vector<int>& pointCounts, int extraWords = 0, int version = 1)
{
    Bytes b;
    putLE(b, static_cast<uint64_t>(version), 2);
    b.push_back(static_cast<unsigned char>(pointCounts.size()));
    b.push_back(0x5A);
    for (size_t i = 0; i < pointCounts.size(); ++i) {
        putLE(b, 100 + i, 4);                                   // id
        b.push_back(static_cast<unsigned char>(i == 0 ? 3 : 1)); // state
        b.push_back(static_cast<unsigned char>(pointCounts[i]));
        b.push_back(0x66);                                      // byte 6
        b.push_back(static_cast<unsigned char>(extraWords));
        b.insert(b.end(), {0, 0, 0, 0x77});                     // bytes 8-11
        for (int w = 0; w < extraWords; ++w) {
            putLE(b, 0xEEEEEEEEu, 4);
        }
        // Only ten points are stored whatever the count says.
        for (int p = 0; p < pointCounts[i] && p < 10; ++p) {
            for (int v = 0; v < 4; ++v) {
                // Every coordinate has its own value: the last one of the tenth point is 9 * 10 +
                // 3 = 93.
                putLE(b, static_cast<uint64_t>(p * 10 + v), 2);
            }
        }
    }
    return b;
}

}  // namespace

// Kinds 0 and 1 are read from the same bytes, so the differences checked lie in the output layout
// alone.
TEST(SPIvs, KindsCountsAndLimits)
{
    IvsCapture c;
    EXPECT_EQ(SP_ParseIVS(nullptr, 10, 0, ivsCallback, &c), SP_ERR_ARGUMENT);
    Bytes r = ivsRecord({12, 2}, 1);
    EXPECT_EQ(SP_ParseIVS(r.data(), 0, 0, ivsCallback, &c), SP_ERR_ARGUMENT);
    EXPECT_EQ(SP_ParseIVS(r.data(), static_cast<int>(r.size()), 2, ivsCallback, &c), SP_ERR_KIND);

    ASSERT_EQ(SP_ParseIVS(r.data(), static_cast<int>(r.size()), 0, ivsCallback, &c), 0);
    // Exactly one call also shows that the three refused calls above never reached the callback.
    ASSERT_EQ(c.calls, 1);
    // A kind 0 record has 92 bytes: id, state, ten points of 8 bytes and the count, 4 + 4 + 80 +
    // 4.
    ASSERT_EQ(c.size, 2 * 92);
    int32_t v = 0;
    std::memcpy(&v, c.records.data(), 4);
    EXPECT_EQ(v, 100);
    std::memcpy(&v, c.records.data() + 4, 4);
    EXPECT_EQ(v, 0);  // state 3
    std::memcpy(&v, c.records.data() + 88, 4);
    EXPECT_EQ(v, 12);  // kind 0 reports the count as given
    uint16_t point = 0;
    // Offset 86 is the last coordinate of the tenth point: 8 bytes before the points, nine whole
    // points, then three values of 2 bytes.
    std::memcpy(&point, c.records.data() + 8 + 8 * 9 + 6, 2);
    EXPECT_EQ(point, 93);
    std::memcpy(&v, c.records.data() + 92, 4);
    EXPECT_EQ(v, 101);  // the second object starts right after 10 points

    // A fresh capture keeps the kind 0 results from passing for those of kind 1.
    c = IvsCapture();
    ASSERT_EQ(SP_ParseIVS(r.data(), static_cast<int>(r.size()), 1, ivsCallback, &c), 0);
    ASSERT_EQ(c.size, 2 * 232);
    std::memcpy(&v, c.records.data() + 4, 4);
    EXPECT_EQ(v, 100);
    std::memcpy(&v, c.records.data() + 92, 4);
    EXPECT_EQ(v, 10);  // kind 1 reports the points taken
    std::memcpy(&v, c.records.data() + 96, 4);
    EXPECT_EQ(v, 3);
    // These three bytes come from the record's header, byte 6 of the object and byte 11 of the
    // object, in that order.
    EXPECT_EQ(c.records[104], 0x5A);
    EXPECT_EQ(c.records[105], 0x66);
    EXPECT_EQ(c.records[106], 0x77);
    std::memcpy(&v, c.records.data() + 232 + 100, 4);
    EXPECT_EQ(v, 1);

    // 201 still fits the one-byte count, so the refusal comes from the parser's own limit.
    Bytes many = ivsRecord(std::vector<int>(201, 0));
    EXPECT_EQ(SP_ParseIVS(many.data(), static_cast<int>(many.size()), 1, ivsCallback, &c), SP_ERR_TOO_MANY);
    Bytes none = ivsRecord({});
    c = IvsCapture();
    EXPECT_EQ(SP_ParseIVS(none.data(), static_cast<int>(none.size()), 0, ivsCallback, &c), 0);
    // A record without objects is valid and still reports once, with size 0.
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.size, 0);
    Bytes badVersion = ivsRecord({1}, 0, 2);
    EXPECT_EQ(SP_ParseIVS(badVersion.data(), static_cast<int>(badVersion.size()), 0, ivsCallback, &c),
              SP_ERR_NEED_DATA);
}

// Cuts a 164-byte record at every length from 1 to 163. Each must be refused as incomplete.
TEST(SPIvs, ShortRecordsAreRefusedWithoutOverread)
{
    const Bytes r = ivsRecord({5, 12}, 2);
    for (size_t cut = 1; cut < r.size(); ++cut) {
        // A heap copy of exactly the cut length lets ASan catch a read of even one byte too many.
        std::vector<unsigned char> heap(r.begin(), r.begin() + static_cast<long>(cut));
        IvsCapture c;
        const int result = SP_ParseIVS(heap.data(), static_cast<int>(cut), 1, ivsCallback, &c);
        EXPECT_EQ(result, SP_ERR_NEED_DATA) << cut;
        // From 64 bytes on the first object is complete, yet nothing may be reported until the
        // whole record is there.
        EXPECT_EQ(c.calls, 0);
    }
}

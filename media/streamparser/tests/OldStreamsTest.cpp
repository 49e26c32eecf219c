// The maker's older streams, written here from their layouts around real
// MPEG-4 and H.264 pictures made by ffmpeg.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/OldStreams.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;

namespace {

// Wraps real pictures and patterned audio in hand-built headers, parses the result and compares
// each delivered frame with what went in. The picture helpers return an empty list when the
// fixture cannot be made, and the tests that need them then skip. audioFrame, newVideo and
// newShortP build single units, which each test strings together with closing bytes behind them.
// Most streams go through an SP handle; two tests drive a reader class directly on a CLogicData
// window. Several expectations rely on the fixtures' key distance of 25, with key pictures at
// indexes 0 and 25.
std::vector<EsPicture> mpeg4Pictures()
{
    const std::string path = talvo::test::mediaFixture(
        "sp_mpeg4.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mpeg4 -g 25 -f m4v");
    return path.empty() ? std::vector<EsPicture>{} : cutElementary(path);
}

std::vector<EsPicture> h264Pictures()
{
    // testsrc delivers RGB, for which libx264 would choose a 4:4:4 format; yuv420p keeps the
    // stream in the ordinary 4:2:0 form.
    const std::string path = talvo::test::mediaFixture(
        "sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264");
    return path.empty() ? std::vector<EsPicture>{} : cutElementary(path);
}

// 00 00 01 F0 with the short (8) or long (16) header.
Bytes audioFrame(const Bytes& payload, bool longHeader, unsigned char codec = 14, unsigned char rateIndex = 0)
{
    // The short header is the four-byte code, codec, rate index and a two-byte length, low byte
    // first: a 320-byte payload gives 40 01. The length counts the payload only, also with the
    // long header.
    Bytes b = {0, 0, 1, 0xF0, codec, rateIndex};
    putLE(b, payload.size(), 2);
    if (longHeader) {
        // Zeros fill the header from 8 up to 16 bytes. This must come before the payload is
        // appended, as it sets the total size.
        b.resize(16, 0);
    }
    append(b, payload);
    return b;
}

uint32_t packed(int year, int month, int day, int hour, int minute, int second)
{
    // Six bits for the second and minute, five for the hour and day, four for the month, and the
    // year since 2000 on top, so years up to 2063 fit. 2010-01-02 03:04:05 packs to 0x28443105.
    return (static_cast<uint32_t>(year - 2000) << 26) | (static_cast<uint32_t>(month) << 22) |
           (static_cast<uint32_t>(day) << 17) | (static_cast<uint32_t>(hour) << 12) |
           (static_cast<uint32_t>(minute) << 6) | static_cast<uint32_t>(second);
}

Bytes newVideo(unsigned char code, const Bytes& payload, uint32_t time, int rate = 25, int interlace = 2)
{
    Bytes b = {0, 0, 1, code};
    // The rate sits in bits 8 to 12 and the interlace value from bit 13, so a rate above 31 would
    // spill into it. 25 and 2 give 0x5900, stored as 00 59.
    putLE(b, static_cast<uint64_t>((rate << 8) | (interlace << 13)), 2);
    // Sizes are stored in units of eight pixels to fit one byte: 40 and 30 stand for 320 x 240.
    // With time and length the header comes to 16 bytes.
    b.push_back(320 / 8);
    b.push_back(240 / 8);
    putLE(b, time, 4);
    putLE(b, payload.size(), 4);
    append(b, payload);
    return b;
}

Bytes newShortP(const Bytes& payload)
{
    // This header has only a code and a length. Size, rate and time are absent, so the values
    // expected for such a picture must come from the key record before it.
    Bytes b = {0, 0, 1, 0xFC};
    putLE(b, payload.size(), 4);
    append(b, payload);
    return b;
}

}  // namespace

TEST(QxptStream, BlocksAndShortAudio)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const auto pictures = mpeg4Pictures();
    if (pictures.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    Bytes s;
    for (size_t i = 0; i < pictures.size(); ++i) {
        s.insert(s.end(), {'Q', 'X', 'P', 'T'});
        putLE(s, pictures[i].bytes.size(), 4);
        append(s, pictures[i].bytes);
        // The audio frame lies outside the length written in the block header. Its pattern depends
        // on i, so a lost or swapped frame shows up in the body comparison.
        append(s, audioFrame(pattern(320, static_cast<unsigned>(i)), false));
    }
    // An empty closing block follows the last audio frame; the expected count has no record for
    // it.
    s.insert(s.end(), {'Q', 'X', 'P', 'T', 0, 0, 0, 0});
    // The same bytes are parsed twice: once with the parser left to recognise the type, once with
    // the type given. Both runs must give the same records.
    for (int forced : {0, 1}) {
        SP_HANDLE h = forced ? SP_CreateStreamParserEx(SP_STREAM_QXPT, 0) : SP_CreateStreamParser(0);
        const auto got = parseAll(h, s, randomSizes(2000, 3));
        SP_Destroy(h);
        ASSERT_EQ(got.size(), 2 * pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const auto& v = got[2 * i];
            const auto& a = got[2 * i + 1];
            EXPECT_EQ(v.body, pictures[i].bytes) << i;
            EXPECT_EQ(v.info.nStreamType, SP_STREAM_QXPT);
            EXPECT_EQ(v.info.nSubType == 0, pictures[i].key) << i;
            EXPECT_EQ(v.info.nWidth, 320) << i;
            EXPECT_EQ(v.info.nHeight, 240) << i;
            // Pictures and audio are counted separately, each from 1, so both records of round i
            // carry i + 1.
            EXPECT_EQ(v.info.nFrameSeq, static_cast<int>(i) + 1);
            EXPECT_EQ(a.body, pattern(320, static_cast<unsigned>(i)));
            EXPECT_EQ(a.info.nStreamType, SP_STREAM_QXPT_AUDIO);
            EXPECT_EQ(a.info.nEncodeType, 14);
            EXPECT_EQ(a.info.nSamplesPerSec, 8000);
            EXPECT_EQ(a.info.nFrameSeq, static_cast<int>(i) + 1);
        }
    }
    // A key picture whose layer header cannot be read is 352 x 288; a rate
    // index beyond the table gives no rate.
    Bytes odd = {'Q', 'X', 'P', 'T'};
    // There is a sequence header (B0) and a picture (B6) but no layer header, which is where
    // MPEG-4 keeps the size. The top two bits of 0x10 are 00, an intra picture.
    Bytes vop = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB6, 0x10, 0x20};
    putLE(odd, vop.size(), 4);
    append(odd, vop);
    append(odd, audioFrame(pattern(100, 1), false, 14, 200));
    odd.insert(odd.end(), {'Q', 'X', 'P', 'T'});
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_QXPT, 0);
    const auto got = parseAll(h, odd, whole());
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].info.nWidth, 352);
    EXPECT_EQ(got[0].info.nHeight, 288);
    EXPECT_EQ(got[1].info.nSamplesPerSec, 0);
}

TEST(NewStream, KeyAndPredictedPicturesYearsAndSilentFrames)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const auto pictures = h264Pictures();
    // Thirty pictures reach past index 25, so the stream holds a second key picture with a
    // different year.
    if (pictures.size() < 30) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    Bytes s;
    // A predicted picture before any key picture: parsed, not delivered.
    append(s, newShortP(pictures[1].bytes));
    for (size_t i = 0; i < 30; ++i) {
        if (pictures[i].key) {
            // The two key pictures carry years 2055 and 2030, and the checks below expect 2013 and
            // 2014. The year field is thus not simply added to 2000 in these cases, while 2010
            // further down comes back unchanged.
            append(s, newVideo(0xFD, pictures[i].bytes, packed(i == 0 ? 2055 : 2030, 4, 5, 6, 7, 8)));
        } else {
            append(s, newShortP(pictures[i].bytes));
        }
        append(s, audioFrame(pattern(160, 1), false));  // consumed, never delivered
    }
    // A unit of another kind, 40 bytes in all, stands between the pictures and must leave no
    // record.
    Bytes data = {0, 0, 1, 0xF1, 5};
    data.resize(40, 0x42);
    append(s, data);
    // A key header whose payload has no start code is read as a predicted
    // picture with the long header, and still becomes the key record.
    Bytes plain = pattern(300, 4);
    // Overwriting the first byte makes sure the payload cannot open with 00 00 01, whatever the
    // pattern starts with.
    plain[0] = 0x55;
    append(s, newVideo(0xFB, plain, packed(2010, 1, 2, 3, 4, 5)));
    append(s, newShortP(pictures[1].bytes));
    s.insert(s.end(), {0, 0, 1, 0xF0, 14, 0, 0, 0});
    s.resize(s.size() + 8, 0);
    for (int forced : {0, 1}) {
        SP_HANDLE h = forced ? SP_CreateStreamParserEx(SP_STREAM_NEW, 0) : SP_CreateStreamParser(0);
        const auto got = parseAll(h, s, randomSizes(1500, 8));
        SP_Destroy(h);
        // Thirty pictures, the plain key record and the predicted picture after it make 32. The
        // leading predicted picture, the audio, the F1 unit and the closing header add nothing.
        ASSERT_EQ(got.size(), 32u);
        for (size_t i = 0; i < 30; ++i) {
            const auto& f = got[i].info;
            EXPECT_EQ(got[i].body, pictures[i].bytes) << i;
            EXPECT_EQ(f.nType, SP_FRAME_TYPE_VIDEO);
            EXPECT_EQ(f.nStreamType, SP_STREAM_NEW);
            EXPECT_EQ(f.nSubType == 0, pictures[i].key) << i;
            EXPECT_EQ(f.nEncodeType, SP_ENCODE_VIDEO_H264_ES);
            EXPECT_EQ(f.nWidth, 320);
            EXPECT_EQ(f.nHeight, 240);
            EXPECT_EQ(f.nFrameRate, 25);
            EXPECT_EQ(f.nScanMode, 2);
            // The undelivered picture at the front still uses up number 1, so picture 0 is number
            // 2.
            EXPECT_EQ(f.nFrameSeq, static_cast<int>(i) + 2);
            EXPECT_EQ(f.nYear, i < 25 ? 2013 : 2014) << i;
            EXPECT_EQ(f.nMonth, 4);
            EXPECT_EQ(f.nSecond, 8);
        }
        EXPECT_EQ(got[30].info.nEncodeType, SP_ENCODE_VIDEO_MPEG4);
        EXPECT_EQ(got[30].info.nYear, 2010);
        EXPECT_EQ(got[30].body, plain);
        EXPECT_EQ(got[31].info.nYear, 2010);  // completed from the new key record
        // The payload is H.264, yet the coding reported is the one of the key record before it: a
        // short header takes its coding from there, not from its own bytes.
        EXPECT_EQ(got[31].info.nEncodeType, SP_ENCODE_VIDEO_MPEG4);
    }
}

TEST(HbStream, PacketsGapsAndHandOver)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const auto pictures = mpeg4Pictures();
    if (pictures.size() < 30) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    Bytes es;
    std::vector<size_t> starts;
    for (const auto& p : pictures) {
        starts.push_back(es.size());
        append(es, p.bytes);
    }
    const size_t packets = (es.size() + 1023) / 1024;
    // Rounding up and zero padding make the stream a whole number of 1024-byte packets (2500 bytes
    // would need 3), so the slice taken for the last packet stays in range.
    es.resize(packets * 1024, 0);
    const size_t lost = 12;  // this packet never arrives
    // The lost packet must begin before the second key picture, or the resume at index 25 expected
    // below would not hold.
    ASSERT_LT(lost * 1024, starts[25]);
    auto build = [&](bool withGap) {
        Bytes s;
        for (size_t k = 0; k < packets; ++k) {
            if (withGap && k == lost) {
                continue;
            }
            Bytes p = {0, 0, 1, 0xF2, 0, 25 << 3};
            // Width and height are given in 16-pixel units, 20 and 15 for 320 x 240. The value is
            // 0x1EA0, stored as A0 1E.
            putLE(p, (20u << 3) | (15u << 9), 2);
            putLE(p, 1700000000u + k, 4);
            // Packet numbers start at 10 and rise by one, so leaving out k = 12 makes 21 be
            // followed by 23. That jump is what the gap looks like in the data.
            putLE(p, 10 + k, 4);
            p.insert(p.end(), es.begin() + static_cast<long>(k * 1024), es.begin() + static_cast<long>((k + 1) * 1024));
            append(s, p);
            if (k % 7 == 0) {
                append(s, audioFrame(pattern(64, static_cast<unsigned>(k)), true));
            }
        }
        // The closing header and 1040 zeros come to slightly more than one full packet of 16 +
        // 1024 bytes.
        s.insert(s.end(), {0, 0, 1, 0xF2});
        s.resize(s.size() + 1040, 0);
        return s;
    };
    // Finds a delivered body by exact content. A picture that was cut short, joined to another or
    // mixed with audio matches none and gives -1, which fails the order checks.
    auto pictureAt = [&](const Bytes& body) -> int {
        for (size_t j = 0; j < pictures.size(); ++j) {
            if (pictures[j].bytes == body) {
                return static_cast<int>(j);
            }
        }
        return -1;
    };
    {
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseAll(h, build(false), fixed(3000));
        SP_Destroy(h);
        std::vector<int> seen;
        int audio = 0;
        for (const auto& g : got) {
            if (g.info.nType == SP_FRAME_TYPE_AUDIO) {
                EXPECT_EQ(g.info.nStreamType, SP_STREAM_HB);
                EXPECT_EQ(g.info.nFrameSeq, ++audio);
                continue;
            }
            EXPECT_EQ(g.info.nStreamType, SP_STREAM_HB);
            EXPECT_EQ(g.info.nFrameRate, 25);
            seen.push_back(pictureAt(g.body));
        }
        // Every picture but the last, which waits for the next one.
        ASSERT_EQ(seen.size(), pictures.size() - 1);
        for (size_t j = 0; j < seen.size(); ++j) {
            EXPECT_EQ(seen[j], static_cast<int>(j));
        }
    }
    {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_HB, 0);
        const auto got = parseAll(h, build(true), fixed(3000));
        SP_Destroy(h);
        std::vector<int> seen;
        for (const auto& g : got) {
            if (g.info.nType == SP_FRAME_TYPE_VIDEO) {
                seen.push_back(pictureAt(g.body));
            }
        }
        // Pictures before the gap, then from the next key picture on.
        size_t before = 0;
        // A picture counts only if its last byte lies before the lost packet, at offset 12288. One
        // that starts at 12000 with 600 bytes ends at 12600 and is not expected.
        while (before < pictures.size() && starts[before] + pictures[before].bytes.size() <= lost * 1024) {
            ++before;
        }
        ASSERT_GE(seen.size(), before);
        for (size_t j = 0; j < seen.size(); ++j) {
            // If 8 pictures end before the gap, entry 7 is picture 7 and entry 8 is picture 25;
            // the damaged picture and the predicted ones that depend on it are left out.
            const int expected = j < before ? static_cast<int>(j) : static_cast<int>(25 + (j - before));
            EXPECT_EQ(seen[j], expected) << j;
        }
        // After the gap come picture 25 up to the last but one, since the last picture again waits
        // for a successor.
        EXPECT_EQ(seen.size(), before + pictures.size() - 1 - 25);
    }
}

// Built from patterns alone, so this test needs no ffmpeg and has no skip.
TEST(QxOldStream, AudioAloneThenHandOver)
{
    Bytes s;
    for (int k = 0; k < 8; ++k) {
        append(s, audioFrame(pattern(100, static_cast<unsigned>(k)), false));
    }
    s.resize(s.size() + 900, 0x11);  // no start codes: waits with the last frame's check
    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto got = parseAll(h, s, whole());
    ASSERT_EQ(got.size(), 8u);
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].info.nStreamType, SP_STREAM_NEW);
        EXPECT_EQ(got[k].info.nFrameSeq, static_cast<int>(k) + 1);
        if (k < 7) {
            EXPECT_EQ(got[k].body, pattern(100, static_cast<unsigned>(k))) << k;
            EXPECT_EQ(got[k].info.nFrameError, 0);
        }
    }
    // The last one is not followed by another audio frame: its length is
    // not confirmed.
    EXPECT_EQ(got[7].info.nFrameError, SP_FRAME_ERR_BORDER);
    // nLength is 4 here although nFrameBodyLength says 100, so on a frame with this error neither
    // value can be derived from the other.
    EXPECT_EQ(got[7].info.nLength, 4u);
    EXPECT_EQ(got[7].info.nFrameBodyLength, 100u);  // the header's payload length stays
    SP_Destroy(h);

    // Six audio frames and a "QXPT" block in one block: the block goes to
    // the QXPT reader as a whole, the older reader delivers nothing itself.
    Bytes mixed;
    for (int k = 0; k < 6; ++k) {
        append(mixed, audioFrame(pattern(100, static_cast<unsigned>(k)), false));
    }
    // The top two bits of 0x40 are 01, a predicted picture in MPEG-4.
    Bytes vop = {0, 0, 1, 0xB6, 0x40, 1, 2, 3};
    mixed.insert(mixed.end(), {'Q', 'X', 'P', 'T'});
    putLE(mixed, vop.size(), 4);
    append(mixed, vop);
    mixed.insert(mixed.end(), {'Q', 'X', 'P', 'T', 0, 0, 0, 0});
    mixed.resize(mixed.size() + 1100, 0x22);
    // The reader is driven directly so that GetType can be asked after the hand-over.
    Talvo::StreamParser::CQXOldStream reader;
    Talvo::StreamParser::CLogicData window;
    ASSERT_EQ(window.Init(), 0);
    struct Seen : Talvo::StreamParser::IFrameCallBack {
        std::vector<SP_FRAME_INFO> frames;
        int OnFrame(SP_FRAME_INFO* f) override
        {
            // Only the record is copied, not the bytes its body pointer refers to; the checks
            // below look at types and counts alone.
            frames.push_back(*f);
            return 0;
        }
    } seen;
    ASSERT_EQ(window.JoinData(mixed.data(), static_cast<int>(mixed.size())), 0);
    reader.ParseData(&window, &seen);
    EXPECT_EQ(reader.GetType(), SP_STREAM_QXPT);
    for (const auto& f : seen.frames) {
        // Everything came from the QXPT reader.
        EXPECT_TRUE(f.nStreamType == SP_STREAM_QXPT || f.nStreamType == SP_STREAM_QXPT_AUDIO);
    }
    // Six audio frames and one picture. A frame delivered by both readers would raise this count.
    EXPECT_EQ(seen.frames.size(), 7u);
}

TEST(RawMpeg4Audio, ShortAudioBetweenPicturesAndLastPictureFlush)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    const auto pictures = mpeg4Pictures();
    if (pictures.size() < 10) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    for (bool longHeader : {false, true}) {
        Bytes s;
        for (size_t i = 0; i < pictures.size(); ++i) {
            append(s, pictures[i].bytes);
            append(s, audioFrame(pattern(200, static_cast<unsigned>(i)), longHeader, 22, 4));
        }
        // The long audio header is read by the Ex class, the short one by its base; both run
        // through the same base pointer and the same checks.
        std::unique_ptr<Talvo::StreamParser::CRawMPEG4Stream> reader(
            longHeader ? new Talvo::StreamParser::CRawMPEG4StreamEx() : new Talvo::StreamParser::CRawMPEG4Stream());
        Talvo::StreamParser::CLogicData window;
        ASSERT_EQ(window.Init(), 0);
        struct Seen : Talvo::StreamParser::IFrameCallBack {
            std::vector<std::pair<SP_FRAME_INFO, Bytes>> frames;
            int OnFrame(SP_FRAME_INFO* f) override
            {
                // The body is copied during the callback, so the later comparison does not depend
                // on the pointer staying valid while more blocks are joined.
                frames.emplace_back(*f, Bytes(f->pFrameBody, f->pFrameBody + f->nFrameBodyLength));
                return 0;
            }
        } seen;
        // Blocks of 1000 bytes ignore all frame borders, so units are split across calls. Each
        // block must be joined to the window before ParseData runs on it.
        for (size_t pos = 0; pos < s.size(); pos += 1000) {
            Bytes block(s.begin() + static_cast<long>(pos),
                        s.begin() + static_cast<long>(std::min(s.size(), pos + 1000)));
            ASSERT_EQ(window.JoinData(block.data(), static_cast<int>(block.size())), 0);
            reader->ParseData(&window, &seen);
        }
        reader->FlushBuffer(&window, &seen);
        // Every picture and every audio frame but the last (no border after
        // it), the last picture through the flush.
        size_t v = 0;
        size_t a = 0;
        for (const auto& [f, body] : seen.frames) {
            if (f.nType == SP_FRAME_TYPE_VIDEO) {
                ASSERT_LT(v, pictures.size());
                EXPECT_EQ(body, pictures[v].bytes) << v;
                EXPECT_EQ(f.nSubType == 0, pictures[v].key) << v;
                EXPECT_EQ(f.nWidth, 320);
                ++v;
            } else if (f.nFrameError == 0) {
                EXPECT_EQ(f.nStreamType, SP_STREAM_QXPT_AUDIO);
                EXPECT_EQ(f.nEncodeType, 22);
                // Rate index 4 means 16000 here, as index 0 meant 8000 in the QXPT test.
                EXPECT_EQ(f.nSamplesPerSec, 16000);
                EXPECT_EQ(f.nFrameSeq, static_cast<int>(a) + 1);
                EXPECT_EQ(body, pattern(200, static_cast<unsigned>(a))) << a;
                // Only audio frames without an error are counted, so the sequence check also
                // proves that no number was used up between them.
                ++a;
            }
        }
        EXPECT_EQ(v, pictures.size());
        // A lower bound, because the last audio frame may arrive marked with an error and is then
        // not counted.
        EXPECT_GE(a, pictures.size() - 1);
    }
}

// Seeded random rule records of every kind, in the domains their members
// take, packed into a rule set and parsed back: the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "configsdk/AnalyseRules.h"
#include "configsdk/qxconfigsdk.h"

namespace analyse_rule_round_trip_test {

using namespace ConfigSdk::detail;

// Fills a cleared record with random values that survive packing to JSON, then checks that parsing
// gives the same bytes back outside the linkage handler. record writes the members common to the
// kinds at the offsets the codec gives, then hands each table row to row, which picks a range by
// the row's Kind. All draws come from one generator, so a seed repeats a record only while the
// order of calls stays the same. The record must be zeroed first, because texts, lists and flags
// write only the parts they use.
struct Filler {
    std::mt19937 rng;
    explicit Filler(unsigned seed) : rng(seed) {}
    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    void i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
    void text(char* p, std::size_t room)
    {
        // The length stays below room, so a zero byte of the cleared record ends the text: a room
        // of 16 gives 0 to 15 letters, one of 128 gives 0 to 24.
        const int n = between(0, static_cast<int32_t>(room) - 1 < 24 ? static_cast<int32_t>(room) - 1 : 24);
        for (int i = 0; i < n; ++i) {
            p[i] = static_cast<char>('a' + between(0, 25));
        }
    }
    // A code of the table that has a name and is written.
    int code(const Names& n)
    {
        // Draws again until a code qualifies, so the table needs at least one such code at or
        // after firstWritten or the loop does not end.
        for (;;) {
            const int c = between(n.firstWritten, n.count - 1);
            // An empty name is accepted only when the table has no other; a null name is refused
            // in either case.
            if (n.names[c] != nullptr && (n.other == nullptr || n.names[c][0] != '\0')) {
                return c;
            }
        }
    }
    void section(uint8_t* p)
    {
        // Braced initialisers are evaluated left to right, so the seven draws have a fixed order.
        const int32_t s[7] = {between(0, 9), between(0, 23), between(0, 59), between(0, 59),
                              between(0, 23), between(0, 59), between(0, 59)};
        std::memcpy(p, s, sizeof s);
    }
    void row(const Row& r, uint8_t* rec)
    {
        uint8_t* at = rec + r.offset;
        switch (r.kind) {
        case Kind::Int:
            if (r.width == 1) {
                at[0] = static_cast<uint8_t>(between(0, 255));
            } else {
                i32(at, between(-100000, 100000));
            }
            break;
        case Kind::UInt:
            if (r.width == 1) {
                at[0] = static_cast<uint8_t>(between(0, 255));
            } else {
                i32(at, between(0, 1000000));
            }
            break;
        case Kind::Bool: at[0] = static_cast<uint8_t>(between(0, 1)); break;
        case Kind::Real:
            if (r.width == 8) {
                // Quarters from -1000 to 1000, such as 3 / 4.0 = 0.75, are exact in both float and
                // double, which lets the test compare bytes instead of allowing a tolerance.
                const double d = between(-4000, 4000) / 4.0;
                std::memcpy(at, &d, 8);
            } else {
                const float f = static_cast<float>(between(-4000, 4000) / 4.0);
                std::memcpy(at, &f, 4);
            }
            break;
        case Kind::Enum: {
            const int c = code(*r.names);
            if (r.width == 1) {
                at[0] = static_cast<uint8_t>(c);
            } else {
                i32(at, c);
            }
            break;
        }
        case Kind::Points: {
            const int n = between(0, r.cap);
            // r.count is the offset of the count within the record, not the count itself. Entries
            // from n up to r.cap stay zero and must come back as zero.
            i32(rec + r.count, n);
            for (int i = 0; i < n; ++i) {
                i32(at + 8 * i, between(-5000, 5000));
                i32(at + 8 * i + 4, between(-5000, 5000));
            }
            break;
        }
        case Kind::PointPair:
            for (int i = 0; i < 4; ++i) {
                i32(at + 4 * i, between(0, 5000));
            }
            break;
        case Kind::TextList: {
            const int n = between(0, r.cap);
            i32(rec + r.count, n);
            for (int i = 0; i < n; ++i) {
                text(reinterpret_cast<char*>(at + 128 * i), 128);
            }
            break;
        }
        case Kind::CodeList: {
            const int n = between(0, r.cap);
            i32(rec + r.count, n);
            for (int i = 0; i < n; ++i) {
                // Codes take one byte each here but four in a WordList, so the two lists differ in
                // stride.
                at[i] = static_cast<uint8_t>(code(*r.names));
            }
            break;
        }
        case Kind::WordList: {
            const int n = between(0, r.cap);
            i32(rec + r.count, n);
            for (int i = 0; i < n; ++i) {
                i32(at + 4 * i, code(*r.names));
            }
            break;
        }
        case Kind::SizeFilter: {
            // For this kind r.count locates a one-byte flag that marks the filter as present.
            rec[r.count] = 1;
            tagCFG_SIZEFILTER_INFO f{};
            f.bMeasureModeEnable = 1;
            f.bMeasureMode = static_cast<uint8_t>(between(0, 2));
            f.nCalibrateBoxNum = between(0, 10);
            for (int i = 0; i < f.nCalibrateBoxNum; ++i) {
                // Eighths from 0 to 8 are exact in a float, as 13 / 8.0 = 1.625 is.
                f.stuCalibrateBoxs[i] = {{between(0, 999), between(0, 999)}, static_cast<float>(between(0, 64) / 8.0)};
            }
            f.abByRatio = f.abMinRatio = 1;
            f.bByRatio = 1;
            f.dMinRatio = between(0, 100) / 8.0;
            // The filter is built in a local and copied whole, so its members left at zero by the
            // initialiser are written too.
            std::memcpy(at, &f, sizeof f);
            break;
        }
        case Kind::Schedule:
            for (int i = 0; i < 42; ++i) {
                section(at + sizeof(tagCFG_TIME_SECTION) * i);
            }
            break;
        case Kind::SpeedPair:
            i32(at, between(0, 300));
            // The second speed lies at r.count, which need not follow the first.
            i32(rec + r.count, between(0, 300));
            break;
        case Kind::Pairs: {
            const int n = between(0, r.cap);
            i32(rec + r.count, n);
            // Each pair is four integers, 16 bytes, so n = 3 writes 12 of them.
            for (int i = 0; i < 4 * n; ++i) {
                i32(at + 4 * i, between(0, 5000));
            }
            break;
        }
        case Kind::Text:
            text(reinterpret_cast<char*>(at), static_cast<std::size_t>(r.cap));
            // Only a row with the Valid flag uses r.count as the offset of a presence byte; other
            // rows must not write there.
            if (r.flags & Valid) {
                rec[r.count] = 1;
            }
            break;
        case Kind::OptInt:
            i32(at, between(0, 100000));
            if (r.flags & Valid) {
                rec[r.count] = 1;
            }
            break;
        case Kind::Linkage:  // the linkage's own tests fill it
            break;
        }
    }
    void record(const RuleCodec& k, uint8_t* rec)
    {
        const Common& c = k.common;
        text(reinterpret_cast<char*>(rec + c.name), 128);
        rec[c.enable] = static_cast<uint8_t>(between(0, 1));
        // A negative offset means that the kind has no such member, and writing through it would
        // land before the record.
        if (c.track >= 0) {
            rec[c.track] = static_cast<uint8_t>(between(0, 1));
        }
        // The preset has no test of its own: it is written only for kinds that also have the type
        // list.
        if (c.typeCount >= 0) {
            const int n = between(0, 16);
            i32(rec + c.typeCount, n);
            for (int i = 0; i < n; ++i) {
                text(reinterpret_cast<char*>(rec + c.types + 128 * i), 128);
            }
            i32(rec + c.preset, between(-5, 300));
        }
        for (int i = 0; i < 70; ++i) {
            section(rec + c.sections + sizeof(tagCFG_TIME_SECTION) * i);
        }
        for (std::size_t r = 0; r < k.rowCount; ++r) {
            row(k.rows[r], rec);
        }
    }
};

TEST(AnalyseRuleRoundTrip, SeededRecordsOfEveryKindComeBackTheSame)
{
    std::size_t count = 0;
    const RuleKind* kinds = RuleKinds(count);
    for (std::size_t i = 0; i < count; ++i) {
        const RuleKind& k = kinds[i];
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(k.type) + " seed " + std::to_string(seed));
            const std::size_t size = k.codec->size;
            // Static storage keeps these large buffers off the stack. Every codec's size must fit
            // in the 400000 bytes after the header.
            alignas(16) static uint8_t in[8 + 400000];
            alignas(16) static uint8_t back[8 + 400000];
            // The output starts with a filler other than the input's zeros, so a byte that parsing
            // fails to write shows up as 0xEE where zero was expected.
            std::memset(in, 0, sizeof in);
            std::memset(back, 0xEE, sizeof back);
            // The header holds the rule's code and the record's size; the comparison below starts
            // at byte 0 and so covers both.
            const int32_t head[2] = {static_cast<int32_t>(k.code), static_cast<int32_t>(size)};
            std::memcpy(in, head, 8);
            // The seed mixes in the kind's index, so kinds do not share a sequence: index 5 with
            // seed 2 gives 2005.
            Filler(seed * 1000 + static_cast<unsigned>(i)).record(*k.codec, in + 8);

            tagCFG_ANALYSERULES_INFO set{1, reinterpret_cast<char*>(in), static_cast<int32_t>(8 + size)};
            std::string text(1 << 20, '\0');
            ASSERT_EQ(CLIENT_PacketData("VideoAnalyseRule", &set, sizeof set, text.data(), 1 << 20), 1);
            // Going through c_str() cuts the text at its first zero byte, dropping the unused rest
            // of the megabyte before the closing braces are added.
            const std::string answer = R"({"params":{"table":)" + std::string(text.c_str()) + "}}";
            tagCFG_ANALYSERULES_INFO out{0, reinterpret_cast<char*>(back), static_cast<int32_t>(8 + size)};
            unsigned int ret = 0;
            ASSERT_EQ(CLIENT_ParseData("VideoAnalyseRule", answer.c_str(), &out, sizeof out, &ret), 1);
            ASSERT_EQ(out.nRuleCount, 1);
            // The linkage's own codec is tested with it; its cleared record
            // does not read back as zeros and is left out here.
            const std::size_t handler = 8 + k.codec->common.handler;
            for (std::size_t b = 0; b < 8 + size; ++b) {
                if (b >= handler && b < handler + sizeof(tagCFG_ALARM_MSG_HANDLE)) {
                    continue;
                }
                // Stops at the first difference, so one shifted member does not report thousands
                // of bytes.
                ASSERT_EQ(back[b], in[b]) << "byte " << b - 8 << " of the record";
            }
        }
    }
}

}  // namespace analyse_rule_round_trip_test

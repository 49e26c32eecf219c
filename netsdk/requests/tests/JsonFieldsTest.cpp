// The table-driven JSON reader: every kind of row, the conditions under
// which a row reads, dotted paths, packed records, and the shared reader of
// the common file-record fields.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;

namespace {

#pragma pack(push, 1)
// With one-byte packing i32 sits at offset 1, u32 at 5 and i64 at 13, so the checks copy the
// multi-byte members out with PACKED. The one-byte and char members have no alignment to break and
// are read directly. lead has no row, so what a test stores there must survive the read.
struct Packed {
    uint8_t lead;
    int32_t i32;
    uint32_t u32;
    int32_t id;
    int64_t i64;
    uint8_t byte;
    uint8_t ubyte;
    uint16_t word;
    uint8_t flag;
    char text[8];
    char bytes[8];
    NET_TIME time;
    NET_TIME utc;
    uint8_t fileType;
    int32_t nested;
    int32_t untouched;
};
#pragma pack(pop)

// A field of the packed record, read through a copy (no reference to a
// misaligned member).
#define PACKED(rec, m)                                                                              \
    ([&] {                                                                                          \
        std::remove_cvref_t<decltype(rec.m)> v;                                                     \
        std::memcpy(&v, reinterpret_cast<const char*>(&rec) + offsetof(Packed, m), sizeof v);        \
        return v;                                                                                   \
    }())

Value parsed(const char* text)
{
    Value v;
    NetSDK::Json::Reader().parse(text, v, false);
    return v;
}

// Each row ties a member to a path in the JSON text and to a kind of conversion. The optional last
// argument is the condition for reading; without it a member has only to be present and not null.
// Outer.Inner.Value steps through two objects.
const jsonfields::Row kRows[] = {
    JSON_FIELD(Packed, i32, "I", Int32),
    JSON_FIELD(Packed, u32, "U", UInt32),
    JSON_FIELD(Packed, id, "Id", IdInt32),
    JSON_FIELD(Packed, i64, "Big", Int64),
    JSON_FIELD(Packed, byte, "B", Byte),
    JSON_FIELD(Packed, ubyte, "UB", UByte),
    JSON_FIELD(Packed, word, "W", Word16),
    JSON_FIELD(Packed, flag, "Flag", Bool8),
    JSON_FIELD(Packed, text, "Text", Text),
    JSON_FIELD(Packed, bytes, "Bytes", Bytes),
    JSON_FIELD(Packed, time, "Time", Time),
    JSON_FIELD(Packed, utc, "UTC", UtcTime, Integral),
    JSON_FIELD(Packed, fileType, "Type", FileType),
    JSON_FIELD(Packed, nested, "Outer.Inner.Value", Int32),
    JSON_FIELD(Packed, untouched, "Missing", Int32),
};

}  // namespace

TEST(JsonFields, EveryKindLandsInAPackedRecord)
{
    // The numbers lie past the narrower ranges: 4000000000 is above the int32 maximum, 4294967295
    // is 0xFFFFFFFF and so -1 as an int32, and -9000000000 needs 64 bits.
    const Value v = parsed(R"({"I": -5, "U": 4000000000, "Id": 4294967295, "Big": -9000000000,
        "B": 300, "UB": 7, "W": 65535, "Flag": true, "Text": "abcdefghij", "Bytes": "0123456789",
        "Time": "2026-03-14 09:26:53", "UTC": 86400, "Type": "DAV",
        "Outer": {"Inner": {"Value": 42}}})");
    Packed p;
    std::memset(&p, 0, sizeof p);
    p.lead = 0xAB;
    const int32_t seventySeven = 77;
    // Stored through memcpy because the member is misaligned. 77 is not zero, so a reader that
    // wrote a default for the absent member would be noticed.
    std::memcpy(reinterpret_cast<char*>(&p) + offsetof(Packed, untouched), &seventySeven, 4);
    jsonfields::Read(v, &p, kRows);
    EXPECT_EQ(p.lead, 0xAB);
    EXPECT_EQ(PACKED(p, i32), -5);
    EXPECT_EQ(PACKED(p, u32), 4000000000u);
    EXPECT_EQ(PACKED(p, id), -1) << "an unsigned id keeps its bits";
    EXPECT_EQ(PACKED(p, i64), -9000000000LL);
    // The Byte kind keeps the low eight bits: 300 - 256 = 44.
    EXPECT_EQ(p.byte, static_cast<uint8_t>(300));
    EXPECT_EQ(p.ubyte, 7);
    EXPECT_EQ(PACKED(p, word), 65535);
    EXPECT_EQ(p.flag, 1);
    EXPECT_STREQ(p.text, "abcdefg") << "cut to the field, NUL kept";
    EXPECT_STREQ(p.bytes, "0123456");
    EXPECT_EQ(PACKED(p, time).dwYear, 2026u);
    EXPECT_EQ(PACKED(p, time).dwSecond, 53u);
    // 86400 seconds is exactly one day after the epoch, which is midnight UTC on 2 January 1970.
    // Read as local time in a zone west of UTC it would still be 1 January.
    EXPECT_EQ(PACKED(p, utc).dwYear, 1970u);
    EXPECT_EQ(PACKED(p, utc).dwDay, 2u);
    EXPECT_EQ(p.fileType, 2) << "\"dav\" in any case";
    EXPECT_EQ(PACKED(p, nested), 42) << "a dotted path";
    EXPECT_EQ(PACKED(p, untouched), 77) << "a missing member leaves its field";
}

TEST(JsonFields, ConditionsAndNullMembers)
{
    // The starting values differ from anything the first read could store, so a skipped field can
    // be told from one set to 0 or 1.
    struct Rec {
        int32_t present = 5;
        int32_t integral = 5;
        uint8_t boolean = 5;
        char text[4] = "xyz";
        int32_t always = 5;
    };
    static const jsonfields::Row rows[] = {
        JSON_FIELD(Rec, present, "P", Int32),
        JSON_FIELD(Rec, integral, "I", Int32, Integral),
        JSON_FIELD(Rec, boolean, "B", Bool8, Bool),
        JSON_FIELD(Rec, text, "T", Text, String),
        JSON_FIELD(Rec, always, "A", Int32, Always),
    };
    Rec r;
    jsonfields::Read(parsed(R"({"P": null, "I": "12", "B": 1, "T": 9})"), &r, rows);
    EXPECT_EQ(r.present, 5) << "null reads as missing";
    EXPECT_EQ(r.integral, 5) << "a text is not an integer";
    EXPECT_EQ(r.boolean, 5) << "a number is not a bool";
    EXPECT_STREQ(r.text, "xyz") << "a number is not a text";
    EXPECT_EQ(r.always, 0) << "read even when missing";
    // The same record is read again, now with members of the right type. false has to turn the 5
    // in boolean into 0, since the Bool condition asks for the type and not for a true value.
    jsonfields::Read(parsed(R"({"P": 1, "I": 12, "B": false, "T": "ab", "A": 3})"), &r, rows);
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.integral, 12);
    EXPECT_EQ(r.boolean, 0);
    EXPECT_STREQ(r.text, "ab");
    EXPECT_EQ(r.always, 3);
}

TEST(JsonFields, ATimeThatParsesInPartKeepsTheRest)
{
    struct Rec {
        NET_TIME t;
    } r{};
    r.t.dwHour = 9;
    r.t.dwMinute = 30;
    static const jsonfields::Row rows[] = {JSON_FIELD(Rec, t, "T", Time)};
    // Three of the six numbers are there, so year, month and day are stored and the 09:30 set
    // above stays.
    jsonfields::Read(parsed(R"({"T": "2026-03-14"})"), &r, rows);
    EXPECT_EQ(r.t.dwYear, 2026u);
    EXPECT_EQ(r.t.dwDay, 14u);
    EXPECT_EQ(r.t.dwHour, 9u);
    EXPECT_EQ(r.t.dwMinute, 30u);
}

TEST(JsonFields, TheCommonFileFieldsGoWhereTheRecordKeepsThem)
{
    struct File {
        uint8_t disk;
        int32_t channel;
        char path[16];
        NET_TIME start;
        NET_TIME end;
        uint32_t length;
        uint32_t cluster;
        uint8_t type;
        uint8_t repeat;
        uint32_t workDir;
    };
    const Value e = parsed(R"({"Channel": 3, "StartTime": "2026-03-14 09:00:00", "EndTime": "2026-03-14 09:10:00",
        "Type": "jpg", "Length": 1024, "Disk": 2, "Cluster": 9, "FilePath": "/mnt/a/b.jpg", "Repeat": 1,
        "WorkDirSN": 4000000000})");
    File all{};
    // A new FilePlaces has no field placed, and ReadFileRecord writes just the fields that are
    // given a place. One parsed text can therefore fill records of different layouts.
    jsonfields::FilePlaces places;
    places.channel = JSON_PLACE(File, channel);
    places.start = JSON_PLACE(File, start);
    places.end = JSON_PLACE(File, end);
    places.type = JSON_PLACE(File, type);
    places.length = JSON_PLACE(File, length);
    places.disk = JSON_PLACE(File, disk);
    places.cluster = JSON_PLACE(File, cluster);
    places.path = JSON_PLACE(File, path);
    // The place tells only where the path starts, so the width of the field goes beside it. The 12
    // characters of this path and their NUL fit in 16 bytes.
    places.pathSize = sizeof all.path;
    places.repeat = JSON_PLACE(File, repeat);
    places.workDir = JSON_PLACE(File, workDir);
    jsonfields::ReadFileRecord(e, &all, places);
    EXPECT_EQ(all.channel, 3);
    EXPECT_EQ(all.start.dwHour, 9u);
    EXPECT_EQ(all.end.dwMinute, 10u);
    EXPECT_EQ(all.type, 1);
    EXPECT_EQ(all.length, 1024u);
    EXPECT_EQ(all.disk, 2);
    EXPECT_EQ(all.cluster, 9u);
    EXPECT_STREQ(all.path, "/mnt/a/b.jpg");
    EXPECT_EQ(all.repeat, 1);
    EXPECT_EQ(all.workDir, 4000000000u);

    // A record without some of the fields: those are not written anywhere.
    struct Few {
        int32_t channel;
        // The guard starts at zero and directly follows channel, so a nonzero value written into
        // these 32 bytes through an unset place would show up.
        uint32_t guard[8];
    } few{};
    jsonfields::FilePlaces some;
    some.channel = JSON_PLACE(Few, channel);
    jsonfields::ReadFileRecord(e, &few, some);
    EXPECT_EQ(few.channel, 3);
    for (uint32_t g : few.guard) EXPECT_EQ(g, 0u);
}

// The shared parse and packet contract over small records: each envelope
// form, channels, room in the caller's buffer, versioned callers at their own
// stride, refusals that leave the buffer as it was, and the packet text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

using namespace ConfigSdk;
namespace Json = NetSDK::Json;

struct Plain {
    int32_t nChannel;
    int32_t nValue;
    char szName[8];
};

bool parsePlain(const Json::Value& in, void* record)
{
    auto* r = static_cast<Plain*>(record);
    r->nValue = in["Value"].asInt();
    GetJsonString(in["Name"], r->szName, sizeof(r->szName), true);
    return true;
}

bool writePlain(const void* record, Json::Value& out)
{
    const auto* r = static_cast<const Plain*>(record);
    out["Value"] = r->nValue;
    out["Name"] = std::string(r->szName, strnlen(r->szName, sizeof(r->szName)));
    return true;
}

bool parseTitle(const Json::Value& in, void* record)
{
    auto* r = static_cast<AV_CFG_ChannelName*>(record);
    r->nSerial = in["SerialNo"].asInt();
    GetJsonString(in["Name"], r->szName, sizeof(r->szName), true);
    return true;
}

bool writeTitle(const void* record, Json::Value& out)
{
    const auto* r = static_cast<const AV_CFG_ChannelName*>(record);
    out["SerialNo"] = r->nSerial;
    out["Name"] = r->szName;
    return true;
}

Descriptor channelTable()
{
    Descriptor d;
    d.form = Form::ChannelTable;
    d.size = sizeof(Plain);
    d.channelOffset = offsetof(Plain, nChannel);
    return d;
}

Descriptor versioned()
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = sizeof(AV_CFG_ChannelName);
    d.layout = &ParamCopy::kChannelName;
    return d;
}

std::string answer(const std::string& table, int channel = -1, const char* result = "true")
{
    return std::string("{\"result\":") + result + ",\"channel\":" + std::to_string(channel) +
           ",\"params\":{\"table\":" + table + "}}";
}

TEST(Contract, ChannelTableFillsChannelsWithinRoom)
{
    struct Case {
        std::string text;
        std::size_t room;
        int result;
        std::size_t filled;
        int channels[2];
        int values[2];
    };
    const std::string three = R"([{"Value":10},{"Value":11},{"Value":12}])";
    const Case cases[] = {
        {answer(three, -1), 2, 1, 2, {0, 1}, {10, 11}},
        {answer(three, -1), 4, 1, 3, {0, 1}, {10, 11}},
        {answer(R"({"Value":7})", 5), 2, 1, 1, {5, -9}, {7, -9}},
        {answer(three, 1), 2, 1, 1, {1, -9}, {10, -9}},  // one channel answered as an array: its first entry
        {answer(R"({"Value":7})", -1), 2, 0, 0, {-9, -9}, {-9, -9}},  // all channels need an array
        {R"({"result":true,"channel":-1,"params":{}})", 2, 1, 0, {-9, -9}, {-9, -9}},
        {answer(three, -1, "false"), 2, 0, 0, {-9, -9}, {-9, -9}},
        {R"({"channel":-1,"params":{"table":[]}})", 2, 0, 0, {-9, -9}, {-9, -9}},
        {"{\"result\":true,", 2, 0, 0, {-9, -9}, {-9, -9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Plain> out(c.room, Plain{-9, -9, "old"});
        unsigned int ret = 77;
        EXPECT_EQ(ParseWith(channelTable(), parsePlain, c.text.c_str(), out.data(),
                            static_cast<unsigned>(out.size() * sizeof(Plain)), &ret),
                  c.result);
        if (c.result) {
            EXPECT_EQ(ret, c.filled * sizeof(Plain));
        }
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(out[i].nChannel, c.channels[i]) << i;
            EXPECT_EQ(out[i].nValue, c.values[i]) << i;
        }
    }
}

TEST(Contract, ShortBuffersAndTextsThatDoNotFit)
{
    std::vector<uint8_t> buf(sizeof(Plain) - 1, 0xEE);
    unsigned int ret = 5;
    EXPECT_EQ(ParseWith(channelTable(), parsePlain, answer("[]").c_str(), buf.data(), static_cast<unsigned>(buf.size()),
                        &ret),
              0);
    for (uint8_t b : buf) {
        ASSERT_EQ(b, 0xEE);
    }
    EXPECT_EQ(ret, 5u);

    // A text longer than its field is cut and keeps the terminator.
    Plain one{};
    ASSERT_EQ(ParseWith(channelTable(), parsePlain, answer(R"({"Name":"abcdefghijk"})", 0).c_str(), &one, sizeof(one),
                        nullptr),
              1);
    EXPECT_STREQ(one.szName, "abcdefg");

    // The returned length can be left alone by a family that says so.
    Descriptor keep = channelTable();
    keep.keepReturnedLength = true;
    ret = 5;
    ASSERT_EQ(ParseWith(keep, parsePlain, answer(R"({"Value":1})", 0).c_str(), &one, sizeof(one), &ret), 1);
    EXPECT_EQ(ret, 5u);
}

TEST(Contract, FixedTableCapabilityAndNamedObjectForms)
{
    Descriptor fixed;
    fixed.form = Form::FixedTable;
    fixed.size = sizeof(Plain);
    Plain two[2] = {};
    unsigned int ret = 0;
    ASSERT_EQ(ParseWith(fixed, parsePlain, answer(R"({"Value":3})").c_str(), two, sizeof(two), &ret), 1);
    EXPECT_EQ(ret, sizeof(Plain));
    EXPECT_EQ(two[0].nValue, 3);
    ASSERT_EQ(ParseWith(fixed, parsePlain, answer("null").c_str(), two, sizeof(two), &ret), 1);
    EXPECT_EQ(ret, 0u);
    ASSERT_EQ(ParseWith(fixed, parsePlain, answer("12").c_str(), two, sizeof(two), &ret), 1);
    EXPECT_EQ(ret, 0u);
    fixed.nullTableFails = true;
    EXPECT_EQ(ParseWith(fixed, parsePlain, answer("null").c_str(), two, sizeof(two), &ret), 0);

    Descriptor caps;
    caps.form = Form::Capability;
    caps.size = sizeof(Plain);
    caps.checkResult = false;
    ASSERT_EQ(ParseWith(caps, parsePlain, R"({"params":{"caps":{"Value":8}}})", two, sizeof(two), &ret), 1);
    EXPECT_EQ(two[0].nValue, 8);
    EXPECT_EQ(ret, sizeof(Plain));

    Descriptor named;
    named.form = Form::NamedObject;
    named.size = sizeof(Plain);
    named.member = "WaterMark";
    named.checkResult = false;
    ASSERT_EQ(ParseWith(named, parsePlain, R"({"WaterMark":{"Value":9,"Name":"w"}})", two, sizeof(two), &ret), 1);
    EXPECT_EQ(two[0].nValue, 9);
    EXPECT_STREQ(two[0].szName, "w");
}

// A versioned caller receives what its size covers, at its own stride.
TEST(Contract, VersionedCallersAtTheirOwnSize)
{
    const std::string table = R"([{"SerialNo":1,"Name":"one"},{"SerialNo":2,"Name":"two"},{"SerialNo":3}])";
    // An older caller knowing only the serial number: 8 bytes a record.
    std::vector<int32_t> older(6, -1);
    older[0] = 8;
    older[2] = 8;
    older[4] = 8;
    unsigned int ret = 0;
    ASSERT_EQ(ParseWith(versioned(), parseTitle, answer(table).c_str(), older.data(), 24, &ret), 1);
    EXPECT_EQ(ret, 24u);
    EXPECT_EQ(older[1], 1);
    EXPECT_EQ(older[3], 2);
    EXPECT_EQ(older[5], 3);

    // The full declaration with room for two.
    AV_CFG_ChannelName full[2] = {};
    full[0].nStructSize = full[1].nStructSize = sizeof(AV_CFG_ChannelName);
    ASSERT_EQ(ParseWith(versioned(), parseTitle, answer(table).c_str(), full, sizeof(full), &ret), 1);
    EXPECT_EQ(ret, sizeof(full));
    EXPECT_STREQ(full[1].szName, "two");

    // Sizes a caller must not give: 0, negative, beyond its buffer.
    for (int32_t bad : {0, -4, static_cast<int32_t>(sizeof(full) + 1)}) {
        full[0].nStructSize = bad;
        EXPECT_EQ(ParseWith(versioned(), parseTitle, answer(table).c_str(), full, sizeof(full), &ret), 0) << bad;
    }
    full[0].nStructSize = sizeof(AV_CFG_ChannelName);
    EXPECT_EQ(ParseWith(versioned(), parseTitle, answer("7").c_str(), full, sizeof(full), &ret), 0);
}

TEST(Contract, PacketTextsObjectsArraysAndRoom)
{
    Descriptor fixed;
    fixed.size = sizeof(Plain);
    Plain two[2] = {{0, 1, "a"}, {1, 2, "b"}};
    char text[256];
    ASSERT_EQ(PacketWith(fixed, writePlain, two, sizeof(Plain), text, sizeof(text)), 1);
    EXPECT_STREQ(text, "{ \"Name\" : \"a\", \"Value\" : 1 }\n");
    ASSERT_EQ(PacketWith(fixed, writePlain, two, sizeof(two) + 3, text, sizeof(text)), 1);
    EXPECT_STREQ(text, "[ { \"Name\" : \"a\", \"Value\" : 1 }, { \"Name\" : \"b\", \"Value\" : 2 } ]\n");
    const std::size_t len = std::strlen(text);
    std::vector<char> exact(len + 1, 'q');
    EXPECT_EQ(PacketWith(fixed, writePlain, two, sizeof(two), exact.data(), static_cast<unsigned>(len)), 0);
    EXPECT_EQ(exact[len], 'q');
    EXPECT_EQ(PacketWith(fixed, writePlain, two, sizeof(two), exact.data(), static_cast<unsigned>(len + 1)), 1);
    // Less than one record: no text at all, never "null".
    std::memset(text, 'q', sizeof(text));
    EXPECT_EQ(PacketWith(fixed, writePlain, two, sizeof(Plain) - 1, text, sizeof(text)), 0);
    EXPECT_EQ(text[0], 'q');
    fixed.shape = PacketShape::AlwaysArray;
    ASSERT_EQ(PacketWith(fixed, writePlain, two, sizeof(Plain), text, sizeof(text)), 1);
    EXPECT_EQ(text[0], '[');

    // A versioned caller of an older declaration: what it lacks is written as zero.
    std::vector<int32_t> older = {8, 41, 8, 42};
    ASSERT_EQ(PacketWith(versioned(), writeTitle, older.data(), 16, text, sizeof(text)), 1);
    EXPECT_STREQ(text, "[ { \"Name\" : \"\", \"SerialNo\" : 41 }, { \"Name\" : \"\", \"SerialNo\" : 42 } ]\n");
    older[0] = 0;
    EXPECT_EQ(PacketWith(versioned(), writeTitle, older.data(), 16, text, sizeof(text)), 0);
}

// The buffer around a packet's text: cleared over its whole length unless the
// family keeps it, in which case a failure leaves it as it was too.
TEST(Contract, PacketOutputClearedOrKept)
{
    Descriptor d;
    d.size = sizeof(Plain);
    const Plain one{0, 1, "a"};
    const std::string expected = "{ \"Name\" : \"a\", \"Value\" : 1 }\n";
    for (const Output rule : {Output::Cleared, Output::Kept}) {
        SCOPED_TRACE(rule == Output::Cleared ? "cleared" : "kept");
        d.packetOutput = rule;
        const char fill = rule == Output::Cleared ? '\0' : 'q';
        std::vector<char> out(64, 'q');
        ASSERT_EQ(PacketWith(d, writePlain, &one, sizeof one, out.data(), static_cast<unsigned>(out.size())), 1);
        EXPECT_STREQ(out.data(), expected.c_str());
        EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(expected.size()) + 1, out.end()),
                  std::string(out.size() - expected.size() - 1, fill));
        // too short: 0, the buffer empty or as it was
        std::vector<char> shortOut(expected.size(), 'q');
        EXPECT_EQ(PacketWith(d, writePlain, &one, sizeof one, shortOut.data(), static_cast<unsigned>(shortOut.size())),
                  0);
        EXPECT_EQ(std::string(shortOut.begin(), shortOut.end()), std::string(shortOut.size(), fill));

        // the same through the writer of the families that build their own tree
        Json::Value v;
        v["Value"] = 1;
        std::vector<char> text(32, 'q');
        ASSERT_EQ(WriteText(v, text.data(), static_cast<unsigned>(text.size()), rule), 1);
        EXPECT_STREQ(text.data(), "{ \"Value\" : 1 }\n");
        EXPECT_EQ(text.back(), fill);
        std::vector<char> tiny(4, 'q');
        EXPECT_EQ(WriteText(v, tiny.data(), static_cast<unsigned>(tiny.size()), rule), 0);
        EXPECT_EQ(std::string(tiny.begin(), tiny.end()), std::string(4, fill));
    }
}

// "result" by the converter's boolean read: numbers when not 0, texts, arrays
// and objects when not empty; null and a missing one are false.
TEST(Contract, ResultByTheBooleanRead)
{
    struct Case {
        const char* result;  // nullptr: no "result"
        int strict;          // Reply::True
        int orNull;          // Reply::TrueOrNull
    };
    const Case cases[] = {
        {"true", 1, 1},  {"false", 0, 0}, {"1", 1, 1},   {"0", 0, 0},   {"-2", 1, 1},    {"0.5", 1, 1},
        {"\"x\"", 1, 1}, {"\"\"", 0, 0},  {"[0]", 1, 1}, {"{}", 0, 0},  {"null", 0, 1}, {nullptr, 0, 1},
    };
    Descriptor d;
    d.form = Form::FixedTable;
    d.size = sizeof(Plain);
    for (const Case& c : cases) {
        const std::string text = std::string("{") + (c.result ? std::string("\"result\":") + c.result + "," : "") +
                                 R"("params":{"table":{"Value":4}}})";
        SCOPED_TRACE(text);
        for (const Reply reply : {Reply::True, Reply::TrueOrNull}) {
            d.reply = reply;
            Plain one{};
            EXPECT_EQ(ParseWith(d, parsePlain, text.c_str(), &one, sizeof one, nullptr),
                      reply == Reply::True ? c.strict : c.orNull);
        }
    }
}

}  // namespace

// The tables the binary converters write for "Encode", "Record",
// "ChannelTitle", "VideoColor" and "VideoWidget" parse here, and the packet of
// what was parsed gives every member back that these records carry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxconfigsdk_record.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;
using Allow = std::function<bool(const std::string& path, const Json::Value& value)>;

// A parse failure is recorded but does not stop the test: the caller gets whatever the reader left
// in the value. The message shows at most the first 200 characters of the text.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text.substr(0, 200);
    return v;
}

// Leaves of a that b lacks or holds differently, unless allowed.
void leavesOf(const Json::Value& a, const Json::Value& b, const std::string& path, const Allow& allowed,
              std::vector<std::string>& wrong)
{
    // Only leaves are judged. An empty object or array in a has none, so it passes whatever b
    // holds, and members that only b has go unseen. That is why crossCheck calls this a second
    // time with the two values swapped.
    if (a.type() == Json::objectValue || a.type() == Json::arrayValue) {
        if (a.type() == Json::objectValue) {
            for (const std::string& key : a.getMemberNames()) {
                // A key missing from b, or a b that is no object, turns into the null value. The
                // walk then still goes down to each leaf of a and reports it under its own path,
                // while a null leaf in a equals a missing one.
                const Json::Value* other =
                    b.type() == Json::objectValue ? b.find(key.data(), key.data() + key.size()) : nullptr;
                leavesOf(a[key], other ? *other : Json::Value::nullSingleton(), path + "/" + key, allowed, wrong);
            }
        } else {
            for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
                const Json::Value& other =
                    b.type() == Json::arrayValue && i < b.size() ? b[i] : Json::Value::nullSingleton();
                leavesOf(a[i], other, path + "/" + std::to_string(i), allowed, wrong);
            }
        }
        return;
    }
    // Numbers are compared as doubles, so 1 and 1.0 count as the same even when the reader stored
    // them as different number types.
    const bool same = (a.isNumeric() && b.isNumeric()) ? a.asDouble() == b.asDouble() : a == b;
    if (!same && !allowed(path, a)) {
        wrong.push_back(path);
    }
}

// The expected tables are shared with the request tests of netsdk, so a change to one of those
// files also changes what these tests demand.
std::string fixture(const std::string& name)
{
    return talvo::test::readFile(talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/config/golden/" + name +
                                 ".json");
}

bool endsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    // The size is tested first because s.size() - n is unsigned and would wrap round for a text
    // shorter than the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Parses the table, packets the records back and compares both ways.
void crossCheck(const char* name, void* records, unsigned int bytes, const Allow& missing, const Allow& extra)
{
    // An ASSERT in here leaves only this function. A test that makes several checks goes on to the
    // next one, and the trace tells which table failed.
    SCOPED_TRACE(name);
    const std::string table = fixture(name);
    ASSERT_FALSE(table.empty());
    // The fixture holds the bare table, while the parser expects the device's whole answer, so the
    // table is wrapped in one.
    const std::string answer = "{\"result\":true,\"channel\":0,\"params\":{\"table\":" + table + "}}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData(name, answer.c_str(), records, bytes, &ret), 1);
    ASSERT_GT(ret, 0u);
    std::vector<char> text(1 << 20);
    // The packet gets the length that the parse returned, not the size of the buffer, so only
    // records that were really filled are written back.
    ASSERT_EQ(CLIENT_PacketData(name, records, ret, text.data(), text.size()), 1);
    const Json::Value theirs = read(table);
    const Json::Value ours = read(text.data());
    std::vector<std::string> wrong;
    // The first pass finds what the packet lost or changed, the second what it added. A leaf
    // present on both sides with different values turns up in both passes, so a permitted change
    // has to be allowed by both rules.
    leavesOf(theirs, ours, "", missing, wrong);
    leavesOf(ours, theirs, "", extra, wrong);
    std::string list;
    for (const std::string& w : wrong) {
        list += w + " ";
    }
    EXPECT_TRUE(wrong.empty()) << list;
}

const Allow kNothing = [](const std::string&, const Json::Value&) { return false; };

// A section text whose time fields are not two digits: the section reader
// takes two digits per field, as devices send them, so such junk cannot come
// back whole.
bool oddSection(const std::string& path, const Json::Value& v)
{
    if (path.find("TimeSection") == std::string::npos || !v.isString()) {
        return false;
    }
    // Digits before the first space belong to the mask and are not counted. In "1
    // 00:00:00-240:00:00" the space starts the counting, each colon or dash sets run back to 0,
    // and the last digit of 240 brings it to 3, so the text is odd. With 24 in that place run
    // stops at 2 and the text must come back whole.
    int run = 0;
    bool afterMask = false;
    for (const char c : v.asString()) {
        if (c >= '0' && c <= '9') {
            if (afterMask && ++run > 2) {
                return true;
            }
        } else {
            afterMask = afterMask || c == ' ';
            run = 0;
        }
    }
    return false;
}

TEST(CrossTables, EncodeGivesBackEveryCarriedMember)
{
    auto info = std::make_unique<tagCFG_ENCODE_INFO>();
    std::memset(info.get(), 0, sizeof *info);
    crossCheck(
        "Encode", info.get(), sizeof *info,
        [](const std::string& path, const Json::Value& v) {
            // Not carried by the record; words no table knows are left out.
            return endsWith(path, "/QualityRange") ||
                   ((endsWith(path, "/Compression") || endsWith(path, "/BitRateControl")) && v.asString().empty());
        },
        [](const std::string&, const Json::Value& v) { return v.isNull(); });  // streams the table lacks
}

TEST(CrossTables, RecordGivesBackEveryMember)
{
    auto plan = std::make_unique<tagCFG_RECORD_INFO>();
    // The table is read once more here because the second pass hands its rule our value, while
    // oddSection has to look at the text the table held.
    const Json::Value theirs = read(fixture("Record"));
    crossCheck("Record", plan.get(), sizeof *plan, oddSection, [&](const std::string& path, const Json::Value&) {
        if (path == "/Stream" || path == "/Redundancy") {
            return true;  // written as read: 0 and false
        }
        // "/TimeSection/<day>/<i>": the section that could not come back whole.
        int day = 0;
        int i = 0;
        // Both numbers must be found before the table is indexed. "/TimeSection/3/1" converts two
        // and looks up day 3, section 1. Any other path gives fewer and is not excused.
        return std::sscanf(path.c_str(), "/TimeSection/%d/%d", &day, &i) == 2 &&
               oddSection(path, theirs["TimeSection"][day][i]);
    });
}

TEST(CrossTables, ChannelTitleVideoColorAndWidget)
{
    AV_CFG_ChannelName title{};
    ParamCopy::Prepare(ParamCopy::kChannelName, &title);
    const std::string name = read(fixture("ChannelTitle"))["Name"].asString();
    crossCheck(
        "ChannelTitle", &title, sizeof title,
        [&](const std::string& path, const Json::Value&) {
            // The lambda holds title by reference and runs after the parse, so it sees the parsed
            // name. A long name is accepted only if the array kept its first characters, one fewer
            // than its size to leave room for the terminator.
            return path == "/Name" && std::string(title.szName) == name.substr(0, sizeof title.szName - 1);
        },
        [&](const std::string& path, const Json::Value&) {
            return path == "/SerialNo" ||
                   (path == "/Name" && std::string(title.szName) == name.substr(0, sizeof title.szName - 1));
        });

    AV_CFG_ChannelVideoColor color{};
    ParamCopy::Prepare(ParamCopy::kChannelVideoColor, &color);
    const Json::Value colors = read(fixture("VideoColor"));
    crossCheck("VideoColor", &color, sizeof color, oddSection, [&](const std::string& path, const Json::Value&) {
        // For "/2/TimeSection" the text after the slash is "2/TimeSection", and stoi stops at the
        // next slash and gives 2, the index of the colour in the table. The check of the ending
        // comes first, so stoi is not tried on other members.
        return endsWith(path, "/Gamma") ||
               (endsWith(path, "/TimeSection") && oddSection(path, colors[std::stoi(path.substr(1))]["TimeSection"]));
    });

    auto widget = std::make_unique<AV_CFG_VideoWidget>();
    std::memset(widget.get(), 0, sizeof *widget);
    ParamCopy::Prepare(ParamCopy::kVideoWidget, widget.get());
    // Every member is written; those the table lacks come out as zeros.
    crossCheck("VideoWidget", widget.get(), sizeof *widget, kNothing, [](const std::string&, const Json::Value& v) {
        return v.isString() ? v.asString().empty() : !v.asBool();
    });
}

}  // namespace

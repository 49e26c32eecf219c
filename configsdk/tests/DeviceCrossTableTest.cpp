// The tables the binary converters and the configuration requests write for
// "Network", "Email", "Locales", "NTP", "AccessFilter", "AutoMaintain",
// "DVRIP", "RTSP", "RemoteDevice" and "Multicast" parse here, and the packet
// of what was parsed gives back every member these records carry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;
using CarriedRule = std::function<bool(const std::string& path, const Json::Value& theirs, const Json::Value& ours)>;

Json::Value readTable(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    // This check does not end the test either, so a broken text also shows up below as differing
    // leaves.
    EXPECT_TRUE(reader.parse(text, v, false)) << text.substr(0, 200);
    return v;
}

// Leaves of a that b lacks or holds differently, unless the rule allows it.
void differingLeaves(const Json::Value& a, const Json::Value& b, const std::string& path, const CarriedRule& allowed,
                     std::vector<std::string>& wrong)
{
    if (a.type() == Json::objectValue) {
        for (const std::string& key : a.getMemberNames()) {
            // Whatever b lacks is compared as null, so a whole missing branch is reported leaf by
            // leaf, each with its full path, and not as one entry.
            const Json::Value* other =
                b.type() == Json::objectValue ? b.find(key.data(), key.data() + key.size()) : nullptr;
            differingLeaves(a[key], other ? *other : Json::Value::nullSingleton(), path + "/" + key, allowed, wrong);
        }
        return;
    }
    if (a.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            const Json::Value& other =
                b.type() == Json::arrayValue && i < b.size() ? b[i] : Json::Value::nullSingleton();
            differingLeaves(a[i], other, path + "/" + std::to_string(i), allowed, wrong);
        }
        return;
    }
    const bool same = (a.isNumeric() && b.isNumeric()) ? a.asDouble() == b.asDouble() : a == b;
    // The rule receives the values in the order of a and b. A caller that swaps the two tables has
    // to swap the rule's parameters as well.
    if (!same && !allowed(path, a, b)) {
        wrong.push_back(path);
    }
}

std::string tableFixture(const std::string& name)
{
    return talvo::test::readFile(talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/config/golden/" + name +
                                 ".json");
}

// A text cut to its array: ours is the start of theirs.
bool cutText(const Json::Value& theirs, const Json::Value& ours)
{
    // The 15 characters keep short wrong values from passing as cut ones: "ad" in place of "admin"
    // is a true prefix, but with 2 characters it is still reported.
    return theirs.isString() && ours.isString() && ours.asString().size() >= 15 &&
           theirs.asString().compare(0, ours.asString().size(), ours.asString()) == 0;
}

// What our text adds beyond the table: the members a record always writes,
// at their zero values.
bool defaultValue(const std::string&, const Json::Value& ours, const Json::Value&)
{
    // This is used only for the pass that looks for additions. If the table holds 5 and our text
    // 0, this rule lets the 0 through, but the other pass still reports the lost 5.
    return ours.isNull() || (ours.isBool() && !ours.asBool()) || (ours.isNumeric() && ours.asDouble() == 0) ||
           (ours.isString() && ours.asString().empty());
}

void crossCheckDevice(const char* name, const char* fixtureName, void* records, unsigned int bytes,
                      const std::vector<std::string>& notCarried)
{
    // The trace shows the fixture and not the configuration name, because one name can be checked
    // against several tables, as DVRIP is.
    SCOPED_TRACE(fixtureName);
    const std::string table = tableFixture(fixtureName);
    ASSERT_FALSE(table.empty());
    const std::string answer = R"({"result":true,"params":{"table":)" + table + "}}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData(name, answer.c_str(), records, bytes, &ret), 1);
    ASSERT_GT(ret, 0u);
    std::vector<char> text(1 << 21);
    // The returned length limits the packet to the records the parse reported, whatever room the
    // caller offered.
    ASSERT_EQ(CLIENT_PacketData(name, records, ret, text.data(), static_cast<unsigned>(text.size())), 1);
    const Json::Value theirs = readTable(table);
    const Json::Value ours = readTable(text.data());
    std::vector<std::string> wrong;
    // Tails are matched at the end of the path, at any depth. Because a tail begins with a slash
    // it matches a whole member name: "/Enable" covers "/eth0/Enable" but not "/eth0/DhcpEnable".
    const auto notCarriedPath = [&](const std::string& path) {
        for (const std::string& tail : notCarried) {
            if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
                return true;
            }
        }
        return false;
    };
    differingLeaves(
        theirs, ours, "",
        [&](const std::string& path, const Json::Value& t, const Json::Value& o) {
            // Members that are not carried and texts cut to their array are the only losses
            // accepted. A member that merely falls back to zero is reported here.
            return notCarriedPath(path) || cutText(t, o);
        },
        wrong);
    differingLeaves(
        ours, theirs, "",
        [&](const std::string& path, const Json::Value& o, const Json::Value& t) {
            // In this pass a is our text, so the parameters arrive as ours and then theirs.
            // cutText still needs the table's value first, hence the changed order in its call.
            return defaultValue(path, o, t) || notCarriedPath(path) || cutText(t, o);
        },
        wrong);
    std::string list;
    for (const std::string& w : wrong) {
        list += w + " ";
    }
    EXPECT_TRUE(wrong.empty()) << list;
}

TEST(DeviceCrossTables, NetworkFamilyTablesComeBack)
{
    auto network = std::make_unique<tagCFG_NETWORK_SETTINGS>();
    crossCheckDevice("Network", "Network", network.get(), sizeof *network, {"/Enable"});
    auto email = std::make_unique<tagCFG_EMAIL_SETTINGS>();
    crossCheckDevice("Email", "Email", email.get(), sizeof *email, {});
    // Each table gets a fresh record, so values left from the first one cannot hide a member that
    // the second parse failed to set.
    for (const char* fixture : {"DVRIP_NET", "DVRIP_REGISTER"}) {
        auto dvrip = std::make_unique<tagCFG_DVRIP_SETTINGS>();
        crossCheckDevice("DVRIP", fixture, dvrip.get(), sizeof *dvrip, {});
    }
    tagCFG_RTSP_INFO_OUT rtsp{};
    // This record states its own size, which is filled in before the parse as a caller would do.
    rtsp.nStructSize = sizeof rtsp;
    crossCheckDevice("RTSP", "RTSP", &rtsp, sizeof rtsp, {});
}

TEST(DeviceCrossTables, DeviceWideTablesComeBack)
{
    auto locales = std::make_unique<AV_CFG_Locales>();
    ParamCopy::Prepare(ParamCopy::kLocales, locales.get());
    crossCheckDevice("Locales", "Locales", locales.get(), sizeof *locales, {"/Merged"});
    tagCFG_NTP_INFO ntp{};
    crossCheckDevice("NTP", "NTP", &ntp, sizeof ntp, {});
    auto filter = std::make_unique<AV_CFG_AccessFilter>();
    // The order matters: clearing the record after Prepare would wipe the sizes that Prepare has
    // just written.
    std::memset(filter.get(), 0, sizeof *filter);
    ParamCopy::Prepare(ParamCopy::kAccessFilter, filter.get());
    crossCheckDevice("AccessFilter", "AccessFilter", filter.get(), sizeof *filter,
                     {"/Type"});  // written as "BannedList"
    AV_CFG_AutoMaintain maintain{};
    ParamCopy::Prepare(ParamCopy::kAutoMaintain, &maintain);
    crossCheckDevice("AutoMaintain", "AutoMaintain", &maintain, sizeof maintain, {});

    // There is room for 32 devices, and each needs its own Prepare because each record carries its
    // own sizes. What goes into the packet is decided by the returned length, not by these 32.
    std::vector<AV_CFG_RemoteDevice> devices(32);
    std::memset(devices.data(), 0, devices.size() * sizeof devices[0]);
    for (auto& d : devices) {
        ParamCopy::Prepare(ParamCopy::kRemoteDevice, &d);
    }
    crossCheckDevice("RemoteDevice", "RemoteDevice", devices.data(),
                     static_cast<unsigned>(devices.size() * sizeof devices[0]),
                     {"/Definition"});  // written as "Standard"
}

TEST(DeviceCrossTables, MulticastThroughTheRequestsReaderAndBack)
{
    // The parse fills one type, with the lists inside it, while the packet reads another, which
    // holds pointers and counts. crossCheckDevice passes the same records to both calls, so this
    // test does the steps itself.
    auto out = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    std::memset(out.get(), 0, sizeof *out);
    out->dwSize = sizeof *out;
    // The position in this array ties the two halves of the test together: 0 to 3 are used again
    // below to fill the matching pointer and count of the packet's input.
    tagCFG_MULTICASTS_INFO* lists[] = {&out->stuTSMulticast, &out->stuRTPMulticast, &out->stuQXIIMulticast,
                                       &out->stuRTPAudioMulticast};
    for (auto* l : lists) {
        l->dwSize = sizeof *l;
        for (auto& e : l->stuMulticast) {
            e.dwSize = sizeof e;  // the caller's entry sizes, which the reader leaves alone
        }
    }
    const std::string table = tableFixture("Multicast");
    const std::string answer = R"({"result":true,"params":{"table":)" + table + "}}";
    ASSERT_EQ(CLIENT_ParseData("Multicast", answer.c_str(), out.get(), sizeof *out, nullptr), 1);
    tagCFG_MULTICASTS_INFO_IN in{};
    in.nStructSize = sizeof in;
    // The input only borrows the arrays inside out, so out has to stay alive until the packet is
    // written. The counts come from the parse, which keeps unused entries out of the text.
    in.pTSMulti = lists[0]->stuMulticast;
    in.nTSCount = static_cast<int32_t>(lists[0]->nCount);
    in.pRTPMulti = lists[1]->stuMulticast;
    in.nRTPCount = static_cast<int32_t>(lists[1]->nCount);
    in.pQXIIMulti = lists[2]->stuMulticast;
    in.nQXIICount = static_cast<int32_t>(lists[2]->nCount);
    in.pRTPAudioMulti = lists[3]->stuMulticast;
    in.nRTPAudioCount = static_cast<int32_t>(lists[3]->nCount);
    std::vector<char> text(1 << 20);
    ASSERT_EQ(CLIENT_PacketData("Multicast", &in, sizeof in, text.data(), static_cast<unsigned>(text.size())), 1);
    std::vector<std::string> wrong;
    // Nothing is excused in this direction: each leaf of the table has to come back with the same
    // value, and cut texts are not accepted.
    differingLeaves(
        readTable(table), readTable(text.data()), "",
        [](const std::string&, const Json::Value&, const Json::Value&) { return false; }, wrong);
    differingLeaves(
        readTable(text.data()), readTable(table), "",
        [](const std::string& path, const Json::Value& ours, const Json::Value& theirs) {
            // StreamType may be added with any value. Where the table itself has one, the pass
            // above still demands that it is unchanged.
            return defaultValue(path, ours, theirs) || path.find("/StreamType") != std::string::npos;
        },
        wrong);
    EXPECT_TRUE(wrong.empty()) << (wrong.empty() ? "" : wrong.front());
}

}  // namespace

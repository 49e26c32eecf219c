// The network configurations: RTSP, multicast, interfaces by name, the
// private service with its register servers, phone messages, "STP", e-mail,
// the wireless page size and the legacy NAS form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_network.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Runs the network configurations through the parse and packet calls and checks the return value,
// the reported length and the members on either side. Output records are often filled with a byte
// pattern or odd values first, so that a member that was cleared, written or left alone can be
// told apart. listOf builds JSON arrays that exceed the record limits, with the index inside each
// entry, so the entry that landed in a slot can be recognised. On the way out, dt::packed makes
// the text and dt::valueOf opens it; a final 0 to dt::packed goes with input that must give no
// text.
std::string listOf(int n, const std::string& prefix, const std::string& suffix)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + prefix + std::to_string(i) + suffix;
    }
    return s + "]";
}

TEST(NetworkRtsp, ResultAndCallerSize)
{
    tagCFG_RTSP_INFO_OUT r;
    // Filling with 0x7f makes untouched members stand out as 0x7f7f7f7f. The fill also hits the
    // size word, which therefore has to be set again afterwards.
    std::memset(&r, 0x7f, sizeof r);
    r.nStructSize = sizeof r;
    unsigned int ret = 0;
    // An answer with neither "result" nor a table counts as an empty configuration: the call
    // succeeds, and the members go from the fill pattern to 0.
    ASSERT_EQ(CLIENT_ParseData("RTSP", R"({"id":4})", &r, sizeof r, &ret), 1);
    EXPECT_EQ(ret, sizeof r);
    EXPECT_EQ(r.nPort, 0);
    EXPECT_EQ(r.nHttpPort, 0);
    ASSERT_EQ(CLIENT_ParseData("RTSP",
                               dt::answerOf(R"({"Enable":true,"Port":554,"RTP":{"StartPort":20000,"EndPort":40000},)"
                                            R"("RtspOverHttp":{"Enable":true,"Port":8080}})")
                                   .c_str(),
                               &r, sizeof r, &ret),
              1);
    // The nested "RTP" and "RtspOverHttp" objects are flattened into members of the one record.
    EXPECT_EQ(r.nRtpEndPort, 40000);
    EXPECT_EQ(r.nHttpPort, 8080);
    // "result" is not read: an answer with its table is read whatever it says.
    ASSERT_EQ(CLIENT_ParseData("RTSP", R"({"result":false,"params":{"table":{"Port":1}}})", &r, sizeof r, &ret), 1);
    EXPECT_EQ(r.nPort, 1);
    // An error answer without a table fails (read as an empty configuration
    // it would be the device's failure reported as success), and the members
    // are cleared.
    ret = 0;
    EXPECT_EQ(CLIENT_ParseData("RTSP", R"({"result":false,"error":{"code":268632064}})", &r, sizeof r, &ret), 0);
    // The port was 1 from the parse before, so 0 shows that the failed call cleared it. A caller
    // cannot rely on its previous settings after a failure.
    EXPECT_EQ(r.nPort, 0);
    EXPECT_EQ(ret, 0u);
    std::memset(&r, 0x7f, sizeof r);
    r.nStructSize = sizeof r;
    // Text that is not JSON fails in the same way: the members are cleared, but the caller's size
    // word survives, so the record can be used for another call.
    EXPECT_EQ(CLIENT_ParseData("RTSP", "not json", &r, sizeof r, &ret), 0);
    EXPECT_EQ(r.nRtpStartPort, 0);
    EXPECT_EQ(r.nStructSize, static_cast<int32_t>(sizeof r));
    // A caller whose size stops at the RTP end port has nothing written past it.
    std::memset(&r, 0x7f, sizeof r);
    // The size word ends just before bHttpEnable, as from a caller with a shorter record. The port
    // before that point is written, while the HTTP port behind it keeps its fill bytes.
    r.nStructSize = offsetof(tagCFG_RTSP_INFO_OUT, bHttpEnable);
    ASSERT_EQ(CLIENT_ParseData("RTSP", dt::answerOf(R"({"Port":9})").c_str(), &r, sizeof r, &ret), 1);
    EXPECT_EQ(r.nPort, 9);
    EXPECT_EQ(r.nHttpPort, 0x7f7f7f7f);

    tagCFG_RTSP_INFO_IN in{};
    // The same cut applies when packing. The HTTP members are set to 1 and 99 but lie outside the
    // stated size, so the text carries false and 0 for them.
    in.nStructSize = offsetof(tagCFG_RTSP_INFO_IN, bHttpEnable);
    in.nRtpEndPort = 5;
    in.bHttpEnable = 1;
    in.nHttpPort = 99;
    const Json::Value v = dt::valueOf(dt::packed("RTSP", &in, sizeof in));
    EXPECT_EQ(v["RTP"]["EndPort"].asInt(), 5);
    EXPECT_FALSE(v["RtspOverHttp"]["Enable"].asBool());
    EXPECT_EQ(v["RtspOverHttp"]["Port"].asInt(), 0);
}

TEST(NetworkMulticast, ListsAndResult)
{
    auto out = std::make_unique<tagCFG_MULTICASTS_INFO_OUT>();
    // Zeroes the output and sets the sizes of three lists. The audio list's size is deliberately
    // left at 0, so that the test can show a list without a size being passed over even when the
    // answer has entries for it.
    auto reset = [&] {
        std::memset(out.get(), 0, sizeof *out);
        out->dwSize = sizeof *out;
        out->stuTSMulticast.dwSize = out->stuRTPMulticast.dwSize = out->stuQXIIMulticast.dwSize =
            sizeof(tagCFG_MULTICASTS_INFO);
    };
    reset();
    // Offers 300 "TS" entries whose port equals their index. The list stops at 256, so the last
    // one kept is index 255 with port 255.
    const std::string answer = dt::answerOf(R"({"TS":)" + listOf(300, R"({"StreamType":"extra2","Port":)", "}") +
                                            R"(,"QXII":[{"StreamType":"Other","MulticastAddr":"239.1.1.1"}],)"
                                            R"("RTPAudio":[{"Port":5}]})");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Multicast", answer.c_str(), out.get(), sizeof *out, &ret), 1);
    EXPECT_EQ(ret, sizeof *out);
    EXPECT_EQ(out->stuTSMulticast.nCount, 256u);
    EXPECT_EQ(out->stuTSMulticast.stuMulticast[255].nPort, 255);
    // "extra2" is read as stream type 2, while the unknown name "Other" falls back to 0.
    EXPECT_EQ(out->stuTSMulticast.stuMulticast[0].nStreamType, 2);
    EXPECT_EQ(out->stuQXIIMulticast.stuMulticast[0].nStreamType, 0);
    EXPECT_STREQ(out->stuQXIIMulticast.stuMulticast[0].szMulticastAddr, "239.1.1.1");
    // The caller left the audio list's size at 0: it keeps its count.
    EXPECT_EQ(out->stuRTPAudioMulticast.nCount, 0u);

    // A "result" of any value has the table read.
    reset();
    ASSERT_EQ(CLIENT_ParseData("Multicast", R"({"result":false,"params":{"table":{"TS":[{}]}}})", out.get(),
                               sizeof *out, &ret),
              1);
    EXPECT_EQ(out->stuTSMulticast.nCount, 1u);
    // An error answer without a table fails (it would be the device's
    // failure reported as success); the sized lists' counts become 0.
    out->stuTSMulticast.nCount = 7;
    EXPECT_EQ(CLIENT_ParseData("Multicast", R"({"result":false})", out.get(), sizeof *out, &ret), 0);
    EXPECT_EQ(out->stuTSMulticast.nCount, 0u);
    // The lists are judged by their own sizes, not by the output's size word.
    reset();
    out->dwSize = 0;
    // With the outer size word at 0, the "RTP" list is still filled, because its own size is set.
    ASSERT_EQ(CLIENT_ParseData("Multicast", dt::answerOf(R"({"RTP":[{"Port":3}]})").c_str(), out.get(), sizeof *out,
                               &ret),
              1);
    EXPECT_EQ(out->stuRTPMulticast.nCount, 1u);
    EXPECT_EQ(out->stuRTPMulticast.stuMulticast[0].nPort, 3);
    EXPECT_EQ(out->stuRTPMulticast.stuMulticast[0].dwSize, 0u);  // the caller's entry size is not written
    EXPECT_EQ(out->dwSize, 0u);
    // Without "result" the table is not read.
    ASSERT_EQ(CLIENT_ParseData("Multicast", R"({"params":{"table":{"TS":[{}]}}})", out.get(), sizeof *out, &ret), 1);
    EXPECT_EQ(out->stuTSMulticast.nCount, 0u);
}

TEST(NetworkMulticast, PacketStepsAtTheCallersStride)
{
    std::vector<tagCFG_MULTICAST_INFO> entries(3);
    std::memset(entries.data(), 0, entries.size() * sizeof entries[0]);
    for (auto& e : entries) {
        e.dwSize = sizeof e;
    }
    // Stream type 9 has no name of its own and is written as "Main".
    entries[0].nStreamType = 9;
    // The port is set in the third entry alone, so finding 7 at index 2 proves that the step from
    // entry to entry has the right width.
    entries[2].nPort = 7;
    tagCFG_MULTICASTS_INFO_IN in{};
    in.nStructSize = sizeof in;
    in.pTSMulti = entries.data();
    in.nTSCount = 1;
    in.nQXIICount = 3;  // no address: no member
    // Both groups read from the same array. The step between entries comes from the dwSize of the
    // first one, so changing entries[0] below affects the whole walk.
    in.pRTPAudioMulti = entries.data();
    in.nRTPAudioCount = 3;
    Json::Value v = dt::valueOf(dt::packed("Multicast", &in, sizeof in));
    EXPECT_EQ(v["TS"][0]["StreamType"].asString(), "Main");
    EXPECT_FALSE(v.isMember("QXII"));
    ASSERT_EQ(v["RTPAudio"].size(), 3u);
    EXPECT_EQ(v["RTPAudio"][2]["Port"].asInt(), 7);

    // Hostile strides: refused, nothing read outside the entries.
    struct Case {
        int32_t firstSize;
        int32_t count;
    };
    // A step of 0 would read the first entry again and again, and -536 becomes 4294966760 once
    // stored in the unsigned size. The count of 2 makes the packer take a step at all.
    for (const Case& c : {Case{0, 2}, Case{-536, 2}}) {
        SCOPED_TRACE(c.firstSize);
        entries[0].dwSize = static_cast<uint32_t>(c.firstSize);
        in.nRTPAudioCount = c.count;
        dt::packed("Multicast", &in, sizeof in, 0);
    }
    // A negative count leaves its group without entries; the others are written.
    entries[0].dwSize = sizeof entries[0];
    in.nRTPAudioCount = -1;
    v = dt::valueOf(dt::packed("Multicast", &in, sizeof in));
    EXPECT_FALSE(v.isMember("RTPAudio"));
    EXPECT_EQ(v["TS"].size(), 1u);
    // A count beyond the reading's 256 writes every entry the caller gives.
    std::vector<tagCFG_MULTICAST_INFO> many(300);
    std::memset(many.data(), 0, many.size() * sizeof many[0]);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].dwSize = sizeof many[i];
        // The port repeats the index, so 299 in the last entry shows that the walk covered all 300
        // without a gap.
        many[i].nPort = static_cast<int32_t>(i);
    }
    in.pRTPAudioMulti = many.data();
    in.nRTPAudioCount = 300;
    v = dt::valueOf(dt::packed("Multicast", &in, sizeof in));
    ASSERT_EQ(v["RTPAudio"].size(), 300u);
    EXPECT_EQ(v["RTPAudio"][299]["Port"].asInt(), 299);
    // A smaller stride reads each entry under it.
    entries[0].dwSize = 12;  // covers the enable flag only
    entries[0].bEnable = 1;
    // The port lies beyond the 12 bytes the entry claims to have, so it is written as 0 although
    // 1234 is in memory.
    entries[0].nPort = 1234;
    in.pRTPAudioMulti = entries.data();
    in.nRTPAudioCount = 1;
    v = dt::valueOf(dt::packed("Multicast", &in, sizeof in));
    EXPECT_TRUE(v["RTPAudio"][0]["Enable"].asBool());
    EXPECT_EQ(v["RTPAudio"][0]["Port"].asInt(), 0);
    // Nothing to write: no "null" text.
    tagCFG_MULTICASTS_INFO_IN none{};
    // The size word is valid but there is no list, so the refusal comes from having nothing to
    // write, not from a bad record.
    none.nStructSize = sizeof none;
    dt::packed("Multicast", &none, sizeof none, 0);
}

TEST(NetworkInterfaces, KeyedByNameUpTo32)
{
    auto n = std::make_unique<tagCFG_NETWORK_SETTINGS>();
    // The strings at the top are plain settings, not interfaces. The empty object is passed over
    // too: its name sorts before "if00", yet "if00" takes the first slot.
    std::string table = R"({"Hostname":"cam","Domain":"local","DefaultInterface":"eth0","empty":{},)";
    table += "\"" + std::string(200, 'n') +
             R"(":{"IPAddress":"1.2.3.4","DnsServers":["8.8.8.8","1.1.1.1","9.9.9.9","4.4.4.4"]},)";
    for (int i = 0; i < 33; ++i) {
        char name[8];
        // The two digits keep name order and number order the same: without the leading zero,
        // "if10" would come before "if2" and slot 31 would hold another interface.
        std::snprintf(name, sizeof name, "if%02d", i);
        table += std::string(i ? "," : "") + "\"" + name + R"(":{"MTU":)" + std::to_string(1400 + i) + "}";
    }
    table += "}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Network", dt::answerOf(table).c_str(), n.get(), sizeof *n, &ret), 1);
    EXPECT_EQ(ret, sizeof *n);
    EXPECT_STREQ(n->szHostName, "cam");
    EXPECT_EQ(n->nInterfaceNum, 32);
    EXPECT_STREQ(n->stuInterfaces[0].szName, "if00");
    // Interfaces are taken in name order, so slot 31 holds "if31" with MTU 1400 + 31 = 1431.
    EXPECT_EQ(n->stuInterfaces[31].nMTU, 1431);  // "if32" and the long name are past the 32nd
    ASSERT_EQ(CLIENT_ParseData("Network",
                               dt::answerOf(R"({"Hostname":"h","z)" + std::string(200, 'n') +
                                            R"(":{"DhcpEnable":true,"DnsServers":["8.8.8.8","1.1.1.1","9.9.9.9"]}})")
                                   .c_str(),
                               n.get(), sizeof *n, &ret),
              1);
    ASSERT_EQ(n->nInterfaceNum, 1);
    // The name is 201 characters long and is cut to 127 plus the terminating zero. The cut name is
    // also the key when packing, so a long interface name does not come back whole.
    EXPECT_EQ(std::strlen(n->stuInterfaces[0].szName), 127u);
    EXPECT_STREQ(n->stuInterfaces[0].szDnsServers[1], "1.1.1.1");
    EXPECT_EQ(n->stuInterfaces[0].bDhcpEnable, 1);

    // Emptying the first server drops the whole "DnsServers" list from the text, although the
    // second slot still holds 1.1.1.1.
    n->stuInterfaces[0].szDnsServers[0][0] = '\0';
    Json::Value v = dt::valueOf(dt::packed("Network", n.get(), sizeof *n));
    EXPECT_EQ(v["Hostname"].asString(), "h");
    const Json::Value& iface = v[n->stuInterfaces[0].szName];
    EXPECT_TRUE(iface["DhcpEnable"].asBool());
    EXPECT_FALSE(iface.isMember("DnsServers"));
    // Short input builds nothing and writes no "null".
    dt::packed("Network", n.get(), sizeof *n - 1, 0);
}

TEST(NetworkDvrip, RegisterServersAndPolicy)
{
    auto d = std::make_unique<tagCFG_DVRIP_SETTINGS>();
    // Twelve extra registers, ex0 to ex11, are more than the record holds, so the checks can show
    // where the cut falls with and without a "RegisterServer".
    const std::string ex = listOf(12, R"({"DeviceID":"ex)", R"("})");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("DVRIP",
                               dt::answerOf(R"({"TCPPort":37777,"RegisterServer":{"DeviceID":"main","Servers":)" +
                                            listOf(12, R"({"Port":)", "}") + R"(},"RegisterServerEx":)" + ex +
                                            R"(,"StreamPolicy":"fluency"})")
                                   .c_str(),
                               d.get(), sizeof *d, &ret),
              1);
    // "RegisterServer" takes slot 0 and the extras fill the other nine, so ex8 is the last one
    // kept. The server list within a register is limited to 10 as well.
    EXPECT_EQ(d->nRegistersNum, 10);
    EXPECT_STREQ(d->stuRegisters[0].szDeviceID, "main");
    EXPECT_EQ(d->stuRegisters[0].nServersNum, 10);
    EXPECT_STREQ(d->stuRegisters[9].szDeviceID, "ex8");
    EXPECT_EQ(d->emStreamPolicy, 3);
    ASSERT_EQ(
        CLIENT_ParseData("DVRIP", dt::answerOf(R"({"RegisterServerEx":)" + ex + R"(,"StreamPolicy":"Best"})").c_str(),
                         d.get(), sizeof *d, &ret),
        1);
    EXPECT_EQ(d->nRegistersNum, 10);
    // Without "RegisterServer" the extras start at slot 0 and run to ex9. The unknown policy
    // "Best" resets the 3 from the first parse to 0.
    EXPECT_STREQ(d->stuRegisters[0].szDeviceID, "ex0");
    EXPECT_STREQ(d->stuRegisters[9].szDeviceID, "ex9");
    EXPECT_EQ(d->emStreamPolicy, 0);
    // The first is written as "RegisterServer"; a policy of 0 is null.
    Json::Value v = dt::valueOf(dt::packed("DVRIP", d.get(), sizeof *d));
    EXPECT_EQ(v["RegisterServer"]["DeviceID"].asString(), "ex0");
    EXPECT_EQ(v["RegisterServerEx"].size(), 9u);
    EXPECT_TRUE(v.isMember("StreamPolicy"));
    EXPECT_TRUE(v["StreamPolicy"].isNull());
    // Counts outside the range are handled when packing: 99 registers are treated as 10, one as
    // "RegisterServer" and nine as extras, and the negative server count leaves "Servers" out.
    d->nRegistersNum = 99;
    d->stuRegisters[0].nServersNum = -4;
    d->emStreamPolicy = 4;
    v = dt::valueOf(dt::packed("DVRIP", d.get(), sizeof *d));
    EXPECT_EQ(v["RegisterServerEx"].size(), 9u);
    EXPECT_FALSE(v["RegisterServer"].isMember("Servers"));
    EXPECT_EQ(v["StreamPolicy"].asString(), "AutoAdapt");
    dt::packed("DVRIP", d.get(), sizeof *d - 1, 0);
}

TEST(NetworkMessages, MobileStpEmailAndPageSize)
{
    auto m = std::make_unique<tagCFG_MOBILE_SMS_SETTINGS>();
    std::memset(m.get(), 0, sizeof *m);
    // A preset of 2 shows that a type the parser does not match is written as 0 rather than left
    // as it was.
    m->nMsgType = 2;
    ASSERT_EQ(CLIENT_ParseData("Mobile", dt::answerOf(R"({"EventMessageSending":{"Type":"sms"}})").c_str(), m.get(),
                               sizeof *m, nullptr),
              1);
    EXPECT_EQ(m->nMsgType, 0);
    // A count of -1 writes all 100 receivers, whereas 0 writes an empty array. Callers that want
    // no receivers have to pass 0 here.
    m->nReceiverNum = -1;
    EXPECT_EQ(dt::valueOf(dt::packed("Mobile", m.get(), sizeof *m))["EventMessageSending"]["Receivers"].size(), 100u);
    m->nReceiverNum = 0;
    const Json::Value mv = dt::valueOf(dt::packed("Mobile", m.get(), sizeof *m));
    EXPECT_TRUE(mv["EventMessageSending"]["Receivers"].isArray());
    EXPECT_EQ(mv["EventMessageSending"]["Receivers"].size(), 0u);
    EXPECT_TRUE(mv["EventMessageSending"]["Type"].isNull());

    uint8_t stp = 0;
    unsigned int ret = 0;
    // The output is a single byte, not a record, so both the size passed in and the length
    // returned are 1.
    ASSERT_EQ(CLIENT_ParseData("STP", dt::answerOf(R"({"Enable":true})").c_str(), &stp, 1, &ret), 1);
    EXPECT_EQ(stp, 1);
    EXPECT_EQ(ret, 1u);

    int32_t page = -1;
    // The answer is written out by hand because the page size sits under "caps" and not under the
    // usual "table".
    ASSERT_EQ(CLIENT_ParseData("LowRateWPAN.getCaps", R"({"result":true,"params":{"caps":{"MaxPageSize":128}}})", &page,
                               sizeof page, &ret),
              1);
    EXPECT_EQ(page, 128);
    EXPECT_EQ(ret, 1u);  // a length of 1, not the int32's four bytes

    auto e = std::make_unique<tagCFG_EMAIL_SETTINGS>();
    ASSERT_EQ(CLIENT_ParseData("Email",
                               dt::answerOf(R"({"Receivers":)" + listOf(150, "\"r", "\"") + R"(,"Port":25})").c_str(),
                               e.get(), sizeof *e, nullptr),
              1);
    // The text has 150 receivers and the record keeps 100; the count tells how many were stored.
    EXPECT_EQ(e->nRetReciversNum, 100);
    // abHealthReport records whether the answer had a "HealthReport" at all. Packing follows it:
    // at 0 the member is missing, and the interval below is written once the flag is 1.
    EXPECT_EQ(e->abHealthReport, 0);
    Json::Value v = dt::valueOf(dt::packed("Email", e.get(), sizeof *e));
    EXPECT_EQ(v["Receivers"].size(), 100u);
    EXPECT_FALSE(v.isMember("HealthReport"));
    // In contrast to "Mobile", a count of 0 leaves "Receivers" out instead of writing an empty
    // array.
    e->nRetReciversNum = 0;
    e->abHealthReport = 1;
    e->nHealthReportInterval = 60;
    v = dt::valueOf(dt::packed("Email", e.get(), sizeof *e));
    EXPECT_FALSE(v.isMember("Receivers"));
    EXPECT_EQ(v["HealthReport"]["Interval"].asInt(), 60);
}

TEST(NetworkNas, LegacyPeriods)
{
    auto n = std::make_unique<tagCFG_NAS_LEGACY_SETTINGS>();
    unsigned int ret = 0;
    ASSERT_EQ(
        ConfigSdk::Net_NAS_Parse(R"({"NAS":{"En":2,"Address":"nas","ChnTime":[[{"En0":1,"Time0":"01:02:03-04:05:06",)"
                                 R"("En1":0},{"En1":3}]]}})",
                                 n.get(), sizeof *n, &ret),
        1);
    EXPECT_EQ(ret, sizeof *n);
    // The enable value 2 is reduced to 1, while the mask of a period is kept as given: "En1":3
    // stays 3.
    EXPECT_EQ(n->bEnable, 1);
    EXPECT_STREQ(n->szAddress, "nas");
    // The text has three "En" members, two in the first object and one in the second, and each
    // makes one period. The number in the name picks the slot, so the lone "En1" goes to index 1
    // and not to 0.
    EXPECT_EQ(n->nChnTimeNum, 3);
    EXPECT_EQ(n->stuChnTime[0][0][0].nBeginMin, 2);
    EXPECT_EQ(n->stuChnTime[0][0][0].nEndSec, 6);
    EXPECT_EQ(n->stuChnTime[0][1][1].dwRecordMask, 3u);
    EXPECT_EQ(n->stuChnTime[0][1][1].nBeginHour, 0);  // present without its time: zero times
    EXPECT_EQ(ConfigSdk::Net_NAS_Parse("{", n.get(), sizeof *n, &ret), 0);
    // The whole buffer the caller gives is cleared, also past the record.
    std::vector<unsigned char> room(sizeof *n + 64, 0x7f);
    EXPECT_EQ(ConfigSdk::Net_NAS_Parse("{", room.data(), static_cast<unsigned>(room.size()), &ret), 0);
    EXPECT_TRUE(std::all_of(room.begin(), room.end(), [](unsigned char c) { return c == 0; }));
}

// The writers other than "Mobile" and "STP" touch only their text and its
// zero: a text that does not fit leaves the buffer as it was, and the bytes
// past a text that fits stay.
TEST(NetworkPackets, TextBufferKeptAroundTheText)
{
    tagCFG_RTSP_INFO_IN rtsp{};
    rtsp.nStructSize = sizeof rtsp;
    auto network = std::make_unique<tagCFG_NETWORK_SETTINGS>();
    auto dvrip = std::make_unique<tagCFG_DVRIP_SETTINGS>();
    auto email = std::make_unique<tagCFG_EMAIL_SETTINGS>();
    // The multicast input needs at least one entry, because an input without any list gives no
    // text and the call would fail for a reason this test is not about.
    std::vector<tagCFG_MULTICAST_INFO> entries(1);
    std::memset(entries.data(), 0, sizeof entries[0]);
    entries[0].dwSize = sizeof entries[0];
    tagCFG_MULTICASTS_INFO_IN multicast{};
    multicast.nStructSize = sizeof multicast;
    multicast.pTSMulti = entries.data();
    multicast.nTSCount = 1;
    struct Case {
        const char* name;
        const void* in;
        std::size_t size;
    };
    const Case cases[] = {
        {"RTSP", &rtsp, sizeof rtsp},
        {"Network", network.get(), sizeof *network},
        {"DVRIP", dvrip.get(), sizeof *dvrip},
        {"Email", email.get(), sizeof *email},
        {"Multicast", &multicast, sizeof multicast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bytes are too few for each of these texts. The fill pattern reveals a partial
        // write or even a lone terminating zero at the start.
        std::vector<char> small(8, '\x7f');
        EXPECT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), small.data(), 8), 0);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](char b) { return b == '\x7f'; }));
        std::vector<char> big(64 * 1024, '\x7f');
        ASSERT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), big.data(),
                                    static_cast<unsigned>(big.size())),
                  1);
        const std::size_t len = std::strlen(big.data());
        // The zero sits at len, so len + 1 is the first byte that must still hold the pattern; the
        // last byte shows that the rest of the buffer was not cleared up to its end.
        EXPECT_EQ(big[len + 1], '\x7f');
        EXPECT_EQ(big.back(), '\x7f');
    }
}

}  // namespace

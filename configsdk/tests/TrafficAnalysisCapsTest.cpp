// Small analysis answers: the channel type, services, event-handler and
// audio-rule capabilities, the analysis mode and offline transfer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// The records here are reused from one call to the next, so many expectations depend on what an
// earlier answer left behind; keep the order of the calls.
TEST(TrafficAnalysisCaps, WholeServicesHandlersAndRules)
{
    tagCFG_VIDEOANALYSE_WHOLE w{};
    EXPECT_EQ(CLIENT_ParseData("VideoAnalyseWhole", R"({"result":false})", &w, sizeof w, nullptr), 0);
    // Lower-case "both" is accepted as 2, yet packing 2 writes "Both": reading ignores case and
    // writing uses one fixed spelling.
    ASSERT_EQ(CLIENT_ParseData("VideoAnalyseWhole", dt::answerOf(R"({"VideoChannelType":"both"})").c_str(), &w,
                               sizeof w, nullptr),
              1);
    EXPECT_EQ(w.emVideoChannelType, 2);
    EXPECT_EQ(dt::valueOf(dt::packed("VideoAnalyseWhole", &w, sizeof w)), dt::valueOf(R"({"VideoChannelType":"Both"})"));
    // A type with no name writes no key: the text is "null".
    w.emVideoChannelType = 5;
    EXPECT_EQ(dt::packed("VideoAnalyseWhole", &w, sizeof w), "null\n");

    // 130 names, svc0 to svc129, meet room for 128, so the last two are dropped and the call still
    // succeeds with the full record length.
    auto list = std::make_unique<tagCFG_DEV_SERVICE_LIST>();
    std::string many = "[";
    for (int i = 0; i < 130; ++i) {
        many += std::string(i ? "," : "") + "\"svc" + std::to_string(i) + "\"";
    }
    many += "]";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("system.listService", (R"({"params":{"service":)" + many + "}}").c_str(), list.get(),
                               sizeof *list, &ret),
              1);
    EXPECT_EQ(list->nServiceNum, 128);
    EXPECT_EQ(ret, sizeof *list);
    // A null is skipped without leaving a gap: "a", null, "c" gives a count of 2 with "c" at index
    // 1.
    ASSERT_EQ(CLIENT_ParseData("system.listService", R"({"params":{"service":["a",null,"c"]}})", list.get(),
                               sizeof *list, &ret),
              1);
    EXPECT_EQ(list->nServiceNum, 2);
    EXPECT_STREQ(list->szService[1], "c") << "the names counted are the names kept";
    // 77 and 5 are marker values. An answer without "service" succeeds but writes neither the
    // count nor the length, so both must survive the call.
    list->nServiceNum = 77;
    ret = 5;
    ASSERT_EQ(CLIENT_ParseData("system.listService", R"({"params":{}})", list.get(), sizeof *list, &ret), 1);
    EXPECT_EQ(list->nServiceNum, 77);
    EXPECT_EQ(ret, 5u);
    // "result" is not looked at while "service" is there; an error answer
    // without it is refused.
    ASSERT_EQ(CLIENT_ParseData("system.listService", R"({"result":false,"params":{"service":["x"]}})", list.get(),
                               sizeof *list, &ret),
              1);
    EXPECT_EQ(list->nServiceNum, 1);
    EXPECT_EQ(CLIENT_ParseData("system.listService", R"({"result":false})", list.get(), sizeof *list, &ret), 0);

    tagCFG_EVENTHANDLER_CAPS h;
    // Filling the record with 9s exposes any byte the parser fails to write. Only MailEnable is
    // given, so its byte must become 1 and the other nine must be cleared to 0.
    std::memset(&h, 9, sizeof h);
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&EventManagerEventHandler",
                               R"({"params":{"caps":{"MailEnable":true}}})", &h, sizeof h, &ret),
              1);
    const uint8_t want[10] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&h, want, 10), 0);
    EXPECT_EQ(ret, 10u);

    tagCFG_AUDIOANALYSE_CAPS a{};
    // An empty rules object is a valid answer with a count of 0, whereas an answer with no "caps"
    // at all is refused.
    ASSERT_EQ(CLIENT_ParseData("devAudioAnalyse.getCaps", R"({"params":{"caps":{"SupportedRules":{}}}})", &a, sizeof a,
                               &ret),
              1);
    EXPECT_EQ(a.nSupportedRulesNum, 0);
    EXPECT_EQ(CLIENT_ParseData("devAudioAnalyse.getCaps", R"({"params":{}})", &a, sizeof a, &ret), 0);
    ASSERT_EQ(CLIENT_ParseData("devAudioAnalyse.getCaps",
                               R"({"params":{"caps":{"SupportedRules":{"AudioAbnormalDetection":{},"Unknown":{}}}}})",
                               &a, sizeof a, &ret),
              1);
    // The count covers the members of the object whether or not their names are known, so one
    // known and one unknown rule make 2.
    EXPECT_EQ(a.nSupportedRulesNum, 2);
    EXPECT_EQ(a.dwSupportedRules[1], 0u) << "an unknown rule name is 0";
}

TEST(TrafficAnalysisCaps, AnalyseModeAndOfflineTransfer)
{
    struct Case {
        const char* answer;
        int mode;
    };
    for (const Case& c : {Case{R"({"params":{"caps":{"AnalyseMode":"recordfilestream"}}})", 1},
                          Case{R"({"params":{"caps":{}}})", 0}, Case{R"({"params":{"caps":{"AnalyseMode":"PicFileStream"}}})", 2}}) {
        // Starting from 7 shows that a missing AnalyseMode is written as 0 rather than left alone.
        tagCFG_ANALYSE_MODE_CAPS m{7};
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("intelli.getCaps.AnalyseMode", c.answer, &m, sizeof m, &ret), 1) << c.answer;
        EXPECT_EQ(m.emAnalyseMode, c.mode);
        EXPECT_EQ(ret, sizeof m);
    }
    auto o = std::make_unique<tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO>();
    std::memset(o.get(), 0, sizeof *o);
    // Twelve addresses are sent against room for ten, so the last two must be dropped.
    std::string addresses = "[";
    for (int i = 0; i < 12; ++i) {
        addresses += std::string(i ? "," : "") + "\"10.0.0." + std::to_string(i) + "\"";
    }
    addresses += "]";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("TrafficTransferOffline",
                               dt::answerOf(R"({"Enable":true,"Type":"MAC","Addresses":)" + addresses + "}").c_str(),
                               o.get(), sizeof *o, &ret),
              1);
    EXPECT_EQ(o->emType, 1);
    EXPECT_EQ(o->nAddressNum, 10);
    EXPECT_EQ(ret, 0u) << "the returned length is never written";
    // Here the spelling must match exactly: "MAC" gave 1 above, while "mac" gives 0 and so
    // replaces that 1. The mode names in the loop above are matched without regard to case.
    ASSERT_EQ(CLIENT_ParseData("TrafficTransferOffline", dt::answerOf(R"({"Type":"mac"})").c_str(), o.get(), sizeof *o,
                               &ret),
              1);
    EXPECT_EQ(o->emType, 0);
    o->nClientIDNum = -3;
    // The ten addresses come from the first answer, since the second had no "Addresses" key and
    // left them in the record. Type 0 is written as "IPADDR", so an unrecognised name does not
    // come back as it was sent.
    const Json::Value v = dt::valueOf(dt::packed("TrafficTransferOffline", o.get(), sizeof *o));
    EXPECT_EQ(v["Type"].asString(), "IPADDR");
    EXPECT_EQ(v["Addresses"].size(), 10u);
    EXPECT_EQ(v["ClientID"].size(), 10u) << "a negative count, taken as unsigned, writes all ten";
}

}  // namespace

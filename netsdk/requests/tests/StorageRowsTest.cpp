// The storage, burner, record-state, cluster and upgrade readers against
// hostile replies: wrong kinds, truncated texts, oversized lists and texts.
// Each reply gives a clear answer (or the reader's default), never a crash
// or a write past a field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netsdk/requests/ReqRecordState.h"
#include "netsdk/requests/ReqStorage.h"
#include "netsdk/requests/ReqUpgrade.h"
#include "netsdk/requests/tests/JsonTestUtil.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Passes the exact text size and hands back the reader's own code; where the tests below check
// that code, 0 is success and anything else a failure.
int read(IREQ& r, const std::string& text) { return r.Deserialize(text.c_str(), static_cast<int>(text.size())); }

TEST(StorageRowsTest, HostileRepliesGiveClearAnswers)
{
    // Each text goes to all seven readers, so a member meant for one, such as the drives' "list",
    // also reaches readers that do not expect it. The shapes run from no JSON at all, through null
    // "params" and members of the wrong kind, to a percentage of 1e30, which no int can hold.
    const std::string replies[] = {
        "",
        "{",
        "[1,2]",
        R"({"result":true,"params":null})",
        R"({"result":true,"params":{"state":"x","list":7,"num":[1],"info":[],"states":5}})",
        R"({"result":true,"params":{"state":[1,"a",[],{"Main":7,"Extra1":{"State":"on"},"Extra2":{"State":null}}]}})",
        R"({"result":true,"params":{"list":[1,null,{"name":5,"type":3,"bus":null,"totalSpace":-4,"remainSpace":"9"}]}})",
        R"({"result":true,"params":{"info":{"State":7,"OldVersion":{},"NewVersion":["x"],"Progress":-1}}})",
        R"({"result":true,"params":{"states":{"Current":["master"]},"num":"3","state":1.5}})",
        R"({"result":"yes","params":{"num":2}})",
        R"({"result":false,"error":{"code":"x"}})",
        R"({"result":true,"params":{"state":"Checking","Percent":1e30}})",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        // The readers are new for each reply, so nothing left by an earlier text can satisfy a
        // check. Their return codes are ignored here; what counts is that the fields stay within
        // their limits.
        CReqRecordState states;
        read(states, reply);
        // The longest "state" list above has four elements, three of them not objects. Whatever
        // entries the reader keeps must have dwSize filled in.
        EXPECT_LE(states.m_states.size(), 4u);
        for (const auto& d : states.m_states) EXPECT_EQ(d.dwSize, sizeof d);
        CReqBurnerManagerGetDeviceList drives;
        read(drives, reply);
        for (const auto& d : drives.m_devices) {
            // Words that are unknown or of the wrong kind must still leave values in range: 0 to 2
            // for the type, 0 to 4 for the bus.
            EXPECT_LE(d.emType, 2u);
            EXPECT_LE(d.emBus, 4u);
            // strnlen stops at the field's size, so a smaller result proves that a terminator lies
            // inside the field.
            EXPECT_LT(::strnlen(d.szName, sizeof d.szName), sizeof d.szName);
        }
        ReqUpgradeCheck check;
        read(check, reply);
        // Zeroed first, so the checks below read defined bytes even if nothing is copied.
        tagQXDEV_UPGRADE_STATE_INFO state{};
        check.GetUpgradeState(&state);
        EXPECT_GE(state.emState, 0);
        EXPECT_LE(state.emState, 3);
        EXPECT_LT(::strnlen(state.szOldVersion, sizeof state.szOldVersion), sizeof state.szOldVersion);
        CReqClusterGetState cluster;
        read(cluster, reply);
        EXPECT_GE(cluster.m_info.nState, 0);
        EXPECT_LE(cluster.m_info.nState, 3);
        CReqDevBurnerGetDataCheck progress;
        read(progress, reply);
        EXPECT_LT(::strnlen(progress.m_check.state, sizeof progress.m_check.state), sizeof progress.m_check.state);
        // The last two readers have no field checks: getting through each reply is all that is
        // asked of them.
        CReqBurnSessionManagerGetSessionNum sessions;
        read(sessions, reply);
        CReqRecordGetWholeState whole;
        read(whole, reply);
    }
}

// The requests that end burn sessions and the storage manager: the method,
// the object, "params" null; the storage manager's need a true "result".
TEST(StorageRowsTest, EndingRequestsNameTheirObject)
{
    CReqBurnSessionDestroy destroy;
    CReqBurnSessionDetach detach;
    CReqBurnSessionFileUploadStop uploadStop;
    CReqBurnSessionManagerDetachCase detachCase;
    CReqStorageMgrDestroy managerDestroy;
    CReqStorageMgrDetachFileState detachFiles;
    // Base pointers let one loop drive six request classes. The table only points at the objects
    // above, so they must outlive it.
    const std::pair<IREQ*, const char*> cases[] = {
        {&destroy, "BurnerSession.destroy"},
        {&detach, "BurnerSession.detach"},
        {&uploadStop, "BurnerSession.fileUploadStop"},
        {&detachCase, "BurnerSessionManager.detachCase"},
        {&managerDestroy, "storage.destroy"},
        {&detachFiles, "storage.detachAddFileInfoState"},
    };
    for (const auto& [request, method] : cases) {
        SCOPED_TRACE(method);
        // Sets the session to 7, the request id and the object to 21; Serialize then writes them
        // into the envelope.
        request->SetRequestInfo(tagReqPublicParam{7, MakeRequestId(1, 43), 21});
        int length = 0;
        const auto text = reqtest::ownedText(request->Serialize(length), length);
        // Without a value there is no text to parse, so the test ends here before *text is read.
        ASSERT_TRUE(text.has_value());
        NetSDK::Json::Value root;
        ASSERT_TRUE(NetSDK::Json::Reader().parse(*text, root));
        EXPECT_EQ(root["method"].asString(), method);
        EXPECT_EQ(root["object"].asUInt(), 21u);
        EXPECT_TRUE(root["params"].isNull());
    }
    // The storage manager's requests write "object" also when it is 0.
    for (IREQ* request : {static_cast<IREQ*>(&managerDestroy), static_cast<IREQ*>(&detachFiles)}) {
        // These are the same objects as in the loop above, so this call must replace their object
        // 21 with 0 for the checks to hold.
        request->SetRequestInfo(tagReqPublicParam{7, MakeRequestId(2, 42), 0});
        int length = 0;
        const auto text = reqtest::ownedText(request->Serialize(length), length);
        ASSERT_TRUE(text.has_value());
        NetSDK::Json::Value root;
        ASSERT_TRUE(NetSDK::Json::Reader().parse(*text, root));
        EXPECT_TRUE(root.isMember("object")) << *text;
        EXPECT_EQ(root["object"].asUInt(), 0u);
    }
    // The two kinds differ on a missing "result": the storage manager's request returns a negative
    // code, while the burn session's returns 0.
    EXPECT_EQ(read(managerDestroy, R"({"result":true})"), 0);
    EXPECT_LT(read(managerDestroy, R"({"params":null})"), 0) << "a missing result is a failure";
    EXPECT_EQ(read(destroy, R"({"params":null})"), 0) << "the envelope alone";
}

// The ends of a drive's upload and burn-state subscription: the whole
// envelope, "object" even when 0, "params" null; a true "result" is the one
// success.
TEST(StorageRowsTest, DriveEndsWriteTheirWholeEnvelope)
{
    struct Case {
        const char* method;
        uint32_t object;
    };
    for (const Case& c : {Case{"DevBurner.fileUploadStop", 21}, Case{"DevBurner.detach", 21},
                          Case{"DevBurner.fileUploadStop", 0}, Case{"DevBurner.detach", 0}}) {
        SCOPED_TRACE(std::string(c.method) + " object " + std::to_string(c.object));
        CReqDevBurnerStop stop;
        CReqDevBurnerDetach detach;
        // The cast gives the conditional one common type, as two different request classes have
        // none; stop is then bound as an IREQ& too. Nothing is copied, so the calls below act on
        // the local object itself.
        IREQ& request = std::string(c.method) == "DevBurner.detach" ? static_cast<IREQ&>(detach) : stop;
        request.SetRequestInfo(tagReqPublicParam{7, MakeRequestId(3, 40), c.object});
        int length = 0;
        const auto text = reqtest::ownedText(request.Serialize(length), length);
        ASSERT_TRUE(text.has_value());
        NetSDK::Json::Value root;
        ASSERT_TRUE(NetSDK::Json::Reader().parse(*text, root));
        EXPECT_EQ(root["method"].asString(), c.method);
        EXPECT_EQ(root["session"].asUInt(), 7u);
        EXPECT_EQ(root["id"].asUInt(), MakeRequestId(3, 40));
        // isMember is asked before the value is read, because a lookup of an absent member can
        // also give 0 or null. Only this tells a written "object" of 0 from none.
        ASSERT_TRUE(root.isMember("object"));
        EXPECT_EQ(root["object"].asUInt(), c.object);
        ASSERT_TRUE(root.isMember("params"));
        EXPECT_TRUE(root["params"].isNull());

        EXPECT_EQ(read(request, R"({"result":true})"), 0);
        // With an error code the result is mapped: 285409281 gives 0x80000007. A false result
        // without a code, a missing result and a broken text all give 0x80000015. The constants do
        // not fit a positive int, hence the casts to the signed type that read returns.
        EXPECT_EQ(read(request, R"({"result":false,"error":{"code":285409281}})"), static_cast<int>(0x80000007u));
        EXPECT_EQ(read(request, R"({"result":false})"), static_cast<int>(0x80000015u));
        EXPECT_EQ(read(request, R"({"params":null})"), static_cast<int>(0x80000015u));
        EXPECT_EQ(read(request, "{"), static_cast<int>(0x80000015u));
    }
}

TEST(StorageRowsTest, OversizedListsAndTextsAreBounded)
{
    // Lists 10000 drives with names of 100 characters. The reader keeps all of them; the limit
    // applies in GetDeviceList, which fills 32 slots, reports 32 and ends each name after 31
    // characters.
    std::string list = R"({"result":true,"params":{"list":[)";
    // The comma goes before each element except the first, which keeps the text valid JSON.
    for (int i = 0; i < 10000; ++i) list += std::string(i ? "," : "") + R"({"name":")" + std::string(100, 'n') + R"("})";
    list += "]}}";
    CReqBurnerManagerGetDeviceList drives;
    ASSERT_EQ(read(drives, list), 0);
    EXPECT_EQ(drives.m_devices.size(), 10000u);
    _QX_BURNING_DEVINFO out{};
    drives.GetDeviceList(out);
    EXPECT_EQ(out.nDevNum, 32);
    EXPECT_EQ(std::string(out.stuDevs[31].szName), std::string(31, 'n'));
    // A null element is skipped; one of another kind is an all-zero drive.
    CReqBurnerManagerGetDeviceList mixed;
    ASSERT_EQ(read(mixed, R"({"result":true,"params":{"list":[null,5,{"name":"d","type":"CDRW"}]}})"), 0);
    ASSERT_EQ(mixed.m_devices.size(), 2u);
    EXPECT_STREQ(mixed.m_devices[0].szName, "");
    EXPECT_STREQ(mixed.m_devices[1].szName, "d");

    // 1 << 20 is 1048576 characters, of which 63 reach the caller's field. The state word beside
    // the long text must still be read, and "Regular" gives 1.
    const std::string big(1 << 20, 'v');
    ReqUpgradeCheck check;
    ASSERT_EQ(read(check, R"({"result":true,"params":{"info":{"State":"Regular","NewVersion":")" + big + R"("}}})"), 0);
    tagQXDEV_UPGRADE_STATE_INFO state{};
    check.GetUpgradeState(&state);
    EXPECT_EQ(state.emState, 1);
    EXPECT_EQ(std::string(state.szNewVersion), std::string(63, 'v'));

    // A record-state list answered without "result" true leaves the list.
    CReqRecordState states;
    ASSERT_EQ(read(states, R"({"result":true,"params":{"state":[{"Main":{"State":1}}]}})"), 0);
    // The refused reply carries an empty list, so a size of 1 afterwards shows that the entry from
    // the first reply was neither cleared nor replaced.
    EXPECT_NE(read(states, R"({"params":{"state":[]}})"), 0);
    EXPECT_EQ(states.m_states.size(), 1u);
    // The 9s show which bytes get written: the first becomes the main stream's state 1 and the
    // other three become 0. The count is the number of states held, 1, not the buffer's length of
    // 4.
    char bytes[4] = {9, 9, 9, 9};
    int count = -1;
    EXPECT_EQ(states.GetRecordState(bytes, 4, count), 1);
    EXPECT_EQ(count, 1);
    // Both strings are built with an explicit length of 4, since a plain C string would end at the
    // first zero byte.
    EXPECT_EQ(std::string(bytes, 4), std::string("\1\0\0\0", 4));
    // A null buffer or a length of 0 is refused with 0, where a copy returns 1.
    EXPECT_EQ(states.GetRecordState(nullptr, 4, count), 0);
    EXPECT_EQ(states.GetRecordState(bytes, 0, count), 0);

    // "State" read as a signed number: 0.5 is 0, true is 1, a text 0.
    CReqRecordState kinds;
    ASSERT_EQ(read(kinds, R"({"result":true,"params":{"state":[{"Main":{"State":0.5},"Extra1":{"State":true},)"
                          R"("Extra2":{"State":"1"},"Extra3":{"State":-2}}]}})"),
              0);
    ASSERT_EQ(kinds.m_states.size(), 1u);
    EXPECT_EQ(kinds.m_states[0].bMain, 0);
    EXPECT_EQ(kinds.m_states[0].bExtra1, 1);
    EXPECT_EQ(kinds.m_states[0].bExtra2, 0);
    // States are reduced to 0 or 1, so -2 counts as on and is stored as 1, not as -2.
    EXPECT_EQ(kinds.m_states[0].bExtra3, 1);
}

}  // namespace

// The cluster state reaches a caller's record only where its dwSize holds it.
TEST(StorageRowsTest, ClusterStateCopyFollowsBothSizes)
{
    tagNET_CLUSTER_STATE_INFO full{};
    full.dwSize = sizeof full;
    full.nState = 3;
    tagNET_CLUSTER_STATE_INFO caller{};
    // Four bytes cover only dwSize itself, so nState keeps its -1. With the full size the same
    // call copies the 3.
    caller.dwSize = 4;
    caller.nState = -1;
    CReqClusterGetState::InterfaceParamConvert(&full, &caller);
    EXPECT_EQ(caller.nState, -1);
    caller.dwSize = sizeof caller;
    CReqClusterGetState::InterfaceParamConvert(&full, &caller);
    EXPECT_EQ(caller.nState, 3);
}

// The upgrader's check and start log a refusal in their own words; a reply
// without "result" is a refusal too, and a successful one logs nothing.
TEST(StorageRowsTest, UpgraderRefusalsAreLogged)
{
    talvo::test::TempDir dir("upgradelog");
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    // The log has to be open before the first refusal, or the lines counted below would not reach
    // this file.
    ASSERT_EQ(Log_OpenFn(&info), 0);
    ReqUpgradeCheck check;
    EXPECT_EQ(static_cast<uint32_t>(read(check, R"({"result":false})")), 0x80000015u);
    EXPECT_EQ(read(check, R"({"result":true,"params":{"info":{"State":"Regular","Progress":35}}})"), 0);
    CReqUpgradeStart start;
    EXPECT_NE(read(start, R"({"id":3})"), 0);
    // Closed before the file is read back, so the text is taken only after the last write.
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    // Counts how often the words occur, resuming one character after each hit until find gives
    // npos. Expecting exactly 1 also shows that the successful check between the two refusals
    // added no line of its own.
    const auto count = [&](const std::string& words) {
        std::size_t n = 0;
        for (std::size_t at = log.find(words); at != std::string::npos; at = log.find(words, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Failed to get device's upgrade state! Result is false."), 1u) << log;
    EXPECT_EQ(count("Failed to upgrade device, result false."), 1u) << log;
}

// "result" read as a boolean: a non-zero number or a non-empty text is a
// success like true; 0, "" and a missing "result" are refusals.
TEST(StorageRowsTest, ResultIsReadAsABoolean)
{
    // The result is pasted into the reply as raw JSON, so a text value brings its own quotes,
    // while true, 1 and 2.5 come without them.
    struct Case {
        const char* result;  // the reply's "result" ("" for none)
        bool ok;
    } cases[] = {{"true", true}, {"1", true}, {R"("yes")", true}, {"2.5", true},
                 {"false", false}, {"0", false}, {R"("")", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The object is left open on purpose: "1" gives {"id":1,"result":1 and each reader below
        // adds either the closing brace or its own "params" first.
        const std::string head = std::string(R"({"id":1)") + (c.result[0] ? std::string(R"(,"result":)") + c.result : "");
        CReqStorageMgrDestroy destroy;  // an object-always envelope
        EXPECT_EQ(read(destroy, head + "}") == 0, c.ok);
        CReqDevBurnerdestroy drive;
        EXPECT_EQ(read(drive, head + "}") == 0, c.ok);
        CReqUpgradeStart start;
        EXPECT_EQ(read(start, head + "}") == 0, c.ok);
        CReqBurnerManagerGetDeviceList burners;
        EXPECT_EQ(read(burners, head + R"(,"params":{"list":[{"name":"/dev/sr0"}]}})") == 0, c.ok);
        // The reply's list is well formed in each case, so an empty m_devices comes from the
        // refused result alone.
        EXPECT_EQ(burners.m_devices.size(), c.ok ? 1u : 0u);
        CReqRecordState states;
        EXPECT_EQ(read(states, head + R"(,"params":{"state":[{"Main":{"State":1}}]}})") == 0, c.ok);
        EXPECT_EQ(states.m_states.size(), c.ok ? 1u : 0u);
    }
}

// A burner's data check: a "result" false still fills the state and the
// percentage and gives 0x80000015 (not the reply's mapped error); a missing
// "result" fills nothing and fails.
TEST(StorageRowsTest, DataCheckFillsItsRecordAlsoOnAFalseResult)
{
    CReqDevBurnerGetDataCheck refused;
    // The same code, 285409281, gives 0x80000007 from a drive's stop and detach requests; here it
    // has no influence on the return.
    EXPECT_EQ(read(refused, R"({"result":false,"error":{"code":285409281},"params":{"state":"Half","Percent":50}})"),
              static_cast<int>(NET_SDK_ERROR_RETURN_DATA));
    EXPECT_TRUE(refused.m_filled);
    EXPECT_STREQ(refused.m_check.state, "Half");
    EXPECT_EQ(refused.m_check.percent, 50);

    CReqDevBurnerGetDataCheck done;
    // A state of 200 characters is cut to 127 and a terminator, and a percentage given as text is
    // read as 0. Neither makes the call fail.
    EXPECT_EQ(read(done, R"({"result":true,"params":{"state":")" + std::string(200, 's') + R"(","Percent":"x"}})"), 0);
    EXPECT_EQ(std::strlen(done.m_check.state), 127u);
    EXPECT_EQ(done.m_check.percent, 0);

    CReqDevBurnerGetDataCheck silent;
    EXPECT_NE(read(silent, R"({"params":{"state":"Done","Percent":100}})"), 0);
    // m_filled tells whether m_check holds a reply's data: it is true after a false result, but
    // false when "result" is missing.
    EXPECT_FALSE(silent.m_filled);
    EXPECT_STREQ(silent.m_check.state, "");
}

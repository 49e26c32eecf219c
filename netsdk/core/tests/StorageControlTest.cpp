// Device control's storage devices and burners against the demo device:
// partition format, eject and load on a "devStorage" object made by name,
// hot spares (at most 32 orders, the first failure ends them), the burner's
// tray close and eject with the result flag written back, the safe eject
// through the burner manager, the tray state, and the ends of a drive's
// upload and burn-state subscription.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/core/BurnRecords.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DevControlLists.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_storage.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoStorage.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoStorage;

namespace {

constexpr int kWait = 5000;  // far above an answer on a loaded machine
using Script = DemoDomain::Script;

// Each test runs against a logged-in demo device whose objects come from DemoStorage. It sends a
// control or a query through the public calls, then reads the domain's log to see which requests
// reached the device and with which object.
class StorageControlTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside the base SetUp leaves that function alone. Without this
        // wrapper the set-up would carry on and start a device on a broken fixture.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { m_domain.install(d); });
    }
    // Folds the call into one value: 0 for success, otherwise the last error. The error is read
    // straight after the failed call, before another call can change it.
    uint32_t control(int type, void* param)
    {
        if (CLIENT_ControlDevice(m_login, type, param, kWait)) return 0;
        return CLIENT_GetLastError();
    }
    // Used after a test has changed the device's method list, so that the new session works with
    // the new list. The log is cleared last, which keeps the login's own requests out of later
    // checks. It asserts, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void relogin()
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
        m_domain.clearLog();
    }
    std::vector<std::string> calls() const { return m_domain.methods(); }
    // Copies the entries whose method equals the name exactly, in log order. The loop takes each
    // entry by value because it edits the params; the log itself stays as it was.
    std::vector<DemoDomain::Entry> entries(const std::string& method) const
    {
        std::vector<DemoDomain::Entry> out;
        for (auto e : m_domain.log()) {
            if (e.method != method) continue;
            // The log's params without the writer's spaces (no text here has one).
            e.params.erase(std::remove(e.params.begin(), e.params.end(), ' '), e.params.end());
            out.push_back(e);
        }
        return out;
    }

    // Has to stay declared before m_storage, which is built from it: members are initialised in
    // the order of their declaration.
    DemoDomain m_domain{DemoStorage::objects()};
    DemoStorage m_storage{m_domain};
};

TEST_F(StorageControlTest, FormatEjectAndLoadWorkOnTheNamedDevice)
{
    // The first member is the record's own size. It has to be filled in, since a size of 0 is
    // refused like a missing name.
    tagQX_FORMAT_PATITION format{sizeof format, "sda", "sda1"};
    EXPECT_EQ(control(231, &format), 0u);
    tagQX_EJECT_STORAGE_DEVICE eject{sizeof eject, "usb0"};
    EXPECT_EQ(control(232, &eject), 0u);
    tagQX_LOAD_STORAGE_DEVICE load{sizeof load, "usb0"};
    EXPECT_EQ(control(233, &load), 0u);
    // Each control makes an object of its own and destroys it before the next one starts: three
    // controls, nine requests. The object is not shared, even between the eject and the load of
    // the same "usb0".
    const std::vector<std::string> expected = {
        "devStorage.factory.instance", "devStorage.formatPatition", "devStorage.destroy",
        "devStorage.factory.instance", "devStorage.eject",          "devStorage.destroy",
        "devStorage.factory.instance", "devStorage.load",           "devStorage.destroy"};
    EXPECT_EQ(calls(), expected);
    const auto instances = entries("devStorage.factory.instance");
    ASSERT_EQ(instances.size(), 3u);
    EXPECT_EQ(instances[0].params, R"({"name":"sda"})");
    EXPECT_EQ(instances[1].params, R"({"name":"usb0"})");
    const auto formats = entries("devStorage.formatPatition");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].params, R"({"part":"sda1"})");
    EXPECT_TRUE(formats[0].hasObject);
    // The format goes to the object that the factory made, so its id cannot be 0.
    EXPECT_NE(formats[0].object, 0u);
    EXPECT_EQ(m_domain.liveObjects(), 0);

    // A refused format is the device's error; the object still goes.
    m_domain.clearLog();
    m_domain.script("devStorage.formatPatition", Script{Script::Error, "", 0x10000001});
    EXPECT_NE(control(231, &format), 0u);
    EXPECT_EQ(calls().back(), "devStorage.destroy");
    EXPECT_EQ(m_domain.liveObjects(), 0);
}

TEST_F(StorageControlTest, BadStorageInputSendsNothing)
{
    // One fault per record: an empty partition, a null name, a size of 0 and an empty name. The
    // other members are good, so each refusal can come from that fault alone.
    tagQX_FORMAT_PATITION noPart{sizeof noPart, "sda", ""};
    tagQX_FORMAT_PATITION noName{sizeof noName, nullptr, "sda1"};
    tagQX_FORMAT_PATITION noSize{0, "sda", "sda1"};
    tagQX_EJECT_STORAGE_DEVICE emptyName{sizeof emptyName, ""};
    EXPECT_EQ(control(231, &noPart), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(231, &noName), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(231, &noSize), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(232, &emptyName), NET_ILLEGAL_PARAM);
    for (int type : {225, 231, 232, 233, 234, 235}) EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM) << type;
    // Only the hot-spare check may ask the device's method list.
    for (const std::string& m : calls()) EXPECT_EQ(m.find("devStorage.factory"), std::string::npos) << m;

    // A device without the method.
    std::vector<std::string> all = DemoStorage::methods();
    // The name must be in DemoStorage::methods(): find would otherwise give end(), and erasing
    // end() is undefined.
    all.erase(std::find(all.begin(), all.end(), "devStorage.eject"));
    m_domain.setMethods(all);
    ASSERT_NO_FATAL_FAILURE(relogin());
    tagQX_EJECT_STORAGE_DEVICE eject{sizeof eject, "usb0"};
    EXPECT_EQ(control(232, &eject), NET_UNSUPPORTED);
    // The missing method is noticed before an object is made, so there is nothing to destroy
    // either.
    EXPECT_TRUE(entries("devStorage.factory.instance").empty());
}

// The storage device's object is the matrix module's: a refused object is
// the device's own error, and nothing more is sent.
TEST_F(StorageControlTest, StorageObjectsAreTheMatrixModules)
{
    CMatrixFunMdl& matrix = GetManager().MatrixFunMdl();
    uint32_t object = 0;
    // These direct calls return their code instead of setting it as the last error. A missing
    // device and a missing name give different codes, and neither sends a request.
    EXPECT_EQ(matrix.StorageDevInstance(nullptr, "sda", object, kWait), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(matrix.StorageDevInstance(dev(), nullptr, object, kWait), -1) << "no name: no request text";
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(matrix.StorageDevInstance(dev(), "sdb", object, kWait), 0);
    EXPECT_NE(object, 0u);
    EXPECT_EQ(entries("devStorage.factory.instance").at(0).params, R"({"name":"sdb"})");
    // The object made here lives until the caller destroys it: the count of live objects is 1 now
    // and 0 after StorageDevDestroy.
    EXPECT_EQ(m_domain.liveObjects(), 1);
    EXPECT_EQ(matrix.StorageDevDestroy(dev(), object, kWait), 0);
    EXPECT_EQ(m_domain.liveObjects(), 0);

    m_domain.clearLog();
    // The script stays in force for all three controls below, so one line is enough to refuse
    // every factory call.
    m_domain.script("devStorage.factory.instance", Script{Script::Error, "", 0x11030002});
    for (int type : {231, 232, 233}) {
        SCOPED_TRACE(type);
        tagQX_FORMAT_PATITION format{sizeof format, "sda", "sda1"};
        tagQX_EJECT_STORAGE_DEVICE eject{sizeof eject, "usb0"};
        // The eject record serves type 233 as well; like the load record it is filled with a size
        // and a name.
        void* param = type == 231 ? static_cast<void*>(&format) : static_cast<void*>(&eject);
        // The device's code 0x11030002 reaches the caller as 0x80000198, whichever of the three
        // controls ran into it.
        EXPECT_EQ(control(type, param), 0x80000198u);
    }
    // An object that was never made gets neither the work request nor a destroy.
    for (const std::string& m : calls()) EXPECT_EQ(m, "devStorage.factory.instance");
}

TEST_F(StorageControlTest, HotSparesTakeAtMost32OrdersAndStopAtTheFirstFailure)
{
    static _CTRL_SPARE_DISK_INFO_A orders{};
    // More orders than the 32 that may be sent. The count comes from the caller, so it has to be
    // capped before the array is walked.
    orders.nSparediskNum = 40;
    for (int i = 0; i < QX_MAX_SPARE_DISK; ++i) {
        _CTRL_SPARE_DISK_INFO& o = orders.stuSpareDiskInfo[i];
        // Order 0 says "enable", order 1 says nothing and the rest say "Enable"; order 2 alone has
        // the scope "GLOBAL". The params expected below then show that letter case does not count
        // for these words and that an empty action means enable is false.
        std::snprintf(o.szAction, sizeof o.szAction, "%s", i == 0 ? "enable" : i == 1 ? "" : "Enable");
        std::snprintf(o.szScope, sizeof o.szScope, "%s", i == 2 ? "GLOBAL" : "Local");
        std::snprintf(o.szName, sizeof o.szName, "spare%d", i);
        o.pszStorageName = "sdb";
    }
    EXPECT_EQ(control(225, &orders), 0u);
    const auto spares = entries("devStorage.setAsHotSpare");
    ASSERT_EQ(spares.size(), 32u);
    EXPECT_EQ(spares[0].params, R"({"enable":true,"global":false,"name":"spare0"})");
    EXPECT_EQ(spares[1].params, R"({"enable":false,"global":false,"name":"spare1"})");
    EXPECT_EQ(spares[2].params, R"({"enable":true,"global":true,"name":"spare2"})");
    // Polled instead of read once, so a destroy that the device handles after the control has
    // returned still counts.
    EXPECT_TRUE(waitFor([&] { return m_domain.liveObjects() == 0; }));

    // A refusal ends the orders and is the result.
    m_domain.clearLog();
    m_domain.script("devStorage.setAsHotSpare", Script{Script::Error, "", 0x10000001});
    EXPECT_NE(control(225, &orders), 0u);
    // The refusing script would answer all 32 orders; a single logged request shows that the walk
    // stopped at the first.
    EXPECT_EQ(entries("devStorage.setAsHotSpare").size(), 1u);

    // No orders: nothing is sent.
    m_domain.clearLog();
    // With a count of 0 the control succeeds, although the array still holds the filled orders
    // from above.
    orders.nSparediskNum = 0;
    EXPECT_EQ(control(225, &orders), 0u);
    EXPECT_TRUE(entries("devStorage.factory.instance").empty());
}

TEST_F(StorageControlTest, BurnerTrayWritesItsResultBack)
{
    tagNET_CTRL_BURNERDOOR door{};
    door.dwSize = sizeof door;
    door.szBurnerName = "cdrw0";
    EXPECT_EQ(control(234, &door), 0u);
    EXPECT_EQ(door.bResult, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"DevBurner.factory.instance", "DevBurner.close", "DevBurner.destroy"}));
    EXPECT_EQ(entries("DevBurner.factory.instance")[0].params, R"({"name":"cdrw0"})");

    // A refused close still writes the flag (false).
    m_domain.clearLog();
    m_domain.script("DevBurner.close", Script{Script::Error, "", 0x10000001});
    // Set to 1 by hand, so that the false written by the refused close can be told from a flag
    // nobody touched.
    door.bResult = 1;
    EXPECT_NE(control(234, &door), 0u);
    EXPECT_EQ(door.bResult, 0);

    // The eject by name, and the safe eject through the manager without one.
    m_domain.clearLog();
    // The script that refuses the close is still in force but does not concern the eject.
    // bSafeEject is 0 in this record, so the eject goes by name to a DevBurner object.
    EXPECT_EQ(control(235, &door), 0u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"DevBurner.factory.instance", "DevBurner.eject", "DevBurner.destroy"}));
    m_domain.clearLog();
    tagNET_CTRL_BURNERDOOR safe{};
    safe.dwSize = sizeof safe;
    // No name is set here. The flag alone makes the request valid and moves it from the DevBurner
    // object to the BurnerManager one.
    safe.bSafeEject = 1;
    EXPECT_EQ(control(235, &safe), 0u);
    EXPECT_EQ(safe.bResult, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"BurnerManager.factory.instance", "BurnerManager.safeEject",
                                                 "BurnerManager.destroy"}));
    // No name and no safe eject: refused before any request.
    m_domain.clearLog();
    tagNET_CTRL_BURNERDOOR nameless{};
    nameless.dwSize = sizeof nameless;
    // Each refusal is logged in its own words.
    talvo::test::TempDir dir("burnerlog");
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    EXPECT_EQ(control(235, &nameless), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(234, &nameless), NET_ILLEGAL_PARAM);
    // The log is closed before its file is read back, so that both messages can be expected in it.
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    EXPECT_NE(log.find("bSafeEject=0, szBurnerName="), std::string::npos) << log;
    // The first and the last match being equal means the text occurs once. Two npos values would
    // be equal too, which the check before this one rules out. So the message of 235 holds the
    // flag and the message of 234 does not.
    EXPECT_EQ(log.find("bSafeEject="), log.rfind("bSafeEject=")) << "234 logs only the name: " << log;
    EXPECT_TRUE(calls().empty());
}

TEST_F(StorageControlTest, BurnerStatesThroughTheDeviceStateQuery)
{
    tagNET_DEVSTATE_BURNERDOOR door{};
    door.dwSize = sizeof door;
    door.szBurnerName = "cdrw0";
    int32_t returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNER_DOOR, reinterpret_cast<char*>(&door), sizeof door,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    // The flag started at 0, so the 1 must come from the device's answer.
    EXPECT_EQ(door.bEjected, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"DevBurner.factory.instance", "DevBurner.isEjected",
                                                 "DevBurner.destroy"}));

    tagNET_DEVSTATE_DATA_CHECK check{};
    check.dwSize = sizeof check;
    check.szBurnerName = "cdrw0";
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_DATA_CHECK, reinterpret_cast<char*>(&check), sizeof check,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_STREQ(check.szState, "Checking");
    EXPECT_EQ(check.nPercent, 50);

    // A data check answered without "result" fails and leaves the record.
    for (const Script& script : {Script{Script::NoResult, R"({"state":"Done","Percent":100})"},
                                 Script{Script::Params, R"({"state":"Done","Percent":100})"}}) {
        // Both scripts carry the same state and percentage. They differ in whether the reply has a
        // "result", so that alone decides between failure and success.
        m_domain.script("DevBurner.getDataCheck", script);
        // Starts as a copy of the good answer above ("Checking", 50). Had the failed query stored
        // "Done" or 100, the comparison of the bytes would show it.
        tagNET_DEVSTATE_DATA_CHECK kept = check;
        const bool ok = CLIENT_QueryDevState(m_login, QX_DEVSTATE_DATA_CHECK, reinterpret_cast<char*>(&kept),
                                             sizeof kept, &returned, kWait);
        if (script.kind == Script::NoResult) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
            EXPECT_EQ(std::memcmp(&kept, &check, sizeof kept), 0);
        } else {
            EXPECT_TRUE(ok);
            // The counter-check: with a result in the reply, the same payload does replace the 50.
            EXPECT_EQ(kept.nPercent, 100);
        }
    }
}

// A caller's shorter record gets only the members its size covers: nothing
// is written past its end.
TEST_F(StorageControlTest, BurnerStatesStayInsideAShorterRecord)
{
    int32_t returned = 0;
    tagNET_DEVSTATE_DATA_CHECK check;
    // The pattern marks every byte as unwritten. It also overwrites the size and the name pointer,
    // so both have to be set after it and before the query.
    std::memset(&check, 0xEE, sizeof check);
    // The buffer length passed to the query is still the full structure, so dwSize is what has to
    // hold the writing back.
    check.dwSize = offsetof(tagNET_DEVSTATE_DATA_CHECK, nPercent);  // no percentage
    check.szBurnerName = "cdrw0";
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_DATA_CHECK, reinterpret_cast<char*>(&check), sizeof check,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_STREQ(check.szState, "Checking");
    EXPECT_EQ(static_cast<uint32_t>(check.nPercent), 0xEEEEEEEEu) << "past the caller's record";
    std::memset(&check, 0xEE, sizeof check);
    check.dwSize = offsetof(tagNET_DEVSTATE_DATA_CHECK, szState) + 64;  // half a state text
    check.szBurnerName = "cdrw0";
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_DATA_CHECK, reinterpret_cast<char*>(&check), sizeof check,
                                     &returned, kWait));
    // A member that dwSize covers in part is left out whole. The text is not cut to the 64 bytes
    // that would fit, so even its first byte keeps the pattern.
    EXPECT_EQ(static_cast<unsigned char>(check.szState[0]), 0xEE);
    EXPECT_EQ(static_cast<uint32_t>(check.nPercent), 0xEEEEEEEEu);

    tagNET_DEVSTATE_BURNERDOOR door;
    std::memset(&door, 0xEE, sizeof door);
    // The record ends right before the flag. The query still succeeds; its answer simply has no
    // place to go.
    door.dwSize = offsetof(tagNET_DEVSTATE_BURNERDOOR, bEjected);  // the name only
    door.szBurnerName = "cdrw0";
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNER_DOOR, reinterpret_cast<char*>(&door), sizeof door,
                                     &returned, kWait));
    EXPECT_EQ(door.bEjected, 0xEE);
}

TEST_F(StorageControlTest, TrayStateAnswerWithoutTheFlagLeavesTheCallersFlag)
{
    struct Case {
        const char* what;
        Script script;
        // Whether the query as a whole succeeds. An answer that lacks the flag is still a success;
        // a refusal by the device is not.
        bool ok;
    };
    const Case cases[] = {
        {"no params", Script{Script::Params, "null"}, true},
        {"params without the flag", Script{Script::Params, R"({"other":1})"}, true},
        {"refused", Script{Script::Error, "", 0x11030001}, false},
    };
    for (const Case& c : cases) {
        // Both starting values are needed. With 0 alone, a query that wrote a false flag would
        // look the same as one that left it untouched.
        for (const uint8_t before : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + " flag " + std::to_string(before));
            m_domain.script("DevBurner.isEjected", c.script);
            tagNET_DEVSTATE_BURNERDOOR door{};
            door.dwSize = sizeof door;
            door.szBurnerName = "cdrw0";
            door.bEjected = before;
            int32_t returned = 0;
            EXPECT_EQ(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNER_DOOR, reinterpret_cast<char*>(&door),
                                           sizeof door, &returned, kWait) != 0,
                      c.ok)
                << std::hex << CLIENT_GetLastError();
            EXPECT_EQ(door.bEjected, before);
        }
    }
    // A flag in the answer is taken, either way, by the boolean read.
    for (const char* params : {R"({"isEjected":false})", R"({"isEjected":true})", R"({"isEjected":0.5,"true":1})",
                               R"({"isEjected":"yes","true":1})", R"({"isEjected":""})"}) {
        SCOPED_TRACE(params);
        m_domain.script("DevBurner.isEjected", Script{Script::Params, params});
        tagNET_DEVSTATE_BURNERDOOR door{};
        door.dwSize = sizeof door;
        door.szBurnerName = "cdrw0";
        // The expected value is read from the script's own text: 1 if "true" occurs anywhere in
        // it. That is why the 0.5 and "yes" scripts carry an extra member named "true", a marker
        // for the test and not for the query. So 0.5 and "yes" must read as true, and an empty
        // text as false.
        const uint8_t expected = std::string(params).find("true") != std::string::npos ? 1 : 0;
        // Starts as the opposite of what is expected, so a flag that is not written at all fails
        // the check.
        door.bEjected = expected == 1 ? 0 : 1;
        int32_t returned = 0;
        ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNER_DOOR, reinterpret_cast<char*>(&door), sizeof door,
                                         &returned, kWait));
        EXPECT_EQ(door.bEjected, expected);
    }
}

// Ending a burned-file upload or a burn-state subscription tells the drive
// object: the stop or the detach, then its destroy, each naming the
// subscription's object; a device's removal sends nothing.
TEST_F(StorageControlTest, BurnerSubscriptionEndsReachTheDevice)
{
    // This local hides the fixture's control() helper for the whole test.
    CDevControl& control = GetManager().DevControl();
    struct Case {
        int kind;
        const char* ending;
        uint32_t object;
    };
    for (const Case& c : {Case{CDevControlLists::kBurnUpload, "DevBurner.fileUploadStop", 31},
                          Case{CDevControlLists::kBurnState, "DevBurner.detach", 32}}) {
        SCOPED_TRACE(c.ending);
        m_domain.clearLog();
        auto* record = new CSubscriptionRecord;
        record->device = dev();
        record->objectId = c.object;
        control.AddSubscription(c.kind, record);
        // The handle the caller gets is the record's address. The test does not delete the record
        // once AddSubscription has it, and from here on uses the address as a plain value.
        const LLONG handle = reinterpret_cast<LLONG>(record);
        EXPECT_EQ(c.kind == CDevControlLists::kBurnUpload ? control.StopUploadFileBurned(handle)
                                                          : control.DetachBurnState(handle),
                  1);
        EXPECT_EQ(control.SubscriptionCount(c.kind), 0u);
        // The device's log fills on its own time, so the test waits for two requests before it
        // compares the list.
        ASSERT_TRUE(waitFor([&] { return calls().size() >= 2; })) << calls().size();
        EXPECT_EQ(calls(), (std::vector<std::string>{c.ending, "DevBurner.destroy"}));
        for (const auto& e : m_domain.log()) {
            EXPECT_TRUE(e.hasObject);
            EXPECT_EQ(e.object, c.object);
            // Both requests carry no params; the drive is named by the object id alone.
            EXPECT_EQ(e.params, "null");
            NetSDK::Json::Value root;
            ASSERT_TRUE(NetSDK::Json::Reader().parse(e.text, root)) << e.text;
            // Checks the low byte of the request's id, which has to be 40 for the ending as well
            // as for the destroy; the mask drops the rest of the id.
            EXPECT_EQ(root["id"].asUInt() & 0xFFu, 40u) << e.text;
        }
        // The same handle a second time has to be refused, since its record has left the list.
        EXPECT_EQ(c.kind == CDevControlLists::kBurnUpload ? control.StopUploadFileBurned(handle)
                                                          : control.DetachBurnState(handle),
                  0)
            << "gone once ended";
    }

    // At shut-down of the module every burner record is ended the same way.
    m_domain.clearLog();
    // The ending text is left empty because this loop does not read it; the kind and the object
    // are what matter.
    for (const Case& c : {Case{CDevControlLists::kBurnUpload, "", 41}, Case{CDevControlLists::kBurnState, "", 42}}) {
        auto* record = new CSubscriptionRecord;
        record->device = dev();
        record->objectId = c.object;
        control.AddSubscription(c.kind, record);
    }
    control.Uninit();
    ASSERT_TRUE(waitFor([&] { return calls().size() >= 4; })) << calls().size();
    // Each record is ended and its object destroyed before the next record's turn, so the two
    // pairs do not mix.
    EXPECT_EQ(calls(), (std::vector<std::string>{"DevBurner.fileUploadStop", "DevBurner.destroy", "DevBurner.detach",
                                                 "DevBurner.destroy"}));

    // A device that goes takes its records without a word to it.
    m_domain.clearLog();
    auto* record = new CSubscriptionRecord;
    record->device = dev();
    record->objectId = 51;
    record->channel = new KeptChannel(dev());
    control.AddSubscription(CDevControlLists::kBurnState, record);
    control.CloseChannelOfDevice(dev());
    EXPECT_EQ(control.SubscriptionCount(CDevControlLists::kBurnState), 0u);
    // That nothing was sent cannot be waited for, so a query follows as a marker. A request caused
    // by the removal would stand in the log beside the query's own three and break the exact
    // comparison below.
    tagNET_DEVSTATE_BURNERDOOR door{};
    door.dwSize = sizeof door;
    door.szBurnerName = "cdrw0";
    int32_t returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNER_DOOR, reinterpret_cast<char*>(&door), sizeof door,
                                     &returned, kWait));
    EXPECT_EQ(calls(), (std::vector<std::string>{"DevBurner.factory.instance", "DevBurner.isEjected",
                                                 "DevBurner.destroy"}))
        << "the query's own calls only";
}

TEST_F(StorageControlTest, RecordingAndClusterStates)
{
    char bytes[8];
    // The pattern shows that the query also writes the bytes of channels the device does not list:
    // bytes 4 to 7 must turn from 0x55 to 0.
    std::memset(bytes, 0x55, sizeof bytes);
    int32_t returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORDING, bytes, sizeof bytes, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    // The length is given because the text holds zero bytes; without it the string would end at
    // the third channel.
    EXPECT_EQ(std::string(bytes, 8), std::string("\1\1\0\1\0\0\0\0", 8));
    // A short buffer takes the first channels.
    char two[2] = {};
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORDING, two, sizeof two, &returned, kWait));
    EXPECT_EQ(std::string(two, 2), std::string("\1\1", 2));

    tagNET_RECORD_STATE_DETAIL details[8] = {};
    // The size is set in the first element alone, yet elements 1 and 3 are filled as well: the
    // first one's dwSize stands for the whole array.
    details[0].dwSize = sizeof details[0];
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORD_DETAILS, reinterpret_cast<char*>(details),
                                     sizeof details, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    // The returned length counts what was written, four channels, and not the eight elements there
    // is room for.
    EXPECT_EQ(returned, static_cast<int32_t>(4 * sizeof details[0]));
    EXPECT_EQ(details[0].bMain, 1);
    EXPECT_EQ(details[1].bMain + details[1].bExtra1 + details[1].bExtra3, 0);
    // Channel 1 records on its second extra stream alone, yet its byte in the short form above is
    // 1. A channel counts as recording there when any one of its streams does; channel 3 shows the
    // same with Extra3.
    EXPECT_EQ(details[1].bExtra2, 1);
    EXPECT_EQ(details[2].bMain + details[2].bExtra1 + details[2].bExtra2 + details[2].bExtra3, 0);
    EXPECT_EQ(details[3].bExtra3, 1);
    EXPECT_EQ(details[3].bMain, 0);
    // A dwSize beyond the buffer: no whole element fits, none is written.
    tagNET_RECORD_STATE_DETAIL wide{};
    wide.dwSize = 2 * sizeof wide;
    // Set to -1 so that the 0 expected below has to be written by the query.
    returned = -1;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORD_DETAILS, reinterpret_cast<char*>(&wide), sizeof wide,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(wide.bMain, 0);
    // A first element of size 1 in a 6-byte buffer: only the elements whose
    // 4-byte size lies inside it are written (the last one's size went past).
    testrecord::GuardedRecord six(6, 1);
    ASSERT_TRUE(six.ok());
    // With a stride of 1 the elements start at bytes 0, 1, 2 and so on. A 4-byte size at byte 2
    // ends exactly at byte 6, while one at byte 3 would end at 7. So three elements count, and 3 x
    // 1 = 3 bytes are returned.
    six.put<uint32_t>(0, 1);
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORD_DETAILS, six.as<char>(), 6, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, 3);

    char whole = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORD_WHOLE, &whole, 1, &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(whole, 1);

    // Starts at -1, a value that is neither the 2 expected now nor the 0 of an unknown role later.
    tagNET_CLUSTER_STATE_INFO cluster{sizeof cluster, {-1}};
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_CLUSTER, reinterpret_cast<char*>(&cluster), sizeof cluster,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(cluster.nState, 2);
    // Letter case counts: "Master" is no known role.
    m_domain.script("cluster.getState", Script{Script::Params, R"({"states":{"Current":"Master"}})"});
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_CLUSTER, reinterpret_cast<char*>(&cluster), sizeof cluster,
                                     &returned, kWait));
    // The unknown role is written as 0 over the 2 of the previous answer; the old state does not
    // linger.
    EXPECT_EQ(cluster.nState, 0);

    // Hostile lists: a "state" object lists no channel; a huge list fills
    // only the caller's buffer; a text "State" reads as not recording.
    m_domain.script("recordManager.getStateAll", Script{Script::Params, R"({"state":{"Main":{"State":1}}})"});
    std::memset(bytes, 0x55, sizeof bytes);
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORDING, bytes, sizeof bytes, &returned, kWait));
    EXPECT_EQ(std::string(bytes, 8), std::string(8, '\0'));
    std::string many = R"({"state":[)";
    for (int i = 0; i < 10000; ++i) many += std::string(i ? "," : "") + R"({"Main":{"State":"on"},"Extra1":{"State":1}})";
    many += "]}";
    m_domain.script("recordManager.getStateAll", Script{Script::Params, many});
    // A 500 KB answer: a loaded machine under the sanitizers takes more than
    // the usual wait to read it.
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORD_DETAILS, reinterpret_cast<char*>(details),
                                     sizeof details, &returned, 10 * kWait));
    // Of the 10,000 channels, the eight that fit are stored and the buffer is reported full.
    EXPECT_EQ(returned, static_cast<int32_t>(sizeof details));
    EXPECT_EQ(details[7].bMain, 0);
    // In the same channel the text "on" reads as 0 and the number 1 as recording, so one bad
    // member does not spoil its neighbour.
    EXPECT_EQ(details[7].bExtra1, 1);
}

TEST_F(StorageControlTest, UpgradeStateAndStart)
{
    tagQXDEV_UPGRADE_STATE_INFO state{};
    int32_t returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_UPGRADE, reinterpret_cast<char*>(&state), sizeof state,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(state.emState, 1);
    EXPECT_STREQ(state.szOldVersion, "1.0");
    EXPECT_STREQ(state.szNewVersion, "2.0");
    EXPECT_EQ(state.nProgress, 35u);
    const auto checks = entries("upgrader.check");
    const auto ends = entries("upgrader.destroy");
    ASSERT_EQ(checks.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(checks[0].object, 0u);
    // The object that was checked is the one destroyed; a destroy with another id would leave the
    // upgrader's object on the device.
    EXPECT_EQ(checks[0].object, ends[0].object);
    EXPECT_FALSE(entries("upgrader.factory.instance")[0].hasObject);

    // A state with a trailing blank is no known state; a long version is cut.
    m_domain.script("upgrader.check", Script{Script::Params, R"({"info":{"State":"Upgrading ","NewVersion":")" +
                                                                 std::string(80, 'v') + R"("}})"});
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_UPGRADE, reinterpret_cast<char*>(&state), sizeof state,
                                     &returned, kWait));
    // The state was 1 after the first query, so the 0 shows that an unknown text is stored as such
    // and does not keep the old value.
    EXPECT_EQ(state.emState, 0);
    // 80 characters come in and 63 are kept, followed by the end of the text.
    EXPECT_EQ(std::string(state.szNewVersion), std::string(63, 'v'));

    // A factory that makes no object: its own code, no check and no destroy.
    m_domain.clearLog();
    m_domain.script("upgrader.factory.instance", Script{Script::ResultZero});
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_UPGRADE, reinterpret_cast<char*>(&state), sizeof state,
                                      &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), 0x90090004u);
    EXPECT_TRUE(entries("upgrader.check").empty());
    EXPECT_TRUE(entries("upgrader.destroy").empty());
    // The same missing object gives another code by this route: the state query reports
    // 0x90090004, while the start control reports 0x8000019F. That second code also stands for a
    // refused start further down.
    EXPECT_EQ(control(240, nullptr), 0x8000019Fu);
    // A refused factory is no object either: the same code, not the reply's.
    m_domain.script("upgrader.factory.instance", Script{Script::Error, "", 0x10000001});
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_UPGRADE, reinterpret_cast<char*>(&state), sizeof state,
                                      &returned, kWait));
    EXPECT_EQ(CLIENT_GetLastError(), 0x90090004u);
    EXPECT_TRUE(entries("upgrader.check").empty());

    // The start.
    m_domain.clearScripts();
    // The factory was still scripted to refuse, so the scripts had to go before a start could
    // succeed; the log goes too, so that one start is counted.
    m_domain.clearLog();
    EXPECT_EQ(control(240, nullptr), 0u);
    EXPECT_EQ(entries("upgrader.start").size(), 1u);
    m_domain.script("upgrader.start", Script{Script::Error, "", 0x10000001});
    EXPECT_EQ(control(240, nullptr), 0x8000019Fu);
    // The object has to go after the refused start as well as after the good one.
    EXPECT_TRUE(waitFor([&] { return m_domain.liveObjects() == 0; }));
}

TEST_F(StorageControlTest, BurnerListAndBurnSessions)
{
    static _QX_BURNING_DEVINFO list;
    // The pattern keeps leftover zeros from passing as an answer: the type 0 expected later has to
    // be written.
    std::memset(&list, 0x5A, sizeof list);
    int32_t returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNERS, reinterpret_cast<char*>(&list), sizeof list,
                                     &returned, kWait))
        << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(list.nDevNum, 1);
    EXPECT_STREQ(list.stuDevs[0].szName, "cdrw0");
    EXPECT_EQ(list.stuDevs[0].emType, 2u);
    EXPECT_EQ(list.stuDevs[0].emBus, 3u);
    EXPECT_EQ(list.stuDevs[0].dwTotalSpace, 4700u);
    EXPECT_EQ(list.stuDevs[0].dwRemainSpace, 1200u);

    // 40 drives with a null among them: the first 32 drives, no gap; "cdrw"
    // is no known type. A 10,000-drive list fills only the 32 entries.
    for (int total : {40, 10000}) {
        // The list opens with a null, which must be skipped without using up an entry. Drive d0
        // therefore lands in entry 0, and entry 31, the last one, holds d31.
        std::string drives = R"({"list":[null)";
        for (int i = 0; i < total; ++i)
            drives += ",{\"name\":\"d" + std::to_string(i) + "\",\"type\":\"" + (i == 1 ? "cdrw" : "DISK") + "\"}";
        drives += "]}";
        m_domain.script("BurnerManager.getDeviceList", Script{Script::Params, drives});
        ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_BURNERS, reinterpret_cast<char*>(&list), sizeof list,
                                         &returned, kWait));
        EXPECT_EQ(list.nDevNum, 32);
        EXPECT_STREQ(list.stuDevs[0].szName, "d0");
        // "DISK" gives 1 while the lower-case "cdrw" of drive 1 gives 0, so this text is matched
        // by letter case.
        EXPECT_EQ(list.stuDevs[0].emType, 1u);
        EXPECT_EQ(list.stuDevs[1].emType, 0u);
        EXPECT_STREQ(list.stuDevs[31].szName, "d31");
    }

    // A value the device never answers, so a number that was not written can be recognised.
    int num = -7;
    EXPECT_EQ(GetManager().Burn().GetBurnSessionNum(dev(), num, kWait), 0);
    EXPECT_EQ(num, 3);
    m_domain.script("BurnerSessionManager.getSessionNum", Script{Script::Params, "{}"});
    EXPECT_EQ(GetManager().Burn().GetBurnSessionNum(dev(), num, kWait), 0);
    // An answer without the number is still a success and sets 0, replacing the 3. Only without an
    // object is the caller's number left alone.
    EXPECT_EQ(num, 0);
    // A factory that answers 0 makes no object: num stays.
    num = -7;
    m_domain.script("BurnerSessionManager.factory.instance", Script{Script::ResultZero});
    EXPECT_EQ(GetManager().Burn().GetBurnSessionNum(dev(), num, kWait), static_cast<int>(NET_ERROR_GET_INSTANCE));
    EXPECT_EQ(num, -7);
}

TEST_F(StorageControlTest, VideoAnalysisAndRainBrush)
{
    tagNET_CTRL_START_VIDEO_ANALYSE start{sizeof start, 2};
    EXPECT_EQ(control(238, &start), 0u);
    tagNET_CTRL_STOP_VIDEO_ANALYSE stop{sizeof stop, 2};
    EXPECT_EQ(control(239, &stop), 0u);
    const auto starts = entries("devVideoAnalyse.start");
    ASSERT_EQ(starts.size(), 1u);
    // The start goes to a real object, in contrast to the rain brush requests below, which carry
    // none.
    EXPECT_NE(starts[0].object, 0u);
    // The analysis object stays.
    EXPECT_TRUE(entries("devVideoAnalyse.destroy").empty());
    EXPECT_EQ(control(238, nullptr), NET_ILLEGAL_PARAM);

    // The largest 32-bit unsigned value; it has to arrive as 4294967295 and not as -1.
    tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY moving{sizeof moving, 1, 4294967295u};
    EXPECT_EQ(control(429, &moving), 0u);
    // A caller's record that ends after the channel sends interval 0.
    moving.dwSize = 8;
    EXPECT_EQ(control(429, &moving), 0u);
    tagNET_CTRL_RAINBRUSH_MOVEONCE once{sizeof once, 3};
    EXPECT_EQ(control(428, &once), 0u);
    tagNET_CTRL_RAINBRUSH_STOPMOVE halt{sizeof halt, 3};
    EXPECT_EQ(control(430, &halt), 0u);
    halt.dwSize = 0;
    // Refused before sending, which is why a single stopMove is counted at the end.
    EXPECT_EQ(control(430, &halt), NET_ILLEGAL_PARAM);
    const auto moves = entries("rainBrush.moveContinuously");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].params, R"({"channel":1,"interval":4294967295})");
    EXPECT_FALSE(moves[0].hasObject);
    EXPECT_EQ(moves[1].params, R"({"channel":1,"interval":0})");
    EXPECT_EQ(entries("rainBrush.moveOnce").at(0).params, R"({"channel":3})");
    EXPECT_EQ(entries("rainBrush.stopMove").size(), 1u);
}

}  // namespace

namespace {

// The burning module's registries: a device's records are ended on the device
// in a fixed order (state subscription, case subscription with its manager
// object, upload, session), the upload's thread is stopped and its file
// closed; a second pass and the shutdown find nothing left to send.
TEST_F(StorageControlTest, BurnRecordsEndOnTheDeviceInOrder)
{
    CBurn& burn = GetManager().Burn();
    // The four records carry the object ids 11 to 14, so each logged request can be traced to the
    // record that caused it.
    auto state = std::make_unique<CBurnAttachStateInfo>();
    state->pDevice = dev();
    state->nObjectID = 11;
    auto burnCase = std::make_unique<CBurnAttachCaseInfo>();
    burnCase->pDevice = dev();
    burnCase->nObjectID = 12;
    auto upload = std::make_unique<CBurnFileUploadInfo>();
    upload->pDevice = dev();
    upload->nObjectID = 13;
    upload->pFile = std::tmpfile();
    // Set by the thread after it has seen the stop. The test reads it as soon as the close
    // returns, without waiting, so the close itself must have waited for the thread.
    std::atomic<bool> threadEnded{false};
    // The thread needs the record's address, because the unique_ptr is moved away below. It reads
    // the stop flag through this pointer until it ends, so the record must not be freed before the
    // thread has finished.
    CBurnFileUploadInfo* raw = upload.get();
    upload->hThread = std::thread([raw, &threadEnded] {
        while (!raw->hStopEvent.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threadEnded = true;
    });
    auto session = std::make_unique<BurnSessionInfo>();
    session->pDevice = dev();
    session->nObjectID = 14;
    // From here on the module owns the records; the four local pointers are null and the test
    // reaches the upload through raw alone.
    burn.AddAttachState(std::move(state));
    burn.AddAttachCase(std::move(burnCase));
    burn.AddUploadFile(std::move(upload));
    burn.AddBurnSession(std::move(session));
    EXPECT_EQ(burn.RecordCount(), 4u);
    m_domain.clearLog();

    EXPECT_EQ(burn.CloseChannelOfDevice(dev()), 0);
    EXPECT_TRUE(threadEnded.load());
    EXPECT_EQ(burn.RecordCount(), 0u);
    // Four records make five requests: the case's object is detached and then destroyed, both
    // under id 12. The upload is stopped without a destroy, and the session is destroyed without a
    // detach.
    const std::vector<std::pair<std::string, uint32_t>> want = {
        {"BurnerSession.detach", 11}, {"BurnerSessionManager.detachCase", 12}, {"BurnerSessionManager.destroy", 12},
        {"BurnerSession.fileUploadStop", 13}, {"BurnerSession.destroy", 14}};
    ASSERT_TRUE(waitFor([&] { return calls().size() >= want.size(); }, std::chrono::milliseconds(3000))) << calls().size();
    std::vector<std::pair<std::string, uint32_t>> got;
    // Method-list questions may stand among the requests and are left out, so that the exact order
    // of the endings can be compared.
    for (const auto& e : m_domain.log())
        if (e.method.find("listMethod") == std::string::npos) got.emplace_back(e.method, e.object);
    EXPECT_EQ(got, want);

    m_domain.clearLog();
    EXPECT_EQ(burn.CloseChannelOfDevice(dev()), 0);
    // The shutdown after a close must cope with empty registries and send nothing a second time.
    EXPECT_EQ(burn.Uninit(), 0);
    // The static helpers answer a null record with an error code; there is no device to send to.
    EXPECT_EQ(CBurn::DoDetachState(nullptr), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(CBurn::DoStopBurnSession(nullptr), static_cast<int>(NET_INVALID_HANDLE));
    // A request that should not come cannot be waited for, so a stray one is given 100 ms to reach
    // the log before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(calls().empty());
}

}  // namespace

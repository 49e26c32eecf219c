// System information by command name, remote objects made and released
// around a request, and the deletion of configurations.
#include "netsdk/config/tests/NewConfigTestUtil.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {
// One wait covers a whole call, including the round trip that makes a remote object before the
// request itself. Tests that expect silence from the device pass a shorter one where no second
// exchange depends on it.
constexpr int kWait = 1000;

// The ending line feed is left out so that the text can be compared whole with a literal such as
// {"channel":2}.
std::string compact(const Value& v)
{
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    return w.write(v);
}
}  // namespace

// Decides from a name whether a remote object is needed and which factory method makes it. Some
// configuration names map to a fixed factory, and the match depends on case: "PtzPreset" needs
// one, "ptzpreset" does not. For the listed methods the part before the dot is kept, so
// "devVideoInput.getCapsEx" gives "devVideoInput.factory.instance". A name that is itself a
// factory call needs no object, in upper or lower case.
TEST_F(NewConfigTest, InstanceRules)
{
    struct Case {
        const char* name;
        const char* factory;  // "" when none is needed
    } cases[] = {
        {"PtzPreset", "ptz.factory.instance"},
        {"PtzPresetTour", "ptz.factory.instance"},
        {"ptzpreset", ""},
        {"alarm.factory.instance", ""},
        {"ALARM.FACTORY.INSTANCE", ""},
        {"VideoDiagnosisTask", "videoDiagnosisServer.factory.instance"},
        {"videoDiagnosisServerManager.getCaps", "videoDiagnosisServerManager.factory.instance"},
        {"devVideoInput.getCapsEx", "devVideoInput.factory.instance"},
        {"Encode", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[260] = {};
        // An empty expected factory stands for a false result. The buffer starts zeroed, so
        // comparing it also shows that nothing was left in it in that case.
        EXPECT_EQ(CDevNewConfig::ParseInstanceStr(c.name, out), *c.factory != '\0') << c.name;
        EXPECT_STREQ(out, c.factory) << c.name;
    }
    char out[260] = {};
    EXPECT_FALSE(CDevNewConfig::ParseInstanceStr(nullptr, out));
    EXPECT_FALSE(CDevNewConfig::ParseInstanceStr("PtzPreset", nullptr));
}

// Follows one object through its life: the factory makes it, the request carries its id in
// "object", and the matching destroy call releases it. This has to hold on success, when the
// factory refuses and when the request is never answered.
TEST_F(NewConfigTest, RequestsOnObjectsReleaseThem)
{
    m_manager.setTable("PtzPreset", R"([{"P":0},{"P":1}])");
    char out[2048] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "PtzPreset", 1, out, sizeof out, nullptr, kWait), 0);
    EXPECT_EQ(parseJson(out)["params"]["table"]["P"].asInt(), 0) << "a global name: the whole table";
    // The factory is called once for the read and is given the channel. The last requests of the
    // other two methods are then compared: both must name the same id, and that id must not be 0,
    // which stands for no object.
    const auto made = requests("ptz.factory.instance");
    ASSERT_EQ(made.size(), 1u);
    const Value get = parseJson(requests("configManager.getConfig").back().text);
    const Value destroy = parseJson(requests("ptz.destroy").back().text);
    EXPECT_NE(get["object"].asUInt(), 0u);
    EXPECT_EQ(get["object"], destroy["object"]);
    EXPECT_TRUE(destroy["params"].isNull());
    EXPECT_EQ(parseJson(made[0].text)["params"]["channel"].asInt(), 1);

    // "devVideoInput.getCaps" for channel 2: the object of channel 2, then
    // the query on it with "params": null.
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), "devVideoInput.getCaps", 2, out, sizeof out, nullptr, kWait), 0);
    const Value instance = parseJson(requests("devVideoInput.factory.instance").back().text);
    EXPECT_EQ(compact(instance["params"]), R"({"channel":2})");
    const Value caps = parseJson(requests("devVideoInput.getCaps").back().text);
    EXPECT_TRUE(caps["params"].isNull());
    EXPECT_NE(caps["object"].asUInt(), 0u);

    // A device that cannot make the object still gets the request, without "object".
    m_manager.refuse("ptz.factory.instance");
    // The request is sent all the same, and "object" is left out rather than sent as 0.
    ASSERT_EQ(m_config->GetDevConfig(dev(), "PtzPreset", 1, out, sizeof out, nullptr, kWait), 0);
    EXPECT_FALSE(parseJson(requests("configManager.getConfig").back().text).isMember("object"));
    EXPECT_EQ(m_manager.liveObjects(), 0);
    // The two objects are those of the first read and of the capability query. The refused factory
    // call added none, and nothing is left alive.
    EXPECT_EQ(m_manager.objectsMade(), 2);

    // A write on an object whose device times out releases it too.
    m_manager.refuse("ptz.factory.instance", false);
    m_manager.silence("configManager.setConfig");
    char table[] = R"({"P":9})";
    // The whole wait, not a short one: the object's own round trip comes out
    // of it, and on a loaded machine 200 ms left nothing for the write.
    EXPECT_EQ(m_config->SetDevConfig(dev(), "PtzPreset", 0, table, sizeof table, nullptr, nullptr, kWait), 1)
        << "the binary bridge answers";
    ASSERT_EQ(m_host.bridgeCalls().size(), 1u);
    EXPECT_EQ(m_host.bridgeCalls()[0].table, R"({"P":9})");
    // The caller's wait is over by then: the release goes out without
    // waiting for its answer.
    EXPECT_TRUE(talvo::test::waitFor([&] { return m_manager.liveObjects() == 0; })) << m_manager.liveObjects();
}

TEST_F(NewConfigTest, CommandParameters)
{
    // Each row gives a command with its selector and the method and "params" that must reach the
    // device. "null" means that the member is present with a null value, "-" that it is missing
    // altogether.
    struct Case {
        const char* command;
        int selector;
        const char* method;
        const char* params;  // "-" when absent
    } cases[] = {
        {"encode.getCaps", 2, "encode.getCaps", "null"},
        {"magicBox.getCPUUsage", 1, "magicBox.getCPUUsage", R"({"index":1})"},
        {"magicBox.getProductDefinition", 0, "magicBox.getProductDefinition", R"({"name":null})"},
        {"capsManager.get&MasterSlaveTracker", 3, "capsManager.get", R"({"channel":3,"path":"MasterSlaveTracker"})"},
        {"intelli.getCaps.AnalyseMode", 0, "intelli.getCaps", R"({"capsName":"AnalyseMode"})"},
        {"RecordFinder.factory.create", 7, "RecordFinder.factory.create", R"({"name":""})"},
        {"RecordFinder.factory.create", 4, "RecordFinder.factory.create", R"({"name":"AccessControlCard"})"},
        {"RecordUpdater.factory.instance", 2, "RecordUpdater.factory.instance", R"({"name":"TrafficBlackList"})"},
        {"RecordUpdater.factory.instance", 5, "RecordUpdater.factory.instance", "-"},
        {"devVideoInput.getCapsEx", -1, "devVideoInput.getCapsEx", R"({"Name":"All"})"},
        {"ENCODE.GETCAPS", 2, "ENCODE.GETCAPS", R"({"channel":2})"},
        {"some.method", -1, "some.method", "-"},
        {"log.getCaps", 0, "log.getCaps", "null"},
        {"videoDiagnosisServer.getCaps", 0, "videoDiagnosisServerManager.getCaps", R"({"channel":0})"},
    };
    // Several rules meet in the rows. Text after "&" becomes "path", and a third part after
    // "getCaps" becomes "capsName"; both are cut from the method. For the record commands the
    // selector picks a name: 4 gives "AccessControlCard" for the finder, whereas an unknown 7
    // still sends an empty name and an unknown 5 for the updater sends no "params". Rules go by
    // exact case, so "ENCODE.GETCAPS" gets the general channel form instead of null.
    for (const Case& c : cases) {
        char out[1024];
        int error = -1;
        ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), c.command, c.selector, out, sizeof out, &error, kWait), 0)
            << c.command;
        EXPECT_EQ(error, 0);
        // Looked up by the method expected on the wire, which can differ from the command:
        // "videoDiagnosisServer.getCaps" is sent to "videoDiagnosisServerManager". The check for
        // an empty list must come before back().
        const auto all = requests(c.method);
        ASSERT_FALSE(all.empty()) << c.command;
        const Value sent = parseJson(all.back().text);
        EXPECT_EQ(sent["method"].asString(), c.method) << c.command;
        if (std::string(c.params) == "-") {
            EXPECT_FALSE(sent.isMember("params")) << c.command;
        } else {
            EXPECT_EQ(compact(sent["params"]), c.params) << c.command;
        }
    }
    char out[1024];
    // Capability methods the device does not list; a long command goes out cut to 127 characters.
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), "speak.getCaps", 0, out, sizeof out, nullptr, kWait),
              code(NET_UNSUPPORTED));
    const std::string longCommand(200, 'm');
    const std::size_t before = requests().size();
    // The return value is of no interest here, just the one request that goes out. The name has no
    // dot and no factory, so no object request is added to the count.
    m_config->GetDevFunctionInfo(dev(), longCommand.c_str(), 0, out, sizeof out, nullptr, kWait);
    ASSERT_EQ(requests().size(), before + 1);
    EXPECT_EQ(requests().back().method, std::string(127, 'm'));
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

TEST_F(NewConfigTest, AnalyseChannelsFallBackToTheChannelCount)
{
    // An empty reply text leaves both methods unanswered, so every call below runs into its
    // timeout; this is why the wait is 150 and not kWait.
    for (const char* m : {"intelli.getVideoAnalyseDeviceChannels", "devVideoAnalyse.factory.getCollect"})
        m_dev->setJsonMethod(m, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId, const std::string&,
                                   const talvo::demo::JsonRequest&) { return std::string(); });
    m_host.channels = 16;
    char out[64];
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), "intelli.getVideoAnalyseDeviceChannels", 0, out, sizeof out, nullptr,
                                           150),
              code(NET_NETWORK_ERROR));
    // With this value the timeout is no longer an error: the client builds a reply itself from the
    // host's channel count. Before it was set, the same call ended with a network error.
    m_host.words[30] = 2;
    ASSERT_EQ(m_config->GetDevFunctionInfo(dev(), "intelli.getVideoAnalyseDeviceChannels", 0, out, sizeof out, nullptr,
                                           150),
              0);
    EXPECT_STREQ(out, R"({"result":16})");
    // The built reply {"result":16} takes 13 characters and a terminating zero, which 8 bytes
    // cannot hold. The built text is thus subject to the caller's buffer size like a received one.
    char tiny[8];
    EXPECT_EQ(m_config->GetDevFunctionInfo(dev(), "devVideoAnalyse.factory.getCollect", 0, tiny, sizeof tiny, nullptr,
                                           150),
              code(NET_INSUFFICIENT_BUFFER));
}

TEST_F(NewConfigTest, InstancesFromFactoryReplies)
{
    // 0 means that there is no object. A missing or empty factory name gives it.
    EXPECT_EQ(m_config->GetInstance(dev(), nullptr, 0, kWait), 0u);
    EXPECT_EQ(m_config->GetInstance(dev(), "", 0, kWait), 0u);
    // An object made this way belongs to the caller: it stays alive on the device until
    // DestroyInstance is called with the object's own destroy method and the id.
    const uint32_t id = m_config->GetInstance(dev(), "netApp.factory.instance", -1, kWait);
    EXPECT_GE(id, 1000u);
    EXPECT_EQ(m_manager.liveObjects(), 1);
    m_config->DestroyInstance(dev(), "netApp.destroy", id, kWait);
    EXPECT_EQ(m_manager.liveObjects(), 0);
    const Value d = parseJson(requests("netApp.destroy").back().text);
    EXPECT_EQ(d["object"].asUInt(), id);
    // A reply whose "result" is not an id gives none.
    m_dev->setJsonMethod("x.factory.instance", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                  const std::string&, const talvo::demo::JsonRequest& r) {
        return talvo::demo::DemoDevice::jsonResult(r, "null", false);
    });
    // "result" false reads as 0, the same value that stands for no object.
    EXPECT_EQ(m_config->GetInstance(dev(), "x.factory.instance", 0, kWait), 0u);
    // Any "result" present is read as unsigned: true is id 1, a text none.
    m_dev->setJsonMethod("y.factory.instance", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                  const std::string&, const talvo::demo::JsonRequest& r) {
        return talvo::demo::DemoDevice::jsonResult(r, "null", true);
    });
    EXPECT_EQ(m_config->GetInstance(dev(), "y.factory.instance", 0, kWait), 1u);
}

TEST_F(NewConfigTest, ADeletionReplyIsReadForItsResultAsASwitch)
{
    // The replies are put together by hand because "result" has to be an integer in two of them
    // and missing in the third.
    struct Case {
        const char* params;  // the reply's members besides id and session
        int expected;
    } cases[] = {
        {R"("result":1)", 0},
        {R"("result":0)", code(NET_RETURN_DATA_ERROR)},
        {R"("params":{"options":["NeedReboot"]})", 0},  // no "result": the exchange's result
    };
    for (const Case& c : cases) {
        const std::string members = c.params;
        // The text is captured by value: the handler stays with the device after this pass of the
        // loop has ended, when the local string is gone.
        m_dev->setJsonMethod("configManager.deleteConfig", [members](talvo::demo::DemoDevice&,
                                                                     talvo::demo::DemoDevice::ConnId,
                                                                     const std::string&,
                                                                     const talvo::demo::JsonRequest& r) {
            return "{\"id\":" + std::to_string(r.id) + ",\"session\":" + std::to_string(r.session) + "," + members +
                   "}";
        });
        // Both records start with their own size, which the call compares before it does anything
        // else with them.
        tagNET_IN_DELETECFG in{sizeof(tagNET_IN_DELETECFG), {"Old"}};
        tagNET_OUT_DELETECFG out{sizeof(tagNET_OUT_DELETECFG), -1, -1, {0}};
        EXPECT_EQ(m_config->DeleteDevConfig(dev(), &in, &out, kWait), c.expected) << c.params;
    }
}

TEST_F(NewConfigTest, DeletingAConfiguration)
{
    m_manager.setTable("Old", R"({"A":1})");
    tagNET_IN_DELETECFG in{sizeof(tagNET_IN_DELETECFG), {"Old"}};
    // Both result fields start at -1, so the 0 and 1 expected below must have been written by the
    // call.
    tagNET_OUT_DELETECFG out{sizeof(tagNET_OUT_DELETECFG), -1, -1, {0}};
    // Sets what the device reports along with its reply: the first value arrives in nError, the
    // second in nRestart.
    m_manager.setReplyBytes(0, 1);
    ASSERT_EQ(m_config->DeleteDevConfig(dev(), &in, &out, kWait), 0);
    EXPECT_FALSE(m_manager.hasTable("Old"));
    EXPECT_EQ(out.nError, 0);
    EXPECT_EQ(out.nRestart, 1);
    EXPECT_EQ(out.dwSize, sizeof(tagNET_OUT_DELETECFG));
    const Value sent = parseJson(requests("configManager.deleteConfig").back().text);
    EXPECT_EQ(sent["params"]["name"].asString(), "Old");
    // The deletion runs on a remote object too, and that object is released before the call
    // returns.
    EXPECT_NE(sent["object"].asUInt(), 0u);
    EXPECT_EQ(m_manager.liveObjects(), 0);
    // Gone already: refused.
    EXPECT_EQ(m_config->DeleteDevConfig(dev(), &in, &out, kWait), code(NET_RETURN_DATA_ERROR));
    // A record of another size is refused before anything is sent.
    const std::size_t before = requests().size();
    tagNET_IN_DELETECFG shortIn{sizeof(tagNET_IN_DELETECFG) - 4, {"Old"}};
    EXPECT_EQ(m_config->DeleteDevConfig(dev(), &shortIn, &out, kWait), code(NET_ILLEGAL_PARAM));
    tagNET_IN_DELETECFG noName{sizeof(tagNET_IN_DELETECFG), {nullptr}};
    EXPECT_EQ(m_config->DeleteDevConfig(dev(), &noName, &out, kWait), code(NET_ILLEGAL_PARAM));
    // An unchanged count shows that the parameters are checked ahead of the factory call, so a
    // refused call leaves no object behind on the device.
    EXPECT_EQ(requests().size(), before);
    // No reply at all.
    m_manager.silence("configManager.deleteConfig");
    // The object has been made by the time the deletion goes unanswered, so this path has to
    // release it as well.
    EXPECT_EQ(m_config->DeleteDevConfig(dev(), &in, &out, 150), code(0x80000183u));
    // The release goes out without waiting: the caller's wait is over.
    EXPECT_TRUE(talvo::test::waitFor([&] { return m_manager.liveObjects() == 0; })) << m_manager.liveObjects();
}

// Configuration by name over JSON-RPC and the older text protocol: the
// request texts, the shapes of written tables, the transports' fallbacks
// and the write options.
#include "netsdk/config/tests/NewConfigTestUtil.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {

// The wait of the calls whose time is not what a test judges: the fixture's
// device answers at once, but a JSON-RPC answer later than half the wait
// (500 ms of 1,000 on a loaded 2-core machine) lets an older transport
// serve the call instead.
constexpr int kWait = 10000;

// The params of the last JSON request of a method.
Value lastParams(const std::vector<talvo::demo::JsonRequest>& list)
{
    EXPECT_FALSE(list.empty());
    // EXPECT_FALSE above records the failure but lets the test go on, and back() on an empty
    // vector is undefined. The null Value returned here lets the caller's own checks fail instead
    // of crashing.
    if (list.empty()) return Value();
    return parseJson(list.back().text)["params"];
}

}  // namespace

// The rows pair a name with a channel and look at the request that results. A channel goes out
// when the name is kept per channel and the number is not negative: "Encode" with 2 or 0 sends it,
// "Encode" with -1 and "Network" with 3 do not.
TEST_F(NewConfigTest, ReadsSendTheChannelOnlyForChannelConfigurations)
{
    m_manager.setTable("Encode", R"([{"A":0},{"A":1},{"A":2},{"A":3}])");
    m_manager.setTable("Network", R"({"Host":"dvr"})");
    m_manager.setTable("network", R"({"Host":"lower"})");
    m_manager.setTable("General", R"({"Name":"x"})");
    struct Case {
        const char* name;
        int channel;
        bool sendsChannel;
    } cases[] = {{"Encode", 2, true}, {"Encode", -1, false}, {"Network", 3, false},
                 {"General", 3, false}, {"network", 3, false}, {"Encode", 0, true}};
    for (const Case& c : cases) {
        char out[2048] = {};
        // Starting from -1 makes the check for 0 below prove that the call wrote the output.
        int error = -1;
        ASSERT_EQ(m_config->GetDevConfig(dev(), c.name, c.channel, out, sizeof out, &error, kWait), 0) << c.name;
        EXPECT_EQ(error, 0);
        // The device's list grows with the rows, so its last entry is the request of the call just
        // made.
        const auto list = requests("configManager.getConfig");
        const Value sent = parseJson(list.back().text);
        EXPECT_EQ(sent["params"]["name"].asString(), c.name);
        // Leaving the member out is the rule, not sending -1 or 0, so the test asks whether it is
        // present before it compares a value.
        EXPECT_EQ(sent["params"].isMember("channel"), c.sendsChannel) << c.name << " " << c.channel;
        if (c.sendsChannel) {
            EXPECT_EQ(sent["params"]["channel"].asInt(), c.channel);
        }
        EXPECT_FALSE(sent.isMember("object"));
        // The transport's own id (request number above the JSON kind) and session.
        EXPECT_EQ(sent["id"].asUInt() & 0xFFu, 20u);
        EXPECT_NE(sent["session"].asUInt(), 0u);
        EXPECT_TRUE(parseJson(out)["result"].asBool()) << out;
    }
    char out[2048] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Encode", 2, out, sizeof out, nullptr, kWait), 0);
    // A read with a channel gets that channel's element and not the whole array, so "A" sits
    // directly under "table": element 2 of the array set above is {"A":2}.
    EXPECT_EQ(parseJson(out)["params"]["table"]["A"].asInt(), 2);
}

// Pins the members and values of a channel read as one exact text. The request is parsed and
// written again before the comparison, so its spacing on the wire is not judged.
TEST_F(NewConfigTest, TheEncodeReadIsTheGoldenText)
{
    m_manager.setTable("Encode", R"([{},{},{}])");
    char out[1024];
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Encode", 2, out, sizeof out, nullptr, kWait), 0);
    const auto list = requests("configManager.getConfig");
    ASSERT_FALSE(list.empty());
    Value sent = parseJson(list.back().text);
    // The id and the session are the transport's own and not fixed by the test, so they are taken
    // out before the comparison.
    sent.removeMember("id");
    sent.removeMember("session");
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    EXPECT_EQ(w.write(sent), R"({"method":"configManager.getConfig","params":{"channel":2,"name":"Encode"}})");
}

// "HealthMail" goes to the older text protocol without JSON-RPC being refused first. Channels
// there count from one, with 0 for no particular channel: channel 0 is sent as 1 and -1 as 0.
TEST_F(NewConfigTest, TextProtocolNamesSendTheRequestObject)
{
    m_manager.setTextConfig("HealthMail", R"({"HealthMail":{"Enable":true}})");
    char out[1024] = {};
    int error = -1;
    ASSERT_EQ(m_config->GetDevConfig(dev(), "HealthMail", 0, out, sizeof out, &error, kWait), 0);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(out, R"({"HealthMail":{"Enable":true}})") << "the device's text unchanged";
    ASSERT_EQ(m_config->GetDevConfig(dev(), "HealthMail", -1, out, sizeof out, &error, kWait), 0);
    auto texts = m_manager.textRequests();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], R"({"Request":{"Channel":1,"Name":"HealthMail","OperateType":"GetConfig"}})");
    EXPECT_EQ(texts[1], R"({"Request":{"Channel":0,"Name":"HealthMail","OperateType":"GetConfig"}})");

    // Writes: the caller's members join the request object; an empty text
    // closes it right after "Request".
    char table[] = R"({"A":1})";
    int restart = -1;
    ASSERT_EQ(m_config->SetDevConfig(dev(), "HealthMail", 0, table, sizeof table, &error, &restart, kWait), 0);
    // sizeof is 1 here, the terminator alone. The write still succeeds and sends the bare request
    // object.
    char empty[] = "";
    ASSERT_EQ(m_config->SetDevConfig(dev(), "HealthMail", 0, empty, sizeof empty, &error, &restart, kWait), 0);
    // A quote in the caller's value stays inside its string.
    char quoted[] = R"({"B":"x\"},\"C\":{"})";
    ASSERT_EQ(m_config->SetDevConfig(dev(), "HealthMail", 0, quoted, sizeof quoted, &error, &restart, kWait), 0);
    char broken[] = R"({"A":)";
    EXPECT_EQ(m_config->SetDevConfig(dev(), "HealthMail", 0, broken, sizeof broken, &error, &restart, kWait),
              code(NET_ILLEGAL_PARAM));
    texts = m_manager.textRequests();
    // The list still holds the two reads, so the three accepted writes are entries 2 to 4 and the
    // broken text would have been a sixth.
    ASSERT_EQ(texts.size(), 5u) << "the text that is not JSON is not sent";
    EXPECT_EQ(texts[2], R"({"Request":{"Channel":1,"Name":"HealthMail","OperateType":"SetConfig"},"A":1})");
    EXPECT_EQ(texts[3], R"({"Request":{"Channel":1,"Name":"HealthMail","OperateType":"SetConfig"}})");
    const Value q = parseJson(texts[4]);
    EXPECT_EQ(q["B"].asString(), "x\"},\"C\":{");
    EXPECT_FALSE(q.isMember("C"));
    // "A" came with the first of the three writes. The empty write and the one carrying "B" came
    // after it and left it in place.
    EXPECT_EQ(parseJson(m_manager.textConfig("HealthMail"))["A"].asInt(), 1) << "merged into the device's store";
}

// The name and the channel together decide the shape. A per-channel name written with -1 stands
// for the whole table, so a bare object is wrapped in an array; with a channel, a one-element
// array is unwrapped to its object. A name without channels, such as "Network", keeps its object
// and drops the channel.
TEST_F(NewConfigTest, WrittenTablesTakeTheShapeTheNameNeeds)
{
    m_manager.setTable("VideoIn", R"([{"V":0},{"V":1}])");
    m_manager.setTable("MonitorWall", R"([{"W":0},{"W":1}])");
    struct Case {
        const char* name;
        int channel;
        const char* table;
        const char* sentTable;  // "params"."table" as the device got it
        bool sendsChannel;
    } cases[] = {
        {"VideoIn", -1, R"({"V":7})", R"([{"V":7}])", false},
        {"VideoIn", 0, R"({"V":8})", R"({"V":8})", true},
        {"MonitorWall", 1, R"([{"W":5}])", R"({"W":5})", true},
        {"MonitorWall", -1, R"({"W":6})", R"([{"W":6}])", false},
        {"Network", 2, R"({"Host":"h"})", R"({"Host":"h"})", false},
        {"healthmail", 0, R"({"E":1})", R"({"E":1})", true},  // letter case makes it a JSON-RPC name
    };
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    for (const Case& c : cases) {
        std::string text = c.table;
        int error = -1, restart = -1;
        // size() + 1 counts the terminator, as sizeof does for the char arrays in the other tests.
        ASSERT_EQ(m_config->SetDevConfig(dev(), c.name, c.channel, text.data(), static_cast<uint32_t>(text.size() + 1),
                                         &error, &restart, kWait),
                  0)
            << c.name;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(restart, 0);
        const Value params = lastParams(requests("configManager.setConfig"));
        EXPECT_EQ(params["name"].asString(), c.name);
        // Comparing the written text tells an object from an array holding that object, which a
        // look at single members could miss.
        EXPECT_EQ(w.write(params["table"]), c.sentTable) << c.name << " " << c.channel;
        EXPECT_EQ(params.isMember("channel"), c.sendsChannel) << c.name;
    }
    // None of the rows may have been served by the text protocol as well, not even "healthmail",
    // whose other spelling belongs there.
    EXPECT_TRUE(m_manager.textRequests().empty());

    // The protocol capabilities of a PTZ go out as "params" themselves, on
    // the PTZ object made for the write and released after it.
    char caps[] = R"({"Protocol":"P"})";
    ASSERT_EQ(m_config->SetDevConfig(dev(), "ptz.getCurrentProtocolCaps", 0, caps, sizeof caps, nullptr, nullptr,
                                     kWait),
              0);
    const auto sets = requests("configManager.setConfig");
    const Value sent = parseJson(sets.back().text);
    EXPECT_EQ(w.write(sent["params"]), R"({"Protocol":"P"})");
    // The write has to name the object it was made on. The counts that follow show one creation
    // matched by one release, with nothing left alive on the device.
    EXPECT_NE(sent["object"].asUInt(), 0u);
    EXPECT_EQ(requests("ptz.factory.instance").size(), 1u);
    EXPECT_EQ(requests("ptz.destroy").size(), 1u);
    EXPECT_EQ(m_manager.liveObjects(), 0);

    char notJson[] = "{nope";
    // The count covers all methods, so an object created ahead of the refused write would be
    // noticed too.
    const std::size_t before = requests().size();
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, notJson, sizeof notJson, nullptr, nullptr, kWait),
              code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(requests().size(), before) << "nothing sent";
}

TEST_F(NewConfigTest, NamesWithQuotesStayOneString)
{
    // Pasted unescaped between quotes, this name would end early and bring its own "channel":9 and
    // a member "x". Escaped, it comes back whole and the channel is the caller's 1.
    const std::string name = R"(Enc"ode","channel":9,"x":")";
    char out[1024];
    // The result is not judged, since no table was set under this name; what matters is the
    // request that reached the device.
    m_config->GetDevConfig(dev(), name.c_str(), 1, out, sizeof out, nullptr, kWait);
    const Value params = lastParams(requests("configManager.getConfig"));
    EXPECT_EQ(params["name"].asString(), name);
    EXPECT_EQ(params["channel"].asInt(), 1);
    EXPECT_FALSE(params.isMember("x"));
}

TEST_F(NewConfigTest, NullArgumentsSendNothing)
{
    char out[16];
    char text[] = "{}";
    EXPECT_EQ(m_config->GetDevConfig(nullptr, "Encode", 0, out, sizeof out, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevConfig(dev(), nullptr, 0, out, sizeof out, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Encode", 0, nullptr, 0, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, nullptr, 0, nullptr, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig(dev(), nullptr, 0, text, 3, nullptr, nullptr, kWait), code(NET_ILLEGAL_PARAM));
    // The list is taken without a method filter: a null device, name or buffer has to be found
    // before any request goes out, including one that would only prepare the call.
    EXPECT_TRUE(requests().empty());
}

// The options in a write's reply are turned into the two outputs independently of each other. In
// the first row "NeedReboot" gives restart 1 while "ValidateFailed" gives error 12, and the call
// still returns 0 because the device's result was true. "NeedRestart" sets neither output, and a
// false result turns the return value into NET_RETURN_DATA_ERROR.
TEST_F(NewConfigTest, WriteOptionsGiveTheErrorAndRestartOutputs)
{
    m_manager.setTable("Encode", R"([{},{}])");
    struct Case {
        std::vector<std::string> options;
        bool result;
        int r;
        int error;
        int restart;
    } cases[] = {
        {{"NeedReboot", "ValidateFailed"}, true, 0, 12, 1},
        {{"NeedRestart"}, true, 0, 0, 0},
        {{"WriteFileError", "DisConnect"}, true, 0, 14, 0},
        {{"CapsNotSupport"}, false, code(NET_RETURN_DATA_ERROR), 11, 0},
    };
    for (const Case& c : cases) {
        m_manager.setWriteOptions(c.options, c.result);
        char text[] = R"({"Q":1})";
        // Both outputs start at -1 so that the expected zeros, as in the "NeedRestart" row, must
        // have been written by the call.
        int error = -1, restart = -1;
        EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, text, sizeof text, &error, &restart, kWait), c.r);
        EXPECT_EQ(error, c.error) << c.options.front();
        EXPECT_EQ(restart, c.restart) << c.options.front();
    }
    // A failure option is final: no older generation is asked.
    EXPECT_TRUE(m_manager.textRequests().empty());
    EXPECT_TRUE(m_host.bridgeCalls().empty());
}

TEST_F(NewConfigTest, WithoutOptionsTheRestartByteOfTheReplyStands)
{
    m_manager.setTable("Encode", R"([{},{}])");
    // The first byte is the status and the second the restart flag. With no options in the reply,
    // the 1 reaches the caller's restart output unchanged.
    m_manager.setReplyBytes(0, 1);
    char text[] = R"({"Q":1})";
    int error = -1, restart = -1;
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, text, sizeof text, &error, &restart, kWait), 0);
    EXPECT_EQ(restart, 1);
    // A refused write reported by the status byte.
    m_manager.setReplyBytes(3, 0);
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, text, sizeof text, &error, &restart, kWait),
              code(NET_RETURN_DATA_ERROR));
    // The status byte is handed on as the error output, while the return value stays the general
    // data error.
    EXPECT_EQ(error, 3);
}

TEST_F(NewConfigTest, TheFallbackChainFromJsonToTextToBinary)
{
    // The device refuses the JSON-RPC read; it has 24 channels and no
    // configuration framework: the older text protocol is asked with the
    // older name.
    m_host.channels = 24;
    // The refusal stays in force for the rest of the test, so each later step starts from a failed
    // JSON-RPC read and differs only in what the older transports and the host do.
    m_manager.refuse("configManager.getConfig");
    m_manager.setTextConfig("Encode", R"({"Encode":[{"Compression":"H.264"}]})");
    char out[4096] = {};
    int error = -1;
    ASSERT_EQ(m_config->GetDevConfig(dev(), "VideoColor", 1, out, sizeof out, &error, kWait), 0);
    auto texts = m_manager.textRequests();
    ASSERT_EQ(texts.size(), 1u);
    // "VideoColor" is asked for as "Encode", and channel 1 becomes 2 because the text protocol
    // counts from one.
    EXPECT_EQ(texts[0], R"({"Request":{"Channel":2,"Name":"Encode","OperateType":"GetConfig"}})");
    // The older answer is put into the JSON-RPC reply shape, under "params" and "table", and the
    // channel reported with it counts from zero again.
    EXPECT_EQ(parseJson(out)["params"]["table"]["Encode"][0]["Compression"].asString(), "H.264");
    EXPECT_EQ(parseJson(out)["channel"].asInt(), 1);

    // The text protocol falls silent: the binary bridge answers.
    m_manager.silenceText(true);
    // The wait is short because the silent text protocol uses up its share of it before the bridge
    // is asked. A call the bridge serves returns 1, not the 0 of the other transports.
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Encode", 1, out, sizeof out, &error, 300), 1);
    ASSERT_EQ(m_host.bridgeCalls().size(), 1u);
    EXPECT_EQ(m_host.bridgeCalls()[0].name, "Encode");
    EXPECT_EQ(m_host.bridgeCalls()[0].channel, 1);
    EXPECT_EQ(parseJson(out)["params"]["table"]["From"].asString(), "B2");

    // A binary bridge that cannot serve leaves a refusal in the output and
    // an explicit code as the result.
    m_host.bridgeResult = code(NET_UNSUPPORTED);
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Encode", 1, out, sizeof out, &error, 300), code(NET_UNSUPPORTED));
    EXPECT_FALSE(parseJson(out)["result"].asBool());

    // With the configuration framework the JSON-RPC refusal is final.
    m_host.words[53] = 1;
    const std::size_t before = m_manager.textRequests().size();
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Encode", 1, out, sizeof out, &error, kWait), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_manager.textRequests().size(), before);
    // The two calls are the one the bridge served and the one it answered with NET_UNSUPPORTED;
    // the read with the framework word set adds none.
    EXPECT_EQ(m_host.bridgeCalls().size(), 2u);
}

// A write may go to an older transport when the device stayed silent, but not after the device
// answered it with an error. A read refused by that same status byte is still asked again.
TEST_F(NewConfigTest, OnlyATimeOutOrAnUnknownRequestFallsBack)
{
    m_manager.setTable("Encode", R"([{},{}])");
    m_manager.setTextConfig("Encode", R"({"Encode":[{"X":1}]})");
    m_host.words[30] = 1;  // the older text configuration
    // A JSON-RPC device that does not answer: the text protocol serves the
    // write, laying the table over the device's current text.
    m_manager.silence("configManager.setConfig");
    char text[] = R"({"Encode":[{"X":2}]})";
    char out[1024];
    int error = -1, restart = -1;
    // The silent request takes half the caller's wait and the text
    // protocol's read and write share the rest: 500 ms of 1,000 ran out on a
    // loaded 2-core machine.
    constexpr int kFallbackWait = 3000;
    ASSERT_EQ(m_config->TransmitInfoForWeb(dev(),
                                           R"({"method":"configManager.setConfig","id":77,"session":5,)"
                                           R"("params":{"name":"Encode","channel":0,"table":{"Encode":[{"X":2}]}}})",
                                           0, out, sizeof out, kFallbackWait, &error, &restart, nullptr),
              0);
    (void)text;
    auto texts = m_manager.textRequests();
    ASSERT_EQ(texts.size(), 2u) << "read, then write";
    // The write carries the table the caller passed, {"X":2}, in place of the {"X":1} that the
    // read before it returned.
    EXPECT_EQ(texts[1], R"({"Request":{"Channel":1,"Name":"Encode","OperateType":"SetConfig"},"Encode":[{"X":2}]})");
    EXPECT_EQ(parseJson(out)["result"].asBool(), true);
    // The reply is given the id the caller sent, so a caller can match it although the request on
    // the wire used another.
    EXPECT_EQ(parseJson(out)["id"].asUInt(), 77u);
    // The caller's id and session were replaced by the transport's own.
    const auto sets = requests("configManager.setConfig");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(parseJson(sets[0].text)["id"].asUInt(), 77u);
    EXPECT_NE(parseJson(sets[0].text)["session"].asUInt(), 5u);

    // A device error that is neither is returned as it is.
    m_manager.silence("configManager.setConfig", false);
    // Status byte 2 makes the device answer at once with an error. The silence has to be lifted
    // first, or the call would time out and fall back again.
    m_manager.setReplyBytes(2, 0);
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(),
                                           R"({"method":"configManager.setConfig","params":{"name":"Encode",)"
                                           R"("channel":0,"table":{}}})",
                                           0, out, sizeof out, kWait, &error, &restart, nullptr),
              code(NET_RETURN_DATA_ERROR));
    // Still the read and write from before: the refused write was not repeated over the text
    // protocol.
    EXPECT_EQ(m_manager.textRequests().size(), 2u);

    // A read the device refused the same way is asked over the older text
    // protocol: nothing is written by asking again.
    ASSERT_EQ(m_config->TransmitInfoForWeb(dev(),
                                           R"({"method":"configManager.getConfig","params":{"name":"Encode",)"
                                           R"("channel":0}})",
                                           0, out, sizeof out, kFallbackWait, &error, &restart, nullptr),
              0);
    ASSERT_EQ(m_manager.textRequests().size(), 3u);
    EXPECT_EQ(m_manager.textRequests()[2], R"({"Request":{"Channel":1,"Name":"Encode","OperateType":"GetConfig"}})");
    EXPECT_EQ(parseJson(out)["params"]["table"]["Encode"][0]["X"].asInt(), 2) << "the text protocol holds the earlier write";
}

// With protocol 1 the text transport is chosen from the start, and it needs the host's converter
// to turn the device's text into a reply. A configuration is stored on the device, so the missing
// converter is what gives NET_UNSUPPORTED.
TEST_F(NewConfigTest, TheTextTransportWithoutAConverterAnswersUnsupported)
{
    m_host.converter = false;
    m_host.protocol = 1;
    m_manager.setTextConfig("Encode", R"({"Encode":[]})");
    char out[1024];
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Encode", 0, out, sizeof out, nullptr, kWait), code(NET_UNSUPPORTED));
    // A text-protocol refusal leaves a short refusal in the output.
    m_host.converter = true;
    m_manager.setTextReplyBytes(1, 0);
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Encode", 0, out, sizeof out, nullptr, kWait), code(NET_RETURN_DATA_ERROR));
    const Value reply = parseJson(out);
    EXPECT_FALSE(reply["result"].asBool());
    EXPECT_TRUE(reply["params"].isNull());
}

TEST_F(NewConfigTest, PassThroughArgumentsAndRoutes)
{
    char out[64];
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(), "{not json", 0, out, sizeof out, kWait, nullptr, nullptr, nullptr),
              code(NET_ILLEGAL_PARAM));
    // Text that parses but names no method gives -1, which sets it apart from text that is not
    // JSON at all.
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(), R"({"params":{}})", 0, out, sizeof out, kWait, nullptr, nullptr,
                                           nullptr),
              -1);
    m_host.methodProtocol = 0;
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(), R"({"method":"magicBox.getProductDefinition"})", 0, out, sizeof out,
                                           kWait, nullptr, nullptr, nullptr),
              code(NET_UNSUPPORTED));
    EXPECT_TRUE(requests().empty());
    // The error and restart outputs belong to the configuration route only.
    m_host.methodProtocol = 2;
    // Arbitrary marks: the call must leave both as they are, because this method does not take the
    // configuration route.
    int error = 55, restart = 66;
    m_config->TransmitInfoForWeb(dev(), R"({"method":"magicBox.getProductDefinition"})", 0, out, sizeof out, kWait,
                                 &error, &restart, nullptr);
    EXPECT_EQ(requests("magicBox.getProductDefinition").size(), 1u);
    EXPECT_EQ(error, 55);
    EXPECT_EQ(restart, 66);
    // methodProtocol is still 2 here, so the -1 shows that configuration methods are routed by
    // protocol instead, and that 7 selects no transport.
    m_host.protocol = 7;
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(), R"({"method":"configManager.getConfig","params":{"name":"A"}})", 0,
                                           out, sizeof out, kWait, nullptr, nullptr, nullptr),
              -1);
}

// The first read into a large buffer measures the reply, and the next two probe the limit on
// either side. A reply of 250 characters would need 251 bytes: 251 succeeds and 250 gives
// NET_INSUFFICIENT_BUFFER.
TEST_F(NewConfigTest, ARepliesThatDoNotFitWithTheTerminatorFail)
{
    std::string big(200, 'x');
    m_manager.setTable("Big", "{\"T\":\"" + big + "\"}");
    char probe[1024];
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Big", -1, probe, sizeof probe, nullptr, kWait), 0);
    const std::size_t length = std::strlen(probe);
    std::vector<char> exact(length + 1), tight(length);
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Big", -1, exact.data(), static_cast<uint32_t>(exact.size()), nullptr,
                                     kWait),
              0);
    // The limit is meaningful only if repeated reads give replies of the same length, which this
    // confirms for the second one.
    EXPECT_EQ(std::strlen(exact.data()), length);
    EXPECT_EQ(m_config->GetDevConfig(dev(), "Big", -1, tight.data(), static_cast<uint32_t>(tight.size()), nullptr,
                                     kWait),
              code(NET_INSUFFICIENT_BUFFER));
}

// Device type 41 takes a separate write path, which has to keep the rules of the ordinary one: the
// one-element array is unwrapped for channel 1, the id ends in the same low byte, and a refusal
// comes back as the data error.
TEST_F(NewConfigTest, TheFastWriteOfType41)
{
    m_host.deviceType = 41;
    m_manager.setTable("MonitorWall", R"([{"W":0},{"W":1}])");
    char table[] = R"([{"W":9}])";
    int error = -1, restart = -1;
    ASSERT_EQ(m_config->SetDevConfig(dev(), "MonitorWall", 1, table, sizeof table, &error, &restart, kWait), 0);
    const auto sets = requests("configManager.setConfig");
    ASSERT_EQ(sets.size(), 1u);
    const Value sent = parseJson(sets[0].text);
    EXPECT_EQ(sent["params"]["channel"].asInt(), 1);
    EXPECT_EQ(sent["params"]["table"]["W"].asInt(), 9);
    EXPECT_EQ(sent["id"].asUInt() & 0xFFu, 20u);
    m_manager.refuse("configManager.setConfig");
    char other[] = R"({"A":1})";
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, other, sizeof other, &error, &restart, kWait),
              code(NET_RETURN_DATA_ERROR));
    // Every caller text is parsed before anything is sent.
    char notJson[] = "{A:";
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, notJson, sizeof notJson, &error, &restart, kWait),
              code(NET_ILLEGAL_PARAM));
    // The accepted write and the refused one; the text that does not parse adds no third.
    EXPECT_EQ(requests("configManager.setConfig").size(), 2u);
}

// Sends awkward names and values through the read, write, type 41, text protocol, function
// information and delete paths. The results of the calls are ignored, since the sole question is
// whether what reached the device parses.
TEST_F(NewConfigTest, EveryRequestTheDeviceReceivesIsJson)
{
    m_manager.setTable("Encode", R"([{},{}])");
    m_manager.setTextConfig("Encode", R"({"Encode":[{"X":1}]})");
    m_manager.setTextConfig("HealthMail", R"({"HealthMail":{}})");
    // The space after \x01 matters: a hex escape takes in all hex digits that follow, so without
    // it the "c" of "control" would become part of the character.
    const std::string odd = "Name \"with\" quotes\\ and \x01 control";
    char out[2048];
    m_config->GetDevConfig(dev(), odd.c_str(), 0, out, sizeof out, nullptr, kWait);
    // This read goes through a ptz object on the device, which gives the check for live objects at
    // the end something to find if the release is missed.
    m_config->GetDevConfig(dev(), "PtzPreset", 1, out, sizeof out, nullptr, kWait);
    // The value decodes to v"}{ and so holds a quote and braces that would unbalance a request put
    // together without parsing.
    char t1[] = R"({"K":"v\"}{"})";
    m_config->SetDevConfig(dev(), odd.c_str(), 0, t1, sizeof t1, nullptr, nullptr, kWait);
    m_config->SetDevConfig(dev(), "HealthMail", 0, t1, sizeof t1, nullptr, nullptr, kWait);
    m_host.deviceType = 41;
    m_config->SetDevConfig(dev(), odd.c_str(), 2, t1, sizeof t1, nullptr, nullptr, kWait);
    m_host.deviceType = 0;
    m_host.protocol = 1;
    m_config->SetDevConfig(dev(), "Encode", 0, t1, sizeof t1, nullptr, nullptr, kWait);
    m_config->GetDevFunctionInfo(dev(), odd.c_str(), 3, out, sizeof out, nullptr, kWait);
    tagNET_IN_DELETECFG in{sizeof(tagNET_IN_DELETECFG), {odd.c_str()}};
    tagNET_OUT_DELETECFG del{sizeof(tagNET_OUT_DELETECFG), 0, 0, {0}};
    m_config->DeleteDevConfig(dev(), &in, &del, kWait);
    // A lower bound on the requests keeps the JSON check from passing on a list that is empty or
    // nearly so.
    ASSERT_GE(requests().size(), 8u);
    everyRequestIsJson();
    EXPECT_EQ(m_manager.liveObjects(), 0);
}

// "RemoteStorageLimit" is served from two sources: the device's "NAS" text gives the table and the
// host's snapshot interval replaces its "Interval". Here the device says 5 and the host 30, so the
// caller sees 30, while "Enable" comes through from the device.
TEST_F(NewConfigTest, TheStorageLimitCarriesTheSnapshotInterval)
{
    m_host.protocol = 1;
    m_host.snapInterval = 30;
    m_manager.setTextConfig("NAS", R"({"Table":[{"Interval":5,"Enable":true}]})");
    char out[1024] = {};
    ASSERT_EQ(m_config->GetDevConfig(dev(), "RemoteStorageLimit", -1, out, sizeof out, nullptr, kWait), 0);
    EXPECT_EQ(m_manager.textRequests().back(), R"({"Request":{"Channel":0,"Name":"NAS","OperateType":"GetConfig"}})");
    const Value table = parseJson(out)["params"]["table"];
    EXPECT_EQ(table[0]["Interval"].asInt(), 30) << "the numbered configuration's interval";
    EXPECT_TRUE(table[0]["Enable"].asBool());

    char text[] = R"([{"Interval":45}])";
    int error = -1, restart = -1;
    // The interval in the caller's table is stored through the host, which snapInterval below
    // shows, and this write returns 1 rather than 0.
    EXPECT_EQ(m_config->SetDevConfig(dev(), "RemoteStorageLimit", -1, text, sizeof text, &error, &restart, kWait), 1);
    EXPECT_EQ(m_host.snapInterval, 45);
    m_host.snapInterval = -1;
    EXPECT_EQ(m_config->SetDevConfig(dev(), "RemoteStorageLimit", -1, text, sizeof text, &error, &restart, kWait),
              code(NET_UNSUPPORTED))
        << "an explicit code, not the thread's last error";
}

TEST_F(NewConfigTest, OtherMethodsCarryBinaryDataBothWays)
{
    m_dev->setJsonMethod("file.put", [](talvo::demo::DemoDevice& d, talvo::demo::DemoDevice::ConnId c,
                                        const std::string&, const talvo::demo::JsonRequest& r) {
        // The handler sends the answer itself because it carries an attachment, and returns an
        // empty string so that no second answer follows.
        d.sendJsonAnswer(c, r.command, r.packetId, talvo::demo::DemoDevice::jsonResult(r), "BACK" + r.attachment);
        return std::string();
    });
    // The zero in the middle shows that the data travels by length and is not cut off at a
    // terminator.
    const unsigned char data[] = {1, 2, 3, 0, 5};
    tagNET_TRANSMIT_EXT_INFO ext{};
    ext.dwSize = sizeof ext;
    ext.pInBinaryBuf = data;
    ext.nInBinaryLen = sizeof data;
    char out[1024] = {};
    ASSERT_EQ(m_config->TransmitInfoForWeb(dev(), R"({"method":"file.put","params":{}})", 0, out, sizeof out, kWait,
                                           nullptr, nullptr, &ext),
              0);
    ASSERT_EQ(requests("file.put").size(), 1u);
    EXPECT_EQ(requests("file.put")[0].attachment, std::string("\1\2\3\0\5", 5));
    EXPECT_EQ(ext.nOutBinaryLen, 9u);
    // The out buffer holds the JSON first and the binary data right behind it, with no terminator
    // counted between them. nOutJsonLen is therefore both the length of the text and the offset of
    // the data, which is 4 bytes of "BACK" plus the 5 sent, 9 in all.
    EXPECT_TRUE(parseJson(std::string(out, ext.nOutJsonLen))["result"].asBool());
    EXPECT_EQ(std::string(out + ext.nOutJsonLen, 9), std::string("BACK\1\2\3\0\5", 9));
}

// A write over the text protocol first reads the current text and then has the converter lay the
// table over it. A refusal by the converter must end the call between these two steps, with the
// device's configuration untouched.
TEST_F(NewConfigTest, ATableTheConverterRefusesIsNotWritten)
{
    m_host.protocol = 1;
    m_manager.setTextConfig("Encode", R"({"Encode":[{"X":1}]})");
    char text[] = R"({"Refuse":true})";
    int error = -1, restart = -1;
    EXPECT_EQ(m_config->SetDevConfig(dev(), "Encode", 0, text, sizeof text, &error, &restart, kWait),
              code(NET_ILLEGAL_PARAM));
    const auto texts = m_manager.textRequests();
    ASSERT_EQ(texts.size(), 1u) << "the read of the current text only";
    EXPECT_NE(texts[0].find("GetConfig"), std::string::npos);
}

// Four threads share one device and one configuration object, and each reads its own channel,
// whose table holds the channel's number. An answer handed to the wrong waiter shows up as a "C"
// that differs from t.
TEST_F(NewConfigTest, CallsOfSeveralThreadsKeepTheirAnswersApart)
{
    m_manager.setTable("Encode", R"([{"C":0},{"C":1},{"C":2},{"C":3}])");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                char out[1024] = {};
                if (m_config->GetDevConfig(dev(), "Encode", t, out, sizeof out, nullptr, kWait) != 0 ||
                    parseJson(out)["params"]["table"]["C"].asInt() != t)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4 threads times 10 reads: a count above 40 would mean that some read was sent more than
    // once.
    EXPECT_EQ(requests("configManager.getConfig").size(), 40u);
}

// The JSON-RPC road of the SDK core against the demo device: blocking calls
// (answer, time-out, send-only), method lists kept per login only when the
// device really answered, typed requests on remote objects created once and
// destroyed at the end, and the asynchronous attach with notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::JsonRequest;

namespace {

// A request whose answer lands in m_answer. The member stays empty until OnDeserialize has run, so
// a test can tell "answer read" from "sent, nothing read" by it alone.
class Echo : public IREQ {
public:
    Echo() : IREQ("test.echo") {}
    bool OnSerialize(NetSDK::Json::Value& root) override
    {
        root["params"]["word"] = "hello";
        return true;
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override
    {
        m_answer = reply["params"]["word"].asString();
        return true;
    }
    std::string m_answer;
};

struct Names {
    char name[128];
};
// This function and deserialize below stand in the same namespace as their argument types, so an
// unqualified call inside a template finds them by argument-dependent lookup. Moving either one
// away from its type would break that lookup.
void serialize(const Names& n, NetSDK::Json::Value& v) { v["name"] = n.name; }
struct Definition {
    int count = 0;
    int channels[8] = {};
};
// count takes the full length of the "definition" array, while channels holds at most 8 entries.
// With 12 entries in the reply, count is 12 and channels[0] to channels[7] are filled, so count
// alone is no safe bound for reading channels. An absent "definition" has size 0 and leaves the
// channels at zero.
bool deserialize(const NetSDK::Json::Value& v, Definition& d)
{
    d.count = static_cast<int>(v["definition"].size());
    for (int i = 0; i < d.count && i < 8; ++i) d.channels[i] = v["definition"][i]["Channel"].asInt();
    return true;
}

class JsonRpcTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        // Names SdkTest and not the direct base RecordDeviceTest, so any set-up of that class in
        // between is passed over; the device start and the login follow here with the plain
        // account() options.
        SdkTest::SetUp();
        startAndLogin(account());
    }
    // Counts what reached the device, not what was answered: a request that later timed out is
    // counted as well, and one refused before sending is not.
    int calls(const std::string& method)
    {
        int n = 0;
        for (const auto& r : m_dev->jsonRequests()) n += r.method == method ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(JsonRpcTest, BlockingCallsAnswerTimeOutAndSendOnly)
{
    std::atomic<bool> answer{true};
    m_dev->setJsonMethod("test.echo", [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
        // An empty string makes the demo device stay silent, which is how the time-out below is
        // produced without stopping the device.
        if (!answer) return std::string();
        NetSDK::Json::Value v;
        NetSDK::Json::Reader().parse(text, v);
        return DemoDevice::jsonResult(r, "{\"word\":\"" + v["params"]["word"].asString() + "\"}");
    });
    Echo e;
    e.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
    ASSERT_EQ(qxcore::JsonRpcCall(dev(), &e, 2000), 0);
    EXPECT_EQ(e.m_answer, "hello");
    uint32_t session = 0;
    dev()->get_info(dev(), DeviceInfo::SessionId, &session);
    EXPECT_EQ(m_dev->jsonRequests().back().session, session);
    // The low byte of the packet id carries the channel kind; the sequence number sits in the bits
    // above it.
    EXPECT_EQ(m_dev->jsonRequests().back().packetId & 0xFF, static_cast<uint32_t>(ChannelKind::JsonCallEx));

    // No SetRequestInfo here, so the id is still 0 and the call fails before anything is sent. The
    // count of three further down relies on that.
    Echo none;
    EXPECT_EQ(qxcore::JsonRpcCall(dev(), &none, 2000), -1) << "request id 0 is refused";
    answer = false;
    Echo late;
    late.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
    // The codes have their top bit set and come back as negative ints, hence the cast to uint32_t
    // before comparing with the named constant.
    EXPECT_EQ(static_cast<uint32_t>(qxcore::JsonRpcCall(dev(), &late, 200)), NET_NETWORK_ERROR);
    Echo sendOnly;
    sendOnly.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
    EXPECT_EQ(qxcore::JsonRpcCall(dev(), &sendOnly, -1), 0);
    // The three are e, late and sendOnly. The wait is needed because a send-only call returns
    // without waiting for the device, so its request may not have been recorded yet.
    ASSERT_TRUE(waitFor([&] { return calls("test.echo") == 3; }));
    // A refusal reaches the request's reading as the mapped device error.
    m_dev->setJsonMethod("test.echo", [&](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonError(r, 0x10000000u, "nope");
    });
    Echo refused;
    refused.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
    EXPECT_LT(qxcore::JsonRpcCall(dev(), &refused, 2000), 0);
}

TEST_F(JsonRpcTest, MethodListsAreKeptOnlyWhenTheDeviceAnswered)
{
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "alarm.setArmMode", 2000));
    EXPECT_FALSE(qxcore::IsMethodSupported(dev(), "alarm.noSuchMethod", 2000));
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "alarm.setSilentAlarm", 2000));
    // The part before the dot picks the object whose list is asked. Three questions about "alarm"
    // methods cost one alarm.listMethod, and the unknown name is answered from the same kept list
    // without a second request.
    EXPECT_EQ(calls("alarm.listMethod"), 1) << "kept for the login";
    EXPECT_EQ(calls("system.listMethod"), 1);
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "system.listService", 2000));

    // An object whose list call times out, then answers garbage, then answers.
    int round = 0;
    m_dev->setJsonMethod("flaky.listMethod", [&](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        ++round;
        if (round == 1) return std::string();
        if (round == 2) return std::string("{ not json");
        return DemoDevice::jsonResult(r, "{\"method\":[\"flaky.go\"]}");
    });
    EXPECT_FALSE(qxcore::IsMethodSupported(dev(), "flaky.go", 300));
    EXPECT_FALSE(qxcore::IsMethodSupported(dev(), "flaky.go", 300));
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "flaky.go", 300)) << "failures are not kept";
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "flaky.go", 300));
    EXPECT_EQ(round, 3);

    // A device that says it has no list for an object: kept as "~".
    int refusals = 0;
    // The last argument of jsonResult makes the reply say result false. That is still an answer,
    // unlike silence or garbage, so it is kept and the second question does not reach the device.
    m_dev->setJsonMethod("mute.listMethod", [&](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        ++refusals;
        return DemoDevice::jsonResult(r, "null", false);
    });
    EXPECT_FALSE(qxcore::IsMethodSupported(dev(), "mute.x", 1000));
    EXPECT_FALSE(qxcore::IsMethodSupported(dev(), "mute.x", 1000));
    EXPECT_EQ(refusals, 1);
}

TEST_F(JsonRpcTest, TargetListsAreKeptAndAskedPerTarget)
{
    // The methods that take a target: asked once; an empty list is kept as
    // "~" (nothing takes one), a list with "All" lets every method through.
    std::mutex mutex;
    std::string answer = R"({"list":[]})";
    m_dev->setJsonMethod("system.supportTarget", [&](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                     const JsonRequest& r) {
        std::lock_guard<std::mutex> lock(mutex);
        return DemoDevice::jsonResult(r, answer);
    });
    // The old entry shows that the call empties the list it is given, even when the device has
    // nothing to put in it.
    std::list<std::string> out{"stale"};
    ASSERT_EQ(qxcore::ListTargetMethod(dev(), out, 1000), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(qxcore::IsMethodSupportedTarget(dev(), "alarm.setArmMode", 1000));
    std::list<std::string> kept;
    dev()->get_info(dev(), DeviceInfo::TargetMethods, &kept);
    EXPECT_EQ(kept, std::list<std::string>{"~"});
    {
        // The handler takes the same mutex, so the lock is confined to this block. Holding it
        // across a call that asks the device would block the handler until that call timed out.
        std::lock_guard<std::mutex> lock(mutex);
        answer = R"({"list":["All"]})";
    }
    EXPECT_FALSE(qxcore::IsMethodSupportedTarget(dev(), "alarm.setArmMode", 1000)) << "kept for the login";
    // One request comes from ListTargetMethod, which asks for itself, and one from the first
    // IsMethodSupportedTarget, which keeps the answer. The second IsMethodSupportedTarget adds
    // none, and so never sees "All".
    EXPECT_EQ(calls("system.supportTarget"), 2);
    EXPECT_EQ(static_cast<uint32_t>(qxcore::ListTargetMethod(nullptr, out, 1000)), NET_INVALID_HANDLE);

    // Whether a target's object lists a method: asked every time, never kept.
    m_dev->setJsonMethod("alarm.listMethod", [&](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                 const JsonRequest& r) {
        // Only a request that carries a target gets a filled list. A positive result below thus
        // proves that the target name really went out with the question.
        const bool sub = text.find("\"target\"") != std::string::npos;
        return DemoDevice::jsonResult(r, sub ? R"({"method":["alarm.setArmMode"]})" : R"({"method":[]})");
    });
    EXPECT_EQ(qxcore::IsTargetSupportByListMethod(dev(), "alarm.setArmMode", "sub-1", 1000), 0);
    EXPECT_EQ(static_cast<uint32_t>(qxcore::IsTargetSupportByListMethod(dev(), "alarm.getChannelsState", "sub-1", 1000)),
              NET_UNSUPPORTED);
    EXPECT_TRUE(qxcore::IsMethodSupported(dev(), "alarm.setArmMode", 1000, "sub-1"));
    // Two calls of IsTargetSupportByListMethod and one IsMethodSupported with a target make three
    // requests. The two calls with bad arguments come after this count.
    EXPECT_EQ(calls("alarm.listMethod"), 3);
    EXPECT_EQ(static_cast<uint32_t>(qxcore::IsTargetSupportByListMethod(dev(), nullptr, "sub-1", 1000)),
              NET_ILLEGAL_PARAM);
    EXPECT_EQ(static_cast<uint32_t>(qxcore::IsTargetSupportByListMethod(dev() + 1, "alarm.x", "sub-1", 1000)),
              NET_INVALID_HANDLE);
}

TEST_F(JsonRpcTest, ConfigMembersAreAskedOnlyOfADeviceThatListsTheQuestion)
{
    std::atomic<int> asked{0};
    std::atomic<bool> silent{false};
    m_dev->setJsonMethod("configManager.getMemberNames", [&](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                             const JsonRequest& r) {
        ++asked;
        return silent ? std::string() : DemoDevice::jsonResult(r, R"({"names":["Encode","Network"]})");
    });
    std::list<std::string> out{"stale"};
    // Not in the device's method lists: not asked.
    EXPECT_EQ(static_cast<uint32_t>(qxcore::ListConfigMembers(dev(), out, 1000)), NET_UNSUPPORTED);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(qxcore::IsConfigMember(dev(), "Encode", 1000));
    // The refusal is decided from the method lists alone, so neither of the two questions above
    // reached the handler.
    EXPECT_EQ(asked.load(), 0);

    m_dev->setJsonMethod("configManager.listMethod", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                        const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"method":["configManager.getMemberNames"]})");
    });
    // A fresh login learns the lists again.
    CLIENT_Logout(m_login);
    m_login = setUpLogin(*m_dev);
    ASSERT_NE(m_login, 0);
    // First question after the new login: the device lists the method, so it is asked, but says
    // nothing. asked goes to 1, the next question raises it to 2, and the remaining two are
    // answered from the kept names.
    silent = true;
    EXPECT_FALSE(qxcore::IsConfigMember(dev(), "Encode", 300));
    EXPECT_EQ(asked.load(), 1);
    silent = false;
    EXPECT_TRUE(qxcore::IsConfigMember(dev(), "Encode", 1000)) << "an unanswered question is not kept";
    EXPECT_FALSE(qxcore::IsConfigMember(dev(), "encode", 1000)) << "names compare exactly";
    EXPECT_TRUE(qxcore::IsConfigMember(dev(), "Network", 1000));
    EXPECT_EQ(asked.load(), 2) << "an answer is kept for the login";
    std::list<std::string> kept;
    dev()->get_info(dev(), DeviceInfo::ConfigMembers, &kept);
    EXPECT_EQ(kept, (std::list<std::string>{"Encode", "Network"}));
}

TEST_F(JsonRpcTest, TypedRequestsOnRemoteObjects)
{
    {
        // The enclosing block sets the lifetime of pm: leaving it is what gets the remote object
        // destroyed, so the live count is 1 inside and has to fall to 0 afterwards.
        qxcore::CProtocolManager pm("magicBox", dev(), 2000);
        pm.ListMethod(true);
        const uint32_t id = pm.Instance(qxcore::reqres_default<false>{});
        ASSERT_NE(id, 0u);
        EXPECT_EQ(pm.Instance(qxcore::reqres_default<false>{}), id) << "created once";
        EXPECT_EQ(calls("magicBox.factory.instance"), 1);
        Names n{};
        std::strcpy(n.name, "PicInPicCom");
        Definition d;
        ASSERT_EQ(pm.RequestResponse(n, d, "getProductDefinition"), 0);
        EXPECT_EQ(d.count, 2);
        EXPECT_EQ(d.channels[1], 2);
        qxcore::reqres_default<false> out;
        EXPECT_EQ(static_cast<uint32_t>(pm.RequestResponse(qxcore::reqres_default<false>{}, out, "notListed")),
                  NET_UNSUPPORTED);
        EXPECT_EQ(m_rec->liveObjects(), 1);
    }
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; })) << "destroyed with the protocol manager";

    // A protocol manager whose instance failed destroys nothing.
    {
        qxcore::CProtocolManager pm("ghost", dev(), 300);
        // Id 0 stands for "no instance". With none made there is nothing to release, and the count
        // after the block shows that no destroy is sent.
        EXPECT_EQ(pm.Instance(qxcore::reqres_default<false>{}), 0u);
    }
    EXPECT_EQ(calls("ghost.destroy"), 0);

    // The login's picture-in-picture query on the same road.
    std::vector<int> pip;
    ASSERT_EQ(qxcore::QueryPicInPicDefinition(dev(), "PicInPicCom", pip, 2000), 0);
    EXPECT_EQ(pip, (std::vector<int>{0, 2}));
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; }));

    // The size-prefixed copy between two versions of a structure.
    struct V20 { uint32_t dwSize; uint32_t a, b, c, d; } big{20, 1, 2, 3, 4};
    // Each dwSize must hold its structure's size before the call. From 20 bytes into 12, only a
    // and b fit, so b becomes 2 while the target keeps its own dwSize of 12. A target size of 0 is
    // refused.
    struct V12 { uint32_t dwSize; uint32_t a, b; } small{12, 0, 0};
    EXPECT_TRUE(qxcore::ParamConvertImp(&big, &small));
    EXPECT_EQ(small.b, 2u);
    EXPECT_EQ(small.dwSize, 12u);
    small.dwSize = 0;
    EXPECT_FALSE(qxcore::ParamConvertImp(&big, &small));
}

TEST_F(JsonRpcTest, AsynchronousAttachReceivesNotifications)
{
    struct Listener : qxcore::CAsynCallInfo {
        using CAsynCallInfo::CAsynCallInfo;
        // The return value decides whether the attach counts as successful; WaitAttach and
        // m_attachResult report the outcome to the test.
        bool OnAttachRespond(const char* text, int length) override
        {
            // The text is taken by its length, here and in OnNotifyRespond, so no terminating zero
            // is relied on.
            return std::string(text, static_cast<std::size_t>(length)).find("\"result\":true") != std::string::npos;
        }
        void OnNotifyRespond(const char* text, int length) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            notes.emplace_back(text, static_cast<std::size_t>(length));
        }
        std::mutex mutex;
        std::vector<std::string> notes;
    };
    class Attach : public IREQ {
    public:
        Attach() : IREQ("eventManager.attach") {}
        bool OnSerialize(NetSDK::Json::Value& root) override
        {
            root["params"]["codes"][0] = "All";
            return true;
        }
    } req;
    Listener l(dev(), 0);
    req.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
    // A 0 here covers only the sending. The device's answer comes later through OnAttachRespond,
    // so the test waits for it before pushing an event that needs the subscription.
    ASSERT_EQ(qxcore::JsonRpcCallAsyn(&l, &req), 0);
    ASSERT_TRUE(l.WaitAttach(2000));
    EXPECT_EQ(l.m_attachResult, 0);
    ASSERT_EQ(m_rec->pushEvent("AlarmLocal", 2, "Start"), 1);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(l.mutex);
        return !l.notes.empty();
    }));
    // Taken anew because waitFor's predicate gave its lock back on return, and further
    // notifications may still be appended to notes.
    std::lock_guard<std::mutex> lock(l.mutex);
    EXPECT_NE(l.notes[0].find("client.notifyEventStream"), std::string::npos);
}

TEST_F(JsonRpcTest, GeneralExchangeOverAPreparedBlock)
{
    m_dev->setJsonMethod("test.echo", [&](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonResult(r, "{\"word\":\"back\"}");
    });
    for (ChannelKind kind : {ChannelKind::JsonCall, ChannelKind::JsonCallEx}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Echo e;
        // One sequence number feeds both sides: the request id is built from it and the kind, and
        // the block carries the two separately. They have to agree for the reply to be matched to
        // this request.
        const uint32_t seq = CManager::GetPacketSequence();
        uint32_t session = 0;
        dev()->get_info(dev(), DeviceInfo::SessionId, &session);
        e.SetRequestInfo({session, qxcore::JsonRequestId(seq, kind), 0});
        afk_json_channel_param block{};
        block.requestId = seq;
        block.kind = kind;
        ASSERT_EQ(qxcore::JsonCommunicate(dev(), &e, &block, 2000, 4096, nullptr), 0);
        EXPECT_EQ(e.m_answer, "back");
    }
    // Fire and forget: sent, nothing read.
    Echo f;
    f.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCall));
    afk_json_channel_param block{};
    // Shifting out the kind byte gives back the sequence number, the reverse of JsonRequestId: an
    // id of (7 << 8) | 43 = 1835 gives 7.
    block.requestId = f.m_id >> 8;
    block.kind = ChannelKind::JsonCall;
    EXPECT_EQ(qxcore::JsonCommunicate(dev(), &f, &block, 0, 1024, nullptr), 0);
    // The handler does answer "back", but with a waiting time of 0 the reply is not read into the
    // request.
    EXPECT_EQ(f.m_answer, "");
    // Keeping the channel needs a place for the result.
    afk_channel_s* kept = nullptr;
    // resultSlot stays null while a place for the kept channel is passed; that combination is
    // refused, and kept is left untouched.
    afk_json_channel_param noResult{};
    noResult.kind = ChannelKind::JsonCall;
    EXPECT_EQ(static_cast<uint32_t>(qxcore::JsonCommunicate(dev(), &f, &noResult, 1000, 1024, &kept)),
              NET_ILLEGAL_PARAM);
    EXPECT_EQ(kept, nullptr);
    // A negative reply size is no capacity at all.
    int32_t status = 0;
    afk_json_channel_param negative{};
    negative.kind = ChannelKind::JsonCall;
    // With the slot filled in, the missing-result rule no longer applies, which leaves the reply
    // size of -1 as the reason for the refusal.
    negative.resultSlot = &status;
    EXPECT_EQ(static_cast<uint32_t>(qxcore::JsonCommunicate(dev(), &f, &negative, 0, -1, &kept)),
              NET_ILLEGAL_PARAM);
    EXPECT_EQ(kept, nullptr);
}

namespace {

// A device whose channels never open and that writes no error for it.
struct ChannellessDevice : afk_device_s {
    ChannellessDevice()
    {
        // Writes 0 into error although no channel is returned. A caller that merely passed this
        // value on would report success, so the null channel itself has to be turned into an
        // error.
        open_channel = [](afk_device_s*, ChannelKind, void*, int* error) -> afk_channel_s* {
            if (error != nullptr) *error = 0;
            return nullptr;
        };
        get_info = [](afk_device_s*, DeviceInfo, void*) -> long { return 0; };
    }
};

}  // namespace

// A channel that does not open is a failure even when the device layer wrote
// no error for it: the call gives 0x80000005, waiting or not.
TEST(JsonRpcOpenFailure, AChannelThatDoesNotOpenIsNoSuccess)
{
    ChannellessDevice device;
    IREQ request("system.listMethod");
    // A non-zero id is set by hand because id 0 is refused with -1 before a channel is opened, and
    // the test would then miss the case it is about.
    request.m_id = (7u << 8) | 43u;
    EXPECT_EQ(static_cast<uint32_t>(qxcore::JsonRpcCall(&device, &request, 100)), NET_OPEN_CHANNEL_ERROR);
    EXPECT_EQ(static_cast<uint32_t>(qxcore::JsonRpcCall(&device, &request, -1)), NET_OPEN_CHANNEL_ERROR);
}

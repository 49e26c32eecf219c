// The ends of the subscriptions kept in the extended configuration module's
// registries, against the demo device: the detach requests arrive with the
// attachment's object id and the client's session, the storage object's
// destruction only where the device offers it, nothing for a null
// attachment; the module's registries send them when a device goes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::JsonRequest;

namespace {

// The calls under test return a signed int, so the unsigned error constant is converted before the
// comparison.
int code(uint32_t c) { return static_cast<int>(c); }

// The value expected in the low byte of the id of every detach request.
constexpr uint32_t kJsonKind = 43;
const char* const kDetachWriteInfo = "NetStorage.detachWriteInfo";
const char* const kStorageDestroy = "NetStorage.destroy";
const char* const kAlarmDetach = "SCADA.alarmDetach";
// A request the test sends last: once it arrived, everything before it has.
const char* const kMarker = "SCADA.marker";

// Records the JSON requests that reach the demo device and compares them with what a detach should
// send. A test starts the device, triggers the detaches, collects the requests with
// receivedUpToMarker and checks them one by one with expectRequest.
class DetachRequestTest : public DeviceTest {
protected:
    // A device whose network storage lists its destruction or not.
    void start(bool listsDestroy)
    {
        // The handlers go in before the device starts and the login is made, so the method list is
        // right from the first request on.
        startDevice([this, listsDestroy](DemoDevice& device) { install(device, listsDestroy); });
    }
    void install(DemoDevice& device, bool listsDestroy)
    {
        // The four methods share one recording handler. Requests are kept in the order of arrival,
        // and the method name is read back from the recorded text.
        for (const char* m : {kDetachWriteInfo, kStorageDestroy, kAlarmDetach, kMarker}) {
            device.setJsonMethod(m, [this](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
                std::lock_guard<std::mutex> lock(m_mutex);
                NetSDK::Json::Value v;
                NetSDK::Json::Reader reader;
                // A fatal assertion cannot be used here, because it returns without a value and
                // this lambda has to return an answer.
                EXPECT_TRUE(reader.parse(r.text, v, false)) << r.text;
                m_seen.push_back(v);
                return DemoDevice::jsonResult(r);
            });
        }
        // This answer decides whether a storage detach is followed by a destroy request. It is not
        // recorded, so the query for the list does not add to the counts the tests expect.
        device.setJsonMethod("NetStorage.listMethod", [listsDestroy](DemoDevice&, DemoDevice::ConnId,
                                                                     const std::string&, const JsonRequest& r) {
            return DemoDevice::jsonResult(r, listsDestroy ? R"({"method":["NetStorage.detachWriteInfo",)"
                                                            R"("NetStorage.destroy"]})"
                                                          : R"({"method":["NetStorage.detachWriteInfo"]})");
        });
    }
    uint32_t session()
    {
        uint32_t s = 0;
        dev()->get_info(dev(), DeviceInfo::SessionId, &s);
        return s;
    }
    // Everything received up to the marker request (which is left out).
    std::vector<NetSDK::Json::Value> receivedUpToMarker()
    {
        // The marker needs no parameters, so a request with just a method name is enough.
        class Marker : public IREQ {
        public:
            Marker() : IREQ(kMarker) {}
        } request;
        request.SetRequestInfo(qxcore::GetReqPublicParam(dev(), 0, ChannelKind::JsonCallEx));
        EXPECT_EQ(qxcore::JsonRpcCall(dev(), &request, 1000), 0);
        // The handler records a request before it answers it, so after a successful call the
        // marker is normally there already. It must be the last entry, which shows that nothing
        // arrived after it.
        EXPECT_TRUE(waitFor([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return !m_seen.empty() && m_seen.back()["method"].asString() == kMarker;
        }));
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<NetSDK::Json::Value> out = m_seen;
        if (!out.empty()) out.pop_back();
        // Clearing the record makes a second call return just the requests that came after this
        // marker.
        m_seen.clear();
        return out;
    }
    // Fills in the device and the object id only. The caller owns the result and either keeps it
    // for a direct detach call or moves it into a registry.
    std::unique_ptr<CRemoteAttachment> attachment(uint32_t object)
    {
        auto a = std::make_unique<CRemoteAttachment>();
        a->device = dev();
        a->objectId = object;
        return a;
    }
    // Checks one received detach request.
    void expectRequest(const NetSDK::Json::Value& v, const char* method, uint32_t object, bool proc)
    {
        SCOPED_TRACE(method);
        EXPECT_EQ(v["method"].asString(), method);
        EXPECT_EQ(v["object"].asUInt(), object);
        EXPECT_EQ(v["session"].asUInt(), session());
        // The low byte of the id carries the kind and the bits above it may vary: 0x12B, for
        // example, leaves 0x2B, which is 43.
        EXPECT_EQ(v["id"].asUInt() & 0xFFu, kJsonKind);
        if (proc) {
            EXPECT_EQ(v["params"]["proc"].asUInt(), session());
        } else {
            // A member that is absent reads as null, so this holds for a request without
            // parameters.
            EXPECT_TRUE(v["params"].isNull());
        }
    }

    // Guards m_seen, which the device's handlers fill while the test reads it. The handlers use
    // these members through the fixture, and TearDown drops the device before they are destroyed.
    std::mutex m_mutex;
    std::vector<NetSDK::Json::Value> m_seen;
};

// Whether the device offers the storage object's destruction.
class DetachByDeviceTest : public DetachRequestTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DetachByDeviceTest, TheDetachesCarryTheAttachmentsObject)
{
    const bool listsDestroy = GetParam();
    // A fatal failure inside start only leaves start, so the test has to check for it here before
    // it uses the device.
    ASSERT_NO_FATAL_FAILURE(start(listsDestroy));
    auto storage = attachment(0x4101);
    auto alarm = attachment(0x4202);
    ASSERT_EQ(CDevConfigEx::DoNetStorageDetachWriteInfo(storage.get()), 0);
    ASSERT_EQ(CDevConfigEx::DoSCADADetachAlarmInfo(alarm.get()), 0);
    const auto seen = receivedUpToMarker();
    // The destroy request comes between the two detaches when it is offered, so the alarm detach
    // is third or second and is checked below as the last entry.
    ASSERT_EQ(seen.size(), listsDestroy ? 3u : 2u);
    expectRequest(seen[0], kDetachWriteInfo, 0x4101, true);
    if (listsDestroy) expectRequest(seen[1], kStorageDestroy, 0x4101, false);
    expectRequest(seen.back(), kAlarmDetach, 0x4202, true);
}

INSTANTIATE_TEST_SUITE_P(Storage, DetachByDeviceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OffersDestroy" : "WithoutDestroy";
                         });

// The marker is still sent after the two refused calls, so an empty list shows that they sent
// nothing, not that the test looked too early.
TEST_F(DetachRequestTest, ANullAttachmentSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_EQ(CDevConfigEx::DoNetStorageDetachWriteInfo(nullptr), code(NET_INVALID_HANDLE));
    EXPECT_EQ(CDevConfigEx::DoSCADADetachAlarmInfo(nullptr), code(NET_INVALID_HANDLE));
    EXPECT_TRUE(receivedUpToMarker().empty());
}

// Without destroy in the method list, each registry entry accounts for exactly one request, the
// storage detach first and the alarm detach second.
TEST_F(DetachRequestTest, TheModulesRegistriesDetachWhenTheDeviceGoes)
{
    ASSERT_NO_FATAL_FAILURE(start(false));
    CDevConfigEx& module = GetManager().DevConfigEx();
    bool ownDetachRan = false;
    auto alarm = attachment(0x4303);
    // The module sends the detach request itself for a kept attachment. This callback is set only
    // to show that it is not called on this path.
    alarm->detach = [&ownDetachRan](const CRemoteAttachment&) { ownDetachRan = true; };
    module.Registries().AddNetStorage(attachment(0x4304));
    module.Registries().AddScada(std::move(alarm));
    ASSERT_EQ(module.CloseChannelOfDevice(dev()), 0);
    const auto seen = receivedUpToMarker();
    ASSERT_EQ(seen.size(), 2u);
    expectRequest(seen[0], kDetachWriteInfo, 0x4304, true);
    expectRequest(seen[1], kAlarmDetach, 0x4303, true);
    EXPECT_FALSE(ownDetachRan);
    // Both registries must be empty afterwards, or an entry would keep pointing to a device that
    // is gone.
    EXPECT_EQ(module.Registries().Count(CConfigRegistries::Registry::NetStorage), 0u);
    EXPECT_EQ(module.Registries().Count(CConfigRegistries::Registry::Scada), 0u);
}

}  // namespace

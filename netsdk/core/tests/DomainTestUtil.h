// A test against one service family of the demo device: the family's objects
// served by a DemoDomain, the device started and logged in, controls with the
// family's wait, and the domain's log and live objects read back.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoDomain.h"

namespace coretest {

class DomainTest : public DeviceTest {
protected:
    DomainTest(std::vector<std::string> objects, int waitMs) : m_domain(std::move(objects)), m_waitMs(waitMs) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](talvo::demo::DemoDevice& d) { m_domain.install(d); });
    }
    // 0, or the last error of a refused control.
    uint32_t control(int type, void* param)
    {
        return CLIENT_ControlDevice(m_login, type, param, m_waitMs) ? 0u : CLIENT_GetLastError();
    }
    // The objects' destroys go without waiting: let them arrive.
    int settledLiveObjects()
    {
        for (int i = 0; i < 200 && m_domain.liveObjects() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_domain.liveObjects();
    }
    // The logged request of `method` (the last one).
    talvo::demo::DemoDomain::Entry entry(const std::string& method) const
    {
        talvo::demo::DemoDomain::Entry found;
        for (const talvo::demo::DemoDomain::Entry& e : m_domain.log())
            if (e.method == method) found = e;
        return found;
    }
    static NetSDK::Json::Value paramsOf(const talvo::demo::DemoDomain::Entry& e)
    {
        NetSDK::Json::Value v;
        NetSDK::Json::Reader().parse(e.params, v, false);
        return v;
    }

    talvo::demo::DemoDomain m_domain;
    const int m_waitMs;
};

}  // namespace coretest

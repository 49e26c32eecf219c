// A test with a demo device that serves the record services (files, finders,
// event objects) and a login on it, undone in reverse order after the test.
#pragma once

#include <memory>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoRecordServices.h"

namespace coretest {

class RecordDeviceTest : public SdkTest {
protected:
    // Starts the device, installs its record services and logs in.
    void startAndLogin(const talvo::demo::DeviceOptions& options,
                       const talvo::demo::RecordServiceOptions& recordOptions = {})
    {
        m_dev = std::make_unique<talvo::demo::DemoDevice>(options);
        ASSERT_TRUE(m_dev->start());
        m_rec = talvo::demo::installRecordServices(*m_dev, recordOptions);
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_rec.reset();
        m_dev.reset();
        SdkTest::TearDown();
    }
    afk_device_s* dev() { return reinterpret_cast<afk_device_s*>(m_login); }

    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    std::unique_ptr<talvo::demo::RecordServices> m_rec;
    LLONG m_login = 0;
};

}  // namespace coretest

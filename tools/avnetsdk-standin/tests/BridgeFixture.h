// A demo device of the test account that also answers on the outside
// library's port, logged in through the library by the stand-in; the
// stand-in's record is emptied once the login is done.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/StandIn.h"

namespace bridgetest {

// The value of type T at `offset` of a received record; zero past its end.
template <typename T>
T fieldAt(const std::vector<uint8_t>& rec, std::size_t offset)
{
    T v{};
    if (offset + sizeof v <= rec.size()) std::memcpy(&v, rec.data() + offset, sizeof v);
    return v;
}

class BridgeLoggedInTest : public coretest::SdkTest {
protected:
    // Starts the device; the test's set-up then calls logIn.
    void SetUp() override
    {
        avstandin::Reset();
        coretest::SdkTest::SetUp();
        auto o = coretest::account();
        o.forcedRefusal = 10;
        o.thirdProtocolPort = 37777;
        m_dev = std::make_unique<talvo::demo::DemoDevice>(o);
        ASSERT_TRUE(m_dev->start());
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        coretest::SdkTest::TearDown();
    }
    // Logs in with the stand-in answering `answer` (and whatever the test
    // set before), then empties the stand-in's record.
    void logIn(const avstandin::LoginAnswer& answer)
    {
        avstandin::SetLogin(answer);
        m_login = login(*m_dev);
        ASSERT_NE(m_login, 0);
        ASSERT_TRUE(GetAVNetSDKMgr().IsDeviceValid(m_login));
        avstandin::Reset();
    }
    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

}  // namespace bridgetest

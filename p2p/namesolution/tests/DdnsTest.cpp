// Dynamic-DNS devices: the name is asked of the web service at www.<rest>
// (port 80, or the port of a ":port" suffix) and looked up in DNS. The names
// resolve inside a network namespace of the test's own (its hosts file), so
// the scenario runs as a child process started there.
#include <gtest/gtest.h>

#include <cstdlib>

#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/tests/NameTestSupport.h"
#include "tools/name-service/NameService.h"
#include "tools/testsupport/TestNetwork.h"

using namespace nametest;
using namespace Talvo::Mobile;
using talvo::demo::DemoDevice;
using talvo::names::NameService;
using talvo::names::NameServiceOptions;

namespace {

constexpr const char* kChildVariable = "TALVO_DDNS_CHILD";


TagLoginDeviceInfo ddnsDevice(const std::string& id, const std::string& domain)
{
    TagLoginDeviceInfo d;
    d.nLoginType = DEVICE_LOGIN_BY_DDNS;
    d.strDeviceID = id;
    d.strDomain = domain;
    d.strUser = kUser;
    d.strPassword = kPassword;
    return d;
}

// Runs inside the namespace, started by the test below (disabled so that
// the suite does not run it on its own): www.ddns.test and cam1.ddns.test
// are 127.0.0.1 there.
TEST(DdnsChild, DISABLED_Scenario)
{
    freshNameSolution();
    DemoDevice device(account());
    ASSERT_TRUE(device.start());
    NameServiceOptions on80;
    on80.port = 80;
    NameService web(on80);
    ASSERT_TRUE(web.start());
    NameServiceOptions on8080;
    on8080.port = 8080;
    NameService web8080(on8080);
    ASSERT_TRUE(web8080.start());
    web.setDomain("cam1", "ip:0.0.0.0,port:" + std::to_string(device.port()) + ",");
    web.setDomain("noport", "ip:0.0.0.0,");
    web8080.setDomain("cam1", "port:" + std::to_string(device.port()));

    std::string server;
    TagLoginDeviceInfo d = ddnsDevice("ddns-1", "cam1.ddns.test");
    LoginHandle h = GetDeviceHandle(d, server);
    EXPECT_NE(h.handle, 0) << h.errorCode;
    ASSERT_EQ(web.requestCount(), 1u);
    EXPECT_EQ(web.requests()[0].values.at("domainName"), "cam1");
    EXPECT_NE(web.requests()[0].raw.find("\r\nHost: www.ddns.test\r\n"), std::string::npos);

    TagLoginDeviceInfo suffixed = ddnsDevice("ddns-2", "cam1.ddns.test:8080");
    h = GetDeviceHandle(suffixed, server);
    EXPECT_NE(h.handle, 0) << h.errorCode;
    ASSERT_EQ(web8080.requestCount(), 1u);
    EXPECT_NE(web8080.requests()[0].raw.find("\r\nHost: www.ddns.test:8080\r\n"), std::string::npos);

    // An answer without a port: not resolved, and the device is not asked.
    TagLoginDeviceInfo noport = ddnsDevice("ddns-3", "noport.ddns.test");
    h = GetDeviceHandle(noport, server);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(h.errorCode, LOGIN_ERROR_NOT_RESOLVED);
    EXPECT_EQ(device.loginsAccepted(), 2u);
}

TEST(Ddns, NameIsAskedOfTheWebServiceAndResolvedInDns)
{
    talvo::test::TestNetwork network;
    if (!network.ok()) GTEST_SKIP() << network.error();
    ASSERT_TRUE(network.addHost("www.ddns.test", "127.0.0.1"));
    ASSERT_TRUE(network.addHost("cam1.ddns.test", "127.0.0.1"));
    ASSERT_TRUE(network.addHost("noport.ddns.test", "127.0.0.1"));
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto r = talvo::test::runCommand("ip netns exec " + network.name(talvo::test::TestNetwork::Phone) + " env " +
                                         kChildVariable + "=1 " + self + " --gtest_also_run_disabled_tests --gtest_filter=DdnsChild.DISABLED_Scenario",
                                     true);
    // The exit status says whether the scenario passed; the line before it
    // started says it ran (the summary at the end may be cut by a log line
    // another thread of the child writes meanwhile).
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[==========] Running 1 test from 1 test suite."), std::string::npos) << r.output;
}

}  // namespace

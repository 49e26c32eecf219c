// A demo device that serves the remote configuration, a stored device that
// logs in at it, the console log's lines, and python3 as the judge of what
// the device stored.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/tests/GlueFixture.h"
#include "tools/demo-device/DemoRemoteConfig.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

class RemoteConfigTest : public GlueTest {
protected:
    void SetUp() override
    {
        GlueTest::SetUp();
        setConfigLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(line);
        });
    }
    void TearDown() override
    {
        m_hold.release();
        setConfigLogSink({});
        GlueTest::TearDown();
    }

    // The device (8 channels, logins checked against admin/admin) and its
    // stored entry.
    void startRemote(uint16_t channels = 8)
    {
        talvo::demo::DeviceOptions o;
        o.authenticate = true;
        o.user = "admin";
        o.password = "admin";
        o.channelCount = channels;
        m_dev = &startDevice(o, [this](talvo::demo::DemoDevice& d) { talvo::demo::installRemoteConfig(d, &m_rc); });
        m_device = addDevice(*m_dev);
    }
    int64_t login()
    {
        if (!m_hold) m_hold = QXRemoteConfigHelper::getDeviceHandle(*m_device);
        return m_hold.handle();
    }

    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    void clearLog()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.clear();
    }
    // The first line that begins with `prefix`, "" when none.
    std::string logLine(const std::string& prefix)
    {
        for (const std::string& l : log())
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    }
    bool logHolds(const std::string& text)
    {
        for (const std::string& l : log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The JSON paths where the stored table differs from the seed.
    std::vector<std::string> changedPaths(const std::string& name)
    {
        return jsonDiffPaths(talvo::demo::RemoteConfigDevice::seedTables()[name], m_rc.manager.table(name));
    }
    // The JSON paths where two tables differ, as python3's json module reads
    // both ("/3/TimeSection"; lists of plain values compare whole).
    std::vector<std::string> jsonDiffPaths(const std::string& before, const std::string& after)
    {
        const std::string dir = m_dirOf.file("judge");
        talvo::test::writeFile(dir + "-a.json", before);
        talvo::test::writeFile(dir + "-b.json", after);
        talvo::test::writeFile(dir + ".py", R"(import json, sys
a = json.load(open(sys.argv[1]))
b = json.load(open(sys.argv[2]))
out = []
def walk(x, y, p):
    if isinstance(x, dict) and isinstance(y, dict):
        for k in sorted(set(x) | set(y)):
            if k not in x or k not in y:
                out.append(p + "/" + k)
            else:
                walk(x[k], y[k], p + "/" + k)
    elif isinstance(x, list) and isinstance(y, list) and len(x) == len(y) and any(isinstance(e, (dict, list)) for e in x):
        for i, (u, v) in enumerate(zip(x, y)):
            walk(u, v, p + "/" + str(i))
    elif x != y:
        out.append(p)
walk(a, b, "")
print("\n".join(out))
)");
        auto r = talvo::test::runCommand(talvo::test::python3() + " " + dir + ".py " + dir + "-a.json " + dir + "-b.json");
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> paths;
        std::size_t from = 0;
        while (from < r.output.size()) {
            std::size_t end = r.output.find('\n', from);
            if (end == std::string::npos) end = r.output.size();
            if (end > from) paths.push_back(r.output.substr(from, end - from));
            from = end + 1;
        }
        return paths;
    }

    talvo::demo::RemoteConfigDevice m_rc;
    talvo::demo::DemoDevice* m_dev = nullptr;
    std::shared_ptr<QXDevice> m_device;
    DeviceHandleHold m_hold;
    talvo::test::TempDir m_dirOf;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

}  // namespace talvo::app::test

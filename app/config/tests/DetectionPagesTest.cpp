#include <gtest/gtest.h>

#include "app/config/RemoteConfigView/QXAlarmLinkageViewController.h"
#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"
#include "app/config/RemoteConfigView/QXRangViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/config/RemoteConfigView/QXVideoBlindViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "app/shell/QXOptionViewController.h"

namespace talvo::app::test {
namespace {

using Page = QXAlarmComplexConfigViewController;

class DetectionPagesTest : public ConfigPagesTest {
protected:
    bool tipShows(const std::string& key)
    {
        for (int i = 0; i < 80; ++i) {
            if (screen().find(key) != std::string::npos) return true;
            advance(0.1);
        }
        return false;
    }
    // The device's channel list: channels 0 to n - 1 named "Camera 1"...
    void setChannels(int n)
    {
        m_device->m_Channels.clear();
        for (int k = 0; k < n; ++k) {
            auto c = std::make_shared<QXChannel>();
            c->m_nChannel = k;
            c->m_szName = "Camera " + std::to_string(k + 1);
            m_device->m_Channels.push_back(c);
        }
    }
    std::shared_ptr<Page> makePage(int type)
    {
        if (type == 0) return std::make_shared<QXMotionDetectViewController>();
        if (type == 1) return std::make_shared<QXVideoBlindViewController>();
        return std::make_shared<QXAlarmLinkageViewController>();
    }
    // Row types section by section: "1000 1001 | 1002 | ...".
    static std::string rowsOf(const Page& page)
    {
        std::string out;
        for (const auto& section : page.nodes()) {
            if (!out.empty()) out += "| ";
            for (const ACNode& row : section) out += std::to_string(row.type) + " ";
        }
        return out;
    }
    // Opens the menu for the device and chooses an entry.
    std::shared_ptr<Page> openFromMenu(const std::string& entry, int code)
    {
        m_menu = std::make_shared<QXRemoteConfigViewController>();
        m_menu->setM_pDevice(m_device);
        showOnStack(m_menu);
        run("tap " + entry);
        auto page = m_menu->detectionPage(code);
        EXPECT_TRUE(page);
        EXPECT_EQ(top(), page) << screen();
        return page;
    }
    // The JSON paths where two tables differ, as python3 reads them.
    std::vector<std::string> diffPaths(const std::string& before, const std::string& after)
    {
        const std::string dir = m_dirOf.file("diff");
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
        std::stringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) paths.push_back(line);
        return paths;
    }
    // python3's reading of members of a stored table: `expr` over t.
    std::string stored(const std::string& name, const std::string& expr)
    {
        const std::string path = m_dirOf.file("stored.json");
        talvo::test::writeFile(path, m_rc.manager.table(name));
        auto r = talvo::test::runCommand(talvo::test::python3() + " -c 'import json,sys\nt=json.load(open(sys.argv[1]))\nprint(" +
                                         expr + ")' " + path);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    void saveAndExpect(const std::string& tip)
    {
        auto o = driver.execute("tap image:common_nav_save_n");
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_TRUE(tipShows(tip)) << tip << "\n" << screen();
        settleAll();
    }

    std::shared_ptr<QXRemoteConfigViewController> m_menu;
};

TEST_F(DetectionPagesTest, RowSetsFollowThePageAndTheDevice)
{
    struct Case {
        int type;
        int channels;
        bool flash;
        int outputs;
        int deviceType;
        const char* rows;
        int dejitterMin, dejitterMax;  // 0/0: no dejitter row
    };
    const Case cases[] = {
        {0, 8, true, 2, 0, "1000 1001 | 1002 | 1003 1004 1005 1006 | 1007 1008 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 5, 600},
        {0, 1, false, 2, 20, "1001 | 1002 | 1003 1004 1005 1006 | 1009 1010 | 1012 1013 | 1015 ", 0, 100},
        {0, 8, false, 0, 0, "1000 1001 | 1002 | 1003 1004 1005 1006 | 1009 1011 1010 | 1015 ", 5, 600},
        {1, 8, true, 2, 0, "1000 1001 | 1002 | 1003 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 0, 0},
        {1, 1, false, 0, 0, "1001 | 1002 | 1003 | 1009 1010 | 1015 ", 0, 0},
        {3, 8, true, 2, 20, "1017 1001 | 1002 | 1003 1004 1016 | 1007 1008 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 0, 100},
        {3, 1, false, 0, 0, "1017 1001 | 1002 | 1003 1004 1016 | 1009 1010 | 1015 ", 5, 600},
    };
    startRemote();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        setChannels(c.channels);
        m_device->m_deviceType = c.deviceType;
        m_rc.setAlarmCaps(c.flash, false);
        m_rc.config.setAlarmStates(true, std::vector<uint8_t>(std::size_t(c.outputs), 0));
        auto page = makePage(c.type);
        ASSERT_TRUE(page->getConfig(m_device, c.type));
        showOnStack(page);
        EXPECT_EQ(rowsOf(*page), c.rows);
        // Only the first two sections until the advanced switch is on.
        EXPECT_FALSE(onScreen("remote_detect_time")) << screen();
        run("tap #1002");
        EXPECT_TRUE(onScreen("remote_detect_time")) << screen();
        if (c.dejitterMax > 0) {
            run("row 2/1");
            auto slider = std::dynamic_pointer_cast<QXRangViewController>(top());
            ASSERT_TRUE(slider) << screen();
            EXPECT_EQ(slider->nMinValue, c.dejitterMin);
            EXPECT_EQ(slider->nMaxVaulue, c.dejitterMax);
        }
    }
}

}  // namespace
}  // namespace talvo::app::test

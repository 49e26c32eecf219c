#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/QXArmingViewController.h"
#include "app/config/RemoteConfigView/QXDaysGraph.h"
#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"
#include "app/config/RemoteConfigView/QXWeekViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"
#include "platform/ui/Controls.h"

namespace talvo::app::test {
namespace {

class PlanGraphTest : public ConfigPagesTest {
protected:
    // A record-mode page of the demo device read as the menu reads it.
    std::shared_ptr<QXDaysGraphViewController> recordPage()
    {
        auto page = std::make_shared<QXDaysGraphViewController>();
        page->setBFromGetConfig(true);
        page->setEmGraphType(0);
        page->setTitle("remote_type_storage_time");
        page->GetConfig(m_device);
        settle();  // the login's channel list reaches the device
        showOnStack(page);
        return page;
    }
    QXArmingViewController& openEditor(QXDaysGraphViewController& page)
    {
        run("tap image:common_nav_edit_n");
        EXPECT_EQ(top(), page.editor());
        return *page.editor();
    }
    // The button of the editor's row (section, row) with the tag.
    std::shared_ptr<ui::Button> editorButton(QXArmingViewController& editor, long section, long row, int tag)
    {
        editor.tableView().scrollToRowAtIndexPath(ui::IndexPath{section, row}, ui::TableViewScrollPosition::Top, false);
        settle();
        ui::TableViewCell* cell = editor.tableView().cellForRowAtIndexPath(ui::IndexPath{section, row});
        if (!cell) return nullptr;
        ui::View* v = cell->contentView().viewWithTag(tag);
        return v ? std::static_pointer_cast<ui::Button>(v->sharedView()) : nullptr;
    }
    // The day picker's day (its string key) becomes the edited day.
    void pickDay(QXArmingViewController& editor, const std::string& day)
    {
        editor.tableView().scrollToRowAtIndexPath(ui::IndexPath{0, 0}, ui::TableViewScrollPosition::Top, false);
        settle();
        run("tap common_title_date");
        ASSERT_TRUE(editor.singleWeekVctl());
        run("tap " + day);
        EXPECT_EQ(top().get(), &editor);
        EXPECT_TRUE(onScreen(day)) << screen();
    }
    // The edited day's sections copied onto the days (string keys).
    void copyOnto(QXArmingViewController& editor, const std::vector<std::string>& days)
    {
        run("row 0/1");
        ASSERT_TRUE(editor.multiplyWeekVctl()) << screen();
        for (const std::string& day : days) run("tap " + day);
        run("tap image:common_nav_save_n");
        EXPECT_EQ(top().get(), &editor);
    }
    // Monday on the editor: motion on in its first section, from 06:30.
    void editMonday(QXArmingViewController& editor)
    {
        pickDay(editor, "mon_week");
        EXPECT_EQ(editor.selectedIndex(), 1u);
        editor.toggleKind(0, QXArmingViewController::kMotion);
        chooseTime(editor, 1, QXArmingViewController::kStartTag, 6, 30);
    }
    void chooseTime(QXArmingViewController& editor, long section, int tag, int hour, int minute)
    {
        auto button = editorButton(editor, section, 0, tag);
        ASSERT_TRUE(button);
        Talvo::Mobile::TimeInfo t;
        t.hour = hour;
        t.minute = minute;
        editor.button_didChooseTimeFinished(*button, t);
    }
    // The "R,G,B" colours of screen points of a screen picture, decoded once
    // by ffmpeg and read by python3.
    std::vector<std::string> pixels(const std::string& png, const std::vector<ui::Point>& points)
    {
        std::string args;
        for (const ui::Point& p : points) args += " " + std::to_string(p.x) + " " + std::to_string(p.y);
        auto r = talvo::test::runCommand(
            talvo::test::python3() +
            " -c 'import struct,subprocess,sys\n"
            "f=open(sys.argv[1],\"rb\").read(24); w,h=struct.unpack(\">II\",f[16:24]); s=w/320.0\n"
            "raw=subprocess.run([\"ffmpeg\",\"-v\",\"error\",\"-i\",sys.argv[1],\"-f\",\"rawvideo\",\"-pix_fmt\",\"rgb24\",\"-\"],"
            "check=True,capture_output=True).stdout\n"
            "a=sys.argv[2:]\n"
            "for i in range(0,len(a),2):\n"
            " o=(int(float(a[i+1])*s)*w+int(float(a[i])*s))*3; print(\"%d,%d,%d\" % (raw[o],raw[o+1],raw[o+2]))' " +
            png + args);
        std::vector<std::string> out;
        if (r.status != 0) return out;
        std::size_t from = 0;
        while (from < r.output.size()) {
            std::size_t end = r.output.find('\n', from);
            if (end == std::string::npos) end = r.output.size();
            if (end > from) out.push_back(r.output.substr(from, end - from));
            from = end + 1;
        }
        return out;
    }
    // Channel 0's "TimeSection" rows of the days, as python3 reads the
    // stored table, one line a day.
    std::string storedDays(const std::string& days)
    {
        const std::string path = m_dirOf.file("record.json");
        talvo::test::writeFile(path, m_rc.manager.table("Record"));
        auto r = talvo::test::runCommand(talvo::test::python3() + " -c 'import json,sys\nt=json.load(open(sys.argv[1]))\n"
                                         "for d in sys.argv[2].split(\",\"): print(\"|\".join(t[0][\"TimeSection\"][int(d)]))' " +
                                         path + " " + days);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
};

// Where a section 06:00-12:00 is drawn, judged by one picture per graph
// type: a column's colour at 09:00 differs from its colour at 17:00 exactly
// when the section is drawn in it. Day d carries the d-th mask.
TEST_F(PlanGraphTest, SectionsAreDrawnByMaskAndGraphType)
{
    struct Case {
        int type;
        std::vector<int32_t> masks;  // Monday on
        // Per day: type 0 the normal, motion and alarm columns; type 1 one.
        std::vector<std::string> drawn;
    };
    const Case cases[] = {{0, {7, 8, 0, 4, 2, 1}, {"yyy", "nnn", "nnn", "ynn", "nny", "nyn"}},
                          {1, {7, 8, 0}, {"y", "y", "n"}}};
    int shot = 0;
    for (const Case& c : cases) {
        auto page = std::make_shared<QXDaysGraphViewController>();
        page->setEmGraphType(c.type);
        InterTimeSheet plan{};
        for (std::size_t i = 0; i < c.masks.size(); ++i)
            plan.timeSheet[1 + i][0] = InterTimeSection{c.masks[i], 6, 0, 0, 12, 0, 0};
        page->SetDaysConfig(plan);
        showOnStack(page);
        ASSERT_TRUE(page->graph());
        const auto& graph = *page->graph();
        const int n = QXDaysGraph::columnsOf(c.type);
        EXPECT_EQ(n, c.type == 0 ? 21 : 7);
        const double W = graph.bounds().width(), H = graph.bounds().height();
        const double col = (W - 40) / n;
        const std::string png = m_dirOf.file("graph" + std::to_string(shot++) + ".png");
        run("picture " + png);
        std::vector<ui::Point> points;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.drawn.size(); ++i)
            for (std::size_t k = 0; k < c.drawn[i].size(); ++k) {
                const int column = c.type == 0 ? int(3 * (1 + i) + k) : int(1 + i);
                const double x = 40 + (column + 0.5) * col;
                for (double hour : {9.0, 17.0})
                    points.push_back(graph.convertPointToView(ui::Point{x, 30 + hour / 24 * (H - 30)}, nullptr));
                names.push_back("type " + std::to_string(c.type) + " mask " + std::to_string(c.masks[i]) + " column " +
                                std::to_string(k) + (c.drawn[i][k] == 'y' ? " drawn" : " empty"));
            }
        const std::vector<std::string> colours = pixels(png, points);
        ASSERT_EQ(colours.size(), points.size()) << "ffmpeg could not read " << png;
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.drawn.size(); ++i)
            for (std::size_t k = 0; k < c.drawn[i].size(); ++k, ++at)
                EXPECT_EQ(colours[2 * at] != colours[2 * at + 1], c.drawn[i][k] == 'y')
                    << names[at] << ": " << colours[2 * at] << " / " << colours[2 * at + 1];
        navigation.reset();
        m_window.reset();
        settle();
    }
}

TEST_F(PlanGraphTest, EditCopyAndSaveReachTheDevice)
{
    startRemote();
    auto page = recordPage();
    ASSERT_TRUE(page->planLoaded());
    QXArmingViewController& editor = openEditor(*page);
    EXPECT_EQ(editor.title(), "remote_record");

    // Monday on the day picker. Section 1: motion on (its label acts as its
    // check), start 06:30; a start after the end is refused.
    editMonday(editor);
    EXPECT_EQ(editorButton(editor, 1, 0, QXArmingViewController::kStartTag)->titleForState(ui::kControlStateNormal), "06:30");
    auto end = editorButton(editor, 1, 0, QXArmingViewController::kEndTag);
    EXPECT_EQ(end->titleForState(ui::kControlStateNormal), "23:59");
    Talvo::Mobile::TimeInfo early;
    early.hour = 6;
    early.minute = 30;
    editor.button_didChooseTimeFinished(*end, early);  // not after the start
    advance(0.2);
    EXPECT_NE(screen().find("pb_time_restrict"), std::string::npos);
    settleAll();
    EXPECT_EQ(end->titleForState(ui::kControlStateNormal), "23:59");
    EXPECT_EQ(editor.getDaysConfig().timeSheet[1][0].endHour, 23);

    // Copy Monday onto Tuesday and Friday.
    EXPECT_EQ(editor.bCopyedIndex(), QXArmingViewController::kNoCopy);
    copyOnto(editor, {"tue_week", "fri_week"});
    EXPECT_EQ(editor.copyIndexArr(), (std::vector<std::size_t>{2, 5}));
    EXPECT_EQ(editor.bCopyedIndex(), 1u) << "Monday is the copy's source";
    EXPECT_TRUE(onScreen("mon_week,tue_week,fri_week")) << screen();

    // Monday changes again after the copy: regular recording on too.
    editor.toggleKind(0, QXArmingViewController::kNormal);
    run("tap image:common_nav_save_n");
    EXPECT_TRUE(editor.bNeedRefresh());

    // Device masks: regular 1, motion 2, alarm 4; 24:00:00 became 23:59:59.
    const std::string edited = "7 06:30:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|"
                               "0 00:00:00-23:59:59|0 00:00:00-23:59:59\n";
    EXPECT_EQ(storedDays("1,2,5"), edited + edited + edited);
    EXPECT_EQ(storedDays("0,3"),
              "4 00:00:00-23:59:59|1 08:00:00-18:00:00|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|"
              "0 00:00:00-23:59:59\n"
              "4 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|"
              "0 00:00:00-23:59:59\n");
    // Nothing else of the table moved: only channel 0's sections.
    for (const std::string& p : changedPaths("Record")) EXPECT_EQ(p.rfind("/0/TimeSection", 0), 0u) << p;

    // Back on the graph: the saved plan.
    run("tap image:common_nav_back_n");
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->DaysConfig().timeSheet[5][0].mask, 7);
}

// The copy's source stays the day it was made from: editing another day
// afterwards and saving writes that day's change and leaves the copied days
// with the source day's sections.
TEST_F(PlanGraphTest, ACopyKeepsItsSourceDayWhenAThirdDayIsEditedAndSaved)
{
    startRemote();
    auto page = recordPage();
    ASSERT_TRUE(page->planLoaded());
    // The other days as read; a save writes their 24:00:00 as 23:59:59.
    std::string untouched = storedDays("0,4,6");
    for (std::size_t at; (at = untouched.find("24:00:00")) != std::string::npos;) untouched.replace(at, 8, "23:59:59");
    QXArmingViewController& editor = openEditor(*page);
    editMonday(editor);
    copyOnto(editor, {"tue_week", "fri_week"});
    EXPECT_EQ(editor.copyIndexArr(), (std::vector<std::size_t>{2, 5}));

    // Wednesday: regular recording on, from 08:15.
    pickDay(editor, "wed_week");
    EXPECT_EQ(editor.selectedIndex(), 3u);
    editor.toggleKind(0, QXArmingViewController::kNormal);
    chooseTime(editor, 1, QXArmingViewController::kStartTag, 8, 15);
    run("tap image:common_nav_save_n");
    EXPECT_TRUE(editor.bNeedRefresh());

    // Device masks: regular 1, motion 2, alarm 4.
    const std::string rest = "|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|0 00:00:00-23:59:59|"
                             "0 00:00:00-23:59:59\n";
    const std::string monday = "6 06:30:00-23:59:59" + rest;
    EXPECT_EQ(storedDays("1,2,5"), monday + monday + monday);
    EXPECT_EQ(storedDays("3"), "5 08:15:00-23:59:59" + rest);
    EXPECT_EQ(storedDays("0,4,6"), untouched);
    for (const std::string& p : changedPaths("Record")) EXPECT_EQ(p.rfind("/0/TimeSection", 0), 0u) << p;
}

TEST_F(PlanGraphTest, ARefusedSaveLeavesTheGraphOnTheDevicesPlan)
{
    startRemote();
    auto page = recordPage();
    const InterTimeSheet before = page->DaysConfig();
    QXArmingViewController& editor = openEditor(*page);
    talvo::demo::RemoteConfigDevice::Fault refuse;
    refuse.refuseSet = true;
    m_rc.setFault("Record", refuse);
    editor.toggleKind(0, QXArmingViewController::kMotion);
    auto o = driver.execute("tap image:common_nav_save_n");
    ASSERT_TRUE(o.ok) << o.text;
    bool tip = false;
    for (int i = 0; i < 60 && !tip; ++i) {
        advance(0.1);
        tip = screen().find("common_msg_save_cfg_failed") != std::string::npos;
    }
    EXPECT_TRUE(tip) << screen();
    settleAll();
    EXPECT_FALSE(editor.bNeedRefresh());
    run("tap image:common_nav_back_n");
    {
        const InterTimeSheet now = page->DaysConfig();
        EXPECT_EQ(0, std::memcmp(&before, &now, sizeof before));
    }
    EXPECT_TRUE(changedPaths("Record").empty());
}

TEST_F(PlanGraphTest, AFailedReadSaysWhyAndOffersNoEditingAndAFailedChannelChangeKeepsTheChannel)
{
    startRemote();
    auto page = recordPage();
    ASSERT_TRUE(page->planLoaded());
    ASSERT_GT(m_device->m_Channels.size(), 1u);
    ASSERT_TRUE(onScreen("remote_chn_chose")) << screen();
    const InterTimeSheet before = page->DaysConfig();

    // The device stops answering "Record": choosing channel 3 fails.
    talvo::demo::RemoteConfigDevice::Fault fail;
    fail.resultFalse = true;
    m_rc.setFault("Record", fail);
    run("tap remote_chn_chose");
    const std::string third = page->channelName(3);
    auto o = driver.execute("tap \"" + third + "\"");
    ASSERT_TRUE(o.ok) << o.text << screen();
    bool tip = false;
    for (int i = 0; i < 80 && !tip; ++i) {
        advance(0.1);
        tip = screen().find("common_msg_get_cfg_failed") != std::string::npos;
    }
    EXPECT_TRUE(tip) << screen();
    settleAll();
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->m_nCurChannel(), 0);
    EXPECT_TRUE(onScreen(page->channelName(0))) << screen();
    {
        const InterTimeSheet now = page->DaysConfig();
        EXPECT_EQ(0, std::memcmp(&before, &now, sizeof before));
    }

    // A page whose read failed shows no empty plan as the device's: it names
    // the cause and offers no editing, so nothing can be saved.
    navigation.reset();
    m_window.reset();
    auto failed = recordPage();
    EXPECT_FALSE(failed->planLoaded());
    m_rc.setFault("Record", {});
    settleAll();
    EXPECT_TRUE(onScreen("common_msg_get_cfg_failed: remote_cfg_not_sent")) << screen();
    EXPECT_TRUE(failed->graph()->isHidden());
    EXPECT_FALSE(driver.execute("tap image:common_nav_edit_n").ok) << screen();
    settleAll();
    EXPECT_EQ(failed->editor(), nullptr);
    EXPECT_TRUE(m_rc.writes().empty());
}

TEST_F(PlanGraphTest, DetectionModeHandsThePlanBackToTheGraph)
{
    auto page = std::make_shared<QXDaysGraphViewController>();
    page->setEmGraphType(1);
    page->setTitle("remote_detect_time");
    InterTimeSheet plan{};
    plan.timeSheet[0][0] = InterTimeSection{6, 8, 0, 0, 24, 0, 0};
    page->SetDaysConfig(plan);
    showOnStack(page);
    EXPECT_FALSE(onScreen("remote_chn_chose"));  // no channel row
    QXArmingViewController& editor = openEditor(*page);
    EXPECT_EQ(editor.title(), "remote_detect_time");
    EXPECT_FALSE(editor.bFromGetConfig());
    EXPECT_EQ(editor.getDaysConfig().timeSheet[0][0].endSecond, 59);
    EXPECT_EQ(editor.tableView().numberOfRowsInSection(1), 6);
    editor.switchSection(0, false);
    EXPECT_EQ(editor.getDaysConfig().timeSheet[0][0].mask, 0);
    editor.switchSection(0, true);
    EXPECT_EQ(editor.getDaysConfig().timeSheet[0][0].mask, 1);
    editor.switchSection(2, true);
    run("tap image:common_nav_save_n");
    EXPECT_EQ(top(), page);
    const InterTimeSheet back = page->DaysConfig();
    EXPECT_EQ(back.timeSheet[0][0].mask, 1);
    EXPECT_EQ(back.timeSheet[0][2].mask, 1);
    EXPECT_EQ(back.timeSheet[0][0].endHour, 23);
}

TEST_F(PlanGraphTest, ChannelNamesGoByChannelNumber)
{
    startRemote();
    auto page = std::make_shared<QXDaysGraphViewController>();
    page->GetConfig(m_device);
    m_device->m_Channels.clear();
    for (int n : {1, 2, 3}) {
        auto c = std::make_shared<QXChannel>();
        c->m_nChannel = n;
        c->m_szName = "cam" + std::to_string(n);
        m_device->m_Channels.push_back(c);
    }
    EXPECT_EQ(page->channelName(2), "cam2");
    EXPECT_EQ(page->channelName(0), "0");  // no such channel: its number
    // The channel list names channel n at entry n, walking the channels in
    // their order: without a channel 0 it stays empty, and a channel out of
    // order ends it.
    page->rebuildNames();
    EXPECT_TRUE(page->channelNames().empty());
    m_device->m_Channels.clear();
    for (int n : {0, 2, 1}) {
        auto c = std::make_shared<QXChannel>();
        c->m_nChannel = n;
        c->m_szName = "cam" + std::to_string(n);
        m_device->m_Channels.push_back(c);
    }
    page->rebuildNames();
    EXPECT_EQ(page->channelNames(), (std::vector<std::string>{"cam0", "cam1"}));
}

}  // namespace
}  // namespace talvo::app::test

// The channel chooser worked by the console driver: its two sections per
// list mode, the tick rules of devices, groups and zero channels, the start
// button, back, the accordion, and the single pick with its period panel.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/QXConfigration.h"
#include "app/core/QXPubfun.h"
#include "app/core/TreeViewCell.h"
#include "app/live/QXChooseViewController.h"
#include "app/live/tests/LiveFixture.h"
#include "app/shell/QXAddDeviceTypeListTableViewController.h"
#include "platform/foundation/Platform.h"

namespace talvo::app::test {
namespace {

using Talvo::Mobile::TimeInfo;

// The page under the chooser: notes every result.
class ChooserHost : public MMViewController, public ChooseViewControllerDelegate {
public:
    // One callback's worth of arguments. The field many tells which of the two callbacks came:
    // true for the start button's list, false for a single pick.
    struct Result {
        std::vector<std::shared_ptr<QXChannel>> channels;
        std::shared_ptr<TimeInfo> begin, end;
        bool many = false;
    };
    // In order of arrival. The host only takes notes and leaves the chooser on screen, so one test
    // can pick several times.
    std::vector<Result> results;
    void didSelectChannels_Channel_Starttime_Endtime(QXChooseViewController&,
                                                     const std::vector<std::shared_ptr<QXChannel>>& channels,
                                                     std::shared_ptr<TimeInfo> start, std::shared_ptr<TimeInfo> end) override
    {
        results.push_back({channels, std::move(start), std::move(end), true});
    }
    void didSelectChannel_channel_beginTime_endTime(QXChooseViewController&, const std::shared_ptr<QXChannel>& channel,
                                                    std::shared_ptr<TimeInfo> begin, std::shared_ptr<TimeInfo> end) override
    {
        results.push_back({{channel}, std::move(begin), std::move(end), false});
    }
};

// Launches with the host as the navigation root, so that the chooser is pushed on top of it and
// back leads to it.
class ChooserDelegate : public fd::ApplicationDelegate {
public:
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        host = std::make_shared<ChooserHost>();
        navigation = std::make_shared<ui::NavigationController>(host);
        // Opaque, as the live page makes it: the chooser lies below it.
        navigation->navigationBar().setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<ChooserHost> host;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// Fills the shared settings with a small set of devices and groups, opens the chooser on them and
// works it through driver commands. Ticks live in the channels themselves, so tests can both set
// and read them without the page.
class ChooserTest : public LiveTestBase {
protected:
    void SetUp() override
    {
        // Devices: "Alpha" with Cam1, Cam2 and its zero channels Z4 (-3, a
        // group of 4) and Z16 (-1, a group of 16); "Empty" without channels;
        // "Beta" with Cam3 only; "Zed" with one zero channel only.
        auto alpha = device("Alpha", {{"Cam1", 0, 0}, {"Cam2", 1, 0}, {"Z4", -3, 4}, {"Z16", -1, 16}});
        // Appears in no expected row list: a device without any channel gets no row.
        device("Empty", {});
        auto beta = device("Beta", {{"Cam3", 0, 0}});
        device("Zed", {{"ZZ", -3, 4}});
        // Groups: "Both" with Cam2 and Cam3 and Z4; "Zeros" with Z16 only;
        // "Void" without members.
        group("Both", {alpha->m_Channels[1], beta->m_Channels[0], alpha->m_Channels[2]});
        group("Zeros", {alpha->m_Channels[3]});
        // Likewise left out of the list, as a group without members.
        group("Void", {});
    }
    void TearDown() override
    {
        LiveTestBase::TearDown();
        // The settings are a shared instance that outlives the test, so leftovers would show up in
        // the next one. Channels point back to their device, and the channel lists are emptied
        // before the devices are dropped.
        auto& settings = QXConfigration::shareInstance();
        for (auto& d : settings.pDevicesArray_) d->m_Channels.clear();
        settings.pDevicesArray_.clear();
        settings.pMultiChannelsArray_.clear();
    }
    // Ordinary channels have numbers from 0 and a zeroSize of 0; zero channels have a negative
    // number and the size of their group.
    struct ChannelSpec {
        const char* name;
        int number, zeroSize;
    };
    std::shared_ptr<QXDevice> device(const std::string& name, const std::vector<ChannelSpec>& channels)
    {
        auto d = std::make_shared<QXDevice>();
        d->m_szDeviceName = name;
        for (const auto& spec : channels) {
            auto ch = std::make_shared<QXChannel>();
            // Counts on across devices, so ids are unique within a test, starting at 101.
            ch->m_nID = ++m_nextId;
            ch->m_pDevice = d;
            ch->m_szName = spec.name;
            ch->m_nChannel = spec.number;
            ch->m_nZeroChannelSize = spec.zeroSize;
            d->m_Channels.push_back(ch);
        }
        QXConfigration::shareInstance().pDevicesArray_.push_back(d);
        return d;
    }
    // Stores the very channel objects of the devices, not copies. A tick made under a group is
    // therefore the same tick under the device.
    void group(const std::string& name, const std::vector<std::shared_ptr<QXChannel>>& channels)
    {
        auto g = std::make_shared<QXMultiFavor>();
        g->m_szName = name;
        for (const auto& ch : channels) g->m_pChannels.push_back(ch);
        QXConfigration::shareInstance().pMultiChannelsArray_.push_back(g);
    }
    // The first match in device order, or null. The fixture's channel names are unique, so the
    // order does not matter here.
    std::shared_ptr<QXChannel> channel(const std::string& name) const
    {
        for (const auto& d : QXConfigration::shareInstance().pDevicesArray_)
            for (const auto& ch : d->m_Channels)
                if (ch->m_szName == name) return ch;
        return nullptr;
    }
    // Starts the app and pushes a chooser.
    void open(int listMode, bool multi)
    {
        // A failed assertion leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(installAppBundle(bundlePath()));
        auto delegate = std::make_shared<ChooserDelegate>();
        m_delegate = delegate;
        startApp(delegate, profile(fd::kScreenTall));
        m_chooser = std::make_shared<QXChooseViewController>();
        m_chooser->setTitle("common_dev_list");
        // Mode, buttons and delegate are set before the push, so the page has them when it first
        // comes into view.
        m_chooser->setListMode(listMode);
        m_chooser->setM_bShowButtons(multi);
        m_chooser->setDelegate(delegate->host.get());
        delegate->navigation->pushViewController(m_chooser, false);
        run("settle");
    }
    // Usable only after open() and while the app still holds its delegate, because m_delegate is
    // weak.
    ChooserHost& host() { return *m_delegate.lock()->host; }
    QXChooseViewController& chooser() { return *m_chooser; }
    // The visible rows of a section by title.
    std::vector<std::string> rows(long section)
    {
        // Section 0 holds the groups and section 1 the devices; the children of an open row are
        // listed directly after it.
        std::vector<std::string> titles;
        for (const auto& node : chooser().nodes().at(size_t(section))) titles.push_back(node->title());
        return titles;
    }
    long rowOf(const std::string& title, long section)
    {
        const auto& list = chooser().nodes().at(size_t(section));
        for (size_t r = 0; r < list.size(); ++r)
            if (list[r]->title() == title) return long(r);
        // Reports the missing title as a failure and still returns -1, so the caller goes on with
        // a row that does not exist.
        ADD_FAILURE() << title << " is not a row of section " << section;
        return -1;
    }
    // The row number is looked up at each tap, since opening or folding a row shifts those below
    // it.
    void tapRow(const std::string& title, long section)
    {
        run("row " + std::to_string(section) + "/" + std::to_string(rowOf(title, section)));
    }
    // The check box of a row, tapped at its centre.
    void tapBox(const std::string& title, long section)
    {
        auto& table = *chooser().myTable();
        const ui::IndexPath ip{section, rowOf(title, section)};
        // Scrolled into view first, because the table has a cell only for a row that is showing.
        table.scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::Middle, false);
        run("settle");
        auto* cell = table.cellForRowAtIndexPath(ip);
        ASSERT_TRUE(cell) << title;
        auto* box = cell->viewWithTag(7301);
        ASSERT_TRUE(box);
        // The box is turned into the coordinates the driver taps in, and its centre is used: a box
        // at 20,100 of 30 by 30 gives "tap 35,115".
        const ui::Rect r = box->convertRectToView(box->bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)));
    }
    void tapView(ui::View& view)
    {
        const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)));
    }
    // Reads the channels, not the rows, so ticks on unlisted channels count too. The order is that
    // of the devices and their channels, whatever the order of tapping, and a channel that is also
    // in a group comes once.
    std::vector<std::string> ticked() const
    {
        std::vector<std::string> names;
        for (const auto& d : QXConfigration::shareInstance().pDevicesArray_)
            for (const auto& ch : d->m_Channels)
                if (ch->m_bSelected) names.push_back(ch->m_szName.str());
        return names;
    }
    // Only for a chooser opened with multi set; the single pick has no start button.
    std::string startTitle() const { return m_chooser->startPreviewBtn()->titleForState(ui::kControlStateNormal); }

    int m_nextId = 100;
    // Weak, so that the fixture does not keep the app's pages alive after stopApp().
    std::weak_ptr<ChooserDelegate> m_delegate;
    std::shared_ptr<QXChooseViewController> m_chooser;
};

// Mode 0 lists zero channels; modes 1 and 2 hide them. The group "Zeros" then disappears
// altogether, while the device "Zed", which also has nothing else, keeps its row.
TEST_F(ChooserTest, SectionsAndRowsPerListMode)
{
    struct Case {
        int mode;
        std::vector<std::string> groups, devices;
        std::vector<std::string> bothChildren, alphaChildren;
    } cases[] = {
        {0, {"Both", "Zeros"}, {"Alpha", "Beta", "Zed"}, {"Cam2", "Cam3", "Z4"}, {"Cam1", "Cam2", "Z4", "Z16"}},
        {1, {"Both"}, {"Alpha", "Beta", "Zed"}, {"Cam2", "Cam3"}, {"Cam1", "Cam2"}},
        {2, {"Both"}, {"Alpha", "Beta", "Zed"}, {"Cam2", "Cam3"}, {"Cam1", "Cam2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("list mode " + std::to_string(c.mode));
        open(c.mode, false);
        ASSERT_EQ(chooser().nSection(), 2);
        EXPECT_EQ(chooser().tree()[0]->title(), "group_title");
        EXPECT_EQ(chooser().tree()[1]->title(), "fun_device");
        EXPECT_EQ(rows(0), c.groups);
        EXPECT_EQ(rows(1), c.devices);
        tapRow("Both", 0);
        // The opened group, its children, then the remaining groups: in mode 0 that is Both, Cam2,
        // Cam3, Z4, Zeros.
        std::vector<std::string> want{"Both"};
        want.insert(want.end(), c.bothChildren.begin(), c.bothChildren.end());
        want.insert(want.end(), c.groups.begin() + 1, c.groups.end());
        EXPECT_EQ(rows(0), want);
        // A group's channel row names its device below.
        ASSERT_GE(chooser().nodes()[0].size(), 3u);
        // Row 2 is Cam3, after Both and Cam2, and Cam3 belongs to Beta.
        EXPECT_EQ(chooser().nodes()[0][2]->subTitle(), "Beta");
        EXPECT_EQ(chooser().nodes()[0][2]->type(), QXChooseViewController::kGroupChannelNode);
        EXPECT_TRUE(onScreen("Cam3")) << driver.screen();
        // The accordion: opening a device folds the group.
        tapRow("Alpha", 1);
        EXPECT_EQ(rows(0), c.groups);
        want = {"Alpha"};
        want.insert(want.end(), c.alphaChildren.begin(), c.alphaChildren.end());
        want.insert(want.end(), {"Beta", "Zed"});
        EXPECT_EQ(rows(1), want);
        // A device whose channels are all hidden keeps its row, with none.
        tapRow("Zed", 1);
        // In mode 0 Zed has a child to show, so opening it folds Alpha. In the other modes it has
        // none, and Alpha stays open.
        EXPECT_EQ(rows(1), (c.mode == 0 ? std::vector<std::string>{"Alpha", "Beta", "Zed", "ZZ"}
                                        : std::vector<std::string>{"Alpha", "Cam1", "Cam2", "Beta", "Zed"}));
        // The periods show only in the playback modes.
        EXPECT_EQ(bool(chooser().startTimeBtn()), c.mode != 0);
        EXPECT_FALSE(chooser().startPreviewBtn());
        stopApp();
    }
}

// The status of a device row is 0 for no ordinary channel ticked, 1 for some and 2 for all.
TEST_F(ChooserTest, TicksOfDevicesGroupsAndZeroChannels)
{
    open(0, true);
    EXPECT_EQ(startTitle(), "dev_start_preview");
    EXPECT_FALSE(chooser().startPreviewBtn()->isEnabled());

    // A device's box: every ordinary channel, never a zero channel.
    channel("Z4")->m_bSelected = true;
    // Z4 was ticked beforehand, so its absence from the expected list shows that the box also
    // clears a zero channel.
    tapBox("Alpha", 1);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Cam1", "Cam2"}));
    EXPECT_EQ(chooser().nodes()[1][0]->mSelectedStatus(), 2);
    EXPECT_EQ(startTitle(), "dev_start_preview(2)");
    EXPECT_TRUE(chooser().startPreviewBtn()->isEnabled());
    EXPECT_TRUE(onScreen("image:cameralist_body_check_h")) << driver.screen();
    // All selected: the box clears them all.
    tapBox("Alpha", 1);
    EXPECT_TRUE(ticked().empty());
    EXPECT_EQ(chooser().nodes()[1][0]->mSelectedStatus(), 0);

    // A channel ticked under the group shows under the device: some.
    tapRow("Both", 0);
    tapRow("Cam2", 0);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Cam2"}));
    tapRow("Alpha", 1);
    EXPECT_EQ(rows(0), (std::vector<std::string>{"Both", "Zeros"})) << "the accordion folded the group";
    EXPECT_EQ(chooser().nodes()[1][0]->mSelectedStatus(), 1);
    // Row 2 is Cam2, after Alpha and Cam1; it is ticked although the tap was made in the group
    // section.
    EXPECT_TRUE(chooser().nodes()[1][2]->selected()) << "Cam2 under Alpha";
    // Some: the box selects all.
    tapBox("Alpha", 1);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Cam1", "Cam2"}));

    // Zero channels: at most one per device.
    tapRow("Z4", 1);
    // Ticking Z16 takes the tick from Z4, since both belong to Alpha.
    tapRow("Z16", 1);
    EXPECT_EQ(ticked(), (std::vector<std::string>{"Cam1", "Cam2", "Z16"}));
    EXPECT_EQ(chooser().nodes()[1][0]->mSelectedStatus(), 2) << "zero channels do not count";
    // The button does count the zero channel, unlike the device status above: Cam1, Cam2 and Z16
    // make 3.
    EXPECT_EQ(startTitle(), "dev_start_preview(3)");
}

// Cam3 is ticked before Cam2, and Cam1 last, so the expected order can come only from the devices.
// Cam2 and Cam3 are also group members and must still be reported once.
TEST_F(ChooserTest, StartReportsEachChannelOnceInDeviceOrder)
{
    open(0, true);
    tapRow("Both", 0);
    tapRow("Cam3", 0);
    tapRow("Cam2", 0);
    EXPECT_EQ(startTitle(), "dev_start_preview(2)");
    channel("Cam1")->m_bSelected = true;
    // Cam1 was ticked behind the page's back, so the button has to be refreshed before its title
    // can say 3.
    chooser().setStartPreviewBtnEnable();
    // The tap looks for the title, and so checks the count as well.
    run("tap dev_start_preview(3)");
    ASSERT_EQ(host().results.size(), 1u);
    const auto& result = host().results[0];
    EXPECT_TRUE(result.many);
    ASSERT_EQ(result.channels.size(), 3u);
    EXPECT_EQ(result.channels[0], channel("Cam1"));
    EXPECT_EQ(result.channels[1], channel("Cam2"));
    EXPECT_EQ(result.channels[2], channel("Cam3"));
    EXPECT_FALSE(result.begin);
    EXPECT_FALSE(result.end);
    // Once the choice is reported, no earlier ticks are kept for back to restore.
    EXPECT_TRUE(chooser().originalSelectedChannels().empty());
}

// In mode 0 back undoes the changes made in the chooser; in mode 1 they stay.
TEST_F(ChooserTest, BackRestoresTheTicksOfTheLiveMode)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Ticks outlive stopApp(), because they sit in the shared settings, so the second pass has
        // to start by clearing them.
        for (const auto& d : QXConfigration::shareInstance().pDevicesArray_)
            for (const auto& ch : d->m_Channels) ch->m_bSelected = false;
        // Set before open(), so that these are the ticks the chooser finds on opening and, in mode
        // 0, has to bring back.
        channel("Cam1")->m_bSelected = true;
        channel("Z4")->m_bSelected = true;
        open(mode, true);
        tapBox("Alpha", 1);  // some: all
        tapBox("Beta", 1);
        // Alpha's zero channel is not listed in the playback modes.
        const auto now = mode == 0 ? std::vector<std::string>{"Cam1", "Cam2", "Cam3"}
                                   : std::vector<std::string>{"Cam1", "Cam2", "Z4", "Cam3"};
        // Z4 loses its tick in mode 0, where Alpha's box covers it, but keeps it in mode 1.
        EXPECT_EQ(ticked(), now);
        run("tap image:common_nav_back_n");
        EXPECT_EQ(ticked(), (mode == 0 ? std::vector<std::string>{"Cam1", "Z4"} : now));
        EXPECT_EQ(m_delegate.lock()->navigation->topViewController(), &host());
        stopApp();
    }
}

TEST_F(ChooserTest, AddOpensTheTypeListWhoseAddressRowOpensTheAddForm)
{
    open(0, true);
    run("tap image:common_nav_add_n");
    run("settle");
    auto& navigation = *m_delegate.lock()->navigation;
    auto* list = dynamic_cast<QXAddDeviceTypeListTableViewController*>(navigation.topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView().style(), ui::TableViewStyle::Plain);
    EXPECT_TRUE(onScreen(QXPubfun::DPLocalizedString("ip_domian"))) << driver.screen();
    run("row 0/0");
    run("settle");
    // Cast only to the common base, as the class of the form is not included here; its name is
    // checked instead.
    auto* form = dynamic_cast<MMViewController*>(navigation.topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "QXAddDeviceViewController");
    run("tap image:common_nav_back_n");
    run("settle");
    // Compares pointers: back returns to the same list page, not to a new one.
    EXPECT_EQ(navigation.topViewController(), list);
    run("tap image:common_nav_back_n");
    run("settle");
    EXPECT_EQ(navigation.topViewController(), m_chooser.get()) << "back twice returns to the chooser";
    stopApp();
}

TEST_F(ChooserTest, SinglePickReportsTheChannelButNotASecondZeroChannel)
{
    open(0, false);
    EXPECT_FALSE(onScreen("image:cameralist_body_check_n")) << "no check boxes";
    tapRow("Alpha", 1);
    tapRow("Cam2", 1);
    ASSERT_EQ(host().results.size(), 1u);
    EXPECT_FALSE(host().results[0].many);
    EXPECT_EQ(host().results[0].channels[0], channel("Cam2"));
    EXPECT_FALSE(host().results[0].begin);
    EXPECT_FALSE(channel("Cam2")->m_bSelected) << "a single pick ticks nothing";

    // Marks Z4 as already open. Z16 of the same device is then refused, while picking Z4 itself is
    // still reported.
    channel("Z4")->m_bSelected = true;
    tapRow("Z16", 1);
    EXPECT_EQ(host().results.size(), 1u) << "another zero channel of Alpha is open";
    tapRow("Z4", 1);
    ASSERT_EQ(host().results.size(), 2u);
    EXPECT_EQ(host().results[1].channels[0], channel("Z4"));
}

// Walks through the whole period: the default on opening, an edit of the end, and the handover
// with the picked channel.
TEST_F(ChooserTest, PlaybackPickCarriesThePeriod)
{
    open(1, false);
    ASSERT_TRUE(chooser().startTime() && chooser().endTime());
    // The platform clock's local time, the hour before it, whole minutes.
    const auto& s = *chooser().startTime();
    const auto& e = *chooser().endTime();
    EXPECT_EQ(e.second, 0);
    EXPECT_EQ(s.second, 0);
    // Normally 60 minutes, but a period that would begin before midnight is cut: at 00:20 it runs
    // from 00:00 and is 20 minutes long.
    EXPECT_EQ((e.hour * 60 + e.minute) - (s.hour * 60 + s.minute), std::min(60, e.hour * 60 + e.minute));
    const std::string startText = chooser().startTimeBtn()->titleForState(ui::kControlStateNormal);
    EXPECT_EQ(startText.substr(0, 2), "  ");
    EXPECT_EQ(startText.substr(startText.size() - 3), ":00");
    EXPECT_TRUE(onScreen(startText)) << driver.screen();

    // The end's button shows the wheel page; its background tap fades it
    // and normalises once more.
    tapView(*chooser().endTimeBtn());
    // False means that the wheel page is now editing the end time.
    EXPECT_FALSE(chooser().bChooseStartTime());
    EXPECT_EQ(chooser().funPopover()->view().alpha(), 1);
    // Changes the end in place and then calls didChooseTime(), which normalises the pair without
    // turning any wheel.
    chooser().endTime()->hour = s.hour;
    chooser().endTime()->minute = s.minute;
    chooser().didChooseTime();
    EXPECT_EQ(chooser().endTime()->second, 59) << "one minute: hh:mm:00 to hh:mm:59";
    chooser().ChooseTimeBackgroundTap();
    // Lets the fade run to its end before alpha is read.
    run("advance 0.3");
    EXPECT_EQ(chooser().funPopover()->view().alpha(), 0);

    tapRow("Beta", 1);
    tapRow("Cam3", 1);
    ASSERT_EQ(host().results.size(), 1u);
    // Compares pointers, so the result must carry the chooser's own time objects and not just
    // equal values.
    EXPECT_EQ(host().results[0].begin, chooser().startTime());
    EXPECT_EQ(host().results[0].end, chooser().endTime());
}

}  // namespace
}  // namespace talvo::app::test

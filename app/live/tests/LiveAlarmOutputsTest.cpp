// The alarm outputs against the demo device: the live page's panel (names
// read-only, switches working), the default names and the device's output
// count, what one switch sends (the device's received states), counts the
// state record has no room for, and the stand-alone page's save rules with
// the ALARMOUTS rows read by the sqlite3 shell.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/live/ALarmOutConfigManager.h"
#include "app/live/QXAlarmoutConfigViewController.h"
#include "app/live/VerticalButtomBar.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Controls.h"
#include "tools/demo-device/DemoAlarmOutputs.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

// Runs the live page's alarm panel and the stand-alone alarm outputs page against a demo device
// whose outputs are held in m_outputs. A page asks its manager for the count and the states, fills
// the device's m_arrayAlarmout and shows it as rows; a switch sends states back through the
// manager. Tests compare the rows, that list, the manager's record, what the device received and
// the ALARMOUTS table. Requests run beside the test's thread, so each check first waits with
// waitLive for a result or for the overlay to go.
constexpr char kOutUser[] = "viewer";
constexpr char kOutPassword[] = "pw-Outputs-2";
// The demo gets this id before its outputs are loaded, and storedRows selects the ALARMOUTS rows
// by it.
constexpr int kDeviceID = 9;

// The SDK's state query with the count it reports replaced: for the count
// query (`countAnswer`) and for the state queries (`statesAnswer`, the
// first `statesTimes` of them; -1 every one), as a device might answer.
class ReportingManager : public ALarmOutConfigManager {
public:
    using ALarmOutConfigManager::ALarmOutConfigManager;
    // -1 passes the device's real count through; 0 or more replaces it.
    int countAnswer = -1;
    int statesAnswer = -1;
    int statesTimes = -1;
    bool refuseControl = false;
    // Atomic because a request can run on a worker while the test's thread polls the number.
    std::atomic<int> controls{0};

protected:
    // The real query runs first, so the buffer holds the device's true states and only the
    // reported count is changed. A null buffer marks the count query. A query that fails stays
    // failed, whatever answers are set.
    bool queryOutputs(int64_t login, void* buffer, int32_t length, int32_t* count, int32_t waitMs) override
    {
        const bool ok = ALarmOutConfigManager::queryOutputs(login, buffer, length, count, waitMs);
        if (!ok) return false;
        if (buffer == nullptr && countAnswer >= 0) *count = countAnswer;
        if (buffer != nullptr && statesAnswer >= 0 && statesTimes != 0) {
            *count = statesAnswer;
            // Only a positive number is counted down: 1 falsifies one answer and then stops at 0,
            // while -1 never changes and so lasts.
            if (statesTimes > 0) --statesTimes;
        }
        return true;
    }
    // Counts the request before refusing it, so a test can wait for a refused one too. A refused
    // request does not reach the device.
    bool controlOutputs(int64_t login, void* buffer, int32_t length) override
    {
        ++controls;
        if (refuseControl) return false;
        return ALarmOutConfigManager::controlOutputs(login, buffer, length);
    }
};

class LiveAlarmOutputsTest : public LiveDemoTest {
protected:
    // The base fixture starts the demo with two channels; the tests play the first of them.
    LiveAlarmOutputsTest() : LiveDemoTest({.channels = 2, .user = kOutUser, .password = kOutPassword}) {}
    void SetUp() override
    {
        LiveDemoTest::SetUp();
        // Without a running demo the rest of the set-up is left out.
        if (!demoUp()) return;
        // The texts of the bundle, as the user reads them.
        fd::Bundle::setStringsMode(fd::StringsMode::Texts);
        // The start-up's store: the support folder and the database's tables.
        QXDataBaseOperation::resetShareInstance();
        // Both shared instances start afresh, so no device or open database of an earlier test is
        // carried over; the folder comes before the tables.
        QXConfigration::resetShareInstance();
        QXConfigration::shareInstance().createSupportFolder();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().createDevicesSQL());
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        // Only the second output starts switched on. The device keeps a pointer to m_outputs, so a
        // later setStates in a test changes what it answers next.
        m_outputs.setStates({0, 1, 0, 0});
        talvo::demo::installAlarmOutputs(device, &m_outputs);
    }
    void resetStore() override
    {
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
    }

    static std::string text(const char* key) { return QXPubfun::DPLocalizedString(key); }
    bool tipShown(const std::string& tip) const
    {
        // The mode must follow the quoted words directly, so the same words in another element do
        // not count as a tip.
        return driver.screen().find("\"" + tip + "\" mode=text") != std::string::npos;
    }

    // Channel 0 of the demo playing in window 0, selected.
    void openChannel()
    {
        addDemo("live-outputs-demo");
        m_demo->m_nDeviceID = kDeviceID;
        ASSERT_TRUE(playInFirstWindow(page(), m_demo->m_Channels[0]));
    }
    // The alarm button of the tool bar, then the overlay gone; whether the
    // panel shows the page.
    bool pressAlarmButton()
    {
        // Closes a panel left by an earlier press; otherwise panelShown could report the old one
        // after a press that failed.
        page().hidePanelView();
        page().verticalBar()->btnRelayout_->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
        // The tip of a failure comes 0.4 s after the work.
        waitLive(liveOverlayGone, 10);
        // The condition never holds, so this runs for the full 0.5 s and outlasts the delay of 0.4
        // s.
        waitLive([] { return false; }, 0.5);
        return panelShown();
    }
    // The page object outlives its panel, so its existence proves nothing: the mask has to be
    // visible and the page's view has to sit directly in it.
    bool panelShown()
    {
        auto alarmPage = page().alarmOutViewController();
        auto mask = page().panelMaskView();
        return alarmPage && mask && !mask->isHidden() && alarmPage->view().superview() == mask.get();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (auto& o : m_demo->m_arrayAlarmout) out.push_back(o->m_szName.str());
        return out;
    }
    // Default names count from 1, while channels and ALARMOUTID count from 0: output 0 is called
    // "Alarm output 1" in English.
    std::vector<std::string> defaultNames(int count) const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) out.push_back(text("fun_alarm_out") + std::to_string(i));
        return out;
    }
    // Changes the list in memory only; the table in the database keeps its rows.
    void storeList(const std::vector<std::string>& stored)
    {
        m_demo->m_arrayAlarmout.clear();
        for (std::size_t i = 0; i < stored.size(); ++i) {
            auto o = std::make_shared<QXAlarmout>();
            o->m_nChannel = static_cast<int>(i);
            o->m_pDevice = m_demo;
            o->m_szName = stored[i];
            m_demo->m_arrayAlarmout.push_back(o);
        }
    }
    // The ALARMOUTS rows of the demo, "ALARMOUTID|NAME" a line.
    static std::string storedRows()
    {
        auto r = talvo::test::runCommand("sqlite3 -batch '" + QXDataBaseOperation::databaseFilePath() +
                                             "' \"SELECT ALARMOUTID, NAME FROM ALARMOUTS WHERE DEVICEID = " +
                                             std::to_string(kDeviceID) + " ORDER BY ALARMOUTID;\"",
                                         true);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    static std::string rowsOf(const std::vector<std::string>& names)
    {
        std::string out;
        for (std::size_t i = 0; i < names.size(); ++i) out += std::to_string(i) + "|" + names[i] + "\n";
        return out;
    }
    // Row `row` of the page's table: its name field and switch.
    static ui::TextField* nameField(QXAlarmoutConfigViewController& p, long row)
    {
        auto* cell = p.myTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        if (!cell) return nullptr;
        for (auto& v : cell->contentView().subviews())
            if (auto* f = dynamic_cast<ui::TextField*>(v.get())) return f;
        return nullptr;
    }
    static ui::Switch* rowSwitch(QXAlarmoutConfigViewController& p, long row)
    {
        auto* cell = p.myTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        return cell ? dynamic_cast<ui::Switch*>(cell->accessoryView().get()) : nullptr;
    }
    // Setting the switch from code does not tell its target, so the event a finger would cause is
    // sent by hand.
    static void flip(ui::Switch& s, bool on)
    {
        s.setOn(on);
        s.sendActionsForControlEvents(ui::kControlEventValueChanged);
    }
    // Prepares `p` for the demo on a worker, as the callers do; the result
    // and the error text.
    bool prepare(QXAlarmoutConfigViewController& p, std::string& error)
    {
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread worker([&] {
            ok = p.getAlarmOut_withDevice(error, m_demo);
            done = true;
        });
        waitLive([&] { return done.load(); }, 20);
        worker.join();
        return ok;
    }
    // Packs each write into one number, index times ten plus state: 21 is output 2 switched on, 30
    // is output 3 switched off.
    std::vector<int> writtenStates() const
    {
        std::vector<int> out;
        for (const auto& w : m_outputs.writes()) out.push_back(w.index * 10 + w.state);
        return out;
    }

    talvo::demo::AlarmOutputs m_outputs;
};

// Opening the panel is enough to create the names and store them; nothing is saved by hand.
TEST_F(LiveAlarmOutputsTest, PanelListsFourDefaultNamesReadOnlyAndStoresThem)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "the sqlite3 shell is needed to read the rows";
    openChannel();
    ASSERT_TRUE(pressAlarmButton());
    auto& alarmPage = *page().alarmOutViewController();
    EXPECT_TRUE(alarmPage.m_bLivePreview);
    EXPECT_EQ(alarmPage.title(), "Demo");
    EXPECT_EQ(names(), defaultNames(4));
    EXPECT_EQ(text("fun_alarm_out") + "1", "Alarm output 1") << "the English text of the bundle";
    EXPECT_EQ(alarmPage.myTable()->frame().height(), 176);
    for (long row = 0; row < 3; ++row) {
        ui::TextField* field = nameField(alarmPage, row);
        ASSERT_NE(field, nullptr) << row;
        EXPECT_EQ(field->text(), defaultNames(4)[static_cast<std::size_t>(row)]);
        EXPECT_FALSE(field->isEnabled()) << "names are read-only in the live panel";
        ASSERT_NE(rowSwitch(alarmPage, row), nullptr);
        // Follows the device's starting states, where only index 1 is on.
        EXPECT_EQ(rowSwitch(alarmPage, row)->isOn(), row == 1);
    }
    EXPECT_EQ(storedRows(), rowsOf(defaultNames(4)));
}

// Names survive only if the reported count equals the length of the stored list. Another count
// gives a fresh list of default names; with none reported the panel stays closed and the old list
// is left alone.
TEST_F(LiveAlarmOutputsTest, ReportedCountDecidesTheList)
{
    openChannel();
    struct Case {
        const char* what;
        std::vector<std::string> stored;
        std::vector<uint8_t> states;
        // Makes the device change between the count query and the state query. For "four, then
        // two" the count says 4, the state query finds 2, and the manager has to count again
        // before it settles on 2.
        std::vector<uint8_t> statesOnSecondQuery;  // empty: unchanged
        bool shown;
        std::vector<std::string> expected;  // empty: the defaults of `count`
        int count;
    };
    const std::vector<std::string> kept = {"Gate", "Siren", "Lamp", "Horn"};
    const Case cases[] = {
        {"a stored list of four keeps its names", kept, {1, 0, 0, 1}, {}, true, kept, 4},
        {"six reported: six new names", kept, {0, 0, 0, 0, 0, 1}, {}, true, {}, 6},
        {"four, then two between the queries: counted again", {}, {0, 0, 0, 0}, {1, 0}, true, {}, 2},
        {"four, then six between the queries: counted again", {}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, true, {}, 6},
        {"none reported", kept, {}, {}, false, kept, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeList(c.stored);
        m_outputs.setStates(c.states);
        // The first query is still answered with the old states, the ones after it with the new.
        if (!c.statesOnSecondQuery.empty()) m_outputs.changeAfter(1, c.statesOnSecondQuery);
        EXPECT_EQ(pressAlarmButton(), c.shown);
        EXPECT_EQ(names(), c.expected.empty() ? defaultNames(c.count) : c.expected);
        if (c.shown) {
            const auto now = m_outputs.states();
            // Stops here on a wrong length, since the loop below indexes both lists together.
            ASSERT_EQ(m_demo->m_arrayAlarmout.size(), now.size());
            for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(m_demo->m_arrayAlarmout[i]->m_nState, now[i]) << i;
        } else {
            EXPECT_TRUE(tipShown(text("remote_no_alarm_out"))) << driver.screen();
        }
        // The tip of this case has to be gone before the next one starts, or it could be taken for
        // that one's.
        waitLive(liveOverlayGone, 5);
    }
}

// The device takes the states of all outputs in one request, so a switch must send the others as
// they were read. The second half checks that a refusal leaves no trace in the row, the model or
// the record.
TEST_F(LiveAlarmOutputsTest, OneSwitchSendsEveryOutputWithTheOthersUnchanged)
{
    openChannel();
    ASSERT_TRUE(pressAlarmButton());
    auto& alarmPage = *page().alarmOutViewController();
    ui::Switch* third = rowSwitch(alarmPage, 2);
    ASSERT_NE(third, nullptr);
    flip(*third, true);
    ASSERT_TRUE(waitLive([&] { return m_outputs.writes().size() >= 4; }, 10));
    ASSERT_TRUE(waitLive(liveOverlayGone, 10));
    // Waits a little longer after the fourth write, so that a surplus one would show up in the
    // comparison.
    waitLive([] { return false; }, 0.3);
    // Exactly the four outputs read, each once, only the third one changed.
    EXPECT_EQ(writtenStates(), (std::vector<int>{0, 11, 21, 30}));
    EXPECT_EQ(m_outputs.states(), (std::vector<uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(m_demo->m_arrayAlarmout[2]->m_nState, 1);
    ASSERT_NE(rowSwitch(alarmPage, 2), nullptr);
    EXPECT_TRUE(rowSwitch(alarmPage, 2)->isOn());

    // A refused switch goes back; the model and the record stay.
    auto refusing = std::make_shared<ReportingManager>(m_demo);
    refusing->refuseControl = true;
    alarmPage.setAlarmManager(refusing);
    // The new manager has read nothing yet; this press makes it load count and states before the
    // switch is used.
    ASSERT_TRUE(pressAlarmButton());
    ASSERT_EQ(alarmPage.alarmManager(), refusing) << "the same device keeps its manager";
    ui::Switch* first = rowSwitch(alarmPage, 0);
    ASSERT_NE(first, nullptr);
    flip(*first, true);
    // The device sees nothing of a refused request, so the wait is on the manager's own counter.
    ASSERT_TRUE(waitLive([&] { return refusing->controls.load() == 1; }, 10));
    ASSERT_TRUE(waitLive(liveOverlayGone, 10));
    waitLive([] { return false; }, 0.3);
    ASSERT_NE(rowSwitch(alarmPage, 0), nullptr);
    EXPECT_FALSE(rowSwitch(alarmPage, 0)->isOn());
    EXPECT_EQ(m_demo->m_arrayAlarmout[0]->m_nState, 0);
    EXPECT_EQ(refusing->alarmStates()[0].wState, 0) << "the next switch must not send the refused state";
}

// The page is never shown here; only its loading step and the manager are used, with counts the
// record cannot hold.
TEST_F(LiveAlarmOutputsTest, CountsBeyondTheRecordNeverReachTheDevice)
{
    openChannel();
    auto alarmPage = std::make_shared<QXAlarmoutConfigViewController>();
    std::string error;

    // 33 at the count query: no outputs.
    auto many = std::make_shared<ReportingManager>(m_demo);
    // 33 is over the limit and is treated like a device without outputs, hence the same error
    // text.
    many->countAnswer = 33;
    alarmPage->setAlarmManager(many);
    EXPECT_FALSE(prepare(*alarmPage, error));
    EXPECT_EQ(error, text("remote_no_alarm_out"));

    // 40 on the state query once: counted again, then read as 4.
    auto once = std::make_shared<ReportingManager>(m_demo);
    once->statesAnswer = 40;
    // The first state query claims 40 and is rejected. The count is asked again, gives 4, and the
    // next state query passes with the device's real 4.
    once->statesTimes = 1;
    alarmPage->setAlarmManager(once);
    ASSERT_TRUE(prepare(*alarmPage, error)) << error;
    EXPECT_EQ(once->alarmCount(), 4);
    EXPECT_EQ(names(), defaultNames(4));

    // 40 on every state query: a failure; the record keeps the 4 read.
    once->statesTimes = -1;
    // Uses the manager that has just read 4 outputs, to show that a failed read does not overwrite
    // its record or shorten the list.
    EXPECT_FALSE(prepare(*alarmPage, error));
    EXPECT_EQ(error, text("alarm_get_alarm_failed"));
    EXPECT_EQ(once->alarmCount(), 4);
    EXPECT_EQ(m_demo->m_arrayAlarmout.size(), 4u);

    // A switch sends the 4 entries read, no more.
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = once->resetWithinAlarmOutputMode_withIndex(true, 3);
        done = true;
    });
    waitLive([&] { return done.load(); }, 10);
    worker.join();
    EXPECT_TRUE(ok);
    // Output 3 is switched on and the rest go out as read: 0, 11, 20, 31. Had the count of 40 been
    // kept, more than four writes would arrive.
    ASSERT_TRUE(waitLive([&] { return m_outputs.writes().size() >= 4; }, 10));
    waitLive([] { return false; }, 0.3);
    EXPECT_EQ(writtenStates(), (std::vector<int>{0, 11, 20, 31}));
    // An index beyond the outputs read is refused without a request.
    EXPECT_FALSE(once->resetWithinAlarmOutputMode_withIndex(true, 4));
    // Still the one request of the switch above: valid indexes are 0 to 3, so 4 is turned down
    // before anything is sent.
    EXPECT_EQ(once->controls.load(), 1);
}

// Follows the names from the field to the database: refused at input, refused on save with the
// page left open, and finally cut, trimmed and stored.
TEST_F(LiveAlarmOutputsTest, StandAlonePageSavesNamesByTheRules)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "the sqlite3 shell is needed to read the rows";
    openChannel();
    // Set after the channel is open and before prepare, so the page loads three outputs.
    m_outputs.setStates({0, 0, 1});
    auto alarmPage = std::make_shared<QXAlarmoutConfigViewController>();
    std::string error;
    ASSERT_TRUE(prepare(*alarmPage, error)) << error;
    navigation().pushViewController(alarmPage, false);
    run("settle");
    ASSERT_EQ(navigation().topViewController(), alarmPage.get());
    const std::string stored = rowsOf(defaultNames(3));
    // Loading alone has already stored the default names; the refused saves below must leave
    // exactly these rows.
    ASSERT_EQ(storedRows(), stored);

    ui::TextField* first = nameField(*alarmPage, 0);
    ui::TextField* second = nameField(*alarmPage, 1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isEnabled()) << "stand-alone names are editable";

    // The input rule: 32 bytes take nothing more, fewer take a whole paste;
    // refused characters never; deleting always.
    EXPECT_FALSE(QXAlarmoutConfigViewController::nameChangeAllowed(std::string(32, 'a'), "b"));
    // Only the length before the edit is compared with 32, so 31 bytes plus 6 pass although the
    // result has 37.
    EXPECT_TRUE(QXAlarmoutConfigViewController::nameChangeAllowed(std::string(31, 'a'), "bcdefg"));
    EXPECT_TRUE(QXAlarmoutConfigViewController::nameChangeAllowed(std::string(40, 'a'), ""));
    EXPECT_FALSE(QXAlarmoutConfigViewController::nameChangeAllowed("", "a#b"));
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_FALSE(first->paste("Gate#1")) << "a pasted name with # is refused at input";

    struct Case {
        const char* firstName;
        const char* secondName;
        const char* tipKey;
    };
    // One case for each rule of saving: blank, a forbidden character, and two equal names.
    const Case bad[] = {
        {"   ", "B", "common_name_input"},
        {"Gate,1", "B", "common_name_invalid"},
        {"Same", "Same", "common_name_exist"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.tipKey);
        first = nameField(*alarmPage, 0);
        second = nameField(*alarmPage, 1);
        ASSERT_TRUE(first && second);
        first->setText(c.firstName);
        // Setting the text from code does not end an edit, so the page is told by hand; this is
        // where it takes over the field's text.
        alarmPage->textFieldDidEndEditing(*first);
        second->setText(c.secondName);
        alarmPage->textFieldDidEndEditing(*second);
        alarmPage->save();
        EXPECT_TRUE(tipShown(text(c.tipKey))) << driver.screen();
        EXPECT_EQ(navigation().topViewController(), alarmPage.get()) << "the page stays";
        EXPECT_EQ(storedRows(), stored);
        waitLive(liveOverlayGone, 5);
    }

    // A long pasted name is kept cut at a character boundary within 63 bytes.
    std::string pasted;
    for (int i = 0; i < 30; ++i) pasted += "\xE8\xAD\xA6";  // 90 bytes of one three-byte character
    first = nameField(*alarmPage, 0);
    second = nameField(*alarmPage, 1);
    ASSERT_TRUE(first && second);
    first->setText("");
    ASSERT_TRUE(first->becomeFirstResponder());
    // The field is empty and thus under 32 bytes, so the input rule lets all 90 bytes in and the
    // cut has to happen later.
    ASSERT_TRUE(first->paste(pasted));
    second->setText(" Siren\n");
    alarmPage->textFieldDidEndEditing(*second);
    EXPECT_EQ(second->text(), "Siren");
    // The first field is still being edited at this point, and its text has to be saved all the
    // same.
    alarmPage->save();
    run("settle");
    EXPECT_NE(navigation().topViewController(), alarmPage.get()) << "saved and popped";
    // 63 bytes are exactly 21 characters of three bytes, so the cut splits none of them.
    const std::string cut = pasted.substr(0, 63);
    EXPECT_EQ(names(), (std::vector<std::string>{cut, "Siren", defaultNames(3)[2]}));
    EXPECT_EQ(storedRows(), rowsOf({cut, "Siren", defaultNames(3)[2]}));
}

}  // namespace
}  // namespace talvo::app::test

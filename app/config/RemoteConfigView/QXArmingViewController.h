// The day plan editor: the six time sections of one day with their start
// and end times and (record plan) the three record kinds or (detection
// plan) an on switch; copies a day onto others. A record plan is saved to
// the device by the editor itself; a detection plan goes back to the plan
// graph page below it.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/config/RemoteConfigView/QXWeekViewController.h"
#include "app/shell/MMTableViewController.h"
#include "app/shell/QXChooseTimeViewController_Phone.h"

namespace talvo::app {

class QXDevice;

class QXArmingViewController : public MMTableViewController,
                               public QXWeekDelegate,
                               public ChooseTimeViewControllerDelegate_Phone {
public:
    QXArmingViewController();
    std::string className() const override { return "QXArmingViewController"; }

    // Record kinds in a record plan's mask.
    static constexpr int32_t kNormal = 4, kMotion = 1, kAlarm = 2;
    static constexpr int kSwitchTag = 112, kStartTag = 110, kEndTag = 111;
    static constexpr int kNormalTag = 113, kMotionTag = 114, kAlarmTag = 115;
    static constexpr int kDayLabelTag = 102, kCopyLabelTag = 103;
    static constexpr std::size_t kNoCopy = std::size_t(INT64_MAX);

    void setNCurChannel(int channel) { nCurChannel = channel; }
    int getNCurChannel() const { return nCurChannel; }
    // Takes a plan and switches to detection mode: an end of 24:00 becomes
    // 23:59:59, the last second the device's plan holds; any copy is
    // forgotten.
    void setDaysConfig(InterTimeSheet plan);
    void setBFromConfig(bool fromConfig, std::shared_ptr<QXDevice> device);
    // Record mode: whether the plan came from the device; saving is refused
    // until it has.
    void setPlanLoaded(bool loaded) { m_planLoaded = loaded; }
    InterTimeSheet getDaysConfig() const { return m_pDaysConfig; }
    bool bFromGetConfig() const { return m_bFromGetConfig; }
    // True once the device accepted a saved plan.
    bool bNeedRefresh() const { return m_bNeedRefresh; }
    // The plan the device accepted last.
    InterTimeSheet savedDaysConfig() const { return m_saved; }
    std::size_t selectedIndex() const { return m_selectedIndex; }

    void saveDayTime();
    void back();
    // Flips one record kind of section s of the edited day.
    void toggleKind(std::size_t section, int32_t bit);
    // Detection mode: the section's switch.
    void switchSection(std::size_t section, bool on);

    bool weekControllerDidSupportWeeksMultiplySelection(QXWeekViewController& picker) override;
    bool implementsDidSelectWeekIndex() const override { return true; }
    void weekController_didSelectWeekIndex(QXWeekViewController&, std::size_t row) override;
    bool implementsDidWeeksSaved() const override { return true; }
    void weekController_didWeeksSaved(QXWeekViewController&, const std::vector<std::size_t>& days) override;

    void ChooseTimeBackgroundTap() override;
    void button_didChooseTimeFinished(platform::ui::Button& button, Talvo::Mobile::TimeInfo& time) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long numberOfSectionsInTableView(platform::ui::TableView&) override;
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long section) override
    {
        return section == 0 ? 30 : 20;
    }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table,
                                                                         long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    const std::shared_ptr<QXWeekViewController>& singleWeekVctl() const { return m_single; }
    const std::shared_ptr<QXWeekViewController>& multiplyWeekVctl() const { return m_multiply; }
    const std::vector<std::size_t>& copyIndexArr() const { return m_copyIndexArr; }
    // The day whose sections were copied to other days, kNoCopy for none.
    std::size_t bCopyedIndex() const { return m_bCopyedIndex; }

private:
    void fillTimeRow(platform::ui::TableViewCell& cell, std::size_t section, long row);
    void fillKindRow(platform::ui::TableViewCell& cell, std::size_t section);
    void openChooser(const std::shared_ptr<platform::ui::Button>& button);
    void saveEnded(bool ok, const InterTimeSheet& written);
    // The time section of the row that holds the control, or -1.
    long sectionOfControl(platform::ui::View& control) const;
    std::vector<std::string> dayNames() const;

    InterTimeSheet m_pDaysConfig{};
    InterTimeSheet daysConfig{};
    InterTimeSheet m_saved{};
    bool m_bFromGetConfig = false;
    bool m_planLoaded = true;
    std::shared_ptr<QXDevice> m_pDevice;
    int nCurChannel = 0;
    std::size_t m_selectedIndex = 0;
    std::size_t m_bCopyedIndex = kNoCopy;
    std::vector<std::size_t> m_copyIndexArr;
    std::atomic<bool> m_bNeedRefresh{false};
    std::shared_ptr<QXWeekViewController> m_single;
    std::shared_ptr<QXWeekViewController> m_multiply;
    std::shared_ptr<QXChooseTimeViewController_Phone> m_funPopover;
    std::shared_ptr<Talvo::Mobile::TimeInfo> m_chosenTime;
    std::shared_ptr<platform::ui::Label> m_copyLabel;
};

}  // namespace talvo::app

// The flash light page: the light's switch, its days of the week and one
// time range, kept in section 0 of each day of the device's "FlashLight"
// schedule; brightness and the other sections are written back unchanged.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/config/RemoteConfigView/QXWeekViewController.h"
#include "app/shell/MMViewController.h"
#include "app/shell/QXChooseTimeViewController_Phone.h"
#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
// A forward declaration is enough, as the class below holds the switch only through a shared_ptr.
class Switch;
}

namespace talvo::app {

class QXDevice;

// The page is its table's data source and delegate and also receives the results of the week
// picker and the time chooser, so all edits meet in one object and one m_config.
class QXFlashLightConfigViewController : public MMViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public QXWeekDelegate,
                                         public ChooseTimeViewControllerDelegate_Phone {
public:
    QXFlashLightConfigViewController();
    std::string className() const override { return "QXFlashLightConfigViewController"; }

    // Reads the configuration (any thread, before the view is shown); a
    // failure leaves "common_msg_get_cfg_failed" in the message slot.
    bool GetConfig(const std::shared_ptr<QXDevice>& device);
    // False before GetConfig and after a failed read; the table is then empty and saveSetting
    // refuses to send.
    bool configLoaded() const { return m_loaded; }
    // The working copy, including edits that have not been saved.
    const InterFlashLightConfig& flashlightConfig() const { return m_config; }

    // Returns before the device has answered; the result arrives later through saveEnded.
    void saveSetting();
    void cancel();
    // Changes the working copy only; the device learns of it with the next save.
    void flashLightEnable(bool on) { m_config.enable = on; }
    void startTimeClicked();
    void endTimeClicked();
    void didChooseTime() override;
    void ChooseTimeBackgroundTap() override;
    bool weekControllerDidSupportWeeksMultiplySelection(QXWeekViewController&) override { return true; }
    bool implementsDidSelectWeekFinished() const override { return true; }
    // Replaces the whole day selection with the given names; an empty list switches every day off.
    void weekController_didSelectWeekFinished(QXWeekViewController&, const std::vector<std::string>& days) override;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    // Asked per orientation, portrait either way up is accepted.
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override
    {
        return orientation == platform::ui::InterfaceOrientation::Portrait ||
               orientation == platform::ui::InterfaceOrientation::PortraitUpsideDown;
    }

    long numberOfSectionsInTableView(platform::ui::TableView&) override;
    // Section 1 holds the date row and the time row. The counts matter only after a successful
    // read, as there are no sections otherwise.
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override { return section == 0 ? 1 : 2; }
    std::optional<std::string> tableView_titleForHeaderInSection(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    const std::string& selectedWeekDesc() const { return m_selectedWeekDesc; }
    const std::shared_ptr<Talvo::Mobile::TimeInfo>& startTime() const { return m_startTime; }
    const std::shared_ptr<Talvo::Mobile::TimeInfo>& endTime() const { return m_endTime; }
    const std::shared_ptr<QXChooseTimeViewController_Phone>& funPopover() const { return m_funPopover; }

    static constexpr int kDayLabelTag = 101;

private:
    // Must run before boxData is handed to the picker or matched against its result.
    void ensureAllEntry();
    void openChooser(bool start);
    void saveEnded(int result);
    std::string startTitle() const;
    std::string endTitle() const;

    // Starts zeroed and is replaced as a whole by a successful read. It has no lock, which is why
    // reading has to finish before the view is shown.
    InterFlashLightConfig m_config{};
    std::shared_ptr<QXDevice> m_pDevice;
    // Atomic because GetConfig may run on another thread than the table callbacks that test it.
    std::atomic<bool> m_loaded{false};
    std::string m_failure;  // the note of a failed read
    std::shared_ptr<platform::ui::TableView> contentTable;
    std::shared_ptr<platform::ui::Switch> enableSwitch;
    std::vector<std::string> sourceArr;
    // Seven day names from Sunday, or eight entries once "all" stands in front; a day's index
    // therefore depends on whether ensureAllEntry has run.
    std::vector<std::string> boxData;
    // Names of the chosen days joined by commas, with no comma at the end; shown in the date row
    // and given to the picker as its initial selection.
    std::string m_selectedWeekDesc;
    // Both times are null until viewDidLoad. startTitle, endTitle and didChooseTime dereference
    // them unchecked, so none of these may run earlier.
    std::shared_ptr<Talvo::Mobile::TimeInfo> m_startTime;
    std::shared_ptr<Talvo::Mobile::TimeInfo> m_endTime;
    std::shared_ptr<platform::ui::Button> startTimeBtn;
    std::shared_ptr<platform::ui::Button> endTimeBtn;
    // Label of the most recently built date row, kept so a new selection can be shown without a
    // reload; null until that row exists.
    std::shared_ptr<platform::ui::Label> m_dayLabel;
    std::shared_ptr<QXChooseTimeViewController_Phone> m_funPopover;
};

}  // namespace talvo::app

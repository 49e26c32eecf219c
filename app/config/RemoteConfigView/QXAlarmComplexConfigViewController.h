// The base of the motion detection, video-blind and alarm input pages: a
// channel (or alarm input) row, the enable switch, the "advanced" switch
// and, while it is on, the linkage rows of the page's type. Edits are kept
// as pending values by row type; Save writes the whole configuration back.
// Loads after a channel change run behind the waiting overlay on a worker;
// the device's flash light capability is read once per device.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/config/RemoteConfigView/QXRangViewController.h"
#include "app/shell/MMTableViewController.h"
#include "app/shell/QXOptionViewController.h"

namespace talvo::app {

class QXDaysGraphViewController;
class QXDevice;

class QXAlarmComplexConfigViewController : public MMTableViewController,
                                           public OptionViewControllerDelegate,
                                           public QXRangViewControllerDelegate {
public:
    // Row types: also the key of a row's pending value and its switch's tag.
    enum Row {
        kChannel = 1000,
        kEnable = 1001,
        kAdvanced = 1002,
        kDetectTime = 1003,
        kDejitter = 1004,
        kSensitivity = 1005,
        kRegion = 1006,
        kFlashlight = 1007,
        kFlashlightDelay = 1008,
        kRecord = 1009,
        kRecordDelay = 1010,
        kRecordChannels = 1011,
        kAlarmOut = 1012,
        kAlarmOutDelay = 1013,
        kAlarmOutChannels = 1014,
        kSnapshot = 1015,
        kSensorType = 1016,
        kAlarmInput = 1017,
    };
    enum ConfigType { kMotionType = 0, kBlindType = 1, kAlarmInputType = 3 };
    using Pending = std::variant<int, std::string>;

    explicit QXAlarmComplexConfigViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    std::string className() const override { return "QXAlarmComplexConfigViewController"; }

    // Starts empty pending values and loads channel 0 of `type` (the menu's
    // worker thread, before the page is shown). A failure leaves
    // "common_msg_get_cfg_failed" in the message slot.
    bool getConfig(const std::shared_ptr<QXDevice>& device, int type);
    // Loads the current channel into the page (the calling thread).
    virtual bool getSimpleConfig();
    bool configLoaded() const { return m_loaded; }

    virtual void initTree();
    void save();
    void back();
    void switchChange(int tag, bool on);
    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override;
    void QXRangViewController_BackwithValue(QXRangViewController& page, int value) override;

    static ACNode getACNode(int type, const std::string& title) { return ACNode(title, type); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long numberOfSectionsInTableView(platform::ui::TableView&) override;
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // What the page holds, for its owner and tests.
    int m_nCurConfigType() const { return m_type; }
    int m_nCurChannel() const { return m_channel; }
    const std::map<int, Pending>& tempValues() const { return m_pending; }
    const std::vector<std::vector<ACNode>>& nodes() const { return m_nodes; }
    const std::vector<long>& pRecordChannels() const { return *m_recordChannels; }
    const std::vector<long>& pAlarmoutChannels() const { return *m_alarmOutChannels; }
    int alarmInChannelNum() const { return m_alarmInCount; }
    int alarmOutChannelNum() const { return m_alarmOutCount; }
    bool isSupportFlashlight() const { return m_flashlight; }
    const InterMotionDetectConfig& motionDetectConfig() const { return m_motion; }
    InterMotionDetectConfig& motionDetectConfigForEdit() { return m_motion; }
    const InterVideoBlindConfig& videoBlindConfig() const { return m_blind; }
    const InterAlarmLinkConfig& alarmLinkConfig() const { return m_alarm; }
    const std::shared_ptr<QXDaysGraphViewController>& daysGraphContrller() const { return m_daysGraph; }
    // The text a row shows on its right ("" for switches and arrows).
    std::string valueText(int type);

protected:
    // What one load read from the device.
    struct Loaded {
        bool ok = false;
        InterMotionDetectConfig motion{};
        InterVideoBlindConfig blind{};
        InterAlarmLinkConfig alarm{};
        int alarmOutCount = 0;
        int alarmInCount = 0;
        std::string cause;  // why it failed: the login's text, or not sent
    };
    // A save prepared on the main thread: the write (worker) and what the
    // page keeps when it succeeded (main thread).
    struct SaveJob {
        std::function<bool(int64_t loginHandle)> write;
        std::function<void()> commit;
    };

    // Subclasses: their sections, their save and the line of a failed load.
    virtual void appendSections() {}
    virtual SaveJob SaveChannelConfig() = 0;
    virtual const char* loadFailedLine() const = 0;
    // Rows 1006 and the like that a subclass opens itself.
    virtual void openRow(int) {}

    // Reads `channel` of `type` from the device (any thread, no page state).
    static Loaded readChannel(const std::shared_ptr<QXDevice>& device, int type, int channel);
    void applyLoaded(const Loaded& loaded);

    // Pending value helpers for the subclasses' save mapping.
    bool pendingSwitch(int type, bool& value) const;
    bool pendingInteger(int type, int32_t& value) const;
    // The linkage switches and delays (rows 1009, 1010, 1012, 1013, 1015).
    void applyBasePending(InterBaseConfig& base) const;
    // Writes the two channel lists into the masks; bits the lists do not
    // cover (numbers at or above the counts shown) stay as loaded.
    void setMultiChannel(InterBaseConfig& base) const;
    void getMutableChannelArray(const InterBaseConfig& base);
    // The week schedule to save: the plan graph's when it was opened since
    // the last load.
    InterTimeSheet scheduleToSave(const InterTimeSheet& loaded) const;
    // The save of a subclass's `copy` with the linkage fields, the schedule
    // and the channel lists applied: `write(config, loginHandle)` sends it
    // and the page keeps it in `kept` once written.
    template <class Config, class Write>
    SaveJob linkageSaveJob(std::shared_ptr<Config> copy, Config QXAlarmComplexConfigViewController::*kept,
                           Write write)
    {
        applyBasePending(copy->base);
        copy->base.timeSheetConfig = scheduleToSave(copy->base.timeSheetConfig);
        setMultiChannel(copy->base);
        std::weak_ptr<QXAlarmComplexConfigViewController> self =
            std::static_pointer_cast<QXAlarmComplexConfigViewController>(shared_from_this());
        SaveJob job;
        job.write = [copy, write](int64_t handle) { return write(*copy, handle); };
        job.commit = [self, copy, kept] {
            if (auto live = self.lock()) (*live).*kept = *copy;
        };
        return job;
    }
    InterBaseConfig& currentBase();
    std::vector<std::string> channelNamesInOrder() const;
    void appendLinkageSections(std::vector<std::vector<ACNode>>& sections, bool flashlight);

    std::shared_ptr<QXDevice> m_pDevice;
    std::atomic<int> m_type{kMotionType};
    std::atomic<int> m_channel{0};
    std::atomic<bool> m_loaded{false};
    // The note of the last failed read (written by the reading worker
    // before it hands over to the main thread).
    std::string m_failure;
    InterMotionDetectConfig m_motion{};
    InterVideoBlindConfig m_blind{};
    InterAlarmLinkConfig m_alarm{};
    std::map<int, Pending> m_pending;
    std::vector<std::vector<ACNode>> m_nodes;
    std::vector<std::string> chNameArray;
    std::shared_ptr<std::vector<long>> m_recordChannels = std::make_shared<std::vector<long>>();
    std::shared_ptr<std::vector<long>> m_alarmOutChannels = std::make_shared<std::vector<long>>();
    uint64_t recordChannelNum = 0;
    int m_alarmInCount = 0;
    int m_alarmOutCount = 0;
    std::atomic<bool> m_flashlight{false};
    std::shared_ptr<QXDevice> m_capsDevice;  // the device the flash light flag was read from
    std::optional<platform::ui::IndexPath> m_nCursel;
    int m_curselType = 0;
    std::shared_ptr<QXOptionViewController> optionController;
    std::shared_ptr<QXRangViewController> rangController;
    std::shared_ptr<QXDaysGraphViewController> m_daysGraph;
    bool m_scheduleHanded = false;

private:
    void openChoiceList(const std::string& title, std::vector<std::string> choices,
                        std::shared_ptr<std::vector<long>> chosen, bool multiple);
    void changeChannel(int row, int channel);
    void channelChanged(int row, int channel, const Loaded& loaded);
    void saveEnded(bool ok, const std::function<void()>& commit);
    int rowTypeAt(platform::ui::IndexPath indexPath) const;
};

}  // namespace talvo::app

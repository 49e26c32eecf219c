// The plan graph page: the week plan of one channel as a picture, with a
// channel row for a device of several channels (record mode), the day plan
// editor behind its edit button. In detection mode the owner hands the plan
// in and reads it back.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/InterForms.h"
#include "app/shell/MMViewController.h"
#include "app/shell/QXOptionViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXArmingViewController;
class QXDaysGraph;
class QXDevice;

class QXDaysGraphViewController : public MMViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public OptionViewControllerDelegate {
public:
    QXDaysGraphViewController();
    std::string className() const override { return "QXDaysGraphViewController"; }

    void setBFromGetConfig(bool on) { bFromGetConfig = on; }
    void setEmGraphType(int type) { emGraphType = type; }
    int m_nCurChannel() const { return m_curChannel; }
    void setM_nCurChannel(int channel) { m_curChannel = channel; }

    // Record mode: reads the plan of the current channel (any thread, before
    // the view is shown). A failure leaves "common_msg_get_cfg_failed" in the
    // message slot. Always true.
    bool GetConfig(const std::shared_ptr<QXDevice>& device);
    // True once the current channel's plan was read from the device.
    bool planLoaded() const { return m_loaded; }
    void SetDaysConfig(const InterTimeSheet& plan);
    InterTimeSheet DaysConfig() const { return m_pDaysConfig; }

    void editDayTime();
    void back();
    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 1; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 36; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // The name of a channel by its number; the number itself when the device
    // names no such channel.
    std::string channelName(int channel) const;
    // The channel names by the list rule: entry n names channel n.
    void rebuildNames();
    const std::vector<std::string>& channelNames() const { return chNameArray; }

    const std::shared_ptr<QXDaysGraph>& graph() const { return m_pGraph; }
    const std::shared_ptr<QXArmingViewController>& editor() const { return armingVctl; }
    const std::optional<std::string>& chNameStr() const { return m_chNameStr; }

    static constexpr int kChannelRowTag = 200;

private:
    void reloadChannelRow();
    void channelRead(int channel, bool ok, const InterTimeSheet& plan, const std::string& cause);
    // The note of a failed read in place of the graph, and no edit button.
    void showReadNote();

    std::shared_ptr<QXDevice> m_pDevice;
    std::atomic<int> m_curChannel{0};
    bool bFromGetConfig = false;
    int emGraphType = 0;
    InterTimeSheet m_pDaysConfig{};
    InterTimeSheet daysConfig{};
    std::atomic<bool> m_loaded{false};
    std::string m_failure;  // the note of a failed read
    std::shared_ptr<QXDaysGraph> m_pGraph;
    std::shared_ptr<platform::ui::TableView> m_channelTable;
    std::shared_ptr<QXArmingViewController> armingVctl;
    std::shared_ptr<QXOptionViewController> optionController;
    std::shared_ptr<std::vector<long>> m_optionIndexes;
    std::vector<std::string> chNameArray;
    std::optional<std::string> m_chNameStr;
};

}  // namespace talvo::app

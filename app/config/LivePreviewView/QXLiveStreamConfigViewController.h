// The live stream settings form laid over the live video: resolution,
// frame rate and bit rate of one stream of the selected window's channel,
// each picked from what the device allows, written back with the confirm
// button.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/DeviceManageView/QXDeviceStreamConfigCell.h"
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"
#include "app/shell/MMViewController.h"
#include "app/shell/QXOptionViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
class Button;
}

namespace talvo::app {

class QXLiveStreamConfigViewController : public MMViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public OptionViewControllerDelegate,
                                         public StreamConfigManagerDelegate {
public:
    QXLiveStreamConfigViewController();
    std::string className() const override { return "QXLiveStreamConfigViewController"; }

    // The stream edited: 0 main, any other value extra.
    int type = 0;
    std::shared_ptr<QXChannel> m_channel;

    // Loads everything the form shows (a worker thread, before the page is
    // shown); false when it cannot be shown.
    bool getConfig(const std::string& message = {});
    void save();
    void cancelSelect();
    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override;
    std::optional<std::string> fixWithStreamtype(int stream, int kind, const std::string& source) override;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 3; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    const std::vector<StreamConfigManager::TextList>& optionsAv() const { return m_options; }
    // The display text of a row's value (keys 3, 4, 7 of the stream's texts).
    std::string rowText(int row) const;
    StreamConfigManager* manager() const { return m_manager.get(); }
    // Numeric-aware text order: runs of digits compare by value.
    static bool numericLess(const std::string& a, const std::string& b);

private:
    void resetBitrateRangeExe();
    void keepCurrentBitrate();
    void reloadOnMain();
    int stream() const { return type == 0 ? 0 : 1; }
    StreamConfigManager::ConfigDict* m_tempDict() const;

    std::unique_ptr<StreamConfigManager> m_manager;
    std::vector<StreamConfigManager::TextList> m_options;
    std::vector<std::string> m_titleArray;
    std::atomic<int> m_currentType{0};
    std::optional<platform::ui::IndexPath> cellIndex;
    std::shared_ptr<platform::ui::TableView> m_tableView;
    std::shared_ptr<platform::ui::Button> m_confirm;
    std::shared_ptr<QXOptionViewController> optionController;
};

}  // namespace talvo::app

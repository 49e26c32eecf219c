// The app's own settings: PTZ step, snapshots per press, the span played
// around a push event and the fast-playback span, each picked from a fixed
// list on the option page and saved at once.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/MMTableViewController.h"
#include "app/shell/QXOptionViewController.h"

namespace talvo::app {

class QXConfigurationViewController : public MMTableViewController, public OptionViewControllerDelegate {
public:
    explicit QXConfigurationViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    std::string className() const override { return "QXConfigurationViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 4; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override;
    void pushBack();

    // What the row shows for the stored value (empty: nothing), and the
    // option index found for it (none: the row's index stays as it was).
    struct RowValue {
        std::string text;
        std::optional<int32_t> index;
    };
    RowValue rowValue(long row) const;

    static constexpr int kTitleLabelTag = 4096;

    std::vector<std::string> fieldLabels;
    std::vector<std::string> m_ptzStepArray;
    std::vector<std::string> m_snapShotModeArray;
    std::vector<std::string> m_pushTimeArray;
    std::vector<std::string> m_preplaybackTimeArray;
    int32_t m_curPtzStepSel = 0;
    int32_t m_curSnapShotModeSel = 0;
    int32_t m_curPushTimeSel = 0;
    int32_t m_curPreplaybackTimeSel = 0;
    std::shared_ptr<QXOptionViewController> optionController;
    std::optional<platform::ui::IndexPath> m_nCursel;

private:
    const std::vector<std::string>& optionsOf(long row) const;
    int32_t* currentIndexOf(long row);
};

}  // namespace talvo::app

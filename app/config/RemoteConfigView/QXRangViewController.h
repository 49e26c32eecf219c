// A one-row page on which the user picks a whole number between a minimum
// and a maximum with a slider; leaving it hands the value to its delegate.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMTableViewController.h"

namespace talvo::platform::ui {
class Label;
class Slider;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXRangViewController;

class QXRangViewControllerDelegate {
public:
    virtual ~QXRangViewControllerDelegate() = default;
    virtual void QXRangViewController_BackwithValue(QXRangViewController& page, int value) = 0;
};

class QXRangViewController : public MMTableViewController {
public:
    explicit QXRangViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    std::string className() const override { return "QXRangViewController"; }

    int nMinValue = 0;
    int nMaxVaulue = 0;
    int nCurValue = 0;
    // Plain values, not checked: the slider keeps the current value inside
    // its range when the row is built.
    void setNMinValue(int value) { nMinValue = value; }
    void setNMaxVaulue(int value) { nMaxVaulue = value; }
    void setNCurValue(int value) { nCurValue = value; }
    // Not held.
    void setDelegate(QXRangViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Adds 0.5 and cuts toward zero: halves round up for the ranges in use.
    static int rounded(double value) { return int(value + 0.5); }

    void cancel();
    void sliderChange(platform::ui::Slider& slider);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 1; }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 50; }
    std::optional<platform::ui::IndexPath> tableView_willSelectRowAtIndexPath(platform::ui::TableView&,
                                                                             platform::ui::IndexPath) override
    {
        return std::nullopt;
    }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;

    const std::shared_ptr<platform::ui::Slider>& rangSlider() const { return m_slider; }
    const std::shared_ptr<platform::ui::Label>& rangLabel() const { return m_label; }

private:
    QXRangViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<platform::ui::Slider> m_slider;
    std::shared_ptr<platform::ui::Label> m_label;
};

}  // namespace talvo::app

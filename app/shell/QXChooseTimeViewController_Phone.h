// A page with a date-and-time wheel that edits the caller's time value in
// place and reports each change; a tap outside the wheel asks the caller to
// close it. Portrait only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/MMViewController.h"
#include "components/player/PlatformCamera.h"
#include "platform/ui/Control.h"
#include "platform/ui/Picker.h"

namespace talvo::app {

class ChooseTimeViewControllerDelegate_Phone {
public:
    virtual ~ChooseTimeViewControllerDelegate_Phone() = default;
    // The caller removes the page.
    virtual void ChooseTimeBackgroundTap() = 0;
    virtual void didChooseTime() {}
    virtual void button_didChooseTimeFinished(platform::ui::Button&, Talvo::Mobile::TimeInfo&) {}
};

class QXChooseTimeViewController_Phone : public MMViewController {
public:
    std::string className() const override { return "QXChooseTimeViewController_Phone"; }

    // Keeps the value itself (not a copy) and shows it, seconds aside.
    void setDate(std::shared_ptr<Talvo::Mobile::TimeInfo> time);
    void setMinData(const Talvo::Mobile::TimeInfo& time);
    void setMaxData(const Talvo::Mobile::TimeInfo& time);
    void setButtonLabel(std::shared_ptr<platform::ui::Button> button) { delegateBtn = std::move(button); }
    // The wheel's value-changed action.
    void didValueChange();
    // The background's tap action.
    void BackTapped();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload();
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override;

    const std::shared_ptr<platform::ui::DatePicker>& startDate() const { return m_startDate; }
    void setStartDate(std::shared_ptr<platform::ui::DatePicker> picker) { m_startDate = std::move(picker); }
    const std::shared_ptr<Talvo::Mobile::TimeInfo>& starttime() const { return m_starttime; }
    void setStarttime(std::shared_ptr<Talvo::Mobile::TimeInfo> time) { m_starttime = std::move(time); }
    uint64_t nSecond() const { return m_nSecond; }
    // Not retained.
    ChooseTimeViewControllerDelegate_Phone* delegate() const { return m_delegate.get(); }
    void setDelegate(ChooseTimeViewControllerDelegate_Phone* delegate) { m_delegate = delegate; }

private:
    void showOnWheel();

    std::shared_ptr<platform::ui::DatePicker> m_startDate;
    std::shared_ptr<Talvo::Mobile::TimeInfo> m_starttime;
    std::shared_ptr<platform::ui::Button> delegateBtn;
    uint64_t m_nSecond = 0;
    platform::ui::WeakRef<ChooseTimeViewControllerDelegate_Phone> m_delegate;
};

}  // namespace talvo::app

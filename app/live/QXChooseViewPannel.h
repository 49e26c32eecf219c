// The channel chooser for a single pick inside a plain page, which a host
// page slides in and out itself; the host receives the choice.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "app/live/QXChooseViewController.h"

namespace talvo::app {

class QXChooseViewPannel : public MMViewController {
public:
    // The parent page receives the results when it adopts the chooser's
    // delegate; it is not retained (it keeps this panel).
    QXChooseViewPannel(std::shared_ptr<platform::ui::ViewController> parent, int listMode);
    std::string className() const override { return "QXChooseViewPannel"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    const std::shared_ptr<QXChooseViewController>& chooser() const { return m_chooser; }

private:
    std::weak_ptr<platform::ui::ViewController> m_parent;
    int m_listMode;
    std::shared_ptr<QXChooseViewController> m_chooser;
};

}  // namespace talvo::app

// The door-station mode's root page. Until that mode comes it shows its
// title and keeps the door events of the answered calls it is handed.
#pragma once

#include <vector>

#include "app/shell/MMViewController.h"
#include "platform/foundation/Value.h"

namespace talvo::app {

class DoorRootViewController : public MMViewController {
public:
    std::string className() const override { return "DoorRootViewController"; }
    void viewDidLoad() override;

    // The door event of an answered call.
    void processCalling(const platform::foundation::Value& event) { m_calls.push_back(event); }
    const std::vector<platform::foundation::Value>& calls() const { return m_calls; }

private:
    std::vector<platform::foundation::Value> m_calls;
};

}  // namespace talvo::app

// The motion detection page: enable, schedule, dejitter, sensitivity (0 to
// 100 for a device with detection windows, else 1 to 6), the region, the
// flash light and the linkage rows; saved as the device's "MotionDetect".
#pragma once

#include <functional>
#include <memory>

#include "app/config/RemoteConfigView/QXAlarmComplexConfigViewController.h"

namespace talvo::app {

class QXMotionDetectViewController : public QXAlarmComplexConfigViewController {
public:
    using QXAlarmComplexConfigViewController::QXAlarmComplexConfigViewController;
    std::string className() const override { return "QXMotionDetectViewController"; }

    // Opens the region editor for row 1006; set by the owner of the editor.
    void setRegionOpener(std::function<void(QXMotionDetectViewController&)> opener) { m_regionOpener = std::move(opener); }

protected:
    void appendSections() override;
    SaveJob SaveChannelConfig() override;
    const char* loadFailedLine() const override { return " get simple config failed!"; }
    void openRow(int type) override;

private:
    std::function<void(QXMotionDetectViewController&)> m_regionOpener;
};

}  // namespace talvo::app

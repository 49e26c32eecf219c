// The motion detection page: enable, schedule, dejitter, sensitivity (0 to
// 100 for a device with detection windows, else 1 to 6), the region, the
// flash light and the linkage rows; saved as the device's "MotionDetect".
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <memory>

#include "app/config/RemoteConfigView/QXAlarmComplexConfigViewController.h"

namespace talvo::app {

class QXRegionEditViewController;

class QXMotionDetectViewController : public QXAlarmComplexConfigViewController {
public:
    using QXAlarmComplexConfigViewController::QXAlarmComplexConfigViewController;
    std::string className() const override { return "QXMotionDetectViewController"; }

    // The region editor, made at the first opening of row 1006 and kept.
    const std::shared_ptr<QXRegionEditViewController>& regionEditController() const { return m_regionEditor; }

protected:
    void appendSections() override;
    SaveJob SaveChannelConfig() override;
    const char* loadFailedLine() const override { return " get simple config failed!"; }
    void openRow(int type) override;

private:
    std::shared_ptr<QXRegionEditViewController> m_regionEditor;
};

}  // namespace talvo::app

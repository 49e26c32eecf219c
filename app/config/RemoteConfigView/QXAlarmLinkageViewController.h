// The alarm input page: the input, enable, schedule, dejitter, sensor type,
// flash light and the linkage rows; saved as the device's "Alarm" of the
// input.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include "app/config/RemoteConfigView/QXAlarmComplexConfigViewController.h"

namespace talvo::app {

class QXAlarmLinkageViewController : public QXAlarmComplexConfigViewController {
public:
    using QXAlarmComplexConfigViewController::QXAlarmComplexConfigViewController;
    std::string className() const override { return "QXAlarmLinkageViewController"; }

protected:
    void appendSections() override;
    SaveJob SaveChannelConfig() override;
    const char* loadFailedLine() const override { return "get simple confile failed!"; }
};

}  // namespace talvo::app

// The alarm input page: the input, enable, schedule, dejitter, sensor type,
// flash light and the linkage rows; saved as the device's "Alarm" of the
// input.
#pragma once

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

// The video-blind page: enable, schedule and the linkage rows; saved as the
// device's "BlindDetect".
#pragma once

#include "app/config/RemoteConfigView/QXAlarmComplexConfigViewController.h"

namespace talvo::app {

class QXVideoBlindViewController : public QXAlarmComplexConfigViewController {
public:
    using QXAlarmComplexConfigViewController::QXAlarmComplexConfigViewController;
    std::string className() const override { return "QXVideoBlindViewController"; }

protected:
    void appendSections() override;
    SaveJob SaveChannelConfig() override;
    const char* loadFailedLine() const override { return "get simple config failed!"; }
};

}  // namespace talvo::app

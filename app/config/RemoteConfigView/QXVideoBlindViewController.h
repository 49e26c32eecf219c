// The video-blind page: enable, schedule and the linkage rows; saved as the
// device's "BlindDetect".
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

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

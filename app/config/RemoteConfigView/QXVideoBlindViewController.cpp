#include "app/config/RemoteConfigView/QXVideoBlindViewController.h"

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"
#include "app/shell/ShellSupport.h"

namespace talvo::app {

void QXVideoBlindViewController::appendSections()
{
    m_nodes.push_back({getACNode(kDetectTime, localized("remote_detect_time"))});
    appendLinkageSections(m_nodes, false);
}

QXAlarmComplexConfigViewController::SaveJob QXVideoBlindViewController::SaveChannelConfig()
{
    auto copy = std::make_shared<InterVideoBlindConfig>(m_blind);
    bool on = false;
    if (pendingSwitch(kEnable, on)) copy->blindEnable = on;
    applyBasePending(copy->base);
    // The channel of the last load, which is the current channel.
    copy->base.timeSheetConfig = scheduleToSave(copy->base.timeSheetConfig);
    setMultiChannel(copy->base);
    auto self = weakPage(*this);
    SaveJob job;
    job.write = [copy](int64_t handle) {
        return QXConfigDeviceEventInfo::setVideoBlindConfig(*copy, [](const std::string&) {}, handle);
    };
    job.commit = [self, copy] {
        if (auto page = self()) page->m_blind = *copy;
    };
    return job;
}

}  // namespace talvo::app

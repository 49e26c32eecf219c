#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"
#include "app/shell/ShellSupport.h"

namespace talvo::app {

void QXMotionDetectViewController::appendSections()
{
    m_nodes.push_back({getACNode(kDetectTime, localized("remote_detect_time")),
                       getACNode(kDejitter, localized("remote_dejitter")),
                       getACNode(kSensitivity, localized("remote_sensitivity")),
                       getACNode(kRegion, localized("remote_region"))});
    appendLinkageSections(m_nodes, true);
}

QXAlarmComplexConfigViewController::SaveJob QXMotionDetectViewController::SaveChannelConfig()
{
    auto copy = std::make_shared<InterMotionDetectConfig>(m_motion);
    bool on = false;
    int32_t value = 0;
    if (pendingSwitch(kEnable, on)) copy->motionDetectEnable = on;
    if (pendingInteger(kDejitter, value)) copy->dejitterSecond = value;
    if (pendingInteger(kSensitivity, value)) copy->base.sensilility = value;
    if (pendingSwitch(kFlashlight, on)) copy->flashlightEnable = on;
    if (pendingInteger(kFlashlightDelay, value)) copy->flashlightDelaySecond = value;
    applyBasePending(copy->base);
    copy->channelID = m_channel;
    copy->base.timeSheetConfig = scheduleToSave(copy->base.timeSheetConfig);
    setMultiChannel(copy->base);
    auto self = weakPage(*this);
    SaveJob job;
    job.write = [copy](int64_t handle) {
        return QXConfigDeviceEventInfo::setMotionDetectConfig(*copy, [](const std::string&) {}, handle);
    };
    job.commit = [self, copy] {
        if (auto page = self()) page->m_motion = *copy;
    };
    return job;
}

void QXMotionDetectViewController::openRow(int type)
{
    if (type == kRegion && m_regionOpener) m_regionOpener(*this);
}

}  // namespace talvo::app

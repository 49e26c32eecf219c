/*
 * Lays out the alarm input page's own rows and maps its pending edits onto one configuration
 * write. The save works on a copy of m_alarm, so the page keeps its loaded values until the job's
 * commit runs after a successful write. A field without a pending value is sent back as it was
 * loaded.
 */
#include "app/config/RemoteConfigView/QXAlarmLinkageViewController.h"

#include <variant>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/shell/ShellSupport.h"

namespace talvo::app {

void QXAlarmLinkageViewController::appendSections()
{
    m_nodes.push_back({getACNode(kDetectTime, localized("remote_detect_time")),
                       getACNode(kDejitter, localized("remote_dejitter")),
                       getACNode(kSensorType, localized("remote_sensor_type"))});
    appendLinkageSections(m_nodes, true);
}

QXAlarmComplexConfigViewController::SaveJob QXAlarmLinkageViewController::SaveChannelConfig()
{
    auto copy = std::make_shared<InterAlarmLinkConfig>(m_alarm);
    bool on = false;
    int32_t value = 0;
    if (pendingSwitch(kEnable, on)) copy->enable = on;
    if (pendingInteger(kDejitter, value)) copy->dejitterSecond = value;
    if (pendingSwitch(kFlashlight, on)) copy->flashlightEnable = on;
    if (pendingInteger(kFlashlightDelay, value)) copy->flashlightDelaySecond = value;
    if (auto it = m_pending.find(kSensorType); it != m_pending.end()) {
        const std::string* text = std::get_if<std::string>(&it->second);
        // The pending value is compared as display text, so it must come from the same localized
        // string: the "remote_sensor_type_nc" text stores 0, another text or a non-string value
        // stores 1.
        copy->sensorType = text && *text == localized("remote_sensor_type_nc") ? 0 : 1;
    }
    copy->channelID = m_channel;
    return linkageSaveJob(copy, &QXAlarmLinkageViewController::m_alarm,
                          [](const InterAlarmLinkConfig& config, int64_t handle) {
                              return QXConfigDeviceAlarmInfo::setAlarmLinkConfig(
                                  config, [](const std::string&) {}, handle);
                          });
}

}  // namespace talvo::app

/*
 * Supplies what sets video-blind detection apart on the shared alarm page: the sections of its
 * table, and the job that writes the edited form to the device.
 */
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
    // The pending switch goes into a copy, so m_blind keeps its values while the job is made. With
    // no pending switch, the copied blindEnable is what gets saved.
    auto copy = std::make_shared<InterVideoBlindConfig>(m_blind);
    bool on = false;
    if (pendingSwitch(kEnable, on)) copy->blindEnable = on;
    // The channel of the last load, which is the current channel.
    return linkageSaveJob(copy, &QXVideoBlindViewController::m_blind,
                          [](const InterVideoBlindConfig& config, int64_t handle) {
                              return QXConfigDeviceEventInfo::setVideoBlindConfig(
                                  config, [](const std::string&) {}, handle);
                          });
}

}  // namespace talvo::app

/*
 * Adds the motion rows ahead of the linkage rows, gathers the edits into a save job, and opens the
 * region editor. Edits reach the save by two paths: switches and numbers wait as pending values
 * until SaveChannelConfig reads them, while the region editor writes straight into m_motion. The
 * copy taken from m_motion at save time therefore already holds the edited region.
 */
#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"
#include "app/config/RemoteConfigView/QXRegionEditView.h"
#include "app/config/RemoteConfigView/QXRegionEditViewController.h"
#include "app/core/Models.h"
#include "platform/ui/Navigation.h"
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
    // Starting from a full copy keeps the loaded value of each field that has no pending edit, and
    // leaves m_motion itself unchanged here.
    auto copy = std::make_shared<InterMotionDetectConfig>(m_motion);
    bool on = false;
    int32_t value = 0;
    // on and value are reused from one read to the next, so each assignment must stay behind its
    // own test; otherwise a dejitter value could end up as the sensitivity.
    if (pendingSwitch(kEnable, on)) copy->motionDetectEnable = on;
    if (pendingInteger(kDejitter, value)) copy->dejitterSecond = value;
    if (pendingInteger(kSensitivity, value)) copy->base.sensilility = value;
    if (pendingSwitch(kFlashlight, on)) copy->flashlightEnable = on;
    if (pendingInteger(kFlashlightDelay, value)) copy->flashlightDelaySecond = value;
    copy->channelID = m_channel;
    return linkageSaveJob(copy, &QXMotionDetectViewController::m_motion,
                          [](const InterMotionDetectConfig& config, int64_t handle) {
                              return QXConfigDeviceEventInfo::setMotionDetectConfig(
                                  config, [](const std::string&) {}, handle);
                          });
}

void QXMotionDetectViewController::openRow(int type)
{
    if (type != kRegion) return;
    if (!m_regionEditor) {
        m_regionEditor = std::make_shared<QXRegionEditViewController>();
        for (const auto& row : m_nodes)
            for (const ACNode& node : row)
                if (node.type == kRegion) m_regionEditor->setTitle(node.title);
    }
    // With no device or no matching number the editor keeps the channel it had, null at first
    // opening, and startPreview then does nothing.
    if (m_pDevice)
        for (const auto& channel : m_pDevice->m_Channels)
            if (channel && channel->m_nChannel == m_channel) {
                m_regionEditor->m_pChannel = channel;
                break;
            }
    // The grid exists from the editor's constructor on, so it can be filled before the page is
    // pushed and its view loads.
    m_regionEditor->m_pRegionEditView()->SetRow(m_motion.motionRegionRow, m_motion.motionRegionCol);
    // The editor writes the page's own region when its Save is pressed; the
    // next Save of this page sends it.
    m_regionEditor->SetRegion(m_motion.checkRegionArea);
    if (auto* navigation = navigationController()) navigation->pushViewController(m_regionEditor, true);
}

}  // namespace talvo::app

/*
 * Builds the queue keys of the direct and Kaveo cameras from their ids and numbers; cameras with
 * equal text share a key.
 */
#include "components/player/Camera.h"

namespace Talvo {
namespace Mobile {

// The stream type is left out: cameras of one channel differing only in it get the same key.
std::string CDirectRTCamera::getIdentify() const
{
    return "deviceId" + m_loginInfo.strDeviceID + "channel:" + std::to_string(m_channel);
}

std::string CDirectPBCamera::getIdentify() const
{
    return "deviceId" + m_loginInfo.strDeviceID + "channel:" + std::to_string(m_channel) +
           "beginTime:" + std::to_string(m_startTime) + "endTime" + std::to_string(m_endTime);
}

std::string CKaveoRTCamera::getIdentify() const
{
    return "cameraID : " + m_cameraId + " streamType:" + std::to_string(m_streamType);
}

std::string CKaveoPBCamera::getIdentify() const
{
    return "cameraID : " + m_cameraId + " streamType:" + std::to_string(m_streamType) +
           " beginTime:" + std::to_string(m_beginTime) + " endTime: " + std::to_string(m_endTime);
}

}  // namespace Mobile
}  // namespace Talvo

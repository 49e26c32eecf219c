/*
 * Ties a device login to the life of a C++ object, and copies alarm settings between the device
 * SDK's structures and the screen forms. getDeviceHandle builds a DeviceHandleHold, which blocks
 * the calling thread during the login and ends up with either a handle and a device id or an error
 * text. The holder can be moved but not copied, so one login reference is given back at most once,
 * through release(). The copying functions keep no state and work on structures their caller owns.
 */
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"

#include <cstring>
#include <utility>

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "p2p/namesolution/DeviceHandle.h"

namespace talvo::app {

DeviceHandleHold::DeviceHandleHold(const MMDevice& device, int waitMs)
{
    // An entry the device refused for its credentials is not tried again
    // by the pages (each wrong attempt counts toward locking the user):
    // until it changes or is asked to log in again, the kept reason.
    if (auto kept = MMPublicFun::keptRefusal(device)) {
        m_error = MMPublicFun::keptRefusalText(*kept);
        m_login.errorCode = *kept;
        return;
    }
    TagLoginDeviceInfo info = MMPublicFun::getLoginDevice(device);
    // The handle and the error code are read from the return value just below, so the login has to
    // finish within the call.
    info.useThread = false;
    std::string server;
    LoginHandle login = GetDeviceHandle(info, server, Talvo::Mobile::ResolveBudget::fromNow(waitMs));
    // Reported ahead of the branch so that both outcomes are noted; a success goes in as code 0.
    MMPublicFun::noteLoginOutcome(device, login.handle != 0 ? 0 : login.errorCode);
    if (login.handle != 0) {
        m_login = login;
        // The id is copied into the holder because release() needs it long after the request is
        // gone.
        m_deviceId = info.strDeviceID;
        m_login.deviceId = nullptr;  // the request's text does not outlive the call
        return;
    }
    m_error = MMPublicFun::getErrDescription(login.errorCode);
    // A failed login keeps its error code and nothing else, so login() shows no device counts from
    // the attempt.
    m_login = LoginHandle{};
    m_login.errorCode = login.errorCode;
}

DeviceHandleHold::~DeviceHandleHold() { release(); }

DeviceHandleHold::DeviceHandleHold(DeviceHandleHold&& other) noexcept
    : m_login(other.m_login), m_deviceId(std::move(other.m_deviceId)), m_error(std::move(other.m_error))
{
    // The handle was copied, so the source must be emptied; otherwise both destructors would give
    // back the same login.
    other.m_login = LoginHandle{};
    other.m_deviceId.clear();
}

DeviceHandleHold& DeviceHandleHold::operator=(DeviceHandleHold&& other) noexcept
{
    if (this != &other) {
        // The login held so far goes back first, or its id would be overwritten and the reference
        // never returned. The self test above keeps an object from releasing its own login here.
        release();
        m_login = other.m_login;
        m_deviceId = std::move(other.m_deviceId);
        m_error = std::move(other.m_error);
        other.m_login = LoginHandle{};
        other.m_deviceId.clear();
    }
    return *this;
}

void DeviceHandleHold::release()
{
    // A second call does nothing, since the first clears both values tested here. Only the handle
    // is zeroed in m_login: the counts and error code stay readable.
    if (m_login.handle != 0 && !m_deviceId.empty()) CLoginManager::instance()->release(m_deviceId.c_str());
    m_login.handle = 0;
    m_deviceId.clear();
}

namespace {

void copySection(const tagCFG_TIME_SECTION& s, InterTimeSection& i)
{
    i.mask = static_cast<int32_t>(s.dwRecordMask);
    i.startHour = s.nBeginHour;
    i.startMinute = s.nBeginMin;
    i.startSecond = s.nBeginSec;
    i.endHour = s.nEndHour;
    i.endMinute = s.nEndMin;
    i.endSecond = s.nEndSec;
}

void copySection(const InterTimeSection& i, tagCFG_TIME_SECTION& s)
{
    s.dwRecordMask = static_cast<uint32_t>(i.mask);
    s.nBeginHour = i.startHour;
    s.nBeginMin = i.startMinute;
    s.nBeginSec = i.startSecond;
    s.nEndHour = i.endHour;
    s.nEndMin = i.endMinute;
    s.nEndSec = i.endSecond;
}

}  // namespace

void QXRemoteConfigHelper::sdk2InterTime(const tagCFG_TIME_SECTION (&sdk)[7][6], InterTimeSheet& inter)
{
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 6; ++s) copySection(sdk[d][s], inter.timeSheet[d][s]);
}

void QXRemoteConfigHelper::interTime2SDKTime(const InterTimeSheet& inter, tagCFG_TIME_SECTION (&sdk)[7][6])
{
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 6; ++s) copySection(inter.timeSheet[d][s], sdk[d][s]);
}

void QXRemoteConfigHelper::sdk2InterBaseConfig(const tagCFG_ALARM_MSG_HANDLE& handler, InterBaseConfig& inter,
                                               int32_t senseValue)
{
    inter.sensilility = senseValue;
    inter.recordEnable = handler.bRecordEnable != 0;
    inter.recordDelaySecond = handler.nRecordLatch;
    inter.alarmOutEnable = handler.bAlarmOutEnable != 0;
    inter.alarmOutDelaySecond = handler.nAlarmOutLatch;
    inter.snapShotEnable = handler.bSnapshotEnable != 0;
}

bool QXRemoteConfigHelper::sdk2MultiChannelMask(const tagCFG_ALARM_MSG_HANDLE& handler, InterBaseConfig& inter)
{
    // The byte count comes from the destination in both directions, so the source array must be at
    // least as long.
    std::memcpy(inter.recordSelectMask, handler.dwRecordChannels, sizeof inter.recordSelectMask);
    std::memcpy(inter.alarmOutSelectMask, handler.dwAlarmOutChannels, sizeof inter.alarmOutSelectMask);
    return true;
}

bool QXRemoteConfigHelper::inter2SDKMultiChannelMask(const InterBaseConfig& inter, tagCFG_ALARM_MSG_HANDLE& handler)
{
    std::memcpy(handler.dwRecordChannels, inter.recordSelectMask, sizeof handler.dwRecordChannels);
    std::memcpy(handler.dwAlarmOutChannels, inter.alarmOutSelectMask, sizeof handler.dwAlarmOutChannels);
    return true;
}

DeviceHandleHold QXRemoteConfigHelper::getDeviceHandle(const MMDevice& device)
{
    // A failed hold is returned as well, so the caller has to test it before using the handle.
    DeviceHandleHold hold(device, kLoginWaitMs);
    if (!hold) configLog("Get device login handle failed, error: %s", hold.error().c_str());
    return hold;
}

}  // namespace talvo::app

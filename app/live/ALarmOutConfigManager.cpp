#include "app/live/ALarmOutConfigManager.h"

#include <algorithm>

#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/QXPubfun.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace talvo::app {

namespace {

constexpr int32_t kAlarmQueryWaitMs = 5000;
constexpr int32_t kAlarmEntrySize = static_cast<int32_t>(sizeof(QX_ALARM_CONTROL));

}  // namespace

ALarmOutConfigManager::ALarmOutConfigManager(std::shared_ptr<QXDevice> device) : m_device(std::move(device)) {}

int ALarmOutConfigManager::alarmCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return _alarmCount;
}

std::vector<QX_ALARM_CONTROL> ALarmOutConfigManager::alarmStates() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {alarmState, alarmState + _alarmCount};
}

bool ALarmOutConfigManager::queryOutputs(int64_t login, void* buffer, int32_t length, int32_t* count, int32_t waitMs)
{
    return CLIENT_QueryIOControlState(login, QX_ALARMOUTPUT, buffer, length, count, waitMs) != 0;
}

bool ALarmOutConfigManager::controlOutputs(int64_t login, void* buffer, int32_t length)
{
    return CLIENT_IOControl(login, QX_ALARMOUTPUT, buffer, length) != 0;
}

bool ALarmOutConfigManager::countOutputs(int64_t login, std::string& error)
{
    int32_t count = 0;
    if (!queryOutputs(login, nullptr, 0, &count, kAlarmQueryWaitMs)) {
        error = QXPubfun::DPLocalizedString("alarm_get_alarm_failed");
        return false;
    }
    if (count <= 0 || count > kMaxOutputs) {
        error = QXPubfun::DPLocalizedString("remote_no_alarm_out");
        return false;
    }
    auto& list = m_device->m_arrayAlarmout;
    if (list.size() == static_cast<std::size_t>(count)) return true;
    // Another count: new outputs with default names (stored names go).
    const std::string prefix = QXPubfun::DPLocalizedString("fun_alarm_out");
    std::vector<std::shared_ptr<QXAlarmout>> outputs;
    for (int i = 0; i < count; ++i) {
        auto out = std::make_shared<QXAlarmout>();
        out->m_nChannel = i;
        out->m_pDevice = m_device;
        out->m_szName = prefix + std::to_string(i + 1);
        outputs.push_back(std::move(out));
    }
    list = std::move(outputs);
    return true;
}

bool ALarmOutConfigManager::readStates(int64_t login, std::string& error, int& read)
{
    // Room for every entry the record has, whatever count the device
    // reports now; only the entries it reported are taken.
    QX_ALARM_CONTROL entries[kMaxOutputs] = {};
    int32_t reported = 0;
    if (!queryOutputs(login, entries, kMaxOutputs * kAlarmEntrySize, &reported, kAlarmQueryWaitMs)) {
        error = QXPubfun::DPLocalizedString("alarm_get_alarm_failed");
        return false;
    }
    read = std::clamp<int32_t>(reported, 0, kMaxOutputs);
    auto& list = m_device->m_arrayAlarmout;
    if (static_cast<std::size_t>(read) != list.size()) return true;  // the count changed meanwhile
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < read; ++i) {
        alarmState[i].wIndex = static_cast<uint16_t>(i);
        // As the device gave it: a switch of another output sends it back
        // unchanged.
        alarmState[i].wState = entries[i].wState;
        if (list[static_cast<std::size_t>(i)]) list[static_cast<std::size_t>(i)]->m_nState = alarmState[i].wState;
    }
    _alarmCount = read;
    return true;
}

bool ALarmOutConfigManager::supportAlarmoutQuery(std::string& error)
{
    error.clear();
    bool ok = false;
    if (!m_device) return false;
    MMPublicFun::getDeviceLoginHandle(
        *m_device, true,
        [&](LoginHandle* handle) {
            if (handle) ok = countOutputs(handle->handle, error);
        },
        nullptr);
    return ok;
}

bool ALarmOutConfigManager::getAlarmoutConfigWithAlarmOutputMode(std::string& error)
{
    error.clear();
    bool ok = false;
    if (!m_device) return false;
    MMPublicFun::getDeviceLoginHandle(
        *m_device, true,
        [&](LoginHandle* handle) {
            if (!handle) return;
            // A count that differs from the list is counted once more
            // (which rebuilds the list) before the states are read again:
            // taken as it came, a shrunk count left switches that reached
            // no output while reporting success, and a grown one sent
            // outputs never read as off.
            for (int attempt = 0; attempt < 2; ++attempt) {
                int read = 0;
                if (!readStates(handle->handle, error, read)) return;
                if (static_cast<std::size_t>(read) == m_device->m_arrayAlarmout.size()) {
                    ok = true;
                    return;
                }
                if (attempt == 0 && !countOutputs(handle->handle, error)) return;
            }
            error = QXPubfun::DPLocalizedString("alarm_get_alarm_failed");
        },
        nullptr);
    return ok;
}

bool ALarmOutConfigManager::resetWithinAlarmOutputMode_withIndex(bool on, int64_t index)
{
    bool ok = false;
    if (!m_device) return false;
    MMPublicFun::getDeviceLoginHandle(
        *m_device, true,
        [&](LoginHandle* handle) {
            if (!handle) return;
            QX_ALARM_CONTROL entries[kMaxOutputs] = {};
            int count = 0;
            uint16_t before = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (index < 0 || index >= _alarmCount) return;
                before = alarmState[index].wState;
                alarmState[index].wState = on ? 1 : 0;
                count = _alarmCount;
                std::copy(alarmState, alarmState + count, entries);
            }
            // Only the entries read are sent.
            ok = controlOutputs(handle->handle, entries, count * kAlarmEntrySize);
            if (!ok) {
                // The device keeps the old state; so does the record.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (index < _alarmCount) alarmState[index].wState = before;
            }
        },
        nullptr);
    return ok;
}

}  // namespace talvo::app

// The device-side work on one device's alarm outputs: how many it has, their
// states, and switching one of them, through the network SDK's IO query and
// control. Every call blocks its thread for the login and the device's
// answer; the device's output list is rebuilt when the count changes.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_config.h"

namespace talvo::app {

class QXDevice;

class ALarmOutConfigManager {
public:
    // The most outputs the state record has room for.
    static constexpr int kMaxOutputs = 32;

    explicit ALarmOutConfigManager(std::shared_ptr<QXDevice> device);
    virtual ~ALarmOutConfigManager() = default;
    ALarmOutConfigManager(const ALarmOutConfigManager&) = delete;
    ALarmOutConfigManager& operator=(const ALarmOutConfigManager&) = delete;

    const std::shared_ptr<QXDevice>& pDevice() const { return m_device; }

    // The output count; a count of 1 to 32 rebuilds the device's list with
    // default names unless it already holds that many. False with the error
    // text (empty when no login could be had).
    bool supportAlarmoutQuery(std::string& error);
    // The outputs' states into the device's list. A device whose count has
    // changed since the count query is counted again and its list rebuilt
    // (once); the states are taken only for outputs the list holds.
    bool getAlarmoutConfigWithAlarmOutputMode(std::string& error);
    // Switches output `index` on or off: every output read is sent with its
    // state, this one changed. False when the index is not an output read
    // or the device refused.
    bool resetWithinAlarmOutputMode_withIndex(bool on, int64_t index);

    // The number of outputs read last and the state entries sent.
    int alarmCount() const;
    std::vector<QX_ALARM_CONTROL> alarmStates() const;

protected:
    // The SDK's state query and control, with the login handle (tests put
    // a device's own answer in between).
    virtual bool queryOutputs(int64_t login, void* buffer, int32_t length, int32_t* count, int32_t waitMs);
    virtual bool controlOutputs(int64_t login, void* buffer, int32_t length);

private:
    bool readStates(int64_t login, std::string& error, int& read);
    bool countOutputs(int64_t login, std::string& error);

    std::shared_ptr<QXDevice> m_device;
    mutable std::mutex m_mutex;  // the count and the state record
    int _alarmCount = 0;
    QX_ALARM_CONTROL alarmState[kMaxOutputs] = {};
};

}  // namespace talvo::app

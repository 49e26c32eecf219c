// The device's firmware upgrader, made for one call: its state and the start
// of an upgrade the device holds, each on an "upgrader" object made for it
// and destroyed whenever it was made. Waits of 0 or less are the SDK's
// request wait. Results: 0 or a negative code (0x90090004 when the factory
// made no object; -1 when the device does not list "upgrader.start").
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
struct tagQXDEV_UPGRADE_STATE_INFO;

class CDevUpgrade {
public:
    explicit CDevUpgrade(CManager* manager) : m_pManager(manager) {}
    virtual ~CDevUpgrade() = default;

    int devUpgradeInstance(afk_device_s* device, unsigned& objectId, int waitMs);
    int devUpgradeDestroy(afk_device_s* device, unsigned objectId, int waitMs);
    int GetUpgradeState(afk_device_s* device, tagQXDEV_UPGRADE_STATE_INFO* state, int waitMs);
    int StartUpgrade(afk_device_s* device, int waitMs);

private:
    CManager* m_pManager;
};

// Device control's parking controllers: the LED display (417), IC cards
// imported (418) and synchronised (419) and the free spaces shown (422), each
// on a scoped "ParkingControl" object.
#include <cstring>
#include <memory>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqParkingControl.h"

namespace {

// Sends parking-controller commands through one template that checks the caller's record, converts
// it into a zeroed full-size copy and runs the action on an object made for the call.
// ParkingControl only pairs each command with its record and request types.
int parkingCode(uint32_t c) { return static_cast<int>(c); }

// The caller's record copied into a full one (`prepare` presets inner
// sizes), the action filled from the copy on a fresh parking-controller
// object.
template <typename Record, typename Request>
int parkingAction(afk_device_s* device, const void* param, int waitMs, void (*prepare)(Record&) = nullptr)
{
    if (device == nullptr) return parkingCode(NET_INVALID_HANDLE);
    if (param == nullptr) return parkingCode(NET_ILLEGAL_PARAM);
    uint32_t size = 0;
    std::memcpy(&size, param, sizeof size);
    // A zero size has its own code here, apart from the one for a null record.
    if (size == 0) return parkingCode(NET_ERROR_INVALID_DWSIZE);
    // The copy is on the heap because a record can be big: the card import one embeds a whole
    // array of cards.
    auto copy = std::make_unique<Record>();
    std::memset(copy.get(), 0, sizeof(Record));
    copy->dwSize = sizeof(Record);
    // Must run after the memset, which would wipe the inner sizes, and before the conversion,
    // which needs them.
    if (prepare != nullptr) prepare(*copy);
    Request::InterfaceParamConvert(static_cast<const Record*>(param), copy.get());
    Request action;
    CReqParkingControlInstance instance;
    CReqParkingControlDestroy destroy;
    return qxcore::CallSequenceB(
        device, instance, destroy, action, [&](const tagReqPublicParam& p) { action.SetRequestInfo(p, *copy); },
        waitMs, nullptr);
}

// Gives each card in the array its size; after the memset they are all 0.
void presetCards(tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM& cards)
{
    for (tagNET_ECK_IC_CARD& c : cards.stuCards) c.dwSize = sizeof c;
}

}  // namespace

// The record type named in each case must be the one the caller passes for that command, since
// param is cast to it unchecked by type.
int CDevControl::ParkingControl(afk_device_s* device, int type, const void* param, int waitMs)
{
    switch (type) {
    case NET_CTRL_ECK_LED_SET:
        return parkingAction<tagNET_CTRL_ECK_LED_SET_PARAM, CReqParkingControlSetLED>(device, param, waitMs);
    case NET_CTRL_ECK_IC_CARD_IMPORT:
        return parkingAction<tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM, CReqParkingControlImportICCard>(device, param,
                                                                                                  waitMs, presetCards);
    case NET_CTRL_ECK_SYNC_IC_CARD:
        return parkingAction<tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM, CReqParkingControlSyncICCard>(device, param, waitMs);
    case NET_CTRL_ECK_SET_PARK_INFO:
        return parkingAction<tagNET_CTRL_ECK_SET_PARK_INFO_PARAM, CReqParkingControlSetParkInfo>(device, param,
                                                                                                 waitMs);
    default: return parkingCode(NET_ILLEGAL_PARAM);
    }
}

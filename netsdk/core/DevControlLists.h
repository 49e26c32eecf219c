// Device control's subscriptions: one registry per kind, each a list of
// record pointers under its own recursive mutex (never two held at once), and
// the call-state subscription record whose address is the caller's attach
// handle.
//
// A record is freed only after its channel is closed: closing the channel
// ends its callbacks, so no notification runs on a record being freed.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <algorithm>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/include/qxnetsdk_vtp.h"

// One call-state subscription: the attach's answer decides it, every later
// message is a notification for the caller's callback.
class CVTPCallStateAttachInfo : public qxcore::CAsynCallInfo {
public:
    CVTPCallStateAttachInfo(afk_device_s* device, uint32_t objectId) : CAsynCallInfo(device, objectId) {}
    // Closes the channel before anything of the record goes.
    ~CVTPCallStateAttachInfo() override;
    bool OnAttachRespond(const char* text, int length) override;
    void OnNotifyRespond(const char* text, int length) override;

    fVTPCallStateCallBack cbCallState = nullptr;
    LLONG dwUser = 0;
};

// A subscription of the kinds this system does not make yet (they come with
// their requests): its device, kept channel and the remote object it lives
// on (the one its ending requests name).
struct CSubscriptionRecord {
    virtual ~CSubscriptionRecord()
    {
        if (channel != nullptr) channel->close(channel);
    }
    afk_device_s* device = nullptr;
    afk_channel_s* channel = nullptr;
    uint32_t objectId = 0;
    // The subscriber's procedure of an attach that names one (PTZ view range
    // and status, bus state): its detach names it again.
    const void* attachCallback = nullptr;
};

// A POS trade-data subscription: its login handle is the record's device.
class CPosTradeAttachInfo : public CSubscriptionRecord {
public:
    ~CPosTradeAttachInfo() override = default;
};

template <typename Record>
class CSubscriptionRegistry {
public:
    void Add(Record* record)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_list.push_back(record);
    }
    // Runs `end` on the record whose address is `handle` and unlinks it, under
    // the registry's lock; false when there is none.
    template <typename End>
    bool EndOne(LLONG handle, End end)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = std::find_if(m_list.begin(), m_list.end(),
                               [handle](Record* r) { return reinterpret_cast<LLONG>(r) == handle; });
        if (handle == 0 || it == m_list.end()) return false;
        Record* r = *it;
        m_list.erase(it);
        end(r);
        return true;
    }
    // Ends every record for which `pick` holds, under the registry's lock.
    template <typename Pick, typename End>
    void EndIf(Pick pick, End end)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (auto it = m_list.begin(); it != m_list.end();) {
            if (!pick(*it)) {
                ++it;
                continue;
            }
            Record* r = *it;
            it = m_list.erase(it);
            end(r);
        }
    }
    std::size_t Size() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_list.size();
    }

private:
    mutable std::recursive_mutex m_mutex;
    std::list<Record*> m_list;
};

// The thirteen lists of device control, in their order.
struct CDevControlLists {
    enum Kind : int {
        kKeptChannel,
        kKeptJson,    // kept JSON communication
        kBurnUpload,  // burned-file upload
        kBurnState,   // burner state
        kCameraState,
        kPtzViewRange,
        kPtzStatus,
        kCanData,
        kBusState,
        kNotifyChannel,  // kept notification channel
        kCommPortData,
        kCallState,  // its own list below
        kPosTrade,   // POS trade data
        kKinds
    };
    CSubscriptionRegistry<CSubscriptionRecord> other[kKinds];  // every kind but kCallState
    CSubscriptionRegistry<CVTPCallStateAttachInfo> callState;
};
static_assert(CDevControlLists::kCallState == 11 && CDevControlLists::kKinds == 13, "device control's lists");

// The requests of a recorder's storage devices ("devStorage", one device
// chosen by its name: its object, eject, load, partition format and hot
// spare) and of its burner trays ("DevBurner" by name: its object, tray
// close and eject, the end of a file upload to it and of a subscription to
// its burn state; "BurnerManager": its object and the safe eject). The
// caller writes session, request id and object id into each request itself.
#pragma once

#include <vector>

#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_storage.h"
#include "netsdk/requests/DomainRows.h"
#include "netsdk/requests/ParamConvert.h"

namespace domain::storage {
extern const Row kInstance;
extern const Row kDestroy;
extern const Row kEject;
extern const Row kLoad;
extern const Row kFormat;
extern const Row kHotSpare;
extern const Row kBurnerInstance;
extern const Row kBurnerDestroy;
extern const Row kBurnerStop;
extern const Row kBurnerDetach;
extern const Row kBurnerManagerInstance;
extern const Row kBurnerManagerDestroy;
extern const Row kBurnerClose;
extern const Row kBurnerEject;
extern const Row kBurnerSafeEject;
extern const Row kBurnerIsEjected;
extern const Row kBurnerDeviceList;
extern const Row kSessionManagerInstance;
extern const Row kSessionManagerDestroy;
extern const Row kSessionNum;
extern const Row kSessionManagerDetachCase;
extern const Row kSessionDestroy;
extern const Row kSessionDetach;
extern const Row kSessionFileUploadStop;
extern const Row kStorageMgrDestroy;
extern const Row kStorageMgrDetachFileState;
// The fields of one drive of the burner list (five).
const Field* DriveFields();
extern const Row kBurnerDataCheck;

// What the tray-state and data-check replies hold ("params"): read into these
// records first, the caller's structure is written only from a whole reply.
struct BurnerTray {
    int32_t isEjected;
};
struct SessionNum {
    int32_t num;
};
struct BurnerCheck {
    char state[128];
    int32_t percent;
};
}  // namespace domain::storage

// A request on a named object: the name is the caller's and must outlive
// the request.
class CReqNamedInstance : public CDomainRequest {
public:
    CReqNamedInstance(const domain::Row& row, const char* name) : CDomainRequest(row, &m_name), m_name(name) {}

protected:
    const char* m_name;
};

// Without a name the request writes no text: the call fails before anything
// is sent.
class CReqStorageDevInstance : public CReqNamedInstance {
public:
    explicit CReqStorageDevInstance(const char* name) : CReqNamedInstance(domain::storage::kInstance, name) {}
    bool OnSerialize(NetSDK::Json::Value& root) override
    {
        return m_name != nullptr && CReqNamedInstance::OnSerialize(root);
    }
};

class CReqStorageDevDestroy : public CDomainRequest {
public:
    CReqStorageDevDestroy() : CDomainRequest(domain::storage::kDestroy, nullptr) {}
};

class CReqStorageDevEject : public CDomainRequest {
public:
    CReqStorageDevEject() : CDomainRequest(domain::storage::kEject, nullptr) {}
    static void InterfaceParamConvert(const tagQX_EJECT_STORAGE_DEVICE* src, tagQX_EJECT_STORAGE_DEVICE* dst);
};

class CReqStorageDevLoad : public CDomainRequest {
public:
    CReqStorageDevLoad() : CDomainRequest(domain::storage::kLoad, nullptr) {}
    static void InterfaceParamConvert(const tagQX_LOAD_STORAGE_DEVICE* src, tagQX_LOAD_STORAGE_DEVICE* dst);
};

class CReqStorageDevFormatPatition : public CReqNamedInstance {
public:
    explicit CReqStorageDevFormatPatition(const char* partition) : CReqNamedInstance(domain::storage::kFormat, partition)
    {
    }
    static void InterfaceParamConvert(const tagQX_FORMAT_PATITION* src, tagQX_FORMAT_PATITION* dst);
};

// Holds its own copy of the order.
class CReqStorageDevSetHotSpare : public CDomainRequest {
public:
    explicit CReqStorageDevSetHotSpare(const _CTRL_SPARE_DISK_INFO& info)
        : CDomainRequest(domain::storage::kHotSpare, &m_info), m_info(info)
    {
    }
    const _CTRL_SPARE_DISK_INFO& info() const { return m_info; }

private:
    _CTRL_SPARE_DISK_INFO m_info;
};

class CReqDevBurnerinstance : public CReqNamedInstance {
public:
    explicit CReqDevBurnerinstance(const char* name) : CReqNamedInstance(domain::storage::kBurnerInstance, name) {}
};

class CReqDevBurnerdestroy : public CDomainRequest {
public:
    CReqDevBurnerdestroy() : CDomainRequest(domain::storage::kBurnerDestroy, nullptr) {}
};

// The end of a file upload to the drive ("DevBurner.fileUploadStop") and of
// a subscription to its burn state ("DevBurner.detach"); "params" null,
// "result" true.
class CReqDevBurnerStop : public CDomainRequest {
public:
    CReqDevBurnerStop() : CDomainRequest(domain::storage::kBurnerStop, nullptr) {}
};

class CReqDevBurnerDetach : public CDomainRequest {
public:
    CReqDevBurnerDetach() : CDomainRequest(domain::storage::kBurnerDetach, nullptr) {}
};

class CReqBurnerManagerInstance : public CDomainRequest {
public:
    CReqBurnerManagerInstance() : CDomainRequest(domain::storage::kBurnerManagerInstance, nullptr) {}
};

class CReqBurnerManagerDestroy : public CDomainRequest {
public:
    CReqBurnerManagerDestroy() : CDomainRequest(domain::storage::kBurnerManagerDestroy, nullptr) {}
};

// The tray state ("DevBurner.isEjected") and the data check's progress
// ("DevBurner.getDataCheck"); "result" must be true.
// Each has the versioned copy of the caller's structure (name pointer,
// then the answer's members, each only as far as both sizes reach; the
// state text cut to 127 bytes).
class CReqDevBurnerIsEjected : public CDomainRequest {
public:
    CReqDevBurnerIsEjected() : CDomainRequest(domain::storage::kBurnerIsEjected, &m_tray) {}
    // "isEjected" by the boolean read (a non-zero number, a non-empty text).
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    static void InterfaceParamConvert(const tagNET_DEVSTATE_BURNERDOOR* src, tagNET_DEVSTATE_BURNERDOOR* dst);
    domain::storage::BurnerTray m_tray{};
};

// A "result" false still fills the state and the percentage (m_filled) and
// gives 0x80000015; a missing "result" fills nothing and fails.
class CReqDevBurnerGetDataCheck : public CDomainRequest {
public:
    CReqDevBurnerGetDataCheck() : CDomainRequest(domain::storage::kBurnerDataCheck, &m_check) {}
    int Deserialize(const char* text, int length) override;
    static void InterfaceParamConvert(const tagNET_DEVSTATE_DATA_CHECK* src, tagNET_DEVSTATE_DATA_CHECK* dst);
    domain::storage::BurnerCheck m_check{};
    bool m_filled = false;
};

// The tray commands: "DevBurner.close", "DevBurner.eject" or
// "BurnerManager.safeEject" (one of the three rows).
class CReqDevBurnerControlDoor : public CDomainRequest {
public:
    explicit CReqDevBurnerControlDoor(const domain::Row& row) : CDomainRequest(row, nullptr) {}
    static void InterfaceParamConvert(const tagNET_CTRL_BURNERDOOR* src, tagNET_CTRL_BURNERDOOR* dst);
};

// "params"."list": the burner drives in the device's order, null elements
// skipped; "type" ("QXFS", "DISK", "CDRW") and "bus" ("USB", "1394", "IDE",
// "SATA", "ESATA") compared exactly, anything else 0. A reply without a true
// "result" leaves the list.
class CReqBurnerManagerGetDeviceList : public CDomainRequest {
public:
    CReqBurnerManagerGetDeviceList() : CDomainRequest(domain::storage::kBurnerDeviceList, nullptr) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // The first 32 drives into `out` (the rest of it left as it was); 1.
    int GetDeviceList(_QX_BURNING_DEVINFO& out) const;

    std::vector<QX_BURNING_DEV> m_devices;
};

class CReqBurnSessionManagerInstance : public CDomainRequest {
public:
    CReqBurnSessionManagerInstance() : CDomainRequest(domain::storage::kSessionManagerInstance, nullptr) {}
};

class CReqBurnSessionManagerDestroy : public CDomainRequest {
public:
    CReqBurnSessionManagerDestroy() : CDomainRequest(domain::storage::kSessionManagerDestroy, nullptr) {}
};

// "params"."num" (0 when missing); "result" must be true.
class CReqBurnSessionManagerGetSessionNum : public CDomainRequest {
public:
    CReqBurnSessionManagerGetSessionNum() : CDomainRequest(domain::storage::kSessionNum, &m_num) {}
    domain::storage::SessionNum m_num{};
};

// The burn cases a session manager reports, also read by the record set's
// "BurnInfoRecord" kind. It sends nothing.
class CReqBurnSessionManagerNotifyCase {
public:
    // One case record into `info`: 0 for a null record (`info` untouched);
    // else `info` is zeroed, its dwSize set and the record's members read
    // (texts cut to fit, at most 32 police and 32 suspect names); 1.
    static int ParseCaseInfo(const NetSDK::Json::Value& record, tagNET_BURN_CASE_INFO& info);
};

// Ending a burn session's activities: the session object itself, the
// subscription to its state, an upload to it, and a subscription to burn
// cases on a session manager.
class CReqBurnSessionManagerDetachCase : public CDomainRequest {
public:
    CReqBurnSessionManagerDetachCase() : CDomainRequest(domain::storage::kSessionManagerDetachCase, nullptr) {}
};
class CReqBurnSessionDestroy : public CDomainRequest {
public:
    CReqBurnSessionDestroy() : CDomainRequest(domain::storage::kSessionDestroy, nullptr) {}
};
class CReqBurnSessionDetach : public CDomainRequest {
public:
    CReqBurnSessionDetach() : CDomainRequest(domain::storage::kSessionDetach, nullptr) {}
};
class CReqBurnSessionFileUploadStop : public CDomainRequest {
public:
    CReqBurnSessionFileUploadStop() : CDomainRequest(domain::storage::kSessionFileUploadStop, nullptr) {}
};

// The storage manager ("storage"): its object ends, and so does the
// subscription to file-adding states; "params" null, "result" true.
class CReqStorageMgrDestroy : public CDomainRequest {
public:
    CReqStorageMgrDestroy() : CDomainRequest(domain::storage::kStorageMgrDestroy, nullptr) {}
};
class CReqStorageMgrDetachFileState : public CDomainRequest {
public:
    CReqStorageMgrDetachFileState() : CDomainRequest(domain::storage::kStorageMgrDetachFileState, nullptr) {}
};

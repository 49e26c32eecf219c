// The manager's modules around the core: the host of the binary
// configuration (CDevConfig, netsdk/config), the extended configuration (CDevConfigEx, CDevNewConfig),
// device control (CDevControl), the matrix functions with the JSON-RPC call
// services (CMatrixFunMdl), the module shells without operations, and the
// record, alarm and file modules of the core. Each has the narrow interface
// the core calls. What they do: CDevConfigEx hands out media sessions;
// CDevControl clears alarms and notifies events (through CAlarmDeal);
// CMatrixFunMdl lists methods, calls JSON-RPC, serves split-screen objects and reads product
// definitions. Their other operations answer as a device without the
// function would (NET_UNSUPPORTED).
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
class IPDU;

namespace qxcore {
// The negative module result of NET_UNSUPPORTED.
constexpr int kUnsupported = static_cast<int>(NET_UNSUPPORTED);
}  // namespace qxcore

// One camera of a device's logic device.
struct QX_LOGIC_CAMERA {
    int32_t kind;
    int32_t subKind;
    int32_t channel;
};

// Base of the modules that only need the manager and answer the three
// life-cycle calls.
class CCoreModuleShell {
public:
    explicit CCoreModuleShell(CManager* manager) : m_pManager(manager) {}
    virtual ~CCoreModuleShell() = default;
    CCoreModuleShell(const CCoreModuleShell&) = delete;
    CCoreModuleShell& operator=(const CCoreModuleShell&) = delete;
    int Init() { return 0; }
    int Uninit() { return 0; }
    int CloseChannelOfDevice(afk_device_s*) { return 0; }

protected:
    CManager* m_pManager;
};

// Binary device configuration (netsdk/config), with the manager as its host.
#include "netsdk/config/DevConfig.h"

class CManager;
std::unique_ptr<IDevConfigHost> MakeDevConfigHost(CManager* manager);

// The LAN device search (netsdk/config).
#include "netsdk/config/DevLanSearch.h"
#include "netsdk/config/ConfigRegistries.h"

// Extended device configuration: media sessions and the newer settings.
class CDevConfigEx : public CCoreModuleShell {
public:
    // The registries' attachments are detached with the requests below.
    explicit CDevConfigEx(CManager* manager);
    // Ends a network-storage write-result subscription ("NetStorage.detachWriteInfo",
    // then "NetStorage.destroy" when the device lists it) or a SCADA alarm
    // subscription ("SCADA.alarmDetach") on the attachment's device and object;
    // the requests go without waiting for an answer (DevConfigDetach.cpp).
    // 0, or NET_INVALID_HANDLE for a null attachment.
    static int DoNetStorageDetachWriteInfo(CNetStorageAttachWriteInfo* info);
    static int DoSCADADetachAlarmInfo(CSCADAAlarmInfo* info);
    // Releases the per-device registries (and, Uninit, ends a running LAN search).
    int Init() { return Uninit(); }
    int Uninit();
    int CloseChannelOfDevice(afk_device_s* device) { return m_registries.CloseChannelOfDevice(device); }
    CConfigRegistries& Registries() { return m_registries; }
    // Fills the address, port and connection id of a media session: newer
    // devices are asked, older ones served from their kept description
    // (DevSession.cpp). 0 or a negative SDK code.
    int SetupSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType);
    // Tells a newer device that the session is over; the device's answer.
    int DestroySession(afk_device_s* device, uint32_t connectionId);
    // The value of `key` in a "Key:value" reply, as CTextConfig reads it.
    static int GetValueFormNewPacket(const char* text, const char* key, char* value, int size);
    int GetDevNewConfig(afk_device_s*, uint32_t command, int channel, void* buffer, uint32_t size,
                        uint32_t* returned, int waitMs);
    int SetDevNewConfig(afk_device_s*, uint32_t command, int channel, void* buffer, uint32_t size, int waitMs);
    int GetDevCaps(afk_device_s*, int type, void* in, void* out, int waitMs);
    int GetMulticastAddr(afk_device_s*, void* description);
    int GetUdpPort(afk_device_s*, void* description);
    LLONG StartSearchDevice(fSearchDevicesCB callback, void* user, const char* localIp);
    int StopSearchDevice(LLONG handle);

private:
    int AskSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType, int waitMs);
    int KeptSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType);
    CLanSearch m_lanSearch;
    CConfigRegistries m_registries;
};

// Configuration by name (netsdk/config), with the manager as its host.
#include "netsdk/config/DevNewConfig.h"
std::unique_ptr<INewConfigHost> MakeNewConfigHost(CManager* manager);

// Device control.
class CDevControl : public CCoreModuleShell {
public:
    using CCoreModuleShell::CCoreModuleShell;
    int ControlDevice(afk_device_s*, int type, void* param, int waitMs);
    LLONG VideoTalkPhoneCallStateAttach(afk_device_s*, const tagNET_IN_VTP_CALL_STATE_ATTACH* in,
                                        tagNET_OUT_VTP_CALL_STATE_ATTACH* out, int waitMs);
    int VideoTalkPhoneCallStateDetach(LLONG handle);
};

// Matrix functions and the JSON-RPC call services the core's JSON road uses.
class CMatrixFunMdl : public CCoreModuleShell {
public:
    using CCoreModuleShell::CCoreModuleShell;
    // Whether the device lists the method (the device's method list,
    // information type 88).
    bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs);
    // One blocking JSON-RPC exchange: the request text out, the reply text in.
    // Sends the request's text over a JSON channel of the device and reads
    // the reply into the request; 0 or a negative SDK code.
    int BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs);
    int QueryProductionDefinition(afk_device_s*, const char* name, std::vector<int>& channels, int waitMs);
    int LogicDeviceGetCameraAll(afk_device_s*, std::vector<QX_LOGIC_CAMERA>* cameras, int waitMs);
    int MatrixGetCameraAll(afk_device_s*, const tagQX_IN_MATRIX_GET_CAMERAS*, tagQX_OUT_MATRIX_GET_CAMERAS*,
                           int waitMs);
    // The split-screen object of a decoder's output channel (MatrixSplit.cpp).
    // A null device gives NET_INVALID_HANDLE, a device that does not list the
    // method NET_UNSUPPORTED before anything is sent. The tour calls work on
    // `object`, or, when it is 0, on an object of their own made for the
    // channel and destroyed after the call; the flags are written only on
    // success. 0 or a negative SDK code.
    int SplitInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs);
    int SplitDestroy(afk_device_s* device, uint32_t object, int waitMs);
    int SplitEnableTour(afk_device_s* device, int channel, bool enable, uint32_t object, int waitMs);
    int SplitIsTourEnabled(afk_device_s* device, int channel, bool& enabled, uint32_t object, int waitMs);
    int SplitIsTourStarted(afk_device_s* device, int channel, bool& running, uint32_t object, int waitMs);
};

class CSnapPicture : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CGPSSubcrible : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CIntelligentDevice : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CVideoSynopsis : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CRecBakRestoreMdl : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CFaceRecognition : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };
class CBurn : public CCoreModuleShell { using CCoreModuleShell::CCoreModuleShell; };

// Record query, playback and download.
#include "netsdk/core/SearchRecordAndPlayBack.h"

// Alarm listening and alarm-host controls.
#include "netsdk/core/AlarmDeal.h"

// Media file find.
#include "netsdk/core/FileOPerate.h"

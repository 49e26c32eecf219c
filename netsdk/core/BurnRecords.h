// The records the burning module (CBurn) keeps: a burn session on a recorder
// ("BurnerSession" object), the subscriptions to a session's state and to
// burn cases, and file uploads to a session. `pDevice` is the login handle,
// `nObjectID` the device's object.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

struct BurnSessionInfo {
    afk_device_s* pDevice = nullptr;
    uint32_t nObjectID = 0;
};

class CBurnAttachStateInfo {
public:
    virtual ~CBurnAttachStateInfo() = default;
    afk_device_s* pDevice = nullptr;
    uint32_t nObjectID = 0;  // the "BurnerSession" whose state is followed
};

class CBurnAttachCaseInfo {
public:
    virtual ~CBurnAttachCaseInfo() = default;
    afk_device_s* pDevice = nullptr;
    uint32_t nObjectID = 0;  // a "BurnerSessionManager" object
};

// A local file sent to a burn session by a thread of its own, which watches
// the stop flag: the record stops the thread and closes the file when it
// goes.
class CBurnFileUploadInfo {
public:
    virtual ~CBurnFileUploadInfo();
    // Raises the stop flag and joins the sending thread when one runs.
    void StopUpload();
    afk_device_s* pDevice = nullptr;
    uint32_t nObjectID = 0;
    std::FILE* pFile = nullptr;
    std::thread hThread;
    std::atomic<bool> hStopEvent{false};
};

// The bridge to an outside network library for devices of another protocol.
// The library is looked for only in the application's own library folder
// (the folder of the program or shared object this code is part of) and is
// loaded only when present there; without it every question about a handle
// answers "not mine" and every forwarder reports NET_NOT_SUPPORTED.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "netsdk/include/qxnetsdk_api.h"

class CAVNetSDKMgr {
public:
    CAVNetSDKMgr();
    ~CAVNetSDKMgr();
    CAVNetSDKMgr(const CAVNetSDKMgr&) = delete;
    CAVNetSDKMgr& operator=(const CAVNetSDKMgr&) = delete;

    // The file name looked for and the folder it is looked for in.
    static const char* LibraryName() { return "libavnetsdk.so"; }
    static std::string LibraryFolder();

    bool IsLoaded() const { return m_hLib != nullptr; }
    bool IsDeviceValid(LLONG handle);
    bool IsServiceValid(LLONG handle, int kind);
    // 1 when the library started; else 0 with the last error set.
    int Startup();
    void Cleanup();
    LLONG Login(const char* ip, int port, int detail, const char* user, const char* password,
                NET_DEVICEINFO_Ex* info, int* error);
    void SetNetworkParam(const NET_PARAM* param);
    // The forwarders of the bridge's own handles. Without the library none
    // is ever reached; each reports NET_NOT_SUPPORTED.
    int Unsupported();

private:
    void* m_hLib = nullptr;
    int (*m_pfnStartup)() = nullptr;
    std::mutex m_mutex;
    std::set<LLONG> m_devices;
};

CAVNetSDKMgr& GetAVNetSDKMgr();

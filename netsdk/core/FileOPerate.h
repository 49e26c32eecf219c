// Media file find: searches of a device's recordings and pictures through
// the device's file finder object ("mediaFileFind"). One search is a session
// on the device: create the finder, send the condition, fetch the results
// batch by batch into the caller's array, close and destroy the finder.
//
// Each open find has its own lock: a slow device holds up only the finds of
// that device's callers, never finds on other devices. A caller array too
// small for the batch it asks for is refused before anything is sent, so the
// device's cursor does not move and no batch is lost.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;

class CFileOPerate {
public:
    explicit CFileOPerate(CManager* manager) : m_pManager(manager) {}
    virtual ~CFileOPerate();
    CFileOPerate(const CFileOPerate&) = delete;
    CFileOPerate& operator=(const CFileOPerate&) = delete;

    int Init() { return 0; }
    int Uninit();
    int CloseChannelOfDevice(afk_device_s* device);

    // The find handle, or 0 with the last error set.
    LLONG FindFile(afk_device_s* device, int type, void* condition, int waitMs);
    // The number of records delivered (0 at the end of the search), or a
    // negative SDK code.
    int FindNextFile(LLONG handle, int count, void* buffer, int size, int waitMs);
    // 0, or NET_INVALID_HANDLE for a handle that is not an open find.
    int FindClose(LLONG handle);

    // Record files of a condition (the JSON road of the record query): at most
    // maxCount (1 to 5000, else 5000) records.
    int FindRecordFile(afk_device_s* device, NET_IN_MEDIA_QUERY_FILE* condition, std::vector<NET_RECORDFILE_INFO>& list,
                       int maxCount, int waitMs, bool clip, int kindFilter);
    static bool MediaFileToRecordInfo(const NET_OUT_MEDIA_QUERY_FILE* file, NET_RECORDFILE_INFO* record,
                                      const NET_TIME& queryStart, const NET_TIME& queryEnd, bool clip, int kindFilter);
    static int GetRecordType(const NET_OUT_MEDIA_QUERY_FILE* file);

    struct st_QueryPic_Info;

private:
    std::shared_ptr<st_QueryPic_Info> lookup(LLONG handle);

    CManager* m_pManager;
    std::mutex m_csFinds;
    std::map<LLONG, std::shared_ptr<st_QueryPic_Info>> m_finds;
};

// The converter engine behind the components: owns the conversion jobs,
// feeds input bytes to a stream parser, hands each frame to the job's
// converter object and routes the output to a file, a callback or the
// caller. Every job keeps its own state (output mode, RTP parser flag, output
// file); the manager's lock guards the job list and each job has a lock of its
// own, so jobs run side by side. (Kept by the manager for all jobs, a second
// job's output went into the first job's file, and a job's RTP settings went
// to another job's parser once any job had parsed RTP.)
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "media/streamconvertor/StreamConv.h"
#include "media/streamconvertor/StreamConvertor.h"
#include "media/streampackage/StreamPackage.h"

namespace Talvo {
namespace StreamConvertor {

// Result codes of the manager's operations.
enum ManagerResult : int {
    SCM_OK = 0,
    SCM_ERR_HANDLE = 1,     // null or unknown job handle
    SCM_ERR_CONVERTER = 2,  // the converter object could not be made
    SCM_ERR_ARGUMENT = 4,   // bad argument or failure
    SCM_ERR_WRITE = 7,      // writing the output failed (reported, not taken as success)
    SCM_ERR_NOT_OPEN = 13,  // nothing opened yet
};

constexpr int kJobBufferSize = 1048576;
constexpr int kParserOption = 1048576;

using JobOutputCallback = void (*)(unsigned char* data, int len, void* user);
// Blocks of a callback job with the target-file offset they belong at.
using JobDataCallback = void (*)(unsigned char* data, int len, long long offset, void* user);

struct StreamConvJob;

class CStreamConvManager {
public:
    static CStreamConvManager& instance();

    int Init() { return 1; }
    int Cleanup() { return 1; }

    static IStreamConv* CreateStreamConvObj(int type);

    int Open(unsigned parserType, int type, JobOutputCallback out, void* user, void** job);
    int OpenFile(int type, const char* path, void** job);
    int OpenProc(int type, JobDataCallback onData, void* user, void** job);
    int InputData(void* job, unsigned char* data, int len);
    int EndPut(void* job);
    int GetBackup(void* job, SGOutputData* out);
    int SetEncryptKey(void* job, unsigned keyType, unsigned char* key, int len);
    int SetExceptionCallBack(void (*fn)(int, void*), void* user, void* job);
    int SetConvertMode(void* job, long long mode);
    int GetConvertorInfo(void* job, const Infra::flex_string& key);
    int SetParam(void* job, const char* key, long long value);
    int GetParam(void* job, const char* key, long long& value);
    int SetExtInfo(void* job, const char* key, const void* data, unsigned len);
    // len: buffer size on entry, the stored length on return (0 when the
    // buffer is too small: nothing copied).
    int GetExtInfo(void* job, const char* key, void* data, unsigned& len);
    int Close(void* job);

    // Targets 10 and 11 through the outside parser and packager components.
    int Open2(int type, void** job);
    int PutOneFrame(void* job, unsigned char* data, int len);
    int GetOneFrame(void* job, Memory::CPacket& out);
    static int ConvertEncodeType(int componentType);

    // Number of open jobs (tests).
    size_t JobCount();

private:
    CStreamConvManager() = default;
    ~CStreamConvManager();
    CStreamConvManager(const CStreamConvManager&) = delete;
    CStreamConvManager& operator=(const CStreamConvManager&) = delete;

    std::shared_ptr<StreamConvJob> Find(void* job);
    void* Register(std::shared_ptr<StreamConvJob> job, int mode);

    std::mutex m_lock;
    std::map<void*, std::shared_ptr<StreamConvJob>> m_jobs;
    std::atomic<bool> m_opened{false};
};

}  // namespace StreamConvertor
}  // namespace Talvo

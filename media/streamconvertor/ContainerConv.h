// Converters that write MP4, FLV, ASF and DAV through the stream packager.
// They deliver their own output: into their own target file, to a file-data
// callback with the file offset of each block, or (stream variants) to the
// job's output callback.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "base/Infra3/File.h"
#include "media/streamconvertor/AudioRecode.h"
#include "media/streamconvertor/StreamConv.h"
#include "media/streampackage/StreamPackage.h"

namespace Talvo {
namespace StreamConvertor {

using FileDataCallback = void (*)(const void* data, unsigned long len, unsigned long offset, const void* user);
using StreamOutputCallback = void (*)(unsigned char* data, int len, void* user);
using ExceptionCallback = void (*)(int code, void* user);

// Where a stream converter sends its output (handed to CreateContxt).
struct StreamOutputTarget {
    StreamOutputCallback callback = nullptr;
    void* user = nullptr;
};

// The packager kind of a converter type; -1 when it has none.
int PackagerKindOf(int type);

class CContainerConv : public IStreamConv {
public:
    ~CContainerConv() override;

    int TypeID() override { return m_type; }
    // File types: target is the path (null: output through the file-data
    // callback). Stream types: target is a StreamOutputTarget. -1 when the
    // file cannot be opened or the header cannot be written out.
    virtual int CreateContxt(void* target, int flags);
    int SetFileCallBack(FileDataCallback fn, void* user);
    // Writes the tail and closes the file; -1 when any write failed.
    virtual int EndInput();
    int GetBackup(SGOutputData* out);
    // True once a write of the output failed.
    bool WriteFailed() const { return m_writeFailed; }

protected:
    CContainerConv(int type, int packagerKind);

    bool IsStreamType() const;
    bool MakePackager();
    void DestroyPackager();
    bool OpenTarget(const char* path);
    void CloseTarget();
    // Builds the video SGFrameInfo of a frame and inputs it.
    int InputVideo(void* payload, int length, const _CONV_FRAME_INFO& info);
    // Called after a write fails (MP4 reports it).
    virtual void OnWriteFailed() {}

    int m_type;
    int m_kind;
    SG_HANDLE m_handle = nullptr;
    std::string m_path;
    Infra::CFile m_file;
    bool m_fileOpen = false;
    bool m_writeFailed = false;
    uint64_t m_writtenEnd = 0;  // the end of the furthest bytes written to the file
    FileDataCallback m_fileCallback = nullptr;
    void* m_fileUser = nullptr;
    StreamOutputTarget m_stream;

private:
    static void OnOutput(SGOutputData* out, void* user);
    void Deliver(const SGOutputData& out);
};

// FLV, ASF and DAV: packager made at construction; audio recoded to mono
// 16-bit PCM (FLV, ASF) or passed through (DAV).
class CPackagerStreamConv : public CContainerConv {
public:
    int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) override;

protected:
    CPackagerStreamConv(int type, int packagerKind);
    // Recodes and inputs one audio frame (FLV, ASF).
    int InputPcmAudio(void* payload, int length, const _CONV_FRAME_INFO& info, int targetRate);

private:
    CPcmResample m_resample;
    bool m_resampleReady = false;
    bool m_resampleFailed = false;
    CAutoBuffer m_audio;
};

class CFLVStreamConv : public CPackagerStreamConv {
public:
    explicit CFLVStreamConv(int type);
    // The PCM rate FLV audio is recoded to for a source rate.
    static int TargetRate(int sourceRate);
};

class CASFStreamConv : public CPackagerStreamConv {
public:
    explicit CASFStreamConv(int type);
    static constexpr int kTargetRate = 16000;
};

class CDAVStreamConv : public CPackagerStreamConv {
public:
    explicit CDAVStreamConv(int type);
};

// MP4 with AAC audio. Convert mode 1 starts a further file at a key frame
// whose frame rate, size or coding changes.
class CMP4StreamConv : public CContainerConv {
public:
    // type 3 (packager kind 0) or 12 (kind 12); TypeID answers 3 for both.
    explicit CMP4StreamConv(int type);
    ~CMP4StreamConv() override;

    int StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info) override;
    int TypeID() override { return SC_TYPE_MP4; }
    int CreateContxt(void* path, int flags) override;
    int EndInput() override;
    int SetExceptionCallBack(ExceptionCallback fn, void* user);
    int SetConvertMode(long long mode);
    int GetFileCount() const { return m_fileCount; }

private:
    void OnWriteFailed() override;
    void Raise(int code);
    bool NeedsRestart(const _CONV_FRAME_INFO& info) const;
    int InputAacAudio(void* payload, int length, const _CONV_FRAME_INFO& info);

    // Hands the ADTS frames in m_aacOut's first `produced` bytes to the packager.
    void InputAdtsFrames(int produced);
    void FlushAacAudio();

    std::string m_baseName;
    bool m_callbackMode = false;

    CAACEncode m_aac;
    _CONV_FRAME_INFO m_aacFormat{};
    bool m_aacReady = false;
    bool m_aacFailed = false;
    bool m_videoStarted = false;   // the current file has a picture
    ExceptionCallback m_exception = nullptr;
    void* m_exceptionUser = nullptr;
    _CONV_FRAME_INFO m_lastKey{};
    int m_fileCount = 0;
    long long m_convertMode = 0;
    CAutoBuffer m_aacOut;
    bool m_reportedWrite = false;
};

}  // namespace StreamConvertor
}  // namespace Talvo

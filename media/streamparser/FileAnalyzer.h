// File side of the stream parser: the file analyzer behind a file-parser
// handle (format choice, index thread, index table, frame requests) and the
// file readers that feed a file through a stream reader.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "media/streamparser/FileAccess.h"
#include "media/streamparser/FrameIndex.h"
#include "media/streamparser/SPAes.h"
#include "media/streamparser/SPSystem.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamAnalyzer.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

class IFileAnalzyer {
public:
    virtual ~IFileAnalzyer() = default;
    virtual int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) = 0;
    virtual int ParseSlice(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback, long long start,
                           long long end) = 0;
    virtual int GetProcess(int* percent) = 0;
    virtual int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) = 0;
    virtual int StopParse() = 0;
    virtual int SetExtInfo(unsigned, unsigned char*, int) { return 0; }
};

// Feeds a file, as one long stream, to a stream reader and turns each frame
// into an index entry; frames are read back by their file offsets.
class CFileParseBase : public IFileAnalzyer, public IFrameCallBack {
public:
    // Takes ownership of the stream reader.
    explicit CFileParseBase(IStreamAnalzyer* reader);
    ~CFileParseBase() override;
    CFileParseBase(const CFileParseBase&) = delete;
    CFileParseBase& operator=(const CFileParseBase&) = delete;

    int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) override;
    int ParseSlice(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback, long long start,
                   long long end) override;
    int GetProcess(int* percent) override;
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;
    int StopParse() override;
    int OnFrame(SP_FRAME_INFO* frame) override;

protected:
    // The reader's own file for frame requests (open once parsing began).
    IFileManipulate* ownFile() const { return m_ownFile.get(); }

    IStreamAnalzyer* m_reader;

private:
    int parseRange(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback, long long start, long long end);

protected:
    IIndexCallBack* indexCallback() const { return m_callback; }
    long long sliceStart() const { return m_sliceStart; }

private:

    CLogicData m_data;
    CSPSmartPtr<IFileManipulate> m_ownFile;
    long long m_ownPosition = -1;  // where the own file stands, -1 unknown
    CLinkedBuffer m_frameBytes;
    std::atomic<bool> m_stop{false};
    IIndexCallBack* m_callback = nullptr;
    long long m_total = 0;
    long long m_parsed = 0;
    long long m_sliceStart = 0;
    long long m_sliceEnd = 0;
};

class CQXAVFile : public CFileParseBase {
public:
    CQXAVFile();
    int SetExtInfo(unsigned type, unsigned char* data, int length) override;
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

private:
    CSPAes m_requestAes;  // frame requests run on the caller's thread
};

// Files of the older maker formats and WAV, read through their stream readers.
class CQXPTFile : public CFileParseBase {
public:
    CQXPTFile();
};

class CNewFile : public CFileParseBase {
public:
    CNewFile();
};

class CWavFile : public CFileParseBase {
public:
    CWavFile();
};

// Older maker files: the stream reader keeps each frame's file positions
// right after the frame record while it reads the file as pure audio.
class CQXOldFile : public CFileParseBase {
public:
    explicit CQXOldFile(int option);
    int OnFrame(SP_FRAME_INFO* frame) override;
};

class CRawH264File : public CFileParseBase {
public:
    CRawH264File();
};

class CRawH265File : public CFileParseBase {
public:
    CRawH265File();
};

class CRawMPEG4File : public CFileParseBase {
public:
    CRawMPEG4File();
};

class CFileAnalyzer : public IIndexCallBack, public CSPThread, public IGetError {
public:
    CFileAnalyzer();
    ~CFileAnalyzer() override;
    CFileAnalyzer(const CFileAnalyzer&) = delete;
    CFileAnalyzer& operator=(const CFileAnalyzer&) = delete;

    // 0, 11 file not open, 3 format not recognised, 4 thread not started, 13.
    int Init(const char* path, SP_INDEX_CALLBACK callback, void* user);
    int OnIndex(SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;
    int GetLastError() override { return m_error.Get(); }
    virtual int SetExtInfo(unsigned type, unsigned char* data, int length);
    // 0, 6 null argument, -1 frame not in the index.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame);
    void Uninit();
    // Bytes the index table holds now.
    size_t IndexMemoryBytes();

protected:
    void ThreadProc() override { InsideThreadProc(); }

private:
    int InsideThreadProc();
    bool CreateFileAnalzyer();


    CESHead m_extData;
    void* m_user = nullptr;
    SP_INDEX_CALLBACK m_callback = nullptr;
    CSPSmartPtr<IFileManipulate> m_file;
    long long m_sliceStart = -1;
    long long m_sliceEnd = -1;
    CError m_error;
    IFileAnalzyer* m_reader = nullptr;
    CFrameIndex m_index;
    int m_extType = -1;
    CSPMutex m_tableLock;  // the index thread appends while requests read
};

}  // namespace Talvo::StreamParser

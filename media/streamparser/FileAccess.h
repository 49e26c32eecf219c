// File access of the stream parser's file readers: a file interface, a
// counted pointer to it and the factory that opens files by path.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <memory>
#include <string>

namespace Talvo::StreamParser {

// Held in an int: a caller's unknown mode is refused, not undefined.
enum OPEN_MODE : int {
    SP_OPEN_READ = 0,
    SP_OPEN_WRITE = 1,           // create or truncate
    SP_OPEN_READWRITE = 2,       // an existing file
    SP_OPEN_CREATE_READWRITE = 3,
    SP_OPEN_CREATE_WRITE = 4,
};
// Held in an int: a caller's unknown mode is refused, not undefined.
enum MOVE_MODE : int { SP_MOVE_BEGIN = 0, SP_MOVE_CURRENT = 1, SP_MOVE_END = 2 };

class IFileManipulate {
public:
    virtual ~IFileManipulate() = default;
    virtual bool OpenFile(const char* path, OPEN_MODE mode) = 0;
    virtual bool CloseFile() = 0;
    virtual bool IsOpen() = 0;
    virtual unsigned WriteFile(const void* data, unsigned length) = 0;
    // Bytes read.
    virtual unsigned ReadFile(void* buffer, unsigned length) = 0;
    virtual long long GetSize() = 0;
    virtual bool SetPos(long long offset, MOVE_MODE mode) = 0;
    virtual const char* GetFileName() = 0;
};

// Counted pointer to a file; the last release closes and deletes it.
template <class T>
class CSPSmartPtr {
public:
    CSPSmartPtr() = default;
    explicit CSPSmartPtr(T* object)
        : m_ptr(object)
    {
    }
    virtual ~CSPSmartPtr() = default;
    CSPSmartPtr(const CSPSmartPtr&) = default;
    CSPSmartPtr& operator=(const CSPSmartPtr&) = default;
    T* operator->() const { return m_ptr.get(); }
    T* get() const { return m_ptr.get(); }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset() { m_ptr.reset(); }
    long useCount() const { return m_ptr.use_count(); }

private:
    std::shared_ptr<T> m_ptr;
};

// The object handed out when nothing could be opened: every operation fails,
// its size is 1 and its name "Null".
class CNullFileManip : public IFileManipulate {
public:
    bool OpenFile(const char*, OPEN_MODE) override { return false; }
    bool CloseFile() override { return false; }
    bool IsOpen() override { return false; }
    unsigned WriteFile(const void*, unsigned) override { return 0; }
    unsigned ReadFile(void*, unsigned) override { return 0; }
    long long GetSize() override { return 1; }
    bool SetPos(long long, MOVE_MODE) override { return false; }
    const char* GetFileName() override { return "Null"; }
};

// The remote-store adapter's handle of a system (one per host and
// credentials) and of an open file: opaque.
using EFSHandle = void*;

// Entry points of the remote-store adapter library, as the parser calls them.
struct EFSFunctions {
    EFSHandle (*efsCreate)(void* config) = nullptr;
    void (*efsClose)(EFSHandle system) = nullptr;
    EFSHandle (*efsOpenFile)(EFSHandle system, const char* path, int flag) = nullptr;
    int (*efsRead)(EFSHandle file, void* buffer, unsigned length) = nullptr;
    int (*efsSeek)(EFSHandle file, long long offset, int origin) = nullptr;
    long long (*efsTell)(EFSHandle file) = nullptr;
    void (*efsCloseFile)(EFSHandle file) = nullptr;
    int (*isEFSHandleValid)(EFSHandle system) = nullptr;
    int (*isEFSFileHandleValid)(EFSHandle file) = nullptr;
};

// A file of the remote store, read through the adapter's entry points.
class CEFSFile : public IFileManipulate {
public:
    CEFSFile(const EFSFunctions& functions, EFSHandle system);
    ~CEFSFile() override;
    CEFSFile(const CEFSFile&) = delete;
    CEFSFile& operator=(const CEFSFile&) = delete;

    bool OpenFile(const char* path, OPEN_MODE mode) override;
    bool CloseFile() override;
    bool IsOpen() override;
    unsigned WriteFile(const void*, unsigned) override { return 0; }
    // Gathers until the request is filled, the end of the file, an error, or
    // kMaxIdleReads reads in a row that brought nothing.
    unsigned ReadFile(void* buffer, unsigned length) override;
    long long GetSize() override;
    bool SetPos(long long offset, MOVE_MODE mode) override;
    const char* GetFileName() override { return m_name.c_str(); }

    static constexpr int kMaxIdleReads = 100;

private:
    bool handleValid();

    EFSFunctions m_fn;
    std::string m_name;
    long long m_size = -1;
    EFSHandle m_system;
    EFSHandle m_file = nullptr;
};

class CFileFactory {
public:
    // A file object for the path, opened in `mode`; never null (a file that
    // cannot be opened gives a CNullFileManip, so callers check IsOpen).
    // "efs://user:password@host:port/path" addresses need the adapter library
    // "libEFSAdapter.so" beside the executable; without it they do not open.
    static CSPSmartPtr<IFileManipulate> createFileManipObj(const char* path, OPEN_MODE mode);

    // The path as it may be shown: the user name and password of an
    // "efs://" address are replaced by "***".
    static std::string printablePath(const char* path);
};

}  // namespace Talvo::StreamParser

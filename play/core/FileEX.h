// The play engine's file access for recorded files: one class, CFileEX, over
// a local file (CFileLocal) or a file of a remote store addressed as
// "efs://user:password@host:port/path" (CFileEFS). Remote files are read
// through an outside adapter library, "libEFSAdapter64.so", loaded once from
// the folder of the program's executable image; without it every remote open
// fails and local files are unaffected.
#pragma once

#include <cstdint>
#include <string>

#include "play/core/SFFile.h"

namespace Talvo::Play {

enum __FileMode : int {
    SF_FILE_MODE_READ = 1,
    SF_FILE_MODE_WRITE = 2,
};

enum __FileLocation : int {
    SF_FILE_BEGIN = 0,
    SF_FILE_CURRENT = 1,
    SF_FILE_END = 2,  // on a local file the offset counts backwards
};

enum SFFileKind : int {
    SF_FILE_LOCAL = 1,
    SF_FILE_EFS = 2,
};

struct __FileStat {
    int64_t changeTime;        // seconds
    int64_t modificationTime;  // seconds
    int64_t size;              // bytes
};

class IFileImpl {
public:
    virtual ~IFileImpl() = default;
    virtual int Open(const char* name, __FileMode mode) = 0;  // non-zero on success
    virtual void Close() = 0;
    virtual int GetStat(__FileStat& status) = 0;  // non-zero on success
    // Bytes read; 0 at the end or on failure.
    virtual unsigned Read(unsigned char* buffer, unsigned length) = 0;
    virtual unsigned Write(const unsigned char* data, unsigned length) = 0;
    virtual int Seek(unsigned long long offset, __FileLocation location) = 0;  // non-zero on success
};

class CFileLocal : public IFileImpl {
public:
    // Reads the path's status, then opens it for reading (mode 1) or for
    // writing from empty (mode 2); other modes fail.
    int Open(const char* name, __FileMode mode) override;
    void Close() override;
    int GetStat(__FileStat& status) override;
    unsigned Read(unsigned char* buffer, unsigned length) override;
    unsigned Write(const unsigned char* data, unsigned length) override;
    int Seek(unsigned long long offset, __FileLocation location) override;

private:
    CSFFile m_file;
    int64_t m_changeTime = 0;
    int64_t m_modificationTime = 0;
    int64_t m_size = 0;
};

// The parts of an "efs://" address.
struct URLInfo {
    std::string host;
    uint16_t port = 0;
    std::string user;
    std::string password;
    std::string path;  // without its leading '/'
};

// The configuration record handed to efsCreate: 152 bytes, zero but for these.
struct __EFSConfig {
    const char* host;
    int32_t port;
    int32_t reserved1;
    const char* user;
    const char* password;
    unsigned char reserved2[120];
};
static_assert(sizeof(__EFSConfig) == 152);

// The status record filled by efsGetFileStat, as far as it is read.
constexpr unsigned kEFSStatRecordSize = 24;
constexpr unsigned kEFSStatChangeTimeOffset = 4;   // u32
constexpr unsigned kEFSStatModifyTimeOffset = 8;   // u32
constexpr unsigned kEFSStatSizeOffset = 16;        // u64

// The adapter's entry points.
struct EFSSymbols {
    int (*efsGetLastError)() = nullptr;
    int (*isEFSHandleValid)(void* system) = nullptr;
    int (*isEFSFileHandleValid)(void* file) = nullptr;
    void* (*efsCreate)(void* config) = nullptr;
    void (*efsClose)(void* system) = nullptr;
    void* (*efsOpenFile)(void* system, const char* path, int mode) = nullptr;
    void (*efsCloseFile)(void* file) = nullptr;
    int (*efsRead)(void* file, void* buffer, unsigned length) = nullptr;
    int (*efsSeek)(void* file, long long offset, int origin) = nullptr;
    int (*efsGetFileStat)(void* file, void* record) = nullptr;
};

// The process-wide adapter table, built on first use and never unloaded.
class CEFSGlobal {
public:
    static CEFSGlobal& Instance();  // loads "libEFSAdapter64.so"

    // A table of its own over the named library (for checking the loader).
    explicit CEFSGlobal(const char* libraryName);
    CEFSGlobal(const CEFSGlobal&) = delete;
    CEFSGlobal& operator=(const CEFSGlobal&) = delete;

    // 1 only when all ten entry points were found.
    int IsSymbolOK() const { return m_symbolsReady; }
    const EFSSymbols& GetEFSSymbol() const { return m_symbols; }

private:
    EFSSymbols m_symbols;
    int m_symbolsReady = 0;
};

class CFileEFS : public IFileImpl {
public:
    CFileEFS() = default;
    // A file of its own adapter table (the default is CEFSGlobal::Instance()).
    explicit CFileEFS(const CEFSGlobal& adapter) : m_adapter(&adapter) {}
    ~CFileEFS() override;

    int Open(const char* address, __FileMode mode) override;
    void Close() override;
    int GetStat(__FileStat& status) override;
    unsigned Read(unsigned char* buffer, unsigned length) override;
    unsigned Write(const unsigned char*, unsigned) override { return 0; }  // read-only
    int Seek(unsigned long long offset, __FileLocation location) override;

    // Splits "efs://" user ":" password "@" host ":" port "/" path: the
    // password runs to the last '@', the host to the last ':'. 1, or 0 when a
    // part is empty or missing.
    static int ParseUrl(const char* address, URLInfo& parts);

private:
    const CEFSGlobal& Adapter() const;
    bool Ready() const { return Adapter().IsSymbolOK() != 0; }

    const CEFSGlobal* m_adapter = nullptr;
    URLInfo m_url;
    void* m_system = nullptr;
    void* m_file = nullptr;
};

class CFileEX {
public:
    CFileEX() = default;
    ~CFileEX();
    CFileEX(const CFileEX&) = delete;
    CFileEX& operator=(const CFileEX&) = delete;

    // The implementation's result; 0 when one is already attached (also after
    // a failed open, until Close) or the name is null.
    int Open(const char* name, __FileMode mode);
    void Close();
    int GetStat(__FileStat& status);
    unsigned Read(unsigned char* buffer, unsigned length);
    int Seek(unsigned long long offset, __FileLocation location);
    int GetFileStatus() const { return m_status; }
    int GetFileType() const { return m_type; }

    // SF_FILE_EFS when the name contains "efs://" anywhere, else SF_FILE_LOCAL.
    static int GetFileType(const char* name);

private:
    static IFileImpl* CreateFileImpl(int type);

    IFileImpl* m_impl = nullptr;
    int m_status = 0;
    int m_type = 0;
};

// Loads a helper library that lies next to the program's executable image.
class CLoadDependLibrary {
public:
    // The library handle, or null (also when folder and name together do not
    // fit the 1,024-character path).
    static void* Load(const char* fileName);
};

}  // namespace Talvo::Play

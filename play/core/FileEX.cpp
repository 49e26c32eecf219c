#include "play/core/FileEX.h"

#include <cstdlib>
#include <cstring>

#include "play/core/SFSystem.h"
#include "play/core/SFUtils.h"

namespace Talvo::Play {

namespace {

const char* const kEFSPrefix = "efs://";
constexpr size_t kEFSPrefixLength = 6;
const char* const kAdapterLibrary = "libEFSAdapter64.so";
// Folder plus file name of a helper library, terminator included.
constexpr unsigned kLibraryPathSize = 1024;

uint32_t readLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readLE64(const unsigned char* p)
{
    return static_cast<uint64_t>(readLE32(p)) | (static_cast<uint64_t>(readLE32(p + 4)) << 32);
}

template <typename F>
void bind(void* library, F& slot, const char* name, bool& all)
{
    slot = reinterpret_cast<F>(CSFSystem::GetProcAddress(library, name));
    all = all && slot != nullptr;
}

}  // namespace

// ---- CFileLocal ----

int CFileLocal::Open(const char* name, __FileMode mode)
{
    if (name == nullptr) {
        return 0;
    }
    struct stat status {};
    if (CSFFile::SFGetFileStateInfo(name, &status) == 0) {
        m_changeTime = static_cast<int64_t>(status.st_ctime);
        m_modificationTime = static_cast<int64_t>(status.st_mtime);
        m_size = static_cast<int64_t>(status.st_size);
    }
    switch (mode) {
    case SF_FILE_MODE_READ:
        return m_file.SFCreateFile(name, SF_GENERIC_READ, SF_FILE_SHARE_READ, SF_OPEN_EXISTING,
                                   SF_FILE_ATTRIBUTE_NORMAL);
    case SF_FILE_MODE_WRITE:
        return m_file.SFCreateFile(name, SF_GENERIC_WRITE, SF_FILE_SHARE_WRITE, SF_CREATE_ALWAYS,
                                   SF_FILE_ATTRIBUTE_NORMAL);
    default:
        return 0;
    }
}

void CFileLocal::Close()
{
    m_file.CloseFile();
}

int CFileLocal::GetStat(__FileStat& status)
{
    status.changeTime = m_changeTime;
    status.modificationTime = m_modificationTime;
    status.size = m_size;
    return 1;
}

unsigned CFileLocal::Read(unsigned char* buffer, unsigned length)
{
    return m_file.ReadFile(buffer, length);
}

unsigned CFileLocal::Write(const unsigned char* data, unsigned length)
{
    return m_file.WriteFile(data, length);
}

int CFileLocal::Seek(unsigned long long offset, __FileLocation location)
{
    int origin = SF_SEEK_BEGIN;
    if (location == SF_FILE_END) {
        origin = SF_SEEK_END;
    } else if (location == SF_FILE_CURRENT) {
        origin = SF_SEEK_CURRENT;
    }
    return m_file.SeekFile(offset, origin);
}

// ---- CEFSGlobal ----

CEFSGlobal& CEFSGlobal::Instance()
{
    static CEFSGlobal instance(kAdapterLibrary);
    return instance;
}

CEFSGlobal::CEFSGlobal(const char* libraryName)
{
    void* library = CLoadDependLibrary::Load(libraryName);
    if (library == nullptr) {
        SF_TRACE(SF_TRACE_FAILURE, "Load EFSAdapter library fail");
        return;
    }
    bool all = true;
    bind(library, m_symbols.efsGetLastError, "efsGetLastError", all);
    bind(library, m_symbols.isEFSHandleValid, "isEFSHandleValid", all);
    bind(library, m_symbols.isEFSFileHandleValid, "isEFSFileHandleValid", all);
    bind(library, m_symbols.efsCreate, "efsCreate", all);
    bind(library, m_symbols.efsClose, "efsClose", all);
    bind(library, m_symbols.efsOpenFile, "efsOpenFile", all);
    bind(library, m_symbols.efsCloseFile, "efsCloseFile", all);
    bind(library, m_symbols.efsRead, "efsRead", all);
    bind(library, m_symbols.efsSeek, "efsSeek", all);
    bind(library, m_symbols.efsGetFileStat, "efsGetFileStat", all);
    if (all) {
        SF_TRACE(SF_TRACE_FAILURE, "Load symbol success");
        m_symbolsReady = 1;
    } else {
        SF_TRACE(SF_TRACE_FAILURE, "Load symbol fail");
    }
}

// ---- CFileEFS ----

CFileEFS::~CFileEFS()
{
    Close();
}

const CEFSGlobal& CFileEFS::Adapter() const
{
    return m_adapter != nullptr ? *m_adapter : CEFSGlobal::Instance();
}

int CFileEFS::ParseUrl(const char* address, URLInfo& parts)
{
    if (address == nullptr || std::strncmp(address, kEFSPrefix, kEFSPrefixLength) != 0) {
        return 0;
    }
    const std::string text(address);
    const size_t userStart = kEFSPrefixLength;
    const size_t userEnd = text.find(':', userStart);
    const size_t at = text.rfind('@');
    if (userEnd == std::string::npos || at == std::string::npos || at < userEnd) {
        return 0;
    }
    const size_t portStart = text.rfind(':');
    if (portStart == std::string::npos || portStart < at) {
        return 0;
    }
    const size_t slash = text.find('/', portStart);
    if (slash == std::string::npos) {
        return 0;
    }
    URLInfo out;
    out.user = text.substr(userStart, userEnd - userStart);
    out.password = text.substr(userEnd + 1, at - userEnd - 1);
    out.host = text.substr(at + 1, portStart - at - 1);
    const std::string port = text.substr(portStart + 1, slash - portStart - 1);
    out.path = text.substr(slash + 1);
    if (out.user.empty() || out.password.empty() || out.host.empty() || port.empty() || out.path.empty()) {
        return 0;
    }
    out.port = static_cast<uint16_t>(std::atoi(port.c_str()));
    parts = out;
    return 1;
}

int CFileEFS::Open(const char* address, __FileMode mode)
{
    // The address's password is masked: the trace line carried it in clear.
    SF_TRACE(SF_TRACE_FAILURE, "Filename=%s, filemode=%d", address != nullptr ? MaskPasswords(address).c_str() : "",
             static_cast<int>(mode));
    Close();  // handles of an earlier open
    if (ParseUrl(address, m_url) == 0) {
        SF_TRACE(SF_TRACE_FAILURE, "Parse url fail");
        return 0;
    }
    if (!Ready()) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS load symbol fail");
        return 0;
    }
    const EFSSymbols& fn = Adapter().GetEFSSymbol();
    __EFSConfig config;
    std::memset(&config, 0, sizeof(config));
    config.host = m_url.host.c_str();
    config.port = m_url.port;
    config.user = m_url.user.c_str();
    config.password = m_url.password.c_str();
    m_system = fn.efsCreate(&config);
    if (fn.isEFSHandleValid(m_system) == 0) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS create fail.errorno=%d", fn.efsGetLastError());
        m_system = nullptr;
        return 0;
    }
    m_file = fn.efsOpenFile(m_system, m_url.path.c_str(), mode);
    if (fn.isEFSFileHandleValid(m_file) == 0) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS open file fail.errorno=%d", fn.efsGetLastError());
        m_file = nullptr;
        return 0;
    }
    SF_TRACE(SF_TRACE_FAILURE, "EFS initfile success");
    return 1;
}

// A handle the adapter reported invalid (kept null) and a handle already
// closed are not handed to it again: the adapter closed a handle twice, or
// one it never made.
void CFileEFS::Close()
{
    if (!Ready() || (m_file == nullptr && m_system == nullptr)) {
        return;
    }
    const EFSSymbols& fn = Adapter().GetEFSSymbol();
    if (m_file != nullptr) {
        fn.efsCloseFile(m_file);
        m_file = nullptr;
    }
    if (m_system != nullptr) {
        fn.efsClose(m_system);
        m_system = nullptr;
    }
    SF_TRACE(SF_TRACE_FAILURE, "EFS close file");
}

// Without an open file handle (a failed or no Open) the adapter is not
// called: it was handed a null handle.
int CFileEFS::GetStat(__FileStat& status)
{
    if (!Ready() || m_file == nullptr) {
        return 0;
    }
    const EFSSymbols& fn = Adapter().GetEFSSymbol();
    alignas(8) unsigned char record[kEFSStatRecordSize] = {};
    const int result = fn.efsGetFileStat(m_file, record);
    if (result == 0) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS getfilestat fail.errorno=%d", fn.efsGetLastError());
        return 0;
    }
    status.changeTime = readLE32(record + kEFSStatChangeTimeOffset);
    status.modificationTime = readLE32(record + kEFSStatModifyTimeOffset);
    status.size = static_cast<int64_t>(readLE64(record + kEFSStatSizeOffset));
    SF_TRACE(SF_TRACE_FAILURE, "EFS getstat ok");
    return result;
}

unsigned CFileEFS::Read(unsigned char* buffer, unsigned length)
{
    if (!Ready() || m_file == nullptr) {
        return 0;
    }
    const EFSSymbols& fn = Adapter().GetEFSSymbol();
    const int n = fn.efsRead(m_file, buffer, length);
    if (n <= 0) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS read fail.readnum=%d, errorno=%d", n, fn.efsGetLastError());
        return 0;
    }
    SF_TRACE(SF_TRACE_FAILURE, "EFS read success.readnum=%d", n);
    // A count above the length asked is cut to it: passed on, the caller
    // read that many bytes out of its buffer.
    return static_cast<unsigned>(n) > length ? length : static_cast<unsigned>(n);
}

int CFileEFS::Seek(unsigned long long offset, __FileLocation location)
{
    if (!Ready() || m_file == nullptr) {
        return 0;
    }
    const EFSSymbols& fn = Adapter().GetEFSSymbol();
    const int result = fn.efsSeek(m_file, static_cast<long long>(offset), location);
    if (result != 0) {
        SF_TRACE(SF_TRACE_FAILURE, "EFS seek success=%d", result);
    } else {
        SF_TRACE(SF_TRACE_FAILURE, "EFS seek fail.errorno=%d", fn.efsGetLastError());
    }
    return result;
}

// ---- CFileEX ----

CFileEX::~CFileEX()
{
    Close();
}

int CFileEX::GetFileType(const char* name)
{
    return name != nullptr && std::strstr(name, kEFSPrefix) != nullptr ? SF_FILE_EFS : SF_FILE_LOCAL;
}

IFileImpl* CFileEX::CreateFileImpl(int type)
{
    if (type == SF_FILE_EFS) {
        return new CFileEFS();
    }
    return new CFileLocal();
}

int CFileEX::Open(const char* name, __FileMode mode)
{
    if (m_impl != nullptr || name == nullptr) {
        return 0;
    }
    m_type = GetFileType(name);
    m_impl = CreateFileImpl(m_type);
    const int result = m_impl->Open(name, mode);
    if (result != 0) {
        m_status = 1;
    }
    return result;
}

void CFileEX::Close()
{
    if (m_impl != nullptr) {
        m_impl->Close();
        delete m_impl;
        m_impl = nullptr;
    }
    m_status = 0;
}

int CFileEX::GetStat(__FileStat& status)
{
    return m_impl != nullptr ? m_impl->GetStat(status) : 0;
}

unsigned CFileEX::Read(unsigned char* buffer, unsigned length)
{
    return m_impl != nullptr ? m_impl->Read(buffer, length) : 0;
}

int CFileEX::Seek(unsigned long long offset, __FileLocation location)
{
    return m_impl != nullptr ? m_impl->Seek(offset, location) : 0;
}

// ---- CLoadDependLibrary ----

void* CLoadDependLibrary::Load(const char* fileName)
{
    if (fileName == nullptr) {
        return nullptr;
    }
    char path[kLibraryPathSize] = {};
    CSFSystem::GetModulePath(nullptr, path, sizeof(path));
    const size_t folder = std::strlen(path);
    const size_t name = std::strlen(fileName);
    // A name that does not fit after the folder is refused: appended, it
    // ran past the 1,024-character buffer.
    if (folder + name >= sizeof(path)) {
        return nullptr;
    }
    std::memcpy(path + folder, fileName, name + 1);
    return CSFSystem::SFLoadLibrary(path);
}

}  // namespace Talvo::Play

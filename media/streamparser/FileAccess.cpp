#include "media/streamparser/FileAccess.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>

#include "base/Infra3/File.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/SPSystem.h"
#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

namespace {

class CSPFile : public IFileManipulate {
public:
    ~CSPFile() override { CloseFile(); }

    bool OpenFile(const char* path, OPEN_MODE mode) override
    {
        if (path == nullptr) {
            return false;
        }
        m_name = path;
        if (m_file.isOpen()) {
            CSPAutoMutexLock lock(m_mutex);
            m_file.close();
        }
        unsigned flags;
        switch (mode) {
        case SP_OPEN_READ: flags = Talvo::Infra::CFile::modeRead; break;
        case SP_OPEN_WRITE: flags = Talvo::Infra::CFile::modeWrite; break;
        case SP_OPEN_READWRITE: flags = Talvo::Infra::CFile::modeReadWrite; break;
        case SP_OPEN_CREATE_READWRITE:
            flags = Talvo::Infra::CFile::modeCreate | Talvo::Infra::CFile::modeReadWrite;
            break;
        case SP_OPEN_CREATE_WRITE:
            flags = Talvo::Infra::CFile::modeCreate | Talvo::Infra::CFile::modeWrite;
            break;
        default: return false;
        }
        return m_file.open(path, flags);
    }
    bool CloseFile() override
    {
        m_name.clear();
        CSPAutoMutexLock lock(m_mutex);
        if (!m_file.isOpen()) {
            return false;
        }
        m_file.close();
        return true;
    }
    bool IsOpen() override { return m_file.isOpen(); }
    unsigned WriteFile(const void* data, unsigned length) override
    {
        if (!m_file.isOpen()) {
            return 0;
        }
        const long n = m_file.write(data, length);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    unsigned ReadFile(void* buffer, unsigned length) override
    {
        if (!m_file.isOpen()) {
            return 0;
        }
        const long n = m_file.read(buffer, length);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    long long GetSize() override { return m_file.isOpen() ? static_cast<long long>(m_file.getLength()) : 0; }
    bool SetPos(long long offset, MOVE_MODE mode) override
    {
        if (!m_file.isOpen()) {
            return false;
        }
        if (mode == SP_MOVE_BEGIN || mode == SP_MOVE_CURRENT || mode == SP_MOVE_END) {
            m_file.seek(offset, static_cast<Talvo::Infra::CFile::SeekPosition>(mode));
        }
        return true;
    }
    const char* GetFileName() override { return m_name.c_str(); }

private:
    std::string m_name;
    CSPMutex m_mutex;
    Talvo::Infra::CFile m_file;
};

// The adapter library, loaded once with all its entry points, and one adapter
// system per set of credentials and host (each address uses its own: with one
// system for the process, made for the first address, a file of a second
// store was looked for on the first one, under the first one's user).
class CEFSLifeControl {
public:
    static CEFSLifeControl& instance()
    {
        static CEFSLifeControl control;
        return control;
    }

    bool LoadEFSLibrary()
    {
        if (m_loaded) {
            return true;
        }
        void* lib = CSPSystem::Load("libEFSAdapter.so");
        if (lib == nullptr) {
            return false;
        }
        EFSFunctions f;
        bool all = true;
        auto bind = [&](auto& slot, const char* name) {
            void* p = CSPSystem::GetProcAddress(lib, name);
            all = all && p != nullptr;
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
        };
        bind(f.efsCreate, "efsCreate");
        bind(f.efsClose, "efsClose");
        bind(f.efsOpenFile, "efsOpenFile");
        bind(f.efsRead, "efsRead");
        bind(f.efsSeek, "efsSeek");
        bind(f.efsTell, "efsTell");
        bind(f.efsCloseFile, "efsCloseFile");
        bind(f.isEFSHandleValid, "isEFSHandleValid");
        bind(f.isEFSFileHandleValid, "isEFSFileHandleValid");
        if (!all) {
            return false;
        }
        m_functions = f;
        m_loaded = true;
        return true;
    }

    // The system for these credentials and host, created on first use;
    // null when the adapter is missing.
    void* systemFor(const URLInfo& url, EFSFunctions& functions)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!LoadEFSLibrary()) {
            return nullptr;
        }
        functions = m_functions;
        const auto key = std::make_tuple(url.host, url.port, url.user, url.password);
        auto it = m_systems.find(key);
        if (it != m_systems.end()) {
            return it->second;
        }
        // The adapter's configuration record: host, port, user and password,
        // the rest zero.
        struct EFSConfig {
            const char* host;
            int32_t port;
            int32_t zero;
            const char* user;
            const char* password;
            unsigned char rest[120];
        } config{};
        static_assert(sizeof(EFSConfig) == 152);
        config.host = url.host.c_str();
        config.port = url.port;
        config.user = url.user.c_str();
        config.password = url.password.c_str();
        void* system = m_functions.efsCreate(&config);
        if (system == nullptr) {
            return nullptr;
        }
        m_systems.emplace(key, system);
        return system;
    }

private:
    std::mutex m_mutex;
    bool m_loaded = false;
    EFSFunctions m_functions;
    std::map<std::tuple<std::string, int, std::string, std::string>, void*> m_systems;
};

}  // namespace

// ------------------------------------------------------------- CEFSFile

CEFSFile::CEFSFile(const EFSFunctions& functions, EFSHandle system)
    : m_fn(functions)
    , m_system(system)
{
}

CEFSFile::~CEFSFile()
{
    CloseFile();
}

bool CEFSFile::handleValid()
{
    return m_file != nullptr && m_fn.isEFSFileHandleValid != nullptr && m_fn.isEFSFileHandleValid(m_file) == 1;
}

bool CEFSFile::OpenFile(const char* path, OPEN_MODE mode)
{
    if (path == nullptr || m_fn.efsOpenFile == nullptr || m_fn.isEFSHandleValid == nullptr ||
        m_fn.isEFSHandleValid(m_system) == 0 || mode != SP_OPEN_READ) {
        return false;
    }
    if (handleValid()) {
        CloseFile();
    }
    URLInfo url;
    if (!CSPConvert::ParseUrl(path, url)) {
        return false;
    }
    m_name = path;
    m_size = -1;
    m_file = m_fn.efsOpenFile(m_system, url.path.c_str(), 1);
    return handleValid();
}

bool CEFSFile::CloseFile()
{
    if (m_fn.efsCloseFile != nullptr && handleValid()) {
        m_fn.efsCloseFile(m_file);
    }
    // A closed handle is never handed to the adapter again, not even to ask
    // whether it is valid: the adapter may have freed what it points at.
    m_file = nullptr;
    return true;
}

bool CEFSFile::IsOpen()
{
    return handleValid();
}

unsigned CEFSFile::ReadFile(void* buffer, unsigned length)
{
    if (m_fn.efsRead == nullptr || !handleValid() || length == 0 || buffer == nullptr) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned got = 0;
    int idle = 0;
    while (got < length) {
        const int n = m_fn.efsRead(m_file, out + got, length - got);
        if (n > 0 && static_cast<unsigned>(n) <= length - got) {
            got += static_cast<unsigned>(n);
            idle = 0;
        } else if (n == 0) {
            // The adapter has nothing yet: ask again, but not for ever (an
            // adapter that keeps answering 0 held the reader in a busy loop).
            if (++idle >= kMaxIdleReads) {
                break;
            }
        } else if (n == -1) {
            CloseFile();
            break;
        } else {
            break;  // end of file (-2) or a result out of range
        }
    }
    return got;
}

long long CEFSFile::GetSize()
{
    if (m_size >= 0) {
        return m_size;
    }
    if (m_fn.efsSeek == nullptr || m_fn.efsTell == nullptr || !handleValid()) {
        return -1;
    }
    const long long here = m_fn.efsTell(m_file);
    m_fn.efsSeek(m_file, 0, 2);
    m_size = m_fn.efsTell(m_file);
    m_fn.efsSeek(m_file, here, 0);
    return m_size;
}

bool CEFSFile::SetPos(long long offset, MOVE_MODE mode)
{
    if (m_fn.efsSeek == nullptr || !handleValid()) {
        return false;
    }
    return m_fn.efsSeek(m_file, offset, static_cast<int>(mode)) == 1;
}

// ---------------------------------------------------------- CFileFactory

std::string CFileFactory::printablePath(const char* path)
{
    if (path == nullptr) {
        return std::string();
    }
    std::string s(path);
    if (s.compare(0, 6, "efs://") != 0) {
        return s;
    }
    // Everything between the scheme and the last '@' before the path is the
    // user name and password.
    const size_t slash = s.find('/', 6);
    const size_t at = s.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at == std::string::npos || at < 6) {
        return s;
    }
    return "efs://***@" + s.substr(at + 1);
}

CSPSmartPtr<IFileManipulate> CFileFactory::createFileManipObj(const char* path, OPEN_MODE mode)
{
    if (path == nullptr) {
        return CSPSmartPtr<IFileManipulate>(new CNullFileManip());
    }
    // The address goes without its user name and password: written out, the
    // store's password stood in the clear on standard output.
    std::printf("createFileManipObj FileName = %s", printablePath(path).c_str());
    std::fflush(stdout);
    if (std::strncmp(path, "efs://", 6) != 0) {
        auto* file = new (std::nothrow) CSPFile();
        if (file != nullptr) {
            if (file->OpenFile(path, mode)) {
                return CSPSmartPtr<IFileManipulate>(file);
            }
            delete file;
        }
        return CSPSmartPtr<IFileManipulate>(new CNullFileManip());
    }
    URLInfo url;
    if (mode == SP_OPEN_READ && CSPConvert::ParseUrl(path, url)) {
        EFSFunctions functions;
        void* system = CEFSLifeControl::instance().systemFor(url, functions);
        if (system != nullptr) {
            auto* file = new (std::nothrow) CEFSFile(functions, system);
            if (file != nullptr) {
                if (file->OpenFile(path, mode)) {
                    return CSPSmartPtr<IFileManipulate>(file);
                }
                delete file;
            }
        }
    }
    return CSPSmartPtr<IFileManipulate>(new CNullFileManip());
}

}  // namespace Talvo::StreamParser

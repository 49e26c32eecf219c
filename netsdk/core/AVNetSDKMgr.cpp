#include "netsdk/core/AVNetSDKMgr.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "netsdk/core/Manager.h"

std::string CAVNetSDKMgr::LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CAVNetSDKMgr::LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

CAVNetSDKMgr::CAVNetSDKMgr()
{
    std::string folder = LibraryFolder();
    if (folder.empty()) return;
    std::string path = folder + "/" + LibraryName();
    struct stat st {};
    // Only a regular file in our own folder; never a search of the library path.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    m_hLib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hLib != nullptr) m_pfnStartup = reinterpret_cast<int (*)()>(::dlsym(m_hLib, "AV_Startup"));
}

CAVNetSDKMgr::~CAVNetSDKMgr()
{
    if (m_hLib != nullptr) ::dlclose(m_hLib);
}

CAVNetSDKMgr& GetAVNetSDKMgr()
{
    static CAVNetSDKMgr bridge;
    return bridge;
}

bool CAVNetSDKMgr::IsDeviceValid(LLONG handle)
{
    if (m_hLib == nullptr || handle == 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_devices.count(handle) != 0;
}

bool CAVNetSDKMgr::IsServiceValid(LLONG, int)
{
    // Services exist only on the bridge's own devices, and the bridge keeps
    // no device without the library.
    return false;
}

int CAVNetSDKMgr::Startup()
{
    if (m_pfnStartup == nullptr) {
        CManager::SetLastError(NET_NOT_SUPPORTED);
        return 0;
    }
    return m_pfnStartup() != 0 ? 1 : 0;
}

void CAVNetSDKMgr::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.clear();
}

LLONG CAVNetSDKMgr::Login(const char*, int, int, const char*, const char*, NET_DEVICEINFO_Ex*, int*)
{
    CManager::SetLastError(NET_NOT_SUPPORTED);
    return 0;
}

void CAVNetSDKMgr::SetNetworkParam(const NET_PARAM*) {}

int CAVNetSDKMgr::Unsupported()
{
    CManager::SetLastError(NET_NOT_SUPPORTED);
    return 0;
}

/*
 * Passes the application's calls on to the plain functions and the P2P solution that do the work.
 * Texts become std::string first, so a null pointer arrives as an empty one, and null records are
 * answered or ignored here. Nothing is kept between calls.
 */
#include "p2p/namesolution/NameSolution.h"

#include <list>

#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/EasyQuery.h"
#include "p2p/namesolution/P2PSolution.h"
#include "p2p/namesolution/PreLogin.h"

namespace {
std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }
}  // namespace

// Registers a P2P server with the P2P solution.
static int AddP2PInfo(const std::string& server, const std::string& password, const std::string& domain, int port)
{
    return Talvo::Mobile::CP2PSolution::GetInstance()->addP2PInfo(server, password, domain, port);
}

std::string NameSolution::GetDeviceListWith(const char* email, const char* password, const char* domain)
{
    return GetDeviceList(text(email), text(password), text(domain));
}

// The :: picks the file-level function, which the member of the same name hides; its result is not
// passed on.
bool NameSolution::AddP2PInfo(const char* server, const char* password, const char* domain, int port)
{
    ::AddP2PInfo(text(server), text(password), text(domain), port);
    return true;
}

// Without a record the result has handle 0 and LOGIN_ERROR_NOT_RESOLVED, and realServer is left
// untouched.
LoginHandle NameSolution::GetDeviceHandle(TagLoginDeviceInfo* info, std::string* realServer)
{
    if (info == nullptr) {
        LoginHandle failed{};
        failed.errorCode = LOGIN_ERROR_NOT_RESOLVED;
        return failed;
    }
    info->useThread = false;
    std::string server;
    LoginHandle h = ::GetDeviceHandle(*info, server);
    if (realServer != nullptr) *realServer = server;
    return h;
}

void NameSolution::setPreLoginDevice(const TagLoginDeviceInfo* devices, int count)
{
    std::list<TagLoginDeviceInfo> list;
    // A null array gives an empty list whatever count says. The records are copied, so the caller
    // may free them afterwards.
    for (int i = 0; devices != nullptr && i < count; ++i) list.push_back(devices[i]);
    setPreLoginDeviceList(std::move(list));
}

void NameSolution::startPreLoginService(int maxCount) { startLoginService(maxCount); }
void NameSolution::stopPreLoginService() { stopLoginService(); }
void NameSolution::deletePreLoginDevice(const char* deviceId) { deleteDevice(text(deviceId)); }

void NameSolution::updatePreLoginDevice(const TagLoginDeviceInfo* device)
{
    if (device != nullptr) updateDevice(*device);
}

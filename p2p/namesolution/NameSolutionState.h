// The process-wide stores shared by device handle resolution and the
// pre-login service.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <map>
#include <string>
#include <vector>

#include "base/Infra3/Mutex.h"
#include "p2p/namesolution/LoginDeviceInfo.h"

namespace Talvo::Mobile::NameSolution {

struct LoginDeviceInfoEx {
    TagLoginDeviceInfo info;
    bool held = false;  // the entry owns one reference on the login
};

struct PreLoginList {
    Infra::CMutex mutex;  // the list, the limit and allLoginInfo
    std::vector<LoginDeviceInfoEx> entries;
    int maxCount = 0;
    std::map<std::string, TagLoginDeviceInfo> allLoginInfo;  // last request per device
};

PreLoginList& preLoginList();

// Gives the reference of an entry back when it holds one.
void releaseHeld(LoginDeviceInfoEx& entry);

}  // namespace Talvo::Mobile::NameSolution

// The task runner: a piece of device work that needs the device's login
// handle, run behind the waiting overlay on a worker of its own or on the
// calling thread; the handle's reference is given back afterwards.
#pragma once

#include <functional>
#include <memory>

#include "components/login/LoginManager.h"

namespace talvo::app {

class MMDevice;

class TaskInfo {
public:
    // The work: the login record (handle 0 with its error code when there is
    // no login) and the parameter handed through.
    using Work = std::function<void(LoginHandle* handle, void* param)>;

    TaskInfo(std::shared_ptr<MMDevice> device, Work call, void* param);
    // Logs in, runs the work once and gives the reference back.
    void taskDealInternal();

    std::shared_ptr<MMDevice> mDevice;
    Work mCall;
    void* mParam;
};

class TaskManager {
public:
    // YES: behind the waiting overlay (the call returns at once); NO: at
    // once on the calling thread, which should be a worker already.
    static void dealTaskByHandle(const std::shared_ptr<MMDevice>& device, bool block, TaskInfo::Work work,
                                 void* param);
};

}  // namespace talvo::app

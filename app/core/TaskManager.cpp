/*
 * Wraps device work in a login: fetch the handle, run the work, give the reference back. The work
 * runs on the thread that executes the task, so its param must stay valid until then.
 */
#include "app/core/TaskManager.h"

#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "p2p/namesolution/NameSolution.h"

namespace talvo::app {

TaskInfo::TaskInfo(std::shared_ptr<MMDevice> device, Work call, void* param)
    : mDevice(std::move(device)),
      mCall(std::move(call)),
      mParam(param)
{}

void TaskInfo::taskDealInternal()
{
    TagLoginDeviceInfo info = mDevice ? MMPublicFun::getLoginDevice(*mDevice) : TagLoginDeviceInfo{};
    std::string server;
    LoginHandle handle = NameSolution::GetDeviceHandle(&info, &server);
    // The work is called even without a login, so it must check for handle 0 itself.
    if (mCall) mCall(&handle, mParam);
    if (handle.handle != 0) CLoginManager::instance()->release(info.strDeviceID.c_str());
}

void TaskManager::dealTaskByHandle(const std::shared_ptr<MMDevice>& device, bool block, TaskInfo::Work work,
                                   void* param)
{
    auto task = std::make_shared<TaskInfo>(device, std::move(work), param);
    // The lambda's copy of the pointer keeps the task alive after this call returns.
    if (block) QXHudPrecess::sharedInstance().showWaiting("", [task] { task->taskDealInternal(); }, true, nullptr);
    else task->taskDealInternal();
}

}  // namespace talvo::app

/*
 * Changes a device user's password by finding the user in the list queried from the device and
 * sending that record back twice, once with the new password and once with the old. The order is
 * fixed: lengths are checked before the device is asked, and the operation is sent only for a name
 * that was found. A failure returns false and gives the block a text chosen by error code; code 0
 * stands for failures that have no SDK error.
 */
#include "app/config/RemoteConfigView/QXConfigDeviceUserInfo.h"

#include <cstring>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/core/QXPubfun.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"

namespace talvo::app {

using namespace accessor;

namespace {

const char* const kFile = "QXConfigDeviceUserInfo.cpp";

// Copies at most 127 bytes into a zeroed field, so the last byte stays 0 as terminator. A longer
// text would be cut here without notice, which is why the caller checks the length first.
void putText(char (&field)[128], const std::string& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

}  // namespace

std::string QXConfigDeviceUserInfo::errorMessageFor(uint32_t error)
{
    switch (error) {
        case 0x80000019:
        case 0x8000017B:
        case 0x80000190:
            return QXPubfun::DPLocalizedString("common_msg_pwd_modify_not_allowed");
        case 0x80000064:
        case 0x80000096:
            return QXPubfun::DPLocalizedString("common_msg_pwd_modify_pwd_error");
        case 0x80000097:
            return QXPubfun::DPLocalizedString("common_msg_pwd_modify_dif_pwd");
        default:
            return QXPubfun::DPLocalizedString("common_msg_pwd_modify_faild");
    }
}

// The SDK's last error has to be read before another SDK call on this thread can replace it.
std::string QXConfigDeviceUserInfo::getErrorMessage() { return errorMessageFor(lastError()); }

bool QXConfigDeviceUserInfo::modifyDevicePassword(const std::string& userName, const std::string& oldPassword,
                                                  const std::string& newPassword, int64_t loginHandle,
                                                  const ConfigTextBlock& errorInfo)
{
    auto fail = [&](const std::string& text) {
        if (errorInfo) errorInfo(text);
        return false;
    };
    // A password the 128-byte members cannot hold whole is refused, not cut.
    if (oldPassword.size() > kMaxPasswordBytes || newPassword.size() > kMaxPasswordBytes) {
        configLog("%s %d password longer than %zu bytes", kFile, __LINE__, kMaxPasswordBytes);
        return fail(errorMessageFor(0));
    }
    auto info = zeroed<_USER_MANAGE_INFO_NEW>();
    // The struct states its own size, which zeroing left at 0, so it is set before the query.
    info->dwSize = sizeof *info;
    if (CLIENT_QueryUserInfoNew(loginHandle, info.get(), nullptr, kWaitMs) == 0) {
        configLog("%s %d device query User Info failed! error: %x", kFile, __LINE__, lastError());
        return fail(getErrorMessage());
    }
    const uint32_t count = std::min<uint32_t>(info->nUserCount, 200);
    _USER_INFO_NEW* user = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = info->stUsers[i].name;
        // The length is bounded by the field, since a name that fills it has no terminator. The
        // match is exact, case included.
        if (std::string(name, strnlen(name, sizeof info->stUsers[i].name)) == userName) {
            user = &info->stUsers[i];
            configLog("%s %d find accountName!", kFile, __LINE__);
            break;
        }
    }
    if (user == nullptr) {
        // Not the thread's stale last error: an earlier call's error (a wrong
        // old password) would be shown for a user who is simply not there.
        configLog("%s %d cannot find userName:[%s]", kFile, __LINE__, userName.c_str());
        return fail(errorMessageFor(0));
    }
    // The copy is taken before either password is written, so the two records differ only in
    // passWord. `user` points into `info`, which must outlive the operation.
    auto changed = std::make_unique<_USER_INFO_NEW>(*user);
    putText(changed->passWord, newPassword);
    putText(user->passWord, oldPassword);
    const bool ok = CLIENT_OperateUserInfoNew(loginHandle, 6, changed.get(), user, nullptr, kWaitMs) != 0;
    // Runs before the result is looked at, so the failure return passes through it as well.
    std::memset(changed->passWord, 0, sizeof changed->passWord);
    std::memset(user->passWord, 0, sizeof user->passWord);
    if (!ok) {
        configLog("%s %d device modify password failed! error: %x", kFile, __LINE__, lastError());
        return fail(getErrorMessage());
    }
    configLog("%s %d modify password success!", kFile, __LINE__);
    return true;
}

}  // namespace talvo::app

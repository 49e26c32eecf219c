// The door screens' one-second tip of a localized text (a key without a
// text shows nothing), with the failure's cause after it when one is given.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself"
#endif

#include <string>

#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"

namespace talvo::app {

inline void doorTip(const std::string& key, const std::string& cause = {})
{
    QXPublicFun::showMsg(QXPublicFun::failureWithCause(QXPubfun::DPLocalizedString(key), cause));
}

}  // namespace talvo::app

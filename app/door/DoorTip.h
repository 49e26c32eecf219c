// The door screens' one-second tip of a localized text (a key without a
// text shows nothing).
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself"
#endif

#include <string>

#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"

namespace talvo::app {

inline void doorTip(const std::string& key)
{
    QXPublicFun::showMsg(QXPubfun::DPLocalizedString(key));
}

}  // namespace talvo::app

// The login component's lines in the mobile log (tag "login", DEBUG).
#pragma once
#ifndef TALVO_INSIDE_components_login
#error "components_login keeps this header to itself: include components/login/LoginManager.h"
#endif

#include "base/Log/MobileLog.h"

#define LOGIN_LOG(...) MobileLogPrintFull(__FILE__, __LINE__, __func__, Talvo::Mobile::LOG_LEVEL_DEBUG, "login", __VA_ARGS__)

// The login component's lines in the mobile log (tag "login", DEBUG).
#pragma once

#include "base/Log/MobileLog.h"

#define LOGIN_LOG(...) MobileLogPrintFull(__FILE__, __LINE__, __func__, Talvo::Mobile::LOG_LEVEL_DEBUG, "login", __VA_ARGS__)

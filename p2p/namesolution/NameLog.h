// Name solution's lines in the mobile log (DEBUG): the tag "name" for the
// web-service client and host cache, "NameSolution" for resolution,
// "PreLogin" for the pre-login service and "CP2PSolution" for P2P mapping.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include "base/Log/MobileLog.h"

#define NAME_LOG_TAG(tag, ...) \
    MobileLogPrintFull(__FILE__, __LINE__, __func__, Talvo::Mobile::LOG_LEVEL_DEBUG, tag, __VA_ARGS__)
#define QUERY_LOG(...) NAME_LOG_TAG("name", __VA_ARGS__)
#define NS_LOG(...) NAME_LOG_TAG("NameSolution", __VA_ARGS__)
#define PRELOGIN_LOG(...) NAME_LOG_TAG("PreLogin", __VA_ARGS__)
#define P2P_LOG(...) NAME_LOG_TAG("CP2PSolution", __VA_ARGS__)

// What the files of the text-protocol configurations share: the head of a
// request that names a parameter tree, and bounded copies between record
// fields and texts.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevTextConfig.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace textconfig {

inline int code(uint32_t c) { return static_cast<int>(c); }
const int kRefused = code(NET_RETURN_DATA_ERROR);
const int kIllegal = code(NET_ILLEGAL_PARAM);

// "Method:" and "ParameterName:", the lines every such request begins with.
inline TextLines head(const char* method, const char* name)
{
    TextLines lines;
    lines.add("Method:", method);
    lines.add("ParameterName:", name);
    return lines;
}

// A record's text field up to its terminator, at most its size minus one.
template <std::size_t N>
std::string fieldText(const char (&member)[N])
{
    return std::string(member, ::strnlen(member, N - 1));
}

// A text into a record's field, cut to its size minus one and terminated.
template <std::size_t N>
void putText(char (&member)[N], const std::string& text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    if (n > 0) std::memcpy(member, text.data(), n);
    member[n] = '\0';
}

}  // namespace textconfig

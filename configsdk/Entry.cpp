/*
 * Two C entry points that convert configuration text into a caller's record and back. Each checks
 * its arguments, finds the row for name with FindRow and lets that row's function do the
 * conversion. An unknown name, or a row without that direction, gives 0.
 */
#include "configsdk/qxconfigsdk.h"

#include "configsdk/ConfigTable.h"

#include <cstring>

extern "C" int CLIENT_ParseData(const char* name, const char* text, void* out, unsigned int outLength,
                                unsigned int* returnedLength)
{
    if (name == nullptr || text == nullptr || out == nullptr || outLength == 0) {
        return 0;
    }
    const ConfigSdk::ConfigRow* row = ConfigSdk::FindRow(name);
    if (row == nullptr || row->parse == nullptr) {
        return 0;
    }
    // clearsFrom is a smallest size: at 100, a buffer of 99 bytes is left alone and one of 100 is
    // zeroed whole; 0 turns clearing off.
    if (row->clearsFrom != 0 && outLength >= row->clearsFrom) {
        std::memset(out, 0, outLength);
    }
    return row->parse(text, out, outLength, returnedLength) != 0 ? 1 : 0;
}

extern "C" int CLIENT_PacketData(const char* name, const void* in, unsigned int inLength, char* out,
                                 unsigned int outLength)
{
    if (name == nullptr || in == nullptr || out == nullptr || inLength == 0 || outLength == 0) {
        return 0;
    }
    const ConfigSdk::ConfigRow* row = ConfigSdk::FindRow(name);
    if (row == nullptr || row->packet == nullptr) {
        return 0;
    }
    return row->packet(in, inLength, out, outLength) != 0 ? 1 : 0;
}

// The configuration converter's exported functions. CLIENT_ParseData turns
// the JSON answer of a configuration (or method) name into the name's record
// (or an array of them); CLIENT_PacketData turns records back into the JSON
// value that belongs under "params"."table". Names compare ignoring ASCII
// case, whole. Both return 1 on success and 0 on any failure (null argument,
// zero length, unknown name or direction, bad text, short buffer); they keep
// no state and may run on any thread at once.
#pragma once

#include "netsdk/include/qxconfigsdk_versioned.h"

extern "C" {
int CLIENT_ParseData(const char* name, const char* text, void* out, unsigned int outLength,
                     unsigned int* returnedLength);
int CLIENT_PacketData(const char* name, const void* in, unsigned int inLength, char* out, unsigned int outLength);
}

// Seeds of the device-side fuzz targets, taken from what the project's demo
// device really sends: it runs in-process on 127.0.0.1, a plain client logs
// in under several device descriptions and sends one request of each kind,
// and every answer stream becomes a seed in the input form of its target
// (NetsdkFuzz.h).
#pragma once

#include <string>
#include <vector>

namespace netsdkfuzz {

struct Seeds {
    std::vector<std::string> receive;
    std::vector<std::string> login;
    std::vector<std::string> json;
    std::vector<std::string> text;
};

// Empty lists when the demo device cannot be started.
Seeds MakeDeviceSeeds();

}  // namespace netsdkfuzz

// NameSolution: the application's door to name solution. No state and no
// instances; each call converts its arguments and calls the plain functions
// of device handle resolution, the P2P solution, the web service and the
// pre-login service. A null text counts as empty.
#pragma once

#include <string>

#include "p2p/namesolution/DeviceLogins.h"
#include "p2p/namesolution/LoginDeviceInfo.h"

class NameSolution {
public:
    NameSolution() = delete;

    // The account's device list (the answer body), empty when the request failed.
    static std::string GetDeviceListWith(const char* email, const char* password, const char* domain);
    // Registers a P2P server; always true.
    static bool AddP2PInfo(const char* server, const char* password, const char* domain, int port);
    // Sets info->useThread false, resolves the device and takes a reference
    // on its login; *realServer becomes the (always empty) server text.
    static LoginHandle GetDeviceHandle(TagLoginDeviceInfo* info, std::string* realServer);
    // Hands the first count records to the pre-login list (count <= 0 empties it).
    static void setPreLoginDevice(const TagLoginDeviceInfo* devices, int count);
    static void startPreLoginService(int maxCount);
    static void stopPreLoginService();
    static void deletePreLoginDevice(const char* deviceId);
    static void updatePreLoginDevice(const TagLoginDeviceInfo* device);
};

// TagLoginDeviceInfo: the application's description of one device to log
// in to, the input of name solution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum DeviceLoginType : int32_t {
    DEVICE_LOGIN_BY_SERIAL = 0,   // serial number through the P2P servers
    DEVICE_LOGIN_BY_DDNS = 1,     // dynamic-DNS name, port from the web service
    DEVICE_LOGIN_BY_ADDRESS = 2,  // address or host name with the given port
};

struct TagLoginDeviceInfo {
    // An empty record names no way in (-1): GetDeviceHandle refuses it
    // without a login attempt.
    int32_t nLoginType = -1;
    std::string strDeviceID;   // the key of the login
    std::string strDeviceSeq;  // serial number
    std::string strDomain;     // address, host name or dynamic-DNS name
    std::string strUser;
    std::string strPassword;
    int32_t nPort = 0;
    std::vector<std::string> vecP2PServers;  // P2P servers to try, in order (serial logins)
    bool useThread = false;
};

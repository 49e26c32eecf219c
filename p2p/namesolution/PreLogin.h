// The pre-login service: keeps listed devices logged in ahead of use. One
// login thread per listed device without a login, a check pass every 10 s.
//
// An entry's held flag means the entry owns one reference on the device's
// login; it is given back when the entry leaves the list or the service
// stops.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <list>
#include <string>

#include "p2p/namesolution/LoginDeviceInfo.h"

void setPreLoginDeviceList(std::list<TagLoginDeviceInfo> list);
void deleteDevice(std::string deviceId);
void updateDevice(TagLoginDeviceInfo record);
// Sets the list limit and starts the service thread; 0 on success.
int startLoginService(int maxCount);
// Gives the list's references back, calls off the login threads' attempts
// and stops the service thread; 0 on success.
int stopLoginService();

namespace Talvo::Mobile::PreLogin {
// What the list holds now: device ids in order with their held flags.
std::list<std::pair<std::string, bool>> listedDevices();
// Login threads still running.
int runningLoginThreads();
// The period of the check passes (10,000 ms; tests shorten it).
void setCheckPeriodMs(int ms);
}  // namespace Talvo::Mobile::PreLogin

// Device handle resolution: a stored device (address, dynamic-DNS name or
// serial number) to a shared login of the login component, and back.
#pragma once

#include <string>
#include <vector>

#include "p2p/namesolution/DeviceLogins.h"
#include "p2p/namesolution/LoginDeviceInfo.h"
#include "p2p/namesolution/NameSettings.h"

// Resolves the device and takes a reference on its login. A device already
// logged in through name solution is answered without network traffic.
// Failure: handle 0 with errorCode -1 (not resolved) or the login's error.
// p2pServer is never written. Bounded by the handle budget of the settings.
LoginHandle GetDeviceHandle(TagLoginDeviceInfo& info, std::string& p2pServer);
// The same within a given budget (the pre-login threads end theirs on stop).
LoginHandle GetDeviceHandle(TagLoginDeviceInfo& info, std::string& p2pServer, const Talvo::Mobile::ResolveBudget& budget);
// Gives the caller's reference back; the last user of a serial-number
// device leaves it logged in on the pre-login list. A reference to a login
// that has ended since (dropped, logged out, disconnected) is not given to
// the device's newer login.
int ReleaseDeviceHandle(LoginHandle& handle);
// The caller found its login dead (its connection gone before the SDK's
// notice came): the device's login, when it is still that one, is dropped,
// so that the next GetDeviceHandle logs in afresh. The caller's reference
// goes with it; the handle is forgotten. True when the login was dropped.
bool DropDeviceHandle(LoginHandle& handle);

bool CheckLoginInfo(const std::string& deviceId, LoginHandle& out);
int TryLogin(const std::string& deviceId, const std::string& ip, int port, const std::string& user,
             const std::string& password, LoginHandle& out, bool useThread);
int GetDeviceHandleByDomain(const std::string& domain, const std::string& deviceId, bool askPort,
                            const std::string& user, const std::string& password, int port, LoginHandle& out,
                            bool useThread, const Talvo::Mobile::ResolveBudget& budget);
int GetDeviceHandleBySequence(const std::string& serial, const std::string& deviceId,
                              const std::vector<std::string>& servers, std::string& p2pServer,
                              const std::string& user, const std::string& password, LoginHandle& out,
                              bool useThread, const Talvo::Mobile::ResolveBudget& budget);

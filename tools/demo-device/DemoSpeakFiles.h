// The demo device's loudspeaker prompts and audio files: on a "speak" object
// "speak.startPlayEx" plays the "info" items (kept in order, the "Status"
// answered is a fixture, "OK" at first) and "speak.updateFiles" applies the
// "info" entries to the device's file list ("Add" and "Update" keep a path,
// "Del" removes it; another action is refused). Objects, method lists,
// scripts and the request log are the DemoDomain's. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoSpeakFiles::objects());
//     talvo::demo::DemoSpeakFiles speak(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoSpeakFiles {
public:
    explicit DemoSpeakFiles(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"speak"}; }
    static std::vector<std::string> methods() { return {"speak.startPlayEx", "speak.updateFiles"}; }

    // The "Status" (JSON) of "speak.startPlayEx".
    void setStatus(const std::string& json);
    // The items played ("<Type>:<Detail>") in order, and the file list.
    std::vector<std::string> played() const;
    std::set<std::string> files() const;

private:
    std::string answer(const std::string& method, const JsonRequest& request, const NetSDK::Json::Value& root);

    DemoDomain& m_domain;
    mutable std::mutex m_mutex;
    std::string m_status = "\"OK\"";
    std::vector<std::string> m_played;
    std::set<std::string> m_files;
};

}  // namespace talvo::demo

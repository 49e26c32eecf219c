/*
 * Turns the push subscriptions held by the config manager into payload files in a folder, one for
 * each subscribed entry that could be written. A ring reads the whole table anew, builds each
 * payload, writes it under a temporary name and renames it into place. After that it sets the
 * call's state, if a call table was given. The config manager is held by reference and the call
 * table by plain pointer, so both must outlive the object. Nothing here locks, and the file
 * counter is shared by successive rings.
 */
#include "tools/demo-device/DemoPush.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace talvo::demo {

namespace {

std::string pushTimeNow()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

DemoPush::DemoPush(std::string folder, const ConfigManager& config, DemoVideoTalk* calls)
    : m_folder(std::move(folder)),
      m_config(config),
      m_calls(calls)
{}

std::vector<std::string> DemoPush::ring(const std::string& callID, int channel, const std::string& time)
{
    std::vector<std::string> written;
    NetSDK::Json::Value table;
    NetSDK::Json::Reader reader;
    const std::string text = m_config.table("MobilePushNotificationCfg");
    // A missing, unreadable or non-object table ends the ring here, so the call state is not
    // touched either.
    if (text.empty() || !reader.parse(text, table, false) || !table.isObject()) return written;
    // Taken once before the loop, so the payloads of one ring carry the same time.
    const std::string timeLine = time.empty() ? pushTimeNow() : time;
    for (const auto& key : table.getMemberNames()) {
        const NetSDK::Json::Value& entry = table[key];
        if (!entry.isObject() || !entry["Subscribes"].isArray() || entry["Subscribes"].size() == 0) continue;
        NetSDK::Json::Value payload;
        payload["alarmInfo"]["DevID"] = entry["DevID"].asString();
        payload["alarmInfo"]["channel"] = std::to_string(channel);
        payload["alarmInfo"]["type"] = "CallNoAnswered";
        payload["alarmInfo"]["EventDetail"]["CallID"] = callID;
        payload["aps"]["alert"] = entry["DevName"].asString() + "\n" + timeLine;
        payload["aps"]["sound"] = "b.caf";
        NetSDK::Json::FastWriter writer;
        // Whole files only: a folder watcher never sees one half written.
        const std::string path = m_folder + "/push-" + std::to_string(++m_written) + ".json";
        // The counter has already moved on, so a failed write leaves a gap: if push-2 fails, the
        // next file is push-3.
        const std::string partial = path + ".part";
        {
            // The inner block closes the stream, and so flushes it, before the file is renamed.
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << writer.write(payload);
            if (!out.good()) continue;
        }
        // Only files that reached their final name are reported to the caller.
        if (std::rename(partial.c_str(), path.c_str()) == 0) written.push_back(path);
    }
    // Reached even when no entry was subscribed or no file could be written.
    if (m_calls) m_calls->setCallState(callID, "Calling");
    return written;
}

}  // namespace talvo::demo

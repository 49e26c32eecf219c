// What the demo device answers for the recorded-video road and the JSON-RPC
// services of the SDK core: the binary record search in batches of 16 from
// the requested start time, playback of record files paced piece by piece
// with pause (0xCC) that really stops the sending until the resume, and a
// small JSON side: method lists ("listMethod", "system.listService"),
// remote-object instance and destroy, the media-file finder session, event
// attach with pushed notifications and the alarm-host methods.
//
// The record files are the device's recordings (DeviceOptions::recordings);
// file i is on channel i % channelCount and covers ten minutes starting
// recordStart + i hours. Install on a started device and keep the returned
// object alive while the device runs:
//     auto rec = talvo::demo::installRecordServices(dev, options);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

struct RecordServiceOptions {
    uint16_t channelCount = 4;
    int recordStart[6] = {2026, 3, 14, 9, 0, 0};
    int fileSpacingSeconds = 3600;
    int fileDurationSeconds = 600;
    // Playback pieces (0xBB extension bytes) and the pause between pieces.
    uint32_t pieceSize = 4096;
    uint32_t pieceGapMicros = 200;
    // Methods the device lists ("listMethod" of "system" and per object).
    std::vector<std::string> methods = {"system.listMethod", "system.listService", "mediaFileFind.factory.create",
                                        "mediaFileFind.findFile", "mediaFileFind.findNextFile",
                                        "mediaFileFind.close", "mediaFileFind.destroy", "alarm.factory.instance",
                                        "alarm.destroy", "alarm.setArmMode", "alarm.getChannelsState",
                                        "alarm.setSilentAlarm", "magicBox.factory.instance", "magicBox.destroy",
                                        "magicBox.getProductDefinition", "eventManager.attach",
                                        "eventManager.detach", "eventManager.factory.instance",
                                        "eventManager.destroy", "eventManager.confirmEvent",
                                        "eventManager.confirmEventByPassword", "eventManager.notify",
                                        "PositionManager.factory.instance", "PositionManager.destroy",
                                        "PositionManager.attachUniformInfo", "PositionManager.detachUniformInfo",
                                        "PositionManager.affirmUniformInfoList"};
};

// One record file as the device lists it.
struct DemoRecordFile {
    int index = 0;    // recording index; the cluster number is index + 1
    int channel = 0;
    int64_t start = 0;  // UTC seconds of the device clock
    int64_t end = 0;
    uint32_t sizeKB = 0;
};

class RecordServices {
public:
    virtual ~RecordServices() = default;
    // The files of a channel, in time order.
    virtual std::vector<DemoRecordFile> files(int channel) const = 0;
    // Playback pieces sent so far, and pause packets seen.
    virtual uint64_t playbackBytesSent() const = 0;
    virtual int pausesSeen() const = 0;
    virtual int searchesSeen() const = 0;
    // The JSON requests that were answered with each method (in order).
    virtual std::vector<std::string> methodsCalled() const = 0;
    // Pushes one event notification to every attached client.
    virtual int pushEvent(const std::string& code, int index, const std::string& action) = 0;
    // Pushes one position notification to every client attached to the
    // position manager: the list id and its entries (a JSON array text).
    virtual int pushPositions(uint32_t infoListId, const std::string& entriesJson) = 0;
    // The position lists the clients acknowledged: {list id, object}.
    virtual std::vector<std::pair<uint32_t, uint32_t>> positionAffirms() const = 0;
    // Remote objects currently alive.
    virtual int liveObjects() const = 0;
};

std::unique_ptr<RecordServices> installRecordServices(DemoDevice& device, const RecordServiceOptions& options = {});

// Packed protocol time (years from 2000 in the top six bits).
uint32_t packDemoTime(int64_t utcSeconds);

}  // namespace talvo::demo

// The JSON-RPC services of the demo device that the SDK core's tests and
// benchmarks use: method lists ("listMethod", "system.listService"),
// remote-object instance and destroy, the media-file finder session over the
// device's record files, event and position attach with pushed
// notifications (and the position acknowledgements), and the alarm-host
// methods. The record search, playback and download themselves are the
// device's own (its store feature); this object reports what they saw.
//
// Install on a device and keep the returned object alive while the device
// runs:
//     auto rec = talvo::demo::installRecordServices(dev, options);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

struct RecordServiceOptions {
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

class RecordServices {
public:
    virtual ~RecordServices() = default;
    // The files of a channel, in time order.
    virtual std::vector<DemoRecordFile> files(int channel) const = 0;
    // The device's playback bytes sent so far, pause packets and record
    // searches seen.
    virtual uint64_t playbackBytesSent() const = 0;
    virtual int pausesSeen() const = 0;
    virtual int searchesSeen() const = 0;
    // The JSON requests that were answered with each method (in order).
    virtual std::vector<std::string> methodsCalled() const = 0;
    // Pushes one event notification to every attached client.
    // `dataJson`, when given, is the event's "Data" object.
    virtual int pushEvent(const std::string& code, int index, const std::string& action,
                          const std::string& dataJson = "") = 0;
    // Pushes one position notification to every client attached to the
    // position manager: the list id and its entries (a JSON array text).
    virtual int pushPositions(uint32_t infoListId, const std::string& entriesJson) = 0;
    // The position lists the clients acknowledged: {list id, object}.
    virtual std::vector<std::pair<uint32_t, uint32_t>> positionAffirms() const = 0;
    // Remote objects currently alive.
    virtual int liveObjects() const = 0;
};

std::unique_ptr<RecordServices> installRecordServices(DemoDevice& device, const RecordServiceOptions& options = {});

// Packed protocol time (years from 2000 in the top six bits) of UTC seconds.
uint32_t packDemoTime(int64_t utcSeconds);

}  // namespace talvo::demo

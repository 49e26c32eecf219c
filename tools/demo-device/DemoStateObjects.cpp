// The demo device's network and stream objects (see DemoStateObjects.h).
#include "tools/demo-device/DemoStateObjects.h"

namespace talvo::demo {

// Registers one handler per method on the domain and keeps no state of its own. The handlers don't
// capture this object: two capture nothing and the others own a copy of their params text.
DemoStateObjects::DemoStateObjects(DemoDomain& domain)
{
    domain.serve("netApp.getNetInterfaces", [](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                               const NetSDK::Json::Value&) {
        return DemoDevice::jsonResult(
            r, R"({"netInterface":[{"Name":"eth0","Type":"Normal","Valid":true,"Virtual":false,"Speed":1000,)"
               R"("DHCP":"Success","PhysicalAddress":"00:11:22:33:44:55","ConnStatus":"Connected"},)"
               R"({"Name":"wlan0","Type":"Wireless","Valid":true,"Speed":54,"DHCP":"Disable","ApSSID":"demo",)"
               R"("SupportedModes":["802.11b","802.11g"]}]})");
    });
    domain.serve("StreamApp.getStreamURLList", [](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                  const NetSDK::Json::Value& request) {
        // Only the first entry of "channels" is read. It passes through a number, so it can go
        // unquoted into the JSON below: channels [3,5] gives c = "3" and two URLs with
        // "channel=3", ending in subtype 0 and 1.
        const std::string c = std::to_string(request["params"]["channels"][0u].asUInt());
        const std::string base = "rtsp://127.0.0.1:554/cam/realmonitor?channel=" + c + "&subtype=";
        return DemoDevice::jsonResult(r, R"({"channels":[{"channel":)" + c + R"(,"URLList":[")" + base + R"(0",")" +
                                             base + R"(1"]}]})");
    });
    // Serves the same params for every request to a method. The inner lambda copies the text
    // because the argument is gone when this call returns, while the handler runs later.
    auto fixed = [&domain](const std::string& method, std::string params) {
        domain.serve(method, [params](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                      const NetSDK::Json::Value&) { return DemoDevice::jsonResult(r, params); });
    };
    fixed("SCADA.getPointList",
          R"({"info":[{"Index":[1,2],"Path":"/p0"},{"Index":[3],"Path":"/p1"},{"Index":[],"Path":"/p2"}]})");
    // "meter2" has neither "YX" nor "YC", so a reader must cope with absent lists.
    fixed("SCADA.getInfo", R"({"info":[{"DevName":"meter1","YX":[1,0],"YC":[2.5]},{"DevName":"meter2"}]})");
    fixed("SCADA.getCaps", R"({"caps":{"DevInfo":[{"DevType":"Meter","DevName":["meter1","meter2"]}]}})");
    fixed("SCADA.get", R"({"info":[{"Type":"yk","ID":"p1","MeasuredVal":2.5,"Status":7,)"
                       R"("RecordTime":"2026-12-13 08:30:00"},{"Type":"YC","ID":"p2","MeasuredVal":0.4,"Status":3}]})");
    // The text is the JSON literal null, not a string.
    fixed("devVideoInput.setFishEyeEPtz", "null");
    fixed("encode.getWholeState", R"({"state":1})");
    // The null entry comes first, so the one real device sits at index 1.
    fixed("SCADA.getDeviceList", R"({"devices":[null,{"DeviceId":"d1","DevName":"meter1"}]})");
}

}  // namespace talvo::demo

// The JSON services' fault modes: answers sent with the error status that
// carry a detail and a code of any type.
#include "tools/demo-device/DemoFaults.h"

namespace talvo::demo::faults {

std::string errorAnswerText(const JsonRequest& request, const ErrorAnswer& answer)
{
    std::string text = "{\"id\":" + std::to_string(request.id) + ",\"result\":" + (answer.result ? "true" : "false");
    text += ",\"error\":{";
    if (!answer.codeJson.empty()) text += "\"code\":" + answer.codeJson + ",";
    text += "\"message\":\"refused\"}";
    if (answer.detail) text += ",\"params\":{\"detail\":{\"reason\":\"refused by the device\"}}";
    text += ",\"session\":" + std::to_string(request.session) + "}";
    return text;
}

void answerWithError(DemoDevice& device, const std::string& method, const ErrorAnswer& answer)
{
    device.setJsonMethod(method, [answer](DemoDevice& d, DemoDevice::ConnId conn, const std::string&,
                                          const JsonRequest& r) {
        d.sendJsonAnswer(conn, r.command, r.packetId, errorAnswerText(r, answer), {}, 1);
        return std::string();
    });
}

}  // namespace talvo::demo::faults

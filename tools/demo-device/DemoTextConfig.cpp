/*
 * Answers text-protocol configuration requests from memory. installTextConfig ties each name to
 * TextConfigStore::answer, which logs the request and then stores or returns lines depending on
 * the method's prefix. Lines and log share one mutex, since the device's handlers and the test's
 * own calls may come from different threads.
 */
#include "tools/demo-device/DemoTextConfig.h"

namespace talvo::demo {

namespace {

// The key includes its colon. The value runs to the next CR LF or the end of the text, and is
// empty when the key is missing.
std::string valueOf(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const std::size_t begin = at + key.size();
    const std::size_t end = text.find("\r\n", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The request's lines after its head, each ended by CR LF.
std::string bodyLines(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // After a last line without CR LF this lies past the end, which stops the loop.
        at = end + 2;
        if (line.empty() || line.rfind("TransactionID:", 0) == 0 || line.rfind("Method:", 0) == 0 ||
            line.rfind("ParameterName:", 0) == 0)
            continue;
        out += line + "\r\n";
    }
    return out;
}

}  // namespace

void TextConfigStore::setLines(const std::string& name, const std::string& lines)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines[name] = lines;
}

std::string TextConfigStore::lines(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_lines.find(name);
    return it == m_lines.end() ? std::string() : it->second;
}

std::vector<std::string> TextConfigStore::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string TextConfigStore::answer(const std::string& name, const std::string& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    const std::string method = valueOf(request, "Method:");
    // A set replaces the whole entry, so keys absent from the request are gone afterwards.
    if (method.rfind("Set", 0) == 0) m_lines[name] = bodyLines(request);
    const std::string lines = method.rfind("Get", 0) == 0 ? m_lines[name] : std::string();
    // FaultCode follows the stored lines directly, which is why each of them must end with CR LF.
    return "TransactionID:" + valueOf(request, "TransactionID:") + "\r\nMethod:" + method +
           "Response\r\nParameterName:" + name + "\r\n" + lines + "FaultCode:OK\r\n\r\n";
}

// The handlers keep the bare store pointer, so the store must outlive their use by the device.
void installTextConfig(DemoDevice& device, TextConfigStore* store, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        device.setTextRequest(name, [store, name](DemoDevice&, DemoDevice::ConnId, const std::string& request,
                                                  const Packet&) { return store->answer(name, request); });
    }
}

}  // namespace talvo::demo

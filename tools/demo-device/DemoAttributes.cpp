/*
 * Answers chosen system information queries of a demo device with texts a test sets, and counts
 * the version queries. The filter picks its answer under the mutex that the setters also take,
 * then sends it after the lock is released. When no answer was picked it returns false and the
 * packet passes on.
 */
#include "tools/demo-device/DemoAttributes.h"

namespace talvo::demo {

namespace {
constexpr uint8_t kVersionInfo = 1;
constexpr uint8_t kSoftwareText = 8;
constexpr uint8_t kDeviceTypeText = 11;
constexpr std::size_t kShortVersionAnswer = 8;
}  // namespace

void AttributeServices::setDeviceTypeText(std::optional<std::string> text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_type = std::move(text);
}

void AttributeServices::setSoftwareVersionText(std::optional<std::string> text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = std::move(text);
}

void AttributeServices::setVersionAnswerShort(bool cut)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_short = cut;
}

int AttributeServices::versionQueries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_versionQueries;
}

void installAttributeServices(DemoDevice& device, AttributeServices* services)
{
    device.addFilter(0xA4, [services](DemoDevice& dev, DemoDevice::ConnId conn, const Packet& p) {
        const uint8_t type = p.header[8];
        std::optional<std::string> answer;
        {
            std::lock_guard<std::mutex> lock(services->m_mutex);
            if (type == kVersionInfo) {
                // Counted before an answer is chosen, so a query that passes on to the device
                // counts too.
                ++services->m_versionQueries;
                if (services->m_short) answer = std::string(kShortVersionAnswer, '\0');
            } else if (type == kSoftwareText) {
                ++services->m_versionQueries;
                // An empty string is still an answer and gets sent, while nullopt lets the query
                // pass on; the short setting therefore wins over a text that was set.
                answer = services->m_short ? std::optional<std::string>(std::string()) : services->m_version;
            } else if (type == kDeviceTypeText) {
                answer = services->m_short ? std::optional<std::string>(std::string()) : services->m_type;
            }
        }
        if (!answer) return false;
        dev.sendPacket(conn, answers::b4(type, *answer));
        return true;
    });
}

}  // namespace talvo::demo

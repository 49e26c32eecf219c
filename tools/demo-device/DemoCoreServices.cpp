/*
 * Keeps a log, guarded by its own mutex, of what a demo device sees of PTZ control and talk, so a
 * test thread can read it while the device's thread writes it. installCoreServices() feeds it in
 * two ways: a filter on command 0x12 decodes each PTZ packet into a PtzCommand, and the log itself
 * becomes the device's talk observer. The getters return copies, so a result does not change as
 * more traffic arrives.
 */
#include "tools/demo-device/DemoCoreServices.h"

namespace talvo::demo {

void CoreServicesLog::addPtz(const PtzCommand& c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptz.push_back(c);
}

std::vector<PtzCommand> CoreServicesLog::ptz() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptz;
}

std::size_t CoreServicesLog::ptzCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptz.size();
}

void CoreServicesLog::addTalkRequest(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_talk.push_back(text);
}

std::vector<std::string> CoreServicesLog::talkRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_talk;
}

void CoreServicesLog::addAudioIn(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioIn += bytes;
}

void CoreServicesLog::addAudioOut(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioOut += bytes;
}

std::string CoreServicesLog::audioIn() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioIn;
}

std::string CoreServicesLog::audioOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioOut;
}

void CoreServicesLog::countTalk(bool start)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The conditional yields the chosen counter itself, not a copy, so the increment lands in the
    // member.
    ++(start ? m_starts : m_stops);
}

int CoreServicesLog::talkStarts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

int CoreServicesLog::talkStops() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

void installCoreServices(DemoDevice& device, CoreServicesLog* log)
{
    // PTZ: byte 8 = 1 marks a stop; the channel is byte 9 with its high byte
    // at 2; commands 51, 67, 75 and 76 carry their parameters as u32 at 20,
    // 24 and 28; a preset name follows as "PresetName:%s\r\n\r\n".
    device.addFilter(0x12, [log](DemoDevice&, DemoDevice::ConnId, const Packet& p) {
        // Even without a log the packet counts as handled, so neither a later filter nor the
        // command table sees it.
        if (log == nullptr) return true;
        PtzCommand c;
        c.at = std::chrono::steady_clock::now();
        const uint8_t* h = p.header.data();
        // With byte 2 = 1 and byte 9 = 4 the channel is 256 + 4 = 260.
        c.channel = (h[2] << 8) | h[9];
        c.command = h[10];
        c.stop = h[8] == 1;
        if (c.command == 51 || c.command == 67 || c.command == 75 || c.command == 76) {
            c.param1 = static_cast<int>(getU32(h + 20));
            c.param2 = static_cast<int>(getU32(h + 24));
            c.param3 = static_cast<int>(getU32(h + 28));
        } else {
            // The other commands carry single bytes, so these parameters stay within 0 to 255.
            c.param1 = h[11];
            c.param2 = h[12];
            c.param3 = h[16];
        }
        c.text = p.ext;
        log->addPtz(c);
        return true;
    });
    device.setTalkObserver(log);
}

}  // namespace talvo::demo

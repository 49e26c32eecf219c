/*
 * Installs a packet filter for record searches on a demo device and answers them from fixed
 * settings. The filter notes the requested stream, checks stream and channel, then sends one entry
 * or an empty body. The stream mask and the list of searches are shared with callers under the
 * mutex.
 */
#include "tools/demo-device/DemoRecordStreams.h"

#include "tools/demo-device/DemoRecordServices.h"

namespace talvo::demo {

RecordStreamSearch::RecordStreamSearch(DemoDevice& device, unsigned streams, int64_t startUtc, int64_t endUtc,
                                       int channel)
    : m_device(device), m_streams(streams), m_start(startUtc), m_end(endUtc), m_channel(channel)
{
    m_filter = device.addFilter(0xA5, [this](DemoDevice& d, DemoDevice::ConnId conn, const Packet& p) {
        const int stream = p.header[17];
        // Byte 2 is the high and byte 8 the low part of a channel number counted from 1: 1 and 4
        // give 0x104 - 1 = 259. Both at 0 give -1, which matches any channel, as 0xFF does.
        const int wanted = p.header[8] == 0xFF ? -1 : (p.header[2] << 8 | p.header[8]) - 1;
        bool answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_searches.push_back(stream);
            const unsigned bit = stream == 1 ? kMain : stream == 2 ? kSub : (kMain | kSub);
            answer = (m_streams & bit) != 0 && (wanted == -1 || wanted == m_channel);
        }
        std::string body;
        if (answer) {
            uint8_t e[24] = {};
            e[0] = static_cast<uint8_t>((m_channel & 0x0F) | 0x10);
            putU32(e + 4, packDemoTime(m_start));
            putU32(e + 8, packDemoTime(m_end));
            putU32(e + 12, 1);
            putU32(e + 16, 1);
            body.assign(reinterpret_cast<const char*>(e), sizeof e);
        }
        d.sendPacket(conn, Packet::make(0xB6, body));
        return true;
    });
}

// The filter holds this object's address, so it has to go before the object does.
RecordStreamSearch::~RecordStreamSearch() { m_device.removeFilter(m_filter); }

void RecordStreamSearch::setStreams(unsigned streams)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams = streams;
}

std::vector<int> RecordStreamSearch::searches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searches;
}

}  // namespace talvo::demo

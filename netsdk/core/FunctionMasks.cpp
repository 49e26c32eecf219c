/*
 * Fetches the device's ability record, either by asking the device or from the copy the device
 * object keeps, and reads single mask words out of it.
 */
#include "netsdk/core/FunctionMasks.h"

#include <algorithm>

#include "netsdk/core/CoreModules.h"

bool CFunctionMasks::Query(CDevConfig& config, afk_device_s* device, int waitMs, bool whole)
{
    std::fill(m_record.begin(), m_record.end(), 0);
    int returned = 0;
    m_error = config.GetDevFunctionInfo(device, kFunctionKind, reinterpret_cast<char*>(m_record.data()), kSize,
                                        &returned, waitMs);
    if (m_error >= 0 && (whole ? returned == kSize : returned > 0)) return true;
    // A non-negative result with the wrong length is no error code, so Error() is 0 although Query
    // returned false.
    if (m_error > 0) m_error = 0;
    std::fill(m_record.begin(), m_record.end(), 0);
    return false;
}

void CFunctionMasks::FromDevice(afk_device_s* device)
{
    device->get_info(device, DeviceInfo::AbilityRecord, m_record.data());
}

void CFunctionMasks::Keep(afk_device_s* device) { device->set_info(device, DeviceInfo::AbilityRecord, m_record.data()); }

bool CFunctionMasks::Empty() const
{
    return std::all_of(m_record.begin(), m_record.end(), [](unsigned char c) { return c == 0; });
}

uint32_t CFunctionMasks::operator[](Word w) const
{
    // Word 22 starts at byte 88; the bytes 01 02 00 00 there read as 0x201, whatever the host's
    // byte order.
    const unsigned char* p = m_record.data() + static_cast<std::size_t>(w) * 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

/*
 * Turns each table call into a call on the concrete object: the base pointer is cast to CDvrDevice
 * or CDvrChannel, then a method runs or a field is read, and the result goes back unchanged or
 * cast to int. No lock is taken and no state is kept here. The last four functions need no object
 * and derive capabilities from the device type number alone.
 */
#include "netsdk/transport/dvrdevice/DvrInterface.h"

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrForwarders.h"

namespace {
// The cast is unchecked at run time, so the pointer must really refer to a CDvrDevice. It also
// needs the full class definition, hence the includes above.
CDvrDevice* dev(afk_device_s* d) { return static_cast<CDvrDevice*>(d); }
CDvrChannel* ch(afk_channel_s* c) { return static_cast<CDvrChannel*>(c); }
}  // namespace

const char* interface_version(afk_device_s* d) { return dev(d)->device_version(); }
const char* interface_manufactory(afk_device_s* d) { return dev(d)->device_manufactory(); }
const char* interface_product(afk_device_s* d) { return dev(d)->device_product(); }
// Hands out the device's own text, not a copy, so it must not be used after the device is gone.
char* interface_ip(afk_device_s* d) { return dev(d)->m_szIp; }
int interface_port(afk_device_s* d) { return dev(d)->m_nPort; }
int interface_type(afk_device_s* d) { return static_cast<int>(dev(d)->m_stuDevInfo.type); }
int interface_close(afk_device_s* d) { return d == nullptr ? -1 : dev(d)->device_close(); }
int interface_channelcount(afk_device_s* d) { return static_cast<int>(dev(d)->m_stuDevInfo.channelcount); }
int interface_alarminputcount(afk_device_s* d) { return static_cast<int>(dev(d)->m_stuDevInfo.alarminputcount); }
int interface_alarmoutputcount(afk_device_s* d) { return static_cast<int>(dev(d)->m_stuDevInfo.alarmoutputcount); }
afk_channel_s* interface_get_channel(afk_device_s* d, ChannelKind kind, unsigned int key1, unsigned int key2)
{
    return dev(d)->device_get_channel(kind, key1, key2);
}
afk_channel_s* interface_open_channel(afk_device_s* d, ChannelKind kind, void* param, int* error)
{
    return dev(d)->device_open_channel(kind, param, error);
}
int interface_channel_is_opened(afk_device_s* d, ChannelKind kind, void* param)
{
    return dev(d)->device_channel_is_opened(kind, param);
}
long interface_get_info(afk_device_s* d, DeviceInfo type, void* data) { return dev(d)->device_get_info(type, data); }
int interface_set_info(afk_device_s* d, DeviceInfo type, void* data) { return dev(d)->device_set_info(type, data); }
int interface_dev_addref(afk_device_s* d) { return dev(d)->device_AddRef(); }
int interface_dev_decref(afk_device_s* d) { return dev(d)->device_DecRef(); }
int interface_dev_refvalue(afk_device_s* d) { return dev(d)->device_RefValue(); }
int interface_sendspecialpacket(afk_device_s* d, SpecialPacket kind, void* data)
{
    return dev(d)->device_sendspecialpacket(kind, data);
}
void interface_reset_reg_subconnect(afk_device_s* d) { dev(d)->ResetRegSubConnectEvent(); }

afk_device_s* interface_get_device(afk_channel_s* c) { return c->m_device; }
int interface_close_ch(afk_channel_s* c)
{
    if (c == nullptr) return 0;
    // The result is saved before the reference is released, because the channel may not outlive
    // that release.
    int r = ch(c)->channel_close();
    ch(c)->channel_decRef();
    return r;
}
int interface_pause_ch(afk_channel_s* c, bool pause) { return ch(c)->channel_pause(pause); }
int interface_get_info_ch(afk_channel_s* c, ChannelInfo type, void* data) { return ch(c)->channel_get_info(type, data); }
int interface_set_info_ch(afk_channel_s* c, ChannelInfo type, void* data) { return ch(c)->channel_set_info(type, data); }
int interface_channel_decRef(afk_channel_s* c) { return ch(c)->channel_decRef(); }

// The answer bytes are ignored. For example, type 4 gives 4 inputs, type 11 gives 16, and an
// unlisted type such as 3 falls to the default of 8.
int alarminputCount(int type, unsigned char*)
{
    switch (type) {
    case 2:
    case 4:
    case 12: return 4;
    case 7:
    case 11: return 16;
    default: return 8;
    }
}

int alarmoutputCount(int type, unsigned char*) { return type == 12 ? 2 : 3; }

// Both bounds are inclusive: types 8 and 12 give 1, while 7 and 13 give 0.
int transability(int type) { return type >= 8 && type <= 12 ? 1 : 0; }

int talkability(int) { return 1; }

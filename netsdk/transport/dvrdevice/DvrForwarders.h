// The forwarders that fill the operation tables of afk_device_s and
// afk_channel_s (DvrInterface.h) from the device and channel objects.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// Plain functions whose signatures match the slots of the two tables, so the core can call a
// device or channel through C function pointers without knowing its class. The first group takes a
// device and the second a channel; channels come from the get and open calls of the first group. A
// pointer must be non-null and refer to an object of this engine, except in the two close calls,
// which accept null.
const char* interface_version(afk_device_s* device);
const char* interface_manufactory(afk_device_s* device);
const char* interface_product(afk_device_s* device);
char* interface_ip(afk_device_s* device);
int interface_port(afk_device_s* device);
int interface_type(afk_device_s* device);
int interface_close(afk_device_s* device);
int interface_channelcount(afk_device_s* device);
int interface_alarminputcount(afk_device_s* device);
int interface_alarmoutputcount(afk_device_s* device);
afk_channel_s* interface_get_channel(afk_device_s* device, ChannelKind kind, unsigned int key1, unsigned int key2);
afk_channel_s* interface_open_channel(afk_device_s* device, ChannelKind kind, void* param, int* error);
int interface_channel_is_opened(afk_device_s* device, ChannelKind kind, void* param);
long interface_get_info(afk_device_s* device, DeviceInfo type, void* data);
int interface_set_info(afk_device_s* device, DeviceInfo type, void* data);
int interface_dev_addref(afk_device_s* device);
int interface_dev_decref(afk_device_s* device);
int interface_dev_refvalue(afk_device_s* device);
int interface_sendspecialpacket(afk_device_s* device, SpecialPacket kind, void* data);
void interface_reset_reg_subconnect(afk_device_s* device);

afk_device_s* interface_get_device(afk_channel_s* channel);
// Closing also releases one reference, so a caller must not release that same reference again
// through interface_channel_decRef. A null channel gives 0, whereas interface_close gives -1 for a
// null device.
int interface_close_ch(afk_channel_s* channel);
int interface_pause_ch(afk_channel_s* channel, bool pause);
int interface_get_info_ch(afk_channel_s* channel, ChannelInfo type, void* data);
int interface_set_info_ch(afk_channel_s* channel, ChannelInfo type, void* data);
int interface_channel_decRef(afk_channel_s* channel);

// The send layer and the live-view request builders: the raw senders through
// which every builder writes its packets, the device-type check of the
// binary requests, and the monitor, multi-stream and preview requests in
// their binary (protocol version up to 5) and text forms.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDvrDevice;
class CTcpSocket;

// 0 or more when queued on the connection; -1 (no connection, logged
// "invalid socket"), -2 not connected, -3 queue full.
int sendcammand_dvr2(CDvrDevice* device, const unsigned char* packet, int length);
int sendSocketData_dvr2(CTcpSocket* socket, const unsigned char* packet, int length);

// Whether binary requests may go to a device of this type.
bool IsStandardDeviceType(int type);

// Builders: 1 when the packet was queued, 0 otherwise.
int sendMonitor_dvr2(CDvrDevice* device, int channel, int stream, bool state, ConnectionKind protocol, int connectionId,
                     const char* ip, int port, uint32_t transactionId);
int sendMonitor_dvr2_multirealplay(CDvrDevice* device, const afk_channel_connect_handle_param* entries, int count,
                                   bool state);
int sendPreview_dvr2(CDvrDevice* device, int splitType, int channel, bool on, ConnectionKind protocol, int connectionId,
                     const char* ip, int port, uint32_t transactionId);
int sendForceIframe_dvr2(CDvrDevice* device, int channel, int stream);
int sendLimitFlux_dvr2(CDvrDevice* device, int value);

// Send layer.
int sendMonitor_comm(CDvrDevice* device, int channel, int stream, bool state, ConnectionKind protocol, int connectionId,
                     const char* ip, int port);
int sendPreview_comm(CDvrDevice* device, int splitType, int channel, bool on, ConnectionKind protocol, int connectionId,
                     const char* ip, int port);
int sendForceIframe_comm(CDvrDevice* device, int channel, int stream);
int sendLimitFlux_comm(CDvrDevice* device, int value);
int getframerate_comm(CDvrDevice* device, int code);

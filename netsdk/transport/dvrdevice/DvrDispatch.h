// Receive dispatch: the callbacks that the connections of a device call with
// each whole packet (header and extension), and with their state changes.
// Packet callbacks route the packet to the open channel that waits for it
// (found in the device's registry) or turn it into a device event.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

// Context: the device (main connection, announced sub-connections).
int OnOtherPacket(unsigned char* packet, int length, void* device);
int OnReceivePacket(unsigned char* packet, int length, void* device);
int OnDisconnect(void* device);
int OnReConnect(void* device);
// An announced sub-connection (its context is the device too) was lost.
class CTcpSocket;
void OnAnnouncedSubLost(CTcpSocket* socket, void* device);
// Context: the channel that owns the sub-connection.
int OnSubOtherPacket(unsigned char* packet, int length, void* channel);
int OnSubReceivePacket(unsigned char* packet, int length, void* channel);
int OnSubDisconnect(void* channel);
int OnSubReConnect(void* channel);

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// The request type of a text answer's parameter name and method (None when
// the pair is not known).
TextRequest DvrTextRequestType(const char* name, const char* method, const char* detail);

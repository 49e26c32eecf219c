// Connect and login, and the engine table through which the network SDK core
// starts the network layer, logs devices in, runs listening servers and
// opens raw sockets.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/dvrdevice/DvrLanSearch.h"

// Declares the free functions behind device connections: three entry points that yield an
// afk_device_s, a family of login senders, and a factory for CDvrDevice. Listening servers, alarm
// servers and raw sockets follow, then the functions that start and clean up the network layer and
// create or clear the engine table. The connecting and listening calls take the engine as a long,
// the type network_startup returns and network_cleanup accepts. Raw socket calls take no engine,
// so network_startup has to run before them.
class CDvrDevice;

// The argument order differs from the two similar functions below, and since neighbours are mostly
// plain ints, a swap compiles silently. Here waitMs precedes connectAttempts, and byte24 precedes
// attemptsLeft and lockLeft.
afk_device_s* try_connect_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                void* userData, int* error, int waitMs, int connectAttempts, bool reconnect,
                                int connectTimeoutMs, int subConnPauseMs, int receiveBufferSize, int optionWord,
                                unsigned char byte29, int* thirdPort, int byte24, int* attemptsLeft, int* lockLeft);

// This sender and the three variants below share one signature, so a call can move between them
// without changing its arguments; a new parameter should go into all four to keep that.
int sendlogpacket(void* connection, int port, const char* user, const char* password, int loginType,
                  void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                  afk_parse_logpacket_info* result);
int sendlogpacket_comn(void* connection, int port, const char* user, const char* password, int loginType,
                       void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                       afk_parse_logpacket_info* result);
int sendlogpacket_cloud(void* connection, int port, const char* user, const char* password, int loginType,
                        void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                        afk_parse_logpacket_info* result);
int sendlogpacket_DesEncrypt(void* connection, int port, const char* user, const char* password, int loginType,
                             void* parameter, int* error, int waitMs, unsigned char byte29, int byte24,
                             afk_parse_logpacket_info* result);

// Takes info by value, so the full definition of afk_dvrdevice_info must be visible to callers.
// The connection is typed CTcpSocket here but void* in the login senders, so a void* must be cast
// back to its real type first.
CDvrDevice* create_dvr_device(afk_dvrdevice_info info, CTcpSocket* connection, const char* address, int port,
                              const char* user, const char* password, afk_disconnect_callback disconnect,
                              afk_event_callback event, void* userData, int loginType, void* parameter,
                              int optionWord, __afk_proxy_info* proxy, int byte24);

// Has no attemptsLeft or lockLeft outputs, unlike the other two entry points, so a caller gets
// failure detail through error alone.
afk_device_s* _start_connect_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                   void* loginParam, afk_disconnect_callback disconnect, afk_event_callback event,
                                   void* userData, int* error, int connectAttempts, bool reconnect,
                                   int connectTimeoutMs, int receiveBufferSize, int optionWord, int extraTimeoutMs,
                                   int byte24);
// Takes socketFd in the position where the other two take loginParam; both are void*, so the
// compiler cannot catch a mix-up.
afk_device_s* _try_dealsocket_qxdvr(long engine, char* ip, int port, char* user, char* password, int loginType,
                                    void* socketFd, afk_disconnect_callback disconnect, afk_event_callback event,
                                    void* userData, int* error, int ignored1, int waitMs, bool reconnect,
                                    int ignored2, int receiveBufferSize, int optionWord, int* attemptsLeft,
                                    int* lockLeft, int byte24);

void* start_listen_qxdvr(long engine, char* address, int port, TcpListenerCallback callback, void* userData,
                         int receiveBufferSize, int* error);
int stop_listen_qxdvr(void* socket, int* error);
int close_client_qxdvr(void* socket);
int response_reg_qxdvr(void* socket, bool accept);
// Unlike start_listen_qxdvr, userData is a long and the callback is a TcpAcceptCallback, so
// handlers for the two servers are not interchangeable.
void* _start_alarm_server(long engine, char* address, int port, TcpAcceptCallback callback, long userData,
                          int* error);
// Takes the server as a long although _start_alarm_server returns void*, so the caller converts
// the handle; the raw socket calls below follow the same pattern.
int _stop_alarm_server(long server);
int _heart_beat(long engine);
void* _new_tcp_socket(char* address, int port, int timeoutMs);
int _delete_tcp_socket(long socket);
int _write_data(long socket, char* data, int length);
long network_startup();
// The engine that serves raw sockets (_new_tcp_socket); network_startup sets it.
void SetRawSocketEngine(long engine);
long network_cleanup(long engine);

// The engine table (afk_prob_ops, DvrInterface.h) and its plugin record.
afk_prob_ops* create_prob(void* param);
void clearup_prob(void* table);

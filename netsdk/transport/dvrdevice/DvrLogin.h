// Login packets: the login request (0xA0) in the forms the login types
// select, the credential forms (plain, enciphered, two digest forms), and the
// parse of the login answer (0xB0) into the login information record.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>
#include <string>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// Refusal reasons of a login answer (byte 9 when byte 8 is not 0); the engine
// error is the reason plus 1 (LoginError).
enum class LoginRefusal : int {
    Password = 0,
    UserOrPassword = 1,
    OtherProtocol = 10,    // the device takes only the third protocol (its port at bytes 21-22)
    CloudChallenge = 13,   // the device asks for the cloud digest
    DigestChallenge = 14,  // the device asks for the digest login
};

// The login time: the current time in seconds, the random value every packet
// of one login carries (sent in cloud bodies, kept in the login record).
uint32_t DvrLoginTime();

// Size of the buffer every login request is built in.
constexpr int kLoginPacketBufferSize = 512;

// Builds the request into `packet` (kLoginPacketBufferSize bytes). The body
// length goes to *bodyLength; the request is 32 + *bodyLength bytes. A body
// that would not fit the buffer is left out (length 0) and logged.
void build_login_packet(unsigned char* packet, const char* user, const char* password, int loginType, void* extra,
                        unsigned int* bodyLength, int random, unsigned char byte29, int byte24, int ignored,
                        int byte27, int userLength, int passwordLength);
void build_login_packet_comn(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength,
                             int userLength, int passwordLength);
void build_login_packet_kzpl(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength);
void build_login_packet_IntelBox(unsigned char* packet, const char* user, const char* password, const char* extra,
                                 unsigned int* bodyLength);
void build_login_packet_LDAP(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength);
void build_login_packet_cloud(unsigned char* packet, const char* user, const char* password, int random,
                              unsigned int* bodyLength);

// Credential forms. Enciphered: the text (cut to 63 characters) under the
// credential key, first 8 cipher bytes up to the first zero byte; `out` gets
// 9 bytes (zero-terminated); the result is its length.
int DvrEncipherCredential(const char* text, char out[9]);
// Digest (upper case), 64 characters and a terminating zero.
void DvrDigestCredential(const char* user, const char* password, const char* realm, const char* random,
                         char out[65]);
// Cloud digest (lower case), 32 characters and a terminating zero.
void DvrCloudDigestCredential(const char* user, const char* password, const char* realm, const char* random,
                              char out[33]);

// Parses an answer of `length` bytes (header and body). 1 when taken as a
// success (or, with a challenge record, as a readable refusal), else 0. A
// packet that is no login answer (command byte 0xB0) is refused with the
// result code kNotALoginAnswer.
constexpr int kNotALoginAnswer = 0xFF;
int parse_login_respond(unsigned char* answer, int length, afk_dvrdevice_info& info, int* code, int* version,
                        int* byte31bit3, int* byte1, int* byte20, int* thirdPort, authorization_info* auth,
                        unsigned char* byte23, device_cloudlog_param* challenge);

// Device type number and name (at most 255 characters) of an answer of
// `length` bytes; a negative length means a bare 32-byte header.
void device_get_login_dev_type(unsigned char* answer, int* type, char* name, int length = -1);

// WSSE UsernameToken authentication of the P2P server protocol.
//
//   digest  = Base64(SHA-1(nonce || created || real password))
//   real password = realm ":" user ":" password, or the password alone when
//                   the realm is empty (it is empty for user names with '\')
//   created = local time "%Y-%m-%dT%H:%M:%S" + "Z" or "+hh:mm" / "-hh:mm"
//
// The realm is a setting shared with the P2P server; its default is
// kDefaultWsseRealm. Neither it nor any password is ever logged.
#pragma once

#include <cstddef>
#include <string>

#include "p2p/tou/P2PSDK/PHttp.h"

namespace Talvo {
namespace Tou {

constexpr const char* kDefaultWsseRealm = "Talvo";
// Longest nonce || created || real password, and longest real password.
constexpr size_t kWsseMaxText = 255;

void setWsseRealm(const std::string& realm);
std::string wsseRealm();

// Standard Base64 with padding; the text's length (out is terminated when
// outSize allows). -1 when out is too small.
int base64_encode(const unsigned char* data, int len, char* out, int outSize);

// The local time of t with its zone offset; the text's length or -1.
int wsse_make_time(char* buffer, int size, long t);
// Seconds since 1970 (UTC) of a text made by wsse_make_time (or any zone); 0
// for a text shorter than 20 characters or one that does not read.
long wsse_get_time(const char* text);
// wsse->digest from wsse's nonce, created, realm, username and password.
// 0, or -1 for a null argument.
int wsse_make_digest(HTTP_WSSE* wsse, const char* password);

}  // namespace Tou
}  // namespace Talvo

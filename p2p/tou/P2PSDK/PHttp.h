// The P2P server's text messages: HTTP/1.1-like requests and responses, one
// per UDP datagram, lines ending in CR LF, an empty line before the body.
//
//   request:  "QXGET" / "QXPOST" (or "GET" / "POST" before an endpoint exists)
//             SP path SP "HTTP/1.1"
//   response: "HTTP/1.1" SP code SP reason
//   headers:  "CSeq: %d"; requests with authentication add
//             Authorization: WSSE profile="UsernameToken"
//             X-WSSE: UsernameToken Username="..", PasswordDigest="..", Nonce="..", Created=".."
//             a body adds "Content-Type: " (empty) and "Content-Length: %d";
//             a POST without body still carries "Content-Length: 0".
#pragma once

namespace Talvo {
namespace Tou {

enum HttpKind {
    HttpKindPost = 0,
    HttpKindGet = 1,
    HttpKindResponse = 100,
};

struct HTTP_WSSE {
    char username[32];
    char digest[32];
    char nonce[32];
    char created[32];
    char realm[32];
};

// Texts are NUL-terminated and cut to their size less one.
struct HTTP_REC {
    int type;  // HttpKind
    char path[256];
    int status;
    char reason[32];
    int cseq;
    char host[32];
    char date[32];
    char version[16];
    int headerLength;  // bytes up to and including the empty line
    char contentType[256];
    int contentLength;
    const char* body;  // not owned
    int auth;          // write the WSSE lines
    HTTP_WSSE wsse;
};

// Results of phttp_parse besides a message length.
enum PHttpParseResult {
    PHttpNotAMessage = -1,
    PHttpShortBody = -2,
};

// Writes the message into buffer; its length, or -1 for a null argument, a
// size <= 0 or a message that does not fit.
int phttp_generate(const HTTP_REC* rec, char* buffer, int size);
// Parses one message: header length + content length, -2 when fewer body
// bytes than Content-Length are present, -1 when the data is not a message
// (a negative Content-Length included). rec->body points into data.
int phttp_parse(HTTP_REC* rec, const char* data, int length);
// 1 selects the "QX" method names for the whole process, 0 the plain ones.
void phttp_safemode(int on);
int phttp_safemode();

}  // namespace Tou
}  // namespace Talvo

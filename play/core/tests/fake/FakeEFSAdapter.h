// What the test stand-in for the remote-store adapter library records, read
// by the tests through its function fakeEfsState().
#pragma once

extern "C" {

struct FakeEfsState {
    char host[64];
    int port;
    char user[64];
    char password[64];
    int openSystems;
    int openFiles;
    int configTailZero;  // 1 when every reserved byte of the record was zero
};

}  // extern "C"

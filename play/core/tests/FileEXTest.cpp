// Local and "efs://" files; the remote store is the fake adapter library built
// next to this test binary.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Log/MobileLog.h"
#include "play/core/FileEX.h"
#include "play/core/SFSystem.h"
#include "play/core/SFUtils.h"
#include "play/core/tests/fake/FakeEFSAdapter.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Play;

namespace {

const FakeEfsState* fakeState()
{
    char folder[1024];
    CSFSystem::GetModulePath(nullptr, folder, sizeof(folder));
    void* lib = dlopen((std::string(folder) + "libEFSAdapter64.so").c_str(), RTLD_LAZY);
    if (lib == nullptr) {
        return nullptr;
    }
    auto fn = reinterpret_cast<const FakeEfsState* (*)()>(dlsym(lib, "fakeEfsState"));
    return fn != nullptr ? fn() : nullptr;
}

// "efs://user:password@host:port/<absolute path without its first '/'>"
std::string efsAddress(const std::string& path, const std::string& password = "pa@ss")
{
    return "efs://viewer:" + password + "@198.51.100.7:8000/" + path.substr(1);
}

}  // namespace

TEST(ParseUrl, SplitsIntoFiveParts)
{
    URLInfo u;
    ASSERT_EQ(CFileEFS::ParseUrl("efs://admin:secret@10.1.2.3:8000/record/a.dav", u), 1);
    EXPECT_EQ(u.user, "admin");
    EXPECT_EQ(u.password, "secret");
    EXPECT_EQ(u.host, "10.1.2.3");
    EXPECT_EQ(u.port, 8000);
    EXPECT_EQ(u.path, "record/a.dav");

    ASSERT_EQ(CFileEFS::ParseUrl("efs://u:p@ss:w@rd@store:65535/x", u), 1);
    EXPECT_EQ(u.password, "p@ss:w@rd");  // whole: the host begins after the last '@'
    EXPECT_EQ(u.host, "store");
    EXPECT_EQ(u.port, 65535);
}

TEST(ParseUrl, RefusesMissingOrEmptyParts)
{
    const char* refused[] = {
        "efs://admin:@host:1/p",   // empty password
        "efs://:pw@host:1/p",      // empty user
        "efs://admin:pw@:1/p",     // empty host
        "efs://admin:pw@host:/p",  // empty port
        "efs://admin:pw@host:1/",  // empty path
        "efs://admin:pw@host:1",   // no path
        "efs://adminpw@host:1/p",  // no ':' before the '@'
        "efs://admin:pw@host/p",   // no port
        "file:///tmp/x",
        "xefs://a:b@c:1/d",
        "",
        nullptr,
    };
    for (const char* address : refused) {
        URLInfo u;
        EXPECT_EQ(CFileEFS::ParseUrl(address, u), 0) << (address != nullptr ? address : "null");
    }
}

TEST(FileEX, LocalFileReadSeekAndStatus)
{
    talvo::test::TempDir dir("fileex");
    const std::string path = dir.file("clip.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, "0123456789"));
    CFileEX f;
    ASSERT_EQ(f.Open(path.c_str(), SF_FILE_MODE_READ), 1);
    EXPECT_EQ(f.GetFileType(), SF_FILE_LOCAL);
    EXPECT_EQ(f.GetFileStatus(), 1);
    __FileStat st{};
    EXPECT_EQ(f.GetStat(st), 1);
    EXPECT_EQ(st.size, 10);
    EXPECT_GT(st.modificationTime, 0);
    unsigned char buf[4] = {};
    EXPECT_EQ(f.Seek(3, SF_FILE_END), 1);
    EXPECT_EQ(f.Read(buf, 4), 3u);
    EXPECT_EQ(std::memcmp(buf, "789", 3), 0);
    EXPECT_EQ(f.Seek(2, SF_FILE_BEGIN), 1);
    EXPECT_EQ(f.Seek(1, SF_FILE_CURRENT), 1);
    EXPECT_EQ(f.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], '3');
    EXPECT_EQ(f.Open(path.c_str(), SF_FILE_MODE_READ), 0);  // already open
    f.Close();
    EXPECT_EQ(f.GetFileStatus(), 0);
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_EQ(f.Seek(0, SF_FILE_BEGIN), 0);
}

TEST(FileEX, FailedOpenStaysAttachedUntilClose)
{
    talvo::test::TempDir dir("fileex");
    const std::string path = dir.file("a.bin");
    ASSERT_TRUE(talvo::test::writeFile(path, "x"));
    CFileEX f;
    EXPECT_EQ(f.Open(path.c_str(), static_cast<__FileMode>(3)), 0);
    EXPECT_EQ(f.GetFileStatus(), 0);
    EXPECT_EQ(f.Open(path.c_str(), SF_FILE_MODE_READ), 0);  // refused until Close
    f.Close();
    EXPECT_EQ(f.Open(path.c_str(), SF_FILE_MODE_READ), 1);
    EXPECT_EQ(f.Open(nullptr, SF_FILE_MODE_READ), 0);

    CFileLocal writer;
    const std::string out = dir.file("out.bin");
    ASSERT_EQ(writer.Open(out.c_str(), SF_FILE_MODE_WRITE), 1);
    const unsigned char data[3] = {1, 2, 3};
    EXPECT_EQ(writer.Write(data, 3), 3u);
    writer.Close();
    EXPECT_EQ(talvo::test::readFile(out).size(), 3u);
}

TEST(FileEX, EfsAnywhereInTheNameIsRemote)
{
    EXPECT_EQ(CFileEX::GetFileType("/tmp/a.dav"), SF_FILE_LOCAL);
    EXPECT_EQ(CFileEX::GetFileType("efs://u:p@h:1/a"), SF_FILE_EFS);
    EXPECT_EQ(CFileEX::GetFileType("/tmp/efs://u:p@h:1/a"), SF_FILE_EFS);
    CFileEX f;
    EXPECT_EQ(f.Open("/tmp/efs://u:p@h:1/a", SF_FILE_MODE_READ), 0);  // refused by the address check
    EXPECT_EQ(f.GetFileType(), SF_FILE_EFS);
}

TEST(FileEX, RemoteFileThroughTheAdapter)
{
    const FakeEfsState* state = fakeState();
    ASSERT_NE(state, nullptr) << "the fake adapter library is missing";
    talvo::test::TempDir dir("efs");
    const std::string path = dir.file("remote.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, "remote bytes"));
    {
        CFileEX f;
        ASSERT_EQ(f.Open(efsAddress(path).c_str(), SF_FILE_MODE_READ), 1);
        EXPECT_EQ(f.GetFileType(), SF_FILE_EFS);
        EXPECT_STREQ(state->host, "198.51.100.7");
        EXPECT_EQ(state->port, 8000);
        EXPECT_STREQ(state->user, "viewer");
        EXPECT_STREQ(state->password, "pa@ss");
        EXPECT_EQ(state->configTailZero, 1);
        EXPECT_EQ(state->openSystems, 1);
        EXPECT_EQ(state->openFiles, 1);

        __FileStat st{};
        EXPECT_EQ(f.GetStat(st), 1);
        EXPECT_EQ(st.size, 12);
        EXPECT_GT(st.modificationTime, 0);
        unsigned char buf[16] = {};
        EXPECT_EQ(f.Seek(7, SF_FILE_BEGIN), 1);
        EXPECT_EQ(f.Read(buf, sizeof(buf)), 5u);
        EXPECT_EQ(std::memcmp(buf, "bytes", 5), 0);
        EXPECT_EQ(f.Read(buf, sizeof(buf)), 0u);  // at the end
        EXPECT_EQ(f.Seek(static_cast<unsigned long long>(-100), SF_FILE_CURRENT), 0);

        CFileEFS direct;
        ASSERT_EQ(direct.Open(efsAddress(path).c_str(), SF_FILE_MODE_READ), 1);
        const unsigned char data[1] = {0};
        EXPECT_EQ(direct.Write(data, 1), 0u);  // read-only
    }
    EXPECT_EQ(state->openSystems, 0);
    EXPECT_EQ(state->openFiles, 0);
}

TEST(FileEX, RemoteFailuresCloseWhatWasOpened)
{
    const FakeEfsState* state = fakeState();
    ASSERT_NE(state, nullptr);
    talvo::test::TempDir dir("efs");
    const std::string path = dir.file("remote.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, "x"));
    {
        CFileEX refusedLogin;
        EXPECT_EQ(refusedLogin.Open(efsAddress(path, "wrong").c_str(), SF_FILE_MODE_READ), 0);
        EXPECT_EQ(state->openSystems, 0);
        CFileEX missing;
        EXPECT_EQ(missing.Open(efsAddress(dir.file("none.dav")).c_str(), SF_FILE_MODE_READ), 0);
        EXPECT_EQ(state->openSystems, 1);  // created, closed with the file object
        __FileStat st{};
        EXPECT_EQ(missing.GetStat(st), 0);
        unsigned char b;
        EXPECT_EQ(missing.Read(&b, 1), 0u);
    }
    EXPECT_EQ(state->openSystems, 0);
}

TEST(FileEX, AdapterTableNeedsAllEntryPoints)
{
    EXPECT_EQ(CEFSGlobal::Instance().IsSymbolOK(), 1);
    CEFSGlobal missing("libNoSuchAdapter.so");
    EXPECT_EQ(missing.IsSymbolOK(), 0);
    CFileEFS f(missing);
    EXPECT_EQ(f.Open("efs://a:b@c:1/d", SF_FILE_MODE_READ), 0);
    unsigned char b;
    EXPECT_EQ(f.Read(&b, 1), 0u);
    EXPECT_EQ(f.Seek(0, SF_FILE_BEGIN), 0);
    __FileStat st{};
    EXPECT_EQ(f.GetStat(st), 0);
}

TEST(LoadDependLibrary, LoadsBesideTheProgramAndBoundsThePath)
{
    void* lib = CLoadDependLibrary::Load("libEFSAdapter64.so");
    EXPECT_NE(lib, nullptr);
    EXPECT_EQ(CLoadDependLibrary::Load(nullptr), nullptr);
    EXPECT_EQ(CLoadDependLibrary::Load("libEFSAdapter64.txt"), nullptr);
    const std::string tooLong = std::string(1100, 'x') + ".so";
    EXPECT_EQ(CLoadDependLibrary::Load(tooLong.c_str()), nullptr);
}

TEST(FileEX, TracesNeverCarryThePassword)
{
    talvo::test::TempDir dir("efs");
    const std::string path = dir.file("remote.dav");
    ASSERT_TRUE(talvo::test::writeFile(path, "x"));
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "PlayEngine");
    VC6LogTrace::SetMobileLogOutput(true);
    const std::string out = talvo::test::captureStdout([&] {
        CFileEX f;
        f.Open(efsAddress(path, "hunter2").c_str(), SF_FILE_MODE_READ);
        unsigned char b;
        f.Read(&b, 1);
    });
    VC6LogTrace::SetMobileLogOutput(false);
    EXPECT_NE(out.find("Filename=efs://viewer:***@198.51.100.7:8000/"), std::string::npos) << out;
    EXPECT_NE(out.find("EFS initfile success"), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/Infra3/PrintLog.h"
#include "media/streamparser/FileAccess.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::StreamParser;

TEST(FileAccess, LocalFilesAndTheNullObject)
{
    talvo::test::TempDir dir;
    const std::string path = dir.file("a.bin");
    {
        auto w = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_CREATE_WRITE);
        ASSERT_TRUE(w->IsOpen());
        EXPECT_EQ(w->WriteFile("0123456789", 10), 10u);
    }  // the last reference closes the file
    auto r = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    ASSERT_TRUE(r->IsOpen());
    EXPECT_EQ(r->GetSize(), 10);
    EXPECT_STREQ(r->GetFileName(), path.c_str());
    EXPECT_TRUE(r->SetPos(4, SP_MOVE_BEGIN));
    char buf[8] = {};
    EXPECT_EQ(r->ReadFile(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "456");
    // An unknown move mode moves nothing but reports success.
    EXPECT_TRUE(r->SetPos(0, static_cast<MOVE_MODE>(7)));
    EXPECT_EQ(r->ReadFile(buf, 1), 1u);
    EXPECT_EQ(buf[0], '7');
    EXPECT_TRUE(r->SetPos(-2, SP_MOVE_END));
    EXPECT_EQ(r->ReadFile(buf, 5), 2u);
    EXPECT_EQ(r->WriteFile("x", 1), 0u);  // opened for reading

    // Copies share the object; the count follows.
    CSPSmartPtr<IFileManipulate> copy = r;
    EXPECT_EQ(r.useCount(), 2);
    copy = copy;
    EXPECT_EQ(r.useCount(), 2);
    EXPECT_TRUE(r->CloseFile());
    EXPECT_FALSE(r->CloseFile());
    EXPECT_FALSE(r->SetPos(0, SP_MOVE_BEGIN));
    EXPECT_EQ(r->ReadFile(buf, 1), 0u);

    // Missing files and a mode outside the list give the null object.
    for (auto made : {CFileFactory::createFileManipObj(dir.file("none.bin").c_str(), SP_OPEN_READ),
                      CFileFactory::createFileManipObj(path.c_str(), static_cast<OPEN_MODE>(9)),
                      CFileFactory::createFileManipObj(nullptr, SP_OPEN_READ)}) {
        ASSERT_TRUE(made);
        EXPECT_FALSE(made->IsOpen());
        EXPECT_EQ(made->GetSize(), 1);
        EXPECT_STREQ(made->GetFileName(), "Null");
        EXPECT_EQ(made->ReadFile(buf, 1), 0u);
        EXPECT_FALSE(made->SetPos(0, SP_MOVE_BEGIN));
    }
    // Read-write of an existing file and create-for-read-write.
    auto rw = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READWRITE);
    ASSERT_TRUE(rw->IsOpen());
    EXPECT_EQ(rw->GetSize(), 10);
    auto created = CFileFactory::createFileManipObj(dir.file("b.bin").c_str(), SP_OPEN_CREATE_READWRITE);
    ASSERT_TRUE(created->IsOpen());
    EXPECT_EQ(created->WriteFile("ab", 2), 2u);
}

TEST(FileAccess, RemoteAddressesWithoutTheAdapter)
{
    const char* address = "efs://operator:s3cret@10.1.2.3:8000/rec/1.dav";
    std::string out;
    CSPSmartPtr<IFileManipulate> f;
    // The address goes to standard output, without a line end, user name and
    // password.
    out = talvo::test::captureStdout([&] { f = CFileFactory::createFileManipObj(address, SP_OPEN_READ); });
    EXPECT_EQ(out, "createFileManipObj FileName = efs://***@10.1.2.3:8000/rec/1.dav");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetFileName(), "Null");
    EXPECT_EQ(CFileFactory::printablePath(address), "efs://***@10.1.2.3:8000/rec/1.dav");
    EXPECT_EQ(CFileFactory::printablePath("/tmp/x@y:1/z"), "/tmp/x@y:1/z");

    // Other modes are refused before the adapter is looked for.
    f = CFileFactory::createFileManipObj(address, SP_OPEN_WRITE);
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetFileName(), "Null");
}

namespace {

// A scripted adapter: each efsRead returns the next scripted result.
struct Script {
    std::vector<int> results;
    size_t next = 0;
    int calls = 0;
    bool closed = false;
};
Script* g_script = nullptr;
char g_fileHandle;
char g_systemHandle;

EFSFunctions scriptedAdapter()
{
    EFSFunctions f;
    f.efsOpenFile = [](void*, const char*, int) -> void* { return &g_fileHandle; };
    f.efsRead = [](void*, void* buffer, unsigned length) -> int {
        ++g_script->calls;
        const int r = g_script->next < g_script->results.size() ? g_script->results[g_script->next++] : 0;
        if (r > 0) {
            std::memset(buffer, 'x', std::min<unsigned>(static_cast<unsigned>(r), length));
        }
        return r;
    };
    f.efsCloseFile = [](void*) { g_script->closed = true; };
    f.isEFSHandleValid = [](void*) -> int { return 1; };
    f.isEFSFileHandleValid = [](void*) -> int { return g_script->closed ? 0 : 1; };
    return f;
}

}  // namespace

TEST(FileAccess, RemoteReadsGatherAndGiveUp)
{
    struct Case {
        std::vector<int> results;
        unsigned want;
        unsigned got;
        bool closed;
    };
    const Case cases[] = {
        {{100, 50}, 150, 150, false},
        {{100, -2}, 150, 100, false},
        {{150}, 150, 150, false},
        {{0, 0, 60, 0, 90}, 150, 150, false},  // nothing yet: asked again
        {{40, -1}, 150, 40, true},             // an error closes the file
        {{40, 500}, 150, 40, false},           // more than asked for: stop
        {{}, 150, 0, false},                   // never anything: bounded
    };
    for (const auto& c : cases) {
        Script script;
        script.results = c.results;
        g_script = &script;
        CEFSFile file(scriptedAdapter(), &g_systemHandle);
        ASSERT_TRUE(file.OpenFile("efs://u:p@h:1/f", SP_OPEN_READ));
        std::vector<char> buf(c.want);
        EXPECT_EQ(file.ReadFile(buf.data(), c.want), c.got);
        EXPECT_EQ(script.closed, c.closed);
        EXPECT_LE(script.calls, static_cast<int>(c.results.size()) + CEFSFile::kMaxIdleReads);
        EXPECT_FALSE(file.OpenFile("efs://u:p@h:1/f", SP_OPEN_WRITE));
    }
    g_script = nullptr;
}

TEST(FileAccess, AClosedRemoteFileIsClosedOnce)
{
    // An adapter that cannot tell a closed handle from an open one.
    static int closes = 0;
    static int handleChecksAfterClose = 0;
    closes = handleChecksAfterClose = 0;
    EFSFunctions f;
    f.efsOpenFile = [](void*, const char*, int) -> void* { return &g_fileHandle; };
    f.efsCloseFile = [](void*) { ++closes; };
    f.isEFSHandleValid = [](void*) -> int { return 1; };
    f.isEFSFileHandleValid = [](void*) -> int {
        handleChecksAfterClose += closes;
        return 1;
    };
    {
        CEFSFile file(f, &g_systemHandle);
        ASSERT_TRUE(file.OpenFile("efs://u:p@h:1/f", SP_OPEN_READ));
        EXPECT_TRUE(file.CloseFile());
        EXPECT_FALSE(file.IsOpen());
        char buf[4];
        EXPECT_EQ(file.ReadFile(buf, sizeof buf), 0u);
        EXPECT_TRUE(file.CloseFile());
    }  // and once more on destruction
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(handleChecksAfterClose, 0);
}

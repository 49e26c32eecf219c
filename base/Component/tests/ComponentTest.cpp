// Registry lookups, error codes and reference counting of components.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Component/Component.h"
#include "base/Infra3/Error.h"
#include "TestComponents.h"

using namespace Talvo::Component;
using Talvo::Infra::getErrorMessage;
using Talvo::Infra::getLastError;
using Talvo::Infra::setLastError;

namespace componenttest {
// One object for the whole test program, built on first use. Values set by one test stay in place
// for the next unless reset() is called.
ClientKnobs& knobs() {
    static ClientKnobs k;
    return k;
}
}  // namespace componenttest

using componenttest::CThing;
using componenttest::CThingFactory;

namespace {

// Looks a factory up and checks on every call that the client output is set to null. The value 0x1
// is a marker that is never dereferenced; a lookup that left the output untouched would fail the
// comparison.
IFactoryUnknown* lookup(const char* interfaceName, const ClassID& cls) {
    IClient* client = reinterpret_cast<IClient*>(0x1);  // must be cleared
    IFactoryUnknown* f = CComponentHelper::getComponentFactory(interfaceName, cls, ServerInfo::none, client);
    EXPECT_EQ(client, nullptr);
    return f;
}

TEST(ComponentRegistry, LookupErrorsByInterfaceAndClass) {
    // Registry entries outlive the test, so a repeated run uses fresh names.
    static int run = 0;
    // Unregistering leaves a null entry behind, and such an entry no longer gives the interface
    // error expected first. The first run uses "StreamParser", the next one in the same process
    // "StreamParser#1", and so on.
    const std::string suffix = run == 0 ? "" : "#" + std::to_string(run);
    ++run;
    const std::string parserName = "StreamParser" + suffix;
    const std::string packageName = "StreamPackage" + suffix;
    const char* parser = parserName.c_str();
    const char* package = packageName.c_str();

    setLastError(0);
    EXPECT_EQ(lookup(parser, ClassID::local), nullptr);
    EXPECT_EQ(getLastError(), 0x10030000);

    // A "Local" factory under another interface does not answer for this one.
    CThingFactory other("Local");
    ASSERT_TRUE(other.registerFactory(package));
    setLastError(0);
    EXPECT_EQ(lookup(parser, ClassID::local), nullptr);
    EXPECT_EQ(getLastError(), 0x10030000);

    // From here on the interface is known but has no "Local" class, so the same lookup moves from
    // 0x10030000 to 0x10030001.
    CThingFactory converter("Converter");
    ASSERT_TRUE(converter.registerFactory(parser));
    setLastError(0);
    EXPECT_EQ(lookup(parser, ClassID::local), nullptr);
    EXPECT_EQ(getLastError(), 0x10030001);

    CThingFactory local("Local");
    ASSERT_TRUE(local.registerFactory(parser));
    // Three successful lookups follow, and the code must still be 0 after them: success does not
    // touch the last error.
    setLastError(0);
    EXPECT_EQ(lookup(parser, ClassID::local), &local);
    EXPECT_EQ(lookup(parser, ClassID("Converter")), &converter);
    EXPECT_EQ(lookup(package, ClassID::local), &other);
    EXPECT_EQ(getLastError(), 0);

    // Class names are matched whole, case and all.
    EXPECT_EQ(lookup(parser, ClassID("local")), nullptr);
    EXPECT_EQ(getLastError(), 0x10030001);

    // The registry keeps plain addresses of these local factories, so each is removed under the
    // interface name it was registered with before the test returns.
    local.unregisterFactory(parser);
    converter.unregisterFactory(parser);
    other.unregisterFactory(package);
}

TEST(ComponentRegistry, UnregisterLeavesNullEntryWithoutError) {
    CThingFactory f("Local");
    f.registerFactory("RegUnreg");
    ASSERT_EQ(lookup("RegUnreg", ClassID::local), &f);

    EXPECT_TRUE(f.unregisterFactory("RegUnreg"));
    // An arbitrary marker. A null result with the marker intact tells an unregistered class apart
    // from one that was never known, which would set 0x10030001.
    setLastError(4321);
    EXPECT_EQ(lookup("RegUnreg", ClassID::local), nullptr);
    EXPECT_EQ(getLastError(), 4321);

    // Unregistering a class that was never there also leaves a null entry.
    CThingFactory never("Never");
    // This call succeeds although nothing was registered, and it creates the entry. Without it the
    // lookup of "Never" would report that the class was not found.
    EXPECT_TRUE(never.unregisterFactory("RegUnreg"));
    EXPECT_EQ(lookup("RegUnreg", ClassID("Never")), nullptr);
    EXPECT_EQ(getLastError(), 4321);

    // Registering again brings it back; a second factory of the class replaces it.
    f.registerFactory("RegUnreg");
    EXPECT_EQ(lookup("RegUnreg", ClassID::local), &f);
    CThingFactory replacement("Local");
    replacement.registerFactory("RegUnreg");
    EXPECT_EQ(lookup("RegUnreg", ClassID::local), &replacement);
    // The class has a single entry, which now points to replacement. Clearing it is enough, since
    // f was already displaced and can no longer be found.
    replacement.unregisterFactory("RegUnreg");
}

TEST(ComponentRegistry, ErrorTextsRegistered) {
    // Has to come before the checks, because getErrorMessage returns an empty string for a code
    // that has no text stored.
    initComponent();
    const struct {
        int code;
        const char* text;
    } table[] = {
        {0x10030000, "Component error: interface not found!"},
        {0x10030001, "Component error: class not found!"},
        {0x10030002, "Component error: client not found!"},
        {0x10030003, "Component error: client not exist!"},
        {0x10030004, "Component error: not login yet!"},
        {0x10030005, "Component error: tring login!"},
        {0x10030006, "Component error: user's name not valid!"},
        {0x10030007, "Component error: password not valid!"},
        {0x10030008, "Component error: peer has been blocked!"},
        {0x10030009, "Component error: peer in blacklist!"},
        {0x1003000A, "Component error: user's name has been used!"},
        {0x1003000B, "Component error: too many connections!"},
        {0x1003000C, "Component error: no authority!"},
        {0x1003000D, "Component error: creating object failed!"},
        {0x1003000E, "Component error: getting instance failed!"},
        {0x1003000F, "Component error: login challenge!"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(getErrorMessage(row.code), row.text) << std::hex << row.code;
    }
}

// A new object starts with count 1 and not yet marked as made. The first makeComponentInstance
// uses up that initial reference, and later calls add one each. Callers can thus treat a newly
// created object and a shared one alike, and release once for each instance they got.
TEST(ComponentRefCount, MakeObjectAndInstance) {
    setLastError(0);
    // Both helpers pass null through, but they set different codes: 0x1003000D from
    // makeComponentObject and 0x1003000E from makeComponentInstance.
    EXPECT_EQ(CComponentHelper::makeComponentObject(nullptr), nullptr);
    EXPECT_EQ(getLastError(), 0x1003000D);
    EXPECT_EQ(CComponentHelper::makeComponentInstance(nullptr), nullptr);
    EXPECT_EQ(getLastError(), 0x1003000E);

    std::atomic<int> destroyed{0};
    // Fresh from create: the first makeComponentInstance only marks it made.
    auto* a = new CThing("a", "b", &destroyed);
    EXPECT_EQ(CComponentHelper::makeComponentInstance(a), a);
    EXPECT_EQ(getRefCount(a), 1);
    EXPECT_EQ(CComponentHelper::makeComponentInstance(a), a);
    EXPECT_EQ(getRefCount(a), 2);

    // makeComponentObject marks without counting; a later instance counts.
    auto* b = new CThing("a", "b", &destroyed);
    EXPECT_EQ(CComponentHelper::makeComponentObject(b), b);
    EXPECT_EQ(CComponentHelper::makeComponentObject(b), b);
    EXPECT_EQ(getRefCount(b), 1);
    CComponentHelper::makeComponentInstance(b);
    EXPECT_EQ(getRefCount(b), 2);

    // addRef marks the object made as well.
    auto* c = new CThing("a", "b", &destroyed);
    // The count goes from 1 to 2 here. As the object is now marked, the next makeComponentInstance
    // counts as well and gives 3.
    EXPECT_EQ(CComponentHelper::addRef(c), 2);
    CComponentHelper::makeComponentInstance(c);
    EXPECT_EQ(getRefCount(c), 3);

    EXPECT_EQ(CComponentHelper::release(a), 1);
    EXPECT_EQ(CComponentHelper::release(a), 0);
    EXPECT_EQ(destroyed, 1);
    // The member release works on the same count as the helper: b stands at 2, so two calls bring
    // it to 0 and destroy it.
    EXPECT_EQ(b->release(), 1);
    EXPECT_EQ(b->release(), 0);
    // Three releases match the count of 3 reached above. With a and b already gone, this makes the
    // third destruction.
    for (int i = 0; i < 3; ++i) CComponentHelper::release(c);
    EXPECT_EQ(destroyed, 3);
}

// addRef and release answer null with a count of 0, and setAsCurrentUser answers it with false, so
// callers need no check of their own.
TEST(ComponentRefCount, NullTolerantHelpersAndDecrease) {
    EXPECT_EQ(CComponentHelper::addRef(nullptr), 0);
    EXPECT_EQ(CComponentHelper::release(nullptr), 0);
    EXPECT_FALSE(CComponentHelper::setAsCurrentUser(nullptr));

    std::atomic<int> destroyed{0};
    auto* a = new CThing("", "", &destroyed);
    a->addRef();
    EXPECT_EQ(decreaseRefCount(a), 1);
    // Reaching 0 this way does not call destroy(), unlike release. The object is still alive and
    // has to be destroyed by hand below, or it would leak.
    EXPECT_EQ(decreaseRefCount(a), 0);  // never destroys
    EXPECT_EQ(destroyed, 0);
    a->destroy();
    EXPECT_EQ(destroyed, 1);
}

// In contrast to release, decreaseRefCount treats null as a broken precondition and ends the
// process. The pattern only needs the word "object" somewhere in the output.
TEST(ComponentRefCountDeathTest, DecreaseNullIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(decreaseRefCount(nullptr), "object");
}

TEST(ComponentRegistry, ReleaseOnManyThreadsDestroysOnce) {
    std::atomic<int> destroyed{0};
    auto* a = new CThing("", "", &destroyed);
    constexpr int kThreads = 4, kPerThread = 1000;
    // The object starts with one reference and gets 3999 more, 4000 in all, which is exactly 4
    // threads times 1000 releases. A lost decrement would leave destroyed at 0, and a doubled one
    // could destroy the object too early.
    for (int i = 0; i < kThreads * kPerThread - 1; ++i) a->addRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The pointer is captured by value, since the threads share only the object. After the
        // joins it dangles, so only the counter is read.
        threads.emplace_back([a] {
            for (int i = 0; i < kPerThread; ++i) CComponentHelper::release(a);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace

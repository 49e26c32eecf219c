// TComPtr reference handling and createComponentObject.
#include <gtest/gtest.h>

#include <utility>

#include "base/Component/ComPtr.h"
#include "base/Infra3/Error.h"
#include "TestComponents.h"

using namespace Talvo::Component;
using componenttest::CThing;
using componenttest::CThingFactory;
using componenttest::IThing;
using Talvo::Infra::getLastError;
using Talvo::Infra::setLastError;

namespace {

// Each step traces the two counts through one kind of hand-over. The destroyed counter is declared
// outside the inner block because the components write to it from destroy(), so it has to outlive
// every pointer in the block.
TEST(ComPtr, CopyAssignResetCounts) {
    std::atomic<int> destroyed{0};
    auto* a = new CThing("a", "", &destroyed);
    auto* b = new CThing("b", "", &destroyed);
    {
        // Wrapping a fresh object takes over the reference it was created with, so the count stays
        // at 1 instead of going to 2.
        TComPtr<IThing> pa(a);
        TComPtr<IThing> pb(b);
        EXPECT_EQ(getRefCount(a), 1);

        TComPtr<IThing> copy(pa);
        EXPECT_EQ(getRefCount(a), 2);
        EXPECT_EQ(copy.get(), a);
        EXPECT_TRUE(copy == pa);

        copy = pb;  // releases a, takes b
        EXPECT_EQ(getRefCount(a), 1);
        EXPECT_EQ(getRefCount(b), 2);

        TComPtr<IThing>& alias = copy;
        copy = alias;  // self-assignment keeps the count
        EXPECT_EQ(getRefCount(b), 2);

        // A move hands the reference over and empties the source, so b stays at 2, now held by pb
        // and moved.
        TComPtr<IThing> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(getRefCount(b), 2);

        pb.reset();
        EXPECT_FALSE(pb);
        EXPECT_EQ(getRefCount(b), 1);
        pb.reset();  // empty reset does nothing
        EXPECT_EQ(destroyed, 0);

        // Assigning the last holder of a over it destroys a.
        pa = moved;
        // The counts here are a at 0 and b at 2, held by pa and moved. Both let go of b at the end
        // of the block, which brings destroyed from 1 to 2.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(getRefCount(b), 2);
        EXPECT_EQ(pa->names(), "b|");
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(ComPtr, AssignmentFromHolderOfLastReference) {
    // The source lives inside the object that the assignment releases.
    std::atomic<int> destroyed{0};
    TComPtr<IThing> p(new CThing("x", "", &destroyed));
    TComPtr<IThing> q(p);
    // Both pointers already hold the same object at count 2. The assignment takes one reference
    // and gives one back, so the count has to end at 2 and the object has to survive.
    p = q;
    EXPECT_EQ(getRefCount(p.get()), 2);
    q.reset();
    // After q.reset() the count is 1, so assigning an empty pointer drops the last reference and
    // destroys the object.
    p = TComPtr<IThing>();
    EXPECT_EQ(destroyed, 1);
}

// The threadsafe style runs the test again in a new process instead of only forking. The pattern
// is matched against standard error, so it depends on the exact spelling of the asserted
// expression.
TEST(ComPtrDeathTest, ArrowOnEmptyIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TComPtr<IThing> empty;
    EXPECT_DEATH(empty->names(), "m_ptr != NULL");
}

TEST(ComPtr, CreateComponentObjectWithFactory) {
    CThingFactory factory("Local");
    factory.registerFactory(IThing::iid());
    {
        TComPtr<IThing> p = createComponentObject<IThing>("UNKNOWN", "ps");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->names(), "UNKNOWN|ps");
        EXPECT_EQ(p.getClient(), nullptr);
        EXPECT_EQ(getRefCount(p.get()), 1);
        // The object was made: handing it out again counts a reference.
        CComponentHelper::makeComponentInstance(p.get());
        EXPECT_EQ(getRefCount(p.get()), 2);
        // Gives back the extra reference taken by makeComponentInstance. Without this p would
        // leave the count at 1 at the end of the block and factory.destroyed would stop at 1.
        CComponentHelper::release(p.get());

        // With no arguments both names are empty, which leaves just the separator, and the class
        // looked up is the one the "Local" factory answers for.
        TComPtr<IThing> q = createComponentObject<IThing>();
        ASSERT_TRUE(q);
        EXPECT_EQ(q->names(), "|");
        EXPECT_NE(q.get(), p.get());
    }
    EXPECT_EQ(factory.created, 2);
    EXPECT_EQ(factory.destroyed, 2);

    // Another class of the same interface.
    CThingFactory named("Converter");
    named.registerFactory(IThing::iid());
    TComPtr<IThing> c = createComponentObject<IThing>("src", "dst", ClassID("Converter"));
    ASSERT_TRUE(c);
    EXPECT_EQ(named.created, 1);
    EXPECT_EQ(factory.created, 2);
    c.reset();
    // The registry hands out the address of the factory itself, so both are taken out before these
    // local objects go out of scope.
    named.unregisterFactory(IThing::iid());
    factory.unregisterFactory(IThing::iid());
}

TEST(ComPtr, CreateComponentObjectWithoutFactoryOrObject) {
    class IMissing : public IUnknown {
    public:
        static const char* iid() { return "NoSuchInterface"; }
        class IFactory : public IFactoryUnknown {
        public:
            virtual IMissing* create(const Talvo::Infra::flex_string&, const Talvo::Infra::flex_string&) = 0;
        };
    };
    // The code is cleared before each attempt, so that the value read afterwards must come from
    // that attempt and not from an earlier one.
    setLastError(0);
    EXPECT_FALSE(createComponentObject<IMissing>("a", "b"));
    EXPECT_EQ(getLastError(), 0x10030000);

    CThingFactory factory("Local");
    factory.registerFactory(IThing::iid());
    setLastError(0);
    EXPECT_FALSE(createComponentObject<IThing>("a", "b", ClassID("Other")));
    EXPECT_EQ(getLastError(), 0x10030001);

    factory.fail = true;
    setLastError(0);
    EXPECT_FALSE(createComponentObject<IThing>("a", "b"));
    EXPECT_EQ(getLastError(), 0x1003000D);
    // CThingFactory counts calls of create even when it returns null. The 1 therefore shows that
    // the lookup for "Other" never reached this factory and that the failing attempt did.
    EXPECT_EQ(factory.created, 1);

    factory.fail = false;
    factory.unregisterFactory(IThing::iid());
    // An unregistered class gives an empty pointer but leaves the last error alone, so the 55 set
    // here must still be there. The factory is not called either, and created stays at 1.
    setLastError(55);
    EXPECT_FALSE(createComponentObject<IThing>("a", "b"));
    EXPECT_EQ(getLastError(), 55);
    EXPECT_EQ(factory.created, 1);
}

TEST(ComPtr, FactoryOfAnotherInterfaceGivesEmpty) {
    // A client factory registered under the thing's name is not a thing factory.
    componenttest::CTestClientFactory wrong;
    class IOdd : public IUnknown {
    public:
        static const char* iid() { return "OddInterface"; }
        class IFactory : public IFactoryUnknown {
        public:
            virtual IOdd* create(const Talvo::Infra::flex_string&, const Talvo::Infra::flex_string&) = 0;
        };
    };
    wrong.registerFactory("OddInterface");
    setLastError(0);
    // The class name matches, so the lookup itself succeeds. The factory found does not implement
    // IOdd::IFactory, and this is reported with the same code as a create that returned null.
    EXPECT_FALSE(createComponentObject<IOdd>("a", "b", ClassID("TestSrv")));
    EXPECT_EQ(getLastError(), 0x1003000D);
    wrong.unregisterFactory("OddInterface");
}

}  // namespace

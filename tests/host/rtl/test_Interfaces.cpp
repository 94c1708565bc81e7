/*
 * Tests reference counting and interface queries through IntfPtr. TGreeter is counted and answers
 * two interfaces, and it bumps an atomic counter when destroyed, so tests can see exactly when the
 * last reference frees it. TOwnedGreeter is uncounted and goes only by delete. The tests also
 * cover failed queries, both forms of Supports, and TGUID parsing, printing, hashing and ordering.
 */
#include "host/rtl/Interfaces.h"

#include <gtest/gtest.h>

#include <QSet>

#include <atomic>
#include <thread>

namespace {
class IGreeter : public virtual IInterface
{
public:
    NWM_IID("{5B0E3C1A-8F2D-4E6B-9A1C-3D7F2E8B4C60}");
    virtual QString Greet() = 0;
};

class ICounter : public virtual IInterface
{
public:
    NWM_IID("{A1B2C3D4-E5F6-4789-8ABC-DEF012345678}");
    virtual int Next() = 0;
};

// Has an IID that no GetInterface here names, so every query for it must fail.
class INotImplemented : public virtual IInterface
{
public:
    NWM_IID("{00000000-0000-0000-0000-0000000000AA}");
};

class TGreeter : public TInterfacedObject, public IGreeter, public ICounter
{
public:
    explicit TGreeter(std::atomic<int>* freed, bool touchSelf = false) : FFreed(freed)
    {
        // The temporary takes a reference and drops it before NewInterfaced returns; a later test
        // checks that this does not free the half-built object.
        if (touchSelf) IntfPtr<IGreeter> self(this); // taken and dropped while constructing
    }
    ~TGreeter() override { ++*FFreed; }
    QString Greet() override { return QStringLiteral("hello"); }
    int Next() override { return ++FCount; }

protected:
    // Tries the two interfaces this class adds, then falls back to the base class; anything else
    // fails.
    bool GetInterface(const TGUID& iid, void** obj) override
    {
        return GetInterfaceOf<IGreeter, ICounter>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
    }

private:
    std::atomic<int>* FFreed;
    int FCount = 0;
};

class TOwnedGreeter : public TUncountedInterfacedObject, public IGreeter
{
public:
    explicit TOwnedGreeter(bool* freed) : FFreed(freed) {}
    ~TOwnedGreeter() override { *FFreed = true; }
    QString Greet() override { return QStringLiteral("owned"); }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override
    {
        return GetInterfaceOf<IGreeter>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
    }

private:
    bool* FFreed;
};
} // namespace

static_assert(IGreeter::IID == TGUID("{5b0e3c1a-8f2d-4e6b-9a1c-3d7f2e8b4c60}"), "literals are parsed at compile time");

TEST(TInterfacedObject, FreedExactlyWhenTheLastReferenceGoes)
{
    std::atomic<int> freed = 0;
    TGreeter* object = NewInterfaced<TGreeter>(&freed);
    // NewInterfaced leaves the count at 0. The first IntfPtr takes it to 1, the copy to 2 and the
    // query to 3.
    EXPECT_EQ(object->RefCount(), 0);
    IntfPtr<IGreeter> greeter = object;
    IntfPtr<IGreeter> copy = greeter;
    IntfPtr<ICounter> counter = IntfPtr<ICounter>::queryFrom(greeter.get());
    ASSERT_TRUE(counter);
    EXPECT_EQ(object->RefCount(), 3);
    EXPECT_EQ(counter->Next(), 1);

    greeter.reset();
    copy = nullptr;
    EXPECT_EQ(freed.load(), 0);
    // The object is freed only when the third reference goes, though that one came from a query
    // through another interface.
    counter.reset();
    EXPECT_EQ(freed.load(), 1);
}

TEST(TInterfacedObject, ReferencesOnTwoThreadsAtOnce)
{
    std::atomic<int> freed = 0;
    IntfPtr<IGreeter> shared = NewInterfaced<TGreeter>(&freed);
    std::atomic<bool> go = false;
    // Each thread holds its own reference and churns copies; the main thread lets go of its one first,
    // so whichever thread finishes last frees the object.
    auto churn = [&go](IntfPtr<IGreeter> mine) {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 200000; ++i) {
            IntfPtr<IGreeter> copy = mine;
            IntfPtr<ICounter> other = IntfPtr<ICounter>::queryFrom(copy.get());
        }
    };
    // Each std::thread copies shared, so the object outlives the main thread's reset.
    std::thread first(churn, shared);
    std::thread second(churn, shared);
    shared.reset();
    go = true;
    first.join();
    second.join();
    // Concurrent copies and queries must keep the count consistent: exactly one free, by whichever
    // thread finishes last.
    EXPECT_EQ(freed.load(), 1);
}

TEST(TInterfacedObject, AReferenceTakenAndDroppedInTheConstructorDoesNotFreeIt)
{
    std::atomic<int> freed = 0;
    TGreeter* object = NewInterfaced<TGreeter>(&freed, true);
    EXPECT_EQ(freed.load(), 0);
    EXPECT_EQ(object->RefCount(), 0);
    // The count is back to 0 after construction, so this first real reference takes it to 1 and,
    // when dropped, frees the object.
    IntfPtr<IGreeter>(object).reset();
    EXPECT_EQ(freed.load(), 1);
}

TEST(TInterfacedObject, QueryInterfaceAndSupports)
{
    std::atomic<int> freed = 0;
    IntfPtr<IGreeter> greeter = NewInterfaced<TGreeter>(&freed);
    // A non-null sentinel shows that a failed QueryInterface clears the out pointer.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(greeter->QueryInterface(INotImplemented::IID, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_FALSE(Supports(greeter.get(), INotImplemented::IID, nullptr));
    EXPECT_TRUE(Supports(greeter.get(), ICounter::IID, nullptr));

    ASSERT_TRUE(Supports(greeter.get(), ICounter::IID, &raw));
    EXPECT_EQ(static_cast<ICounter*>(raw)->Next(), 1);
    // Supports with an out pointer hands over a reference. adopt takes it without adding another,
    // and reset releases it; without that, the final freed count would stay 0.
    IntfPtr<ICounter>::adopt(static_cast<ICounter*>(raw)).reset();

    IntfPtr<IInterface> base;
    ASSERT_TRUE(Supports(greeter.get(), base));
    IntfPtr<ICounter> counter;
    // The IntfPtr form fills the target on success. A null source empties it and releases what it
    // held.
    EXPECT_TRUE(Supports(base.get(), counter));
    EXPECT_FALSE(Supports(nullptr, counter));
    EXPECT_FALSE(counter);
    greeter.reset();
    base.reset();
    EXPECT_EQ(freed.load(), 1);
}

TEST(TUncountedInterfacedObject, AnswersMinusOneAndIsNotFreed)
{
    bool freed = false;
    auto* owned = new TOwnedGreeter(&freed);
    // An uncounted object answers -1 to both calls, however many releases come.
    EXPECT_EQ(owned->_AddRef(), -1);
    EXPECT_EQ(owned->_Release(), -1);
    EXPECT_EQ(owned->_Release(), -1);
    {
        IntfPtr<IGreeter> greeter = IntfPtr<IGreeter>::queryFrom(owned);
        EXPECT_EQ(greeter->Greet(), "owned");
    }
    EXPECT_FALSE(freed);
    delete owned;
    EXPECT_TRUE(freed);
}

TEST(TGUID, TextFormsHashAndOrder)
{
    constexpr TGUID guid("{5b0e3c1a-8f2d-4e6b-9a1c-3d7f2e8b4c60}");
    // Prints upper case in braces. The loop below shows that parsing takes either case, no braces,
    // and surrounding spaces.
    EXPECT_EQ(guid.toString(), "{5B0E3C1A-8F2D-4E6B-9A1C-3D7F2E8B4C60}");
    for (const char* text : {"{5B0E3C1A-8F2D-4E6B-9A1C-3D7F2E8B4C60}", "5b0e3c1a-8f2d-4e6b-9a1c-3d7f2e8b4c60",
                             " {5b0e3c1a-8f2d-4e6b-9a1c-3d7f2e8b4c60} "}) {
        SCOPED_TRACE(text);
        bool ok = false;
        EXPECT_EQ(TGUID::fromString(text, &ok), guid);
        EXPECT_TRUE(ok);
    }
    // A short text, a bad hex digit or a wrong separator each give a null GUID with ok false.
    for (const char* bad : {"", "{5B0E3C1A-8F2D-4E6B-9A1C-3D7F2E8B4C6}", "{5B0E3C1A-8F2D-4E6B-9A1C-3D7F2E8B4C6G}",
                            "{5B0E3C1A08F2D-4E6B-9A1C-3D7F2E8B4C60}"}) {
        SCOPED_TRACE(bad);
        bool ok = true;
        EXPECT_TRUE(TGUID::fromString(bad, &ok).isNull());
        EXPECT_FALSE(ok);
    }
    bool ok = false;
    // ok, not isNull, tells a parse failure from a well-formed all-zero text.
    EXPECT_TRUE(TGUID::fromString("{00000000-0000-0000-0000-000000000000}", &ok).isNull());
    EXPECT_TRUE(ok);

    const TGUID created = CreateGUID();
    EXPECT_FALSE(created.isNull());
    EXPECT_NE(created, CreateGUID());
    EXPECT_EQ(TGUID::fromUuid(created.toUuid()), created);
    const QSet<TGUID> set{guid, IGreeter::IID, created};
    // guid and IGreeter::IID are equal, so the set keeps two entries.
    EXPECT_EQ(set.size(), 2);
    EXPECT_LT(IInterface::IID, guid);
}

#pragma once

#include "host/rtl/Guid.h"
#include "host/rtl/RtlExport.h"

#include <atomic>
#include <utility>

constexpr long S_OK = 0;
constexpr long E_NOINTERFACE = -2147467262L; // 0x80004002

#define NWM_IID(text) static constexpr TGUID IID{text}

// Counted interfaces found by GUID. Every interface derives *virtually* from IInterface so that an
// object implementing several of them has one count and one QueryInterface:
//   class IFoo : public virtual IInterface { public: NWM_IID("{...}"); virtual void Foo() = 0; };
// QueryInterface stores the pointer as the asked interface type (static_cast<IFoo*>), with a
// reference taken for the caller.
class NWM_RTL_EXPORT IInterface
{
public:
    NWM_IID("{00000000-0000-0000-C000-000000000046}");
    virtual long QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual int _AddRef() = 0;
    virtual int _Release() = 0;

protected:
    ~IInterface() = default;
};

// Answers true and stores static_cast<I*>(self) for the first I whose IID is iid; no reference taken.
// Subclasses use it in GetInterface:
//   return GetInterfaceOf<IFoo, IBar>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
template<class... Is, class Self>
bool GetInterfaceOf(Self* self, const TGUID& iid, void** obj)
{
    return ((iid == Is::IID ? (*obj = static_cast<Is*>(self), true) : false) || ...);
}

// Freed when the last reference is released. The count is 1 while the constructors run, so a
// reference taken and dropped there does not free the object; AfterConstruction drops that guard.
// Create through NewInterfaced<T>(...), which answers the object with a count of 0 like a fresh
// object of the run-time; an object made by plain new keeps the guard and is never freed.
class NWM_RTL_EXPORT TInterfacedObject : public virtual IInterface
{
public:
    TInterfacedObject();
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;
    virtual ~TInterfacedObject();

    long QueryInterface(const TGUID& iid, void** obj) override;
    int _AddRef() override;
    int _Release() override;
    virtual void AfterConstruction();
    int RefCount() const { return FRefCount.load(std::memory_order_acquire); }

protected:
    // Extended by subclasses for the interfaces they implement; stores the pointer, takes no reference.
    virtual bool GetInterface(const TGUID& iid, void** obj);

private:
    std::atomic<int> FRefCount{1};
};

template<class T, class... Args>
T* NewInterfaced(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    object->AfterConstruction();
    return object;
}

// For objects owned by a component (or a Qt parent): the count is not kept, _AddRef and _Release
// answer -1, and the owner deletes the object.
class NWM_RTL_EXPORT TUncountedInterfacedObject : public virtual IInterface
{
public:
    TUncountedInterfacedObject() = default;
    TUncountedInterfacedObject(const TUncountedInterfacedObject&) = delete;
    TUncountedInterfacedObject& operator=(const TUncountedInterfacedObject&) = delete;
    virtual ~TUncountedInterfacedObject();

    long QueryInterface(const TGUID& iid, void** obj) override;
    int _AddRef() override;
    int _Release() override;

protected:
    virtual bool GetInterface(const TGUID& iid, void** obj);
};

// Holds one reference to an interface (or an interfaced class), like an interface variable.
template<class T>
class IntfPtr
{
public:
    IntfPtr() = default;
    IntfPtr(std::nullptr_t) {}
    IntfPtr(T* p) : FPtr(p) { addRef(); }
    IntfPtr(const IntfPtr& other) : FPtr(other.FPtr) { addRef(); }
    IntfPtr(IntfPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    template<class U>
    IntfPtr(const IntfPtr<U>& other) : FPtr(other.get())
    {
        addRef();
    }
    ~IntfPtr() { release(); }

    IntfPtr& operator=(IntfPtr other) noexcept
    {
        std::swap(FPtr, other.FPtr);
        return *this;
    }

    // Takes over a reference the caller already holds (e.g. from QueryInterface).
    static IntfPtr adopt(T* p)
    {
        IntfPtr result;
        result.FPtr = p;
        return result;
    }
    // Empty when obj is null or does not implement T.
    static IntfPtr queryFrom(IInterface* obj)
    {
        void* p = nullptr;
        if (obj == nullptr || obj->QueryInterface(T::IID, &p) != S_OK) return {};
        return adopt(static_cast<T*>(p));
    }

    void reset(T* p = nullptr) { *this = IntfPtr(p); }
    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    template<class U>
    bool operator==(const IntfPtr<U>& other) const
    {
        return FPtr == other.get();
    }
    bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

private:
    void addRef()
    {
        if (FPtr) FPtr->_AddRef();
    }
    void release()
    {
        if (FPtr) std::exchange(FPtr, nullptr)->_Release();
    }

    T* FPtr = nullptr;
};

// True when obj implements iid; *out then holds a reference for the caller. With out null the
// reference is released again, so obj must already be held by someone.
NWM_RTL_EXPORT bool Supports(IInterface* obj, const TGUID& iid, void** out);

template<class T>
bool Supports(IInterface* obj, IntfPtr<T>& out)
{
    out = IntfPtr<T>::queryFrom(obj);
    return bool(out);
}

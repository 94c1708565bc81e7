/*
 * Counts references for interfaced objects: TInterfacedObject keeps an atomic count and deletes
 * itself when a release brings it to zero, while TUncountedInterfacedObject answers queries
 * without counting and leaves deletion to its owner. Both find interfaces through GetInterface,
 * which subclasses extend, and only the counted QueryInterface takes a reference for the caller.
 */
#include "host/rtl/Interfaces.h"

TInterfacedObject::TInterfacedObject() = default;

TInterfacedObject::~TInterfacedObject() = default;

long TInterfacedObject::QueryInterface(const TGUID& iid, void** obj)
{
    if (GetInterface(iid, obj)) {
        _AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

int TInterfacedObject::_AddRef() { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int TInterfacedObject::_Release()
{
    const int count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Only the release that brings the count to 0 sees 0, so the object is deleted once, and the
    // returned count is a local copy.
    if (count == 0) delete this;
    return count;
}

void TInterfacedObject::AfterConstruction() { FRefCount.fetch_sub(1, std::memory_order_release); }

bool TInterfacedObject::GetInterface(const TGUID& iid, void** obj)
{
    return GetInterfaceOf<IInterface>(this, iid, obj);
}

TUncountedInterfacedObject::~TUncountedInterfacedObject() = default;

long TUncountedInterfacedObject::QueryInterface(const TGUID& iid, void** obj)
{
    if (GetInterface(iid, obj)) return S_OK;
    *obj = nullptr;
    return E_NOINTERFACE;
}

int TUncountedInterfacedObject::_AddRef() { return -1; }

int TUncountedInterfacedObject::_Release() { return -1; }

bool TUncountedInterfacedObject::GetInterface(const TGUID& iid, void** obj)
{
    return GetInterfaceOf<IInterface>(this, iid, obj);
}

bool Supports(IInterface* obj, const TGUID& iid, void** out)
{
    void* found = nullptr;
    const bool supported = obj != nullptr && obj->QueryInterface(iid, &found) == S_OK;
    // found stays null when the query fails, so out is cleared then; without out, the reference
    // just taken is handed back at once.
    if (out)
        *out = found;
    else if (supported)
        obj->_Release();
    return supported;
}

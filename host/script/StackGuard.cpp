/*
 * Reports a low stack when the current address lies within 96 KiB above the lowest address of the
 * thread's stack, read once per thread through pthread_getattr_np. When those bounds cannot be
 * read, Low always answers false.
 */
#include "host/script/StackGuard.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace fs {
namespace {

constexpr std::size_t kMargin = 96 * 1024;

struct Bounds {
    std::uintptr_t low = 0;  // lowest usable address; 0 when unknown
};

Bounds ThreadBounds()
{
    Bounds b;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return b;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0)
        b.low = reinterpret_cast<std::uintptr_t>(addr);
    pthread_attr_destroy(&attr);
    return b;
}

} // namespace

bool StackGuard::Low()
{
    thread_local const Bounds bounds = ThreadBounds();
    char probe;
    auto here = reinterpret_cast<std::uintptr_t>(&probe);
    return bounds.low != 0 && here < bounds.low + kMargin;
}

} // namespace fs

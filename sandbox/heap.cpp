// Replacement allocator entry points: count, optionally fail, forward.
//
// On Linux they replace the C library's for the whole process.  On Windows
// a module's imports of msvcrt's are pointed at them as it is loaded.
#include "sandbox/heap.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(_WIN32)
#include <windows.h>

#include "sandbox/imports.h"
#include "sandbox/module.h"
#endif

#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REAL(name) __interceptor_##name
#else
#define REAL(name) __libc_##name
#endif

extern "C" {
void *REAL(malloc)(std::size_t size);
void *REAL(calloc)(std::size_t count, std::size_t size);
void *REAL(realloc)(void *pointer, std::size_t size);
void *REAL(memalign)(std::size_t alignment, std::size_t size);
void REAL(free)(void *pointer);
}
#endif

namespace {

std::atomic<long> made{0};
std::atomic<long> released{0};
std::atomic<int> failures{0};

// Counts one block given back.
void give_back(const void *pointer) noexcept {
    if (pointer && !sandbox::heap::host_side)
        released.fetch_add(1, std::memory_order_relaxed);
}

// Counts one allocation; true when it is to fail.
bool take() noexcept {
    if (sandbox::heap::host_side)
        return false;
    made.fetch_add(1, std::memory_order_relaxed);
    int left = failures.load(std::memory_order_relaxed);
    while (left > 0)
        if (failures.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return true;
    return false;
}

} // namespace

namespace sandbox::heap {

long allocations() noexcept { return made.load(std::memory_order_relaxed); }

long releases() noexcept { return released.load(std::memory_order_relaxed); }

void fail_next(int count) noexcept { failures.store(count, std::memory_order_relaxed); }

void count_allocation() noexcept {
    if (!host_side)
        made.fetch_add(1, std::memory_order_relaxed);
}

} // namespace sandbox::heap

#if !defined(_WIN32)
extern "C" {

void *malloc(std::size_t size) { return take() ? nullptr : REAL(malloc)(size); }

void *calloc(std::size_t count, std::size_t size) {
    return take() ? nullptr : REAL(calloc)(count, size);
}

void *realloc(void *pointer, std::size_t size) {
    if (take())
        return nullptr;
    give_back(pointer);
    return REAL(realloc)(pointer, size);
}

void *memalign(std::size_t alignment, std::size_t size) {
    return take() ? nullptr : REAL(memalign)(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) {
    return take() ? nullptr : REAL(memalign)(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *pointer = take() ? nullptr : REAL(memalign)(alignment, size);
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}

#if !defined(CORVALUME_SANITIZED)
// Page-aligned allocations, and anonymous mappings, heap memory by another
// name.  (The sanitizers' runtimes keep their own, which the C library's
// free must not see, and map memory as they go: their builds leave these
// alone.)
void *valloc(std::size_t size) {
    return take() ? nullptr : REAL(memalign)(static_cast<std::size_t>(getpagesize()), size);
}

void *pvalloc(std::size_t size) {
    const auto page = static_cast<std::size_t>(getpagesize());
    return take() ? nullptr : REAL(memalign)(page, (size + page - 1) / page * page);
}

void *mmap(void *at, std::size_t size, int protection, int flags, int fd, off_t offset) {
    if (flags & MAP_ANONYMOUS)
        sandbox::heap::count_allocation();
    static const auto real = reinterpret_cast<void *(*)(void *, std::size_t, int, int, int, off_t)>(
        dlsym(RTLD_NEXT, "mmap"));
    return real(at, size, protection, flags, fd, offset);
}

#if defined(__i386__)
// The 32-bit C library's large-file mapping is an entry point of its own.
void *mmap64(void *at, std::size_t size, int protection, int flags, int fd, off64_t offset) {
    if (flags & MAP_ANONYMOUS)
        sandbox::heap::count_allocation();
    static const auto real =
        reinterpret_cast<void *(*)(void *, std::size_t, int, int, int, off64_t)>(
            dlsym(RTLD_NEXT, "mmap64"));
    return real(at, size, protection, flags, fd, offset);
}
#endif

// Moving the break is allocating, however old-fashioned.
void *sbrk(intptr_t increment) {
    if (increment != 0)
        sandbox::heap::count_allocation();
    static const auto real = reinterpret_cast<void *(*)(intptr_t)>(dlsym(RTLD_NEXT, "sbrk"));
    return real(increment);
}
#endif

void free(void *pointer) {
    give_back(pointer);
    REAL(free)(pointer);
}

} // extern "C"
#else

namespace {

// The C runtimes a module may take its heap from: the old one, and the
// Universal one, whole or through its forwarding set.  Each module's calls
// go on to the runtime it imported them from.
constexpr const char *runtimes[] = {"msvcrt.dll", "ucrtbase.dll", "api-ms-win-crt-heap-l1-1-0.dll"};

template <int R, typename F> F real(const char *name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(runtimes[R]), name)));
}

template <int R> void *counted_malloc(std::size_t size) {
    static const auto f = real<R, void *(__cdecl *)(std::size_t)>("malloc");
    return take() ? nullptr : f(size);
}
template <int R> void *counted_calloc(std::size_t count, std::size_t size) {
    static const auto f = real<R, void *(__cdecl *)(std::size_t, std::size_t)>("calloc");
    return take() ? nullptr : f(count, size);
}
template <int R> void *counted_realloc(void *pointer, std::size_t size) {
    static const auto f = real<R, void *(__cdecl *)(void *, std::size_t)>("realloc");
    if (take())
        return nullptr;
    give_back(pointer);
    return f(pointer, size);
}
template <int R> void counted_free(void *pointer) {
    static const auto f = real<R, void(__cdecl *)(void *)>("free");
    give_back(pointer);
    f(pointer);
}

template <int R> void hook_runtime(void *module) {
    sandbox::replace_import(module, runtimes[R], "malloc",
                            reinterpret_cast<void *>(counted_malloc<R>));
    sandbox::replace_import(module, runtimes[R], "calloc",
                            reinterpret_cast<void *>(counted_calloc<R>));
    sandbox::replace_import(module, runtimes[R], "realloc",
                            reinterpret_cast<void *>(counted_realloc<R>));
    sandbox::replace_import(module, runtimes[R], "free", reinterpret_cast<void *>(counted_free<R>));
}

void hook(void *module) {
    hook_runtime<0>(module);
    hook_runtime<1>(module);
    hook_runtime<2>(module);
}

[[maybe_unused]] const bool registered = (sandbox::load_hooks().push_back(hook), true);

} // namespace
#endif

// Counting replacements for the lock and sleep entry points: on Linux for
// the whole process, on Windows for the module's imports of KERNEL32's.
#include "tools/watch.h"

#include <atomic>

#include "sandbox/heap.h"

#if defined(_WIN32)
#include <windows.h>

#include "sandbox/imports.h"
#include "sandbox/module.h"
#else
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

std::atomic<long> lock_count{0};
std::atomic<long> sleep_count{0};

// Counts one call, unless the host's own work made it.
void count(std::atomic<long> &counter) {
    if (!sandbox::heap::host_side)
        counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace watch {

long locks() noexcept { return lock_count.load(std::memory_order_relaxed); }
long sleeps() noexcept { return sleep_count.load(std::memory_order_relaxed); }

} // namespace watch

#if defined(_WIN32)

namespace {

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

void WINAPI counted_enter(LPCRITICAL_SECTION section) {
    count(lock_count);
    static const auto f = real<void(WINAPI *)(LPCRITICAL_SECTION)>("EnterCriticalSection");
    f(section);
}

DWORD WINAPI counted_wait(HANDLE handle, DWORD milliseconds) {
    count(lock_count);
    static const auto f = real<DWORD(WINAPI *)(HANDLE, DWORD)>("WaitForSingleObject");
    return f(handle, milliseconds);
}

void WINAPI counted_sleep(DWORD milliseconds) {
    count(sleep_count);
    static const auto f = real<void(WINAPI *)(DWORD)>("Sleep");
    f(milliseconds);
}

DWORD WINAPI counted_sleep_ex(DWORD milliseconds, BOOL alertable) {
    count(sleep_count);
    static const auto f = real<DWORD(WINAPI *)(DWORD, BOOL)>("SleepEx");
    return f(milliseconds, alertable);
}

void hook(void *module) {
    sandbox::replace_import(module, "KERNEL32.dll", "EnterCriticalSection",
                            reinterpret_cast<void *>(counted_enter));
    sandbox::replace_import(module, "KERNEL32.dll", "WaitForSingleObject",
                            reinterpret_cast<void *>(counted_wait));
    sandbox::replace_import(module, "KERNEL32.dll", "Sleep",
                            reinterpret_cast<void *>(counted_sleep));
    sandbox::replace_import(module, "KERNEL32.dll", "SleepEx",
                            reinterpret_cast<void *>(counted_sleep_ex));
}

[[maybe_unused]] const bool registered = (sandbox::load_hooks().push_back(hook), true);

} // namespace

#else

namespace {

template <typename F> F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t *mutex) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_mutex_t *)>("pthread_mutex_lock");
    return real(mutex);
}

int nanosleep(const struct timespec *duration, struct timespec *rest) {
    count(sleep_count);
    static const auto real = next<int (*)(const timespec *, timespec *)>("nanosleep");
    return real(duration, rest);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *t, struct timespec *rest) {
    count(sleep_count);
    static const auto real =
        next<int (*)(clockid_t, int, const timespec *, timespec *)>("clock_nanosleep");
    return real(clock, flags, t, rest);
}

int usleep(useconds_t micros) {
    count(sleep_count);
    static const auto real = next<int (*)(useconds_t)>("usleep");
    return real(micros);
}

unsigned sleep(unsigned seconds) {
    count(sleep_count);
    static const auto real = next<unsigned (*)(unsigned)>("sleep");
    return real(seconds);
}

} // extern "C"

#endif

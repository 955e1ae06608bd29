// Counting replacements for the lock, wait and sleep entry points: on
// Linux for the whole process, on Windows for the module's imports of
// KERNEL32's.  Watched: mutexes, read-write locks, condition variables,
// semaphores, select, poll and the sleep family (Linux); critical
// sections, slim reader-writer locks, the WaitFor... functions, Sleep and
// SleepEx (Windows), and there VirtualAlloc and HeapAlloc as allocations.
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
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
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

DWORD WINAPI counted_wait_ex(HANDLE handle, DWORD milliseconds, BOOL alertable) {
    count(lock_count);
    static const auto f = real<DWORD(WINAPI *)(HANDLE, DWORD, BOOL)>("WaitForSingleObjectEx");
    return f(handle, milliseconds, alertable);
}

DWORD WINAPI counted_wait_many(DWORD n, const HANDLE *handles, BOOL all, DWORD milliseconds) {
    count(lock_count);
    static const auto f =
        real<DWORD(WINAPI *)(DWORD, const HANDLE *, BOOL, DWORD)>("WaitForMultipleObjects");
    return f(n, handles, all, milliseconds);
}

void WINAPI counted_srw_exclusive(PSRWLOCK lock) {
    count(lock_count);
    static const auto f = real<void(WINAPI *)(PSRWLOCK)>("AcquireSRWLockExclusive");
    f(lock);
}

void WINAPI counted_srw_shared(PSRWLOCK lock) {
    count(lock_count);
    static const auto f = real<void(WINAPI *)(PSRWLOCK)>("AcquireSRWLockShared");
    f(lock);
}

LPVOID WINAPI counted_virtual_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    sandbox::heap::count_allocation();
    static const auto f = real<LPVOID(WINAPI *)(LPVOID, SIZE_T, DWORD, DWORD)>("VirtualAlloc");
    return f(at, size, type, protect);
}

LPVOID WINAPI counted_heap_alloc(HANDLE heap, DWORD flags, SIZE_T size) {
    sandbox::heap::count_allocation();
    static const auto f = real<LPVOID(WINAPI *)(HANDLE, DWORD, SIZE_T)>("HeapAlloc");
    return f(heap, flags, size);
}

void hook(void *module) {
    const struct {
        const char *name;
        void *counted;
    } hooks[] = {
        {"WaitForSingleObjectEx", reinterpret_cast<void *>(counted_wait_ex)},
        {"WaitForMultipleObjects", reinterpret_cast<void *>(counted_wait_many)},
        {"AcquireSRWLockExclusive", reinterpret_cast<void *>(counted_srw_exclusive)},
        {"AcquireSRWLockShared", reinterpret_cast<void *>(counted_srw_shared)},
        {"VirtualAlloc", reinterpret_cast<void *>(counted_virtual_alloc)},
        {"HeapAlloc", reinterpret_cast<void *>(counted_heap_alloc)},
    };
    for (const auto &h : hooks)
        sandbox::replace_import(module, "KERNEL32.dll", h.name, h.counted);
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

int pthread_rwlock_rdlock(pthread_rwlock_t *lock) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_rwlock_t *)>("pthread_rwlock_rdlock");
    return real(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t *lock) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_rwlock_t *)>("pthread_rwlock_wrlock");
    return real(lock);
}

int pthread_cond_wait(pthread_cond_t *condition, pthread_mutex_t *mutex) {
    count(lock_count);
    static const auto real =
        next<int (*)(pthread_cond_t *, pthread_mutex_t *)>("pthread_cond_wait");
    return real(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t *condition, pthread_mutex_t *mutex,
                           const struct timespec *until) {
    count(lock_count);
    static const auto real = next<int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *)>(
        "pthread_cond_timedwait");
    return real(condition, mutex, until);
}

int sem_wait(sem_t *semaphore) {
    count(lock_count);
    static const auto real = next<int (*)(sem_t *)>("sem_wait");
    return real(semaphore);
}

int sem_timedwait(sem_t *semaphore, const struct timespec *until) {
    count(lock_count);
    static const auto real = next<int (*)(sem_t *, const timespec *)>("sem_timedwait");
    return real(semaphore, until);
}

int select(int n, fd_set *read, fd_set *write, fd_set *error, struct timeval *limit) {
    count(sleep_count);
    static const auto real = next<int (*)(int, fd_set *, fd_set *, fd_set *, timeval *)>("select");
    return real(n, read, write, error, limit);
}

int poll(struct pollfd *fds, nfds_t n, int milliseconds) {
    count(sleep_count);
    static const auto real = next<int (*)(pollfd *, nfds_t, int)>("poll");
    return real(fds, n, milliseconds);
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

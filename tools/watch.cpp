// Counting replacements for the lock, wait, sleep and input-output entry
// points: on Linux for the whole process, on Windows for the module's
// imports of KERNEL32's.  Watched: mutexes (trylock too), spin locks,
// read-write locks, condition variables, semaphores, select, poll and the
// sleep family, and read, write, open and the stdio family (Linux);
// critical sections (TryEnter too), slim reader-writer locks, the
// WaitFor... functions, Sleep and SleepEx, ReadFile, WriteFile and
// OutputDebugString (Windows), and there VirtualAlloc and HeapAlloc as
// allocations.
#include "tools/watch.h"

#include <atomic>

#include "sandbox/heap.h"

#if defined(_WIN32)
#include <windows.h>

#include "sandbox/imports.h"
#include "sandbox/module.h"
#else
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <unistd.h>
#endif

namespace {

// Shared tallies that every counted entry point adds to; only `watch::locks`, `watch::sleeps` and
// `watch::io` read them back. Lock waits of every kind land here, including condition-variable and
// semaphore waits on Linux and the WaitFor... functions on Windows.
std::atomic<long> lock_count{0};
// Sleeps and timed readiness waits: select, poll and the sleep family on Linux, Sleep and SleepEx
// on Windows.
std::atomic<long> sleep_count{0};
// Reads, writes, opens and stdio output on Linux; ReadFile, WriteFile and OutputDebugString on
// Windows.
std::atomic<long> io_count{0};

// Counts one call, unless the host's own work made it.
void count(std::atomic<long> &counter) {
    // The flag is checked on every call, so a call made while it is set leaves the counter
    // unchanged. Relaxed order is enough because each counter is a standalone tally that publishes
    // no other data.
    if (!sandbox::heap::host_side)
        counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace watch {

// The counters only grow in the code here; nothing resets them. The difference between two reads
// is therefore the number of counted calls made in between, for example 7 before and 9 after means
// two.
long locks() noexcept { return lock_count.load(std::memory_order_relaxed); }
long sleeps() noexcept { return sleep_count.load(std::memory_order_relaxed); }
long io() noexcept { return io_count.load(std::memory_order_relaxed); }

} // namespace watch

#if defined(_WIN32)

namespace {

// Looks the export up in kernel32 directly rather than through the module's import table. The
// counted function therefore reaches the original function and never its own replacement. Each
// caller keeps the result in a function-local static, so the lookup runs once per function, on its
// first call.
template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// Counts before forwarding, so a call that blocks inside the real function has already been
// counted.
void WINAPI counted_enter(LPCRITICAL_SECTION section) {
    count(lock_count);
    static const auto f = real<void(WINAPI *)(LPCRITICAL_SECTION)>("EnterCriticalSection");
    f(section);
}

// A wait on a handle counts as a lock, not a sleep, whatever the timeout; the Ex and
// multiple-object forms below do the same.
DWORD WINAPI counted_wait(HANDLE handle, DWORD milliseconds) {
    count(lock_count);
    static const auto f = real<DWORD(WINAPI *)(HANDLE, DWORD)>("WaitForSingleObject");
    return f(handle, milliseconds);
}

// Sleep(0) also counts: the number of calls is recorded, not the time spent.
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

// A try that fails still counts, as on Linux for trylock.
BOOL WINAPI counted_try_enter(LPCRITICAL_SECTION section) {
    count(lock_count);
    static const auto f = real<BOOL(WINAPI *)(LPCRITICAL_SECTION)>("TryEnterCriticalSection");
    return f(section);
}

BOOL WINAPI counted_write_file(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                               LPOVERLAPPED overlapped) {
    count(io_count);
    static const auto f =
        real<BOOL(WINAPI *)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)>("WriteFile");
    return f(file, data, size, written, overlapped);
}

BOOL WINAPI counted_read_file(HANDLE file, LPVOID data, DWORD size, LPDWORD read,
                              LPOVERLAPPED overlapped) {
    count(io_count);
    static const auto f =
        real<BOOL(WINAPI *)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)>("ReadFile");
    return f(file, data, size, read, overlapped);
}

// Debug output counts as input-output, like ReadFile and WriteFile.
void WINAPI counted_debug_string(LPCSTR text) {
    count(io_count);
    static const auto f = real<void(WINAPI *)(LPCSTR)>("OutputDebugStringA");
    f(text);
}

void WINAPI counted_debug_string_wide(LPCWSTR text) {
    count(io_count);
    static const auto f = real<void(WINAPI *)(LPCWSTR)>("OutputDebugStringW");
    f(text);
}

// The two allocation entry points feed the heap counter in `sandbox::heap` instead of the three
// tallies here.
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

// Rewrites the given module's imports so that its calls reach the counted functions. The table
// holds 11 of the 15 replacements; the other four are passed one by one in the loop below.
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
        {"TryEnterCriticalSection", reinterpret_cast<void *>(counted_try_enter)},
        {"WriteFile", reinterpret_cast<void *>(counted_write_file)},
        {"ReadFile", reinterpret_cast<void *>(counted_read_file)},
        {"OutputDebugStringA", reinterpret_cast<void *>(counted_debug_string)},
        {"OutputDebugStringW", reinterpret_cast<void *>(counted_debug_string_wide)},
    };
    // Wherever the module takes them from: KERNEL32, or the API sets that
    // modules built with today's Windows tools import (each forwards to the
    // same functions, which the counted ones call).
    static const char *const libraries[] = {
        "KERNEL32.dll",
        "api-ms-win-core-synch-l1-1-0.dll",
        "api-ms-win-core-synch-l1-2-0.dll",
        "api-ms-win-core-memory-l1-1-0.dll",
        "api-ms-win-core-heap-l1-1-0.dll",
        "api-ms-win-core-file-l1-1-0.dll",
        "api-ms-win-core-debug-l1-1-0.dll",
    };
    // Every name is tried against every library, so 7 libraries times 15 names gives 105
    // `replace_import` calls per module.
    for (const char *library : libraries) {
        for (const auto &h : hooks)
            sandbox::replace_import(module, library, h.name, h.counted);
        sandbox::replace_import(module, library, "EnterCriticalSection",
                                reinterpret_cast<void *>(counted_enter));
        sandbox::replace_import(module, library, "WaitForSingleObject",
                                reinterpret_cast<void *>(counted_wait));
        sandbox::replace_import(module, library, "Sleep", reinterpret_cast<void *>(counted_sleep));
        sandbox::replace_import(module, library, "SleepEx",
                                reinterpret_cast<void *>(counted_sleep_ex));
    }
}

// Runs during static initialisation of this file, before main, so the hook is already in the list
// whenever the sandbox's load hooks run. The comma expression turns the `push_back` into a bool
// initialiser so that it can sit at namespace scope.
[[maybe_unused]] const bool registered = (sandbox::load_hooks().push_back(hook), true);

} // namespace

#else

namespace {

// RTLD_NEXT finds the next definition of the symbol after this object in lookup order. That is the
// library's own function, so a replacement forwards to it without calling itself.
template <typename F> F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// Defining the C symbol in the program shadows the library's version for every caller in the
// process, not only the module. The real function is found on the first call and kept in the
// static.
int pthread_mutex_lock(pthread_mutex_t *mutex) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_mutex_t *)>("pthread_mutex_lock");
    return real(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t *mutex) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_mutex_t *)>("pthread_mutex_trylock");
    return real(mutex);
}

int pthread_spin_lock(pthread_spinlock_t *lock) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_spinlock_t *)>("pthread_spin_lock");
    return real(lock);
}

int pthread_spin_trylock(pthread_spinlock_t *lock) noexcept {
    count(lock_count);
    static const auto real = next<int (*)(pthread_spinlock_t *)>("pthread_spin_trylock");
    return real(lock);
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

// Counts once per wait call, however many times the thread is woken inside it.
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

// select and poll count as sleeps because they can block until their time limit runs out.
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

// Like `sleep` below, this counts the call whatever the duration, zero included.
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

namespace {

// The input-output entry points, found as the program starts rather than
// on their first call: a lookup then, inside the loader's own work (a
// failed dlopen), would clear the error it is about to report.
const auto real_write = next<ssize_t (*)(int, const void *, size_t)>("write");
// These pointers are filled in during static initialisation, before main runs, rather than on
// first use as with the lock and sleep replacements above.
const auto real_read = next<ssize_t (*)(int, void *, size_t)>("read");
const auto real_open = next<int (*)(const char *, int, ...)>("open");
const auto real_fopen = next<FILE *(*)(const char *, const char *)>("fopen");
const auto real_fwrite = next<size_t (*)(const void *, size_t, size_t, FILE *)>("fwrite");
const auto real_fputs = next<int (*)(const char *, FILE *)>("fputs");
const auto real_puts = next<int (*)(const char *)>("puts");
const auto real_vfprintf = next<int (*)(FILE *, const char *, va_list)>("vfprintf");

} // namespace

extern "C" {

// Counts writes to any descriptor, pipes and the report channel included, unless `host_side` is
// set.
ssize_t write(int fd, const void *data, size_t size) {
    count(io_count);
    return real_write(fd, data, size);
}

ssize_t read(int fd, void *data, size_t size) {
    count(io_count);
    return real_read(fd, data, size);
}

// A mode passed through `...` arrives promoted to int, so it is read as an int, narrowed to
// `mode_t` and passed on with the path and flags.
int open(const char *path, int flags, ...) {
    count(io_count);
    va_list rest;
    va_start(rest, flags);
    const auto mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
    return real_open(path, flags, mode);
}

FILE *fopen(const char *path, const char *mode) {
    count(io_count);
    return real_fopen(path, mode);
}

// The element count is named `count_of` because the name `count` is already taken by the counting
// helper that this function calls.
size_t fwrite(const void *data, size_t size, size_t count_of, FILE *file) {
    count(io_count);
    return real_fwrite(data, size, count_of, file);
}

int fputs(const char *text, FILE *file) {
    count(io_count);
    return real_fputs(text, file);
}

int puts(const char *text) {
    count(io_count);
    return real_puts(text);
}

// The counting point for formatted output: `fprintf` and `printf` below both route through here.
int vfprintf(FILE *file, const char *format, va_list rest) {
    count(io_count);
    return real_vfprintf(file, format, rest);
}

// Not counted here: this call goes through the replaced `vfprintf`, so one `fprintf` adds exactly
// one to `io_count`.
int fprintf(FILE *file, const char *format, ...) {
    va_list rest;
    va_start(rest, format);
    const int n = vfprintf(file, format, rest);
    va_end(rest);
    return n;
}

// Same path with stdout, so printf("x") counts once. `puts` and `fputs` have their own counting
// replacements above.
int printf(const char *format, ...) {
    va_list rest;
    va_start(rest, format);
    const int n = vfprintf(stdout, format, rest);
    va_end(rest);
    return n;
}

} // extern "C"

#endif

// How the module's own functions call each other.  No arithmetic here:
// the convention changes where arguments travel, never their bits (doubles
// stay doubles in SSE registers, never the x87 stack).
#pragma once

// On a 32-bit build the C convention passes every argument on the stack.
// Between the module's own functions of the per-sample path, doubles go
// in SSE registers and up to three others in general registers instead;
// whatever the host calls keeps the C convention.
// (Clang has no SSE register convention there: its doubles stay on the
// stack, which is slower but the same bits.)
#if defined(__i386__) && defined(__clang__)
#define INTERNAL_CALL __attribute__((regparm(3)))
#elif defined(__i386__)
#define INTERNAL_CALL __attribute__((regparm(3), sseregparm))
#else
#define INTERNAL_CALL
#endif

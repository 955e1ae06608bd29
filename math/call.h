// How the module's own functions call each other.  No arithmetic here:
// the convention changes where arguments travel, never their bits (doubles
// stay doubles in SSE registers, never the x87 stack).
#pragma once

// On a 32-bit build the C convention passes every argument on the stack.
// Between the module's own functions of the per-sample path, doubles go
// in SSE registers and up to three others in general registers instead;
// whatever the host calls keeps the C convention.
#if defined(__i386__)
#define INTERNAL_CALL __attribute__((regparm(3), sseregparm))
#else
#define INTERNAL_CALL
#endif

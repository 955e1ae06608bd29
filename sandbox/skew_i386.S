/* void *call_skewed(void *fn, void *a, void *b, unsigned skew)
 *
 * Calls fn(a, b) with the stack pointer `skew` bytes short of 16-byte
 * alignment at the call, as a host built for 4-byte alignment may. */
#if defined(_WIN32)
#define NAME _call_skewed
#else
#define NAME call_skewed
#endif
    .text
    .globl NAME
#if !defined(_WIN32)
    .type NAME, @function
#endif
NAME:
    push %ebp
    mov %esp, %ebp
    mov 8(%ebp), %eax
    mov 20(%ebp), %ecx
    and $-16, %esp
    sub $8, %esp
    sub %ecx, %esp
    push 16(%ebp)
    push 12(%ebp)
    call *%eax
    mov %ebp, %esp
    pop %ebp
    ret
#if !defined(_WIN32)
    .size NAME, .-NAME
    .section .note.GNU-stack,"",@progbits
#endif

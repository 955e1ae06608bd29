/* void *call_skewed(void *fn, void *a, void *b, unsigned skew)
 * void *call_skewed4(void *fn, void *a, void *b, void *c, void *d, unsigned skew)
 *
 * Call fn(a, b) or fn(a, b, c, d) with the stack pointer `skew` bytes short
 * of 16-byte alignment at the call, as a host built for 4-byte alignment
 * may. */
#if defined(_WIN32)
#define NAME _call_skewed
#define NAME4 _call_skewed4
#else
#define NAME call_skewed
#define NAME4 call_skewed4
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
#endif

    .globl NAME4
#if !defined(_WIN32)
    .type NAME4, @function
#endif
NAME4:
    push %ebp
    mov %esp, %ebp
    mov 8(%ebp), %eax
    mov 28(%ebp), %ecx
    and $-16, %esp
    sub %ecx, %esp
    push 24(%ebp)
    push 20(%ebp)
    push 16(%ebp)
    push 12(%ebp)
    call *%eax
    mov %ebp, %esp
    pop %ebp
    ret
#if !defined(_WIN32)
    .size NAME4, .-NAME4
    .section .note.GNU-stack,"",@progbits
#endif

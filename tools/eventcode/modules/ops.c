/* Operations a compiler emits for integer and floating-point C, exported one
   by one so that tests can run each in the interpreter and compare it with
   the same source compiled for the host. Integer operations take and return
   32-bit words (unsigned arithmetic: wrapping is defined); float operations
   take two floats. */
#include "event_code.h"

/* Small pure functions, each fed by its two arguments alone, so they hold no state between calls
   and can run in any order. Several fold the results of different operations into one word by XOR,
   sums or separate bits, so that a single wrong step tends to show in the answer. Inputs for which
   C defines no integer result, such as a zero divisor, are answered by a fixed value or masked
   away. */
DEFINE_FLTUSED

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

EXPORT u32 op_add(u32 a, u32 b) { return a + b * 3u - (a >> 2); }
EXPORT u32 op_sub_neg(u32 a, u32 b) { return (0u - a) - b; }
EXPORT u32 op_logic(u32 a, u32 b) { return (a & b) ^ (a | ~b); }
EXPORT u32 op_shifts(u32 a, u32 b) { return (a << (b & 31)) ^ (a >> ((b + 3) & 31)); }
EXPORT u32 op_sar(u32 a, u32 b) { return (u32)((i32)a >> (b & 31)); }
/* A count of 0 returns a unchanged, since the other branch would shift right by 32, which C leaves
   undefined. */
EXPORT u32 op_rotate(u32 a, u32 b) {
    u32 n = b & 31;
    return n ? (a << n) | (a >> (32 - n)) : a;
}
EXPORT u32 op_mul(u32 a, u32 b) { return a * b; }
EXPORT u32 op_mul_high(u32 a, u32 b) { return (u32)(((unsigned long long)a * b) >> 32); }
/* Both operands are sign-extended before multiplying: for two words of 0xFFFFFFFF this gives 0,
   where op_mul_high gives 0xFFFFFFFE. */
EXPORT u32 op_imul_high(u32 a, u32 b) { return (u32)((unsigned long long)((long long)(i32)a * (i32)b) >> 32); }
EXPORT u32 op_udiv(u32 a, u32 b) { return b ? a / b + a % b : 0; }
EXPORT u32 op_sdiv(u32 a, u32 b) {
    i32 x = (i32)a, y = (i32)b;
    /* Both cases fault in x86's signed division, the second because 2147483648 does not fit in 32
       bits. */
    if (y == 0 || (x == (i32)0x80000000 && y == -1)) return 7;
    return (u32)(x / y) ^ (u32)(x % y);
}
EXPORT u32 op_compare(u32 a, u32 b) {
    i32 x = (i32)a, y = (i32)b;
    /* Signed results fill bits 0 to 3, unsigned ones bits 4 to 7, equality bits 8 and 9: a =
       0xFFFFFFFF with b = 1 gives 0x2C3. */
    return (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (a < b) << 4 | (a <= b) << 5 | (a > b) << 6 |
           (a >= b) << 7 | (a == b) << 8 | (a != b) << 9;
}
EXPORT u32 op_select(u32 a, u32 b) { return (i32)a < (i32)b ? a * 2u : b + 5u; }
EXPORT u32 op_bytes(u32 a, u32 b) {
    unsigned char c = (unsigned char)a;
    signed char s = (signed char)b;
    unsigned short w = (unsigned short)(a >> 8);
    short sw = (short)(b >> 4);
    return (u32)(c + s) * 3u + (u32)(w - sw) + (u32)(unsigned char)(c * (unsigned char)b);
}
EXPORT u32 op_bits(u32 a, u32 b) {
    u32 n = 0;
    while (a) {
        n += a & 1u;
        a >>= 1;
    }
    /* The builtins are undefined for zero, hence the tests of b. With a = 7 and b = 8: 300 + 3 +
       28000 = 28303. */
    return n * 100u + (b ? (u32)__builtin_ctz(b) : 99u) + (b ? (u32)__builtin_clz(b) * 1000u : 0u);
}
EXPORT u32 op_swap(u32 a, u32 b) { return __builtin_bswap32(a) ^ b; }

/* 64-bit integers as two words: multiplication, shifts and comparisons. */
EXPORT u32 op_wide(u32 a, u32 b) {
    unsigned long long x = ((unsigned long long)a << 32) | b;
    unsigned long long y = x * 0x9E3779B97F4A7C15ull + (x >> 7) - (x << 13);
    long long s = (long long)y >> (a & 63);
    return (u32)(y >> 32) ^ (u32)s ^ (u32)(x < y) ^ (u32)((long long)x < (long long)y) << 1;
}
EXPORT u32 op_switch(u32 a, u32 b) {
    switch (a % 9u) {
    case 0: return b + 11u;
    case 1: return b * 3u;
    case 2: return b ^ 0x55u;
    case 3: return b - 7u;
    case 4: return 1000u;
    case 5: return b >> 1;
    case 6: return b | 0x100u;
    case 7: return ~b;
    default: return 0u;
    }
}
/* Arrays on the stack, loops and calls between functions of the module. */
static u32 mix(u32 v, u32 k) { return (v ^ k) * 16777619u; }
EXPORT u32 op_array(u32 a, u32 b) {
    u32 values[24];
    u32 i, sum = 0;
    for (i = 0; i < 24; ++i) values[i] = mix(a + i, b);
    /* Runs upward, so each element takes in its predecessor's already updated value. */
    for (i = 1; i < 24; ++i) values[i] += values[i - 1] >> 3;
    for (i = 0; i < 24; i += 3) sum ^= values[i];
    return sum;
}
static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
/* The remainder keeps the doubly recursive fib at n = 19 or below. */
EXPORT u32 op_recursion(u32 a, u32 b) { return fib(a % 20u) + b; }
/* A constant table in the module's data: its address is relocated. */
static const u32 kTable[8] = {3, 1, 4, 1, 5, 9, 2, 6};
EXPORT u32 op_table(u32 a, u32 b) { return kTable[a & 7] * b + kTable[(a >> 3) & 7]; }

/* Floating point. */
EXPORT float fp_arith(float a, float b) { return a * b + 1.5f - a / (b == 0.0f ? 1.0f : b); }
EXPORT float fp_mixed(float a, float b) { return (float)((double)a * 0.25 + (double)b * 3.0); }
EXPORT float fp_abs_sqrt(float a, float b) { return __builtin_sqrtf(__builtin_fabsf(a)) + __builtin_fabsf(b); }
EXPORT float fp_min_max(float a, float b) { return (a < b ? a : b) * 2.0f + (a > b ? a : b); }
EXPORT u32 fp_compare(float a, float b) {
    /* A NaN on either side sets only bit 5, giving 32; equal numbers give 26. */
    return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5;
}
/* Casts truncate toward zero: (-1.5, 0.25) gives -1 + 2 = 1. Both values must fit an i32 before
   the cast. */
EXPORT u32 fp_to_int(float a, float b) { return (u32)(i32)a + (u32)(i32)(b * 10.0f); }
EXPORT float fp_from_int(float a, float b) {
    i32 i = (i32)a;
    /* Going through i32 first makes negatives wrap modulo 65536: -1.0 becomes 65535. */
    unsigned short s = (unsigned short)(i32)b;
    return (float)i * 0.5f + (float)s;
}
EXPORT float fp_double(float a, float b) {
    double x = a, y = b;
    double r = x * x - y * 0.125;
    return (float)(r < 0.0 ? -r : r);
}
EXPORT float fp_loop(float a, float b) {
    float sum = 0.0f;
    int i;
    for (i = 0; i < 10; ++i) sum += a * (float)i - b;
    return sum;
}
EXPORT u32 fp_to_wide(float a, float b) {
    long long v = (long long)(a * 1000000.0f);
    /* Folding in the high half makes the sign extension count: a = -1, b = 0 gives 999999. */
    return (u32)v ^ (u32)((unsigned long long)v >> 32) ^ (u32)(i32)b;
}

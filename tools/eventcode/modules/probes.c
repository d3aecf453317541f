/* Calls through the services table for tests: any slot with up to six
   words, by result kind, and the faults the interpreter must stop. */
#include "event_code.h"

DEFINE_FLTUSED

typedef u32 (*WordService)(u32, u32, u32, u32, u32, u32);
typedef unsigned long long (*WideService)(u32, u32, u32, u32, u32, u32);
typedef float (*FloatService)(u32, u32, u32, u32, u32, u32);

static EventServicesTable* s_table = (EventServicesTable*)1;

EXPORT void EventRelocate(u32 delta) {
    (void)delta;
}

EXPORT i32 EventMain(GameTracker* tracker, StreamUnit* slot, EventServicesTable* table) {
    (void)tracker;
    (void)slot;
    s_table = table;
    return 0;
}

EXPORT u32 CallWord(EventServicesTable* t, i32 slot, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
    return ((WordService)t->slots[slot])(a, b, c, d, e, f);
}

EXPORT unsigned long long CallWide(EventServicesTable* t, i32 slot, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
    return ((WideService)t->slots[slot])(a, b, c, d, e, f);
}

/* The float comes back on the x87 stack; doubled here so that the module
   does arithmetic on it before it returns. */
EXPORT float CallFloat(EventServicesTable* t, i32 slot, u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
    return ((FloatService)t->slots[slot])(a, b, c, d, e, f) * 2.0f;
}

/* Calls with float arguments: comparisons of the table. */
typedef i32 (*CompareService)(float, float);
EXPORT i32 Compare(EventServicesTable* t, i32 slot, float a, float b) {
    return ((CompareService)t->slots[slot])(a, b) ? 1 : 0;
}

EXPORT i32 ReadAddress(u32 address) {
    return *(volatile i32*)address;
}

EXPORT void WriteAddress(u32 address, i32 value) {
    *(volatile i32*)address = value;
}

EXPORT void Trap(void) {
    __builtin_trap();
}

/* Recursion that only ends when the limit (never reached) says so. */
EXPORT i32 Recurse(i32 n, i32 limit) {
    volatile i32 frame[64];
    frame[n & 63] = n;
    if (n == limit) return 0;
    return Recurse(n + 1, limit) + frame[(n + 1) & 63];
}

EXPORT i32 Divide(i32 a, i32 b) {
    return a / b;
}

/* Hostile code: the stack pointer dropped 2 MB below the stack, a call to
   any address, and a loop that never ends. */
EXPORT void StackDrop(void) {
    __asm__ volatile("subl $0x200000, %%esp\n\tpushl %%eax\n\taddl $0x200004, %%esp" ::: "memory");
}

EXPORT void CallAddress(u32 address) {
    ((void (*)(void))address)();
}

EXPORT void Spin(void) {
    __asm__ volatile("1: jmp 1b");
}

/* A service with an out-parameter on the module's own stack: the rotation
   matrix of slot 53 for angles (x, y, z), each cell first set to -7; answers
   cell n. */
typedef void (*RotationService)(float* matrix, const float* angles);
EXPORT float RotationCell(EventServicesTable* t, float x, float y, float z, i32 n) {
    float matrix[16];
    float angles[4];
    i32 i;
    for (i = 0; i < 16; ++i) matrix[i] = -7.0f;
    angles[0] = x;
    angles[1] = y;
    angles[2] = z;
    angles[3] = 0.0f;
    SERVICE(t, 53, RotationService)(matrix, angles);
    return ((volatile float*)matrix)[n & 15];
}

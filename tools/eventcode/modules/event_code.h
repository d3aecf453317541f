/* What a level event-code module sees of the engine: the services table by
   slot number, the game tracker and unit slot by position. */
#ifndef EVENT_CODE_H
#define EVENT_CODE_H

typedef unsigned int u32;
typedef int i32;

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
/* Compilers reference this symbol from any unit that uses floating point. */
#define DEFINE_FLTUSED int _fltused = 1;
#else
/* The same sources compiled for the host, as a reference in tests, which
   need not call every export. */
#define EXPORT static inline
#define DEFINE_FLTUSED
#endif

typedef struct EventServicesTable {
    float identity[2][16];
    float zero[6][4];
    u32 format;
    void* camera;
    i32* levelCode; /* 2800 event variables */
    void* slots[452];
} EventServicesTable;

/* A unit slot: the unit id is its first word. */
typedef struct StreamUnit {
    i32 unitId;
} StreamUnit;

typedef struct GameTracker GameTracker;

/* The frame's length in game time, in frames of 1/30 s (slow motion
   included): the tracker's float at byte 296. Added up, it is the game time
   that passed, however short the frames are (whole milliseconds are not). */
#define FRAME_TIME(tracker) (*(const volatile float*)((const char*)(tracker) + 296))

#define SERVICE(table, slot, type) ((type)(table)->slots[slot])

#endif

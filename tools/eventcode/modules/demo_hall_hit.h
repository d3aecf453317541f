/* The hit record the hall's level code posts with message 0x1000000. */
#ifndef DEMO_HALL_HIT_H
#define DEMO_HALL_HIT_H
#include "event_code.h"

/* A hit as the engine reads it: the source at byte 32, the amount at 52 and
   the kind at 56; the words that mean "none" are -1, the detail byte 255.
   Its points are vectors the engine reads on a 16-byte boundary. */
typedef struct __declspec(align(16)) HitRecord {
    float hitPoint[4];
    float secondPoint[4];
    void* source;
    void* second;
    i32 words[3];
    float amount;
    i32 kind;
    i32 wordD, wordE, wordF;
    u32 data;
    unsigned char byteG, byteH, hasHitPoint, byteI;
    i32 wordJ, wordK, wordL;
    unsigned char hasSecondPoint, spare[3];
    float scale;
    unsigned char tail[12];
} HitRecord;

#endif

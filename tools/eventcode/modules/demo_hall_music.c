/* The hall's music: a short synthesised piece started once, on the hall's
   first frame, through the music service. The hall's level module calls
   HallMusic_Start from its start hook; it plays the music only once. */
#include "event_code.h"

typedef void (*PlayMusicService)(i32 player, const char* name, i32 fadeOut, i32 fadeIn);

#define SERVICE_PLAY_MUSIC 100
#define HALL_MUSIC_FADE_IN 30

/* Every global starts initialised: a section with uninitialised data is
   refused. */
static i32 s_musicStarted = -1;

void HallMusic_Start(EventServicesTable* table) {
    if (s_musicStarted == 1) return;
    s_musicStarted = 1;
    SERVICE(table, SERVICE_PLAY_MUSIC, PlayMusicService)(0, "hall_theme", 0, HALL_MUSIC_FADE_IN);
}

/* The hall's cinematic scene: once the camera path has handed back to the
   follow camera, the level code starts the hall's blocking cinematic
   "hall_scene" (its camera, the crate carried across the floor, then its
   stream with the pendulum and two subtitles); once the cinematic is over
   it plays the movie "hallmovie" with its subtitles. */
#include "event_code.h"

typedef i32 (*StartBlockingCineService)(const char* name, i32 loop);
typedef unsigned char (*IsCineActiveService)(void); /* a bool: only its low byte counts */
typedef void (*PlayMovieService)(const char* name);

enum {
    kServicePlayMovie = 52,
    kServiceStartBlockingCine = 319,
    kServiceIsCineActive = 354,
    kSceneIdle = 0,
    kScenePlaying = 1,
    kSceneDone = 2
};

/* Every global starts initialised: a section with uninitialised data is
   refused. */
static i32 s_scene = kSceneIdle;
static const char s_sceneName[] = "hall_scene";
static const char s_movieName[] = "hallmovie";

void HallScene_Start(EventServicesTable* table) {
    if (s_scene != kSceneIdle) return;
    if (SERVICE(table, kServiceStartBlockingCine, StartBlockingCineService)(s_sceneName, 0)) s_scene = kScenePlaying;
}

void HallScene_Frame(EventServicesTable* table) {
    if (s_scene != kScenePlaying || SERVICE(table, kServiceIsCineActive, IsCineActiveService)()) return;
    s_scene = kSceneDone;
    SERVICE(table, kServicePlayMovie, PlayMovieService)(s_movieName);
}

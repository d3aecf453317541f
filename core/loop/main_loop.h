#pragma once
#include <cstdint>

struct SectionFile;

// Main states of the main loop.
enum MainState : int32_t {
    MAINSTATE_PLAY = 1,
    MAINSTATE_LOAD_LEVEL = 2,
    MAINSTATE_MOVIE_CHAIN = 3,
    MAINSTATE_ATTRACT_MOVIE = 5,
    MAINSTATE_FRONT_END = 6,
    MAINSTATE_SPLASH_CHAIN = 7,
    MAINSTATE_QUIT = 8,
    MAINSTATE_JUMP_TO_CINE = 9,
    MAINSTATE_ONE_MOVIE = 10,
};

constexpr int kNextLevelPendingByte = 3;

struct MainLoopState {
    int32_t state;
    int32_t previousState;
    int32_t chainIndex;  // row of the movie and splash table; negative ends the chain
    int32_t quit;
    int32_t frontEndValue;             // written by the menus
    const char* attractOverride;       // played instead of the next attract movie, then cleared
    uint8_t bytes[4];                  // bytes[kNextLevelPendingByte]: the next level is pending
    int32_t soundOff;                  // no operation sets it; when set the sounds are left alone
    int32_t chapterArgument;           // "-CHAPTER", consumed by the next level load
    int32_t chapterVariablesArgument;  // "-CHAPTERVARS", likewise
    uint8_t alternativePauseScreens;
    SectionFile* loadedSection;  // unloaded at shut-down
    uint8_t completion;          // the game-completion sequence has started
};

extern MainLoopState g_mainLoop;

// The process-wide values the argument file and the menus set.
constexpr int32_t kStartUnitNameSize = 32;
constexpr int32_t kPlayerObjectNameSize = 32;
extern char g_startUnitName[kStartUnitNameSize];
extern int32_t g_mainMenuFlag;  // 1: splash screens, movies and the front end come first
extern int32_t g_healthEnabled;
extern char g_playerObjectName[kPlayerObjectNameSize];  // "-PLAYER"; empty: the level start chooses
extern uint8_t g_skipFrontEndSave;                      // set by the menus
extern int32_t g_attractIndex;

// The movies and splash screens shown before the front end and at the end
// of the game, as rows that chain to each other.
enum MovieChainKind : uint16_t { MOVIECHAIN_MOVIE = 0, MOVIECHAIN_SPLASH = 1 };
struct MovieChainRow {
    char name[48];
    uint16_t minimumTime;  // frame units before a skip is allowed
    uint16_t maximumTime;  // frame units after which a splash ends; 0 none
    uint16_t kind;         // MovieChainKind
    int16_t next;          // -1 ends the chain
    float fadeInSpeed;
    float fadeOutSpeed;
    uint16_t screenId;  // a splash with a screen shows it instead of a picture
};
static_assert(sizeof(MovieChainRow) == 68);

constexpr int32_t kMovieChainRows = 4;
constexpr int32_t kMovieChainLegal = 2;  // the first row of the start chain
constexpr int32_t kMovieChainEnd = 3;
// In the header: the data kit writes the demo's movies from its names.
inline constexpr MovieChainRow g_movieChainTable[kMovieChainRows] = {
    {"intro", 0, 0, MOVIECHAIN_MOVIE, -1, 8.0f, 8.0f, 0},
    {"nvidia", 0, 0, MOVIECHAIN_MOVIE, 0, 8.0f, 8.0f, 0},
    {"legal", 300, 300, MOVIECHAIN_SPLASH, 1, 16.0f, 16.0f, 1008},
    {"end", 0, 0, MOVIECHAIN_MOVIE, 0, 16.0f, 16.0f, 0},
};

// Everything between the window being up and the shell's shut-down: the
// engine and the subsystems start, the argument file is read (with the
// command line's words appended to its options), and the main states run
// until the quit state or the platform tick ends them. Returns 0.
int32_t GAMELOOP_Main(const char* commandLine);
// Starts the subsystems in their order.
void GAMELOOP_Startup();
// The part of start-up that loads "generalbank" and "globalsoundinfo" for
// the whole run, checks the general data and takes its lists.
void GAMELOOP_LoadGeneralData();
// One pass of the loop: the current state's work, then a file-system pump,
// the integrity test and the platform tick; answers the tick.
uint8_t GAMELOOP_RunPass(MainLoopState* loop);
// The current state's work for one pass.
void GAMELOOP_RunStatePass(MainLoopState* loop);
// Shuts the subsystems down in their order.
void GAMELOOP_Shutdown();

// The tracker's current unit name; the tracker keeps 19 characters, so a
// longer name is cut with a warning rather than copied past the field.
void GAMELOOP_SetUnitName(const char* name);

// A port frame with nothing drawn but the queued text.
void GAMELOOP_EmptyFrame();
// Clears the full-screen effect queue and runs 4 empty port frames.
void GAMELOOP_FlushFrames();
// The fades, the play-ending flags and the cinematic jump cleared; a pending
// "-CHAPTER" n selects chapter n - 1 and "-CHAPTERVARS" n starts chapter
// n - 1.
void GAMELOOP_ResetPlayFlags();
// One splash screen of the movie chain table; its loop stops at the end of
// the splash or when the platform tick says the application must quit.
void GAMELOOP_ShowSplash(int32_t row, int32_t next);
// Plays the attract override or the next attract movie, then the front end.
void GAMELOOP_PlayAttractMovie(MainLoopState* loop);

#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/audio/music_writer.h"

struct GeneralBankDesc;
struct WorldKit;

// The unit play starts in.
constexpr char kDemoStartUnit[] = "demo_hall";

// The hall and the yard share their floor at height 0 and four walls, 400
// high and facing in, over x 300 to 1000 and y -400 to 400 of their unit
// coordinates. The hall's origin stands at (500, 0, 0) of them, so entered
// it spans x -200 to 500 of the world; the yard has no origin of its own.
constexpr float kDemoUnitX0 = 300.0f, kDemoUnitX1 = 1000.0f, kDemoUnitY0 = -400.0f, kDemoUnitY1 = 400.0f;
constexpr float kDemoWallTop = 400.0f;
constexpr float kDemoHallOrigin[3] = {500.0f, 0.0f, 0.0f};

// The demo's player character, the one object of the general data's
// player-object list.
constexpr int16_t kDemoPlayerObjectId = 6;
// The heroine's likeness that the pause menu shows.
constexpr int16_t kDemoPreviewObjectId = 31;
constexpr char kDemoPreviewObject[] = "title_nyra";
// The intro (a charge, without a model) whose key tracks are the hall's
// camera path.
constexpr int16_t kDemoCameraPathIntro = 9;

// The sound id of the tick the pendulum makes once a swing.
constexpr int32_t kDemoTickSound = 700;
// The creak the pendulum makes now and then, and the hall's looping wind
// (a stream file of two channels played by the hall's sound marker).
constexpr int32_t kDemoCreakSound = 701;
constexpr int32_t kDemoWindSound = 702;
constexpr const char* kDemoWindStream = "wind";
struct MulDesc;
// The wind's stream file (under "sndstrm\" of the edition folder).
MulDesc DEMO_Wind();

struct CameraSettings;
// The hall's base camera record.
CameraSettings DEMO_HallCamera();

// The demo's small world: two units joined at a portal, the hall with the
// player's intro, two checkpoints, a few plain objects and a swinging
// pendulum.
WorldKit DEMO_World();
// The force-feedback library "padshocklib.tfb" of the edition folder: one
// effect, "thud".
std::vector<uint8_t> DEMO_PadShockLibrary();
// The demo's general bank, with the font's record.
GeneralBankDesc DEMO_GeneralBank();
struct FontKit;
// The demo's font rendered by the kit (once per process).
const FontKit& DEMO_Font();
// The hall's music "hall_theme": a short synthesised tune of eight notes,
// its bank and sample file (under "music\" of the edition folder).
constexpr const char* kDemoHallMusic = "hall_theme";
MusicFiles DEMO_HallMusic();

// The small data set that ./run starts the game on, and that the shell's
// tests start it on: an archive with the demo world in an edition folder
// (with the general bank and the sound information), and the argument file
// that starts play in the hall, at once or, with frontEnd, after the splash
// screens, the movies and the front end. Writes BIGFILE.000 (and further
// parts when needed) into the folder.
bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error,
                       bool frontEnd = false);

#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "tools/audio/music_writer.h"

struct GeneralBankDesc;
struct WorldKit;

// The unit play starts in.
constexpr char kDemoStartUnit[] = "demo_hall";

// The general data's kill height: an instance below it, other than the
// heroine, dies.
constexpr float kDemoKillHeight = -600.0f;

// The frames at which the kit's scripts of input start, counted from the
// program's start as scripts count them. A scripted run plays on the fixed
// 30 Hz frame clock and awaits its loads, so play begins at the same frame
// every time (about 50 in), and the level code's timetable runs from there.
constexpr int32_t kDemoHeroineScriptFrame = 89;
constexpr int32_t kDemoJumpScriptFrame = 81;  // also the ramp, rope and pole scripts
constexpr int32_t kDemoWeaponScriptFrame = 60;
// Her turret script starts a half second into play: she must reach the
// turret before the hall's level code turns it on the crate (10 s).
constexpr int32_t kDemoTurretScriptFrame = 66;
// The lever script starts its walk where the heroine script starts hers.
constexpr int32_t kDemoLeverScriptFrame = 135;
// The fight script starts before the hall's level code sets her down at the
// crate (eleven seconds in).
constexpr int32_t kDemoGuardFightScriptFrame = 100;
// The push script starts once the yard has loaded and the crate has come to
// rest, and is over before the hall's level code deals her its blow.
constexpr int32_t kDemoPushScriptFrame = 60;
constexpr int32_t kDemoProjectileScriptFrame = 100;
// The swim script starts once she stands in the yard; so do the hang, ledge,
// edge and ladder scripts.
constexpr int32_t kDemoSwimScriptFrame = 66;
// The death script starts once the hall's level code has healed her of the
// blows it deals with the medkit (twenty seconds into play).
constexpr int32_t kDemoDeathScriptFrame = 726;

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
// The hall's and the yard's base camera records.
CameraSettings DEMO_HallCamera();
CameraSettings DEMO_YardCamera();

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

// Writes every script of input the kit has (NAME.input) into the folder; a
// script that cannot be written is named on standard error, the others are
// still written, and the result is false.
bool DEMO_WriteScripts(const std::string& folder);

// The small data set that ./run starts the game on, and that the shell's
// tests start it on: an archive with the demo world in an edition folder
// (with the general bank and the sound information), and the argument file
// that starts play in startUnit (the hall unless told otherwise), at once
// or, with frontEnd, after the splash screens, the movies and the front end.
// Writes BIGFILE.000 (and further parts when needed) into the folder; a
// start unit the world does not hold is refused. `amendWorld`, when given,
// changes the world before it is written (a benchmark's extra cast).
bool DEMO_WriteArchive(const std::string& folder, const std::string& editionFolder, std::string* error,
                       bool frontEnd = false, const std::string& startUnit = kDemoStartUnit,
                       const std::function<void(WorldKit&)>& amendWorld = {});

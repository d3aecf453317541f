#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The hall's cinematic scene. After the camera path, the hall's level code
// starts the blocking cinematic "hall_scene": its camera entity sweeps
// along the hall turned to the lamp (camera mode 12) while a second entity
// carries the lamp across the floor; at 4 s its "Cinematic" event starts the stream "hall_scene", whose
// channel takes the camera (mode 11), swings the pendulum and shows two
// subtitles. Once the cinematic has ended the level code plays the kit's
// movie "hallmovie" with its subtitle script.

constexpr const char* kDemoHallCine = "hall_scene";
constexpr const char* kDemoHallCineStream = "hall_scene";
constexpr const char* kDemoHallMovie = "hallmovie";
// The stream's two subtitles (language 0) and the movie's two cues.
extern const char* const kDemoHallCineSubtitles[2];
extern const char* const kDemoHallMovieSubtitles[2];
// The hall's place in the world: its unit coordinates less this.
constexpr float kDemoHallShiftX = 500.0f;

// The cinematic block the hall carries.
std::vector<uint8_t> DEMO_HallCineBlock();
// The stream file (under the edition folder): silence with the channel.
std::vector<uint8_t> DEMO_HallCineStream();
// The movie's subtitle script and where it lies in the archive.
std::string DEMO_HallMovieScript();
std::string DEMO_HallMovieScriptPath();
// Encodes the movie into the folder the game runs in; false, with the
// reason, when the media libraries cannot write it.
bool DEMO_WriteHallMovie(const std::string& folder, std::string* error);
// The same for every movie of the main loop's movie chain (the front end's
// splash movies and the one the game ends with), a fifth of a second each.
bool DEMO_WriteChainMovies(const std::string& folder, std::string* error);

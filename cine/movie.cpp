/*
 * Plays one movie at a time out of a single shared record. Opening picks the file, starts the
 * decoder and makes a texture; each pass of the loop then decodes a frame into that texture, steps
 * the subtitle script to the decoder's frame number and draws one quad; closing gives everything
 * back. The decoder is reached through a table of functions, and a handle belongs to the table
 * that opened it, so the table has to stay the same from open to close. Subtitle text is walked by
 * a cursor that only moves forward.
 */
#include "cine/movie.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "platform/host/host.h"
#include "platform/host/movie_decoder.h"
#include "platform/pc/controllers.h"
#include "platform/pc/mouse.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "render/pc/device_manager.h"
#include "render/port/font.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "ui/localization.h"
#include "ui/hud/subtitle_box.h"

namespace {

constexpr float kAspect43 = 1.3333334f;
constexpr float kAspect169 = 1.7777778f;
constexpr float kAspect1610 = 1.6f;
constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kQuadModeWord = 0x2000;
constexpr int32_t kSubtitleHold = 90;
constexpr int32_t kSubtitleLine = 255;
constexpr int32_t kSkipButtons[] = {9, 54};
constexpr uint32_t kButtonDown = 0x10;

// The language number indexes this table, so the order matters: 0 finds "lang_english", 8 finds
// "lang_ukenglish". The keys are compared with text in the subtitle files, which makes their
// spelling part of that format.
const char* const kLanguageKeys[] = {"lang_english", "lang_french",  "lang_german",    "lang_italian",
                                     "lang_spanish", "lang_japanese", "lang_portugese", "lang_polish",
                                     "lang_ukenglish"};

// A null movie means nothing is open, and a textureSlot of -1 means no slot is held; MOVIE_Close
// relies on both. uvScale is the share of the texture the picture covers.
struct MoviePlayer {
    void* movie;
    int32_t frameCount;
    int32_t width, height;
    int32_t textureSlot;
    uint32_t pixelFormat;
    int32_t textureSize[2];
    float uvScale[2];
    float movieAspect;
    float displayAspect;
    float volumeScale;
    bool ended;
    bool paused;
    MovieSubtitles* subtitles;
};

MoviePlayer s_movie;
MovieQuad s_lastQuad;
// Null selects the host's decoder. The table is kept by pointer, so one that is set here has to
// outlive its use.
const MovieDecoder* s_decoder;

const MovieDecoder& Decoder() {
    return s_decoder ? *s_decoder : HOST_MovieDecoder();
}

// The folder movies are found in: none with a full installation, else the
// data disc's root, with "\" as "/".
std::string MoviePath(const char* name, const char* suffix) {
    std::string path;
    if (!g_pcSettings.FullInstall && g_pcSettings.dataDiscRoot[0]) {
        path = g_pcSettings.dataDiscRoot;
        const char last = path.back();
        if (last != '\\' && last != '/') path += '\\';
    }
    // With the root "D:\", the name "intro" and the suffix "_w" the result is "D:/intro_w.bik".
    path += name;
    path += suffix;
    path += ".bik";
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool FileOpens(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

// Hands the collected text to the subtitle box and empties the buffer for the next line. A length
// of 0 adds nothing, so two breaks in a row make no blank line. The terminator goes at
// line[length], which is why the buffer is one byte longer than kSubtitleLine.
void AddLine(char* line, int32_t* length) {
    if (*length == 0) return;
    line[*length] = 0;
    SUBTITLE_AddLine(line, kSubtitleHold);
    *length = 0;
}

}  // namespace

void MOVIE_SetDecoder(const MovieDecoder* decoder) {
    s_decoder = decoder;
}

const MovieQuad& MOVIE_GetLastQuad() {
    return s_lastQuad;
}

void MOVIE_GetAspects(float* movie, float* display) {
    *movie = s_movie.movieAspect;
    *display = s_movie.displayAspect;
}

// --- Subtitles ---------------------------------------------------------------------------

bool MOVIE_ParseSubtitles(MovieSubtitles* s, char* file, uint32_t size, int32_t language) {
    s->file = file;
    s->size = size;
    s->cursor = s->end = nullptr;
    s->nextCueFrame = 0;
    if (file && language >= 0 && language < int32_t(std::size(kLanguageKeys))) {
        const char* key = kLanguageKeys[language];
        const size_t keyLength = strlen(key);
        const char* p = file;
        const char* fileEnd = file + size;
        while (p < fileEnd) {
            // Searches are bounded by the size because nothing here relies on the text ending in a
            // zero byte.
            const char* lineEnd = static_cast<const char*>(memchr(p, '\n', size_t(fileEnd - p)));
            if (!lineEnd) lineEnd = fileEnd;
            // The key has to stand at the very start of a line; case is ignored.
            if (size_t(lineEnd - p) >= keyLength && UTIL_CompareNoCaseN(p, key, keyLength) == 0) {
                const char* open = static_cast<const char*>(memchr(p, '"', size_t(lineEnd - p)));
                // The last quote on the line closes the script, so quotes inside it survive. With
                // a single quote on the line both searches find the same one, close > open fails,
                // and the search goes on with the next line.
                const char* close = open ? static_cast<const char*>(memrchr(open, '"', size_t(lineEnd - open))) : nullptr;
                if (open && close && close > open) {
                    s->cursor = open + 1;
                    s->end = close;
                    return true;
                }
            }
            p = lineEnd + 1;
        }
    }
    MEM_Free(file);
    // Cleared so that a later MOVIE_FreeSubtitles does not free the text a second time.
    s->file = nullptr;
    s->size = 0;
    return false;
}

void MOVIE_LoadSubtitles(MovieSubtitles* s, const char* name) {
    *s = MovieSubtitles{};
    char base[64];
    snprintf(base, sizeof base, "%s", name);
    // Variants of a movie share one script: "intro_a" is cut at its first underscore and reads
    // "intro_5.sch".
    if (char* underscore = strchr(base, '_')) *underscore = 0;
    char path[128];
    snprintf(path, sizeof path, "\\ZOVE\\local\\strings\\movies\\%s_5.sch", base);
    FileSystem* files = FILE_GetFileSystem();
    if (!files || !files->Exists(path)) return;
    const uint32_t size = files->Size(path);
    char* file = FILE_ReadWholeFile(path, nullptr, files);
    MOVIE_ParseSubtitles(s, file, file ? size : 0, LOCALS_GetLanguage());
}

// Takes at most one cue per call. For \(1.5)Hello\nthere\(3)Bye the first call reads the cue as
// frame 45 and moves past its ")"; nothing shows until frame 45, when "Hello" and "there" are
// added and the cursor stops at \(3). The next call sets frame 90.
void MOVIE_StepSubtitles(MovieSubtitles* s, int32_t frame) {
    if (s && s->cursor) {
        if (s->cursor + 1 < s->end && s->cursor[0] == '\\' && s->cursor[1] == '(') {
            // Cues out of range clamp to the frames a movie can have.
            const double frame = strtod(s->cursor + 2, nullptr) * 30.0 + 0.5;
            // Converting a double outside the int32_t range is undefined, hence the tests before
            // the cast. A NaN fails the first one and becomes 0.
            s->nextCueFrame = frame >= 0.0 ? (frame < 2147483647.0 ? int32_t(frame) : INT32_MAX) : 0;
            const char* close = static_cast<const char*>(memchr(s->cursor, ')', size_t(s->end - s->cursor)));
            // A cue without its ")" ends the script.
            s->cursor = close ? close + 1 : s->end;
        }
        if (frame >= s->nextCueFrame) {
            char line[kSubtitleLine + 1];
            int32_t length = 0;
            // Text longer than the buffer stops at 255 characters. The cursor stays where it is,
            // and the next call goes on from there under the same cue frame.
            while (s->cursor < s->end && length < kSubtitleLine) {
                const char c = *s->cursor;
                if (c == '\\' && s->cursor + 1 < s->end) {
                    const char next = s->cursor[1];
                    if (next == '(') break;
                    // An escape uses up two characters: \n ends a line, and any other character
                    // stands for itself, so \" gives a plain quote. A lone backslash at the end of
                    // the script is kept as text.
                    s->cursor += 2;
                    if (next == 'n') AddLine(line, &length);
                    else line[length++] = next;
                    continue;
                }
                line[length++] = c;
                ++s->cursor;
            }
            AddLine(line, &length);
        }
    }
    // The box is drawn even without a script. The font's scale and colour are shared state, so
    // they are saved here and put back afterwards.
    float scaleX, scaleY;
    FONT_GetScale(&scaleX, &scaleY);
    const uint32_t colour = FONT_GetColor();
    FONT_SetScale(1.0f, 1.0f);
    FONT_SetColor(0x80808080u);
    SUBTITLE_DrawBox(0);
    FONT_SetScale(scaleX, scaleY);
    FONT_SetColor(colour);
}

void MOVIE_FreeSubtitles(MovieSubtitles* s) {
    if (!s) return;
    MEM_Free(s->file);
    *s = MovieSubtitles{};
}

// --- The movie -----------------------------------------------------------------------------

bool MOVIE_Open(const char* name) {
    // This wipes the record without releasing anything, so an earlier movie has to be closed
    // first.
    s_movie = MoviePlayer{};
    // Set before the first return: a zeroed record would name slot 0, and MOVIE_Close would free
    // it.
    s_movie.textureSlot = -1;
    if (!UTIL_IsPlainFileName(name)) {
        char line[160];
        snprintf(line, sizeof line, "Movie name \"%.64s\" would leave the movie folder; refused\n", name ? name : "");
        HOST_DebugOutput(line);
        return false;
    }
    s_movie.movieAspect = kAspect43;
    std::string path = MoviePath(name, "");
    const bool wide = GFX_GetWidescreenMode();
    if (wide) {
        // The "_w" file is optional. Without it the 4:3 movie plays on the wide display with its
        // own aspect.
        const std::string widePath = MoviePath(name, "_w");
        if (FileOpens(widePath)) {
            s_movie.movieAspect = kAspect169;
            path = widePath;
        }
    }
    s_movie.displayAspect = wide ? (GFX_GetWidescreen1610() ? kAspect1610 : kAspect169) : kAspect43;
    s_movie.volumeScale = 1.0f;
    SUBTITLE_ClearBox();
    s_movie.movie = Decoder().open(path.c_str(), &s_movie.width, &s_movie.height, &s_movie.frameCount);
    // No texture or subtitles exist yet at this point, so a failed open needs no MOVIE_Close.
    if (!s_movie.movie) {
        char line[160];
        snprintf(line, sizeof line, "Movie %.64s cannot be played\n", name);
        HOST_DebugOutput(line);
        return false;
    }
    s_movie.textureSlot = GFX_AllocTextureSlot();
    GFX_CreateSlotTexture(s_movie.textureSlot, uint32_t(s_movie.width), uint32_t(s_movie.height), kFormatA8R8G8B8,
                          0, 0, true);
    uint32_t info[3];
    GFX_GetSlotTextureInfo(info, s_movie.textureSlot);
    s_movie.pixelFormat = info[0];
    s_movie.textureSize[0] = int32_t(info[1]);
    s_movie.textureSize[1] = int32_t(info[2]);
    // The texture may be larger than the movie: 640 pixels in a texture 1024 wide give 0.625, and
    // the quad samples only that part.
    s_movie.uvScale[0] = info[1] ? float(s_movie.width) / float(info[1]) : 1.0f;
    s_movie.uvScale[1] = info[2] ? float(s_movie.height) / float(info[2]) : 1.0f;
    s_movie.subtitles = new MovieSubtitles{};
    MOVIE_LoadSubtitles(s_movie.subtitles, name);
    return true;
}

int32_t MOVIE_DecodeFrame() {
    // 1 here does not promise a new picture; it only says that the movie has not ended.
    if (RENDER_IsDeviceLost() || !s_movie.movie) return 1;
    const MovieDecoder& d = Decoder();
    // Sleep until the frame is due, paced by the movie's rate.
    const double wait = d.wait(s_movie.movie);
    // The sleep is capped, so a long wait cannot keep the loop from ticking and reading input for
    // more than a quarter of a second at a time.
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.25)));
    d.volume(s_movie.movie, s_movie.volumeScale);
    if (!d.decode(s_movie.movie)) {
        s_movie.ended = true;
        return 0;
    }
    void* bits;
    uint32_t pitch;
    // If the lock fails the picture is dropped, but the decoder has already moved on, so the frame
    // count keeps advancing.
    if (GFX_LockSlotTexture(s_movie.textureSlot, &bits, &pitch)) {
        d.copy(s_movie.movie, bits, pitch, uint32_t(s_movie.textureSize[1]));
        GFX_UnlockSlotTexture(s_movie.textureSlot);
    }
    return 1;
}

void MOVIE_DrawFrame(float brightness, float depth) {
    const int32_t frame = s_movie.movie ? Decoder().currentFrame(s_movie.movie) : 0;
    MOVIE_StepSubtitles(s_movie.subtitles, frame);
    // Above 1 the movie is wider than the display and loses height; below 1 it loses width. A 16:9
    // movie on 4:3 gives 1.333, so x is 1 and y 0.75; a 4:3 movie on 16:9 gives 0.75, so x is 0.75
    // and y 1.
    const float r = s_movie.movieAspect / s_movie.displayAspect;
    // 1.0 maps to 128, which makes the colour 0x80808080. Only eight bits are kept, so brightness
    // has to stay below 2.0: 2.0 gives 256, which masks to 0.
    const uint32_t c = uint32_t(int32_t(brightness * 128.0f)) & 0xFF;
    const uint32_t colour = 0x80000000u | c << 16 | c << 8 | c;
    const float x = r >= 1.0f ? 1.0f : r;
    const float y = r >= 1.0f ? 1.0f / r : 1.0f;
    const float su = s_movie.uvScale[0], sv = s_movie.uvScale[1];
    QuadVertex quad[4] = {};
    const float corners[4][4] = {{-x, -y, 0, 0}, {x, -y, su, 0}, {-x, y, 0, sv}, {x, y, su, sv}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = depth;
        quad[i].colour = colour;
        quad[i].u = corners[i][2];
        quad[i].v = corners[i][3];
        s_lastQuad.x[i] = corners[i][0];
        s_lastQuad.y[i] = corners[i][1];
        s_lastQuad.u[i] = corners[i][2];
        s_lastQuad.v[i] = corners[i][3];
    }
    GFX_DrawQuadList(kQuadModeWord, s_movie.textureSlot, quad, 1);
}

// Each release is guarded and its field reset, so a second call does no harm.
void MOVIE_Close() {
    if (s_movie.textureSlot >= 0) GFX_FreeTextureSlot(s_movie.textureSlot, false);
    if (s_movie.movie) Decoder().close(s_movie.movie);
    s_movie.textureSlot = -1;
    s_movie.movie = nullptr;
    MOVIE_FreeSubtitles(s_movie.subtitles);
    delete s_movie.subtitles;
    s_movie.subtitles = nullptr;
    SUBTITLE_ClearBox();
}

bool MOVIE_Play(const char* name) {
    TRACE_NoteCallf("MOVIE_Play %s", name ? name : "");
    if (!MOVIE_Open(name)) return false;
    GFX_SetClearColor(0, 0, 0);
    GFX_SetFog(0, 0, 0, 9000.0f, 10000.0f);
    bool skipped = false;
    const MovieDecoder& d = Decoder();
    // The loop also ends when the decoder has no more frames: a movie whose
    // frames stop coming does not hold the game.
    while (d.currentFrame(s_movie.movie) != s_movie.frameCount && !s_movie.ended && PC_Tick() && !skipped) {
        GFX_BeginFrame(0);
        const bool lost = RENDER_IsDeviceLost();
        // The decoder is told only when the device state changes, not on each pass.
        if (lost != s_movie.paused) {
            d.pause(s_movie.movie, lost);
            s_movie.paused = lost;
        }
        // Nothing is decoded while the device is lost, but the loop keeps polling input, so the
        // movie can still be skipped.
        if (lost) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        else MOVIE_DecodeFrame();
        PAD_UpdateAll();
        if (ControllerState* pad = PAD_GetController(0))
            for (int32_t button : kSkipButtons)
                if (pad->GetButtonFlags(button) & kButtonDown) skipped = true;
        if (INPUT_ReadMouseButton(0) & 2) skipped = true;
        // A skip or the end of the movie is tested only at the top of the loop, so the current
        // pass still draws its frame.
        MOVIE_DrawFrame(1.0f, 20.0f);
        FONT_FlushText();
        GFX_EndFrame(1);
    }
    MOVIE_Close();
    // One frame without the movie's quad is presented after the close.
    GFX_BeginFrame(0);
    GFX_EndFrame(1);
    PC_Tick();
    return skipped;
}

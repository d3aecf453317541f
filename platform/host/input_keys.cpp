/*
 * Translates keys from SDL's numbering to one-byte scan codes, and gives those codes a name to
 * show. One constant list of rows holds the facts; the first lookup spreads it into two arrays,
 * one indexed by SDL scancode and one by scan code, and later lookups read an array element. The
 * arrays do not change once built, and no call has to come before the first lookup.
 */
#include "platform/host/input_keys.h"

#include <SDL2/SDL.h>

namespace {

// The keys by position: SDL's scancode, the PC scan code that bindings store
// (extended keys with 0x80 added) and the name the controls menu shows.
struct KeyRow {
    SDL_Scancode sdl;
    // Must not be 0: HOST_ScanCodeFromSdl answers 0 for a key without a row, so a key stored as 0
    // would count as unknown.
    uint8_t scan;
    const char* name;
};

// The order of the rows does not matter as long as no SDL scancode and no scan code appears twice;
// on a repeat the later row would overwrite the earlier one in the tables. Some extended keys
// share their low seven bits with a plain key: Enter is 0x1C and Num Enter 0x1C + 0x80 = 0x9C.
const KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "Esc"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_2, 0x03, "2"},
    {SDL_SCANCODE_3, 0x04, "3"},
    {SDL_SCANCODE_4, 0x05, "4"},
    {SDL_SCANCODE_5, 0x06, "5"},
    {SDL_SCANCODE_6, 0x07, "6"},
    {SDL_SCANCODE_7, 0x08, "7"},
    {SDL_SCANCODE_8, 0x09, "8"},
    {SDL_SCANCODE_9, 0x0A, "9"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "-"},
    {SDL_SCANCODE_EQUALS, 0x0D, "="},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "Backspace"},
    {SDL_SCANCODE_TAB, 0x0F, "Tab"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_W, 0x11, "W"},
    {SDL_SCANCODE_E, 0x12, "E"},
    {SDL_SCANCODE_R, 0x13, "R"},
    {SDL_SCANCODE_T, 0x14, "T"},
    {SDL_SCANCODE_Y, 0x15, "Y"},
    {SDL_SCANCODE_U, 0x16, "U"},
    {SDL_SCANCODE_I, 0x17, "I"},
    {SDL_SCANCODE_O, 0x18, "O"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "["},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "]"},
    {SDL_SCANCODE_RETURN, 0x1C, "Enter"},
    {SDL_SCANCODE_LCTRL, 0x1D, "Left Ctrl"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_D, 0x20, "D"},
    {SDL_SCANCODE_F, 0x21, "F"},
    {SDL_SCANCODE_G, 0x22, "G"},
    {SDL_SCANCODE_H, 0x23, "H"},
    {SDL_SCANCODE_J, 0x24, "J"},
    {SDL_SCANCODE_K, 0x25, "K"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, ";"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "'"},
    {SDL_SCANCODE_GRAVE, 0x29, "`"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "Left Shift"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "\\"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_X, 0x2D, "X"},
    {SDL_SCANCODE_C, 0x2E, "C"},
    {SDL_SCANCODE_V, 0x2F, "V"},
    {SDL_SCANCODE_B, 0x30, "B"},
    {SDL_SCANCODE_N, 0x31, "N"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, ","},
    {SDL_SCANCODE_PERIOD, 0x34, "."},
    {SDL_SCANCODE_SLASH, 0x35, "/"},
    {SDL_SCANCODE_RSHIFT, 0x36, "Right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "Num *"},
    {SDL_SCANCODE_LALT, 0x38, "Left Alt"},
    {SDL_SCANCODE_SPACE, 0x39, "Space"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "Caps Lock"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_F2, 0x3C, "F2"},
    {SDL_SCANCODE_F3, 0x3D, "F3"},
    {SDL_SCANCODE_F4, 0x3E, "F4"},
    {SDL_SCANCODE_F5, 0x3F, "F5"},
    {SDL_SCANCODE_F6, 0x40, "F6"},
    {SDL_SCANCODE_F7, 0x41, "F7"},
    {SDL_SCANCODE_F8, 0x42, "F8"},
    {SDL_SCANCODE_F9, 0x43, "F9"},
    {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "Num Lock"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, "Scroll Lock"},
    {SDL_SCANCODE_KP_7, 0x47, "Num 7"},
    {SDL_SCANCODE_KP_8, 0x48, "Num 8"},
    {SDL_SCANCODE_KP_9, 0x49, "Num 9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "Num -"},
    {SDL_SCANCODE_KP_4, 0x4B, "Num 4"},
    {SDL_SCANCODE_KP_5, 0x4C, "Num 5"},
    {SDL_SCANCODE_KP_6, 0x4D, "Num 6"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "Num +"},
    {SDL_SCANCODE_KP_1, 0x4F, "Num 1"},
    {SDL_SCANCODE_KP_2, 0x50, "Num 2"},
    {SDL_SCANCODE_KP_3, 0x51, "Num 3"},
    {SDL_SCANCODE_KP_0, 0x52, "Num 0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "Num ."},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "<>"},
    {SDL_SCANCODE_F11, 0x57, "F11"},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_F13, 0x64, "F13"},
    {SDL_SCANCODE_F14, 0x65, "F14"},
    {SDL_SCANCODE_F15, 0x66, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "Kana"},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, "Ro"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "Convert"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "No Convert"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "Yen"},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, "Num ="},
    {SDL_SCANCODE_AUDIOPREV, 0x90, "Prev Track"},
    {SDL_SCANCODE_AUDIONEXT, 0x99, "Next Track"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "Num Enter"},
    {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"},
    {SDL_SCANCODE_MUTE, 0xA0, "Mute"},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2, "Play/Pause"},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, "Media Stop"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "Volume -"},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, "Volume +"},
    {SDL_SCANCODE_KP_COMMA, 0xB3, "Num ,"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "Num /"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "Print Screen"},
    {SDL_SCANCODE_RALT, 0xB8, "Right Alt"},
    {SDL_SCANCODE_PAUSE, 0xC5, "Pause"},
    {SDL_SCANCODE_HOME, 0xC7, "Home"},
    {SDL_SCANCODE_UP, 0xC8, "Up"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "Page Up"},
    {SDL_SCANCODE_LEFT, 0xCB, "Left"},
    {SDL_SCANCODE_RIGHT, 0xCD, "Right"},
    {SDL_SCANCODE_END, 0xCF, "End"},
    {SDL_SCANCODE_DOWN, 0xD0, "Down"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "Page Down"},
    {SDL_SCANCODE_INSERT, 0xD2, "Insert"},
    {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    {SDL_SCANCODE_LGUI, 0xDB, "Left Windows"},
    {SDL_SCANCODE_RGUI, 0xDC, "Right Windows"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "Menu"},
    {SDL_SCANCODE_POWER, 0xDE, "Power"},
    {SDL_SCANCODE_SLEEP, 0xDF, "Sleep"},
};

// The rows of kKeys spread out so that a lookup is one index instead of a search. Both arrays
// start zeroed, and entries that no row fills keep the 0 or null that means there is no such key.
struct KeyTables {
    uint8_t scanFromSdl[SDL_NUM_SCANCODES] = {};
    const char* names[256] = {};
    KeyTables() {
        for (const KeyRow& row : kKeys) {
            scanFromSdl[row.sdl] = row.scan;
            names[row.scan] = row.name;
        }
    }
};

// A function's static is initialised once, at the first call, so a lookup works however early it
// comes.
const KeyTables& Tables() {
    static const KeyTables tables;
    return tables;
}

}  // namespace

// The range check keeps a plain int32_t from indexing outside the array. SDL_SCANCODE_RCTRL gives
// 0x9D, while -1 and SDL_NUM_SCANCODES give 0, the same answer as a key without a row.
int32_t HOST_ScanCodeFromSdl(int32_t sdlScancode) {
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return Tables().scanFromSdl[sdlScancode];
}

// The name is a string literal from kKeys, so the pointer stays valid for the whole run and must
// not be freed. 0x9D gives "Right Ctrl"; 0x54, which no row uses, gives null, as does 256.
const char* HOST_GetKeyName(int32_t scanCode) {
    if (scanCode < 0 || scanCode >= 256) return nullptr;
    return Tables().names[scanCode];
}

/*
 * Builds the key script for a turret run with an extra leg along the wall, and writes it to disk.
 * Key times form a chain from the first frame, the text is generated from them, and the writer
 * saves that text as one file.
 */
#include "tools/player/turret_script.h"

#include <cstdio>

// From 0, the wall leg starts at 85, the first Q falls at 118, G is held from 193 to 253 and the
// second Q falls at 283.
TurretScriptTimes PLAYERKIT_TurretScriptTimes(int32_t first) {
    TurretScriptTimes t;
    t.west = first;
    t.north = t.west + 45;
    t.alongWall = t.north + 40;
    t.face = t.alongWall + 15;
    t.stand = t.face + 3;
    t.man = t.stand + 15;
    t.turn = t.man + 45;
    t.turnEnd = t.turn + 20;
    t.fire = t.turnEnd + 10;
    t.fireEnd = t.fire + 60;
    t.leave = t.fireEnd + 30;
    return t;
}

int32_t PLAYERKIT_TurretScriptEnd(int32_t first) {
    return PLAYERKIT_TurretScriptTimes(first).leave + 4;
}

std::string PLAYERKIT_TurretScript(int32_t first) {
    const TurretScriptTimes t = PLAYERKIT_TurretScriptTimes(first);
    std::string s = "# She runs west and north to the hall's turret, takes its controls (Q), turns it toward the\n";
    s += "# staged crate (Right), fires while G is held and leaves the controls (Q).\n";
    auto at = [&](int32_t frame, const char* what) { s += std::to_string(frame) + " " + what + "\n"; };
    at(t.west, "key-down Up");
    at(t.west, "key-down Left");
    at(t.north, "key-up Left");
    at(t.north, "key-down Right");
    // Up stays down from the first frame until face, so swapping the side key alone changes her
    // direction without stopping her.
    at(t.alongWall, "key-up Right");
    at(t.alongWall, "key-down Left");
    at(t.face, "key-up Up");
    at(t.face, "key-down Down");
    at(t.stand, "key-up Down");
    at(t.stand, "key-up Left");
    at(t.man, "key-down Q");
    at(t.man + 3, "key-up Q");
    at(t.turn, "key-down Right");
    at(t.turnEnd, "key-up Right");
    at(t.fire, "key-down G");
    at(t.fireEnd, "key-up G");
    at(t.leave, "key-down Q");
    at(t.leave + 3, "key-up Q");
    return s;
}

bool PLAYERKIT_WriteTurretScript(const std::string& folder, int32_t firstFrame, std::string* error) {
    const std::string path = folder + "/turret.input";
    const std::string text = PLAYERKIT_TurretScript(firstFrame);
    // Binary mode keeps the newlines as written on every platform.
    FILE* out = fopen(path.c_str(), "wb");
    const bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    // The order matters: an opened file is closed even after a short write, and a failed close
    // counts as failure because buffered data may only reach the disk then. On failure error must
    // point to a string; on success it is left untouched.
    if (!out || fclose(out) != 0 || !written) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

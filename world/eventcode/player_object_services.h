#pragma once

// Level code replaces the player's object (another costume) in the middle of
// play: the new player is born where the old one stands, in its unit and
// facing its way, the old one and its children go, and the camera follows
// the new one. An unknown name takes the object after the current one in the
// player-object list. The new player is born before the old one goes: when
// the birth yields nothing the old player stays, with a warning, so that the
// game is never left without a player.
void EVENT_SwitchPlayerObject(const char* name);
// The same, except in the separate mode, where the object the character
// choice (game variable 59) selects replaces the name.
void EVENT_SwitchPlayerObjectEx(const char* name);

#pragma once

// Level code replaces the player's object (another costume) in the middle of
// play: the old player and its children go, the new player is born where it
// stood, in its unit and facing its way, and the camera follows it. An unknown
// name takes the object after the current one in the player-object list. The
// new object is loaded, and its birth known to succeed, before the old player
// goes; otherwise the old player stays, with a warning, so that the game is
// never left without a player.
void EVENT_SwitchPlayerObject(const char* name);
// The same, except in the separate mode, where the object the character
// choice (game variable 59) selects replaces the name.
void EVENT_SwitchPlayerObjectEx(const char* name);

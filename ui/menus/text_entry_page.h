#pragma once
#include <cstdint>

// The text entry page (the names of profiles and saves): the player types
// into the text entry record (ui/screens/text_entry_record.h) from the
// typed-character queue; Enter accepts, Escape or back cancels. The visible
// end of the text, with the caret, is published in text slot 30.
constexpr int32_t kTextEntrySlot = 30;


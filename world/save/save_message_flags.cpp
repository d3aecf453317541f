/*
 * Defines the save message state, zero at start-up through static storage.
 */
#include "world/save/save_message_flags.h"

SaveMessageFlags g_saveMessageFlags;

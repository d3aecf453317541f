#pragma once
#include <cstdint>

struct Picture;

// The picture cache: at most kUIPictureCacheSize pictures by name, shared
// by the picture elements that show them. Each entry keeps its own copy of
// the name, so an entry outlives the data that named it while its delayed
// release is pending.
constexpr int32_t kUIPictureCacheSize = 15;

// Frees every picture held and empties the cache.
void UI_ResetPictureCache();
// The picture of that name (compared without case), loaded on first use;
// null when the cache is full. A held entry's count is raised; one waiting
// for its delayed release is taken back with a count of 1.
Picture* UI_AcquirePicture(const char* name);
// Lowers the count of the held entry of that name; reaching 0 frees it at
// once when delay < 1; otherwise it stays through `delay` ticks and is
// freed on the next.
void UI_ReleasePicture(const char* name, int32_t delay);
// Once a frame: entries waiting for their release move one tick nearer,
// and those that reach it are freed.
void UI_TickPictureCache();
// The number of entries, and an entry's count (0 for a name not cached).
int32_t UI_GetPictureCacheCount();
int32_t UI_GetPictureUseCount(const char* name);

// The picture cache and the elements that draw textures: the picture, the
// image, the rounded panel and the rounded frame.
#include "ui/elements/pictures.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/driver/sound_driver.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/element_draw.h"
#include "ui/elements/element_records.h"
#include "ui/elements/keyframes.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"

// --- The picture cache ---------------------------------------------------------------

namespace {

// Caches textures by name with use counts, and draws four kinds of element. A picture element
// takes its texture from the cache at open or during each draw and gives it back with a delay, so
// quick reuse avoids a reload; UI_TickPictureCache ages what was given back. Image, panel and
// frame use texture ids instead and share a counted state, a base class and one placement routine.
// Drawing pushes the track player's level before placing and pops it afterwards. Positions and
// sizes are screen fractions, and colour value 128 stands for full strength.
struct CacheEntry {
    char name[kPictureNameSize + 1];
    int32_t uses;  // -k: freed after k more ticks
    Picture* picture;
};

CacheEntry s_cache[kUIPictureCacheSize];
// Entries 0 to s_cacheCount - 1 are in use without gaps; the slots after them are blank.
int32_t s_cacheCount;

// Ignores case. The returned pointer holds only until the next RemoveEntry, which may move another
// entry into its place.
CacheEntry* FindEntry(const char* name) {
    for (int32_t i = 0; i < s_cacheCount; ++i)
        if (strcasecmp(s_cache[i].name, name) == 0) return &s_cache[i];
    return nullptr;
}

// Fills the hole with the last entry and blanks the slot that frees up, so the order of entries
// can change. Picture pointers of the other entries stay valid, entry pointers may not.
void RemoveEntry(CacheEntry* entry) {
    SKUTEX_FreeTexture(entry->picture);
    *entry = s_cache[--s_cacheCount];
    s_cache[s_cacheCount] = CacheEntry{};
}

// Drops one use; the delay matters only when that was the last. With uses 3 the result is 2,
// whatever the delay; with uses 1 and delay 2 it becomes -2. An entry already counting down is
// left alone, so its countdown does not restart.
void LowerEntry(CacheEntry* entry, int32_t delay) {
    if (!entry || entry->uses <= 0) return;  // only held entries are released
    if (--entry->uses > 0) return;
    if (delay < 1)
        RemoveEntry(entry);
    else
        entry->uses = -delay;
}

}  // namespace

void UI_ResetPictureCache() {
    while (s_cacheCount > 0) RemoveEntry(&s_cache[s_cacheCount - 1]);
}

// Returns the cached picture with one more use, or loads it. The caller owes one release per
// success. A full cache gives null without loading, even if some entries are only waiting to be
// freed, and a failed load is not remembered, so the next call tries again.
Picture* UI_AcquirePicture(const char* name) {
    if (CacheEntry* entry = FindEntry(name)) {
        // A count of 0 or below means the entry was waiting to be freed; setting it to 1 cancels
        // that.
        entry->uses = entry->uses <= 0 ? 1 : entry->uses + 1;
        return entry->picture;
    }
    if (s_cacheCount >= kUIPictureCacheSize) return nullptr;
    // The sound driver is updated on both sides of the load, which holds up this thread.
    SNDDRV_Update(0.0f);
    Picture* picture = SKUTEX_LoadImage(name);
    SNDDRV_Update(0.0f);
    if (!picture) return nullptr;
    CacheEntry& entry = s_cache[s_cacheCount++];
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.uses = 1;
    entry.picture = picture;
    return picture;
}

void UI_ReleasePicture(const char* name, int32_t delay) {
    LowerEntry(FindEntry(name), delay);
}

// An entry released with delay k stays through k ticks and goes on the
// next: its count reaches 0 on the k-th tick and is removed on the one after.
void UI_TickPictureCache() {
    for (int32_t i = 0; i < s_cacheCount;) {
        CacheEntry& entry = s_cache[i];
        if (entry.uses == 0) {
            RemoveEntry(&entry);  // the last entry moved here: look at it again
            continue;
        }
        // Raised after the test for 0, so an entry that reaches 0 here survives until the next
        // tick and can still be acquired again.
        if (entry.uses < 0) ++entry.uses;
        ++i;
    }
}

int32_t UI_GetPictureCacheCount() {
    return s_cacheCount;
}

// Negative while a released entry counts down; 0 means either that the name is absent or that the
// entry goes on the next tick.
int32_t UI_GetPictureUseCount(const char* name) {
    const CacheEntry* entry = FindEntry(name);
    return entry ? entry->uses : 0;
}

namespace {

// A held picture goes back by its entry, whatever its element shows now.
void ReleaseHeld(const Picture* picture, int32_t delay) {
    for (int32_t i = 0; i < s_cacheCount; ++i)
        if (s_cache[i].picture == picture && s_cache[i].uses > 0) return LowerEntry(&s_cache[i], delay);
}

// --- Shared placement -------------------------------------------------------------

// The draw state's scales unless the element ignores them; false when one
// of x and y is 0 or less.
bool Scales(const UIElement* e, const DrawStateStack* state, float* sx, float* sy, float* sz) {
    *sx = *sy = *sz = 1.0f;
    // Elements that ignore scale levels keep the factors of 1 set above, so they cannot be
    // rejected for a zero scale.
    if (e->header.flags & kElemNoScaleLevels) return true;
    state->ApplyScale(sx, sy, sz);
    return *sx > 0.0f && *sy > 0.0f;
}

// The position through the state's levels and base offset, as the element's
// flags allow; the depth scaled and offset.
void Place(const UIElement* e, const DrawStateStack* state, float* x, float* y, float* depth, float sz) {
    if (!(e->header.flags & kElemNoPositionLevels)) state->ApplyPosition(x, y, depth);
    if (!(e->header.flags & kElemNoBaseOffset)) state->AddBaseOffset(x, y, depth);
    *depth = *depth * sz + UI_GetDrawDepthOffset();
}

// Moves an anchor to the left or top edge: 1 treats it as the centre, 2 as the far edge, other
// values leave it. Size 0.2 at 0.5 gives 0.4 for 1 and 0.3 for 2.
void Align(uint8_t alignment, float size, float* at) {
    if (alignment == 1) *at -= size * 0.5f;
    if (alignment == 2) *at -= size;
}

bool UsesLevels(const UIElement* e) {
    return !(e->header.flags & kElemNoColourLevels);
}

// --- Picture ----------------------------------------------------------------------

struct PictureTracks {
    int32_t openCount;
    TrackPlayer player;  // followed by its sound handles
};

UIPictureRecord* AsPicture(UIElement* e) {
    return reinterpret_cast<UIPictureRecord*>(e);
}
PictureTracks* TracksOf(UIElement* e) {
    return reinterpret_cast<PictureTracks*>(AsPicture(e)->tracks.Get());
}

bool IsNone(const char* name) {
    // Five bytes include the terminator, so a longer name that merely begins with "none" does not
    // match. The comparison is case-sensitive.
    return memcmp(name, "none", 5) == 0;
}

// The name the picture shows now, copied with its terminator: names fill
// their 32 bytes in data.
void CurrentName(UIElement* e, char out[kPictureNameSize + 1]) {
    const UIPictureRecord* p = AsPicture(e);
    const char* plain = p->name;
    const char* wide = p->wideName;
    // An index outside the alternatives, such as -1, selects the record's own pair of names.
    if (p->current >= 0 && p->current < p->alternativeCount) {
        plain = p->alternatives[p->current].name;
        wide = p->alternatives[p->current].wideName;
    }
    // The wide name wins only in widescreen mode, and "none" there falls back to the plain one.
    const char* name = GFX_GetWidescreenMode() && !IsNone(wide) ? wide : plain;
    memcpy(out, name, kPictureNameSize);
    out[kPictureNameSize] = 0;
}

class PictureClass final : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override {
        UIPictureRecord* p = AsPicture(e);
        if (PictureTracks* tracks = TracksOf(e)) {
            ++tracks->openCount;
        } else {
            const KeyframeSetList* keys = p->keyframes;
            const int32_t soundKeys = keys ? keys->MaxSoundKeys() : 0;
            tracks = static_cast<PictureTracks*>(
                UI_Alloc(sizeof(int32_t) + TrackPlayer::SizeFor(soundKeys), kUIAllocRecord));
            if (!tracks) return false;
            tracks->openCount = 1;
            tracks->player.Init(soundKeys);
            p->tracks = reinterpret_cast<UIPictureTracks*>(tracks);
        }
        // These pictures hold nothing between draws; DrawPicture acquires and releases the texture
        // itself.
        if (p->pictureFlags & kPictureLoadAtDraw) return true;
        char name[kPictureNameSize + 1];
        CurrentName(e, name);
        // Taken on repeated opens too, because each Close gives one use back.
        Picture* picture = UI_AcquirePicture(name);
        if (!picture) return false;
        p->picture = picture;
        return true;
    }
    void Close(UIElement* e) const override {
        UIPictureRecord* p = AsPicture(e);
        // The delay of 1 lets the texture outlive the next tick, so a page that opens the same
        // picture in time finds it still cached.
        if (p->picture) ReleaseHeld(p->picture, 1);
        PictureTracks* tracks = TracksOf(e);
        if (!tracks || --tracks->openCount > 0) return;
        UI_FreeRecord(tracks);
        p->tracks = nullptr;
        p->picture = nullptr;
    }
    // Steps through the alternatives, forward for code 4 and back for code 3, wrapping at both
    // ends. It returns the code when it was used and 0 otherwise.
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIPictureRecord* p = AsPicture(e);
        if (e->IsHidden() || (code != 3 && code != 4) || p->alternativeCount <= 0) return 0;
        const int32_t n = p->alternativeCount;
        int32_t at = p->current;
        // From outside the list, forward enters at the first entry and back at the last. Inside,
        // adding n - 1 steps back without a negative remainder: with n = 3, index 0 goes to (0 +
        // 2) % 3 = 2.
        if (at < 0 || at >= n)
            at = code == 4 ? 0 : n - 1;
        else
            at = code == 4 ? (at + 1) % n : (at + n - 1) % n;
        p->current = int16_t(at);
        if (page) page->PlayValueSound();
        return code;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        UIPictureRecord* p = AsPicture(e);
        const bool atDraw = (p->pictureFlags & kPictureLoadAtDraw) != 0;
        PictureTracks* tracks = TracksOf(e);
        if (e->IsHidden() || !tracks || (!atDraw && !p->picture)) return;
        tracks->player.Apply(state, true);
        // A separate function, so that its early returns cannot skip the Leave that pops the
        // player's level.
        DrawPicture(e, state);
        tracks->player.Leave(state);
    }
    TrackPlayer* GetTrackPlayer(UIElement* e) const override {
        return TracksOf(e) ? &TracksOf(e)->player : nullptr;
    }
    KeyframeSetList* GetTrackSet(UIElement* e) const override { return AsPicture(e)->keyframes; }

private:
    static void DrawPicture(UIElement* e, DrawStateStack* state) {
        UIPictureRecord* p = AsPicture(e);
        float x = p->x, y = p->y, depth = p->depth;
        e->ResolvePosition(&x, &y, state);
        float sx, sy, sz;
        // Returns before a texture is acquired, so nothing has to be released on this path.
        if (!Scales(e, state, &sx, &sy, &sz)) return;
        char name[kPictureNameSize + 1];
        const Picture* picture = p->picture;
        if (p->pictureFlags & kPictureLoadAtDraw) {
            CurrentName(e, name);
            picture = UI_AcquirePicture(name);
            if (!picture) return;
        }
        float width = UI_SizeFraction(p->width, kUIScreenWidth);
        float height = UI_SizeFraction(p->height, kUIScreenHeight);
        // A size of 0 means the texture's own pixel size as a fraction of the UI screen, decided
        // separately for width and height.
        if (width == 0.0f || height == 0.0f) {
            int32_t w = 0, h = 0;
            SKUTEX_GetSize(picture, &w, &h);
            if (width == 0.0f) width = float(w) / kUIScreenWidth;
            if (height == 0.0f) height = float(h) / kUIScreenHeight;
        }
        Place(e, state, &x, &y, &depth, sz);
        width *= sx;
        height *= sy;
        if (p->pictureFlags & kPicturePortScale) {
            const float px = UI_GetPortScaleX(), py = UI_GetPortScaleY();
            // Scales around the screen centre: with px = 0.75, x = 0.9 becomes 0.4 * 0.75 + 0.5 =
            // 0.8.
            x = (x - 0.5f) * px + 0.5f;
            y = (y - 0.5f) * py + 0.5f;
            width *= px;
            height *= py;
        }
        // Comes after all the scaling, because it shifts by the final size.
        Align(p->alignX, width, &x);
        Align(p->alignY, height, &y);
        // The port draws a picture in one colour: the first corner's.
        const uint32_t colour = state->ApplyColour(p->colours[0], 1.0f, UsesLevels(e));
        // Channel value 128 maps to 1.0, 64 to 0.5, and values above 128 brighten.
        const float red = float((colour >> 16) & 0xFF) / 128.0f, green = float((colour >> 8) & 0xFF) / 128.0f,
                    blue = float(colour & 0xFF) / 128.0f, alpha = float(colour >> 24) / 128.0f;
        // Only the full call takes alpha; the simple one ignores the colour's top byte. Both
        // expect blue, green, red in that order.
        if (p->pictureFlags & kPictureFullCall)
            SKUTEX_DrawTexture(picture, x, y, width, height, depth, blue, green, red, alpha, true);
        else
            SKUTEX_DrawTextureSimple(picture, x, y, width, height, depth, blue, green, red);
        // Pairs with the acquire above, so a return added in between would raise the use count on
        // each draw. The delay of 2 keeps the texture cached if the element is drawn again within
        // the next two ticks.
        if (p->pictureFlags & kPictureLoadAtDraw) ReleaseHeld(picture, 2);
    }
};

// --- Image, panel and frame: the shared state ---------------------------------------

struct ImageState {
    int32_t openCount;
    // The style's colour as read at first open; ClearFocusColour goes back to this copy, not to
    // the style.
    uint32_t styleColour;
    uint32_t colour;
    // Multiplies the fade of the element's groups; at 0 nothing is drawn. It is stored as given,
    // without clamping.
    float opacity;
    // Seconds left until the next animation frame; AdvanceFrames keeps it above 0.
    float frameTimer;
    TrackPlayer player;  // followed by its sound handles
};
// Five 4-byte fields and the 12-byte player; the handles begin at offset 32.
static_assert(sizeof(ImageState) == 32);

// Where each of the three layouts keeps the fields the state needs.
struct ImageLayout {
    Ptr32<UIElementStyle>* style;
    Ptr32<UIImageState>* state;
};

// Finds the style and state links by the class bits in the header. Anything other than a panel or
// frame is read as an image, so a new class built on ImageBaseClass with another layout needs its
// own case here.
ImageLayout LayoutOf(UIElement* e) {
    switch (e->header.operations & kElementClassMask) {
        case ELEM_PANEL: {
            UIPanelRecord* r = reinterpret_cast<UIPanelRecord*>(e);
            return {&r->style, &r->state};
        }
        case ELEM_FRAME: {
            UIFrameRecord* r = reinterpret_cast<UIFrameRecord*>(e);
            return {&r->style, &r->state};
        }
        default: {
            UIImageRecord* r = reinterpret_cast<UIImageRecord*>(e);
            return {&r->style, &r->state};
        }
    }
}

ImageState* ImageStateOf(UIElement* e) {
    return reinterpret_cast<ImageState*>(LayoutOf(e).state->Get());
}

// Handles opening, closing, colour and opacity for the three element kinds. Subclasses supply the
// drawing and may override three hooks: the first frame time, work after the first open, and
// whether closing frees the state's memory.
class ImageBaseClass : public UIElementClass {
public:
    bool Open(UIElement* e, const UIOpenContext&) const override {
        const ImageLayout layout = LayoutOf(e);
        if (ImageState* state = ImageStateOf(e)) {
            ++state->openCount;
            return true;
        }
        const UIElementStyle* style = *layout.style;
        if (!style) return false;
        const KeyframeSetList* keys = style->keyframes;
        const int32_t soundKeys = keys ? keys->MaxSoundKeys() : 0;
        constexpr uint32_t kHead = sizeof(ImageState) - sizeof(TrackPlayer);
        ImageState* state = static_cast<ImageState*>(UI_Alloc(kHead + TrackPlayer::SizeFor(soundKeys), kUIAllocRecord));
        if (!state) return false;
        state->openCount = 1;
        state->styleColour = style->colour;
        state->colour = style->colour;
        state->opacity = 1.0f;
        state->frameTimer = FrameTime(e);
        state->player.Init(soundKeys);
        *layout.state = reinterpret_cast<UIImageState*>(state);
        // Runs once the state is linked, and on the first open only; repeated opens return
        // earlier.
        Opened(e);
        return true;
    }
    void Close(UIElement* e) const override {
        ImageState* state = ImageStateOf(e);
        if (!state || --state->openCount > 0) return;
        // The hook decides whether the memory goes back through UI_FreeRecord; the link is cleared
        // in both cases, so the next open starts with a new state.
        if (FreesState()) UI_FreeRecord(state);
        *LayoutOf(e).state = nullptr;
    }
    void SetFocusColour(UIElement* e, uint32_t colour) const override {
        if (!(e->header.flags & kElemFixedColour) && ImageStateOf(e)) ImageStateOf(e)->colour = colour;
    }
    void ClearFocusColour(UIElement* e) const override {
        if (ImageState* state = ImageStateOf(e)) state->colour = state->styleColour;
    }
    void SetOpacity(UIElement* e, float factor) const override {
        if (ImageState* state = ImageStateOf(e)) state->opacity = factor;
    }
    TrackPlayer* GetTrackPlayer(UIElement* e) const override {
        return ImageStateOf(e) ? &ImageStateOf(e)->player : nullptr;
    }
    KeyframeSetList* GetTrackSet(UIElement* e) const override {
        const UIElementStyle* style = *LayoutOf(e).style;
        return style ? style->keyframes.Get() : nullptr;
    }

protected:
    virtual float FrameTime(UIElement*) const { return 0.0f; }
    virtual void Opened(UIElement*) const {}
    virtual bool FreesState() const { return false; }
};

// The rectangle an image, panel or frame covers once placed.
struct Placed {
    float x, y, width, height, depth;
    float sx, sy;  // the draw state's scales
};

// The fields the three layouts share for placing.
struct PlaceFields {
    uint8_t alignX, alignY;
    int8_t slot;
    uint16_t wideFlags;
    int16_t depth;
    float x, y, extraX, width, height;
    bool alignAcross;
};

// Applies the steps in a fixed order: levels and offset, slot value, scale, widescreen correction,
// then alignment, which needs the final size. It returns false, leaving the output unset, when a
// scale is 0 or less.
bool PlaceRect(UIElement* e, DrawStateStack* state, const PlaceFields& f, Placed* out) {
    float sx, sy, sz;
    if (!Scales(e, state, &sx, &sy, &sz)) return false;
    float x = f.x, y = f.y, depth = float(f.depth);
    e->ResolvePosition(&x, &y, state);
    Place(e, state, &x, &y, &depth, sz);
    float width = UI_SizeFraction(f.width, kUIScreenWidth);
    float height = UI_SizeFraction(f.height, kUIScreenHeight);
    // A negative slot means none. The value is added before scaling, so added height is scaled
    // while added y is not: height 0.1 plus slot 0.05 at sy = 2 gives 0.3.
    if (f.slot >= 0) {
        const float slotFloat = UI_SlotFloat(f.slot);
        if (f.wideFlags & kImageSlotMovesY)
            y += slotFloat;
        else
            height += slotFloat;
    }
    width *= sx;
    height *= sy;
    if (GFX_GetWidescreenMode()) {
        if (!(f.wideFlags & kImageNoWidescreen)) {
            const float wx = UI_GetScaleX(), wy = UI_GetScaleY();
            width *= wx;
            height *= wy;
            // Without this flag the anchor moves towards or away from the screen centre by the
            // same factors as the size; with it only the size changes.
            if (!(f.wideFlags & kImageKeepPosition)) {
                x = (x - 0.5f) * wx + 0.5f;
                y = (y - 0.5f) * wy + 0.5f;
            }
        }
        // Applied in widescreen even to elements that opt out of the scaling.
        x += f.extraX;
    }
    if (f.alignAcross) Align(f.alignX, width, &x);
    Align(f.alignY, height, &y);
    *out = Placed{x, y, width, height, depth, sx, sy};
    return true;
}

// --- Image --------------------------------------------------------------------------

UIImageRecord* AsImage(UIElement* e) {
    return reinterpret_cast<UIImageRecord*>(e);
}

constexpr double kMaxFrameSteps = 1e9;

// Steps the frame as the timer runs out: one step per whole frame time that
// passed, however long the frame was.
void AdvanceFrames(UIImageRecord* image, ImageState* state) {
    const int32_t frames = image->frameCount;
    const float frameTime = image->frameTime;
    state->frameTimer -= UI_FrameSeconds();
    if (state->frameTimer > 0.0f) return;
    // With frame time 0.1 and 0.05 left, a pause of 0.27 puts the timer at -0.22: floor(2.2) + 1 =
    // 3 steps, leaving 0.08. From frame 2 of 4 that leads to frame 1.
    const double steps = std::floor(double(-state->frameTimer) / frameTime) + 1.0;
    // A frame time too small to count in steps restarts the timer instead.
    if (!(steps < kMaxFrameSteps)) {
        state->frameTimer = frameTime;
        return;
    }
    state->frameTimer += float(steps * frameTime);
    double moves = std::fmod(steps, double(frames));
    // Float rounding can leave the timer at or just below 0 after the bulk step; this adds the
    // missing step.
    while (state->frameTimer <= 0.0f) {
        state->frameTimer += frameTime;
        moves += 1.0;
    }
    // A frame outside the list steps to 0 first.
    const int64_t current = image->currentFrame >= 0 && image->currentFrame < frames ? image->currentFrame : -1;
    const int64_t next = (current + int64_t(std::fmod(moves, double(frames)))) % frames;
    // Starting from -1 with a whole number of rounds leaves -1, which becomes the last frame: 4
    // moves over 4 frames end on 3.
    image->currentFrame = int8_t(next < 0 ? next + frames : next);
}

class ImageClass final : public ImageBaseClass {
public:
    // Steps frames by hand, with code 4 forward and code 3 back. A frame outside the list counts
    // as 0 before the step, so forward then gives 1, or 0 in a list of one.
    int32_t Update(UIElement* e, UIPage* page, int32_t code) const override {
        UIImageRecord* image = AsImage(e);
        if (e->IsHidden() || (code != 3 && code != 4) || image->frameCount <= 0) return 0;
        const int32_t n = image->frameCount;
        const int32_t at = image->currentFrame >= 0 && image->currentFrame < n ? image->currentFrame : 0;
        image->currentFrame = int8_t(code == 4 ? (at + 1) % n : (at + n - 1) % n);
        if (page) page->PlayValueSound();
        return code;
    }
    void Draw(UIElement* e, DrawStateStack* state) const override {
        UIImageRecord* image = AsImage(e);
        ImageState* own = ImageStateOf(e);
        // A condition that tests true suppresses the image.
        if (e->IsHidden() || !own || e->TestCondition(image->condition)) return;
        const float opacity = UI_FadeOfGroups(image->fadeGroupA, image->fadeGroupB) * own->opacity;
        // Returning before Apply means that neither the tracks nor the frames advance while the
        // image is fully faded out.
        if (opacity == 0.0f) return;
        own->player.Apply(state, true);
        Placed at;
        const PlaceFields fields{image->alignX, image->alignY, image->slot,  image->wideFlags, image->depth,
                                 image->x,      image->y,      image->extraX, image->width,    image->height,
                                 true};
        if (PlaceRect(e, state, fields, &at)) {
            const uint32_t colour = state->ApplyColour(own->colour, opacity, UsesLevels(e));
            const bool animated = image->frameCount > 0 && image->frameTime > 0.0f;
            if (animated) AdvanceFrames(image, own);
            const int32_t frame = image->currentFrame;
            // Without frames, or with an index outside them, the record's single texture is used.
            const uint32_t texture =
                frame >= 0 && frame < image->frameCount ? image->frames[frame] : image->textureId;
            QuadVertex quad[4];
            UI_RectQuad(quad, at.x, at.y, at.x + at.width, at.y + at.height, at.depth, colour, image->texture);
            GFX_DrawQuadList(UI_QuadModeFor(colour), UI_TextureSlot(texture), quad, 1);
        }
        own->player.Leave(state);
    }

protected:
    float FrameTime(UIElement* e) const override { return AsImage(e)->frameTime; }
    void Opened(UIElement* e) const override {
        // Only timed images restart at frame 0; one stepped by hand keeps its frame across opens.
        if (AsImage(e)->frameTime > 0.0f) AsImage(e)->currentFrame = 0;
    }
    bool FreesState() const override { return true; }
};

// --- Rounded panel and frame ----------------------------------------------------------

// Maps a screen point inside the rectangle onto its texture rectangle.
struct TextureMap {
    Placed at;
    // Left, top, right and bottom texture coordinates, borrowed from the record for the duration
    // of the draw.
    const float* texture;
    UIPoint operator()(float x, float y) const {
        // The fraction across the rectangle: x = 0.3 in one starting at 0.2 with width 0.4 gives
        // 0.25. A zero size yields 0 rather than a division by zero.
        const float fx = at.width != 0.0f ? (x - at.x) / at.width : 0.0f;
        const float fy = at.height != 0.0f ? (y - at.y) / at.height : 0.0f;
        return UIPoint{x, y, texture[0] + (texture[2] - texture[0]) * fx, texture[1] + (texture[3] - texture[1]) * fy};
    }
};

// The point at step k of n of a corner: the radius runs from rx (k = 0,
// across) to ry (k = n, upright), the signs choose the quadrant.
void CornerPoint(float cx, float cy, float signX, float signY, float rx, float ry, int32_t k, int32_t n, float inset,
                 float* x, float* y) {
    const float angle = float(M_PI) * 0.5f * float(k) / float(n);
    // The radius is blended linearly along the corner: rx 0.04 and ry 0.06 give 0.05 at step 1 of
    // 2, at 45 degrees. An inset larger than the radius collapses the point onto the centre. The
    // step count n must not be 0.
    const float radius = std::max(rx + (ry - rx) * float(k) / float(n) - inset, 0.0f);
    *x = cx + signX * std::cos(angle) * radius;
    *y = cy + signY * std::sin(angle) * radius;
}

// The upper limit protects the fixed vertex arrays in DrawPanel and DrawFrame; a negative count
// becomes 0, which means no corner pieces.
int32_t Segments(int8_t segments) {
    return std::clamp<int32_t>(segments, 0, kPanelMaxSegments);
}

// Corner order is top left, top right, bottom left, bottom right, with y growing downwards.
struct CornerSet {
    float cx[4], cy[4], signX[4], signY[4];
    bool drawn[4];
};

CornerSet Corners(const Placed& at, float rx, float ry, bool squareBottom) {
    // Each centre lies one radius in from both of its edges, so the arcs end exactly where the
    // straight pieces begin.
    const float left = at.x + rx, right = at.x + at.width - rx;
    const float top = at.y + ry, bottom = at.y + at.height - ry;
    return CornerSet{{left, right, left, right},
                     {top, top, bottom, bottom},
                     {-1.0f, 1.0f, -1.0f, 1.0f},
                     {-1.0f, -1.0f, 1.0f, 1.0f},
                     {true, true, !squareBottom, !squareBottom}};
}

// The final colour of a panel or frame; false when nothing is drawn.
bool PanelColour(UIElement* e, DrawStateStack* state, ImageState* own, uint8_t groupA, uint8_t groupB,
                 uint32_t* colour) {
    const float opacity = UI_FadeOfGroups(groupA, groupB) * own->opacity;
    if (opacity == 0.0f) return false;
    *colour = state->ApplyColour(own->colour, opacity, UsesLevels(e));
    // A fully transparent result also counts as nothing to draw.
    return (*colour >> 24) != 0;
}

// The draw panels and frames share: their colour and place, then the shape.
template <class Record>
void DrawRounded(UIElement* e, DrawStateStack* state, bool alignAcross,
                 void (*shape)(const Record*, const Placed&, uint32_t)) {
    const Record* r = reinterpret_cast<const Record*>(e);
    ImageState* own = ImageStateOf(e);
    if (e->IsHidden() || !own) return;
    uint32_t colour;
    // Runs before the player's level is pushed, so that level does not enter this colour, and the
    // tracks stand still while the shape is invisible.
    if (!PanelColour(e, state, own, r->fadeGroupA, r->fadeGroupB, &colour)) return;
    own->player.Apply(state, true);
    Placed at;
    const PlaceFields fields{r->alignX, r->alignY, r->slot,   r->wideFlags, r->depth,   r->x,
                             r->y,      r->extraX, r->width, r->height,    alignAcross};
    // A failed placement skips the shape but still reaches Leave, which has to match the Apply
    // above.
    if (PlaceRect(e, state, fields, &at)) shape(r, at, colour);
    own->player.Leave(state);
}

class PanelClass final : public ImageBaseClass {
public:
    // The panel aligns vertically only.
    void Draw(UIElement* e, DrawStateStack* state) const override {
        DrawRounded<UIPanelRecord>(e, state, false, DrawPanel);
    }

private:
    // Builds the panel from a full-width middle band, strips between the corners at top and
    // bottom, and a fan of triangles for each rounded corner. With a square bottom the band runs
    // down to the edge, and the lower strip and fans are left out.
    static void DrawPanel(const UIPanelRecord* panel, const Placed& at, uint32_t colour) {
        // Limited to half the width, so left and right corners cannot overlap; ry is limited to
        // half the height in the same way.
        const float rx = std::min(UI_SizeFraction(panel->radiusX, kUIScreenWidth) * at.sx, at.width * 0.5f);
        const float ry = std::min(UI_SizeFraction(panel->radiusY, kUIScreenHeight) * at.sy, at.height * 0.5f);
        const bool squareBottom = (panel->wideFlags & kPanelSquareBottom) != 0;
        const uint32_t mode = UI_QuadModeFor(colour);
        const int32_t slot = UI_TextureSlot(panel->textureId);
        const TextureMap map{at, panel->texture};
        const float left = at.x, right = at.x + at.width, top = at.y, bottom = at.y + at.height;
        const float bandBottom = squareBottom ? bottom : bottom - ry;
        // Room for three rectangles of four vertices.
        QuadVertex quads[12];
        int32_t count = 0;
        auto rect = [&](float l, float t, float r, float b) {
            // Empty pieces are dropped, as when radii of half the size leave no strip between the
            // corners.
            if (r <= l || b <= t) return;
            QuadVertex* q = &quads[4 * count++];
            q[0] = UI_Vertex(map(l, t), at.depth, colour);
            q[1] = UI_Vertex(map(r, t), at.depth, colour);
            q[2] = UI_Vertex(map(l, b), at.depth, colour);
            q[3] = UI_Vertex(map(r, b), at.depth, colour);
        };
        rect(left, top + ry, right, bandBottom);
        rect(left + rx, top, right - rx, top + ry);
        if (!squareBottom) rect(left + rx, bottom - ry, right - rx, bottom);
        if (count > 0) GFX_DrawQuadList(mode, slot, quads, count);

        const int32_t n = Segments(panel->segments);
        // Without segments the corner areas stay empty, although the strips still leave room for
        // them.
        if (n == 0) return;
        const CornerSet corners = Corners(at, rx, ry, squareBottom);
        QuadVertex fans[4 * kPanelMaxSegments * 3];
        int32_t triangles = 0;
        for (int32_t c = 0; c < 4; ++c) {
            if (!corners.drawn[c]) continue;
            for (int32_t k = 0; k < n; ++k) {
                float x0, y0, x1, y1;
                CornerPoint(corners.cx[c], corners.cy[c], corners.signX[c], corners.signY[c], rx, ry, k, n, 0.0f, &x0,
                            &y0);
                CornerPoint(corners.cx[c], corners.cy[c], corners.signX[c], corners.signY[c], rx, ry, k + 1, n, 0.0f,
                            &x1, &y1);
                QuadVertex* t = &fans[3 * triangles++];
                // Each triangle joins the corner centre to two neighbouring arc points; step k + 1
                // of one is step k of the next, so no gaps open between them.
                t[0] = UI_Vertex(map(corners.cx[c], corners.cy[c]), at.depth, colour);
                t[1] = UI_Vertex(map(x0, y0), at.depth, colour);
                t[2] = UI_Vertex(map(x1, y1), at.depth, colour);
            }
        }
        if (triangles > 0) GFX_DrawTriangleList(mode, slot, fans, triangles);
    }
};

class FrameClass final : public ImageBaseClass {
public:
    void Draw(UIElement* e, DrawStateStack* state) const override {
        DrawRounded<UIFrameRecord>(e, state, true, DrawFrame);
    }

private:
    // Draws an outline as four bars joined by rings of quads at the rounded corners, all in one
    // list.
    static void DrawFrame(const UIFrameRecord* frame, const Placed& at, uint32_t colour) {
        const float rx = std::min(UI_SizeFraction(frame->radiusX, kUIScreenWidth) * at.sx, at.width * 0.5f);
        const float ry = std::min(UI_SizeFraction(frame->radiusY, kUIScreenHeight) * at.sy, at.height * 0.5f);
        // The one thickness is converted against the screen width for the side bars and against
        // the height for the top and bottom bars.
        const float tx = UI_SizeFraction(frame->thickness, kUIScreenWidth) * at.sx;
        const float ty = UI_SizeFraction(frame->thickness, kUIScreenHeight) * at.sy;
        const bool squareBottom = (frame->wideFlags & kPanelSquareBottom) != 0;
        const TextureMap map{at, frame->texture};
        const float left = at.x, right = at.x + at.width, top = at.y, bottom = at.y + at.height;
        const int32_t n = Segments(frame->segments);
        // Four bars plus up to kPanelMaxSegments quads for each of the four corners.
        QuadVertex quads[4 * (4 + 4 * kPanelMaxSegments)];
        int32_t count = 0;
        auto quad = [&](UIPoint a, UIPoint b, UIPoint c, UIPoint d) {
            QuadVertex* q = &quads[4 * count++];
            q[0] = UI_Vertex(a, at.depth, colour);
            q[1] = UI_Vertex(b, at.depth, colour);
            q[2] = UI_Vertex(c, at.depth, colour);
            q[3] = UI_Vertex(d, at.depth, colour);
        };
        auto rect = [&](float l, float t, float r, float b) {
            if (r > l && b > t) quad(map(l, t), map(r, t), map(l, b), map(r, b));
        };
        const float sideBottom = squareBottom ? bottom : bottom - ry;
        rect(left + rx, top, right - rx, top + ty);
        // With a square bottom the lower bar spans the full width, as no corner pieces are drawn
        // there.
        rect(squareBottom ? left : left + rx, bottom - ty, squareBottom ? right : right - rx, bottom);
        rect(left, top + ry, left + tx, sideBottom);
        rect(right - tx, top + ry, right, sideBottom);
        const CornerSet corners = Corners(at, rx, ry, squareBottom);
        // The corner ring uses the larger of the two thicknesses all the way round: 0.01 and 0.013
        // with radius 0.05 give an inner radius of 0.037.
        const float inset = std::max(tx, ty);
        // The test on n keeps CornerPoint from dividing by 0.
        for (int32_t c = 0; c < 4 && n > 0; ++c) {
            if (!corners.drawn[c]) continue;
            for (int32_t k = 0; k < n; ++k) {
                float ox0, oy0, ox1, oy1, ix0, iy0, ix1, iy1;
                const float cx = corners.cx[c], cy = corners.cy[c], gx = corners.signX[c], gy = corners.signY[c];
                CornerPoint(cx, cy, gx, gy, rx, ry, k, n, 0.0f, &ox0, &oy0);
                CornerPoint(cx, cy, gx, gy, rx, ry, k + 1, n, 0.0f, &ox1, &oy1);
                CornerPoint(cx, cy, gx, gy, rx, ry, k, n, inset, &ix0, &iy0);
                CornerPoint(cx, cy, gx, gy, rx, ry, k + 1, n, inset, &ix1, &iy1);
                // Outer edge first, then inner, each from step k to k + 1, in the same vertex
                // pattern as the bars' top and bottom edges.
                quad(map(ox0, oy0), map(ox1, oy1), map(ix0, iy0), map(ix1, iy1));
            }
        }
        if (count > 0) GFX_DrawQuadList(UI_QuadModeFor(colour), UI_TextureSlot(frame->textureId), quads, count);
    }
};

// One constant object per class serves all its elements, so anything that varies per element must
// live in its record or state.
const PictureClass kPicture{};
const ImageClass kImage{};
const PanelClass kPanel{};
const FrameClass kFrame{};

}  // namespace

const UIElementClass* UI_PictureClass() {
    return &kPicture;
}
const UIElementClass* UI_ImageClass() {
    return &kImage;
}
const UIElementClass* UI_PanelClass() {
    return &kPanel;
}
const UIElementClass* UI_FrameClass() {
    return &kFrame;
}

/* The hall's heads-up texts: two seconds into the hall a hint that names the
   key bound to a control, two seconds later the objective. The text numbers
   are the demo's own (tools/ui/demo_ui.h). */
#include "event_code.h"

typedef void (*ShowTextService)(i32 first, i32 second, i32 third, i32 fourth);

enum {
    kServiceShowHint = 45,
    kServiceShowObjective = 445,
    kHintText = 910,
    kObjectiveText = 911
};

/* Game time in frames of 1/30 s. */
#define HINT_AT 60.0f
#define OBJECTIVE_AT 120.0f

static float s_hintsElapsed = 0.0f;
static i32 s_hintShown = 0;
static i32 s_objectiveShown = 0;

void HallHints_Start(EventServicesTable* table) {
    (void)table;
    s_hintsElapsed = 0.0f;
    s_hintShown = 0;
    s_objectiveShown = 0;
}

/* The same text in every prompt set. */
static void ShowText(EventServicesTable* table, i32 slot, i32 text) {
    SERVICE(table, slot, ShowTextService)(text, text, text, text);
}

void HallHints_Frame(GameTracker* tracker, EventServicesTable* table) {
    s_hintsElapsed += FRAME_TIME(tracker);
    if (!s_hintShown && s_hintsElapsed >= HINT_AT) {
        s_hintShown = 1;
        ShowText(table, kServiceShowHint, kHintText);
    }
    if (!s_objectiveShown && s_hintsElapsed >= OBJECTIVE_AT) {
        s_objectiveShown = 1;
        ShowText(table, kServiceShowObjective, kObjectiveText);
    }
}

#include "audio/dialogue.h"

#include "core/trace/call_record.h"

DialogueManager g_dialogueManager;

// The dialogue comes with the audio layer; until then no line is queued.
void DialogueManager::Reset() {
    TRACE_NoteCall("DialogueManager::Reset");
}

void DialogueManager::Update() {
    TRACE_NoteCall("DialogueManager::Update");
}

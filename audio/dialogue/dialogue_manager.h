#pragma once
#include <cstdint>

#include "audio/dialogue/dialogue_format.h"

struct Instance;

// Characters speak when the player comes near. Each speaker registers its
// dialogue record; every frame the manager measures the player's distance
// to each speaker, lets the one whose topic has the highest priority talk,
// and runs that speaker's node through greeting, talking and leaving, one
// phrase at a time as a level sound stream. Everything runs on the game
// thread.

constexpr int32_t kDialogueNodes = 32;

// Messages a speaker passes on to the manager.
// Queries a speaker answers through the manager.
constexpr uint32_t kDialogueQueryIsCurrent = 302;
constexpr uint32_t kDialogueQueryChosenTopic = 303;
constexpr uint32_t kDialogueQueryNextPhrase = 304;

enum DialogueState : int32_t {
    DIALOGUE_IDLE = 0,
    DIALOGUE_GREETING = 1,
    DIALOGUE_GREETING_PLAYS = 2,
    DIALOGUE_TALKING = 3,
    DIALOGUE_TOPIC_PLAYS = 4,
    DIALOGUE_LEAVING = 5,
    DIALOGUE_LEAVING_PLAYS = 6,
    DIALOGUE_FINISHED = 7,
    DIALOGUE_INVALID = 8,
};

// How phrases become sound: the level's sound streams by default; tests
// put a recording service in its place.
struct DialogueStreamService {
    int32_t (*create)(const char* name);  // an id, or 0
    void (*start)(int32_t id);
    bool (*alive)(int32_t id);
    void (*destroy)(int32_t id);
};
// Null restores the level's sound streams.
void DIALOGUE_SetStreamService(const DialogueStreamService* service);

// A speaker's record is checked where it arrives, against the loaded
// resource file that holds it: a record that lies in no loaded file is
// refused with a warning; one whose topics or phrases pass its section
// ends the game with a message, as other loaded data does.
bool DIALOGUE_CheckRecord(const DialogueRecord* record);

struct DialogueNode {
    DialogueNode* next;
    Instance* speaker;
    const DialogueRecord* record;
    const DialogueTopic* topic;
    const DialoguePhrase* phrase;  // the phrase last played
    bool inRange, talking, close;
    int32_t nextPhrase;  // handed on by a topic with kTopicHandsOn; -1 none
    int32_t chosen;      // the chosen topic's index
    int32_t counter;     // the next phrase of the playing topic
    int32_t streamId;    // 0 none
    int32_t state;
};

class DialogueManager {
public:
    // Clears the nodes and links them into the free list.
    void Reset();
    void Init() { Reset(); }
    // Registers a speaker; a 33rd is fatal. A record that fails its check
    // registers nothing.
    void AddDialogue(Instance* speaker, const DialogueRecord* record);
    void RemoveDialogue(Instance* speaker);
    // 302 whether the speaker is the current one, 303 its chosen topic,
    // 304 its next phrase index; 0 for other codes and unknown speakers.
    int32_t Query(Instance* speaker, uint32_t code) const;
    // True when the message was the manager's. A topic index outside the
    // record is ignored.
    bool HandleMessage(Instance* speaker, uint32_t message, int32_t index);
    // Once per frame.
    void Update();

    bool PlayPhrase(DialogueNode* node, const DialogueTopic* topic, int32_t index);
    void StopNode(DialogueNode* node);
    void UpdateNode(DialogueNode* node);
    void PickTopic(DialogueNode* node);

    const DialogueNode* Find(const Instance* speaker) const;
    const DialogueNode* Current() const { return m_current; }
    int32_t Count() const { return m_count; }

private:
    DialogueNode* FindNode(const Instance* speaker) const;
    void StopStream(DialogueNode* node);
    void TurnHead(DialogueNode* node);

    DialogueNode m_nodes[kDialogueNodes];
    DialogueNode* m_free = nullptr;
    DialogueNode* m_used = nullptr;
    DialogueNode* m_current = nullptr;
    DialogueNode* m_best = nullptr;
    int32_t m_bestPriority = -1;
    int32_t m_count = 0;
};

extern DialogueManager g_dialogueManager;

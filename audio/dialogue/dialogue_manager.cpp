/*
 * Runs the conversations of registered speakers. AddDialogue checks a record and moves a node from
 * the free list to the used list. Each Update turns the player's distance into state changes, lets
 * PickTopic react to game variables, and chooses one speaker by priority. Only that speaker's node
 * is then advanced by UpdateNode, which starts phrases through PlayPhrase and the replaceable
 * stream service. Reset must run before the first AddDialogue, since it builds the free list.
 */
#include "audio/dialogue/dialogue_manager.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "audio/audio_warning.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/resources/section_bounds.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "platform/pc/fatal_error.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

DialogueManager g_dialogueManager;

namespace {

// The head turns toward a player within this many degrees of the speaker's
// facing, either side.
constexpr float kHeadArc = 89.0f * kMathPi / 180.0f;

int32_t CreateLevelStream(const char* name) {
    return EVENT_CreateSoundStream(name, 0, 0, 0);
}

const DialogueStreamService kLevelStreams = {CreateLevelStream, EVENT_StartSoundStreamQuiet,
                                             EVENT_IsSoundStreamActive, EVENT_DestroySoundStream};
const DialogueStreamService* s_streams = &kLevelStreams;

// The game's flag table: condition n is set while game variable n is not 0.
bool FlagSet(uint16_t condition) {
    // Condition 0 counts as not set, so PickTopic passes over topics without a condition, while
    // UpdateNode tests for 0 itself and accepts them.
    return condition != 0 && condition < kGameVariableCount && GAMEVAR_Get(condition) != 0.0f;
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

float DistanceSquared(const Vector& a, const Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

const DialogueTopic* TopicAt(const DialogueRecord* record, int32_t index) {
    // An index outside the record gives null, so a record with no topics leaves its node without
    // one.
    return index >= 0 && index < record->topicCount ? record->topics[index].Get() : nullptr;
}

int32_t IndexOf(const DialogueRecord* record, const DialogueTopic* topic) {
    for (int32_t i = 0; i < record->topicCount; ++i)
        if (record->topics[i].Get() == topic) return i;
    return -1;
}

// A topic's phrases; its greeting and leaving topics are checked by the
// caller, one level deep, as only that level is ever played.
void CheckTopic(const SectionBounds& b, const DialogueTopic* topic, const char* field) {
    b.Record(topic, field, false);
    const Ptr32<DialoguePhrase>* phrases = b.Array(topic->phrases.Get(), topic->phraseCount, "dialogue phrase list");
    for (int32_t i = 0; i < topic->phraseCount; ++i) {
        const DialoguePhrase* phrase = b.Record(phrases[i].Get(), "dialogue phrase", true);
        // The name goes to the stream service as a plain C string, so its zero byte must lie
        // within the 32 bytes.
        if (phrase && !memchr(phrase->stream, 0, kDialogueStreamNameBytes))
            b.Fail("dialogue phrase", "has a stream name without an end");
    }
}

}  // namespace

void DIALOGUE_SetStreamService(const DialogueStreamService* service) {
    // The pointer is kept, not the table, so the service must outlive its use. Stream ids that
    // nodes already hold go to the new service.
    s_streams = service ? service : &kLevelStreams;
}

bool DIALOGUE_CheckRecord(const DialogueRecord* record) {
    const SectionFile* file = SECTION_FirstFile();
    while (file && !SECTION_ContainsPointer(record, file)) file = file->next;
    if (!file) {
        AUDIO_Warn("A dialogue record outside the loaded data is refused");
        return false;
    }
    const SectionBounds b(file, "file", file->name ? file->name : "?");
    b.Record(record, "dialogue record", false);
    const Ptr32<DialogueTopic>* topics = b.Array(record->topics.Get(), record->topicCount, "dialogue topic list");
    // PickTopic and UpdateNode read the listed topics without a null test and rely on this pass.
    for (int32_t i = 0; i < record->topicCount; ++i) {
        const DialogueTopic* topic = topics[i].Get();
        CheckTopic(b, topic, "dialogue topic");
        if (topic->greeting) CheckTopic(b, topic->greeting, "dialogue greeting");
        if (topic->leaving) CheckTopic(b, topic->leaving, "dialogue leaving topic");
    }
    return true;
}

// --- Nodes ------------------------------------------------------------------------

void DialogueManager::Reset() {
    TRACE_NoteCall("DialogueManager::Reset");
    m_free = nullptr;
    // Linking from the last node down leaves node 0 at the head, so nodes are first handed out in
    // array order.
    for (int32_t i = kDialogueNodes - 1; i >= 0; --i) {
        m_nodes[i] = DialogueNode{};
        m_nodes[i].next = m_free;
        m_free = &m_nodes[i];
    }
    m_used = m_current = m_best = nullptr;
    m_bestPriority = -1;
    m_count = 0;
}

void DialogueManager::AddDialogue(Instance* speaker, const DialogueRecord* record) {
    if (m_count >= kDialogueNodes || !m_free)
        PC_FatalError("DialogueManager::AddDialogue():Max Number Dialogues already allocated!!!\n");
    if (!record || !DIALOGUE_CheckRecord(record)) return;
    DialogueNode* node = m_free;
    m_free = node->next;
    *node = DialogueNode{};
    // New nodes go to the front of the used list, so on equal priority Update meets the latest
    // speaker first.
    node->next = m_used;
    m_used = node;
    ++m_count;
    node->speaker = speaker;
    node->record = record;
    // 0 is a valid index here, so -1 marks that nothing was handed on.
    node->nextPhrase = -1;
    // The first topic is set whatever its condition; chosen stays 0 to match it.
    node->topic = TopicAt(record, 0);
    // This only lets the speaker compete: the node is still idle, and Update passes over idle
    // nodes until PickTopic or the player's approach changes the state.
    if (record->flags & kDialogueTalksAtOnce) node->talking = true;
}

void DialogueManager::RemoveDialogue(Instance* speaker) {
    // Walking the links rather than the nodes lets the head and a later node be unlinked in the
    // same way.
    for (DialogueNode** p = &m_used; *p; p = &(*p)->next) {
        DialogueNode* node = *p;
        if (node->speaker != speaker) continue;
        *p = node->next;
        // Update would otherwise call StopNode on a cleared node, whose record is null.
        if (m_current == node) m_current = nullptr;
        if (m_best == node) m_best = nullptr;
        *node = DialogueNode{};
        node->next = m_free;
        m_free = node;
        --m_count;
        return;
    }
}

DialogueNode* DialogueManager::FindNode(const Instance* speaker) const {
    for (DialogueNode* node = m_used; node; node = node->next)
        if (node->speaker == speaker) return node;
    return nullptr;
}

const DialogueNode* DialogueManager::Find(const Instance* speaker) const {
    return FindNode(speaker);
}

int32_t DialogueManager::Query(Instance* speaker, uint32_t code) const {
    const DialogueNode* node = FindNode(speaker);
    if (!node) return 0;
    switch (code) {
        case kDialogueQueryIsCurrent:
            return node == m_current;
        case kDialogueQueryChosenTopic:
            return node->chosen;
        case kDialogueQueryNextPhrase:
            // This is a topic index: UpdateNode copies chosen into it when a kTopicHandsOn topic
            // ends.
            return node->nextPhrase;
        default:
            return 0;
    }
}

bool DialogueManager::HandleMessage(Instance* speaker, uint32_t message, int32_t index) {
    if (message == kMsgDialogueStop) {
        // The stop applies to the current speaker, whichever speaker passed the message on.
        if (m_current) StopNode(m_current);
        return true;
    }
    if (message != kMsgDialogueSelectTopic) return false;
    DialogueNode* node = FindNode(speaker);
    if (!node) return false;
    if (const DialogueTopic* topic = TopicAt(node->record, index)) {
        node->topic = topic;
        // PickTopic looks only above chosen, so after a selection of 2 it considers topics from 3
        // upward.
        node->chosen = index;
    }
    return true;
}

// --- Phrases ---------------------------------------------------------------------

void DialogueManager::StopStream(DialogueNode* node) {
    if (node->streamId) s_streams->destroy(node->streamId);
    // Clearing the id keeps a second call from destroying the same stream again.
    node->streamId = 0;
}

bool DialogueManager::PlayPhrase(DialogueNode* node, const DialogueTopic* topic, int32_t index) {
    // Running past the last phrase is how a topic ends: callers take false as the end unless the
    // state has become DIALOGUE_INVALID.
    if (!topic || index < 0 || index >= topic->phraseCount) return false;
    // The range test above guarantees at least one phrase, so the remainder is defined. With three
    // phrases a draw of 7 plays phrase 1; the counter becomes 3, the caller raises it to 4, and
    // the next call fails the range test, ending the visit.
    if (topic->flags & kTopicRandom) {
        index = RAND_Next() % topic->phraseCount;
        node->counter = topic->phraseCount;
    }
    const DialoguePhrase* phrase = topic->phrases[index].Get();
    // A null phrase, or one that needs a player within hearing, also returns false, so it ends the
    // topic instead of being skipped.
    if (!phrase || ((phrase->flags & kPhraseInHearing) && !node->inRange)) return false;
    // The old stream goes before the new one is created, so a node holds at most one.
    StopStream(node);
    const int32_t id = s_streams->create(phrase->stream);
    if (!id) {
        // This state tells callers that the stream failed, not that the topic ended; UpdateNode
        // then warns and stops the node.
        node->state = DIALOGUE_INVALID;
        return false;
    }
    s_streams->start(id);
    node->streamId = id;
    node->phrase = phrase;
    Instance* speaker = node->speaker;
    Instance* player = Player();
    const uint8_t gestures[2] = {phrase->speakerGesture, phrase->playerGesture};
    // The first pass serves the speaker, the second the player. Both requests are posted with the
    // speaker as the first argument; their first field tells them apart.
    for (int32_t k = 0; k < 2; ++k) {
        if (gestures[k] == kDialogueNone || (k == 1 && !player)) continue;
        auto* request = static_cast<AnimRequestRecord*>(MSG_Alloc(sizeof(AnimRequestRecord)));
        *request = AnimRequestRecord{k == 0 ? speaker : player, speaker, gestures[k], 0, 0, 1, 0};
        MSG_Post<kMsgAnimRequest>(speaker, request);
    }
    if (phrase->flags & kPhraseTurnHead) TurnHead(node);
    return true;
}

void DialogueManager::TurnHead(DialogueNode* node) {
    const DialogueRecord* record = node->record;
    Instance* speaker = node->speaker;
    Instance* player = Player();
    // Section 0 is used below, so an empty animation component must be turned away here.
    if (record->headSegment == kDialogueNone || !player || !speaker->anim || speaker->anim->count <= 0) return;
    const ObjectModel* model = speaker->object ? OBJECT_GetModel(speaker->object, speaker->model) : nullptr;
    // The segment comes from data: a model without it gets no turn.
    if (!model || record->headSegment >= model->segmentCount) return;
    AnimSection& section = speaker->anim->sections[0];
    if (!section.HasController(record->headSegment, ANIMCTRL_WORLD_ROTATION))
        section.AddController(record->headSegment, ANIMCTRL_WORLD_ROTATION);
    Vector angles(0.0f, 0.0f, 0.0f);
    MATH_AnglesBetweenPoints(&angles, speaker->position, player->position);
    const float turn = MATH_AngleDifference(speaker->rotation.z, angles.z);
    // With the speaker facing 0 degrees, a player at 60 gets a turn and one at 120 does not. The
    // controller added above stays either way.
    if (turn > kHeadArc || turn < -kHeadArc) return;
    // The controller takes world rotation, so it gets the angles toward the player, not the
    // difference from the speaker's facing.
    INSTANCE_SetSegmentController(speaker, record->headSegment, ANIMCTRL_WORLD_ROTATION, angles,
                                  float(record->headBlendFrames), record->headMode);
}

void DialogueManager::StopNode(DialogueNode* node) {
    // Other phrases play on after the stop; the id stays in the node so that a later PlayPhrase
    // can destroy the stream.
    if (node->streamId && node->phrase && (node->phrase->flags & kPhraseInHearing)) StopStream(node);
    node->state = node->topic && (node->topic->flags & kTopicOnce) ? DIALOGUE_FINISHED : DIALOGUE_IDLE;
    // While the player is still close the speaker keeps competing, so a condition that becomes set
    // later can start a new topic.
    if (!(node->record->flags & kDialogueKeepsTalking) && !node->close) node->talking = false;
}

void DialogueManager::PickTopic(DialogueNode* node) {
    const DialogueRecord* record = node->record;
    // The highest index wins: with five topics and chosen at 1, the order is 4, 3, 2. Update calls
    // this while a phrase plays too, so a newly set condition can interrupt it, and earlier topics
    // are not returned to this way.
    for (int32_t i = record->topicCount - 1; i > node->chosen; --i) {
        const DialogueTopic* topic = record->topics[i].Get();
        if (!FlagSet(topic->condition)) continue;
        node->topic = topic;
        node->chosen = i;
        node->state = DIALOGUE_TALKING;
        node->counter = 0;
        return;
    }
}

void DialogueManager::UpdateNode(DialogueNode* node) {
    const DialogueTopic* topic = node->topic;
    switch (node->state) {
        case DIALOGUE_GREETING:
            // The counter is the phrase to play next and moves on only when a phrase has started.
            if (PlayPhrase(node, topic ? topic->greeting.Get() : nullptr, node->counter)) {
                ++node->counter;
                node->state = DIALOGUE_GREETING_PLAYS;
            } else if (node->state != DIALOGUE_INVALID) {
                // The greeting is over: talking waits for the player to come close.
                node->state = node->close ? DIALOGUE_TALKING : DIALOGUE_IDLE;
                node->counter = 0;
            }
            break;
        case DIALOGUE_GREETING_PLAYS:
        case DIALOGUE_TOPIC_PLAYS:
        case DIALOGUE_LEAVING_PLAYS:
            if (!s_streams->alive(node->streamId)) {
                StopStream(node);
                // Each playing state directly follows its waiting state in the enum: 2 returns to
                // 1, 4 to 3 and 6 to 5. Reordering the values would break this.
                --node->state;
            }
            break;
        case DIALOGUE_TALKING: {
            if (PlayPhrase(node, topic, node->counter)) {
                ++node->counter;
                node->state = DIALOGUE_TOPIC_PLAYS;
                break;
            }
            if (node->state == DIALOGUE_INVALID) break;
            if (topic && (topic->flags & kTopicHandsOn)) {
                node->nextPhrase = node->chosen;
                // Clearing the topic before StopNode hides its kTopicOnce flag, so the node ends
                // idle rather than finished.
                if (!(topic->flags & kTopicKeep)) node->topic = nullptr;
                StopNode(node);
                break;
            }
            // The next topic of the record whose condition, if any, holds.
            const int32_t at = topic ? IndexOf(node->record, topic) : -1;
            // A missing or unlisted topic gives -1 and skips the loop. The search does not wrap:
            // after topic 2 of four, only topic 3 is tried.
            for (int32_t i = at + 1; at >= 0 && i < node->record->topicCount; ++i) {
                const DialogueTopic* next = node->record->topics[i].Get();
                if (next->condition && !FlagSet(next->condition)) continue;
                node->topic = next;
                node->chosen = i;
                node->counter = 0;
                // The state is still DIALOGUE_TALKING, so the new topic's first phrase starts at
                // the node's next update.
                return;
            }
            StopNode(node);
            break;
        }
        case DIALOGUE_LEAVING:
            if (node->streamId && s_streams->alive(node->streamId)) {
                // A phrase that belongs to the talking range ends with it;
                // any other finishes first.
                if (!node->phrase || !(node->phrase->flags & kPhraseInHearing)) break;
                StopStream(node);
            }
            if (PlayPhrase(node, topic ? topic->leaving.Get() : nullptr, node->counter)) {
                ++node->counter;
                node->state = DIALOGUE_LEAVING_PLAYS;
            } else if (node->state != DIALOGUE_INVALID) {
                StopNode(node);
            }
            break;
        case DIALOGUE_INVALID:
            AUDIO_Warn("DialogueManager tried to play invalid phrase!!!");
            StopNode(node);
            break;
        default:
            break;
    }
}

void DialogueManager::Update() {
    TRACE_NoteCall("DialogueManager::Update");
    Instance* player = Player();
    m_best = nullptr;
    m_bestPriority = -1;
    for (DialogueNode* node = m_used; node; node = node->next) {
        // A finished node skips the distance tests, so coming back into range does not restart it.
        if (player && node->state != DIALOGUE_FINISHED) {
            // Squared distances are compared with squared ranges, which avoids a square root.
            const float d = DistanceSquared(node->speaker->position, player->position);
            const float hearing = node->record->hearingRange, talking = node->record->talkingRange;
            if (d < hearing * hearing) {
                // The greeting starts on entering the range, not on each frame inside it.
                if (!node->inRange) {
                    node->inRange = true;
                    if (node->topic && node->topic->greeting) {
                        node->talking = true;
                        node->state = DIALOGUE_GREETING;
                        node->counter = 0;
                    }
                }
            } else {
                node->inRange = false;
            }
            // Talking also needs hearing range: with hearing 10 and talking 15, a player at 12 is
            // not close.
            if (d < talking * talking && node->inRange) {
                if (!node->close) {
                    node->close = true;
                    node->talking = true;
                    // This replaces a greeting state, so a player who enters both ranges in one
                    // frame hears no greeting, and one still playing is cut when the first phrase
                    // starts.
                    node->state = DIALOGUE_TALKING;
                    node->counter = 0;
                }
            } else if (node->close) {
                node->close = false;
                // The talking flag is not raised here, so a speaker already silenced says no
                // leaving lines.
                node->state = DIALOGUE_LEAVING;
                node->counter = 0;
            }
        }
        if (!node->talking) continue;
        // This runs before the priority is read because it may change the topic.
        PickTopic(node);
        // Without a topic the value is -1, equal to the starting best, so such a node can win only
        // as the current speaker.
        const int32_t priority = node->topic ? node->topic->priority : -1;
        // Ties keep the speaker who is talking, else the earlier node.
        const bool better = priority > m_bestPriority || (priority == m_bestPriority && node == m_current);
        if (node->state != DIALOGUE_IDLE && better) {
            m_best = node;
            m_bestPriority = priority;
        }
    }
    // The others of no higher priority fall silent, unless their topic is
    // one that must run to its end.
    for (DialogueNode* node = m_used; node; node = node->next) {
        if (node == m_best || !node->talking) continue;
        const int32_t priority = node->topic ? node->topic->priority : -1;
        // If no speaker was chosen the best priority is -1, so only nodes without a topic fall
        // silent; a waiting idle speaker keeps its flag.
        if (priority <= m_bestPriority && !(node->topic && (node->topic->flags & kTopicOnce))) node->talking = false;
    }
    if (m_best != m_current) {
        // The old speaker is stopped before the new one is advanced, which ends a phrase bound to
        // hearing range and resets its state.
        if (m_current) StopNode(m_current);
        m_current = m_best;
    }
    if (m_current) UpdateNode(m_current);
}

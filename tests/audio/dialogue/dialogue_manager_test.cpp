// The dialogue manager on records the kit writes, loaded through the section
// loader, with speakers and a player placed by hand and a stream service
// that records what it is asked to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "anim/anim_controller.h"
#include "audio/dialogue/dialogue_manager.h"
#include "core/math/angles.h"
#include "core/files/file_loader.h"
#include "core/game_variables.h"
#include "core/resources/section_file.h"
#include "platform/host/file_device.h"
#include "platform/pc/fatal_error.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/tools/test_files.h"
#include "tools/audio/dialogue_writer.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace {

// Drives the global dialogue manager one Update at a time and compares the streams it asks for and
// the gesture messages it sends with what each case expects. A fixture installs the recording
// service and a player, then a test registers speakers with loaded records, moves the player, runs
// frames and ends streams by hand. The service and the message handler are plain functions, so
// they reach the running fixture's lists through s_streams and s_heard. Those pointers have to be
// set before the first Update. DialogueHeadTest sets only s_streams, as it looks at animation
// controllers instead of messages.
struct Heard {
    Instance* to;
    uint32_t words[6];
};

// What the service was asked for, in order. An id stays in playing from Create until EndStream or
// Destroy takes it out, so a test decides when a phrase is over.
struct Streams {
    std::vector<std::string> created;
    std::vector<int32_t> started, destroyed;
    std::set<int32_t> playing;
    // Ids start at 1 because Create returns 0 for a stream it cannot make.
    int32_t next = 1;
};
// Both point into the fixture of the running test and are not cleared when it ends; the fixtures'
// destructors take the service away before the lists go.
Streams* s_streams;
std::vector<Heard>* s_heard;

// The name "missing" stands for a stream that cannot be made: it gives 0 and leaves no trace in
// the lists. Other names get ids 1, 2, 3 in order of creation, so id 2 is created[1] until a test
// replaces the Streams.
int32_t Create(const char* name) {
    if (std::string(name) == "missing") return 0;
    s_streams->created.push_back(name);
    s_streams->playing.insert(s_streams->next);
    return s_streams->next++;
}
void Start(int32_t id) {
    s_streams->started.push_back(id);
}
// Depends on Create alone: a stream counts as alive even before Start is called on it.
bool Alive(int32_t id) {
    return s_streams->playing.count(id) != 0;
}
void Destroy(int32_t id) {
    s_streams->destroyed.push_back(id);
    s_streams->playing.erase(id);
}
const DialogueStreamService kRecorder = {Create, Start, Alive, Destroy};

// The payload of an animation request is a 32-bit address of six words. They are copied during the
// call so that the test can compare them after the frame; other messages are not recorded.
uint64_t Listen(Instance* self, uint32_t code, uint32_t payload) {
    if (code != kMsgAnimRequest) return 0;
    Heard h{self, {}};
    memcpy(h.words, reinterpret_cast<const void*>(uintptr_t(payload)), sizeof h.words);
    s_heard->push_back(h);
    return 0;
}

// Makes one phrase per name, in the order given. Greeting, leaving topic, condition and gestures
// keep the kit's defaults until a test sets them.
DialogueTopicDesc Topic(std::vector<std::string> streams, uint8_t priority = 1, uint16_t flags = 0) {
    DialogueTopicDesc t;
    for (std::string& s : streams) t.phrases.push_back({s});
    t.priority = priority;
    t.flags = flags;
    return t;
}

// The record, in a resource file of its own loaded by the section loader
// from the folder.
const DialogueRecord* LoadSection(const ResourceSection& section, TempFolder& folder, FileLoader& loader,
                                  std::vector<SectionFile*>* files) {
    ResourceWriter writer;
    writer.AddSection(section);
    // The number is the count of files held, so names differ while files are kept; a test that
    // pops its last entry writes the same name again.
    const std::string name = "dialogue" + std::to_string(files->size()) + ".drm";
    std::string error;
    EXPECT_TRUE(writer.WriteFile(folder / name, &error)) << error;
    // The section loader reads through the current file system, so the folder's loader takes its
    // place just for this load and the previous one is put back.
    FileSystem* previous = FILE_GetFileSystem();
    FILE_SetFileSystem(&loader);
    void* data = nullptr;
    files->push_back(SECTION_RequestLoad(name.c_str(), nullptr, 0, 0, &data));
    // The request fills data only as the file loads, so the wait has to come before data is
    // returned. The record lies in the section file and is gone once that file is unloaded.
    loader.WaitAll();
    FILE_SetFileSystem(previous);
    EXPECT_TRUE(SECTION_IsLoaded(files->back()));
    return static_cast<const DialogueRecord*>(data);
}

// The record stays valid as long as its entry in files is loaded; the fixtures unload what is left
// there at their end.
const DialogueRecord* LoadRecord(const DialogueDesc& desc, TempFolder& folder, FileLoader& loader,
                                 std::vector<SectionFile*>* files) {
    return LoadSection(AUDIOKIT_DialogueSection(desc), folder, loader, files);
}

// Owns whatever the manager is given: speakers, player, record files and the stream lists. The
// manager, the player pointer and the game variables are globals that outlive a test, so the
// destructor puts them back.
class DialogueTest : public testing::Test {
protected:
    DialogueTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {
        s_streams = &streams;
        s_heard = &heard;
        DIALOGUE_SetStreamService(&kRecorder);
        g_dialogueManager.Reset();
        player = new Instance();
        previousPlayer = g_gameTracker.playerInstance;
        g_gameTracker.playerInstance = player;
        // Far from every speaker the tests place, so nobody talks until a test moves the player.
        MoveTo(100000.0f);
    }
    ~DialogueTest() override {
        // The manager was handed the speakers and records freed below, so it is emptied first,
        // while the stream service is still in place.
        g_dialogueManager.Reset();
        DIALOGUE_SetStreamService(nullptr);
        g_gameTracker.playerInstance = previousPlayer;
        for (SectionFile*& f : files) SECTION_Unload(&f);
        for (Instance* i : speakers) delete i;
        delete player;
        // Flags set by SetFlag would otherwise open conditional topics in a later test.
        for (int32_t v : variables) GAMEVAR_Set(v, 0.0f, false);
    }

    const DialogueRecord* Load(const DialogueDesc& desc) { return LoadRecord(desc, folder, loader, &files); }
    // A speaker at x on the x axis, registered with the record.
    Instance* Speaker(const DialogueDesc& desc, float x) {
        Instance* s = new Instance();
        s->position = Vector(x, 0.0f, 0.0f);
        s->messageHandler = Listen;
        speakers.push_back(s);
        g_dialogueManager.AddDialogue(s, Load(desc));
        return s;
    }
    void MoveTo(float x) { player->position = Vector(x, 0.0f, 0.0f); }
    // A phrase's end and the next choice can take more than one Update, so tests run a few frames,
    // also to show that nothing further starts.
    void Frame(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) g_dialogueManager.Update();
    }
    // The stream last created ends.
    void EndStream() { streams.playing.erase(streams.next - 1); }
    // Remembers the variable so that the destructor can set it back to 0.
    void SetFlag(int32_t n) {
        GAMEVAR_Set(n, 1.0f, false);
        variables.push_back(n);
    }

    // Declared before loader, whose constructor takes this folder's path.
    TempFolder folder;
    FileLoader loader;
    std::vector<SectionFile*> files;
    std::vector<Instance*> speakers;
    std::vector<int32_t> variables;
    Instance* player;
    Instance* previousPlayer;
    Streams streams;
    std::vector<Heard> heard;
};

TEST_F(DialogueTest, OnlyTheSpeakerWithTheHigherPriorityTalksAndATieKeepsTheOneTalking) {
    DialogueDesc low, high;
    low.topics = {Topic({"low"}, 2)};
    high.topics = {Topic({"high"}, 5)};
    Speaker(low, 0.0f);
    Instance* loud = Speaker(high, 100.0f);
    MoveTo(50.0f);  // within both talking ranges
    Frame();
    EXPECT_EQ(streams.created, std::vector<std::string>{"high"});
    EXPECT_EQ(g_dialogueManager.Query(loud, kDialogueQueryIsCurrent), 1);

    // Equal priorities: the one talking goes on, though the other is
    // earlier on the list.
    g_dialogueManager.Reset();
    // A fresh Streams also restarts the ids at 1. The speakers of the first half stay allocated
    // until the fixture ends, but the manager no longer knows them.
    streams = Streams{};
    DialogueDesc a, b;
    a.topics = {Topic({"a1", "a2"}, 3)};
    b.topics = {Topic({"b1"}, 3)};
    Speaker(a, 0.0f);
    Speaker(b, 400.0f);
    MoveTo(0.0f);  // close to a only
    Frame();
    // Both speakers are now 200 away, at 0 and at 400, and both have priority 3, so only the rule
    // for ties can decide.
    MoveTo(200.0f);  // close to both
    Frame();
    // The end of a1 is the moment when b could take over; a2 following it shows that a kept its
    // turn.
    EndStream();
    Frame(3);
    EXPECT_EQ(streams.created, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_FALSE(g_dialogueManager.Find(speakers.back())->talking) << "b fell silent";
}

TEST_F(DialogueTest, LeavingTheTalkingRangeLetsThePhraseFinishThenPlaysTheLeavingTopic) {
    struct Case {
        uint8_t phraseFlags;
        bool cutAtOnce;
    };
    // Without flags the phrase outlasts the player's leaving; with kPhraseInHearing it is
    // destroyed as soon as the player is no longer close.
    for (const Case c : {Case{0, false}, Case{kPhraseInHearing, true}}) {
        SCOPED_TRACE(int(c.phraseFlags));
        g_dialogueManager.Reset();
        streams = Streams{};
        DialogueDesc d;
        d.topics = {Topic({"talk1", "talk2"})};
        d.topics[0].phrases[0].flags = c.phraseFlags;
        // An index into extra, not into topics: 0 is the "bye" topic set on the next line.
        d.topics[0].leaving = 0;
        d.extra = {Topic({"bye"})};
        Speaker(d, 0.0f);
        MoveTo(100.0f);
        Frame();
        ASSERT_EQ(streams.created, std::vector<std::string>{"talk1"});
        MoveTo(600.0f);  // heard, no longer close
        Frame(2);
        if (c.cutAtOnce) {
            // Id 1 is talk1: it was destroyed while still playing, and "bye" took its place within
            // the same two frames.
            EXPECT_EQ(streams.destroyed, std::vector<int32_t>{1});
            EXPECT_EQ(streams.created, (std::vector<std::string>{"talk1", "bye"}));
            continue;
        }
        EXPECT_EQ(streams.created, std::vector<std::string>{"talk1"}) << "the phrase plays on";
        EXPECT_TRUE(streams.destroyed.empty());
        EndStream();
        Frame(2);
        EXPECT_EQ(streams.created, (std::vector<std::string>{"talk1", "bye"})) << "talk2 is not played";
        EndStream();
        Frame(3);
        EXPECT_EQ(streams.created.size(), 2u) << "the leaving topic had one phrase";
        EXPECT_EQ(g_dialogueManager.Current(), nullptr);
    }
}

TEST_F(DialogueTest, ARandomTopicPlaysOnePhrasePerVisit) {
    DialogueDesc d;
    d.topics = {Topic({"r0", "r1", "r2"}, 1, kTopicRandom)};
    Speaker(d, 0.0f);
    for (int32_t visit = 1; visit <= 6; ++visit) {
        MoveTo(100.0f);
        // The stream is ended after each of the four frames, which leaves room for a second phrase
        // if the topic went on. The count of streams must still equal the number of visits: 1
        // after the first, 6 after the last.
        for (int32_t f = 0; f < 4; ++f) {
            Frame();
            EndStream();
        }
        ASSERT_EQ(int32_t(streams.created.size()), visit);
        const std::string& last = streams.created.back();
        EXPECT_TRUE(last == "r0" || last == "r1" || last == "r2") << last;
        // Going out of range for two frames ends the visit, so that the next approach counts as a
        // new one.
        MoveTo(2000.0f);
        Frame(2);
    }
    EXPECT_EQ(streams.created.size(), 6u);
}

TEST_F(DialogueTest, AGreetingThenTheTopicInOrderWithGestures) {
    DialogueDesc d;
    d.topics = {Topic({"t1", "t2"})};
    // Like leaving, greeting is an index into extra, so 0 is "hello".
    d.topics[0].greeting = 0;
    d.topics[0].phrases[1].speakerGesture = 4;
    d.topics[0].phrases[1].playerGesture = 9;
    d.extra = {Topic({"hello"})};
    Instance* s = Speaker(d, 0.0f);
    MoveTo(800.0f);  // heard only
    Frame();
    EXPECT_EQ(streams.created, std::vector<std::string>{"hello"});
    Frame(3);
    EXPECT_EQ(streams.created.size(), 1u) << "waits for the greeting's end";
    EndStream();
    Frame(3);
    EXPECT_EQ(streams.created.size(), 1u) << "the topic waits for the player to come close";
    MoveTo(100.0f);
    Frame();
    EXPECT_EQ(streams.created, (std::vector<std::string>{"hello", "t1"}));
    // t1 has no gestures set, so it sends no message; the two messages below belong to t2.
    EXPECT_TRUE(heard.empty());
    EndStream();
    Frame(2);
    ASSERT_EQ(streams.created, (std::vector<std::string>{"hello", "t1", "t2"}));
    ASSERT_EQ(heard.size(), 2u);
    const uint32_t self = MSG_Word(s), them = MSG_Word(player);
    // Word 0 is the one who gestures, word 1 the speaker and word 2 the gesture. Both messages go
    // to the speaker, so the player's gesture 9 is told from the speaker's 4 by word 0 as well.
    const uint32_t speakerGesture[6] = {self, self, 4, 0, 0, 1}, playerGesture[6] = {them, self, 9, 0, 0, 1};
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(heard[0].words[k], speakerGesture[k]) << k;
        EXPECT_EQ(heard[1].words[k], playerGesture[k]) << k;
    }
    EXPECT_EQ(heard[0].to, s);
    EXPECT_EQ(heard[1].to, s);
    EXPECT_EQ(streams.started, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(DialogueTest, TopicsByConditionByMessageAndHandedOn) {
    DialogueDesc d;
    d.topics = {Topic({"first"}), Topic({"second"}), Topic({"third"}, 1, kTopicHandsOn)};
    // Conditions are numbers of game variables. With only 561 set, the unconditional topic 0 and
    // topic 2 are open and topic 1 is not, so the last open one, 2, is chosen.
    d.topics[1].condition = 560;
    d.topics[2].condition = 561;
    d.flags = kDialogueTalksAtOnce;
    Instance* s = Speaker(d, 0.0f);
    EXPECT_EQ(g_dialogueManager.Query(s, kDialogueQueryNextPhrase), -1);
    SetFlag(561);
    MoveTo(100.0f);
    Frame();
    EXPECT_EQ(streams.created, std::vector<std::string>{"third"}) << "the last topic whose flag is set";
    EXPECT_EQ(g_dialogueManager.Query(s, kDialogueQueryChosenTopic), 2);
    EndStream();
    Frame(2);
    // The same query gave -1 before any topic played. After the only phrase of "third" ends it
    // gives that topic's index, 2, while the node itself holds no topic.
    EXPECT_EQ(g_dialogueManager.Query(s, kDialogueQueryNextPhrase), 2) << "handed on";
    EXPECT_EQ(g_dialogueManager.Find(s)->topic, nullptr) << "and cleared";

    // A message selects a topic; one outside the record is ignored.
    EXPECT_TRUE(g_dialogueManager.HandleMessage(s, kMsgDialogueSelectTopic, 1));
    EXPECT_EQ(g_dialogueManager.Query(s, kDialogueQueryChosenTopic), 1);
    // Valid indices are 0 to 2, so 3 is the first one past the end. The message counts as handled
    // even then, but the choice stays at 1.
    for (int32_t bad : {-1, 3, 1000})
        EXPECT_TRUE(g_dialogueManager.HandleMessage(s, kMsgDialogueSelectTopic, bad));
    EXPECT_EQ(g_dialogueManager.Query(s, kDialogueQueryChosenTopic), 1);
    EXPECT_FALSE(g_dialogueManager.HandleMessage(s, 0x1234, 0));
    EXPECT_EQ(g_dialogueManager.Query(s, 999), 0);
    EXPECT_EQ(g_dialogueManager.Query(player, kDialogueQueryChosenTopic), 0) << "not a speaker";
}

TEST_F(DialogueTest, AStreamThatCannotBeMadeIsReportedAndStops) {
    DialogueDesc d;
    d.topics = {Topic({"missing", "later"})};
    Speaker(d, 0.0f);
    MoveTo(100.0f);
    Frame();
    // The failure takes two updates: the first gets 0 from Create and leaves the state invalid,
    // the second writes the report. The capture therefore starts between them, and the phrase
    // "later" is never asked for.
    EXPECT_EQ(g_dialogueManager.Current()->state, DIALOGUE_INVALID);
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tried to play invalid phrase"), std::string::npos);
    EXPECT_TRUE(streams.created.empty());
}

TEST_F(DialogueTest, RecordsAreCheckedWhereTheyArriveAndTheNodesAreCounted) {
    DialogueDesc d;
    d.topics = {Topic({"x"})};
    // A record outside every loaded file is refused.
    static DialogueRecord loose{};
    testing::internal::CaptureStderr();
    Instance* s = new Instance();
    speakers.push_back(s);
    // A loose record is only reported and gets no node, unlike the damaged records below, which
    // end the program.
    g_dialogueManager.AddDialogue(s, &loose);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside the loaded data"), std::string::npos);
    EXPECT_EQ(g_dialogueManager.Count(), 0);

    // A phrase count past the section, and a stream name without its end.
    struct Case {
        int32_t phraseCount;
        bool cutName;
    };
    for (const Case c : {Case{1000000, false}, Case{-1, false}, Case{1, true}}) {
        // The kit writes a good section and the case damages it before loading. The word at byte
        // 20 is the offset of the topic list, whose first word is the offset of the topic; there,
        // byte 8 holds the phrase count and byte 20 the offset of the phrase list.
        ResourceSection section = AUDIOKIT_DialogueSection(d);
        const uint32_t topic = section.GetWord(section.GetWord(20));  // the first topic's offset
        // A count of -1 is stored as 0xFFFFFFFF. The last case writes 1, the count the topic
        // already has, so only its name is damaged.
        section.PutWord(topic + 8, uint32_t(c.phraseCount));
        if (c.cutName) {
            const uint32_t phrase = section.GetWord(section.GetWord(topic + 20));
            // Fills the whole name field, which starts at byte 4 of the phrase, so that no
            // terminating zero is left in it.
            for (uint32_t i = 0; i < kDialogueStreamNameBytes; ++i) section.data[phrase + 4 + i] = 'n';
        }
        const DialogueRecord* bad = LoadSection(section, folder, loader, &files);
        // The statement runs in a child process, so the fatal exit and anything done before it
        // leave this process's manager as it was.
        EXPECT_EXIT(g_dialogueManager.AddDialogue(s, bad),
                    testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "Bad data in file");
        SECTION_Unload(&files.back());
        // Taken off the list so that the destructor does not come to the unloaded file again.
        files.pop_back();
    }

    // 32 speakers fit, a 33rd is fatal; a removed one frees its node.
    const DialogueRecord* record = Load(d);
    std::vector<Instance*> many;
    for (int32_t i = 0; i < kDialogueNodes; ++i) {
        many.push_back(new Instance());
        speakers.push_back(many.back());
        g_dialogueManager.AddDialogue(many.back(), record);
    }
    EXPECT_EQ(g_dialogueManager.Count(), kDialogueNodes);
    // The 33rd registration also happens only in the child, so s has no node here until one is
    // freed below.
    EXPECT_EXIT(g_dialogueManager.AddDialogue(s, record), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Max Number Dialogues already allocated");
    // Takes one from the middle; the count returning to 32 with s on the list shows that its node
    // was used again.
    g_dialogueManager.RemoveDialogue(many[7]);
    EXPECT_EQ(g_dialogueManager.Find(many[7]), nullptr);
    g_dialogueManager.AddDialogue(s, record);
    EXPECT_EQ(g_dialogueManager.Count(), kDialogueNodes);
    EXPECT_NE(g_dialogueManager.Find(s), nullptr);
}

// A phrase that turns the head: a world-rotation controller on the
// record's segment, blended toward the player when the player stands within
// 89 degrees of the speaker's facing (heading 0 faces -y).
class DialogueHeadTest : public animtest::AnimWorldTest {
public:
    DialogueHeadTest() : loader(HOST_CreateFileDevice(folder.Path().c_str())) {
        kit.objects = {Animated("talker", 4, 3, {animtest::Still(3, 10, 10)}, {{{0}}})};
        // This is the start of AnimWorldTest, which sets up the instance used as the speaker, not
        // the recorder's Start above.
        Start();
        s_streams = &streams;
        DIALOGUE_SetStreamService(&kRecorder);
        g_dialogueManager.Reset();
        previousPlayer = g_gameTracker.playerInstance;
        g_gameTracker.playerInstance = &player;
    }
    ~DialogueHeadTest() override {
        g_dialogueManager.Reset();
        DIALOGUE_SetStreamService(nullptr);
        g_gameTracker.playerInstance = previousPlayer;
        for (SectionFile*& f : files) SECTION_Unload(&f);
    }
    TempFolder folder;
    FileLoader loader;
    std::vector<SectionFile*> files;
    Instance player{};
    Instance* previousPlayer;
    Streams streams;
};

TEST_F(DialogueHeadTest, TheHeadTurnsTowardAPlayerInFront) {
    struct Case {
        float degrees;  // the player's heading from the speaker
        uint8_t segment;
        bool controller, turned;
    };
    // Headings of 0, 60 and -88 lie within 89 degrees and start a blend. At 95 and 180 the
    // controller is still added but does not blend, and segment 7 gets no controller even with the
    // player straight ahead.
    const Case cases[] = {
        {0.0f, 2, true, true},   {60.0f, 2, true, true},    {-88.0f, 2, true, true},
        {95.0f, 2, true, false}, {180.0f, 2, true, false},  {0.0f, 7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        g_dialogueManager.Reset();
        // One instance serves all the cases, so a controller left by the case before would pass
        // the check even if this phrase added none.
        if (Section().HasController(2, ANIMCTRL_WORLD_ROTATION)) Section().RemoveController(2, ANIMCTRL_WORLD_ROTATION);
        DialogueDesc d;
        d.headSegment = c.segment;
        d.headBlendFrames = 6;
        d.topics = {Topic({"look"})};
        d.topics[0].phrases[0].flags = kPhraseTurnHead;
        g_dialogueManager.AddDialogue(instance, LoadRecord(d, folder, loader, &files));
        const float h = c.degrees * kMathPi / 180.0f;
        // With the speaker at the origin facing -y, heading 0 puts the player at (0, -100), 60
        // degrees at about (86.6, -50) and 180 degrees at (0, 100).
        player.position = Vector(100.0f * std::sin(h), -100.0f * std::cos(h), 0.0f);
        g_dialogueManager.Update();
        ASSERT_FALSE(streams.created.empty());
        EXPECT_EQ(Section().HasController(c.segment, ANIMCTRL_WORLD_ROTATION), c.controller);
        // Only one Update has run, so a blend of 6 frames is still under way when it is checked.
        EXPECT_EQ(Section().IsControllerBlending(c.segment, ANIMCTRL_WORLD_ROTATION), c.turned);
    }
}

}  // namespace

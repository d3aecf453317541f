/*
 * These tests pin down how a job queue picks jobs under a frame budget, and how pushing, removing
 * and destroying jobs changes its slots. Small jobs append a letter to a shared string, so the
 * order of runs can be compared as text such as "ab|ca". The first group drives a queue over local
 * storage. The last two tests create the global scheduler, push through its functions and destroy
 * it again, and their jobs have to be out of its queues before that.
 */
#include "ai/jobs/ai_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A job that writes its name into a shared log when it runs; it may remove a
// job when it runs, as enemy jobs do.
struct LogJob : AiJob {
    LogJob(std::string* log, char name, float cost) : AiJob(nullptr, cost), log(log), name(name) {}
    void Run() override {
        *log += name;
        // The queue is read from the target at run time, and a removed job has a null queue, so a
        // job with this set must not run again after its target has gone.
        if (removes) removes->queue->Remove(removes);
    }
    std::string* log;
    char name;
    AiJob* removes = nullptr;
};

// A queue over eight local slots, so a slot count passed in must not exceed 8. The tests declare
// it before their jobs: jobs are then destroyed first, while the queue they leave still exists.
struct Queue {
    AiJob* storage[8] = {};
    AiJobQueue queue{};
    explicit Queue(uint32_t flags = 0, int32_t slots = 8) { queue.Init(storage, slots, 3, flags); }
    std::string Frames(float budget, int frames, std::string* log) {
        std::string out;
        for (int f = 0; f < frames; ++f) {
            // Clearing per frame keeps the frames apart; afterwards the log holds only the last
            // frame's runs.
            log->clear();
            queue.Run(budget);
            out += (f ? "|" : "") + *log;
        }
        return out;
    }
};

// With budget 2 and three jobs of cost 1, frame one spends 1 on a and 1 on b and stops at c; frame
// two runs c, wraps to a and stops at b. With costs 0, 1, 1 and budget 1, a leaves the budget
// whole, b spends it, and c has the next frame to itself.
TEST(AiJobQueueTest, BudgetAndCostsDecideWhichJobsRunEachFrame) {
    struct Case {
        const char* what;
        float budget;
        std::vector<float> costs;
        const char* frames;  // runs per frame, frames separated by |
    };
    const Case cases[] = {
        {"budget 1 cycles three jobs over the frames", 1.0f, {1, 1, 1}, "a|b|c|a|b"},
        {"budget 6 runs two jobs once each: the lap ends the run", 6.0f, {1, 1}, "ab|ab|ab|ab|ab"},
        {"a job of cost 0 does not stop a budget-1 run", 1.0f, {0, 1, 1}, "ab|c|ab|c|ab"},
        {"an unlimited budget runs every job each frame", kAiBudgetUnlimited, {1, 1, 1}, "abc|abc|abc|abc|abc"},
        {"budget 3 with half-cost jobs: six runs would spend it, the lap stops first", 3.0f, {0.5f, 0.5f},
         "ab|ab|ab|ab|ab"},
        {"budget 2 over three jobs: the cursor carries on where it stopped", 2.0f, {1, 1, 1}, "ab|ca|bc|ab|ca"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue per case starts the cursor at the first job again.
        Queue q;
        std::string log;
        std::vector<std::unique_ptr<LogJob>> jobs;
        for (size_t i = 0; i < c.costs.size(); ++i) {
            jobs.push_back(std::make_unique<LogJob>(&log, char('a' + i), c.costs[i]));
            ASSERT_TRUE(q.queue.Push(jobs.back().get()));
        }
        EXPECT_EQ(q.Frames(c.budget, 5, &log), c.frames);
    }
}

TEST(AiJobQueueTest, AKeepCursorQueueStaysOnAJobUntilItAdvances) {
    Queue q(kAiQueueKeepCursor), plain;
    std::string log;
    LogJob a(&log, 'a', 1), b(&log, 'b', 1);
    a.advance = false;
    q.queue.Push(&a);
    q.queue.Push(&b);
    // Budget 3 would pay for more, but a job that holds the cursor ends the frame after its single
    // run.
    EXPECT_EQ(q.Frames(3.0f, 2, &log), "a|a");
    a.advance = true;
    EXPECT_EQ(q.Frames(3.0f, 2, &log), "ab|ab");
    // Without the flag the same job would move on.
    a.advance = false;
    // The push also takes a out of q, since a job sits in one queue at a time.
    plain.queue.Push(&a);
    plain.queue.Push(&b);
    EXPECT_EQ(plain.Frames(1.0f, 2, &log), "a|b");
}

TEST(AiJobQueueTest, RepushingMovesAJobToTheEndAndLeavesAHole) {
    Queue q, other;
    std::string log;
    LogJob a(&log, 'a', 1), b(&log, 'b', 1), c(&log, 'c', 1);
    q.queue.Push(&a);
    q.queue.Push(&b);
    q.queue.Push(&c);
    ASSERT_TRUE(q.queue.Push(&a));
    // Slots 0 to 2 were taken, so a goes to slot 3 and end becomes 4 although only three jobs are
    // live.
    EXPECT_EQ(q.queue.end, 4);
    EXPECT_EQ(q.queue.slots[0], nullptr);
    EXPECT_TRUE(q.queue.flags & kAiQueueDirty);
    EXPECT_EQ(a.index, 3);
    EXPECT_EQ(q.Frames(kAiBudgetUnlimited, 1, &log), "bca");
    // Compaction rewrote the indices.
    EXPECT_EQ(q.queue.end, 3);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(a.index, 2);
    EXPECT_FALSE(q.queue.flags & kAiQueueDirty);

    // Pushed into a second queue, it leaves the first.
    ASSERT_TRUE(other.queue.Push(&b));
    EXPECT_EQ(b.queue, &other.queue);
    // Compaction had put b in slot 0, so that is where its hole appears.
    EXPECT_EQ(q.queue.slots[0], nullptr);
    EXPECT_EQ(q.Frames(kAiBudgetUnlimited, 1, &log), "ca");
}

TEST(AiJobQueueTest, RemovingTheJobUnderTheCursorResumesAtTheNextSurvivor) {
    struct Case {
        const char* what;
        char removed;
        const char* frames;
    };
    // After one budget-1 frame the cursor stands on b.
    const Case cases[] = {
        {"the job under the cursor", 'b', "c|a|c"},
        {"the last job while the cursor is on it: wraps to the first", 'c', "a|b|a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Queue q;
        std::string log;
        LogJob a(&log, 'a', 1), b(&log, 'b', 1), cc(&log, 'c', 1);
        LogJob* jobs[] = {&a, &b, &cc};
        for (LogJob* j : jobs) q.queue.Push(j);
        q.Frames(1.0f, 1, &log);
        // The second frame runs b, which is what moves the cursor on.
        if (c.removed == 'c') q.Frames(1.0f, 1, &log);  // the cursor now on c
        LogJob* removed = jobs[c.removed - 'a'];
        EXPECT_EQ(q.queue.Remove(removed), removed);
        EXPECT_EQ(removed->queue, nullptr);
        EXPECT_EQ(q.Frames(1.0f, 3, &log), c.frames);
    }
}

TEST(AiJobQueueTest, AJobMayRemoveAJobOfItsOwnQueueWhileItRuns) {
    Queue q;
    std::string log;
    LogJob a(&log, 'a', 1), b(&log, 'b', 1), c(&log, 'c', 1);
    a.removes = &b;
    q.queue.Push(&a);
    q.queue.Push(&b);
    q.queue.Push(&c);
    // The queue is being walked when b goes, and b must already be skipped in that same frame.
    EXPECT_EQ(q.Frames(kAiBudgetUnlimited, 1, &log), "ac");
    // b's queue is null by now, so a second removal through it would dereference null.
    a.removes = nullptr;
    EXPECT_EQ(q.Frames(kAiBudgetUnlimited, 1, &log), "ac");
    EXPECT_EQ(q.queue.end, 2);
}

// Removal goes by the queue the job records as its own; asked of a different queue, it must
// neither unlink the job nor mark either queue dirty.
TEST(AiJobQueueTest, RemoveOfAJobInAnotherQueueChangesNothing) {
    Queue q, other;
    std::string log;
    LogJob a(&log, 'a', 1);
    other.queue.Push(&a);
    q.queue.Remove(&a);
    EXPECT_EQ(a.queue, &other.queue);
    EXPECT_FALSE(q.queue.flags & kAiQueueDirty);
    EXPECT_FALSE(other.queue.flags & kAiQueueDirty);
}

TEST(AiJobQueueTest, ADestroyedJobLeavesItsQueue) {
    Queue q;
    std::string log;
    LogJob a(&log, 'a', 1);
    {
        LogJob b(&log, 'b', 1);
        q.queue.Push(&b);
        q.queue.Push(&a);
    }
    // b's destructor emptied its slot; otherwise this run would call a job that no longer exists.
    EXPECT_EQ(q.Frames(kAiBudgetUnlimited, 1, &log), "a");
}

TEST(AiJobSchedulerTest, AFullQueueRefusesWarnsOnceAndLeavesTheJobWhereItWas) {
    AI_CreateScheduler();
    std::string log;
    std::vector<std::unique_ptr<LogJob>> jobs;
    AiJobQueue& two = g_aiScheduler->queues[2];
    for (int i = 0; i < 1536; ++i) {
        jobs.push_back(std::make_unique<LogJob>(&log, 'x', 1));
        ASSERT_TRUE(AI_PushJob(nullptr, jobs.back().get(), 2)) << i;
    }
    LogJob elsewhere(&log, 'e', 1);
    ASSERT_TRUE(AI_PushJob(nullptr, &elsewhere, 1));
    // An emptied slot still counts until the queue runs.
    AI_RemoveJob(jobs[0].get());
    testing::internal::CaptureStderr();
    // One job was removed, yet end is still 1536, so both pushes fail. Only the first prints the
    // warning, and the job keeps its place in queue 1.
    EXPECT_FALSE(AI_PushJob(nullptr, &elsewhere, 2));
    EXPECT_FALSE(AI_PushJob(nullptr, &elsewhere, 2));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "WARNING: AI job queue 2 is full (1536 jobs)\n");
    EXPECT_EQ(elsewhere.queue, &g_aiScheduler->queues[1]);
    EXPECT_EQ(two.end, 1536);
    // After compaction there is room again.
    two.Run(1.0f);
    EXPECT_TRUE(AI_PushJob(nullptr, &elsewhere, 2));
    jobs.clear();
    // This job outlives the scheduler within the test, so it is taken out first; its destructor
    // then has no queue to reach into.
    AI_RemoveJob(&elsewhere);
    AI_DestroyScheduler();
}

// Each push function takes a number local to its group: post-instance 0 becomes queue 8 and
// post-physics 1 becomes queue 10. The log follows the order of the three run calls, showing that
// each runs its own group alone.
TEST(AiJobSchedulerTest, QueuesAreNumberedByTheirPlaceInTheFrame) {
    AI_CreateScheduler();
    std::string log;
    LogJob pre(&log, 'p', 1), post(&log, 'i', 0), physics(&log, 'f', 1);
    ASSERT_TRUE(AI_PushJob(nullptr, &pre, 7));
    ASSERT_TRUE(AI_PushPostInstanceJob(nullptr, &post, 0));
    ASSERT_TRUE(AI_PushPostPhysicsJob(nullptr, &physics, 1));
    EXPECT_EQ(pre.queue, &g_aiScheduler->queues[7]);
    EXPECT_EQ(post.queue, &g_aiScheduler->queues[8]);
    EXPECT_EQ(physics.queue, &g_aiScheduler->queues[10]);
    AI_RunPostPhysicsQueues();
    AI_RunPreInstanceQueues();
    AI_RunPostInstanceQueueJobs();
    EXPECT_EQ(log, "fpi");
    AI_RemoveJob(&pre);
    AI_RemoveJob(&post);
    AI_RemoveJob(&physics);
    AI_DestroyScheduler();
}

}  // namespace

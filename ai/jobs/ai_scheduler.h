#pragma once
#include <cstdint>

struct Instance;
struct AiJobQueue;

// A piece of AI work embedded in the module it serves. The scheduler runs it
// from a queue; while queued, its index names its slot there.
class AiJob {
public:
    AiJob(Instance* owner, float cost) : cost(cost), owner(owner) {}
    // Leaves its queue: a destroyed job is never run again.
    virtual ~AiJob();
    AiJob(const AiJob&) = delete;
    AiJob& operator=(const AiJob&) = delete;
    virtual void Run() = 0;

    bool Queued() const { return queue != nullptr; }

    int32_t index = 0;
    AiJobQueue* queue = nullptr;
    // In a keep-cursor queue the cursor moves past this job only when set.
    bool advance = true;
    float cost;
    Instance* owner;
};

constexpr uint32_t kAiQueueDirty = 0x1;
constexpr uint32_t kAiQueueKeepCursor = 0x2;

// A ring of job slots run round-robin from where the last run stopped. A
// removed job leaves an empty slot; the slots are compacted at the next run,
// so jobs may push and remove jobs of the queue they run in.
struct AiJobQueue {
    uint32_t flags;
    int32_t cursor;
    int32_t end;  // one past the last used slot
    int32_t capacity;
    AiJob** slots;
    int32_t number;  // for the full-queue warning
    bool warned;

    void Init(AiJob** storage, int32_t slotCount, int32_t queueNumber, uint32_t queueFlags);
    // False, with nothing changed, when every slot up to the capacity is
    // used (emptied ones count until compaction). A job queued elsewhere
    // (or here) leaves its old slot first.
    bool Push(AiJob* job);
    // Only when the job is in this queue.
    AiJob* Remove(AiJob* job);
    // Runs jobs from the cursor until the budget is spent or every job had
    // its turn.
    void Run(float budget);
};

constexpr int32_t kAiQueueCount = 13;
// An unlimited budget.
constexpr float kAiBudgetUnlimited = 1e15f;
// Slots per queue: 128 for each job one enemy may put in it.
constexpr int32_t kAiQueueCapacity[kAiQueueCount] = {256, 128, 1536, 128, 128, 128, 128, 512, 128, 128, 128, 128, 128};
constexpr int32_t kAiQueueSlotTotal = 256 + 128 + 1536 + 128 * 4 + 512 + 128 * 5;

struct AiJobScheduler {
    AiJobQueue queues[kAiQueueCount];
    float budgets[kAiQueueCount];
    AiJob* storage[kAiQueueSlotTotal];

    AiJobScheduler();
};

// The one scheduler, null before AI_CreateScheduler.
extern AiJobScheduler* g_aiScheduler;
// Allocates the scheduler and publishes it; the AI cannot run without one,
// so a failed allocation ends the program.
AiJobScheduler* AI_CreateScheduler();
// Frees it (tests and shutdown); every queued job must have left it.
void AI_DestroyScheduler();

// Push into queue n (0-7), 8 + n, 9 + n; the owner is not used.
bool AI_PushJob(Instance* owner, AiJob* job, int32_t n);
bool AI_PushPostInstanceJob(Instance* owner, AiJob* job, int32_t n);
bool AI_PushPostPhysicsJob(Instance* owner, AiJob* job, int32_t n);
// Removes a queued job from whatever queue holds it.
void AI_RemoveJob(AiJob* job);

void AI_RunPreInstanceQueues();
void AI_RunPostInstanceQueueJobs();
void AI_RunPostPhysicsQueues();

// The removal routines of an enemy's jobs, widest last; each job leaves its
// queue only if it is in one.
void ENEMY_RemoveCoreJobs(Instance* instance);
void ENEMY_RemoveMovementJobs(Instance* instance);
void ENEMY_RemoveSensingJobs(Instance* instance);
void ENEMY_RemoveThinkingJobs(Instance* instance);
void ENEMY_RemoveAllJobs(Instance* instance);

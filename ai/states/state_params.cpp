/*
 * Builds the function and size tables that are indexed by a state block's kind. Two macro lists
 * pair each kind number with its type, one for the blocks of running states and one for requests,
 * and templates turn each pair into init, clear, relocate or copy functions. These set the block's
 * kind and size tag and reach type-specific work through the ZeroFields and MoveFields overloads.
 * Copying a request initialises the block first, then takes the requester's data if its kind
 * agrees. The functions at the end fill request records for callers.
 */
#include "ai/states/state_params.h"

#include <cstring>

#include "ai/behaviour/state_requests.h"
#include "ai/enemy/enemy_record.h"

namespace sb = stateblock;

namespace {

// Takes the array by reference, so the length follows the field's declaration, and a plain pointer
// does not compile.
template <size_t N>
void Zero(uint8_t (&bytes)[N]) {
    std::memset(bytes, 0, N);
}

// What each kind's init (or copy) zeroes, and the vectors its relocate
// moves; kinds not named here do neither.
template <class T>
void ZeroFields(T*) {}
// The fallback for kinds that hold no world positions. A kind that gains one needs its own
// overload, or the position stays behind when the block is relocated.
template <class T>
void MoveFields(T*, const Vector&) {}

// These plain overloads win over the empty templates above. They must stand before Init and
// Relocate: one written after them would not be found, and its kind would silently use the empty
// version.
void ZeroFields(sb::Launch* d) { Zero(d->cleared); }
void ZeroFields(sb::Idle* d) { Zero(d->cleared); }
void ZeroFields(sb::Wait* d) { Zero(d->cleared); }
void ZeroFields(sb::Attack* d) {
    // Only the clocks and the target slot are reset; targetPoint and the other fields keep what
    // the storage held.
    d->aimLimit = d->window = d->closing = d->companionEnd = d->turnUntil = d->strikeRestart = AiClock{0, 0};
    d->targetSlot = TargetRef{nullptr, 0};
    d->strikeTimer = AiClock{0, 0};
}
void MoveFields(sb::Attack* d, const Vector& o) { d->targetPoint.Add(o); }
void ZeroFields(sb::MoveChoice* d) { d->clearedChoice = 0; }
void MoveFields(sb::MoveChoice* d, const Vector& o) {
    d->from.Add(o);
    d->to.Add(o);
}
void ZeroFields(sb::Move* d) {
    Zero(d->cleared);
    d->flags = 0;
    d->gaitClock = AiClock{};
    d->deadline = AiClock{};
}
void MoveFields(sb::Move* d, const Vector& o) {
    // Shifts the whole array, so every element has to hold a position, used or not.
    for (Vector& v : d->points) v.Add(o);
}
void ZeroFields(sb::HitReaction* d) { Zero(d->cleared); }
void ZeroFields(sb::Paired* d) { Zero(d->clearedPartner); }
void ZeroFields(sb::Flinch* d) { Zero(d->cleared); }
void ZeroFields(sb::AimLine* d) {
    Zero(d->cleared);
    d->clearedWord = 0;
    Zero(d->clearedMarks);
}
void MoveFields(sb::AimLine* d, const Vector& o) { d->aimPoint.Add(o); }
void ZeroFields(sb::Wander* d) { Zero(d->cleared); }
void ZeroFields(sb::Search* d) { Zero(d->cleared); }
void ZeroFields(sb::Step* d) { Zero(d->cleared); }
void MoveFields(sb::Step* d, const Vector& o) { d->stepPoint.Add(o); }
void ZeroFields(sb::Signal* d) { Zero(d->cleared); }
void ZeroFields(sb::UseObject* d) { Zero(d->clearedTarget); }
// Has a point to move but nothing to zero, so its init falls back to the empty template.
void MoveFields(sb::RandomTurn* d, const Vector& o) { d->point.Add(o); }
void ZeroFields(sb::Carry* d) { Zero(d->clearedCarried); }
void ZeroFields(sb::PlayAnim* d) { Zero(d->cleared); }
void ZeroFields(sb::IdleVariant* d) { Zero(d->cleared); }
void ZeroFields(sb::Align* d) {
    Zero(d->clearedPartner);
    Zero(d->clearedMarks);
}
void MoveFields(sb::Align* d, const Vector& o) { d->alignPoint.Add(o); }
void ZeroFields(sb::Watch* d) { Zero(d->clearedTarget); }
void ZeroFields(sb::AwaitPartner* d) { Zero(d->clearedPartner); }
void ZeroFields(sb::Type9Action* d) { d->cleared = sb::Type9Action::Marks{}; }

// Requests.
void ZeroFields(TargetRequest* d) { d->target = TargetRef{nullptr, 0}; }
void MoveFields(TargetRequest* d, const Vector& o) { d->point.Add(o); }
void MoveFields(sb::PathMove* d, const Vector& o) {
    d->from.Add(o);
    d->to.Add(o);
}
void MoveFields(MoveChoiceRequest* d, const Vector& o) {
    d->from.Add(o);
    d->to.Add(o);
}
void MoveFields(sb::TwoPoints* d, const Vector& o) {
    d->a.Add(o);
    d->b.Add(o);
}
// The use request (kind 23) carries its target as the attack request does.
void ZeroFields(ActionRequest* d) { d->target = TargetRef{nullptr, 0}; }
void MoveFields(ActionRequest* d, const Vector& o) { d->point.Add(o); }
void ZeroFields(AlignRequest* d) {
    static_assert(sizeof(TargetQuery) <= sizeof d->query && alignof(TargetQuery) <= 16);
    // The query is held as raw bytes and set up in place by its own init function; the assertion
    // above makes sure that it fits and that its alignment is met.
    AI_InitTargetQuery(reinterpret_cast<TargetQuery*>(d->query));
}


// sizeof gives at least 1 even for an empty struct, so such a kind is reported as 0 bytes and its
// storage is never touched.
template <class T>
constexpr int32_t SizeOf() {
    return std::is_empty_v<T> ? 0 : int32_t(sizeof(T));
}

// Views the storage as the kind's type without looking at the tag; the caller has to know that the
// kind is right. Plain data is required because Copy uses memcpy and Clear drops a block without
// running a destructor.
template <class T>
T* DataOf(StateParamBlock* b) {
    static_assert(sizeof(T) <= kStateBlockStorage && alignof(T) <= 16, "a kind must fit the block");
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain data");
    return reinterpret_cast<T*>(b->Data());
}

// Sets the tag and the fields that ZeroFields names, not the whole storage. The remaining bytes
// are left from the previous use, so they must be written before they are read.
template <class T, int32_t K>
void Init(StateParamBlock* b) {
    b->kind = K;
    b->size = SizeOf<T>();
    if constexpr (!std::is_empty_v<T>) ZeroFields(DataOf<T>(b));
}

// Acts only when the block still carries this kind: the entry for 4 leaves a block tagged 6 alone.
// The entry for 0 does nothing. The data bytes stay; only the tag goes.
template <int32_t K>
void Clear(StateParamBlock* b) {
    if (K != 0 && b->kind == K) b->kind = b->size = 0;
}

// Unlike Clear, this does not compare the tag, so the table entry has to be picked by the block's
// own kind. The offset is added to the stored positions, so a second call moves them again.
template <class T>
void Relocate(StateParamBlock* b, const Vector& offset) {
    if constexpr (!std::is_empty_v<T>) MoveFields(DataOf<T>(b), offset);
}

// The requester's record is taken only when its pair names this kind: a
// record of another kind may be shorter than this one.
template <class T, int32_t K>
void Copy(StateParamBlock* b, const StateParams* params) {
    // Runs even without usable parameters, so the block always ends up with kind K. If entry 11 is
    // given parameters of kind 9, the block is tagged 11 and nothing is copied. When the kinds
    // agree, the copy overwrites everything ZeroFields set, as it covers the whole type.
    Init<T, K>(b);
    if constexpr (!std::is_empty_v<T>)
        if (params && params->data && params->kind == K) std::memcpy(b->Data(), params->data, sizeof(T));
}

template <int N>
using B = sb::Bytes<N>;

// One list per table family, in kind order.
#define CURRENT_KINDS(X)                                                                                        \
    X(sb::None, 0) X(sb::Launch, 1) X(sb::Idle, 2) X(sb::Wait, 3) X(sb::Attack, 4) X(sb::MoveChoice, 5)         \
    X(sb::Move, 6) X(sb::HitReaction, 7) X(sb::Paired, 8) X(sb::Paired, 9) X(sb::Flinch, 10) X(sb::AimLine, 11) \
    X(sb::Wander, 12) X(sb::Search, 13) X(sb::Step, 14) X(sb::Signal, 15) X(sb::UseObject, 16)                  \
    X(sb::RandomTurn, 17) X(sb::Grab, 18) X(sb::Carry, 19) X(sb::PlayAnim, 20) X(sb::IdleVariant, 21)           \
    X(sb::Align, 22) X(sb::Watch, 23) X(sb::AwaitPartner, 24) X(sb::Airborne, 25) X(sb::StandTurn, 26)          \
    X(sb::Type9Action, 27) X(sb::Spare, 28)

// The place in the list is the table index, so each number must equal its position. The count
// check further down notices a missing entry but not two that are swapped. One type may serve
// several kinds, as PairedRequest does for 28 and 29.
#define REQUEST_KINDS(X)                                                                                       \
    X(sb::None, 0) X(WaitRequest, 1) X(PlayAnimRequest, 2) X(TurnRequest, 3) X(LaunchRequest, 4) X(B<16>, 5)   \
    X(B<1>, 6) X(B<1>, 7) X(HitReactionRequest, 8) X(FlinchRequest, 9) X(TargetRequest, 10) X(DieDirectionalRequest, 11)               \
    X(sb::PathMove, 12) X(MoveChoiceRequest, 13) X(AimLineRequest, 14) X(WanderRequest, 15) X(AlertRequest, 16)         \
    X(StaggerRequest, 17) X(SignalRequest, 18) X(sb::TwoPoints, 19) X(B<32>, 20) X(B<4>, 21) X(AimHoldRequest, 22)       \
    X(ActionRequest, 23) X(GrabRequest, 24) X(CarryRequest, 25) X(AlignRequest, 26) X(WatchRequest, 27) X(PairedRequest, 28)                 \
    X(PairedRequest, 29) X(B<1>, 30) X(Type9ActionRequest, 31) X(B<4>, 32)

#define INIT_ENTRY(T, K) &Init<T, K>,
#define CLEAR_ENTRY(T, K) &Clear<K>,
// Takes no kind number, so kinds that share a type share one relocate function.
#define RELOCATE_ENTRY(T, K) &Relocate<T>,
#define COPY_ENTRY(T, K) &Copy<T, K>,
#define SIZE_ENTRY(T, K) SizeOf<T>(),
// Each entry adds one, so the list after a leading 0 expands to 0 +1 +1 and so on, a constant the
// assertions can compare.
#define COUNT_ENTRY(T, K) +1

// Kinds 0 to 28 make 29 entries here, and request kinds 0 to 32 make 33 below. A table with too
// few entries would otherwise compile and end in null functions.
static_assert(0 CURRENT_KINDS(COUNT_ENTRY) == kCurrentKindCount);
static_assert(0 REQUEST_KINDS(COUNT_ENTRY) == kRequestKindCount);

constexpr int32_t kCurrentSizes[] = {CURRENT_KINDS(SIZE_ENTRY)};
constexpr int32_t kRequestSizes[] = {REQUEST_KINDS(SIZE_ENTRY)};

// Where the moved vectors sit is part of each kind's layout.
static_assert(offsetof(sb::Attack, targetPoint) == 48 && sizeof(sb::Attack) == 192);
static_assert(offsetof(sb::Move, points) == 48 && sizeof(sb::Move) == 272);
// A field inserted or resized ahead of these breaks the build here instead of shifting data that
// is read by offset.
static_assert(offsetof(sb::Move, goalUnit) == 112 && offsetof(sb::Move, moveData) == 116);
static_assert(offsetof(sb::Move, target) == 128 && offsetof(sb::Move, flags) == 144);
static_assert(offsetof(sb::Move, gaitClock) == 248 && offsetof(sb::Move, timeLimit) == 264);
static_assert(offsetof(sb::Move, moveType) == 244);
static_assert(offsetof(sb::AimLine, aimPoint) == 80 && sizeof(sb::AimLine) == 160);
static_assert(offsetof(sb::Step, stepPoint) == 64 && sizeof(sb::Step) == 96);
static_assert(offsetof(sb::Align, alignPoint) == 32 && sizeof(sb::Align) == 112);
static_assert(sizeof(sb::MoveChoice) == 112 && sizeof(sb::Launch) == 96);

}  // namespace

// The tables do no range check of their own: a kind below 0 or at the count reads outside them, so
// callers must check it first.
const StateBlockInitFn StateBlockInitTable[kCurrentKindCount] = {CURRENT_KINDS(INIT_ENTRY)};
const StateBlockClearFn StateBlockClearTable[kCurrentKindCount] = {CURRENT_KINDS(CLEAR_ENTRY)};
const StateBlockRelocateFn StateBlockRelocateTable[kCurrentKindCount] = {CURRENT_KINDS(RELOCATE_ENTRY)};
// Current and request kinds are numbered separately: 11 is AimLine in the tables above but
// DieDirectionalRequest here. A kind has to be used with the tables of its own family.
const RequestBlockCopyFn RequestBlockCopyTable[kRequestKindCount] = {REQUEST_KINDS(COPY_ENTRY)};
// Request kinds 1 to 28 clear as the current kinds of the same number do:
// only the tag is looked at.
const StateBlockClearFn RequestBlockClearTable[kRequestKindCount] = {REQUEST_KINDS(CLEAR_ENTRY)};
const StateBlockRelocateFn RequestBlockRelocateTable[kRequestKindCount] = {REQUEST_KINDS(RELOCATE_ENTRY)};

// Returns -1 for a kind out of range, which differs from 0, the valid size of a kind without data.
int32_t STATE_CurrentKindSize(int32_t kind) {
    return kind >= 0 && kind < kCurrentKindCount ? kCurrentSizes[kind] : -1;
}

int32_t STATE_RequestKindSize(int32_t kind) {
    return kind >= 0 && kind < kRequestKindCount ? kRequestSizes[kind] : -1;
}

// The first field is always 0; callers that need another value there must set it after this call.
void ENEMY_InitMoveRequestWithValue(MoveRequest* r, TurnAnimationSet data, const Vector& position, int32_t value) {
    *r = MoveRequest{0, data, position, value};
}

void ENEMY_InitPositionRecord(FlinchRequest* r, const Vector& position, const void* data) {
    *r = FlinchRequest{position, data};
}

void ENEMY_InitPositionValueRecord(MoveAsideRequest* r, const Vector& position, int32_t value) {
    *r = MoveAsideRequest{position, value};
}

void ENEMY_InitTwoPointRecord(stateblock::TwoPoints* r, const Vector& a, const Vector& b) {
    *r = stateblock::TwoPoints{a, b};
}

// The record is reset before the arguments are stored, so a field that has no argument here starts
// from its default instead of keeping an earlier request's value.
void ENEMY_InitPathMoveRequest(PathMoveRequest* r, const Vector& from, const Vector& to, int32_t fromUnit,
                               int32_t goalUnit, const MoveData* moveData, float lookDistance, float giveUpSeconds,
                               int16_t moveType, int16_t timeLimit, const InstanceRef& target,
                               const InstanceRef& face, const InstanceRef& goalObject, int16_t previousRow,
                               uint8_t noFlinch, uint8_t flag3, uint8_t useStopAnimation, uint8_t tellTactical) {
    *r = PathMoveRequest{};
    r->from = from;
    r->to = to;
    r->fromUnit = fromUnit;
    r->goalUnit = goalUnit;
    // Keeps the address of the move data, not a copy, so the data must outlive the request and
    // whatever is copied from it.
    r->moveData.SetRaw(PTR32_Address(moveData));
    r->lookDistance = lookDistance;
    r->giveUpSeconds = giveUpSeconds;
    r->moveType = moveType;
    r->timeLimit = timeLimit;
    r->target = target;
    r->face = face;
    r->goalObject = goalObject;
    r->previousRow = previousRow;
    r->noFlinch = noFlinch;
    r->flag3 = flag3;
    r->useStopAnimation = useStopAnimation;
    r->tellTactical = tellTactical;
}

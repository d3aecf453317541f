// The loader's reading protocol on a device of the test's own: which reads it
// issues and what the receivers are offered.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/files/file_loader.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "tests/tools/test_files.h"

namespace {

// Drives the loader by hand over files in memory and checks what it does. A test adds files to the
// device, starts requests and pumps; the loader then issues a read, polls it and offers the bytes
// to the receiver, whose return value says how much it consumed and so where the next offer
// starts. The device records the reads and the receiver the offers, and a log shared by both gives
// their order across requests. Switches on the device hold or refuse reads, which lets a test act
// while one is in flight.
struct ReadRecord {
    std::string name;
    uint32_t offset;
    uint32_t length;
    uint8_t* destination;
};

// Files held in memory. Reads complete at the next poll unless held, and
// every read is checked for the sector rule.
class FakeDevice final : public FileDevice {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    // In the order issued; a refused read is not entered.
    std::vector<ReadRecord> reads;
    std::vector<std::string>* log = nullptr;
    bool holdReads = false;
    bool refuseReads = false;
    int opens = 0;
    int closes = 0;

    // A handle is the place of its name in m_handleNames plus one, so the first is 1 and 0 stays
    // free to mean failure. Closing does not remove the name, and a file opened twice gets two
    // handles. An empty file opens like any other.
    FileDeviceHandle Open(const char* name) override {
        if (!files.count(name)) return 0;
        ++opens;
        m_handleNames.push_back(name);
        return FileDeviceHandle(m_handleNames.size());
    }
    void Close(FileDeviceHandle handle) override {
        EXPECT_FALSE(m_inFlight && m_read.handle == handle) << "closed under a read";
        ++closes;
    }
    // Only notes the read; the bytes are copied by GetResult. The checks are the rules the loader
    // must keep: one read at a time, whole sectors, and a destination on a 4-byte boundary. The
    // offset is recorded but not checked.
    bool Read(FileDeviceHandle handle, uint32_t offset, uint32_t length, void* destination) override {
        EXPECT_FALSE(m_inFlight) << "two reads in flight";
        EXPECT_EQ(length % kFileSectorSize, 0u) << "read of " << length << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(destination) % 4, 0u) << "unaligned destination";
        // Comes before the read is noted, so a refused read leaves nothing in flight.
        if (refuseReads) return false;
        const std::string& name = m_handleNames.at(handle - 1);
        reads.push_back({name, offset, length, static_cast<uint8_t*>(destination)});
        if (log) log->push_back("read " + name + " " + std::to_string(offset));
        m_read = {handle, offset, length, static_cast<uint8_t*>(destination)};
        m_inFlight = true;
        return true;
    }
    // While reads are held the answer is pending and the read stays in flight. Otherwise the copy
    // is made here and the read ends, so a loader that used its buffer before this poll would see
    // old bytes. Polling without a read, or with another handle, fails the test.
    FileReadStatus GetResult(FileDeviceHandle handle, uint32_t* transferred) override {
        EXPECT_TRUE(m_inFlight && handle == m_read.handle);
        if (holdReads) return FILEREAD_PENDING;
        const std::vector<uint8_t>& bytes = files.at(m_handleNames.at(handle - 1));
        // A read may reach past the end, since lengths are whole sectors: 10240 bytes from 0 in a
        // 10000-byte file transfer 10000. The comparison guards the unsigned subtraction, which
        // would wrap for an offset behind the end.
        const uint32_t available = m_read.offset < bytes.size() ? uint32_t(bytes.size()) - m_read.offset : 0;
        *transferred = std::min(available, m_read.length);
        memcpy(m_read.destination, bytes.data() + m_read.offset, *transferred);
        m_inFlight = false;
        return FILEREAD_COMPLETE;
    }
    uint32_t SizeByName(const char* name) override {
        auto it = files.find(name);
        return it == files.end() ? 0 : uint32_t(it->second.size());
    }
    bool SizeOfHandle(FileDeviceHandle handle, uint32_t* size) override {
        *size = uint32_t(files.at(m_handleNames.at(handle - 1)).size());
        return true;
    }

private:
    struct InFlight {
        FileDeviceHandle handle;
        uint32_t offset;
        uint32_t length;
        uint8_t* destination;
    };
    std::vector<std::string> m_handleNames;
    InFlight m_read{};
    bool m_inFlight = false;
};

// One call of Receive as the receiver saw it. Position counts from the start of the request, not
// of the file: a request that starts at 4096 is expected to fill received from index 0.
struct Offer {
    uint32_t position;
    uint32_t length;
    std::vector<uint8_t> head;  // the first bytes offered
};

// Keeps what it is offered and consumes what its policy says (everything by
// default); rebuilds the file from the bytes it consumed.
class RecordingReceiver final : public FileReceiver {
public:
    // Gets the offer and its index from 0 and returns how many bytes to consume: fewer than
    // offered leaves the rest for the next offer, more skips ahead.
    std::function<uint32_t(const Offer&, uint32_t index)> policy;
    std::vector<Offer> offers;
    // Indexed by position; bytes skipped over stay 0.
    std::vector<uint8_t> received;
    std::vector<std::string>* log = nullptr;
    std::string label;
    int begins = 0;
    int dones = 0;
    int cancels = 0;

    // Copies at most what was offered, yet returns the policy's number untouched. With 524288
    // bytes offered at 0 and 300000 more consumed, 524288 are kept and 824288 returned. Bytes left
    // over are written when they are offered again at their position.
    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        offers.push_back({position, length, std::vector<uint8_t>(bytes, bytes + std::min<uint32_t>(length, 16))});
        const uint32_t taken = policy ? policy(offers.back(), uint32_t(offers.size() - 1)) : length;
        const uint32_t kept = std::min(taken, length);
        if (received.size() < position + kept) received.resize(position + kept);
        if (kept) memcpy(received.data() + position, bytes, kept);
        return taken;
    }
    void Begin(FileRequest*, uint32_t) override { ++begins; }
    void Cancelled(FileRequest*) override { ++cancels; }
    void Done(FileRequest*) override {
        ++dones;
        if (log) log->push_back("done " + label);
    }
};

class FileLoaderTest : public testing::Test {
protected:
    FileLoaderTest() { Reset(); }
    ~FileLoaderTest() override { delete loader; }

    // A fresh loader over a fresh device, for each case of a table.
    void Reset() {
        // Anything set on the old device, its files, log or switches, no longer applies after
        // this, so a table test sets up each case only after the call.
        delete loader;
        device = new FakeDevice;
        loader = new FileLoader(device);
    }

    void AddFile(const std::string& name, uint32_t size, uint32_t seed) { device->files[name] = TestBytes(size, seed); }
    const std::vector<uint8_t>& Bytes(const std::string& name) { return device->files.at(name); }
    std::vector<uint8_t> Slice(const std::string& name, uint32_t from, uint32_t count) {
        const std::vector<uint8_t>& bytes = Bytes(name);
        return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
    }
    // Pumps until the loader is idle; a bounded number of times.
    void PumpUntilIdle() {
        // The limit turns a request that never ends, for example under a held read, into a failed
        // test instead of a hang.
        for (int i = 0; i < 10000 && loader->Busy(); ++i) loader->Pump();
        // A failed ASSERT leaves only this function; the test that called it runs on.
        ASSERT_FALSE(loader->Busy());
    }

    FakeDevice* device = nullptr;
    FileLoader* loader = nullptr;
};

TEST_F(FileLoaderTest, ReadsWholeSectorsAndDeliversExactlyTheRequestedBytes) {
    struct Read {
        uint32_t offset, length;
    };
    struct Case {
        uint32_t fileSize, size, startOffset;  // size 0: the whole file
        std::vector<Read> reads;
    };
    // Lengths round up to 2048-byte sectors and stop at 524288. The 1200000-byte file leaves
    // 151424 bytes after two full reads, just under 74 sectors, hence 151552; 600000 bytes from
    // 6144 leave 75712 after the first read, hence 37 sectors or 75776.
    const Case cases[] = {
        {10000, 4, 0, {{0, 2048}}},
        {10000, 0, 0, {{0, 10240}}},
        {10000, 100, 4096, {{4096, 2048}}},
        {2048, 0, 0, {{0, 2048}}},
        {1200000, 0, 0, {{0, 524288}, {524288, 524288}, {1048576, 151552}}},
        {1200000, 600000, 6144, {{6144, 524288}, {530432, 75776}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, size " << c.size << " at " << c.startOffset);
        Reset();
        AddFile("data.bin", c.fileSize, 7);
        RecordingReceiver receiver;
        FileRequest* request = loader->OpenRequest(&receiver, "data.bin", c.startOffset);
        if (c.size) request->SetSize(c.size);
        request->Start(kFilePriorityNormal);
        PumpUntilIdle();
        const uint32_t expected = c.size ? c.size : c.fileSize - c.startOffset;
        EXPECT_EQ(receiver.received, Slice("data.bin", c.startOffset, expected));
        ASSERT_EQ(device->reads.size(), c.reads.size());
        for (size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(device->reads[i].offset, c.reads[i].offset) << "read " << i;
            EXPECT_EQ(device->reads[i].length, c.reads[i].length) << "read " << i;
        }
        EXPECT_EQ(request->GetState(), FILEREQ_DELIVERED);
        EXPECT_EQ(receiver.begins, 1);
        EXPECT_EQ(receiver.dones, 1);
        // The loader opened the file for this request, so it has to close it too, unlike for a
        // request made from a handle.
        EXPECT_EQ(device->opens, device->closes);
        request->Release();
    }
}

TEST_F(FileLoaderTest, UnconsumedBytesAreOfferedAgainJoinedToLaterOnes) {
    struct Case {
        const char* what;
        uint32_t fileSize;
        int32_t priority;
        // Bytes the receiver leaves of each offer (all are taken at the end).
        std::function<uint32_t(const Offer&, uint32_t)> leave;
    };
    // With 701 bytes left of a first offer of 524288, the next one starts at 523587, the left
    // bytes in front of the newly read ones.
    const Case cases[] = {
        {"takes nothing three times", 1200000, kFilePriorityNormal,
         [](const Offer& o, uint32_t index) { return index < 3 ? o.length : 0u; }},
        {"leaves 100 bytes of every offer", 1200000, kFilePriorityNormal,
         [](const Offer& o, uint32_t) { return o.length > 100 ? 100u : 0u; }},
        // The next read still lands on a 4-byte boundary.
        {"leaves 701 bytes of every offer", 1200000, kFilePriorityNormal,
         [](const Offer& o, uint32_t) { return o.length > 701 ? 701u : 0u; }},
        {"leaves 1024 bytes of every offer", 1200000, kFilePriorityUrgent,
         [](const Offer& o, uint32_t) { return o.length > 1024 ? 1024u : 0u; }},
        // More than the slack behind a half: later reads shrink to fit it.
        {"leaves half of every offer", 1600000, kFilePriorityNormal,
         [](const Offer& o, uint32_t) { return o.length > 4096 ? o.length / 2 : 0u; }},
        {"leaves half of every urgent offer", 1600000, kFilePriorityUrgent,
         [](const Offer& o, uint32_t) { return o.length > 4096 ? o.length / 2 : 0u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        AddFile("data.bin", c.fileSize, 11);
        RecordingReceiver receiver;
        // The offer that reaches the end of the file is taken whole, as no later read could follow
        // to join the rest. For the others, what leave returns is what stays behind.
        receiver.policy = [&](const Offer& o, uint32_t index) {
            const uint32_t left = o.position + o.length == c.fileSize ? 0 : c.leave(o, index);
            return o.length - left;
        };
        FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
        request->Start(c.priority);
        PumpUntilIdle();
        EXPECT_EQ(receiver.received, Bytes("data.bin"));
        // Every offer starts where the consumed bytes end, with the file's bytes.
        uint32_t consumedEnd = 0;
        for (size_t i = 0; i < receiver.offers.size(); ++i) {
            const Offer& o = receiver.offers[i];
            ASSERT_EQ(o.position, consumedEnd) << "offer " << i;
            EXPECT_EQ(o.head, Slice("data.bin", o.position, uint32_t(o.head.size()))) << "offer " << i;
            // The rule is asked a second time to work out what was consumed, so leave must depend
            // on nothing but the offer and its index.
            const uint32_t left = o.position + o.length == c.fileSize ? 0 : c.leave(o, uint32_t(i));
            consumedEnd = o.position + o.length - left;
        }
        // Reads stay inside the half the first one began: a request's first
        // read lands at the start of its half.
        const uint8_t* half = device->reads.front().destination;
        for (const ReadRecord& r : device->reads) {
            EXPECT_GE(r.destination, half);
            EXPECT_LE(r.destination + r.length, half + FileLoader::kHalfSize) << "read at " << r.offset;
        }
        request->Release();
    }
}

TEST_F(FileLoaderTest, ReceiverThatConsumesMoreSkipsAheadAndSeeksPastTheThreshold) {
    struct Case {
        uint32_t extra;              // consumed beyond the first offer
        uint32_t secondReadOffset;   // the sector at or below the target when seeking
        uint32_t secondOfferStart;
    };
    // The target is 524288 plus extra. Up to 262144 extra, reading goes on at 524288 and the
    // skipped bytes are just not offered; one more and the loader seeks, to 786432 for target
    // 786433, the start of that sector.
    const Case cases[] = {
        {300000, 823296, 824288},  // target 824288 lies 992 bytes into sector 402
        {262145, 786432, 786433},
        {262144, 524288, 786432},  // up to the threshold the bytes are read through
        {100000, 524288, 624288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Reset();
        AddFile("data.bin", 2000000, 3);
        RecordingReceiver receiver;
        receiver.policy = [&](const Offer& o, uint32_t index) { return index == 0 ? o.length + c.extra : o.length; };
        FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
        request->Start(kFilePriorityNormal);
        PumpUntilIdle();
        ASSERT_GE(device->reads.size(), 2u);
        EXPECT_EQ(device->reads[1].offset, c.secondReadOffset);
        ASSERT_GE(receiver.offers.size(), 2u);
        EXPECT_EQ(receiver.offers[1].position, c.secondOfferStart);
        EXPECT_EQ(receiver.offers[1].head, Slice("data.bin", c.secondOfferStart, 16));
        const Offer& last = receiver.offers.back();
        EXPECT_EQ(last.position + last.length, 2000000u);
        EXPECT_EQ(receiver.dones, 1);
        request->Release();
    }
}

TEST_F(FileLoaderTest, SkippingPastTheEndFinishesTheRequest) {
    AddFile("data.bin", 600000, 5);
    RecordingReceiver receiver;
    // 524288 bytes are offered first, so the target is 5524288, far behind the 600000 bytes of the
    // file. No second read goes out, and the request counts as delivered, not cancelled.
    receiver.policy = [](const Offer& o, uint32_t) { return o.length + 5000000; };
    FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
    request->Start(kFilePriorityNormal);
    PumpUntilIdle();
    EXPECT_EQ(device->reads.size(), 1u);
    EXPECT_EQ(receiver.dones, 1);
    EXPECT_EQ(request->GetState(), FILEREQ_DELIVERED);
    request->Release();
}

TEST_F(FileLoaderTest, UrgentRequestPreemptsAndTheSuspendedOneKeepsItsPendingBytes) {
    std::vector<std::string> log;
    device->log = &log;
    AddFile("long.bin", 2000000, 1);
    AddFile("urgent.bin", 5000, 2);
    AddFile("later.bin", 3000, 4);
    RecordingReceiver longReceiver, urgentReceiver, laterReceiver;
    longReceiver.label = "long";
    urgentReceiver.label = "urgent";
    laterReceiver.label = "later";
    for (RecordingReceiver* r : {&longReceiver, &urgentReceiver, &laterReceiver}) r->log = &log;
    // The long request leaves bytes behind, so some are pending when it yields.
    longReceiver.policy = [](const Offer& o, uint32_t) {
        // The first offer leaves 523588 to 524287 unconsumed. The log expects the next read at
        // 524288, so these bytes must survive the urgent request in memory and not be read again.
        return o.position + o.length < 2000000 ? o.length - 700 : o.length;
    };

    FileRequest* longRequest = loader->OpenRequest(&longReceiver, "long.bin", 0);
    longRequest->Start(kFilePriorityNormal);
    // Held so that the first read is still in flight when the two other requests start.
    device->holdReads = true;
    loader->Pump();  // the first read of the long file is in flight
    FileRequest* later = loader->OpenRequest(&laterReceiver, "later.bin", 0);
    later->Start(kFilePriorityNormal);
    FileRequest* urgent = loader->OpenRequest(&urgentReceiver, "urgent.bin", 0);
    urgent->Start(kFilePriorityUrgent);
    // An urgent request does not break into a read in flight; the long one yields only once this
    // read has ended.
    loader->Pump();
    EXPECT_EQ(longRequest->GetState(), FILEREQ_READING);
    device->holdReads = false;
    PumpUntilIdle();

    const std::vector<std::string> start(log.begin(), log.begin() + std::min<size_t>(log.size(), 4));
    const std::vector<std::string> expected = {"read long.bin 0", "read urgent.bin 0", "done urgent",
                                               "read long.bin 524288"};
    EXPECT_EQ(start, expected);
    // Started before the urgent request, yet served last: it waits behind the suspended one of its
    // own priority.
    EXPECT_EQ(log.back(), "done later");
    EXPECT_EQ(longReceiver.received, Bytes("long.bin"));
    EXPECT_EQ(urgentReceiver.received, Bytes("urgent.bin"));
    EXPECT_EQ(laterReceiver.received, Bytes("later.bin"));
    for (FileRequest* r : {longRequest, later, urgent}) {
        EXPECT_EQ(r->GetState(), FILEREQ_DELIVERED);
        r->Release();
    }
}

TEST_F(FileLoaderTest, UrgentRequestsAreServedInTheOrderStarted) {
    std::vector<std::string> log;
    AddFile("a.bin", 100, 1);
    AddFile("b.bin", 100, 2);
    AddFile("c.bin", 100, 3);
    AddFile("d.bin", 100, 4);
    RecordingReceiver receivers[4];
    const char* names[] = {"a.bin", "b.bin", "c.bin", "d.bin"};
    // The queue while they start: a, then a b, then a c b, then a d c b. At the first step a moves
    // behind the urgent ones, giving d c a b, so the urgent request started last is served first.
    const int32_t priorities[] = {kFilePriorityNormal, kFilePriorityNormal, kFilePriorityUrgent, kFilePriorityUrgent};
    FileRequest* requests[4];
    for (int i = 0; i < 4; ++i) {
        receivers[i].label = names[i];
        receivers[i].log = &log;
        requests[i] = loader->OpenRequest(&receivers[i], names[i], 0);
    }
    for (int i = 0; i < 4; ++i) requests[i]->Start(priorities[i]);
    PumpUntilIdle();
    // Each urgent request goes directly behind the head, and the head yields
    // to them before its first read, going back in behind them.
    const std::vector<std::string> expected = {"done d.bin", "done c.bin", "done a.bin", "done b.bin"};
    EXPECT_EQ(log, expected);
    for (FileRequest* r : requests) r->Release();
}

TEST_F(FileLoaderTest, CancelFinishesAtTheNextStepOrAtOnce) {
    enum When { QUEUED, READING, DELIVERED };
    struct Case {
        const char* what;
        When when;
        int begins, cancels, dones, reads;
    };
    // A queued request is cancelled without Begin or a read. One that is reading has had its Begin
    // and its single read. A delivered one has had Done and all three reads of its 1200000 bytes,
    // and gets no Cancelled afterwards.
    const Case cases[] = {
        {"queued", QUEUED, 0, 1, 0, 0},
        {"reading", READING, 1, 1, 0, 1},
        {"delivered", DELIVERED, 1, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        AddFile("data.bin", 1200000, 9);
        RecordingReceiver receiver;
        FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
        request->Start(kFilePriorityNormal);
        if (c.when == READING) {
            // The pump issues the read and the hold keeps it in flight for Cancel; the hold is
            // then lifted, or the pumping below would never see the read end.
            device->holdReads = true;
            loader->Pump();
            device->holdReads = false;
        } else if (c.when == DELIVERED) {
            PumpUntilIdle();
        }
        request->Cancel();
        // Cancelling unfinished work leaves the state as it was until a later pump, by which the
        // receiver has been told. With nothing left to do, the state changes at once.
        EXPECT_EQ(request->GetState(), c.when == DELIVERED ? FILEREQ_CANCELLED : c.when == READING ? FILEREQ_READING
                                                                                                   : FILEREQ_QUEUED);
        PumpUntilIdle();
        EXPECT_EQ(request->GetState(), FILEREQ_CANCELLED);
        EXPECT_EQ(receiver.begins, c.begins);
        EXPECT_EQ(receiver.cancels, c.cancels);
        EXPECT_EQ(receiver.dones, c.dones);
        EXPECT_EQ(device->reads.size(), size_t(c.reads));
        EXPECT_EQ(device->opens, device->closes);
        request->Release();
    }
}

TEST_F(FileLoaderTest, RequestRecordsReturnAfterTheLastRelease) {
    AddFile("data.bin", 10, 1);
    // Far more requests than records over time; the caller lets go first.
    for (int i = 0; i < 3 * kFileRequestCount; ++i) {
        RecordingReceiver receiver;
        FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
        request->Start(kFilePriorityNormal);
        // The loader keeps its own hold on a started request, so this does not end it: it stays
        // queued and still delivers.
        request->Release();
        EXPECT_EQ(request->GetState(), FILEREQ_QUEUED);
        PumpUntilIdle();
        EXPECT_EQ(request->GetState(), FILEREQ_FREE);
        ASSERT_EQ(receiver.received, Bytes("data.bin"));
    }
}

TEST_F(FileLoaderTest, ExistsAndSizeTreatAnEmptyFileAsMissing) {
    AddFile("data.bin", 10000, 1);
    AddFile("empty.bin", 0, 1);
    struct Case {
        const char* name;
        bool exists;
        uint32_t size;
    };
    const Case cases[] = {{"data.bin", true, 10000}, {"empty.bin", false, 0}, {"missing.bin", false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(loader->Exists(c.name), c.exists) << c.name;
        EXPECT_EQ(loader->Size(c.name), c.size) << c.name;
    }
    EXPECT_EQ(loader->GetLanguageMask(), 0u);
    EXPECT_FALSE(loader->Busy());
    loader->WaitAll();  // nothing started: returns at once
    // Exists and Size work from sizes alone; neither reads any content.
    EXPECT_TRUE(device->reads.empty());
}

TEST_F(FileLoaderTest, HandleRequestsShareTheHandleAndLeaveItOpen) {
    AddFile("data.bin", 9000, 6);
    FileHandle* handle = loader->OpenHandle("data.bin");
    EXPECT_EQ(handle->Size(), 9000u);
    for (uint32_t offset : {0u, 2048u, 5000u}) {
        RecordingReceiver receiver;
        // No file has this name; the open handle decides what is read.
        FileRequest* request = handle->OpenRequest(&receiver, "ignored", offset);
        // The size starts as that of the whole file, not reduced by the offset: 9000 even at 5000,
        // where 4000 bytes are left.
        EXPECT_EQ(static_cast<FileLoaderRequest*>(request)->GetSize(), 9000u);  // the file's size
        request->SetSize(1000);
        request->Start(kFilePriorityNormal);
        PumpUntilIdle();
        EXPECT_EQ(receiver.received, Slice("data.bin", offset, 1000));
        request->Release();
    }
    EXPECT_EQ(device->opens, 1);
    EXPECT_EQ(device->closes, 0);
    delete handle;
    EXPECT_EQ(device->closes, 1);
}

TEST_F(FileLoaderTest, ReadWholeFileReturnsTheBytesWithAZeroBehind) {
    AddFile("text.txt", 3000, 8);
    AddFile("empty.txt", 0, 8);
    char* text = FILE_ReadWholeFile("text.txt", nullptr, loader);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(memcmp(text, Bytes("text.txt").data(), 3000), 0);
    // The zero sits behind the 3000 file bytes, so the buffer is at least 3001 bytes long.
    EXPECT_EQ(text[3000], 0);
    MEM_GetAllocator()->Free(text);
    EXPECT_EQ(FILE_ReadWholeFile("empty.txt", nullptr, loader), nullptr);
    EXPECT_EQ(FILE_ReadWholeFile("missing.txt", nullptr, loader), nullptr);
}

using FileLoaderDeathTest = FileLoaderTest;

TEST_F(FileLoaderDeathTest, FaultsEndWithTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(FileLoader*, FakeDevice*)> run;
        // A regular expression searched for in what the child process wrote to stderr, which is
        // why the brackets in one of them are escaped.
        const char* message;
    };
    const std::string longName(kFileNameSize, 'n');
    const Case cases[] = {
        {"257th request",
         [](FileLoader* loader, FakeDevice*) {
             RecordingReceiver receiver;
             // The count runs to 256 inclusive: 256 requests use up the records and the 257th
             // fails.
             for (int i = 0; i <= kFileRequestCount; ++i) loader->OpenRequest(&receiver, "data.bin", 0);
         },
         "Too many file requests: all 256 are in use, opening data.bin"},
        {"name too long for a request",
         [&](FileLoader* loader, FakeDevice*) {
             RecordingReceiver receiver;
             loader->OpenRequest(&receiver, longName.c_str(), 0);
         },
         "File name too long \\(128 characters, at most 127\\): nnnn"},
        {"name too long for a handle", [&](FileLoader* loader, FakeDevice*) { loader->OpenHandle(longName.c_str()); },
         "File name too long"},
        {"missing file",
         [](FileLoader* loader, FakeDevice*) {
             RecordingReceiver receiver;
             // The fake device supplies no error text of its own, hence the words "no reason
             // given" in the message.
             loader->OpenRequest(&receiver, "missing.bin", 0)->Start(kFilePriorityNormal);
             loader->WaitAll();
         },
         "Failed to open missing.bin\nmissing.bin: no reason given\n"},
        {"missing handle", [](FileLoader* loader, FakeDevice*) { loader->OpenHandle("missing.bin"); }, "Failed to open missing.bin"},
        {"refused read",
         [](FileLoader* loader, FakeDevice* device) {
             device->refuseReads = true;
             RecordingReceiver receiver;
             loader->OpenRequest(&receiver, "data.bin", 0)->Start(kFilePriorityNormal);
             loader->WaitAll();
         },
         "Disc error\ndata.bin: no reason given\n"},
        {"size beyond the end of the file",
         [](FileLoader* loader, FakeDevice*) {
             RecordingReceiver receiver;
             FileRequest* request = loader->OpenRequest(&receiver, "data.bin", 0);
             // Rounded up to sectors, 20000 bytes make 20480, but the device can transfer only the
             // 3000 that the file has.
             request->SetSize(20000);
             request->Start(kFilePriorityNormal);
             loader->WaitAll();
         },
         "Disc error\ndata.bin: the file ends before the bytes asked for\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process. The parent's loader and device stay untouched, so
        // the cases need no Reset between them and the file is added inside the statement.
        EXPECT_EXIT(
            {
                AddFile("data.bin", 3000, 1);
                c.run(loader, device);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), c.message);
    }
}

}  // namespace

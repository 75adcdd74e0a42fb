// Decoding of archive entries ahead of the writer: worker threads read an entry's raw data,
// undo the password scheme, inflate it and check its checksum, handing the plain data over in
// chunks. Each worker takes the next entry nobody decodes yet (two small ones at once, whose
// decryption it interleaves); the writer takes the entries in archive order. The memory
// waiting for the writer is bounded, except for the entry the writer waits for, which may
// always go on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace archive::detail {

struct Chunk {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

// One item of a worker's queue: a chunk of plain data of the entry at `position`, or (end set)
// the entry's outcome.
struct DecodedItem {
    std::size_t position = 0;
    Chunk chunk;
    bool end = false;
    bool ok = false;
    std::string error;  // why the entry could not be decoded
    std::size_t charge = 0;  // memory counted against the bounds while it waits
};

// One file to decode: its archive index and the high byte of its DOS time (what the password
// header's check byte holds when the entry has a data descriptor).
struct DecodeTask {
    std::uint64_t index = 0;
    std::uint8_t timeCheck = 0;
    std::uint64_t compressedSize = 0;  // as the directory gives it: only a hint for pairing
};

class EntryStream;

class EntryDecoders {
public:
    // tasks: the files to decode, in the order the writer takes them.
    EntryDecoders(std::string hostArchive, std::string password, std::vector<DecodeTask> tasks, int threads);
    ~EntryDecoders();
    EntryDecoders(const EntryDecoders&) = delete;
    EntryDecoders& operator=(const EntryDecoders&) = delete;

    // The next item of the entry at `position` (blocks until there is one).
    DecodedItem Next(std::size_t position);
    // Gives a chunk's memory back for reuse.
    void Recycle(std::size_t position, Chunk chunk);
    // Drops the entry at `position`: the worker stops decoding it; its items are discarded.
    void Drop(std::size_t position);

    static constexpr std::size_t kChunkSize = 256 * 1024;

private:
    struct Slot {
        std::deque<DecodedItem> items;
        std::size_t bytes = 0;
        bool drop = false;
    };
    friend class EntryStream;
    void Run();
    void DecodeOne(std::uint8_t* input, void* archive, std::size_t position);
    void DecodePair(std::uint8_t* input, std::uint8_t* second, void* archive, std::size_t position);
    bool Push(DecodedItem item);
    Chunk TakeChunk();

    std::string hostArchive_;
    std::string password_;
    std::vector<DecodeTask> entries_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::size_t, Slot> slots_;  // entries claimed by a worker or dropped, not yet consumed
    std::size_t nextToClaim_ = 0;
    std::size_t consuming_ = 0;          // the entry the writer is at
    std::size_t queued_ = 0;             // plain bytes waiting
    std::vector<Chunk> spare_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace archive::detail

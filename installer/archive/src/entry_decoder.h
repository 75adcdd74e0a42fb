// Decoding of archive entries ahead of the writer: worker threads read an entry's raw data,
// undo the password scheme, inflate it and check its checksum, handing the plain data over in
// chunks through a bounded queue per worker. The writer takes the entries in archive order;
// worker w decodes the entries at positions w, w + n, w + 2n ... of the file list.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
};

// One file to decode: its archive index and the high byte of its DOS time (what the password
// header's check byte holds when the entry has a data descriptor).
struct DecodeTask {
    std::uint64_t index = 0;
    std::uint8_t timeCheck = 0;
};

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
    struct Worker;
    void Run(Worker& worker, std::size_t first);
    void DecodeEntry(Worker& worker, void* archive, std::size_t position);
    bool Push(Worker& worker, DecodedItem item);
    Chunk TakeChunk(Worker& worker);

    std::string hostArchive_;
    std::string password_;
    std::vector<DecodeTask> entries_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace archive::detail

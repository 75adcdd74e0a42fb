// Deflate of file chunks on worker threads. A file is cut into chunks; every chunk but a file's
// first is primed with the 32 KiB of plain data before it, every chunk but a file's last ends
// on a byte boundary (sync flush), so the chunks of one file joined in order form one deflate
// stream, as if compressed in one go.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "zip_crypto.h"

namespace archive::detail {

struct DeflateJob {
    std::uint64_t sequence = 0;
    std::unique_ptr<std::uint8_t[]> input;
    std::size_t inputSize = 0;
    std::vector<std::uint8_t> dictionary;  // plain data before this chunk (at most 32 KiB)
    bool last = false;                     // the file's last chunk: ends the stream
    // Set for an entry of one chunk in a password-protected archive: the keys, past the entry's
    // password header, that encrypt the output on the worker.
    std::optional<ZipCryptoKeys> keys;
    // Results.
    std::unique_ptr<std::uint8_t[]> output;
    std::size_t outputSize = 0;
    std::uint32_t crc = 0;                 // of the plain chunk
    bool failed = false;
};

class DeflatePool {
public:
    DeflatePool(int level, int threads);
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    void Submit(std::unique_ptr<DeflateJob> job);
    // Blocks until the job with this sequence number is done and hands it back.
    std::unique_ptr<DeflateJob> Take(std::uint64_t sequence);

private:
    void Run();

    int level_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<DeflateJob>> pending_;
    std::map<std::uint64_t, std::unique_ptr<DeflateJob>> done_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace archive::detail

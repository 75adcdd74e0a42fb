#include "deflate_pool.h"

#include <zlib-ng.h>

#include <algorithm>

namespace archive::detail {

namespace {

// A chunk whose first part (a quarter, 8 to 64 KiB) deflates to 99 % or more of its size is
// taken as incompressible (media, archives, encrypted table spaces): the rest of it goes into
// stored blocks at once, which is what level 6 would end up emitting for it anyway, at a
// fraction of the cost.
constexpr std::size_t kProbeMin = 8 * 1024;
constexpr std::size_t kProbeMax = 64 * 1024;
constexpr double kIncompressible = 0.99;

// Feeds the stream's remaining input with the given flush, growing the output as needed.
bool Feed(zng_stream& zs, DeflateJob& job, std::size_t& capacity, int flush) {
    for (;;) {
        if (zs.avail_out == 0) {
            std::size_t used = capacity;
            capacity = capacity * 2 + 1024;
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            std::copy(job.output.get(), job.output.get() + used, bigger.get());
            job.output = std::move(bigger);
            zs.next_out = job.output.get() + used;
            zs.avail_out = static_cast<std::uint32_t>(capacity - used);
        }
        int r = zng_deflate(&zs, flush);
        if (r == Z_STREAM_END) return true;
        if (r != Z_OK && r != Z_BUF_ERROR) return false;
        if (zs.avail_in == 0 && zs.avail_out != 0 && flush != Z_FINISH) return true;
        if (r == Z_BUF_ERROR && zs.avail_out != 0) return false;
    }
}

void Compress(zng_stream& zs, DeflateJob& job, int level) {
    job.crc = zng_crc32_z(zng_crc32(0, nullptr, 0), job.input.get(), job.inputSize);
    job.failed = true;
    // A previous chunk may have lowered the level; no data has gone in yet, so this flushes nothing.
    if (zng_deflateReset(&zs) != Z_OK || zng_deflateParams(&zs, level, Z_DEFAULT_STRATEGY) != Z_OK) return;
    if (!job.dictionary.empty() &&
        zng_deflateSetDictionary(&zs, job.dictionary.data(), static_cast<std::uint32_t>(job.dictionary.size())) != Z_OK)
        return;
    std::size_t capacity = zng_deflateBound(&zs, job.inputSize) + 256;
    job.output = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    zs.next_in = job.input.get();
    zs.next_out = job.output.get();
    zs.avail_out = static_cast<std::uint32_t>(capacity);
    std::size_t rest = job.inputSize;
    if (level > 0 && job.inputSize >= 4 * kProbeMin) {
        std::size_t probe = std::clamp(job.inputSize / 4, kProbeMin, kProbeMax);
        zs.avail_in = static_cast<std::uint32_t>(probe);
        if (!Feed(zs, job, capacity, Z_SYNC_FLUSH)) return;
        rest -= probe;
        if (static_cast<double>(zs.total_out) >= static_cast<double>(probe) * kIncompressible &&
            zng_deflateParams(&zs, 0, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
    }
    zs.avail_in = static_cast<std::uint32_t>(rest);
    if (!Feed(zs, job, capacity, job.last ? Z_FINISH : Z_SYNC_FLUSH)) return;
    job.failed = false;
    job.outputSize = capacity - zs.avail_out;
    job.input.reset();
    job.dictionary.clear();
    job.dictionary.shrink_to_fit();
}

}  // namespace

DeflatePool::DeflatePool(int level, int threads) : level_(level) {
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { Run(); });
}

DeflatePool::~DeflatePool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void DeflatePool::Submit(std::unique_ptr<DeflateJob> job) {
    {
        std::lock_guard<std::mutex> lock(m_);
        pending_.push_back(std::move(job));
    }
    cv_.notify_all();
}

std::unique_ptr<DeflateJob> DeflatePool::Take(std::uint64_t sequence) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return done_.count(sequence) != 0; });
    auto it = done_.find(sequence);
    std::unique_ptr<DeflateJob> job = std::move(it->second);
    done_.erase(it);
    return job;
}

void DeflatePool::Run() {
    zng_stream zs{};
    bool ready = zng_deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    for (;;) {
        std::unique_ptr<DeflateJob> job;
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return stop_ || !pending_.empty(); });
            if (stop_) break;
            job = std::move(pending_.front());
            pending_.pop_front();
        }
        if (ready) {
            Compress(zs, *job, level_);
            if (!job->failed && job->keys) job->keys->Encrypt(job->output.get(), job->outputSize);
        } else {
            job->failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            done_[job->sequence] = std::move(job);
        }
        cv_.notify_all();
    }
    if (ready) zng_deflateEnd(&zs);
}

}  // namespace archive::detail

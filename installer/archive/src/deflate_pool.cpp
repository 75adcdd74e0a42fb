#include "deflate_pool.h"

#include <zlib.h>

namespace archive::detail {

namespace {

void Compress(z_stream& zs, DeflateJob& job) {
    job.crc = static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), job.input.get(), job.inputSize));
    if (deflateReset(&zs) != Z_OK) {
        job.failed = true;
        return;
    }
    if (!job.dictionary.empty() &&
        deflateSetDictionary(&zs, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) != Z_OK) {
        job.failed = true;
        return;
    }
    std::size_t capacity = deflateBound(&zs, job.inputSize) + 64;
    job.output = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    zs.next_in = job.input.get();
    zs.avail_in = static_cast<uInt>(job.inputSize);
    zs.next_out = job.output.get();
    zs.avail_out = static_cast<uInt>(capacity);
    int r = deflate(&zs, job.last ? Z_FINISH : Z_SYNC_FLUSH);
    bool complete = job.last ? r == Z_STREAM_END : (r == Z_OK && zs.avail_in == 0 && zs.avail_out > 0);
    job.failed = !complete;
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
    z_stream zs{};
    bool ready = deflateInit2(&zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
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
            Compress(zs, *job);
        } else {
            job->failed = true;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            done_[job->sequence] = std::move(job);
        }
        cv_.notify_all();
    }
    if (ready) deflateEnd(&zs);
}

}  // namespace archive::detail

// Whole-job percentage by bytes, reported only when it grows; 100 only when the job is done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace archive::detail {

class PercentCounter {
public:
    PercentCounter(const std::function<void(int)>& handler, std::uint64_t total) : handler_(handler), total_(total) {}
    void Add(std::uint64_t bytes) {
        done_ += bytes;
        if (!handler_ || total_ == 0) return;
        int percent = static_cast<int>(std::min<std::uint64_t>(done_ * 100 / total_, 99));
        if (percent > last_) {
            last_ = percent;
            handler_(percent);
        }
    }
    void Finish() {
        if (handler_) handler_(100);
    }

private:
    const std::function<void(int)>& handler_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    int last_ = 0;
};

}  // namespace archive::detail

#include "entry_decoder.h"

#include <zip.h>
#include <zlib-ng.h>

#include <climits>

#include "host_files.h"
#include "zip_crypto.h"

namespace archive::detail {

namespace {

constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;   // chunk memory waiting for the writer
constexpr std::size_t kCurrentLimit = 4 * 1024 * 1024; // of the entry the writer waits for
constexpr std::size_t kLookAhead = 256;                 // entries a worker may run ahead
}  // namespace

EntryDecoders::EntryDecoders(std::string hostArchive, std::string password, std::vector<DecodeTask> tasks,
                             int threads)
    : hostArchive_(std::move(hostArchive)), password_(std::move(password)), entries_(std::move(tasks)) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), entries_.size());
    for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { Run(); });
}

EntryDecoders::~EntryDecoders() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

DecodedItem EntryDecoders::Next(std::size_t position) {
    std::unique_lock<std::mutex> lock(m_);
    if (consuming_ != position) {
        consuming_ = position;
        cv_.notify_all();  // its worker may go on beyond the bound, and others may claim further
    }
    cv_.wait(lock, [&] {
        auto it = slots_.find(position);
        return it != slots_.end() && !it->second.items.empty();
    });
    auto it = slots_.find(position);
    DecodedItem item = std::move(it->second.items.front());
    it->second.items.pop_front();
    queued_ -= item.charge;
    it->second.bytes -= item.charge;
    if (item.end) slots_.erase(it);
    cv_.notify_all();
    return item;
}

void EntryDecoders::Recycle(std::size_t /*position*/, Chunk chunk) {
    if (!chunk.data) return;
    std::lock_guard<std::mutex> lock(m_);
    chunk.size = 0;
    if (spare_.size() < kQueueLimit / kChunkSize + 8) spare_.push_back(std::move(chunk));
}

void EntryDecoders::Drop(std::size_t position) {
    {
        std::lock_guard<std::mutex> lock(m_);
        Slot& slot = slots_[position];
        slot.drop = true;
        for (DecodedItem& item : slot.items) {
            queued_ -= item.charge;
            item.charge = 0;
            item.chunk.size = 0;
        }
        slot.bytes = 0;
    }
    cv_.notify_all();
    for (;;) {
        DecodedItem item = Next(position);
        bool end = item.end;
        Recycle(position, std::move(item.chunk));
        if (end) return;
    }
}

Chunk EntryDecoders::TakeChunk() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!spare_.empty()) {
            Chunk c = std::move(spare_.back());
            spare_.pop_back();
            return c;
        }
    }
    Chunk c;
    c.data = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkSize);
    return c;
}

bool EntryDecoders::Push(DecodedItem item) {
    std::unique_lock<std::mutex> lock(m_);
    Slot& slot = slots_[item.position];
    cv_.wait(lock, [&] {
        return stop_ || item.end || slot.drop || queued_ < kQueueLimit ||
               (item.position == consuming_ && slot.bytes < kCurrentLimit);
    });
    if (stop_) return false;
    if (!item.end && slot.drop) {
        item.chunk.size = 0;
        spare_.push_back(std::move(item.chunk));
        return false;
    }
    // A chunk holds its whole memory however little of it an entry fills: the bounds count that
    // memory, so that many small entries ahead of the writer cannot hold many chunks.
    item.charge = item.chunk.data ? kChunkSize : 0;
    queued_ += item.charge;
    slot.bytes += item.charge;
    slot.items.push_back(std::move(item));
    cv_.notify_all();
    return true;
}

// One entry on its way through a worker: its raw data read from the archive, decrypted by the
// worker (so that it can interleave two entries), then checked, inflated and handed to the
// writer in chunks. Every way out pushes the entry's outcome once.
class EntryStream {
public:
    EntryStream(EntryDecoders& owner, zip_t* za, std::size_t position)
        : owner_(owner), za_(za), position_(position), timeCheck_(owner.entries_[position].timeCheck) {}
    ~EntryStream() {
        if (deflated_) zng_inflateEnd(&zs_);
        if (file_) zip_fclose(file_);
        if (out_.data) owner_.Recycle(position_, std::move(out_));
    }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    bool done() const { return done_; }
    // Null when the entry is stored without a password.
    ZipCryptoKeys* keys() { return encrypted_ ? &keys_ : nullptr; }

    // False when the entry cannot be decoded (its outcome is pushed).
    bool Open() {
        zip_uint64_t index = owner_.entries_[position_].index;
        zip_stat_init(&st_);
        if (zip_stat_index(za_, index, 0, &st_) != 0) return Fail(zip_strerror(za_));
        if (st_.comp_method != ZIP_CM_STORE && st_.comp_method != ZIP_CM_DEFLATE)
            return Fail("unsupported compression method " + std::to_string(st_.comp_method));
        encrypted_ = st_.encryption_method != ZIP_EM_NONE;
        if (encrypted_ && st_.encryption_method != ZIP_EM_TRAD_PKWARE)
            return Fail("unsupported encryption method " + std::to_string(st_.encryption_method));
        if (encrypted_ && owner_.password_.empty()) return Fail("a password is needed");
        file_ = zip_fopen_index(za_, index, ZIP_FL_ENCRYPTED);
        if (file_ == nullptr) return Fail(zip_strerror(za_));
        keys_ = ZipCryptoKeys(owner_.password_);
        headerHave_ = encrypted_ ? 0 : kCryptHeaderSize;
        if (st_.comp_method == ZIP_CM_DEFLATE) {
            if (zng_inflateInit2(&zs_, -MAX_WBITS) != Z_OK) return Fail("out of memory");
            deflated_ = true;
        }
        out_ = owner_.TakeChunk();
        crc_ = zng_crc32(0, nullptr, 0);
        return true;
    }

    // Reads raw bytes until the buffer is full or the entry's data ends: the count (0 at the
    // end), or -1 when reading failed (the outcome is pushed).
    std::int64_t Read(std::uint8_t* buffer, std::size_t capacity) {
        std::size_t have = 0;
        while (have < capacity && !atEnd_) {
            zip_int64_t got = zip_fread(file_, buffer + have, capacity - have);
            if (got < 0) {
                // The library checks the checksum of a stored entry against the raw bytes even
                // when asked for them still encrypted, and so fails once all of them have been
                // read. The real checksum is checked at the end.
                bool spuriousCrc = zip_error_code_zip(zip_file_get_error(file_)) == ZIP_ER_CRC &&
                                   (st_.valid & ZIP_STAT_COMP_SIZE) && rawRead_ == st_.comp_size;
                if (spuriousCrc) {
                    atEnd_ = true;
                    break;
                }
                Fail(std::string("cannot read the entry: ") + zip_file_strerror(file_));
                return -1;
            }
            if (got == 0) atEnd_ = true;
            rawRead_ += static_cast<std::uint64_t>(got);
            have += static_cast<std::size_t>(got);
        }
        return static_cast<std::int64_t>(have);
    }

    // Takes decrypted raw bytes: false when the entry failed or was passed over (the outcome is
    // pushed).
    bool Consume(std::uint8_t* p, std::size_t len) {
        if (headerHave_ < kCryptHeaderSize) {
            std::size_t take = std::min(len, kCryptHeaderSize - headerHave_);
            std::copy(p, p + take, header_ + headerHave_);
            headerHave_ += take;
            p += take;
            len -= take;
            if (headerHave_ == kCryptHeaderSize) {
                std::uint8_t check = header_[kCryptHeaderSize - 1];
                if (check != static_cast<std::uint8_t>(st_.crc >> 24) && check != timeCheck_)
                    return Fail("wrong password");
            }
        }
        if (len == 0 || streamEnd_) return true;
        if (!deflated_) {
            while (len > 0) {
                if (out_.size == EntryDecoders::kChunkSize && !Flush()) return false;
                std::size_t n = std::min(len, EntryDecoders::kChunkSize - out_.size);
                std::copy(p, p + n, out_.data.get() + out_.size);
                if (!Account(out_.data.get() + out_.size, n)) return Fail("damaged entry: more data than its size");
                out_.size += n;
                p += n;
                len -= n;
            }
            return true;
        }
        zs_.next_in = p;
        zs_.avail_in = static_cast<std::uint32_t>(len);
        for (;;) {
            if (out_.size == EntryDecoders::kChunkSize && !Flush()) return false;
            zs_.next_out = out_.data.get() + out_.size;
            zs_.avail_out = static_cast<std::uint32_t>(EntryDecoders::kChunkSize - out_.size);
            int r = zng_inflate(&zs_, Z_NO_FLUSH);
            std::size_t produced = EntryDecoders::kChunkSize - out_.size - zs_.avail_out;
            if (!Account(out_.data.get() + out_.size, produced)) return Fail("damaged entry: more data than its size");
            out_.size += produced;
            if (r == Z_STREAM_END) {
                streamEnd_ = true;
                return true;
            }
            if (r == Z_OK || r == Z_BUF_ERROR) {
                if (zs_.avail_in == 0 && zs_.avail_out != 0) return true;
                if (r == Z_BUF_ERROR && zs_.avail_out != 0) return true;
                continue;
            }
            return Fail(std::string("damaged data: ") + (zs_.msg ? zs_.msg : "inflate failed"));
        }
    }

    // Reads, decrypts and takes the rest of the entry, then ends it.
    void Finish(std::uint8_t* buffer) {
        for (;;) {
            std::int64_t got = Read(buffer, kReadSize);
            if (got < 0) return;
            if (got == 0) break;
            if (encrypted_) keys_.Decrypt(buffer, static_cast<std::size_t>(got));
            if (!Consume(buffer, static_cast<std::size_t>(got))) return;
        }
        if (headerHave_ < kCryptHeaderSize) return void(Fail("damaged entry: too short"));
        if (deflated_ && !streamEnd_) return void(Fail("damaged data: the compressed stream ends early"));
        if (total_ != st_.size) return void(Fail("damaged entry: size mismatch"));
        if (crc_ != st_.crc) return void(Fail("bad checksum"));
        if (out_.size > 0 && !Flush()) return;
        Outcome(true, {});
    }

    bool Fail(std::string why) {
        Outcome(false, std::move(why));
        return false;
    }

    static constexpr std::size_t kReadSize = 256 * 1024;

private:
    bool Account(const std::uint8_t* data, std::size_t n) {
        crc_ = zng_crc32_z(crc_, data, n);
        total_ += n;
        return total_ <= st_.size;
    }
    bool Flush() {
        DecodedItem item;
        item.position = position_;
        item.chunk = std::move(out_);
        if (!owner_.Push(std::move(item))) return Fail("passed over");
        out_ = owner_.TakeChunk();
        return true;
    }
    void Outcome(bool ok, std::string error) {
        if (done_) return;
        done_ = true;
        DecodedItem end;
        end.position = position_;
        end.end = true;
        end.ok = ok;
        end.error = std::move(error);
        owner_.Push(std::move(end));
    }

    EntryDecoders& owner_;
    zip_t* za_;
    std::size_t position_;
    std::uint8_t timeCheck_;
    zip_stat_t st_{};
    zip_file_t* file_ = nullptr;
    bool encrypted_ = false;
    ZipCryptoKeys keys_{""};
    std::uint8_t header_[kCryptHeaderSize] = {};
    std::size_t headerHave_ = 0;
    bool deflated_ = false;
    zng_stream zs_{};
    Chunk out_;
    std::uint32_t crc_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t rawRead_ = 0;
    bool atEnd_ = false;
    bool streamEnd_ = false;
    bool done_ = false;
};

namespace {

// Runs a step of an entry; an exception (memory) ends the entry with its message.
template <typename Step>
void Guarded(EntryStream& entry, Step step) {
    try {
        step();
    } catch (const std::exception& e) {
        if (!entry.done()) entry.Fail(e.what());
    }
}

}  // namespace

void EntryDecoders::DecodeOne(std::uint8_t* input, void* archive, std::size_t position) {
    EntryStream entry(*this, static_cast<zip_t*>(archive), position);
    Guarded(entry, [&] {
        if (entry.Open()) entry.Finish(input);
    });
}

// Two entries whose data fits the buffers: both are read, decrypted together, then each is taken
// and ended in archive order. Should the directory's sizes understate the data, the rest of an
// entry goes on the single way.
void EntryDecoders::DecodePair(std::uint8_t* input, std::uint8_t* second, void* archive, std::size_t position) {
    zip_t* za = static_cast<zip_t*>(archive);
    EntryStream a(*this, za, position), b(*this, za, position + 1);
    std::int64_t gotA = -1, gotB = -1;
    Guarded(a, [&] {
        if (a.Open()) gotA = a.Read(input, EntryStream::kReadSize);
    });
    Guarded(b, [&] {
        if (b.Open()) gotB = b.Read(second, EntryStream::kReadSize);
    });
    if (gotA > 0 && gotB > 0 && a.keys() && b.keys()) {
        ZipCryptoKeys::DecryptTwo(*a.keys(), input, static_cast<std::size_t>(gotA), *b.keys(), second,
                                  static_cast<std::size_t>(gotB));
    } else {
        if (gotA > 0 && a.keys()) a.keys()->Decrypt(input, static_cast<std::size_t>(gotA));
        if (gotB > 0 && b.keys()) b.keys()->Decrypt(second, static_cast<std::size_t>(gotB));
    }
    Guarded(a, [&] {
        if (gotA >= 0 && a.Consume(input, static_cast<std::size_t>(gotA))) a.Finish(input);
    });
    Guarded(b, [&] {
        if (gotB >= 0 && b.Consume(second, static_cast<std::size_t>(gotB))) b.Finish(second);
    });
}

void EntryDecoders::Run() {
    auto input = std::make_unique_for_overwrite<std::uint8_t[]>(EntryStream::kReadSize);
    auto second = std::make_unique_for_overwrite<std::uint8_t[]>(EntryStream::kReadSize);
    int error = 0;
    zip_t* za = zip_open(ZipLibraryName(hostArchive_).c_str(), ZIP_RDONLY, &error);
    auto fits = [&](std::size_t pos) { return entries_[pos].compressedSize <= EntryStream::kReadSize; };
    for (;;) {
        std::size_t pos;
        bool pair = false;
        bool dropped, droppedSecond = false;
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return stop_ || nextToClaim_ < consuming_ + kLookAhead; });
            if (stop_ || nextToClaim_ >= entries_.size()) break;
            pos = nextToClaim_++;
            dropped = slots_[pos].drop;
            if (!dropped && nextToClaim_ < entries_.size() && nextToClaim_ < consuming_ + kLookAhead && fits(pos) &&
                fits(nextToClaim_)) {
                pair = true;
                droppedSecond = slots_[nextToClaim_++].drop;
            }
        }
        if (za != nullptr && !dropped && pair && !droppedSecond) {
            DecodePair(input.get(), second.get(), za, pos);
            continue;
        }
        for (std::size_t p = pos, n = pair ? 2 : 1; n > 0; ++p, --n) {
            bool passedOver = p == pos ? dropped : droppedSecond;
            if (za != nullptr && !passedOver) {
                DecodeOne(input.get(), za, p);
                continue;
            }
            DecodedItem end;
            end.position = p;
            end.end = true;
            end.error = za == nullptr ? "cannot open the archive" : "passed over";
            Push(std::move(end));
        }
    }
    if (za != nullptr) zip_discard(za);
}

}  // namespace archive::detail

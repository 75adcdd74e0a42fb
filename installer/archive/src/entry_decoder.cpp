#include "entry_decoder.h"

#include <zip.h>
#include <zlib-ng.h>

#include <climits>

#include "host_files.h"
#include "zip_crypto.h"

namespace archive::detail {

namespace {

constexpr std::size_t kQueueLimit = 8 * 1024 * 1024;   // plain bytes waiting for the writer
constexpr std::size_t kCurrentLimit = 4 * 1024 * 1024; // of the entry the writer waits for
constexpr std::size_t kLookAhead = 256;                 // entries a worker may run ahead
constexpr std::size_t kReadSize = 256 * 1024;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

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
    queued_ -= item.chunk.size;
    it->second.bytes -= item.chunk.size;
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
            queued_ -= item.chunk.size;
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
    queued_ += item.chunk.size;
    slot.bytes += item.chunk.size;
    slot.items.push_back(std::move(item));
    cv_.notify_all();
    return true;
}

void EntryDecoders::Run() {
    auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kReadSize);
    int error = 0;
    zip_t* za = zip_open(ZipLibraryName(hostArchive_).c_str(), ZIP_RDONLY, &error);
    for (;;) {
        std::size_t pos;
        bool dropped;
        {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return stop_ || nextToClaim_ < consuming_ + kLookAhead; });
            if (stop_ || nextToClaim_ >= entries_.size()) break;
            pos = nextToClaim_++;
            dropped = slots_[pos].drop;
        }
        DecodedItem end;
        end.position = pos;
        end.end = true;
        if (za == nullptr) {
            end.error = "cannot open the archive";
        } else if (dropped) {
            end.error = "passed over";
        } else {
            try {
                DecodeEntry(input.get(), za, pos);
                continue;
            } catch (const std::exception& e) {
                end.error = e.what();
            }
        }
        if (!Push(std::move(end))) break;
    }
    if (za != nullptr) zip_discard(za);
}

void EntryDecoders::DecodeEntry(std::uint8_t* input, void* archiveHandle, std::size_t position) {
    zip_t* za = static_cast<zip_t*>(archiveHandle);
    zip_uint64_t index = entries_[position].index;
    auto finish = [&](bool ok, std::string error) {
        DecodedItem end;
        end.position = position;
        end.end = true;
        end.ok = ok;
        end.error = std::move(error);
        Push(std::move(end));
    };

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0) return finish(false, zip_strerror(za));
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
        return finish(false, "unsupported compression method " + std::to_string(st.comp_method));
    bool encrypted = st.encryption_method != ZIP_EM_NONE;
    if (encrypted && st.encryption_method != ZIP_EM_TRAD_PKWARE)
        return finish(false, "unsupported encryption method " + std::to_string(st.encryption_method));
    if (encrypted && password_.empty()) return finish(false, "a password is needed");

    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za, index, ZIP_FL_ENCRYPTED));
    if (!file) return finish(false, zip_strerror(za));

    ZipCryptoKeys keys(password_);
    std::uint8_t header[kCryptHeaderSize];
    std::size_t headerHave = encrypted ? 0 : kCryptHeaderSize;
    std::uint8_t timeCheck = entries_[position].timeCheck;

    bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    zng_stream zs{};
    if (deflated && zng_inflateInit2(&zs, -MAX_WBITS) != Z_OK) return finish(false, "out of memory");
    struct InflateEnd {
        zng_stream* zs;
        bool active;
        ~InflateEnd() {
            if (active) zng_inflateEnd(zs);
        }
    } inflateEndGuard{&zs, deflated};

    Chunk out = TakeChunk();
    std::uint32_t crc = zng_crc32(0, nullptr, 0);
    std::uint64_t total = 0;
    bool streamEnd = false;

    auto account = [&](const std::uint8_t* data, std::size_t n) -> bool {
        crc = zng_crc32_z(crc, data, n);
        total += n;
        return total <= st.size;
    };
    auto flush = [&]() -> bool {
        DecodedItem item;
        item.position = position;
        item.chunk = std::move(out);
        if (!Push(std::move(item))) {
            finish(false, "passed over");
            return false;
        }
        out = TakeChunk();
        return true;
    };
    auto fail = [&](std::string why) {
        Recycle(position, std::move(out));
        finish(false, std::move(why));
    };

    std::uint64_t rawRead = 0;
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), input, kReadSize);
        if (got < 0) {
            // The library checks the checksum of a stored entry against the raw bytes even when
            // asked for them still encrypted, and so fails once all of them have been read. The
            // real checksum is checked below.
            bool spuriousCrc = zip_error_code_zip(zip_file_get_error(file.get())) == ZIP_ER_CRC &&
                               (st.valid & ZIP_STAT_COMP_SIZE) && rawRead == st.comp_size;
            if (spuriousCrc) break;
            return fail(std::string("cannot read the entry: ") + zip_file_strerror(file.get()));
        }
        if (got == 0) break;
        rawRead += static_cast<std::uint64_t>(got);
        std::uint8_t* p = input;
        std::size_t len = static_cast<std::size_t>(got);
        if (encrypted) {
            keys.Decrypt(p, len);
            if (headerHave < kCryptHeaderSize) {
                std::size_t take = std::min(len, kCryptHeaderSize - headerHave);
                std::copy(p, p + take, header + headerHave);
                headerHave += take;
                p += take;
                len -= take;
                if (headerHave == kCryptHeaderSize) {
                    std::uint8_t check = header[kCryptHeaderSize - 1];
                    if (check != static_cast<std::uint8_t>(st.crc >> 24) && check != timeCheck)
                        return fail("wrong password");
                }
            }
        }
        if (len == 0 || streamEnd) continue;
        if (!deflated) {
            while (len > 0) {
                if (out.size == kChunkSize && !flush()) return;
                std::size_t n = std::min(len, kChunkSize - out.size);
                std::copy(p, p + n, out.data.get() + out.size);
                if (!account(out.data.get() + out.size, n)) return fail("damaged entry: more data than its size");
                out.size += n;
                p += n;
                len -= n;
            }
            continue;
        }
        zs.next_in = p;
        zs.avail_in = static_cast<std::uint32_t>(len);
        for (;;) {
            if (out.size == kChunkSize && !flush()) return;
            zs.next_out = out.data.get() + out.size;
            zs.avail_out = static_cast<std::uint32_t>(kChunkSize - out.size);
            int r = zng_inflate(&zs, Z_NO_FLUSH);
            std::size_t produced = kChunkSize - out.size - zs.avail_out;
            if (!account(out.data.get() + out.size, produced)) return fail("damaged entry: more data than its size");
            out.size += produced;
            if (r == Z_STREAM_END) {
                streamEnd = true;
                break;
            }
            if (r == Z_OK || r == Z_BUF_ERROR) {
                if (zs.avail_in == 0 && zs.avail_out != 0) break;
                if (r == Z_BUF_ERROR && zs.avail_out != 0) break;
                continue;
            }
            return fail(std::string("damaged data: ") + (zs.msg ? zs.msg : "inflate failed"));
        }
    }
    if (headerHave < kCryptHeaderSize) return fail("damaged entry: too short");
    if (deflated && !streamEnd) return fail("damaged data: the compressed stream ends early");
    if (total != st.size) return fail("damaged entry: size mismatch");
    if (crc != st.crc) return fail("bad checksum");
    if (out.size > 0) {
        if (!flush()) return;
    }
    Recycle(position, std::move(out));
    finish(true, {});
}

}  // namespace archive::detail

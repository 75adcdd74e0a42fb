#include "archive/zip_folder.h"

#include <unistd.h>
#include <zlib-ng.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <thread>

#include "archive/archive_error.h"
#include "archive/entry_names.h"
#include "deflate_pool.h"
#include "dos_time.h"
#include "folder_walk.h"
#include "host_files.h"
#include "percent_counter.h"
#include "platform/paths.h"
#include "platform/win_types.h"
#include "zip_crypto.h"
#include "zip_records.h"

namespace archive {

namespace {

using namespace detail;

constexpr std::size_t kChunkSize = 1 << 20;
// What may wait in the pool, bounded mainly in plain bytes (memory) rather than in jobs: a run
// of small files then keeps the workers fed while one large chunk is still being compressed.
constexpr std::size_t kInFlightBytes = 6 * kChunkSize;
// Empty files add no bytes, so this count is the only bound on a long run of them.
constexpr std::size_t kInFlightJobs = 64;
// Deflate refers back at most 32 KiB, so a chunk gains nothing from a longer dictionary.
constexpr std::size_t kWindow = 32 * 1024;
// In a 32-bit field this value means that the real number is in a zip64 record, so a size or
// offset equal to it needs zip64 as well.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

// Started by BeginEntry, summed up chunk by chunk in WriteNext, then kept until the central
// directory is written. The compressed size includes the password header.
struct WrittenEntry {
    std::string name;
    std::uint16_t flags = 0;
    DosDateTime dos;
    std::uint32_t modified = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    bool zip64 = false;  // sizes in zip64 records (decided before the data is written)
    std::uint32_t attributes = 0;
};

bool IsAscii(const std::string& s) {
    // The cast matters where char is signed: byte 0xC4 would otherwise be negative and pass as
    // ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The version a reader needs: 4.5 for zip64 records, 2.0 for deflate and the traditional
// encryption.
std::uint16_t Version(bool zip64) { return zip64 ? 45 : 20; }

// The extended timestamp extra field: flags byte 1 (modification time), then the time.
Bytes Timestamp(std::uint32_t modified) {
    Bytes b;
    b.U16(0x5455);
    // Five bytes follow: one of flags and four of time.
    b.U16(5);
    b.U8(1);
    b.U32(modified);
    return b;
}

// Written before the data, so checksum and sizes are left at zero or at the zip64 marker; the data
// descriptor flag tells readers to look behind the data.
Bytes LocalHeader(const WrittenEntry& e) {
    Bytes extra;
    // Two 8-byte sizes make the 16 bytes announced. Having this field also tells a reader that the
    // descriptor's sizes are 8 bytes wide.
    if (e.zip64) {
        extra.U16(0x0001);
        extra.U16(16);
        extra.U64(0);
        extra.U64(0);
    }
    extra.Append(Timestamp(e.modified));
    Bytes b;
    b.U32(0x04034b50);
    b.U16(Version(e.zip64));
    b.U16(e.flags);
    b.U16(Z_DEFLATED);
    b.U16(e.dos.time);
    b.U16(e.dos.date);
    b.U32(0);
    b.U32(e.zip64 ? kMax32 : 0);
    b.U32(e.zip64 ? kMax32 : 0);
    b.U16(static_cast<std::uint32_t>(e.name.size()));
    b.U16(static_cast<std::uint32_t>(extra.size()));
    b.Append(e.name);
    b.Append(extra);
    return b;
}

Bytes DataDescriptor(const WrittenEntry& e) {
    Bytes b;
    b.U32(0x08074b50);
    b.U32(e.crc);
    // The width must follow the choice made in the local header, even when the actual sizes are
    // small, or a reader would misjudge where the next entry begins.
    if (e.zip64) {
        b.U64(e.compressed);
        b.U64(e.size);
    } else {
        b.U32(static_cast<std::uint32_t>(e.compressed));
        b.U32(static_cast<std::uint32_t>(e.size));
    }
    return b;
}

Bytes CentralRecord(const WrittenEntry& e) {
    // An entry begun as zip64 stays so here whatever its final size. The offset is judged apart: a
    // small file lying beyond 4 GiB needs only the 8-byte offset.
    bool sizes64 = e.zip64 || e.size >= kMax32 || e.compressed >= kMax32;
    bool offset64 = e.offset >= kMax32;
    Bytes extra;
    if (sizes64 || offset64) {
        Bytes z;
        // The format fixes this order, plain size first, and a value appears only if its 32-bit
        // field below holds the marker.
        if (sizes64) {
            z.U64(e.size);
            z.U64(e.compressed);
        }
        if (offset64) z.U64(e.offset);
        extra.U16(0x0001);
        extra.U16(static_cast<std::uint32_t>(z.size()));
        extra.Append(z);
    }
    extra.Append(Timestamp(e.modified));
    bool any64 = sizes64 || offset64;
    Bytes b;
    b.U32(0x02014b50);
    b.U16(Version(any64));  // made by MS-DOS: the external attributes are DOS attributes
    b.U16(Version(any64));
    b.U16(e.flags);
    b.U16(Z_DEFLATED);
    b.U16(e.dos.time);
    b.U16(e.dos.date);
    b.U32(e.crc);
    b.U32(sizes64 ? kMax32 : static_cast<std::uint32_t>(e.compressed));
    b.U32(sizes64 ? kMax32 : static_cast<std::uint32_t>(e.size));
    b.U16(static_cast<std::uint32_t>(e.name.size()));
    b.U16(static_cast<std::uint32_t>(extra.size()));
    b.U16(0);  // comment
    b.U16(0);  // disk
    b.U16(0);  // internal attributes
    b.U32(e.attributes);
    b.U32(offset64 ? kMax32 : static_cast<std::uint32_t>(e.offset));
    b.Append(e.name);
    b.Append(extra);
    return b;
}

Bytes EndRecords(std::uint64_t count, std::uint64_t cdOffset, std::uint64_t cdSize) {
    Bytes b;
    // The limits themselves are markers, so 65534 entries fit the plain record but 65535 need the
    // zip64 one.
    bool need64 = count >= 0xFFFF || cdOffset >= kMax32 || cdSize >= kMax32;
    if (need64) {
        // The zip64 end record starts right behind the central directory; the locator after it
        // carries this offset.
        std::uint64_t eocd64 = cdOffset + cdSize;
        b.U32(0x06064b50);
        // The record's length without its signature and this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
        b.U64(44);
        b.U16(45);
        b.U16(45);
        b.U32(0);
        b.U32(0);
        b.U64(count);
        b.U64(count);
        b.U64(cdSize);
        b.U64(cdOffset);
        b.U32(0x07064b50);
        b.U32(0);
        b.U64(eocd64);
        b.U32(1);
    }
    b.U32(0x06054b50);
    b.U16(0);
    b.U16(0);
    // Larger values are cut to the marker: 70000 entries are written as 65535, and readers take
    // the true count from the zip64 record.
    b.U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    b.U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    b.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(cdSize, kMax32)));
    b.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(cdOffset, kMax32)));
    b.U16(0);
    return b;
}

int DefaultThreads(int requested) {
    if (requested > 0) return requested;
    // An unknown processor count is reported as 0 and becomes one thread; more than four are never
    // chosen unless requested.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// Reads up to `want` bytes; fewer only at the end of the file.
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t want, const std::string& name) {
    std::size_t got = 0;
    while (got < want) {
        // One read may return less than asked for without being at the end, so the loop goes on
        // until the buffer is full or a read returns 0.
        ssize_t n = ::read(fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ArchiveError("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

class FolderZipper {
public:
    FolderZipper(const ZipFolderOptions& options, std::vector<SourceFile> files, int fd)
        : options_(options),
          files_(std::move(files)),
          out_(fd),
          pool_(options.level, DefaultThreads(options.compressThreads)),
          random_(std::random_device{}()),
          progress_(options.onPercent, Total()) {}

    // The queue must be empty before the directory's offset is taken, because the remaining chunks
    // still move the output position and complete the last entries.
    ZipFolderSummary Run() {
        for (std::size_t i = 0; i < files_.size(); ++i) ReadFile(i);
        while (!inFlight_.empty()) WriteNext();
        std::uint64_t cdOffset = out_.offset();
        for (const WrittenEntry& e : entries_) out_.Write(CentralRecord(e));
        std::uint64_t cdSize = out_.offset() - cdOffset;
        out_.Write(EndRecords(entries_.size(), cdOffset, cdSize));
        // The caller closes the descriptor next, so buffered output has to reach it first.
        out_.Flush();
        ZipFolderSummary summary;
        summary.files = static_cast<int>(entries_.size());
        for (const WrittenEntry& e : entries_) summary.bytes += e.size;
        return summary;
    }

    // Kept apart from Run so that the progress is completed only after the archive has its final
    // name.
    void Finish() { progress_.Finish(); }

private:
    // What WriteNext must know about a chunk while the pool owns its job. The queue's order is the
    // order of the sequence numbers and of the archive.
    struct InFlight {
        std::uint64_t sequence;
        std::size_t file;
        bool first;
        bool last;
        std::size_t plainBytes;
        // A file's first chunk in a password-protected archive: the entry's encrypted password
        // header, and the keys past it unless the worker encrypts the whole entry.
        std::optional<std::array<std::uint8_t, kCryptHeaderSize>> header;
        std::optional<ZipCryptoKeys> keys;
    };

    std::uint64_t Total() const {
        std::uint64_t t = 0;
        for (const SourceFile& f : files_) t += f.size;
        return t;
    }

    void ReadFile(std::size_t index) {
        const SourceFile& f = files_[index];
        // A file that another program holds without sharing it (a scanner) is read once it lets go.
        int fd = -1;
        int openError = 0;
        win::RetryWhileLocked(
            "read " + win::paths::FromHost(f.hostPath),
            [&] {
                win::DWORD error = win::ERROR_SUCCESS;
                fd = OpenSourceFile(f.hostPath, &error);
                openError = errno;
                return error;
            },
            options_.onRetry);
        if (fd < 0) throw ArchiveError("cannot read " + f.name + ": " + std::strerror(openError));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        std::uint64_t remaining = f.size;
        std::vector<std::uint8_t> window;
        bool first = true;
        for (;;) {
            auto job = std::make_unique<DeflateJob>();
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunkSize));
            job->input = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(want, 1));
            job->inputSize = ReadFully(fd, job->input.get(), want, f.name);
            remaining -= job->inputSize;
            // The bar follows the reading: a large file's chunks then move it while the pool
            // still compresses the ones before.
            progress_.Add(job->inputSize);
            job->last = job->inputSize < want || remaining == 0;
            job->dictionary = window;
            if (!job->last) {
                // The next chunk's dictionary: the last 32 KiB of plain data so far.
                const std::uint8_t* in = job->input.get();
                std::size_t n = job->inputSize;
                if (n >= kWindow) {
                    window.assign(in + n - kWindow, in + n);
                } else {
                    window.insert(window.end(), in, in + n);
                    if (window.size() > kWindow) window.erase(window.begin(), window.end() - kWindow);
                }
            }
            job->sequence = nextSequence_++;
            bool last = job->last;
            InFlight flight{job->sequence, index, first, last, job->inputSize, std::nullopt, std::nullopt};
            if (first && !options_.password.empty()) {
                ZipCryptoKeys keys = StartEncryption(f, flight.header.emplace());
                // An entry of one chunk is encrypted where it is compressed; the chunks of a
                // larger one follow each other through one key state, on this thread.
                if (last) job->keys = keys;
                else flight.keys = keys;
            }
            inFlight_.push_back(std::move(flight));
            inFlightBytes_ += job->inputSize;
            pool_.Submit(std::move(job));
            first = false;
            while (inFlight_.size() >= kInFlightJobs || inFlightBytes_ >= kInFlightBytes) WriteNext();
            if (last) break;
        }
    }

    // The entry's password header: eleven random bytes, then the check byte, which with a data
    // descriptor is the high byte of the DOS time, known before the data is. Returns the keys
    // past the header.
    ZipCryptoKeys StartEncryption(const SourceFile& f, std::array<std::uint8_t, kCryptHeaderSize>& header) {
        // Each entry starts from the password again, as a reader does, so no entry depends on
        // another.
        ZipCryptoKeys keys(options_.password);
        // Fills indexes 0 to 10 and leaves the last byte for the check.
        for (std::size_t i = 0; i + 1 < kCryptHeaderSize; ++i) header[i] = static_cast<std::uint8_t>(random_());
        // For 13:45:00 the DOS time is 0x6DA0, so the check byte is 0x6D.
        header[kCryptHeaderSize - 1] = static_cast<std::uint8_t>(ToDosDateTime(f.modified).time >> 8);
        // Encrypting the header also moves the keys past its 12 bytes, to the state the entry's
        // data must start from.
        keys.Encrypt(header.data(), header.size());
        return keys;
    }

    // Writes the oldest chunk in the queue, whichever jobs are done first. The first chunk of a
    // file also writes its header, and the last one its descriptor.
    void WriteNext() {
        InFlight next = std::move(inFlight_.front());
        inFlight_.pop_front();
        inFlightBytes_ -= next.plainBytes;
        std::unique_ptr<DeflateJob> job = pool_.Take(next.sequence);
        const SourceFile& f = files_[next.file];
        if (job->failed) throw ArchiveError("cannot compress " + f.name);
        if (next.first) {
            BeginEntry(f, next.header);
            keys_ = std::move(next.keys);
        }
        WrittenEntry& e = current_;
        // Set only for an encrypted entry of several chunks. Each chunk continues from the key
        // state the one before left, so this must run in writing order.
        if (keys_) keys_->Encrypt(job->output.get(), job->outputSize);
        out_.Write(job->output.get(), job->outputSize);
        e.compressed += job->outputSize;
        // Joining two checksums needs the length of the second part in plain bytes, hence the
        // input size and not the output size.
        e.crc = zng_crc32_combine(e.crc, job->crc, static_cast<z_off64_t>(job->inputSize));
        e.size += job->inputSize;
        if (next.last) {
            // Without zip64 the descriptor has only 32 bits for each size. Data that does not
            // compress can come out larger than it went in, so both are tested.
            if (!e.zip64 && (e.size >= kMax32 || e.compressed >= kMax32))
                throw ArchiveError(f.name + " grew too large while it was stored");
            out_.Write(DataDescriptor(e));
            entries_.push_back(std::move(e));
            keys_.reset();
        }
    }

    void BeginEntry(const SourceFile& f, const std::optional<std::array<std::uint8_t, kCryptHeaderSize>>& header) {
        WrittenEntry e;
        e.name = f.name;
        bool encrypted = header.has_value();
        e.flags = kFlagDataDescriptor | (encrypted ? kFlagEncrypted : 0);
        // A name that is not valid UTF-8 is stored as its bytes without the flag; ASCII reads the
        // same either way.
        if (!IsAscii(f.name) && IsValidUtf8(f.name)) e.flags |= kFlagUtf8;
        e.dos = ToDosDateTime(f.modified);
        // The extra field holds 32 bits, and times before 1970 are stored as 0.
        e.modified = static_cast<std::uint32_t>(std::max<std::time_t>(f.modified, 0));
        // Taken before the header is written, since the central directory must point at the
        // header's first byte.
        e.offset = out_.offset();
        // Has to be settled from the listed size, because the header goes out before the data is
        // measured.
        e.zip64 = f.size >= options_.zip64Threshold;
        e.attributes = f.attributes;
        e.crc = zng_crc32(0, nullptr, 0);
        out_.Write(LocalHeader(e));
        if (encrypted) {
            out_.Write(header->data(), header->size());
            // The password header belongs to the entry's data: 100 deflated bytes give a
            // compressed size of 112.
            e.compressed = kCryptHeaderSize;
        }
        current_ = std::move(e);
    }

    // Only a reference is held, so the caller's options must outlive this object.
    const ZipFolderOptions& options_;
    // Declared before progress_, whose total is summed from this list during construction.
    std::vector<SourceFile> files_;
    ArchiveOutput out_;
    DeflatePool pool_;
    std::mt19937 random_;
    PercentCounter progress_;
    std::deque<InFlight> inFlight_;
    std::size_t inFlightBytes_ = 0;
    std::uint64_t nextSequence_ = 0;
    WrittenEntry current_;
    // Holds a value only between the first and last chunk of an entry encrypted on this thread.
    std::optional<ZipCryptoKeys> keys_;
    std::vector<WrittenEntry> entries_;
};

}  // namespace

ZipFolderSummary ZipFolder(const std::string& rootFolder, const std::string& archivePath,
                           const ZipFolderOptions& options) {
    std::optional<std::string> hostRoot = win::paths::ToHost(rootFolder);
    if (!hostRoot || !IsHostFolder(*hostRoot))
        throw ArchiveError("the folder to store does not exist: " + rootFolder);
    std::optional<std::string> hostArchive = win::paths::ToHost(archivePath);
    if (!hostArchive) throw ArchiveError("the archive path is not usable: " + archivePath);

    TemporaryArchive archive(*hostArchive);
    // The archive never stores itself, nor the file it is about to replace.
    std::vector<ExcludedFile> excluded;
    if (auto self = IdentityOf(archive.fd())) excluded.push_back(*self);
    if (auto replaced = IdentityOf(*hostArchive)) excluded.push_back(*replaced);

    std::vector<std::string> links;
    std::vector<SourceFile> files = ListFolderFiles(rootFolder, *hostRoot, excluded, links);
    ZipFolderSummary summary;
    {
        FolderZipper zipper(options, std::move(files), archive.fd());
        summary = zipper.Run();
        archive.Keep("replace " + archivePath, options.onRetry);
        zipper.Finish();
    }
    summary.leftOutLinks = std::move(links);
    return summary;
}

}  // namespace archive

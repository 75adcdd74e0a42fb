// The package extraction and the backup writer on a product-sized tree, for bench/zip_bench.sh.
//
//   zip-bench generate <folder>            writes about 80 MB in about 1100 files
//   zip-bench generate-db <folder>         writes one 400 MB table space of 16 KiB pages
//   zip-bench extract <package> <folder>   UnzipPackage with the package password
//   zip-bench backup <folder> <archive> [level]   the smart backup's writer: level 6, password
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/zip_folder.h"
#include "common/build_settings.h"
#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "pipeline/package_extraction.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Keeps the extraction free of dialogs and answers no to confirmations. Error texts are dropped,
// so main learns of a failure from the extraction's result and summary.
class QuietUi : public installer::UserInterface {
public:
    void ShowStatus(const std::string&) override {}
    void SetProgress(double) override { ++updates; }
    void ShowProgressBar() override {}
    void ShowErrMsg(const std::string&) override {}
    bool ShowConfirmMsg(const std::string&) override { return false; }
    bool ShowConfirmYesNoMsg(const std::string&) override { return false; }
    void ProcessMessages() override {}
    int updates = 0;
};

// A small xorshift generator with a fixed seed from the caller, so repeated runs of one build give
// the same data. The state must not start at zero, because zero maps to itself. Adding or removing
// a draw anywhere changes everything generated after it.
struct Random {
    std::uint64_t s;
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// Makes text that compresses well, by drawing words from a short list. The loop runs past `size`
// by less than the 32 spare bytes reserved, and the final resize cuts the text to the exact
// length, possibly in the middle of a word or character.
std::string Text(Random& r, std::size_t size) {
    static const char* words[] = {"select", "patient", "record", "invoice", "dental", "clinic", "appointment",
                                  "update", "insert", "where", "from", "table", "index", "value", "begin", "end",
                                  "procedure", "function", "string", "integer", "病例", "收费", "预约", "医生",
                                  "患者", "库存", "进货", "报表", "form", "button", "caption", "width", "height"};
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += words[r.Next() % (sizeof words / sizeof *words)];
        std::uint64_t k = r.Next() % 16;
        // Of 16 equal cases, one ends the line, one adds an assignment such as " = 4711;" with a
        // line end, and the other 14 add a space.
        out += k == 0 ? "\r\n" : k == 1 ? " = " + std::to_string(r.Next() % 100000) + ";\r\n" : " ";
    }
    out.resize(size);
    return out;
}

// Makes bytes that hardly compress, the counterpart to Text. Each draw supplies eight bytes,
// lowest first; for a size of 10 the second draw supplies just the last two.
std::string Noise(Random& r, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t v = r.Next();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) out[i + k] = static_cast<char>(v >> (8 * k));
    }
    return out;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes eight large files first and then spreads what is left of 80 MiB over 1092 smaller ones,
// so the total stays near the target however the random sizes fall.
int Generate(const fs::path& root) {
    Random r{0x9E3779B97F4A7C15ull};
    const char* folders[] = {"", "lib", "lib/plugin", "share", "share/charsets", "share/english", "data",
                             "data/mysql", "data/kanvio", "include", "WebScript", "report", "report/模板",
                             "skin", "skin/默认", "help", "help/图片", "bin", "drivers", "sql"};
    std::uint64_t total = 0;
    // A few large files, as a database server and its table space bring them.
    std::size_t big[] = {9 << 20, 6 << 20, 4 << 20, 3 << 20, 5 << 20, 4 << 20, 3 << 20, 2 << 20};
    // The first four files are noise (9 + 6 + 4 + 3 = 22 MiB) and the other four are text (5 + 4 +
    // 3 + 2 = 14 MiB). The folder index 6 + i % 3 cycles through the three data folders.
    for (int i = 0; i < 8; ++i) {
        std::string bytes = i < 4 ? Noise(r, big[i]) : Text(r, big[i]);
        Write(root / folders[6 + i % 3] / ("big" + std::to_string(i) + (i < 4 ? ".ibd" : ".sql")), bytes);
        total += bytes.size();
    }
    // Many small and middle-sized files, sizes spread evenly on a log scale.
    const int count = 1092;
    const std::uint64_t target = 80ull << 20;
    std::vector<double> weights;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // Interpolates between the logarithms of 512 and 400000, so each doubling of size is about
        // equally likely: a draw of 0 gives 512, and a draw of 5000 gives their geometric mean,
        // about 14311.
        double w = std::exp(std::log(512.0) + (std::log(400000.0) - std::log(512.0)) * (r.Next() % 10000) / 10000.0);
        weights.push_back(w);
        sum += w;
    }
    // The large files take 36 MiB, so the weights are stretched or shrunk to add up to the
    // remaining 44 MiB. The final sizes can therefore lie outside the range the weights were drawn
    // from.
    double scale = static_cast<double>(target - total) / sum;
    for (int i = 0; i < count; ++i) {
        std::size_t size = static_cast<std::size_t>(weights[i] * scale);
        // About six files in ten are text; the rest are noise.
        bool text = r.Next() % 10 < 6;
        std::string name = "file" + std::to_string(i) + (text ? ".pas" : ".dll");
        // Every fiftieth file, 22 in all, gets a name with Chinese characters, so the archive code
        // also has to handle names beyond ASCII. The number in each name keeps files apart when
        // they land in the same folder.
        if (i % 50 == 0) name = "文件" + std::to_string(i) + (text ? ".txt" : ".bpl");
        std::string bytes = text ? Text(r, size) : Noise(r, size);
        Write(root / folders[r.Next() % (sizeof folders / sizeof *folders)] / name, bytes);
        total += bytes.size();
    }
    std::printf("generated %d files, %.1f MB\n", count + 8, total / 1048576.0);
    return 0;
}

// A clinic's table space as the database server keeps it: 16 KiB pages, each with its page
// header and trailer (checksums, page numbers, log sequence numbers), rows of patient visits
// (names, dates, telephone and identity numbers, addresses, diagnoses, amounts, notes) filling
// a varied part of it, the rest empty, and the page directory at its end.
constexpr std::size_t kPage = 16 * 1024;

// Stores the value with its highest byte first: 0x01020304 becomes the bytes 01 02 03 04. The
// caller has to leave four bytes of room after `at`.
void Put32(std::string& page, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) page[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Builds one row as binary fields followed by text, with no separators between them. Row lengths
// vary with the drawn names, findings and notes, so the caller has to check whether a row still
// fits its page.
std::string VisitRow(Random& r, std::uint64_t id) {
    static const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
    static const char* given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞"};
    static const char* places[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "成都市武侯区", "杭州市西湖区", "武汉市洪山区", "南京市鼓楼区", "西安市雁塔区"};
    static const char* streets[] = {"建设路", "人民路", "解放大道", "中山路", "和平街", "文化路", "新华路", "光明街"};
    static const char* findings[] = {"龋齿", "牙周炎", "牙龈出血", "智齿冠周炎", "根管治疗", "洁牙", "拔牙", "烤瓷冠修复", "正畸复诊", "种植体复查", "牙髓炎", "口腔溃疡"};
    static const char* notes[] = {"患者主诉", "左下", "右上", "疼痛三天", "冷热刺激痛", "建议复诊", "已告知注意事项", "医嘱", "按时服药", "一周后复查", "费用已结清", "医保"};
    std::string row;
    row.reserve(256);
    // Record header, primary key, transaction id and roll pointer.
    for (int i = 0; i < 5; ++i) row += static_cast<char>(r.Next() % 7);
    // Eight bytes, highest first, with the top two always zero: id 258 ends in 01 02 after six
    // zero bytes.
    for (int i = 7; i >= 0; i -= 1) row += static_cast<char>(i < 6 ? (id >> (8 * i)) : 0);
    // Three neighbouring ids share one transaction number: ids 3, 4 and 5 all give 0x4001.
    std::uint64_t trx = 0x4000 + id / 3;
    for (int i = 5; i >= 0; --i) row += static_cast<char>(trx >> (8 * i));
    std::uint64_t roll = r.Next();
    // The first two bytes are fixed at 0x80 and 0x40; the other five come from the random value.
    for (int i = 0; i < 7; ++i) row += static_cast<char>(i < 2 ? 0x80 >> i : roll >> (8 * i));
    row += surnames[r.Next() % 16];
    row += given[r.Next() % 20];
    if (r.Next() % 2) row += given[r.Next() % 20];
    row += r.Next() % 2 ? "男" : "女";
    char date[64];
    // Days stop at 28 so that the date exists in every month. Times fall on quarter hours from
    // 08:00 to 17:45.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d%04d-%02d-%02d %02d:%02d:00",
                  1940 + static_cast<int>(r.Next() % 80), 1 + static_cast<int>(r.Next() % 12), 1 + static_cast<int>(r.Next() % 28),
                  2015 + static_cast<int>(r.Next() % 10), 1 + static_cast<int>(r.Next() % 12), 1 + static_cast<int>(r.Next() % 28),
                  8 + static_cast<int>(r.Next() % 10), static_cast<int>(r.Next() % 4) * 15);
    row += date;
    // Always 11 digits: a 1, two digits from 30 to 89, and eight more that cannot start with zero.
    // The number on the next line is always 18 digits, 6 + 12.
    row += "1" + std::to_string(30 + r.Next() % 60) + std::to_string(10000000 + r.Next() % 90000000);
    row += std::to_string(110000 + r.Next() % 540000) + std::to_string(100000000000ull + r.Next() % 900000000000ull);
    row += places[r.Next() % 8];
    row += streets[r.Next() % 8];
    row += std::to_string(1 + r.Next() % 300) + "号";
    // One or two findings, then none to four notes, which gives the rows much of their difference
    // in length.
    for (std::uint64_t k = 1 + r.Next() % 2; k > 0; --k) row += findings[r.Next() % 12];
    for (std::uint64_t k = r.Next() % 5; k > 0; --k) row += notes[r.Next() % 12];
    row += std::to_string(r.Next() % 5000) + "." + std::to_string(r.Next() % 100);
    return row;
}

// Writes 400 MiB / 16 KiB = 25600 pages, one at a time through a single buffer, so memory use does
// not grow with the file.
int GenerateDatabase(const fs::path& root) {
    Random r{0x2545F4914F6CDD1Dull};
    const std::uint64_t pages = (400ull << 20) / kPage;
    fs::create_directories(root / "data" / "kanvio");
    std::ofstream out(root / "data" / "kanvio" / "visit.ibd", std::ios::binary);
    std::uint64_t id = 1;
    std::string page(kPage, '\0');
    for (std::uint64_t n = 0; n < pages; ++n) {
        // Clears what the previous page left in the buffer; otherwise old rows would show in the
        // part meant to be empty.
        std::fill(page.begin(), page.end(), '\0');
        // Rises from page to page: the step of 731 is larger than the random part, which is at
        // most 511.
        std::uint64_t lsn = 0x1F4000000ull + n * 731 + r.Next() % 512;
        Put32(page, 0, static_cast<std::uint32_t>(r.Next()));  // checksum
        Put32(page, 4, static_cast<std::uint32_t>(n));
        // Links each page to its neighbours by number; 0xFFFFFFFF marks the missing one before the
        // first page and after the last.
        Put32(page, 8, static_cast<std::uint32_t>(n ? n - 1 : 0xFFFFFFFF));
        Put32(page, 12, static_cast<std::uint32_t>(n + 1 < pages ? n + 1 : 0xFFFFFFFF));
        Put32(page, 16, static_cast<std::uint32_t>(lsn >> 32));
        Put32(page, 20, static_cast<std::uint32_t>(lsn));
        page[24] = '\x45';
        page[25] = '\xBF';
        Put32(page, 34, 27);  // table space id
        // Copies eight bytes, including a zero after the seven letters. The second marker ends at
        // byte 120, where the rows begin.
        std::memcpy(&page[99], "infimum\0", 8);
        std::memcpy(&page[112], "supremum", 8);
        // Pages are filled from half to nearly full, as splits and deletions leave them.
        std::size_t fill = kPage / 2 + r.Next() % (kPage * 7 / 16);
        std::size_t at = 120, rows = 0;
        for (;;) {
            std::string row = VisitRow(r, id);
            // The row that does not fit is thrown away without advancing `id`, so the next page
            // starts with the same id and newly drawn content, and ids have no gaps across pages.
            if (at + row.size() > fill) break;
            std::memcpy(&page[at], row.data(), row.size());
            at += row.size();
            ++id;
            ++rows;
        }
        // Packs two 16-bit values: with 60 rows the upper half is 60 / 6 + 2 = 12. `at` fits the
        // lower half because rows end by byte 15359.
        Put32(page, 38, static_cast<std::uint32_t>((rows / 6 + 2) << 16 | at));  // slots, heap top
        Put32(page, 54, static_cast<std::uint32_t>(rows));
        // The page directory: one slot for every sixth record, growing down from the trailer.
        std::size_t slot = kPage - 10;
        // Starts directly below the 8-byte trailer and moves down two bytes per slot. The offsets
        // are spaced evenly over the row area rather than taken from real row starts: with 60 rows
        // ending at 12120, the 12 slots hold 120, 1120 and so on to 11120.
        for (std::size_t k = 0; k < rows / 6 + 2; ++k, slot -= 2) {
            std::uint32_t offset = static_cast<std::uint32_t>(120 + (at - 120) * k / (rows / 6 + 2));
            page[slot] = static_cast<char>(offset >> 8);
            page[slot + 1] = static_cast<char>(offset);
        }
        Put32(page, kPage - 8, static_cast<std::uint32_t>(r.Next()));
        // Repeats the low half of the number stored at byte 20, so both places have to use the
        // same `lsn`.
        Put32(page, kPage - 4, static_cast<std::uint32_t>(lsn));
        out.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    // A failed write leaves the stream in its failed state, so one check after the loop covers the
    // earlier pages too.
    if (!out) return 1;
    // `id` is the next unused number and began at 1, so one less is the row count.
    std::printf("generated 1 file, %.1f MB, %llu rows\n", pages * kPage / 1048576.0, static_cast<unsigned long long>(id - 1));
    return 0;
}

// Linux gives ru_maxrss in KiB, hence the division by 1024. The peak covers the whole process
// since its start, so it describes one command because each run executes just one.
void Report(const char* what, std::chrono::steady_clock::time_point start) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %.3f s, peak memory %.1f MB\n", what, seconds, usage.ru_maxrss / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 3) return Generate(argv[2]);
    if (command == "generate-db" && argc == 3) return GenerateDatabase(argv[2]);
    if (command == "extract" && argc == 4) {
        installer::InstallContext context;
        std::string dest = win::paths::FromHost(argv[3]);
        // Captures `dest` by reference, so `dest` has to outlive every use of the context.
        context.PathBoxText = [&] { return dest; };
        QuietUi ui;
        installer::PackageExtraction extraction(context, ui);
        auto start = std::chrono::steady_clock::now();
        bool ok = extraction.UnzipPackage(win::paths::FromHost(argv[2]), context.InstallDir());
        Report("extract", start);
        // The time is printed even for a failed extraction. Success needs both a true result and
        // an empty list of failed files.
        return ok && extraction.LastSummary().failed.empty() ? 0 : 1;
    }
    if (command == "backup" && (argc == 4 || argc == 5)) {
        archive::ZipFolderOptions options;
        options.password = settings::kPackagePassword;
        // A level that is not a number reads as 0 through atoi.
        options.level = argc == 5 ? std::atoi(argv[4]) : 6;
        auto start = std::chrono::steady_clock::now();
        archive::ZipFolder(win::paths::FromHost(argv[2]), win::paths::FromHost(argv[3]), options);
        Report("backup", start);
        return 0;
    }
    std::fputs("usage: zip-bench generate <folder> | generate-db <folder> | extract <package> <folder> |\n       backup <folder> <archive> [level]\n", stderr);
    return 2;
}

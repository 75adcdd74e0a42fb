// The package extraction and the backup writer on a product-sized tree, for bench/zip_bench.sh.
//
//   zip-bench generate <folder>            writes about 80 MB in about 1100 files
//   zip-bench extract <package> <folder>   UnzipPackage with the package password
//   zip-bench backup <folder> <archive>    the smart backup's writer: level 6, password
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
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

struct Random {
    std::uint64_t s;
    std::uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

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
        out += k == 0 ? "\r\n" : k == 1 ? " = " + std::to_string(r.Next() % 100000) + ";\r\n" : " ";
    }
    out.resize(size);
    return out;
}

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

int Generate(const fs::path& root) {
    Random r{0x9E3779B97F4A7C15ull};
    const char* folders[] = {"", "lib", "lib/plugin", "share", "share/charsets", "share/english", "data",
                             "data/mysql", "data/kanvio", "include", "WebScript", "report", "report/模板",
                             "skin", "skin/默认", "help", "help/图片", "bin", "drivers", "sql"};
    std::uint64_t total = 0;
    // A few large files, as a database server and its table space bring them.
    std::size_t big[] = {9 << 20, 6 << 20, 4 << 20, 3 << 20, 5 << 20, 4 << 20, 3 << 20, 2 << 20};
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
        double w = std::exp(std::log(512.0) + (std::log(400000.0) - std::log(512.0)) * (r.Next() % 10000) / 10000.0);
        weights.push_back(w);
        sum += w;
    }
    double scale = static_cast<double>(target - total) / sum;
    for (int i = 0; i < count; ++i) {
        std::size_t size = static_cast<std::size_t>(weights[i] * scale);
        bool text = r.Next() % 10 < 6;
        std::string name = "file" + std::to_string(i) + (text ? ".pas" : ".dll");
        if (i % 50 == 0) name = "文件" + std::to_string(i) + (text ? ".txt" : ".bpl");
        std::string bytes = text ? Text(r, size) : Noise(r, size);
        Write(root / folders[r.Next() % (sizeof folders / sizeof *folders)] / name, bytes);
        total += bytes.size();
    }
    std::printf("generated %d files, %.1f MB\n", count + 8, total / 1048576.0);
    return 0;
}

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
    if (command == "extract" && argc == 4) {
        installer::InstallContext context;
        std::string dest = win::paths::FromHost(argv[3]);
        context.PathBoxText = [&] { return dest; };
        QuietUi ui;
        installer::PackageExtraction extraction(context, ui);
        auto start = std::chrono::steady_clock::now();
        bool ok = extraction.UnzipPackage(win::paths::FromHost(argv[2]), context.InstallDir());
        Report("extract", start);
        return ok && extraction.LastSummary().failed.empty() ? 0 : 1;
    }
    if (command == "backup" && argc == 4) {
        archive::ZipFolderOptions options;
        options.password = settings::kPackagePassword;
        options.level = 6;
        auto start = std::chrono::steady_clock::now();
        archive::ZipFolder(win::paths::FromHost(argv[2]), win::paths::FromHost(argv[3]), options);
        Report("backup", start);
        return 0;
    }
    std::fputs("usage: zip-bench generate <folder> | extract <package> <folder> | backup <folder> <archive>\n", stderr);
    return 2;
}

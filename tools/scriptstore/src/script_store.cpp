#include "jetwriter/script_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "jetwriter/jet_database.h"
#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

Value TextOrNull(const std::optional<std::u16string>& text) {
    if (!text) return Null{};
    return *text;
}

double Today() {
    constexpr double kUnixEpochAsOleDate = 25569.0;  // 1970-01-01 counted from 1899-12-30
    return kUnixEpochAsOleDate + static_cast<double>(std::time(nullptr)) / 86400.0;
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::vector<std::uint8_t> BuildScriptStore(const std::vector<ScriptRow>& rows) {
    Table table;
    table.name = kScriptTable;
    table.columns = {
        {"serial_num", ColumnType::Long},
        {"is_commited", ColumnType::Boolean},
        {"s_content", ColumnType::Memo},
        {"s_guid", ColumnType::Text, 255},
        {"s_dec", ColumnType::Text, 255},
    };
    table.rows.reserve(rows.size());
    for (const ScriptRow& row : rows)
        table.rows.push_back(Row{row.serialNum, row.isCommited, TextOrNull(row.content), TextOrNull(row.guid),
                                 TextOrNull(row.description)});
    return BuildJetDatabase({table}, Today());
}

void WriteScriptStore(const std::string& path, const std::vector<ScriptRow>& rows) {
    std::vector<std::uint8_t> image = BuildScriptStore(rows);
    std::string temporary = path + ".partial";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw JetError(SystemError("cannot create", temporary));
    std::size_t written = 0;
    while (written < image.size()) {
        ssize_t n = ::write(fd, image.data() + written, image.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string message = SystemError("cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw JetError(message);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string message = SystemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        throw JetError(message);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string message = SystemError("cannot replace", path);
        ::unlink(temporary.c_str());
        throw JetError(message);
    }
}

}  // namespace jetwriter

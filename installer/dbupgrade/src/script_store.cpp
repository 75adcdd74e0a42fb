#include "dbupgrade/script_store.h"

#include <mdbtools.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "dbupgrade/db_error.h"
#include "dbupgrade/select_statement.h"
#include "dbupgrade/isolated_call.h"
#include "jet_text.h"
#include "packet_bytes.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace dbupgrade {

namespace {

// The value of "Data Source=" in an OLE DB connection string. The value is not quoted, and a
// folder name may hold a ';': the value ends only at a ';' that starts the next "name=value" pair.
std::string DataSourceOf(const std::string& connectionString) {
    const std::string upper = win::text::UpperAscii(connectionString);
    const std::size_t at = upper.find("DATA SOURCE=");
    if (at == std::string::npos) throw DbError("The connection string names no data source");
    const std::size_t begin = at + std::strlen("DATA SOURCE=");
    std::size_t end = connectionString.find(';', begin);
    while (end != std::string::npos) {
        const std::size_t next = connectionString.find(';', end + 1);
        const std::string segment = connectionString.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        if (segment.find('=') != std::string::npos) break;
        end = next;
    }
    return connectionString.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The Jet reader trusts the file's structure; a file that is not a Jet database at all is
// refused here with a clear reason instead of being handed to it.
void CheckJetHeader(const std::string& hostPath, const std::string& path) {
    std::ifstream file(hostPath, std::ios::binary);
    if (!file) throw DbError("Could not find file '" + path + "'.");
    char header[0x20] = {};
    file.read(header, sizeof header);
    const bool jet = file.gcount() == sizeof header && header[0] == 0 && header[1] == 1 &&
                     (std::memcmp(header + 4, "Standard Jet DB", 16) == 0 ||
                      std::memcmp(header + 4, "Standard ACE DB", 16) == 0);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    const std::streamoff page = header[0x14] == 0 ? 2048 : 4096;
    if (!jet || size < 2 * page || size % page != 0)
        throw DbError("'" + path + "' is not a valid database file or is damaged.");
}

ColumnType TypeOf(int jetType) {
    switch (jetType) {
        case MDB_BOOL: return ColumnType::Boolean;
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT: return ColumnType::Integer;
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC: return ColumnType::Float;
        case MDB_TEXT: return ColumnType::Text;
        case MDB_MEMO: return ColumnType::Memo;
        case MDB_DATETIME: return ColumnType::DateTime;
        default: return ColumnType::Other;
    }
}

struct TableDef {
    MdbTableDef* table;
    explicit TableDef(MdbTableDef* t) : table(t) {}
    ~TableDef() {
        if (table != nullptr) mdb_free_tabledef(table);
    }
    TableDef(const TableDef&) = delete;
    TableDef& operator=(const TableDef&) = delete;
};

struct Database {
    MdbHandle* mdb;
    Database(const std::string& hostPath, const std::string& path) : mdb(mdb_open(hostPath.c_str(), MDB_NOFLAGS)) {
        if (mdb == nullptr) throw DbError("'" + path + "' is not a valid database file or is damaged.");
        detail::PrepareJetText(mdb);
        mdb_set_bind_size(mdb, kScriptStoreBindSize);
        mdb_set_boolean_fmt_numbers(mdb);
        // A throwing constructor runs no destructor: the file is closed here, or it would stay
        // open (and on Windows locked) after a reader that runs in the installer's process.
        if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr) {
            mdb_close(mdb);
            throw DbError("The catalogue of '" + path + "' cannot be read.");
        }
    }
    ~Database() {
        if (mdb != nullptr) mdb_close(mdb);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
};

// Every row of the table; runs in the isolated reader.
DataPacket ReadRows(MdbHandle* mdb, const std::string& name) {
    const std::string jetName = detail::GbkToJetText(name);
    TableDef def(mdb_read_table_by_name(mdb, const_cast<char*>(jetName.c_str()), MDB_TABLE));
    if (def.table == nullptr) throw DbError("The table '" + name + "' does not exist.");
    if (mdb_read_columns(def.table) == nullptr) throw DbError("The columns of '" + name + "' cannot be read.");

    DataPacket packet;
    const unsigned count = def.table->num_cols;
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<int> lengths(count, 0);  // filled by the reader; the buffers' texts are what counts
    for (unsigned i = 0; i < count; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def.table->columns, i));
        packet.columns.push_back({detail::JetTextToGbk(column->name), TypeOf(column->col_type)});
        // Every bound value may be as long as the bind size.
        buffers.emplace_back(new char[kScriptStoreBindSize]);
        buffers.back()[0] = '\0';
        mdb_bind_column(def.table, static_cast<int>(i + 1), buffers.back().get(), &lengths[i]);
    }
    mdb_rewind_table(def.table);
    while (mdb_fetch_row(def.table)) {
        std::vector<std::optional<std::string>> row;
        for (unsigned i = 0; i < count; ++i) {
            const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def.table->columns, i));
            const char* text = buffers[i].get();
            const std::size_t length = strnlen(text, kScriptStoreBindSize);
            // The reader cuts a longer value to the bind size: refuse it rather than run half a script.
            if (length + 8 >= kScriptStoreBindSize)
                throw DbError("A value of column '" + detail::JetTextToGbk(column->name) + "' of '" + name +
                              "' is too long to be read.");
            // The reader binds NULL as the empty text: only a text column can really hold that.
            const bool isNull = length == 0 && column->col_type != MDB_TEXT && column->col_type != MDB_MEMO;
            if (isNull)
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(detail::JetTextToGbk(std::string_view(text, length)));
        }
        packet.rows.push_back(std::move(row));
    }
    return packet;
}

std::string DamagedMessage(const std::string& path) {
    return "'" + path + "' is not a valid database file or is damaged.";
}

}  // namespace

void ScriptStoreConnection::Open() {
    Close();
    const std::string path = DataSourceOf(connectionString_);
    const auto host = win::paths::ToHost(path);
    if (!host) throw DbError("Could not find file '" + path + "'.");
    CheckJetHeader(*host, path);
    RunIsolated(
        [&] {
            Database database(*host, path);
            return std::string();
        },
        DamagedMessage(path));
    path_ = path;
    hostPath_ = *host;
}

void ScriptStoreConnection::Close() {
    path_.clear();
    hostPath_.clear();
}

DataPacket ScriptStoreConnection::ReadTable(const std::string& name) const {
    if (!Connected()) throw DbError("The script store is not open");
    return PacketFromBytes(RunIsolated(
        [&] {
            Database database(hostPath_, path_);
            return PacketToBytes(ReadRows(database.mdb, name));
        },
        DamagedMessage(path_)));
}

void ScriptStoreDataSet::Open() {
    Close();
    if (connection_ == nullptr || !connection_->Connected()) throw DbError("The script store is not open");
    const SelectStatement statement = ParseSelect(commandText_);
    rows_ = EvaluateSelect(statement, connection_->ReadTable(statement.table));
    active_ = true;
}

void ScriptStoreDataSet::Close() {
    rows_ = DataPacket{};
    active_ = false;
}

DataPacket ScriptStoreDataSet::ProvideData() const {
    if (!active_) throw DbError("The data set is closed");
    return rows_;
}

}  // namespace dbupgrade

// The connection to the script store, a Jet 4 database file, and the data set that reads a
// query's rows from it. Text comes out as GBK.
#pragma once

#include <memory>
#include <string>

#include "dbupgrade/data_packet.h"

namespace dbupgrade {

// Scripts longer than this (in bytes of UTF-8 text) are refused rather than cut.
inline constexpr std::size_t kScriptStoreBindSize = 8u << 20;

class ScriptStoreConnection {
public:
    ScriptStoreConnection();
    ~ScriptStoreConnection();
    ScriptStoreConnection(const ScriptStoreConnection&) = delete;
    ScriptStoreConnection& operator=(const ScriptStoreConnection&) = delete;

    void SetKeepConnection(bool keep) { keepConnection_ = keep; }
    void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
    void SetConnectionString(std::string text) { connectionString_ = std::move(text); }
    const std::string& ConnectionString() const { return connectionString_; }

    // Opens the file named by "Data Source=" of the connection string (a Windows path).
    // DbError when it is missing, unreadable or not a Jet database.
    void Open();
    void Close();
    bool Connected() const;

    // Every row of a table, columns in table order. DbError when the table is missing, the
    // connection closed, or a value longer than kScriptStoreBindSize.
    DataPacket ReadTable(const std::string& table) const;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string connectionString_;
    bool keepConnection_ = true;
    bool loginPrompt_ = false;
};

// The data set on the script store with its provider: Open runs the command text and keeps the
// rows; ProvideData delivers them as one packet.
class ScriptStoreDataSet {
public:
    void SetConnection(ScriptStoreConnection* connection) { connection_ = connection; }
    void SetCommandText(std::string text) { commandText_ = std::move(text); }
    const std::string& CommandText() const { return commandText_; }

    // DbError when the query cannot be read or run.
    void Open();
    void Close();
    bool Active() const { return active_; }
    // Every row of the open data set; DbError when it is closed.
    DataPacket ProvideData() const;

private:
    ScriptStoreConnection* connection_ = nullptr;
    std::string commandText_;
    DataPacket rows_;
    bool active_ = false;
};

}  // namespace dbupgrade

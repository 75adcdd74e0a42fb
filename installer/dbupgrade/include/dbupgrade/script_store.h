// The connection to the script store, a Jet 4 database file, and the data set that reads a
// query's rows from it. Text comes out as GBK.
//
// The Jet reader trusts the file's structure and can crash on a damaged file, so every read of
// the file runs in a child process: damage becomes an error, never the end of the installer.
#pragma once

#include <string>

#include "dbupgrade/data_packet.h"

namespace dbupgrade {

// Scripts longer than this (in bytes of UTF-8 text) are refused rather than cut.
inline constexpr std::size_t kScriptStoreBindSize = 8u << 20;

class ScriptStoreConnection {
public:
    void SetKeepConnection(bool keep) { keepConnection_ = keep; }
    void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
    void SetConnectionString(std::string text) { connectionString_ = std::move(text); }
    const std::string& ConnectionString() const { return connectionString_; }

    // Opens the file named by "Data Source=" of the connection string (a Windows path).
    // DbError when it is missing, unreadable or not a Jet database.
    void Open();
    void Close();
    bool Connected() const { return !hostPath_.empty(); }

    // Every row of a table, columns in table order. DbError when the table is missing, the
    // connection closed, or a value longer than kScriptStoreBindSize.
    DataPacket ReadTable(const std::string& table) const;

private:
    std::string path_;      // the Windows path of the open file
    std::string hostPath_;  // empty while closed
    std::string connectionString_;
    // Settings the callers make; every read opens the file afresh and never asks for a login.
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

// The connection to the product database on the private MySQL server. The text of every
// statement and value is GBK, and so is the connection's character set, so the server and the
// client library's escaping both read double-byte characters whole.
#pragma once

#include <string>

struct st_mysql;

namespace dbupgrade {

class MySqlConnection {
public:
    MySqlConnection() = default;
    ~MySqlConnection();
    MySqlConnection(const MySqlConnection&) = delete;
    MySqlConnection& operator=(const MySqlConnection&) = delete;

    void SetUsername(std::string value) { username_ = std::move(value); }
    void SetPassword(std::string value) { password_ = std::move(value); }
    void SetDatabase(std::string value) { database_ = std::move(value); }
    void SetServer(std::string value) { server_ = std::move(value); }
    void SetPort(int value) { port_ = value; }
    // How long Connect waits for the server's answer (10 seconds unless set).
    void SetConnectTimeout(unsigned seconds) { connectTimeout_ = seconds; }

    const std::string& Username() const { return username_; }
    const std::string& Database() const { return database_; }
    const std::string& Server() const { return server_; }
    int Port() const { return port_; }

    // Connects with the settings above over TCP; raises DbError with the server's reason.
    // The password never appears in an error text.
    void Connect();
    // No effect when not connected.
    void Disconnect();
    bool Connected() const { return handle_ != nullptr; }

    // The value as an SQL string literal, escaped by the client library for the connection's
    // character set. DbError when not connected.
    std::string QuoteValue(const std::string& value) const;
    // An identifier in backquotes, inner backquotes doubled.
    static std::string QuoteName(const std::string& name);

    // The client library's handle; nullptr when not connected.
    st_mysql* Handle() const { return handle_; }

private:
    std::string username_;
    std::string password_;
    std::string database_;
    std::string server_;
    int port_ = 3306;
    unsigned connectTimeout_ = 10;
    st_mysql* handle_ = nullptr;
};

}  // namespace dbupgrade

#include "dbupgrade/mysql_connection.h"

#include <mysql.h>

#include <vector>

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade {

MySqlConnection::~MySqlConnection() { Disconnect(); }

void MySqlConnection::Connect() {
    Disconnect();
    MYSQL* mysql = mysql_init(nullptr);
    if (mysql == nullptr) throw DbError("MySQL client: out of memory");
    const unsigned connectTimeout = connectTimeout_;
    const unsigned localInfile = 0;
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "gbk");
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    if (mysql_real_connect(mysql, server_.c_str(), username_.c_str(), password_.c_str(), database_.c_str(),
                           static_cast<unsigned>(port_), nullptr, 0) == nullptr) {
        const std::string reason = mysql_error(mysql);
        mysql_close(mysql);
        throw DbError(reason);
    }
    handle_ = mysql;
}

void MySqlConnection::Disconnect() {
    if (handle_ != nullptr) {
        mysql_close(handle_);
        handle_ = nullptr;
    }
}

std::string MySqlConnection::QuoteValue(const std::string& value) const {
    if (handle_ == nullptr) throw DbError("MySQL connection is not open");
    // Each byte may become two, plus the closing zero: 3 bytes need room for 7.
    std::vector<char> escaped(value.size() * 2 + 1);
    const unsigned long length = mysql_real_escape_string(handle_, escaped.data(), value.data(), value.size());
    return "'" + std::string(escaped.data(), length) + "'";
}

std::string MySqlConnection::QuoteName(const std::string& name) {
    // A GBK trail byte may be 0x60: only a backquote that is a character of its own is doubled.
    std::string quoted = "`";
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = win::text::CharLength(name, i);
        // The name a`b becomes `a``b`.
        if (length == 1 && name[i] == '`') quoted += '`';
        quoted.append(name, i, length);
        i += length;
    }
    return quoted + "`";
}

}  // namespace dbupgrade

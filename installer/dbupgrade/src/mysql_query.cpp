/*
 * Runs SQL over a MySqlConnection and offers the result as a cursor that also takes new rows. Open
 * fetches the whole result to the client and stands on its first row; Execute discards results.
 * Append starts a row, the setters collect SQL literals by column index, and Post inserts them
 * into the table the columns came from. An open result is therefore needed for appending, even one
 * without rows, and posted rows do not appear in it.
 */
#include "dbupgrade/mysql_query.h"

#include <mysql.h>

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade {

MySqlQuery::~MySqlQuery() { Close(); }

MySqlConnection& MySqlQuery::Connection() const {
    if (connection_ == nullptr || !connection_->Connected()) throw DbError("MySQL connection is not open");
    return *connection_;
}

void MySqlQuery::Run() {
    // Connection() raises DbError when there is no open connection, so no null handle reaches the
    // client library.
    MYSQL* mysql = Connection().Handle();
    if (mysql_real_query(mysql, sql_.data(), sql_.size()) != 0) throw DbError(mysql_error(mysql));
}

void MySqlQuery::Open() {
    Close();
    Run();
    MYSQL* mysql = connection_->Handle();
    MYSQL_RES* result = mysql_store_result(mysql);
    if (result == nullptr) {
        // A null result with columns expected means that fetching failed; with none, the
        // statement, such as an update, gives no rows.
        if (mysql_field_count(mysql) != 0) throw DbError(mysql_error(mysql));
        throw DbError("Query returned no result set");
    }
    // Rows of any further result sets (a procedure call) are dropped.
    while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0) mysql_free_result(mysql_store_result(mysql));

    result_ = result;
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::string table;
    bool oneTable = count > 0;
    for (unsigned i = 0; i < count; ++i) {
        columnNames_.emplace_back(fields[i].name, fields[i].name_length);
        tableColumns_.emplace_back(fields[i].org_name, fields[i].org_name_length);
        std::string own = MySqlConnection::QuoteName(std::string(fields[i].db, fields[i].db_length)) + "." +
                          MySqlConnection::QuoteName(std::string(fields[i].org_table, fields[i].org_table_length));
        // An expression such as count(*) has no table of origin, and a join has several; in both
        // cases table_ stays empty and Post refuses.
        if (fields[i].org_table_length == 0 || (i > 0 && own != table)) oneTable = false;
        table = own;
    }
    table_ = oneTable ? table : "";
    // Fields can be read right after Open without a call to Next.
    Next();
}

void MySqlQuery::Execute() {
    Close();
    Run();
    MYSQL* mysql = connection_->Handle();
    // Each result must be taken before the connection accepts another statement, and a procedure
    // call can give several. An error in a later one shows up only here.
    for (;;) {
        MYSQL_RES* result = mysql_store_result(mysql);
        if (result != nullptr) mysql_free_result(result);
        else if (mysql_field_count(mysql) != 0) throw DbError(mysql_error(mysql));
        if (!mysql_more_results(mysql)) break;
        if (mysql_next_result(mysql) > 0) throw DbError(mysql_error(mysql));
    }
}

void MySqlQuery::Close() {
    if (result_ != nullptr) mysql_free_result(result_);
    result_ = nullptr;
    columnNames_.clear();
    tableColumns_.clear();
    table_.clear();
    // Both pointed into the result just freed.
    row_ = nullptr;
    lengths_ = nullptr;
    appending_ = false;
    newRow_.clear();
}

bool MySqlQuery::Eof() const { return row_ == nullptr; }

void MySqlQuery::Next() {
    if (result_ == nullptr) return;
    row_ = mysql_fetch_row(result_);
    // The lengths belong to the row fetched last and must be taken anew for each; they keep zero
    // bytes inside a value.
    lengths_ = row_ != nullptr ? mysql_fetch_lengths(result_) : nullptr;
}

int MySqlQuery::RecordCount() const { return result_ != nullptr ? static_cast<int>(mysql_num_rows(result_)) : 0; }

int MySqlQuery::ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columnNames_.size(); ++i)
        if (win::text::EqualsIgnoreCase(columnNames_[i], name)) return static_cast<int>(i);
    return -1;
}

FieldValue MySqlQuery::FieldByName(const std::string& name) const {
    const int index = result_ != nullptr ? ColumnIndex(name) : -1;
    if (index < 0) throw FieldNotFoundError(name);
    if (appending_) {
        // While a row is being appended, reads give the literal to be inserted, so text comes back
        // quoted and escaped; a column not yet set reads as NULL.
        const auto it = newRow_.find(index);
        return FieldValue(name, it != newRow_.end() ? std::optional<std::string>(it->second) : std::nullopt);
    }
    if (row_ == nullptr || row_[index] == nullptr) return FieldValue(name, std::nullopt);
    return FieldValue(name, std::string(row_[index], lengths_[index]));
}

void MySqlQuery::Append() {
    if (result_ == nullptr) throw DbError("Cannot append: the query is not open");
    appending_ = true;
    newRow_.clear();
}

void MySqlQuery::SetFieldText(const std::string& name, const std::string& value) {
    const int index = result_ != nullptr ? ColumnIndex(name) : -1;
    if (index < 0) throw FieldNotFoundError(name);
    if (!appending_) throw DbError("The query is not in append mode");
    // Setting a column again replaces its literal.
    newRow_[index] = Connection().QuoteValue(value);
}

void MySqlQuery::SetFieldInteger(const std::string& name, int value) {
    const int index = result_ != nullptr ? ColumnIndex(name) : -1;
    if (index < 0) throw FieldNotFoundError(name);
    if (!appending_) throw DbError("The query is not in append mode");
    newRow_[index] = std::to_string(value);
}

void MySqlQuery::Post() {
    if (!appending_) throw DbError("The query is not in append mode");
    if (table_.empty()) throw DbError("Cannot insert: the query's columns do not come from one table");
    std::string columns;
    std::string values;
    // Columns that were not set are left out, so the server applies their defaults. With a set to
    // x and b to 5 the lists are `a`,`b` and 'x',5.
    for (const auto& [index, literal] : newRow_) {
        if (!columns.empty()) {
            columns += ',';
            values += ',';
        }
        // The setters go by the result's column name, which may be an alias; the insert needs the
        // name in the table.
        columns += MySqlConnection::QuoteName(tableColumns_[static_cast<std::size_t>(index)]);
        values += literal;
    }
    const std::string insert = "insert into " + table_ + " (" + columns + ") values (" + values + ")";
    MYSQL* mysql = Connection().Handle();
    if (mysql_real_query(mysql, insert.data(), insert.size()) != 0) throw DbError(mysql_error(mysql));
    // Reached only on success: after a refused insert the row and its values are still pending.
    appending_ = false;
    newRow_.clear();
}

}  // namespace dbupgrade

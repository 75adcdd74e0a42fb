// A query on the MySQL connection: open a statement that returns rows (the whole result is
// fetched, the first row is current), execute any statement, read columns by name, and append
// a row that is inserted into the table of the opened SELECT.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbupgrade/field_value.h"
#include "dbupgrade/mysql_connection.h"

struct st_mysql_res;

namespace dbupgrade {

class MySqlQuery {
public:
    MySqlQuery() = default;
    ~MySqlQuery();
    MySqlQuery(const MySqlQuery&) = delete;
    MySqlQuery& operator=(const MySqlQuery&) = delete;

    void SetConnection(MySqlConnection* connection) { connection_ = connection; }
    void SetSql(std::string sql) { sql_ = std::move(sql); }
    const std::string& Sql() const { return sql_; }

    // Runs the SQL text and keeps its rows; the first row is current. DbError on failure, the
    // query then stays closed.
    void Open();
    // Runs the SQL text; rows it may return are read and dropped. DbError on failure.
    void Execute();
    void Close();
    bool Active() const { return result_ != nullptr; }

    bool Eof() const;
    void Next();
    int RecordCount() const;

    // The current row's column; FieldNotFoundError when there is no such column or the query
    // is closed. An empty result reads NULL.
    FieldValue FieldByName(const std::string& name) const;

    // A new row for the table of the opened SELECT: set columns by name (FieldNotFoundError for
    // a column the query does not have), then Post inserts it with exactly the columns set.
    // DbError when the insert fails or the result does not come from one table.
    void Append();
    void SetFieldText(const std::string& name, const std::string& value);
    void SetFieldInteger(const std::string& name, int value);
    void Post();

private:
    MySqlConnection& Connection() const;
    int ColumnIndex(const std::string& name) const;  // -1 when missing
    void Run();

    MySqlConnection* connection_ = nullptr;
    std::string sql_;
    st_mysql_res* result_ = nullptr;
    std::vector<std::string> columnNames_;
    std::vector<std::string> tableColumns_;  // the columns' names in their table
    std::string table_;  // `db`.`table` of the result, empty when the columns have no single table
    char** row_ = nullptr;
    unsigned long* lengths_ = nullptr;
    bool appending_ = false;
    std::map<int, std::string> newRow_;  // column index -> SQL literal
};

}  // namespace dbupgrade

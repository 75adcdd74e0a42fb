// The rows of a script-store query held in memory: the data packet that the provider delivers
// and the in-memory data set that the caller walks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dbupgrade/field_value.h"

namespace dbupgrade {

enum class ColumnType { Boolean, Integer, Float, Text, Memo, DateTime, Other };

struct DataColumn {
    std::string name;
    ColumnType type = ColumnType::Other;
};

// Column names and types, then every row's values as text (GBK; booleans "1" or "0";
// nullopt for NULL), rows in the order the store delivered them.
struct DataPacket {
    std::vector<DataColumn> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

class ClientDataSet {
public:
    // Loads the packet; the first row is current.
    void SetData(DataPacket packet);
    int RecordCount() const { return static_cast<int>(packet_.rows.size()); }
    void First() { current_ = 0; }
    void Next();
    bool Eof() const { return current_ >= packet_.rows.size(); }

    // The current row's column (matched without regard to case); FieldNotFoundError for a
    // column the packet does not have. Past the last row every column reads NULL.
    FieldValue FieldByName(const std::string& name) const;

private:
    DataPacket packet_;
    std::size_t current_ = 0;
    bool loaded_ = false;
};

}  // namespace dbupgrade

// One column value of the current row of a data set, read by name.
#pragma once

#include <optional>
#include <string>

namespace dbupgrade {

class FieldValue {
public:
    FieldValue(std::string name, std::optional<std::string> value) : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& Name() const { return name_; }
    bool IsNull() const { return !value_.has_value(); }
    // NULL reads as the empty text.
    std::string AsString() const { return value_.value_or(std::string()); }
    // NULL reads as 0; a text that is not a whole number raises ConvertError.
    int AsInteger() const;

private:
    std::string name_;
    std::optional<std::string> value_;
};

}  // namespace dbupgrade

/*
 * Reads NULL as 0; other text must be a whole number.
 */
#include "dbupgrade/field_value.h"

#include "dbupgrade/db_error.h"

namespace dbupgrade {

int FieldValue::AsInteger() const { return value_ ? StrToInt(*value_) : 0; }

}  // namespace dbupgrade

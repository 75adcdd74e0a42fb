/*
 * Steps through a packet of rows held in memory, starting at the first row after each SetData.
 */
#include "dbupgrade/data_packet.h"

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade {

void ClientDataSet::SetData(DataPacket packet) {
    packet_ = std::move(packet);
    current_ = 0;
    loaded_ = true;
}

void ClientDataSet::Next() {
    if (current_ < packet_.rows.size()) ++current_;
}

FieldValue ClientDataSet::FieldByName(const std::string& name) const {
    for (std::size_t i = 0; loaded_ && i < packet_.columns.size(); ++i) {
        if (!win::text::EqualsIgnoreCase(packet_.columns[i].name, name)) continue;
        // Past the last row a known column reads as NULL, while an unknown name still raises
        // FieldNotFoundError.
        if (Eof()) return FieldValue(name, std::nullopt);
        return FieldValue(name, packet_.rows[current_][i]);
    }
    throw FieldNotFoundError(name);
}

}  // namespace dbupgrade

// A data packet as bytes, to carry it out of the isolated reader.
#pragma once

#include <string>

#include "dbupgrade/data_packet.h"

namespace dbupgrade {

std::string PacketToBytes(const DataPacket& packet);
// DbError when the bytes are not a whole packet.
DataPacket PacketFromBytes(const std::string& bytes);

}  // namespace dbupgrade

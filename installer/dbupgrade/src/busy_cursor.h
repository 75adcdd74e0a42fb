// The busy cursor for the length of one database call, restored also when the call fails.
#pragma once

#include "installer/user_interface.h"

namespace dbupgrade {

class BusyCursor {
public:
    explicit BusyCursor(installer::UserInterface& ui) : ui_(ui) { ui_.SetBusyCursor(true); }
    ~BusyCursor() { ui_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    installer::UserInterface& ui_;
};

}  // namespace dbupgrade

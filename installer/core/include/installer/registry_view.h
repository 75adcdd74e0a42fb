// The registry view of the product's keys below HKEY_LOCAL_MACHINE\SOFTWARE (the installation
// folder, the uninstall entry, the autorun value). The shipped installers have always been 32-bit
// programs, so on 64-bit Windows every installation recorded itself in the 32-bit view
// (SOFTWARE\WOW6432Node). Every build names that view explicitly, so a 64-bit build finds those
// installations and writes where the 32-bit build writes; 32-bit Windows ignores the flag, and
// keys outside SOFTWARE (the services) have one view only.
#pragma once

#include "platform/registry.h"

namespace installer {

constexpr win::REGSAM kProductRegistryView = win::KEY_WOW64_32KEY;

}  // namespace installer

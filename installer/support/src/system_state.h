// What the system holds of the product, as text files of the support bundle: its registry
// values, the state of its three services and the drives. Read only: keys are opened for
// reading, the service manager for connecting and querying.
#pragma once

#include "bundle_folder.h"

namespace installer {

// registry.txt: the product's key (with "rootdir") and its subkeys, the Add/Remove Programs
// key, and the autorun value, each in the 32-bit view where the installer writes them. A
// value whose name names a password shows "***".
void WriteRegistryText(BundleFolder& bundle);

// services.txt: for the database service (DbServiceName), the backup service and the FTP
// service their state, start type and program (ImagePath).
void WriteServicesText(BundleFolder& bundle);

// drives.txt: every drive letter in use with its type and its free and total space.
void WriteDrivesText(BundleFolder& bundle);

}  // namespace installer

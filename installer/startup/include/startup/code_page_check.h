// The installer and the product are ANSI programs whose texts, registry key names and paths are
// GBK: on a PC whose code page for non-Unicode programs is not 936 (an English Windows, or the
// "UTF-8 for worldwide language support" option) every Chinese name that the installer wrote
// would come out garbled, and the product would not find it. So the installer stops before it
// changes anything and says which setting to change, in Chinese and in English, so that it is
// readable whatever language the PC shows.
#pragma once

#include <string>
#include <vector>

#include "startup/startup_refusal.h"

namespace installer {

// The message for a PC whose ANSI code page is `codePage` (GBK text).
std::string WrongCodePageMessage(unsigned codePage);

// True when the installer may go on (code page 936). Otherwise it has said why (an error
// dialog unless the switches ask for no message boxes; standard error; the /LOG= file when one
// is named) and the caller ends with the returned exit code 1.
bool HasChineseCodePage(const std::vector<std::string>& arguments, int* exitCode,
                        const StartUpProgram& program = InstallerProgram());

}  // namespace installer

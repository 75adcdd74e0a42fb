/*
 * Holds the process-wide settings strings and derives the installation folder; while PathBoxText
 * is unset, the folder comes out as "\".
 */
#include "installer/install_context.h"

#include "common/path_text.h"

namespace installer {

std::string ShortCompanyName;
std::string DefaultInstallDir;
std::string DbServiceName;

std::string AddTrailingBackslash(const std::string& text) { return common::IncludeTrailingBackslash(text); }

std::string InstallContext::InstallDir() const { return AddTrailingBackslash(PathBoxText ? PathBoxText() : ""); }

}  // namespace installer

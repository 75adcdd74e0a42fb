// Undoing a failed install run from the smart backup of this run.
#pragma once

#include <functional>

#include "installer/install_context.h"
#include "installer/user_interface.h"
#include "pipeline/shortcut_changes.h"

namespace installer {

inline constexpr const char kRollbackQuestion[] = "安装过程中出现错误，是否进行撤销安装操作！";
// The error when the backup archive could not be put back.
inline constexpr const char kRollbackFailedMessage[] = "程序安装失败";

class Rollback {
public:
    // releaseScriptStore closes the script-store connection, so its file inside the installation
    // folder is no longer open while the folder is restored. shortcuts: what the run changed
    // among the shortcut files (it may still be empty when the undo comes).
    Rollback(const InstallContext& context, UserInterface& ui, std::function<void()> releaseScriptStore = {},
             ShortcutChanges* shortcuts = nullptr)
        : context_(context), ui_(ui), releaseScriptStore_(std::move(releaseScriptStore)), shortcuts_(shortcuts) {}

    // Without a backup archive of this run: returns at once. Otherwise asks; on yes removes the
    // database service, extracts the archive over the installation folder (with the keep rules
    // of the package extraction), puts the shortcut files back as they were before the run and
    // registers and starts the database service again. When the archive cannot be extracted the
    // shortcuts stay as the run wrote them (they name the programs in the folder).
    void RollbackInstall();

private:
    const InstallContext& context_;
    UserInterface& ui_;
    std::function<void()> releaseScriptStore_;
    ShortcutChanges* shortcuts_;
};

}  // namespace installer

// Stopping the product services, and for a clean target removing them and emptying the folder
// once the backup holds its files; deleting the old database files on a fresh install.
#include <utility>
#include <vector>

#include "dbservice/service_functions.h"
#include "file_sweep.h"
#include "folder_guard.h"
#include "pipeline/previous_installation.h"
#include "platform/files.h"

namespace installer {

namespace {

// The stops of the product services in one run: each one is waited for until the service and
// its program have ended, since the backup and the extraction that follow read and overwrite
// the files a server still writes while it stops. When one does not stop, the services stopped
// before it are started again, and the one that did not stop is left as it is.
class ServiceStops {
public:
    explicit ServiceStops(UserInterface& ui) : ui_(ui) {}

    // label: the service as the status texts name it ("数据库服务"). False when it did not stop.
    bool Stop(const std::string& name, const std::string& label) {
        const StopOutcome outcome =
            StopService(name, StatusWhileWaiting(ui_, "正在等待" + label + "停止，可能需要几分钟，请稍等 ..."));
        if (outcome == StopOutcome::Stopped) stopped_.emplace_back(name, label);
        if (outcome != StopOutcome::NotStopped) return true;
        Restart();
        ui_.ShowStatus(label + "未能停止，安装已停止");
        ui_.ShowErrMsg(NotStoppedMessage(name, label));
        return false;
    }

private:
    void Restart() {
        for (auto it = stopped_.rbegin(); it != stopped_.rend(); ++it) {
            ui_.ShowStatus("正在重新启动" + it->second + "...");
            ui_.ProcessMessages();
            StartServiceByName(it->first, StatusWhileWaiting(ui_, "正在等待" + it->second + "启动，请稍等 ..."));
        }
    }

    UserInterface& ui_;
    std::vector<std::pair<std::string, std::string>> stopped_;  // name and label, in the order stopped
};

}  // namespace

std::string NotStoppedMessage(const std::string& name, const std::string& label) {
    return label + "（" + name + "）未能停止。\r\n\r\n"
           "为保护数据，本次安装已停止：没有备份、覆盖或删除任何文件。\r\n"
           "请稍后再试，或重新启动计算机后再安装。";
}

bool PreviousInstallation::StopOldServices() {
    ServiceStops stops(ui_);
    ui_.ShowStatus("停止数据库服务");
    if (!stops.Stop(DbServiceName, "数据库服务")) return false;
    ui_.ProcessMessages();
    ui_.ShowStatus("");
    ui_.ShowStatus("停止Kanvio自动备份服务");
    if (!stops.Stop(kBackupServiceName, "Kanvio自动备份服务")) return false;
    ui_.ShowStatus("停止FTP服务");
    if (!stops.Stop(kFtpServiceName, "FTP服务")) return false;
    ui_.ProcessMessages();
    return true;
}

namespace {

// What the smart backup leaves out (hidden and system files) stays on disk, so that the run
// deletes nothing its backup archive does not hold.
bool HeldByBackup(const win::TSearchRec& file) { return !(file.Attr & (win::faHidden | win::faSysFile)); }

bool BackupWritten(const InstallContext& context) {
    return !context.FBackupFile.empty() && win::FileExists(context.FBackupFile);
}

}  // namespace

void PreviousInstallation::ClearCleanTarget() {
    if (!context_.FCleanTarget) return;
    ui_.ShowStatus("卸载数据库服务");
    RemoveServiceByName(DbServiceName);
    ui_.ShowStatus("卸载Kanvio自动备份服务");
    RemoveServiceByName(kBackupServiceName);
    ui_.ShowStatus("卸载FTP服务");
    RemoveServiceByName(kFtpServiceName);
    const std::string dir = context_.InstallDir();
    if (BackupWritten(context_) && MayEmptyFolder(dir)) DeleteFilesBelow(dir, HeldByBackup);
}

void PreviousInstallation::RemoveOldDatabase() {
    if (context_.FCleanTarget || context_.FUpgrade) return;
    // The old database goes only when this run's backup archive holds it, and only what it holds.
    if (!BackupWritten(context_)) return;
    const std::string data = context_.InstallDir() + "VelmoraMySQL\\data\\";
    if (MayEmptyFolder(data)) DeleteFilesBelow(data, HeldByBackup);
}

}  // namespace installer

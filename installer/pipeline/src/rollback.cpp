// The undo of a failed install run from this run's smart backup.
#include "pipeline/rollback.h"

#include "dbservice/db_provisioning.h"
#include "dbservice/service_functions.h"
#include "pipeline/package_extraction.h"
#include "platform/files.h"

namespace installer {

void Rollback::RollbackInstall() {
    if (context_.FBackupFile.empty()) return;
    if (!ui_.ShowConfirmYesNoMsg(kRollbackQuestion)) return;

    if (releaseScriptStore_) releaseScriptStore_();

    // Without the archive nothing can come back: the database service the failed run left stays
    // as it is rather than being removed with nothing to restore.
    if (!win::FileExists(context_.FBackupFile)) {
        ui_.ShowErrMsg(kRollbackFailedMessage);
        return;
    }

    ui_.ShowStatus("停止数据库服务");
    ui_.ProcessMessages();
    StopServiceByName(DbServiceName);
    ui_.ProcessMessages();
    ui_.ShowStatus("卸载数据库服务");
    RemoveServiceByName(DbServiceName);
    ui_.ShowStatus("");
    ui_.ShowStatus("安装程序出错，正在进行撤销安装...");

    PackageExtraction restore(context_, ui_);
    if (restore.UnzipPackage(context_.FBackupFile, context_.InstallDir())) {
        if (shortcuts_) shortcuts_->Undo();
        DbServiceSetup(context_, ui_).RegisterAndStartDbService();
    } else {
        ui_.ShowErrMsg(kRollbackFailedMessage);
    }
}

}  // namespace installer

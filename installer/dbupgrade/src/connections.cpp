#include <cstdio>
#include <optional>
#include <string>

#include "dbupgrade/config_value.h"
#include "dbupgrade/db_error.h"
#include "dbupgrade/db_upgrade.h"
#include "dbupgrade/installation_database.h"
#include "dbupgrade/server_identity.h"
#include "dbupgrade/update_log.h"
#include "common/build_settings.h"
#include "platform/profile.h"

namespace dbupgrade {
namespace {

constexpr char kConnectionFormat[] =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False;Jet OLEDB:Database Password=";

}  // namespace

DbUpgrade::DbUpgrade(const installer::InstallContext& context, installer::UserInterface& ui)
    : context_(context), ui_(ui) {
    dsAdoDataSet_.SetConnection(&con_);
}

void DbUpgrade::WriteUpdateLog(const std::string& message) { dbupgrade::WriteUpdateLog(context_, message); }

bool DbUpgrade::OpenConnections() {
    if (!OpenScriptStore()) return false;
    return OpenDatabase();
}

bool DbUpgrade::OpenScriptStore() {
    const std::string path = context_.InstallDir() + kScriptStoreFile;
    try {
        con_.SetKeepConnection(true);
        con_.SetLoginPrompt(false);
        // A repeated call reopens the store at the folder the context gives now.
        if (con_.Connected()) con_.Close();
        std::string connectionString = kConnectionFormat;
        // Replaced as text, not formatted, so a percent sign in the folder name stays as it is.
        connectionString.replace(connectionString.find("%s"), 2, path);
        con_.SetConnectionString(connectionString);
        con_.Open();
        WriteUpdateLog("连接" + path + "数据库成功");
        return true;
    } catch (const std::exception& error) {
        WriteUpdateLog("连接" + path + "数据库失败" + error.what());
        return false;
    }
}

bool DbUpgrade::OpenDatabase() {
    Cnt_.Disconnect();
    SetInstallationDatabase(Cnt_, context_);
    const int port = Cnt_.Port();
    std::optional<std::string> foreign;
    try {
        Cnt_.Connect();
        foreign = ForeignServerReason(Cnt_, InstallationDataFolder(context_), port);
    } catch (const DbError& error) {
        if (!Cnt_.Connected()) return false;
        foreign = std::string("端口 ") + std::to_string(port) + " 上应答的数据库服务器说不出它的数据目录：" + error.what();
    }
    if (!foreign) return true;
    // Nothing of the run touches that server: the reason goes to the update log and the run's log.
    Cnt_.Disconnect();
    ui_.LogLine(*foreign);
    WriteUpdateLog(*foreign);
    return false;
}

void DbUpgrade::CloseScriptStore() {
    // The data set works through con_, so it closes first.
    dsAdoDataSet_.Close();
    con_.Close();
}

void DbUpgrade::CloseConnections() {
    CloseScriptStore();
    Cnt_.Disconnect();
}

}  // namespace dbupgrade

// Writing the database service's settings and installing and starting the service.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/build_settings.h"
#include "dbservice/db_provisioning.h"
#include "dbservice/poll_clock.h"
#include "dbservice/port_probe.h"
#include "dbservice/service.h"
#include "dbservice/service_functions.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/security.h"

namespace installer {

namespace {

// A service name that can stand in a batch line as it is: no control characters (a line break
// would add a command of its own), no quotes, and none of the characters the command processor
// treats as operators or variable marks.
// The second byte of a GBK double-byte character is part of its character, not an operator.
bool IsUsableServiceName(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); i += win::text::CharLength(name, i)) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (win::text::CharLength(name, i) == 2) continue;
        if (c < 0x20 || c == 0x7F || std::strchr("\"%&|<>^\\/", c) != nullptr) return false;
    }
    return true;
}

// A path for a batch line: a percent sign would be taken as a variable mark, so it is doubled
// (the batch file then reads it as one percent sign).
std::string BatchText(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The my.ini port keys and the config.ini keys for a chosen port.
void WritePortSettings(win::TIniFile& myIni, win::TIniFile& config, const std::string& port, bool identity) {
    myIni.WriteString("mysqld", "port", port);
    myIni.WriteString("client", "port", port);
    if (identity) {
        config.WriteString("Database", "Server", EncodeConfigValue("127.0.0.1"));
        config.WriteString("Database", "DatabaseName", EncodeConfigValue(DbServiceName));
        config.WriteString("Database", "User", EncodeConfigValue("root"));
        config.WriteString("Database", "Pw", EncodeConfigValue(settings::kDbPassword));
    }
    config.WriteInteger("Database", "Port", std::stoi(port));
}

}  // namespace

bool DbServiceSetup::PortTakenByAnother(const std::string& ServiceName) const {
    if (GetServiceStatusText(ServiceName) == "运行") return false;  // the listener is the service itself
    const std::string port = win::TIniFile(InstallDir() + "VelmoraMySQL\\my.ini").ReadString("mysqld", "port", "");
    char* end = nullptr;
    const long number = std::strtol(port.c_str(), &end, 10);
    return !port.empty() && *end == '\0' && PortInUse(static_cast<int>(number));
}

bool DbServiceSetup::ServerProgramExists() const {
    return win::FileExists(InstallDir() + "VelmoraMySQL\\bin\\mysqld.exe");
}

std::string DbServiceSetup::StartWaitText() { return "正在等待" + ShortCompanyName + "数据库服务启动，请稍等 ..."; }

void DbServiceSetup::Status(const std::string& text) {
    ui_.ShowStatus(text);
    ui_.ProcessMessages();
}

bool DbServiceSetup::WriteDbConfig() {
    try {
        if (!ServerProgramExists()) return false;
        win::TIniFile config(InstallDir() + "conf\\config.ini");
        win::TIniFile myIni(InstallDir() + "VelmoraMySQL\\my.ini");
        if (context_.FCleanTarget || !context_.FUpgrade) {
            std::string port = FindFreeDbPort();
            // With no free port nothing is written: empty port keys would leave the server's
            // option file unusable.
            if (port.empty()) return false;
            WritePortSettings(myIni, config, port, true);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool DbServiceSetup::InstallDbServiceByScript(const std::string& ServiceName) {
    try {
        if (!ServerProgramExists()) return false;
        if (!IsUsableServiceName(ServiceName)) return false;
        if (PortTakenByAnother(ServiceName)) return false;
        if (!ProtectServerFolder()) return false;
        std::string batch = InstallDir() + "VelmoraMySQL\\startmysql.bat";
        if (win::FileExists(batch)) win::DeleteFileA(batch.c_str());
        PollSleep(500);
        std::string text = "\"" + BatchText(InstallDir() + "VelmoraMySQL\\bin\\mysqld") + "\" --install " + ServiceName +
                           "  --defaults-file=\"" + BatchText(InstallDir() + "VelmoraMySQL\\my.ini") + "\"\r\n" +
                           "net start " + ServiceName + "\r\n";
        if (!win::WriteFileBytes(batch, text)) return false;
        RunBatchAndWait(batch, ui_);
        // net start may give up on a first start that takes long (a new data folder, a virus
        // scanner reading the server's program) while the server still reports progress.
        return WaitForServiceStart(ServiceName, StatusWhileWaiting(ui_, StartWaitText()));
    } catch (...) {
        return false;
    }
}

bool DbServiceSetup::CreateDbService() {
    try {
        auto service = std::make_unique<TService>();
        std::string name = DbServiceName;
        std::string port = FindFreeDbPort();
        if (port.empty()) return false;  // nothing written, nothing created
        win::TIniFile myIni(InstallDir() + "VelmoraMySQL\\my.ini");
        win::TIniFile config(InstallDir() + "conf\\config.ini");
        WritePortSettings(myIni, config, port, context_.FCleanTarget);
        TSvcInfo info;
        info.ServiceName = name;
        info.DisplayName = name;
        if (!ServerProgramExists()) return false;
        info.BinaryPathName = "\"" + InstallDir() + "VelmoraMySQL\\bin\\mysqld\" " + name;
        if (!ProtectServerFolder()) return false;
        service->QueryMachineName();
        service->SetServiceInfo(info);
        service->InstallService();
        return true;
    } catch (...) {
        return false;
    }
}

int DbServiceSetup::RegisterAndStartDbService() {
    ui_.ProcessMessages();
    if (CreateDbService()) {
        Status("注册" + ShortCompanyName + "数据库服务成功，正在启动服务...");
        if (StartDbService(StatusWhileWaiting(ui_, StartWaitText()))) {
            Status("启动" + ShortCompanyName + "数据库服务成功，安装数据库成功！");
            PollSleep(1000);
            return 1;
        }
        Status("启动" + ShortCompanyName + "数据库服务失败，请稍后重启再试...");
        PollSleep(1000);
        return 2;
    }
    Status("注册" + ShortCompanyName + "数据库服务失败，请检查安装文件...");
    PollSleep(1000);
    return 3;
}

}  // namespace installer

#include "dbupgrade/server_identity.h"

#include "common/path_text.h"
#include "dbupgrade/mysql_query.h"
#include "platform/files.h"

namespace dbupgrade {
namespace {

// A GBK trail byte is never a slash or a backslash (0x40 to 0xFE), so byte replacement is safe.
std::string WithBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 3 && common::EndsWithBackslash(path)) path.pop_back();
    return path;
}

bool IsAbsolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

std::string ConfiguredDataFolder(const std::string& serverFolder, const std::string& datadir) {
    const std::string folder = WithoutTrailingBackslash(serverFolder);
    if (datadir.empty()) return folder + "\\data";
    const std::string path = WithBackslashes(datadir);
    return WithoutTrailingBackslash(IsAbsolute(path) ? path : folder + "\\" + path);
}

std::string ReportedFolderPath(const std::string& reported) {
    const std::string path = WithBackslashes(reported);
    return WithoutTrailingBackslash(!path.empty() && path[0] == '\\' && path.compare(0, 2, "\\\\") != 0 ? "Z:" + path : path);
}

std::optional<std::string> ForeignServerReason(MySqlConnection& connection, const std::string& dataFolder, int port) {
    MySqlQuery query;
    query.SetConnection(&connection);
    query.SetSql("select @@datadir as datadir, @@port as port");
    query.Open();
    const std::string reported = query.FieldByName("datadir").AsString();
    const std::string reportedPort = query.FieldByName("port").AsString();
    const std::string folder = ReportedFolderPath(reported);
    if (reportedPort == std::to_string(port) && win::IsSameFile(folder, dataFolder)) return std::nullopt;
    return "端口 " + std::to_string(port) + " 上应答的数据库服务器不是本程序的（数据目录 " + reported + "，端口 " +
           reportedPort + "；应为 " + dataFolder + "，端口 " + std::to_string(port) + "），不在其上更新数据库";
}

}  // namespace dbupgrade

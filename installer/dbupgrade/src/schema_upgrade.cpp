#include <cstdio>

#include "dbupgrade/db_upgrade.h"

namespace dbupgrade {

bool DbUpgrade::RunSchemaUpgrade() {
    MySqlQuery record;
    ClientDataSet scripts;

    GetData(record, kUpgradeLevelSql);
    const int level = record.FieldByName("serial_num").AsInteger();

    char pendingSql[sizeof kPendingScriptsSql + 16];
    std::snprintf(pendingSql, sizeof pendingSql, kPendingScriptsSql, level);
    scripts.SetData(GetAdoData(pendingSql));

    const int count = scripts.RecordCount();
    if (count == 0) return true;

    const std::string status = "正在升级数据库,请不要结束安装..";
    ui_.ShowStatus(status);
    ui_.ProcessMessages();
    int running = 0;
    scripts.First();
    while (!scripts.Eof()) {
        ++running;
        const int serial = scripts.FieldByName("serial_num").AsInteger();
        ui_.ShowStatus(status + " (" + std::to_string(running) + "/" + std::to_string(count) + ") - " +
                       std::to_string(serial));
        ui_.ProcessMessages();

        const std::string content = scripts.FieldByName("s_content").AsString();
        if (GuardDdlStatement(content) && !ExecuteSql(content)) return false;

        record.Append();
        record.SetFieldText("s_guid", scripts.FieldByName("s_guid").AsString());
        record.SetFieldInteger("serial_num", serial);
        record.SetFieldText("s_content", content);
        record.SetFieldText("s_dec", scripts.FieldByName("s_dec").AsString());
        record.Post();
        scripts.Next();
    }
    return true;
}

}  // namespace dbupgrade

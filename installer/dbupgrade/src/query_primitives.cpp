/*
 * Runs SQL in three ways that differ in how they fail: GetData shows a message, ExecuteSql returns
 * false, and GetAdoData raises DbError with the statement in front.
 */
#include "busy_cursor.h"
#include "dbupgrade/db_error.h"
#include "dbupgrade/db_upgrade.h"

namespace dbupgrade {

void DbUpgrade::GetData(MySqlQuery& query, const std::string& sql) {
    std::string reason;
    bool failed = false;
    {
        BusyCursor busy(ui_);
        try {
            query.SetConnection(&Cnt_);
            query.Close();
            query.SetSql(sql);
            query.Open();
        } catch (const std::exception& error) {
            failed = true;
            reason = error.what();
            // Leaves no half-opened result: a field read afterwards raises FieldNotFoundError.
            query.Close();
        }
    }
    // Shown after the block has ended, so the busy cursor is gone while the user reads the
    // message.
    if (failed) ui_.ShowErrMsg("[GetData]SQL语句错误：\r\n" + reason + "\r\n" + sql);
}

bool DbUpgrade::ExecuteSql(const std::string& sql) {
    BusyCursor busy(ui_);
    try {
        MySqlQuery query;
        query.SetConnection(&Cnt_);
        query.SetSql(sql);
        query.Execute();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

DataPacket DbUpgrade::GetAdoData(const std::string& sql) {
    try {
        dsAdoDataSet_.Close();
        dsAdoDataSet_.SetCommandText(sql);
        dsAdoDataSet_.Open();
        return dsAdoDataSet_.ProvideData();
    } catch (const std::exception& error) {
        throw DbError(sql + error.what());
    }
}

}  // namespace dbupgrade

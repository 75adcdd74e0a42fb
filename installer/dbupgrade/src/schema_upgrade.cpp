#include <cstdio>
#include <string>

#include "dbupgrade/db_error.h"
#include "dbupgrade/db_upgrade.h"

namespace dbupgrade {

namespace {

// One script's transaction on the product database: rolled back unless committed, also when an
// error leaves the loop.
class Transaction {
public:
    explicit Transaction(DbUpgrade& db) : db_(db) {
        if (!db_.ExecuteSql("start transaction")) throw DbError("cannot start a transaction");
    }
    ~Transaction() {
        if (!committed_) db_.ExecuteSql("rollback");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        if (!db_.ExecuteSql("commit")) throw DbError("cannot commit the script and its record");
        committed_ = true;
    }

private:
    DbUpgrade& db_;
    bool committed_ = false;
};

// The server's named lock of the product database's upgrade, held by this connection: two
// runners against one server (installers on two machines, or a rerun beside a run that hangs)
// take turns, and the second reads the upgrade level only after the first has recorded its
// scripts, so no script is applied twice. The server drops the lock itself when the connection
// ends.
class UpgradeLock {
public:
    UpgradeLock(DbUpgrade& db, int timeoutSeconds)
        : db_(db), name_(db.Cnt().QuoteValue(db.Cnt().Database() + ".schema_upgrade")) {
        MySqlQuery query;
        db_.GetData(query, "select get_lock(" + name_ + ", " + std::to_string(timeoutSeconds) + ") as got");
        held_ = query.FieldByName("got").AsInteger() == 1;
    }
    ~UpgradeLock() {
        if (held_) db_.ExecuteSql("do release_lock(" + name_ + ")");
    }
    UpgradeLock(const UpgradeLock&) = delete;
    UpgradeLock& operator=(const UpgradeLock&) = delete;
    bool Held() const { return held_; }

private:
    DbUpgrade& db_;
    std::string name_;
    bool held_ = false;
};

}  // namespace

bool DbUpgrade::RunSchemaUpgrade() {
    const UpgradeLock lock(*this, UpgradeLockSeconds);
    if (!lock.Held()) {
        ui_.ShowStatus("另一个安装程序正在升级数据库，请稍后再试。");
        ui_.ProcessMessages();
        return false;
    }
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
        // A script and its record row commit together: a run that stops between them (killed,
        // connection lost, the record refused) leaves neither, so a data script is never applied
        // twice. A DDL statement cannot take part: MySQL commits before and after it by itself,
        // so a stop right after it leaves it applied but unrecorded, and the next run relies on
        // the DDL guard to find its effect present and pass over it.
        Transaction transaction(*this);
        if (GuardDdlStatement(content) && !ExecuteSql(content)) return false;

        record.Append();
        record.SetFieldText("s_guid", scripts.FieldByName("s_guid").AsString());
        record.SetFieldInteger("serial_num", serial);
        record.SetFieldText("s_content", content);
        record.SetFieldText("s_dec", scripts.FieldByName("s_dec").AsString());
        record.Post();
        transaction.Commit();
        scripts.Next();
    }
    return true;
}

}  // namespace dbupgrade

#include "db_fixture.h"

#include <thread>

#include "dbupgrade/db_error.h"

namespace dbtest {
namespace {

const std::string kUpgrading = "正在升级数据库,请不要结束安装..";

class UpgradeTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Exec("create table Kanvio.events (id int auto_increment primary key, what varchar(255))");
    }
    std::vector<std::string> Recorded() {
        return Column("select serial_num as v from Kanvio.sys_updatescript order by id");
    }
    std::vector<std::string> Events() { return Column("select what as v from Kanvio.events order by id"); }
    static std::string Event(const std::string& what) { return "insert into events (what) values ('" + what + "')"; }
};

TEST_F(UpgradeTest, EmptyRecordTableRunsEveryReleasedScriptInOrder) {
    WriteStore({Script(3, Event("three")), Script(1, "CREATE TABLE `items` (id int)"), Script(2, Event("two"), true, "第二")});
    auto& db = Connected();
    ASSERT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Events(), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(Number("select count(*) as v from information_schema.tables where table_schema='Kanvio' and "
                     "table_name='items'"), 1);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "2", "3"}));
    // The record carries the script's own columns.
    EXPECT_EQ(Column("select concat(s_guid, '|', s_dec, '|', s_content) as v from Kanvio.sys_updatescript "
                     "where serial_num = 2"),
              std::vector<std::string>{"{00000000-0000-0000-0000-000000000002}|\xB5\xDA\xB6\xFE|" + Event("two")});
    EXPECT_EQ(ui.StatusTexts(), (std::vector<std::string>{kUpgrading, kUpgrading + " (1/3) - 1", kUpgrading + " (2/3) - 2",
                                                        kUpgrading + " (3/3) - 3"}));
}

TEST_F(UpgradeTest, NothingPendingChangesNothing) {
    Exec("insert into Kanvio.sys_updatescript (serial_num) values (2), (7), (5)");
    WriteStore({Script(6, Event("six")), Script(7, Event("seven"))});
    auto& db = Connected();
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Recorded().size(), 3u);
    EXPECT_TRUE(ui.StatusTexts().empty());
}

TEST_F(UpgradeTest, ScriptSkippedByTheGuardIsStillRecorded) {
    Exec("create table Kanvio.items (id int)");
    // Executing the first script would fail: the table is there.
    WriteStore({Script(1, "CREATE TABLE `items` (id int);"), Script(2, Event("after"))});
    auto& db = Connected();
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Events(), std::vector<std::string>{"after"});
    EXPECT_EQ(ui.StatusTexts().back(), kUpgrading + " (2/2) - 2");
}

TEST_F(UpgradeTest, FailingScriptStopsTheRun) {
    WriteStore({Script(10, Event("a")), Script(20, Event("b")), Script(30, "insert into no_such_table values (1)"),
                Script(40, Event("d")), Script(50, Event("e"))});
    auto& db = Connected();
    EXPECT_FALSE(db.RunSchemaUpgrade());
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(Events(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ui.StatusTexts().back(), kUpgrading + " (3/5) - 30");
    EXPECT_TRUE(ErrorDialogs().empty()) << "the caller reports the failure";

    // The next run starts again with the failed script.
    Exec("create table Kanvio.no_such_table (id int)");
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"10", "20", "30", "40", "50"}));
}

TEST_F(UpgradeTest, OnlyReleasedScriptsAboveTheLevelRunAndEqualNumbersKeepStoreOrder) {
    Exec("insert into Kanvio.sys_updatescript (serial_num) values (10)");
    WriteStore({Script(12, Event("twelve-b")), Script(5, Event("five")), Script(10, Event("ten")),
                Script(11, Event("eleven"), false), Script(13, Event("thirteen")), Script(12, Event("twelve-a"))});
    auto& db = Connected();
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Events(), (std::vector<std::string>{"twelve-b", "twelve-a", "thirteen"}));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"10", "12", "12", "13"}));
}

TEST_F(UpgradeTest, LongAndChineseScriptsArriveWhole) {
    // Far beyond the Jet reader's default bind size of 16 KB.
    const std::string script = "insert into events (what) values ('病历" + std::string(60000, 'x') + "')";
    WriteStore({Script(1, script)});
    Exec("alter table Kanvio.events modify what mediumtext");
    auto& db = Connected();
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Number("select length(what) as v from Kanvio.events"), 4 + 60000);
    EXPECT_EQ(Column("select left(what, 2) as v from Kanvio.events"), std::vector<std::string>{"病历"});
    EXPECT_EQ(Number("select length(s_content) as v from Kanvio.sys_updatescript"), static_cast<int>(script.size()));
}

TEST_F(UpgradeTest, ScriptTooLongToReadWholeIsRefusedNotCut) {
    // Chinese text, more than the reader binds once decoded: to UTF-8 on Linux (three bytes a
    // character), to code page 936 on Windows (two).
#ifdef _WIN32
    constexpr std::size_t kDecodedBytes = 2;
#else
    constexpr std::size_t kDecodedBytes = 3;
#endif
    std::string text;
    for (std::size_t i = 0; i < dbupgrade::kScriptStoreBindSize / kDecodedBytes + 1; ++i) text += "病";
    WriteStore({Script(1, Event("one")), Script(2, "insert into events (what) values ('" + text + "')")});
    auto& db = Connected();
    try {
        db.RunSchemaUpgrade();
        ADD_FAILURE() << "no error";
    } catch (const dbupgrade::DbError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("select * from sql_script where  is_commited=true and serial_num >0 "
                                                  "order by serial_num", 0), 0u);
    }
    EXPECT_TRUE(Events().empty()) << "nothing runs before every script is read";
}

TEST_F(UpgradeTest, ErrorsOfTheLevelQueryAndTheStoreAreRaised) {
    WriteStore({Script(1, Event("one"))});
    auto& db = Connected();
    Exec("drop table Kanvio.sys_updatescript");
    EXPECT_THROW(db.RunSchemaUpgrade(), dbupgrade::FieldNotFoundError);
    ASSERT_EQ(ErrorDialogs().size(), 1u);
    EXPECT_EQ(ErrorDialogs()[0].rfind("[GetData]", 0), 0u);
    EXPECT_TRUE(Events().empty());

    Exec("create table Kanvio.sys_updatescript (serial_num int, s_guid text, s_content text, s_dec text)");
    // A guard that cannot read its words stops the run with the error.
    WriteStore({Script(1, Event("one")), Script(2, "CREATE TABLE")});
    EXPECT_TRUE(db.OpenScriptStore());
    EXPECT_THROW(db.RunSchemaUpgrade(), dbupgrade::ListIndexError);
    EXPECT_EQ(Column("select serial_num as v from Kanvio.sys_updatescript"), std::vector<std::string>{"1"});
}

// A run that stops between a data script and its record row (here the record is refused, as a
// lost connection or a killed installer would leave it unwritten) leaves neither: the next run
// applies the script once. The seed row of a data script is never inserted twice.
TEST_F(UpgradeTest, ADataScriptAndItsRecordCommitTogether) {
    Exec("create trigger Kanvio.refuse_two before insert on Kanvio.sys_updatescript for each row "
         "begin if new.serial_num = 2 then signal sqlstate '45000' set message_text = 'record refused'; end if; end");
    WriteStore({Script(1, Event("one")), Script(2, Event("seed")), Script(3, Event("three"))});
    auto& db = Connected();
    EXPECT_THROW(db.RunSchemaUpgrade(), dbupgrade::DbError);
    EXPECT_EQ(Events(), std::vector<std::string>{"one"});
    EXPECT_EQ(Recorded(), std::vector<std::string>{"1"});

    Exec("drop trigger Kanvio.refuse_two");
    EXPECT_TRUE(db.RunSchemaUpgrade());
    EXPECT_EQ(Events(), (std::vector<std::string>{"one", "seed", "three"}));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "2", "3"}));
}

// The upgrade runs under the server's named lock of the product database: while another
// runner holds it, a runner applies nothing and fails once its wait is over; two runners
// started together take turns, and the second finds the scripts applied by the first.
TEST_F(UpgradeTest, RunnersTakeTurnsUnderTheDatabaseLock) {
    WriteStore({Script(1, Event("one")), Script(2, "do sleep(0.5)"), Script(3, Event("three"))});
    dbupgrade::MySqlConnection other;
    other.SetUsername(MariaDbServer::user());
    other.SetPassword(MariaDbServer::password());
    other.SetServer("127.0.0.1");
    other.SetPort(Server().port());
    other.Connect();
    dbupgrade::MySqlQuery hold;
    hold.SetConnection(&other);
    hold.SetSql("select get_lock('Kanvio.schema_upgrade', 0) as got");
    hold.Open();
    ASSERT_EQ(hold.FieldByName("got").AsInteger(), 1);

    auto& db = Connected();
    db.UpgradeLockSeconds = 1;
    EXPECT_FALSE(db.RunSchemaUpgrade());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(Recorded().empty());
    hold.Close();
    other.Disconnect();  // the server drops the lock with the session

    testing_support::ScriptedUi secondUi;
    dbupgrade::DbUpgrade second(context, secondUi);
    ASSERT_TRUE(second.OpenConnections());
    bool firstDone = false, secondDone = false;
    std::thread parallel([&] { secondDone = second.RunSchemaUpgrade(); });
    firstDone = db.RunSchemaUpgrade();
    parallel.join();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(Events(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Number("select is_free_lock('Kanvio.schema_upgrade') as v"), 1);
    second.CloseConnections();
}

}  // namespace
}  // namespace dbtest

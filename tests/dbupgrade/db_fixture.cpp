#include "db_fixture.h"

#include <fstream>
#include <sstream>

#include "dbupgrade/mysql_query.h"
#include "dbupgrade/server_identity.h"
#include "jetwriter/text_codec.h"

namespace dbtest {

// Set only between the suite's setup and teardown. Suites derived from DbTest share these pointers
// but run one after another, each with its own server.
TempDir* DbTest::folder_ = nullptr;
MariaDbServer* DbTest::server_ = nullptr;

jetwriter::ScriptRow Script(int serial, const std::string& content, bool released, const std::string& description) {
    const auto u16 = [](const std::string& gbk) { return jetwriter::GbkToUtf16(gbk); };
    jetwriter::ScriptRow row;
    row.serialNum = serial;
    row.isCommited = released;
    row.content = u16(content);
    // Pads the serial to twelve digits, so 42 gives a last group of 000000000042 and different
    // serials get different identifiers.
    row.guid = u16("{00000000-0000-0000-0000-" + std::string(12 - std::to_string(serial).size(), '0') +
                   std::to_string(serial) + "}");
    row.description = u16(description.empty() ? "script " + std::to_string(serial) : description);
    return row;
}

void DbTest::SetUpTestSuite() {
    folder_ = new TempDir;
    server_ = new MariaDbServer(folder_->path() + "/server");
}

void DbTest::TearDownTestSuite() {
    // The server lives in a directory below folder_, so it goes first.
    delete server_;
    server_ = nullptr;
    delete folder_;
    folder_ = nullptr;
}

void DbTest::SetUp() {
    admin_.SetUsername(MariaDbServer::user());
    admin_.SetPassword(MariaDbServer::password());
    admin_.SetServer("127.0.0.1");
    admin_.SetPort(Server().port());
    admin_.Connect();
    Exec("drop database if exists Kanvio");
    Exec("create database Kanvio character set gbk");
    Exec("use Kanvio");
    Exec("create table sys_updatescript (id int auto_increment primary key, serial_num int not null, "
         "s_guid varchar(64), s_content mediumtext, s_dec varchar(255), "
         "updated timestamp not null default current_timestamp)");

    context.FAppName = "Kanvio";
    context.PathBoxText = [] { return std::string("C:\\Kanvio"); };
    // The suite's server is the installation's own: my.ini names its data folder as this machine
    // sees it.
    serverDataDir_ = dbupgrade::ReportedFolderPath(Column("select @@datadir as v").at(0));
    WriteMyIni("port=" + std::to_string(Server().port()));
    WriteStore({});
    upgrade = std::make_unique<dbupgrade::DbUpgrade>(context, ui);
}

void DbTest::Exec(const std::string& sql) {
    dbupgrade::MySqlQuery query;
    query.SetConnection(&admin_);
    query.SetSql(sql);
    query.Execute();
}

// Reads the field named v, so the query has to alias its column, as in "select s_guid v from
// sys_updatescript". No rows give an empty vector.
std::vector<std::string> DbTest::Column(const std::string& sql) {
    dbupgrade::MySqlQuery query;
    query.SetConnection(&admin_);
    query.SetSql(sql);
    query.Open();
    std::vector<std::string> values;
    for (; !query.Eof(); query.Next()) values.push_back(query.FieldByName("v").AsString());
    return values;
}

// Reads the row without testing Eof, so the query must return one, as a count(*) does.
int DbTest::Number(const std::string& sql) {
    dbupgrade::MySqlQuery query;
    query.SetConnection(&admin_);
    query.SetSql(sql);
    query.Open();
    return query.FieldByName("v").AsInteger();
}

void DbTest::WriteMyIni(const std::string& mysqldSection) {
    const std::string dataDir = mysqldSection.find("datadir") == std::string::npos ? "datadir=" + serverDataDir_ + "\r\n" : "";
    machine.WriteFile("C:\\Kanvio\\VelmoraMySQL\\my.ini",
                      "[client]\r\nport=1\r\n[mysqld]\r\n" + dataDir + mysqldSection + "\r\n");
}

void DbTest::WriteConfigIni(const std::string& databaseSection) {
    machine.WriteFile("C:\\Kanvio\\conf\\config.ini", "[Database]\r\n" + databaseSection + "\r\n");
}

void DbTest::WriteStore(const std::vector<jetwriter::ScriptRow>& rows) {
    std::filesystem::create_directories(machine.Host("C:\\Kanvio\\WebScript"));
    jetwriter::WriteScriptStore(machine.Host(StorePath()), rows);
}

// Binary mode keeps the \r\n line ends that tests compare. A log that does not exist yet reads as
// empty text.
std::string DbTest::LogText() const {
    std::ifstream in(machine.Host("C:\\Kanvio\\custom\\updatelog.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

dbupgrade::DbUpgrade& DbTest::Connected() {
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded and
    // the test continues.
    EXPECT_TRUE(upgrade->OpenConnections());
    return *upgrade;
}

}  // namespace dbtest

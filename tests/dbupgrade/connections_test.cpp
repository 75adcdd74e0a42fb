#include "db_fixture.h"

#include <algorithm>
#include <fstream>
#include <random>

#include "dbupgrade/db_error.h"
#include "dbservice/db_provisioning.h"
#include "dbupgrade/server_identity.h"

namespace dbtest {
namespace {

// The stored form of conf\config.ini's credentials, made by the configuration writer itself.
std::string Stored(const std::string& plain) { return installer::EncodeConfigValue(plain); }

class ConnectionsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Exec("create or replace user 'clinic'@'%' identified by 'p\\'w\\\\d'");
        Exec("grant all on Kanvio.* to 'clinic'@'%'");
    }
};

TEST_F(ConnectionsTest, MissingKeysUseRootAndTheDatabasePassword) {
    ASSERT_TRUE(upgrade->OpenConnections());
    EXPECT_EQ(upgrade->Cnt().Username(), "root");
    EXPECT_EQ(upgrade->Cnt().Database(), "Kanvio");
    // One success line naming the store.
    const std::string log = LogText();
    EXPECT_NE(log.find("连接C:\\Kanvio\\WebScript\\AccessUpdate.mdb数据库成功\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2);
}

TEST_F(ConnectionsTest, StoreInAFolderWhoseNameHoldsASemicolon) {
    context.PathBoxText = [] { return std::string("C:\\Kan;vio"); };
    std::filesystem::create_directories(machine.Host("C:\\Kan;vio\\WebScript"));
    std::filesystem::copy_file(machine.Host(StorePath()), machine.Host("C:\\Kan;vio\\WebScript\\AccessUpdate.mdb"));
    EXPECT_TRUE(upgrade->OpenScriptStore());
}

struct CredentialCase {
    std::string section;  // [Database] of conf\config.ini
    bool connects;
};

TEST_F(ConnectionsTest, CredentialsComeFromTheConfigurationInTheirStoredForm) {
    const std::string user = Stored("clinic");
    const std::string password = Stored("p'w\\d");
    std::string badPair = password;
    badPair.replace(4, 2, "Zz");  // that character is lost: another password
    const CredentialCase cases[] = {
        {"User=" + user + "\r\nPw=" + password, true},
        // Lower-case digits, a trailing odd character, and the other keys, which are not read.
        {"Server=10.1.2.3\r\nPort=1\r\nDatabaseName=Other\r\nuser=" + user + "7\r\nPW=" + password, true},
        {"User=" + user + "\r\nPw=" + badPair, false},
        {"User=" + user, false},           // default password of root, used for clinic
        {"User=\r\nPw=" + password, false},  // present but empty: an empty user name
        {"User=clinic\r\nPw=" + password, false},  // not in the stored form: decodes to nothing usable
    };
    for (const auto& c : cases) {
        WriteConfigIni(c.section);
        EXPECT_EQ(upgrade->OpenDatabase(), c.connects) << c.section;
        EXPECT_EQ(upgrade->Cnt().Connected(), c.connects);
    }
    EXPECT_TRUE(ErrorDialogs().empty());
}

TEST_F(ConnectionsTest, PortComesFromTheServersOptionFile) {
    // Without a port the default 3306 is asked for. Whatever this machine runs there (a demo's
    // database service, another installation, a server that lets anyone in) must not decide the
    // outcome: the attempt asks for a user and a database made up for this run.
    const std::string made = "kanvio_none_" + std::to_string(std::random_device{}());
    WriteConfigIni("User=" + Stored(made) + "\r\nPw=" + Stored(made));
    const std::string product = context.FAppName;
    context.FAppName = made;
    WriteMyIni("");
    EXPECT_FALSE(upgrade->OpenDatabase());
    EXPECT_EQ(upgrade->Cnt().Port(), 3306);
    context.FAppName = product;
    WriteConfigIni("");
    WriteMyIni("Port = " + std::to_string(Server().port()));
    EXPECT_TRUE(upgrade->OpenDatabase());
    WriteMyIni("port=33o6");
    EXPECT_THROW(upgrade->OpenDatabase(), dbupgrade::ConvertError);
    EXPECT_FALSE(upgrade->Cnt().Connected()) << "the old connection is closed first";
}

// The server that answers at the port is upgraded only when it works on the data folder that
// my.ini names: a server on another folder is someone else's, however well the credentials fit.
TEST_F(ConnectionsTest, OnlyTheServerOfTheInstallationsDataFolderIsUsed) {
    std::filesystem::create_directories(machine.Host("C:\\Kanvio\\VelmoraMySQL\\data"));
    std::string slashed = ServerDataFolder() + "\\";
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    struct Case {
        std::string datadir;  // the value in my.ini
        bool connects;
    };
    const Case cases[] = {
        {ServerDataFolder(), true},
        {slashed, true},                           // the server's own way of writing it
        {"", false},                               // the default: the server folder's data\ (another folder)
        {"data", false},                           // the same, relative to the server folder
        {"C:\\Kanvio\\VelmoraMySQL\\gone", false},  // a folder that does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datadir);
        machine.WriteFile("C:\\Kanvio\\custom\\updatelog.log", "");
        WriteMyIni("port=" + std::to_string(Server().port()) + "\r\ndatadir=" + c.datadir);
        EXPECT_EQ(upgrade->OpenDatabase(), c.connects);
        EXPECT_EQ(upgrade->Cnt().Connected(), c.connects);
        const std::string log = LogText();
        if (c.connects) {
            EXPECT_EQ(log, "");
            continue;
        }
        // The log names the server that answered and the folder it should have had.
        EXPECT_NE(log.find("上应答的数据库服务器不是本程序的"), std::string::npos) << log;
        EXPECT_NE(log.find(std::to_string(Server().port())), std::string::npos) << log;
        EXPECT_NE(log.find("应为 C:\\Kanvio\\VelmoraMySQL\\"), std::string::npos) << log;
        ASSERT_FALSE(ui.LogLines().empty());
        EXPECT_NE(ui.LogLines().back().find("不在其上更新数据库"), std::string::npos);
    }
    EXPECT_TRUE(ErrorDialogs().empty());
}

TEST(ServerIdentityTest, FoldersAsTheOptionFileAndTheServerWriteThem) {
    using dbupgrade::ConfiguredDataFolder;
    using dbupgrade::ReportedFolderPath;
    EXPECT_EQ(ConfiguredDataFolder("D:\\Kanvio\\VelmoraMySQL", ""), "D:\\Kanvio\\VelmoraMySQL\\data");
    EXPECT_EQ(ConfiguredDataFolder("D:\\Kanvio\\VelmoraMySQL\\", "db/"), "D:\\Kanvio\\VelmoraMySQL\\db");
    EXPECT_EQ(ConfiguredDataFolder("D:\\Kanvio\\VelmoraMySQL", "E:/clinic/data/"), "E:\\clinic\\data");
    EXPECT_EQ(ReportedFolderPath("D:\\Kanvio\\VelmoraMySQL\\data\\"), "D:\\Kanvio\\VelmoraMySQL\\data");
    EXPECT_EQ(ReportedFolderPath("D:/Kanvio/VelmoraMySQL/data/"), "D:\\Kanvio\\VelmoraMySQL\\data");
    EXPECT_EQ(ReportedFolderPath("/srv/db/data/"), "Z:\\srv\\db\\data");
    EXPECT_EQ(ReportedFolderPath("\\\\server\\share\\data\\"), "\\\\server\\share\\data");
    EXPECT_EQ(ReportedFolderPath("C:\\"), "C:\\");
    // The second byte of a double-byte character is no separator, even as 0x5C.
    EXPECT_EQ(ReportedFolderPath("D:\\数据乗"), "D:\\数据乗");
}

TEST_F(ConnectionsTest, MissingOrDamagedStoreFailsWithoutTouchingMysql) {
    std::filesystem::remove(machine.Host(StorePath()));
    EXPECT_FALSE(upgrade->OpenConnections());
    EXPECT_FALSE(upgrade->Cnt().Connected());
    std::string log = LogText();
    EXPECT_EQ(log.substr(20).rfind("连接C:\\Kanvio\\WebScript\\AccessUpdate.mdb数据库失败", 0), 0u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line";

    // Not a Jet file, and a truncated one.
    machine.WriteFile(StorePath(), std::string(8192, 'z'));
    EXPECT_FALSE(upgrade->OpenScriptStore());
    WriteStore({Script(1, "select 1")});
    const auto size = std::filesystem::file_size(machine.Host(StorePath()));
    std::filesystem::resize_file(machine.Host(StorePath()), size - 100);
    EXPECT_FALSE(upgrade->OpenScriptStore());
    // Catalogue and table pages wrecked, size intact: the reader must not take the installer down.
    WriteStore({Script(1, "select 1")});
    {
        std::fstream file(machine.Host(StorePath()), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(4096);
        const std::string junk(3 * 4096, '\xFF');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    EXPECT_FALSE(upgrade->OpenScriptStore());
    log = LogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
}

TEST_F(ConnectionsTest, QueryPrimitivesReportAsAgreed) {
    auto& db = Connected();

    dbupgrade::MySqlQuery query;
    db.GetData(query, "select nothing from nowhere");
    ASSERT_EQ(ErrorDialogs().size(), 1u);
    const std::string text = ErrorDialogs()[0];
    const std::size_t first = text.find("\r\n");
    const std::size_t second = text.find("\r\n", first + 2);
    EXPECT_EQ(text.substr(0, first), "[GetData]SQL语句错误：");
    EXPECT_NE(text.substr(first + 2, second - first - 2).find("nowhere"), std::string::npos) << text;
    EXPECT_EQ(text.substr(second + 2), "select nothing from nowhere");
    EXPECT_THROW(query.FieldByName("nothing"), dbupgrade::FieldNotFoundError);

    EXPECT_FALSE(db.ExecuteSql("drop table nowhere"));
    EXPECT_TRUE(db.ExecuteSql("select 1"));
    EXPECT_TRUE(db.ExecuteSql("create table ok (id int);"));
    EXPECT_EQ(ErrorDialogs().size(), 1u) << "ExecuteSql shows nothing";

    try {
        db.GetAdoData("select * from missing_table");
        ADD_FAILURE() << "no error";
    } catch (const dbupgrade::DbError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("select * from missing_table", 0), 0u);
        EXPECT_GT(message.size(), std::string("select * from missing_table").size());
    }
    EXPECT_EQ(db.GetAdoData("select * from sql_script where serial_num > 0").rows.size(), 0u);
}

}  // namespace
}  // namespace dbtest

#include "db_fixture.h"

#include "dbupgrade/db_error.h"

namespace dbtest {
namespace {

struct GuardCase {
    const char* statement;
    bool run;  // false: the guard skips it
};

// Present in the database: tables orders (id, note; index idx_note on note) and customers, and
// a table whose GBK name ends in a double-byte character with the trail byte 0x5C.
// Absent: table ghosts, column memo, index idx_memo.
const GuardCase kCases[] = {
    // ADD COLUMN / DROP COLUMN; the ";" glued to the name is dropped.
    {"ALTER TABLE `orders` ADD COLUMN `note` varchar(20);", false},
    {"ALTER TABLE `orders` ADD COLUMN `memo` varchar(20);", true},
    {"ALTER TABLE `orders` DROP COLUMN `note`;", true},
    {"ALTER TABLE `orders` DROP COLUMN `memo`;", false},
    {"alter table `orders` drop column `memo`", false},
    // Only the first named column is looked at.
    {"ALTER TABLE `orders` ADD COLUMN `note` int, ADD COLUMN `memo` int", false},
    // ADD without COLUMN, ADD UNIQUE INDEX without DROP INDEX: recognised as nothing, run.
    {"ALTER TABLE `orders` ADD `note` int", true},
    {"ALTER TABLE `orders` ADD UNIQUE INDEX `idx_note` (`note`)", true},
    // MODIFY COLUMN always runs.
    {"ALTER TABLE `orders` MODIFY COLUMN `note` varchar(40)", true},
    {"ALTER TABLE `orders` MODIFY COLUMN `memo` varchar(40)", true},
    // ADD INDEX; a name glued to the column list is a wrong name, so the statement runs.
    {"ALTER TABLE `orders` ADD INDEX `idx_note` (`note`)", false},
    {"ALTER TABLE `orders` ADD INDEX `idx_memo` (`note`)", true},
    {"ALTER TABLE `orders` ADD INDEX `idx_note`(`note`)", true},
    // DROP INDEX with and without the re-adding of the index as unique.
    {"ALTER TABLE `orders` DROP INDEX `idx_note`, ADD UNIQUE INDEX `idx_note` (`note`)", false},
    {"ALTER TABLE `orders` DROP INDEX `idx_memo`, ADD UNIQUE INDEX `idx_memo` (`note`)", true},
    {"ALTER TABLE `orders` DROP INDEX `idx_note`", true},
    {"ALTER TABLE `orders` DROP INDEX `idx_memo`", false},
    // CREATE TABLE / DROP TABLE; "IF" is taken as the name.
    {"CREATE TABLE `orders` (id int)", false},
    {"CREATE TABLE `ghosts` (id int)", true},
    {"CREATE TABLE IF NOT EXISTS `orders` (id int)", true},
    {"DROP TABLE `customers`", true},
    {"DROP TABLE `ghosts`", false},
    {"DROP TABLE IF EXISTS `customers`", false},
    // A name without backquotes loses its outer letters: "rder" does not exist.
    {"CREATE TABLE orders (id int)", true},
    // CREATE INDEX: the table is found only when "`(`" follows it directly.
    {"CREATE INDEX `idx_note` ON `orders`(`note`)", false},
    {"CREATE INDEX `idx_memo` ON `orders`(`note`)", true},
    {"CREATE INDEX `idx_note` ON `orders` (`note`)", true},
    {"CREATE UNIQUE INDEX `idx_note` ON `orders`(`note`)", true},
    // The searched texts need exactly one blank: these are not ALTER TABLE statements.
    {"ALTER  TABLE `orders` ADD COLUMN `note` int", true},
    {"ALTER\r\nTABLE `orders` DROP COLUMN `memo`", true},
    // Statements that are not DDL, and the empty statement.
    {"INSERT INTO orders (id, note) VALUES (1, 'x')", true},
    {"UPDATE orders SET note = 'y'", true},
    {"", true},
    // Names reach the catalogue as escaped values: a quote after a backslash cannot end the
    // literal early and turn the rest into SQL that makes every count non-zero.
    {"ALTER TABLE `x\\'/**/or/**/1=1#` ADD COLUMN `c` int", true},
    {"DROP TABLE `o'rders`", false},
    // A GBK name whose second byte is 0x5C is found: the escaping reads it as one character.
    {"CREATE TABLE `t\x81\x5C` (id int)", false},
};

class GuardTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Exec("create table Kanvio.orders (id int primary key, note varchar(20), index idx_note (note))");
        Exec("create table Kanvio.customers (id int)");
        Exec("create table Kanvio.`t\x81\x5C` (id int)");
    }
};

TEST_F(GuardTest, DecidesByTheCatalogue) {
    auto& db = Connected();
    for (const GuardCase& c : kCases) EXPECT_EQ(db.GuardDdlStatement(c.statement), c.run) << c.statement;
    EXPECT_TRUE(ErrorDialogs().empty()) << "no catalogue query may fail";
}

TEST_F(GuardTest, TooFewWordsRaiseAListIndexError) {
    auto& db = Connected();
    EXPECT_THROW(db.GuardDdlStatement("CREATE TABLE"), dbupgrade::ListIndexError);
    EXPECT_THROW(db.GuardDdlStatement("ALTER TABLE `orders` ADD COLUMN"), dbupgrade::ListIndexError);
    EXPECT_THROW(db.GuardDdlStatement("CREATE INDEX `i` ON"), dbupgrade::ListIndexError);
}

}  // namespace
}  // namespace dbtest

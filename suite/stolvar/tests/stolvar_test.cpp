// The record store: lookups through the server table, record lifetime, the private
// file rule, and the zelvo-servers tool.

#include "stolvar/stolvar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <string>

#include "record_checks.h"
#include "stolvar/server_store.h"
#include "zelvo/test/sandbox.h"

namespace {
namespace fs = std::filesystem;
using zelvo::stolvar::SERVER_RECORD;

// What one run of the tool left behind. exitCode is -1 when the process did not exit normally,
// which keeps a crash apart from a refusal with exit code 1.
struct ToolResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool to its end with `input` on standard input, where `add` takes the password. Failed
// waits are reported with EXPECT, so the result is returned in any case.
ToolResult RunTool(const QStringList& args, const std::string& input = {}) {
    QProcess tool;
    tool.start(QString::fromStdString((zelvo::test::BinDir() / "zelvo-servers").string()), args);
    EXPECT_TRUE(tool.waitForStarted(5000));
    tool.write(input.data(), static_cast<qint64>(input.size()));
    // Ends the tool's input; a tool that reads on would otherwise wait until the time limit. With
    // the default empty `input` it sees end of file at once.
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(10000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().toStdString(), tool.readAllStandardError().toStdString()};
}

// Gives each test a store of its own in the sandbox. Put writes through ServerStore directly,
// without the tool's extra checks, and Table reads through the public C entry points as a client
// would.
class StoreTest : public zelvo::test::SandboxedTest {
  protected:
    // The store is closed again on return, so the table or the tool opens the file afresh. A
    // failed ASSERT here ends only this helper, not the test that called it.
    void Put(int32_t id, const std::string& name, const std::string& address = "127.0.0.1",
             const std::string& user = "admin", const std::string& password = "secret") {
        std::string error;
        auto store = zelvo::stolvar::ServerStore::Open(
            zelvo::stolvar::DatabasePath(), zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Put({id, name, address, user, password}, &error)) << error;
    }

    // A table from the data manager, released with the fixture.
    zelvo::stolvar::IServerTable* Table() {
        // The manager is fetched once per test, which matches the single ReleaseDataManager in
        // TearDown.
        if (!m_manager) m_manager = GetDataManager();
        // Overwrites m_table without releasing the previous one. A test that needs a second table
        // must first release the old one and set m_table to null.
        m_table = m_manager->GetTable(zelvo::stolvar::kTableServers, 0);
        return m_table;
    }

    void TearDown() override {
        // The table is released while the sandbox still exists. Release ignores its argument, so
        // the 1 has no effect.
        if (m_table) m_table->Release(1);
        if (m_manager) ReleaseDataManager();
        SandboxedTest::TearDown();
    }

    zelvo::stolvar::IDataManager* m_manager = nullptr;
    zelvo::stolvar::IServerTable* m_table = nullptr;
};

TEST_F(StoreTest, DatabasePathFollowsEnvironment) {
    EXPECT_EQ(zelvo::stolvar::DatabasePath(), Sandbox() / "data" / "stolvar.db");
    // Each guard lives to the end of the test, so the last check runs with both variables unset
    // and falls through to HOME.
    zelvo::test::ScopedEnv noDb("STOLVAR_DB", std::nullopt);
    EXPECT_EQ(zelvo::stolvar::DatabasePath(), Sandbox() / "data" / "zelvo" / "stolvar.db");
    zelvo::test::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(zelvo::stolvar::DatabasePath(), Sandbox() / "home" / ".local/share/zelvo/stolvar.db");
}

TEST_F(StoreTest, LooksUpRecordsByIdAndByExactName) {
    // Stored with the higher id first, so that the order checked below must come from the ids and
    // not from the order of insertion.
    Put(12, "Gate", "10.0.0.12", "op", "pw12");
    Put(3, "Lobby", "dvr-lobby.local", "admin", "pw3");
    auto* table = Table();
    ASSERT_NE(table, nullptr);
    // GetTable has already filled the table. Reading it again must replace the visible rows,
    // giving 2 and not 4.
    table->Prepare(0);
    ASSERT_EQ(table->GetCount(), 2);

    const SERVER_RECORD* first = nullptr;
    ASSERT_TRUE(table->GetAt(0, &first));
    EXPECT_EQ(first->nId, 3);  // ordered by id
    // Starts non-null to prove that GetAt itself writes null. Index 2 is the first one out of
    // range for two records.
    const SERVER_RECORD* outside = first;
    EXPECT_FALSE(table->GetAt(2, &outside));
    EXPECT_EQ(outside, nullptr);

    const SERVER_RECORD* byId = nullptr;
    table->FindById(12, &byId);
    ASSERT_NE(byId, nullptr);
    EXPECT_STREQ(byId->szName, "Gate");
    EXPECT_STREQ(byId->szAddress, "10.0.0.12");
    EXPECT_STREQ(byId->szUser, "op");
    EXPECT_STREQ(byId->szPassword, "pw12");

    const SERVER_RECORD* byName = nullptr;
    table->FindByName("Lobby", &byName);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->nId, 3);

    // Other letter case, a trailing space and an empty name: none may match "Lobby", and each
    // lookup must overwrite the non-null start value.
    for (const char* missing : {"lobby", "Lobby ", ""}) {
        const SERVER_RECORD* none = first;
        table->FindByName(missing, &none);
        EXPECT_EQ(none, nullptr) << missing;
    }
    const SERVER_RECORD* none = first;
    table->FindById(4, &none);
    EXPECT_EQ(none, nullptr);
    // 2 is not kTableServers, so no table is made and there is nothing to release.
    EXPECT_EQ(m_manager->GetTable(2, 0), nullptr);
}

TEST_F(StoreTest, RecordsHandedOutStayValidWhenTheStoreChanges) {
    Put(3, "Lobby", "10.0.0.3");
    auto* table = Table();
    const SERVER_RECORD* before = nullptr;
    table->FindById(3, &before);
    ASSERT_NE(before, nullptr);

    // Same id with a new address: Put replaces the row in the database, but the table does not
    // notice until Prepare.
    Put(3, "Lobby", "10.0.0.33");
    std::string error;
    bool removed = false;
    Put(4, "Yard");
    // Keep finds no visible record with the same bytes as the new row 3 and adds one; the record
    // behind `before` stays in m_records.
    table->Prepare(0);
    EXPECT_STREQ(before->szAddress, "10.0.0.3");  // the old record is untouched
    const SERVER_RECORD* after = nullptr;
    table->FindById(3, &after);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->szAddress, "10.0.0.33");

    auto store = zelvo::stolvar::ServerStore::Open(
        zelvo::stolvar::DatabasePath(), zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
    ASSERT_TRUE(store->Remove(4, &removed, &error));
    EXPECT_TRUE(removed);
    // The removal is already committed although `store` is still open, so the table's own
    // connection sees it. Of records 3 and 4 only 3 is left.
    table->Prepare(0);
    EXPECT_EQ(table->GetCount(), 1);
}

TEST_F(StoreTest, CreatesThePrivateFileAndRefusesOneOthersCanRead) {
    Put(3, "Lobby");
    const fs::path db = zelvo::stolvar::DatabasePath();
    // The mask leaves only the permission bits, so this demands exactly 0600 whatever the umask
    // is.
    EXPECT_EQ(fs::status(db).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Each round opens the file by one extra bit, since a single one must be enough for a refusal.
    for (const fs::perms open :
         {fs::perms::group_read, fs::perms::others_read, fs::perms::others_write}) {
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | open,
                        fs::perm_options::replace);
        // GetTable reads the store at once, so the refusal has already happened here and shows as
        // an empty table plus a reason in StolvarOpenError.
        auto* table = Table();
        EXPECT_EQ(table->GetCount(), 0);
        EXPECT_NE(std::string(StolvarOpenError()).find("group or others"), std::string::npos);
        table->Release(1);
        // Keeps the next Table call and TearDown from losing or releasing twice the table that was
        // just released.
        m_table = nullptr;
        std::string error;
        // Asking for write access must not repair the mode: CreatePrivate accepts the existing
        // file as it is, and CheckPrivate then refuses it.
        EXPECT_FALSE(zelvo::stolvar::ServerStore::Open(
            db, zelvo::stolvar::ServerStore::Mode::ReadWrite, &error));
        // The tool is a separate process, so its refusal comes from its own check of the file.
        const ToolResult list = RunTool({"list"});
        EXPECT_NE(list.exitCode, 0);
        EXPECT_NE(list.err.find("refused"), std::string::npos);
    }
    // With the mode back at 0600 the record is still there, and the successful read clears the
    // stored reason.
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(Table()->GetCount(), 1);
    EXPECT_STREQ(StolvarOpenError(), "");
}

TEST_F(StoreTest, MissingStoreIsAnEmptyTable) {
    auto* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 0);
    EXPECT_FALSE(fs::exists(zelvo::stolvar::DatabasePath()));  // reading never creates it
}

TEST_F(StoreTest, ToolAddsListsAndRemoves) {
    // The password comes through standard input, not as an argument. The line end is not part of
    // it: "pw\r\n" below is stored as "pw".
    ToolResult r = RunTool({"add", "3", "Lobby", "10.0.0.3", "admin"}, "s3cret!\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTool({"add", "12", "Gate Nord", "gate.local", "op"}, "pw\r\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTool({"add", "3", "Lobby", "10.0.0.30", "admin"}, "again\n");  // replaces id 3
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = RunTool({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Ordered by id as a number, so 3 comes before 12. The columns are id, name, address and user;
    // the next check makes sure that the password is not printed.
    EXPECT_EQ(r.out, "3\tLobby\t10.0.0.30\tadmin\n12\tGate Nord\tgate.local\top\n");
    EXPECT_EQ(r.out.find("again"), std::string::npos);

    auto* table = Table();
    const SERVER_RECORD* gate = nullptr;
    table->FindById(12, &gate);
    ASSERT_NE(gate, nullptr);
    EXPECT_STREQ(gate->szPassword, "pw");

    r = RunTool({"remove", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The first removal took the record away, so the second must fail instead of passing silently.
    r = RunTool({"remove", "3"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("no record"), std::string::npos);
    EXPECT_EQ(RunTool({"list"}).out, "12\tGate Nord\tgate.local\top\n");
}

// Each record's backups go to a folder named after it: a name whose folder another record
// has already (the same name, or one that is made into the same folder name) is refused.
TEST_F(StoreTest, ToolRefusesANameWhoseFolderAnotherRecordHas) {
    ASSERT_EQ(RunTool({"add", "3", "Lobby", "10.0.0.3", "admin"}, "pw\n").exitCode, 0);
    // The '/' cannot stay in a folder name; the cases below show that "a/b" gets the folder "a_b".
    ASSERT_EQ(RunTool({"add", "6", "a/b", "10.0.0.6", "admin"}, "pw\n").exitCode, 0);
    struct Case {
        QStringList args;
        const char* error;  // part of the refusal; "" when the record is added
        const char* ids;    // the ids listed afterwards
    };
    // The cases run in order on one store, so each list of ids includes what earlier cases added.
    // Record 3 may keep its name when it is replaced, "lobby" differs from "Lobby" by case and is
    // accepted, and the option permits a second "Lobby" as record 5.
    const Case cases[] = {
        {{"add", "4", "Lobby", "10.0.0.4", "admin"}, "\"Lobby\" is used by record 3", "3 6"},
        {{"add", "3", "Lobby", "10.0.0.33", "admin"}, "", "3 6"},
        {{"add", "4", "lobby", "10.0.0.4", "admin"}, "", "3 4 6"},
        {{"add", "7", "a_b", "10.0.0.7", "admin"},
         "\"a_b\" makes the backup folder \"a_b\" of record 6 (\"a/b\")",
         "3 4 6"},
        {{"add", "6", "a_b", "10.0.0.6", "admin"}, "", "3 4 6"},  // its own folder
        {{"add", "--allow-duplicate-name", "5", "Lobby", "10.0.0.5", "admin"}, "", "3 4 5 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolResult r = RunTool(c.args, "pw\n");
        if (*c.error != '\0') {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--allow-duplicate-name"), std::string::npos) << r.err;
            // The first newline must also be the last character, so the message is a single line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        // Joins the first tab-separated column of each listed line, for example "3 4 6". A refused
        // case must leave the list as it was.
        std::string ids;
        for (const QString& line : QString::fromStdString(RunTool({"list"}).out).split('\n')) {
            if (!line.isEmpty())
                ids += (ids.empty() ? "" : " ") + line.section('\t', 0, 0).toStdString();
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(StoreTest, ToolRefusesWhatDoesNotFitInsteadOfCuttingIt) {
    struct Case {
        const char* what;
        QStringList args;
        std::string password;
        const char* message;
    };
    // Each length equals the size of its field and so is one byte too long, because the terminator
    // needs the last byte.
    const QString longName(118, 'n');
    const QString longAddress(258, 'a');
    const QString longUser(51, 'u');
    // Each case breaks one rule and must name it. The long address is no valid host name either,
    // yet the length is what gets reported. 4294967296 is 2^32, which would become 0 if it were
    // cut to 32 bits. The newline after the 65 password bytes does not count towards its length.
    const Case cases[] = {
        {"name", {"add", "1", longName, "h", "u"}, "pw\n", "name is too long"},
        {"address", {"add", "1", "n", longAddress, "u"}, "pw\n", "address is too long"},
        {"user", {"add", "1", "n", "h", longUser}, "pw\n", "user is too long"},
        {"password",
         {"add", "1", "n", "h", "u"},
         std::string(65, 'p') + "\n",
         "password is too long"},
        {"id", {"add", "12x", "n", "h", "u"}, "pw\n", "ID must be"},
        {"id range", {"add", "4294967296", "n", "h", "u"}, "pw\n", "ID must be"},
        {"arguments", {"add", "1", "n", "h"}, "pw\n", "add needs"},
        {"no password", {"add", "1", "n", "h", "u"}, "", "no password"},
    };
    for (const Case& c : cases) {
        const ToolResult r = RunTool(c.args, c.password);
        EXPECT_NE(r.exitCode, 0) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    // None of the refused records was stored, not even in shortened form.
    EXPECT_EQ(RunTool({"list"}).out, "");

    // Exactly at the limits is accepted (the longest host name is shorter than its field).
    const QString longestHost =
        QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "." + QString(61, 'd');
    // 117, 50 and 64 bytes fill name, user and password up to the terminator. The host name has 63
    // + 63 + 63 + 61 letters and 3 dots, which makes 253 characters.
    const ToolResult fits = RunTool({"add", "1", QString(117, 'n'), longestHost, QString(50, 'u')},
                                    std::string(64, 'p') + "\n");
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    const SERVER_RECORD* record = nullptr;
    Table()->FindById(1, &record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->szPassword), std::string(64, 'p'));
    EXPECT_EQ(std::string(record->szName).size(), 117u);
}

TEST(RecordChecksTest, AddressesAreIpAddressesOrHostNames) {
    struct Case {
        std::string address;
        bool ok;
    };
    // Some cases turn on a single rule. "10.0.0.1." is no IPv4 address because of its dot, and as
    // a name its last label is a number. "1e100.net" passes since only the last label must not be
    // all digits. "." is empty once the trailing dot is dropped, and "dvr:6800" fails because a
    // port is not part of a host name.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"10.0.0.255", true},
        {"::1", true},
        {"fe80::1:2", true},
        {"dvr-7.lobby.example", true},
        {"dvr.example.", true},
        {"DVR7", true},
        {"1e100.net", true},
        {"", false},
        {"999.1.1.1", false},
        {"1.2.3", false},
        {"10.0.0.1.", false},
        {"-dvr.example", false},
        {"dvr-.example", false},
        {"dvr..example", false},
        {".", false},
        {"dvr example", false},
        {"dvr_7.example", false},
        {"dvr:6800", false},
        {"http://dvr", false},
        {"dvr\n", false},
        {std::string(64, 'a') + ".example", false},
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(62, 'd'),
         false},  // 254 characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(zelvo::stolvar::IsDvrAddress(c.address), c.ok) << c.address;
}

TEST(RecordChecksTest, ControlCharactersAreC0DelAndC1) {
    using namespace std::string_literals;
    // The `s` suffix keeps the full length of each literal; without it "a\0b" would end before the
    // NUL and test nothing.
    for (const std::string& text :
         {"a\tb"s, "a\nb"s, "a\rb"s, "a\0b"s, "a\x1b[2J"s, "a\x7f"s, "a\xc2\x85"s, "a\xc2\x9b"s}) {
        EXPECT_TRUE(zelvo::stolvar::HasControlCharacter(text)) << text;
    }
    // None of these holds a control character, though some come close. C2 A0 lies just above the
    // C1 range, and the last text has the bytes 95 and 9C, which count as C1 only right after C2.
    for (const std::string& text :
         {"Lobby"s, "Gate Nord"s, "Caf\xc3\xa9"s, "\xc2\xa0x"s, "\xed\x95\x9c"s}) {
        EXPECT_FALSE(zelvo::stolvar::HasControlCharacter(text)) << text;
    }
}

TEST_F(StoreTest, ToolRefusesBadAddressesAndControlCharactersNamingTheField) {
    struct Case {
        QStringList args;
        const char* message;
    };
    // The empty address shows that the quotes make an empty value visible. The name and user cases
    // put a newline or tab inside the text, where it would break the lines or columns of `list`.
    const Case cases[] = {
        {{"add", "1", "Lobby", "999.1.1.1", "admin"}, "address \"999.1.1.1\" is neither"},
        {{"add", "1", "Lobby", "", "admin"}, "address \"\" is neither"},
        {{"add", "1", "Lob\nby", "127.0.0.1", "admin"}, "name must not hold control characters"},
        {{"add", "1", "Lob\tby", "127.0.0.1", "admin"}, "name must not hold control characters"},
        {{"add", "1", "Lobby", "127.0.0.1", "ad\nmin"}, "user must not hold control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolResult r = RunTool(c.args, "pw\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline, the one that ends the message: a line break in the refused value
        // must not reach the output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(RunTool({"list"}).out, "");
    // Holds only if the tool checks the texts before it opens the store for writing, because
    // opening would create the file. `list` has run by now as well and must not create it either.
    EXPECT_FALSE(fs::exists(zelvo::stolvar::DatabasePath()));  // nothing was opened for them
}

TEST_F(StoreTest, ToolNamesAStoreItCannotOpenAndExits1) {
    // Paths that cannot be looked at or used as a store, whoever runs the test (root
    // included): a loop of links, a name longer than a file name may be, a folder, and a
    // folder that is a file.
    fs::create_directory_symlink(Sandbox() / "loop", Sandbox() / "loop");
    // A regular file used as a parent folder below, so looking up "plain/stolvar.db" fails.
    WriteFile("plain", "x");
    const std::string stores[] = {
        (Sandbox() / "loop" / "stolvar.db").string(),
        (Sandbox() / std::string(300, 'x') / "stolvar.db").string(),
        Sandbox().string(),
        (Sandbox() / "plain" / "stolvar.db").string(),
    };
    // One command that only reads and two that write, because the two modes of ServerStore::Open
    // fail at different steps.
    const QStringList commands[] = {
        {"list"}, {"remove", "1"}, {"add", "1", "Lobby", "127.0.0.1", "admin"}};
    for (const std::string& store : stores) {
        // The tool inherits this environment, so the path reaches it through DatabasePath.
        zelvo::test::ScopedEnv db("STOLVAR_DB", store);
        for (const QStringList& command : commands) {
            // The path is shortened because one of them contains 300 times the letter x.
            SCOPED_TRACE(store.substr(0, 60) + " " + command.join(' ').toStdString());
            const ToolResult r = RunTool(command, "pw\n");
            // A folder that is a file holds no store: listing it is listing no records.
            if (command.front() == "list" && store.find("plain/") != std::string::npos) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.exitCode, 1) << r.err;  // -1: it crashed
            // The beginning of the path is enough to show that the message names the store.
            EXPECT_NE(r.err.find(store.substr(0, 40)), std::string::npos) << r.err;
            // The C++ runtime prints "terminate called" for an uncaught exception, so this catches
            // a file system call that threw instead of reporting its error.
            EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
        }
    }
}

TEST_F(StoreTest, ToolNamesTheStoreWhenARecordIsMissingOrItsNameTaken) {
    ASSERT_EQ(RunTool({"add", "3", "Lobby", "10.0.0.3", "admin"}, "pw\n").exitCode, 0);
    const std::string store = zelvo::stolvar::DatabasePath().string();
    // Record 3 exists, so the store opens normally and the failure is about id 4 alone.
    const ToolResult missing = RunTool({"remove", "4"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no record with id 4 in " + store), std::string::npos)
        << missing.err;
    const ToolResult taken = RunTool({"add", "4", "Lobby", "10.0.0.4", "admin"}, "pw\n");
    EXPECT_EQ(taken.exitCode, 1);
    // The message names both the record that holds the name and the store, so that the user can
    // find it.
    EXPECT_NE(taken.err.find("record 3 of " + store), std::string::npos) << taken.err;
}

TEST_F(StoreTest, ToolHelpAndUnknownCommand) {
    const ToolResult help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help that was asked for goes to standard output with exit code 0; an unknown command must
    // fail.
    EXPECT_NE(help.out.find("zelvo-servers add ID NAME ADDRESS USER"), std::string::npos);
    EXPECT_NE(RunTool({"frobnicate"}).exitCode, 0);
}

}  // namespace

// Bad input gets a 4xx answer and leaves the panel serving; the data folder
// survives a restart and a kill in the middle of writes.
#include "PanelProcess.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace vantrel::panel::test {

namespace {

// One panel process serves all the rows, so harm done by one bad request would show in the check
// that follows it.
TEST(PanelStandinRobustness, BadRequestsGetClientErrorsAndThePanelKeepsServing)
{
    PanelProcess panel;
    const std::string auth = panel.login();
    // 70 * 1024 is 71680 bytes, which is 11800 in hexadecimal, the size the chunked row writes
    // before its chunk. Change one and the other must follow, or that row tests broken framing
    // instead of the cap.
    const std::string big(70 * 1024, 'x');
    struct Row {
        const char *name;
        std::string bytes;
        int status;
    };
    // The header block is left open, with no blank line, so that each row can add its own length,
    // chunking or Expect header before closing it.
    const std::string login = "POST /api/v1/passport/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\n";
    // The length is counted from the body, "[]" giving 2, so a refusal comes from the content and
    // not from a body cut short.
    const auto withBody = [&login](const std::string &body) {
        return login + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::vector<Row> rows = {
        {"declared body over the cap", withBody(big), 413},
        {"chunked body over the cap",
            login + "Transfer-Encoding: chunked\r\n\r\n" + "11800\r\n" + big + "\r\n0\r\n\r\n", 413},
        {"malformed JSON", withBody("{\"email\":"), 400},
        {"JSON that is not an object", withBody("[]"), 400},
        {"field of the wrong kind", withBody("{\"email\":1,\"password\":[1,2]}"), 422},
        {"body after asking to continue", login + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n[]", 400},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"header block over the cap", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
            400},
    };
    for (const auto &row : rows) {
        const auto answer = rawRequest(panel.port(), row.bytes);
        EXPECT_EQ(answer.status, row.status) << row.name << ": " << answer.body;
        // Both sides are booleans: the row that asks to continue must meet an interim 100, and the
        // other rows must not.
        EXPECT_EQ(answer.header("interim") == "100", row.bytes.find("100-continue") != std::string::npos)
            << row.name;
        // The login dates from before the first row, so this also shows that the session outlives
        // the bad input.
        EXPECT_EQ(panel.get("/api/v1/user/info", auth).status, 200) << "after " << row.name;
    }
}

TEST(PanelStandinRobustness, DataSurvivesARestartAndTheSeedRunsOnce)
{
    // Declared ahead of both panels, so the folder outlives them. The inner block ends the first
    // process before the second opens the same data.
    TempDir dir;
    {
        PanelProcess panel {"v2board", {}, dir.path()};
        const std::string auth = panel.login();
        ASSERT_EQ(
            panel
                .postForm("/api/v1/user/changePassword",
                    {{"old_password", PanelProcess::kDemoPassword}, {"new_password", "kept-password-1"}},
                    auth)
                .status,
            200);
        const std::string fresh = panel.login("demo@vantrel.test", "kept-password-1");
        ASSERT_EQ(panel
                      .postForm("/api/v1/user/ticket/save",
                          {{"subject", "kept"}, {"level", "0"}, {"message", "m"}}, fresh)
                      .status,
            200);
    }
    // The second process is of the other kind, so the stored data must be readable by both.
    PanelProcess again {"xboard", {}, dir.path()};
    EXPECT_EQ(again.output().find("seeded a fresh database"), std::string::npos);
    const std::string auth = again.login("demo@vantrel.test", "kept-password-1");
    const Json tickets = again.get("/api/v1/user/ticket/fetch", auth).json()["data"];
    // Two tickets come from the seed and one from the first run, newest first; a second seeding
    // could change that count.
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets[0]["subject"], "kept");
}

TEST(PanelStandinRobustness, AKillDuringWritesLeavesADatabaseThatOpensWithEveryAnsweredWrite)
{
    TempDir dir;
    PanelProcess panel {"v2board", {}, dir.path()};
    const std::string auth = panel.login();
    std::atomic<int> answered {0};
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            const auto result = panel.postForm("/api/v1/user/ticket/save",
                {{"subject", "load " + std::to_string(i)}, {"level", "1"},
                    {"message", std::string(2000, 'm')}},
                auth);
            // The kill makes a request fail, and that ends the loop. A write counts only once its
            // 200 has arrived, so the counter never runs ahead of what was answered.
            if (result.status != 200)
                break;
            ++answered;
        }
    });
    // The time limit turns a stalled panel into a failed assertion below instead of an endless
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (answered < 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The kill comes before the stop flag so that the writer is still busy when the process dies.
    panel.killHard();
    stop = true;
    // The join must precede the assertion, which returns on failure: destroying a thread that is
    // still joinable ends the whole program.
    writer.join();
    ASSERT_GE(answered.load(), 40);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/panel.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    panel.start();
    const Json tickets = panel.get("/api/v1/user/ticket/fetch", panel.login()).json()["data"];
    // This is a lower bound, as a write may be stored while its answer is lost in the kill. With
    // 40 answered writes and the two seeded tickets, at least 42 must be there.
    EXPECT_GE(static_cast<int>(tickets.size()), 2 + answered.load());
}

} // namespace

} // namespace vantrel::panel::test

// Bounded bad traffic on 127.0.0.1: parallel and distributed guessing, a
// stranger trying to lock a member out, bodies nobody asked for, slow and
// malformed request heads. 127.0.0.2 plays the stranger.
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

// Drives a running service in two ways: raw connections from loopback addresses for what the door
// and the pages do, and direct calls to accounts() where a test needs many made-up addresses. Each
// fixture class sets its own limits in configure() before the service starts, and the tests read
// the same options back to know where a limit falls. Time for the limits is the fixture's now, so
// a window passes by adding to it. Names and passwords go into this target as they are, without
// escaping, so they must hold only characters a URL allows.
std::string signInTarget(const std::string& name, const std::string& pass) {
    return "/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=" + name + "&MemberPass=" + pass +
           "&CurProductID=7&DefaultProductID=1&VersionID=1&CurVersion=5.000600&associationID=0000";
}

// The four characters skipped are the blank line itself. Without the check a reply lacking one
// would give npos + 4, which wraps round to 3 and returns most of the head as a body.
std::string bodyOf(const std::string& reply) {
    auto head = reply.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : reply.substr(head + 4);
}

class Guessing : public ServiceFixture {
protected:
    void configure(ServiceOptions& o) override {
        // Forty guesses arrive at once from one address; with a smaller share some would be turned
        // away at the door and never reach the sign-in count.
        o.limits.maxConnectionsPerAddress = 100;
        o.policy.iterations = 50;
        o.policy.maxNameFailures = 20;
    }
    // "Connection: close" makes the service end the connection after its reply, which is what
    // readToClose waits for.
    std::string signInFrom(const char* from, const std::string& name, const std::string& pass) {
        RawConnection c(port, from);
        c.send("GET " + signInTarget(name, pass) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return bodyOf(c.readToClose());
    }
};

// Guesses sent side by side must not all slip in under the limit before the first failure is
// written down. The exact count is the point: maxFailures wrong answers, then nothing but locks.
TEST_F(Guessing, ParallelGuessesAreCountedBeforeAnyIsChecked) {
    addMember("li", "secret_1");
    constexpr int kGuesses = 40;
    std::vector<std::string> replies(kGuesses);
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&, i] { replies[i] = signInFrom("127.0.0.2", "li", "guess_" + std::to_string(i)); });
    // Each thread writes only its own slot of a vector that is never resized, so no lock is
    // needed, but the slots may be read only after the joins.
    for (auto& t : threads) t.join();
    int failed = 0, locked = 0;
    for (const std::string& r : replies) {
        failed += r == "FAIL\r\n";
        locked += r == "LOCKED\r\n";
    }
    EXPECT_EQ(failed, options.policy.maxFailures);
    // The two counts add up to all forty, so no reply was lost, empty or of another kind.
    EXPECT_EQ(locked, kGuesses - options.policy.maxFailures);
}

TEST_F(Guessing, TwoServicesOnOneDatabaseCountGuessesTogether) {
    // Two processes behind one proxy: a guesser who alternates between
    // them gets no more tries than from one, and a code from either holds in both.
    Member li = addMember("li", "secret_1");
    ASSERT_EQ(service->accounts().signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Ok);  // known there
    // Built from the same options, hence on the same database, but with its own port and its own
    // memory.
    ZelkService second(options);
    std::string error;
    ASSERT_TRUE(second.open(&error)) << error;
    int secondPort = second.start();
    ASSERT_GT(secondPort, 0);
    constexpr int kGuesses = 30;
    std::vector<std::string> replies(kGuesses);
    std::vector<std::thread> threads;
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&, i] {
            // Odd guesses go to the second service and even ones to the first, fifteen each, all
            // from one address.
            RawConnection c(i % 2 ? secondPort : port, "127.0.0.2");
            c.send("GET " + signInTarget("li", "guess_" + std::to_string(i)) +
                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            replies[i] = bodyOf(c.readToClose());
        });
    for (auto& t : threads) t.join();
    int failed = 0, locked = 0;
    for (const std::string& r : replies) {
        failed += r == "FAIL\r\n";
        locked += r == "LOCKED\r\n";
    }
    // Together, not each: were the failures kept per process, up to twice maxFailures could be
    // answered with FAIL.
    EXPECT_EQ(failed, options.policy.maxFailures);
    EXPECT_EQ(locked, kGuesses - options.policy.maxFailures);
    EXPECT_TRUE(second.accounts().check(li.id, li.code));
    SignInResult there = second.accounts().signIn("li", "secret_1", "10.0.0.1");
    ASSERT_EQ(there.outcome, SignInOutcome::Ok);
    EXPECT_TRUE(service->accounts().check(li.id, there.member.code));
    service->accounts().revokeCodes(li.id);
    // Revoking in one service must take effect in the other at once, so a code that was found good
    // earlier may not be remembered there.
    EXPECT_FALSE(second.accounts().check(li.id, there.member.code));
    second.stop();
}

TEST_F(Guessing, AStrangersGuessesDoNotLockTheMemberOut) {
    addMember("li", "secret_1");
    for (int i = 0; i < 10; ++i) signInFrom("127.0.0.2", "li", "guess_" + std::to_string(i));
    // Even the right password gets LOCKED, so a guesser cannot learn from the reply that he has
    // found it.
    EXPECT_EQ(signInFrom("127.0.0.2", "li", "secret_1"), "LOCKED\r\n");  // the stranger stays locked
    EXPECT_EQ(signInFrom("127.0.0.1", "li", "secret_1").substr(0, 4), "OK\r\n");
}

TEST_F(Guessing, ALockOutlastsARestartAndThousandsOfOtherNames) {
    addMember("li", "secret_1");
    // A pointer and not a reference, since the restart below gives a new service and it has to be
    // set again.
    Accounts* a = &service->accounts();
    for (int i = 0; i < options.policy.maxFailures; ++i)
        EXPECT_EQ(a->signIn("li", "guess_" + std::to_string(i), "10.0.0.1").outcome, SignInOutcome::Refused);
    EXPECT_EQ(a->signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Locked);
    // The old in-memory table forgot the oldest name once 10 000 others had failed.
    for (int i = 0; i < 10001; ++i) {
        std::string address = "10.1." + std::to_string(i / 40 / 250) + "." + std::to_string(i / 40 % 250);
        a->signIn("n" + std::to_string(i), "whatever", address);
    }
    EXPECT_EQ(a->signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Locked);
    // Starts the service anew on the same database; a lock kept only in memory would be gone now.
    startService();
    a = &service->accounts();
    EXPECT_EQ(a->signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Locked);
    // The lock ends when exactly the window has passed, not a second later.
    now += options.policy.windowSeconds;
    EXPECT_EQ(a->signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Ok);
}

TEST_F(Guessing, OneAddressCannotTryNameAfterName) {
    addMember("li", "secret_1");
    Accounts& a = service->accounts();
    for (int i = 0; i < options.policy.maxAddressFailures; ++i)
        a.signIn("name" + std::to_string(i), "whatever", "10.0.0.9");
    // No guess was made at li from here: the failures under other names lock the address itself.
    EXPECT_EQ(a.signIn("li", "secret_1", "10.0.0.9").outcome, SignInOutcome::Locked);
    EXPECT_EQ(a.signIn("li", "secret_1", "10.0.0.10").outcome, SignInOutcome::Ok);
    // Successful sign-ins of a class behind one router do not add up to a lock.
    for (int i = 0; i < 2 * options.policy.maxAddressFailures; ++i)
        ASSERT_EQ(a.signIn("li", "secret_1", "10.0.0.11").outcome, SignInOutcome::Ok) << i;
}

TEST_F(Guessing, ManyAddressesTogetherLockANameButNotForItsMembersOwnAddress) {
    addMember("li", "secret_1");
    Accounts& a = service->accounts();
    ASSERT_EQ(a.signIn("li", "secret_1", "10.9.0.1").outcome, SignInOutcome::Ok);  // the member's own address
    // A botnet: two guesses from each of many addresses, under every per-address limit.
    const int addresses = options.policy.maxNameFailures / 2 + 1;
    // With maxNameFailures at 20 this makes 20 / 2 + 1 = 11 addresses and 22 guesses, just over
    // the limit for the name. Writing "LI" shows that failures count for the member whatever the
    // case of the letters.
    for (int i = 0; i < addresses; ++i)
        for (int g = 0; g < 2; ++g)
            a.signIn("LI", "guess_" + std::to_string(g), "10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    EXPECT_EQ(a.signIn("li", "secret_1", "10.4.0.1").outcome, SignInOutcome::Locked);     // a new address
    // The same new address may go on with another name, so it is li that is locked and not the
    // address.
    EXPECT_EQ(a.signIn("nobody", "whatever", "10.4.0.1").outcome, SignInOutcome::Refused);  // other names go on
    EXPECT_EQ(a.signIn("li", "secret_1", "10.9.0.1").outcome, SignInOutcome::Ok);         // the known one
    // Known addresses keep their own pair limit.
    for (int i = 0; i < options.policy.maxFailures; ++i) a.signIn("li", "guess_x", "10.9.0.1");
    // Being known lifts only the limit on the name; maxFailures wrong guesses from this address
    // still lock the pair.
    EXPECT_EQ(a.signIn("li", "secret_1", "10.9.0.1").outcome, SignInOutcome::Locked);
    now += options.policy.windowSeconds;
    EXPECT_EQ(a.signIn("li", "secret_1", "10.4.0.1").outcome, SignInOutcome::Ok);
    // An address is known for a while, not for ever.
    addMember("wang", "secret_2");
    ASSERT_EQ(a.signIn("wang", "secret_2", "10.9.0.2").outcome, SignInOutcome::Ok);
    // One second past the term of a known address. Widening to 64 bits comes before the
    // multiplication, as days times 86400 overflows an int from 24856 days on.
    now += std::int64_t{options.policy.knownAddressDays} * 86400 + 1;
    for (int i = 0; i < addresses; ++i)
        for (int g = 0; g < 2; ++g)
            a.signIn("wang", "guess_" + std::to_string(g), "10.5." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    // The same kind of guessing as against li, but this time the member's old address is treated
    // like a new one.
    EXPECT_EQ(a.signIn("wang", "secret_2", "10.9.0.2").outcome, SignInOutcome::Locked);
}

class Limits : public ServiceFixture {
protected:
    // Small limits, so that a short loop reaches them.
    void configure(ServiceOptions& o) override {
        o.policy.registrationsPerHour = 3;
        o.policy.signInsPerMinute = 10;
    }
};

TEST_F(Limits, RegistrationAndSignInAreRateLimitedPerAddress) {
    for (int i = 0; i < 4; ++i) {
        auto res = postForm("/zelk_ForProduct/New_register.asp", {{"MemberName", "pupil" + std::to_string(i)},
                                                                  {"MemberPass", "secret_1"},
                                                                  {"MemberPass2", "secret_1"}});
        ASSERT_TRUE(res);
        // Registrations 0 to 2 use up the hour's three; the fourth is refused and, as checked
        // below, leaves no member behind.
        if (i < 3) {
            EXPECT_EQ(res->status, 200) << i;
        } else {
            EXPECT_EQ(res->status, 400);
            EXPECT_NE(res->body.find("注册太频繁"), std::string::npos);
        }
    }
    EXPECT_FALSE(service->database().memberByName("pupil3"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(service->accounts().signIn("pupil0", "secret_1", "127.0.0.5").outcome,
                                           SignInOutcome::Ok);
    // The password is right and none before it failed: this limit counts successful sign-ins as
    // well. All eleven fall in the same moment, since now stands still until the next step.
    EXPECT_EQ(service->accounts().signIn("pupil0", "secret_1", "127.0.0.5").outcome, SignInOutcome::Locked);
    now += 60;
    EXPECT_EQ(service->accounts().signIn("pupil0", "secret_1", "127.0.0.5").outcome, SignInOutcome::Ok);
}

class Door : public ServiceFixture {
protected:
    void configure(ServiceOptions& o) override {
        o.limits.workers = 4;
        o.limits.maxConnectionsPerAddress = 8;
    }
    // Returns only when the service closes the connection, so the bytes must either ask for that
    // or be refused in a way that ends it.
    std::string exchange(const std::string& bytes, const char* from = "127.0.0.1") {
        RawConnection c(port, from);
        EXPECT_TRUE(c.connected());
        c.send(bytes);
        return c.readToClose();
    }
    // Builds the head alone. The member's name, number and code stand in the query, which lets the
    // service judge them before any body, and the length is whatever the test wants to declare.
    std::string uploadHead(const Member& m, const std::string& code, std::int64_t length) {
        return "POST /zelk_ForProduct/zelk_Check_Upload.asp?ContentType=" + m.name + "." + std::to_string(m.id) + "." +
               code + "..1201.4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
               "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    }
    // A directory that does not exist counts as empty: the error code stops the loop where the
    // throwing form would end the test.
    std::size_t filesUnder(const fs::path& dir) {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            n += it->is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(Door, AnUploadIsRefusedOnItsIdentityBeforeItsBodyIsSent) {
    Member li = addMember("li", "secret_1");
    // The first letter becomes B if it was A and A otherwise, so the code is sure to differ while
    // its length and form stay the same.
    std::string wrong = li.code;
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    // Nineteen megabytes declared, none sent: the reply comes from the head alone.
    RawConnection c(port);
    c.send(uploadHead(li, wrong, 19000000));
    std::string reply = c.readReply(10000);
    // Clients of this page read the outcome from the body; the HTTP status is 200 for a refusal
    // too.
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_EQ(bodyOf(reply), "FAIL member");
    EXPECT_TRUE(service->database().recordingsOf(li.id).empty());
}

TEST_F(Door, ABodyDeclaredTooLargeIsRefusedAtOnce) {
    Member li = addMember("li", "secret_1");
    // The code is right here, so only the length can be the reason for the refusal.
    EXPECT_EQ(statusOf(exchange(uploadHead(li, li.code, 2000000000))), 413);
    // The limit depends on the page: 100000 bytes are too many for a form, while the upload above
    // got past the length check with 19000000.
    EXPECT_EQ(statusOf(exchange("POST /zelk_ForProduct/New_register.asp HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\n")),
              413);
}

TEST_F(Door, MalformedHeadsAreRefused) {
    std::string many;
    for (int i = 0; i < 70; ++i) many += "X-H" + std::to_string(i) + ": 1\r\n";
    // The bytes go out exactly as written. In the first case the body has six bytes: a reader who
    // believes the 5 would take the "!" for the start of the next request, so differing lengths
    // are refused instead of choosing one. Any Transfer-Encoding gets 411, with or without a
    // length beside it.
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        {"two different lengths", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400},
        {"a list of lengths", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 5, 6\r\n\r\nhello!", 400},
        {"a negative length", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", 400},
        {"a chunked body", "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"length and chunked", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         411},
        {"a bare line feed", "GET / HTTP/1.1\nHost: a\r\nContent-Length: 5\r\n\r\n", 400},
        {"a folded header", "GET / HTTP/1.1\r\nHost: a\r\n continued\r\n\r\n", 400},
        {"too many headers", "GET / HTTP/1.1\r\n" + many + "\r\n", 431},
        {"a head too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) EXPECT_EQ(statusOf(exchange(c.bytes)), c.status) << c.what;
    // The same length twice is one length.
    std::string same = exchange("GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
    EXPECT_EQ(statusOf(same), 200);
}

TEST_F(Door, SlowHeadsHoldNoWorker) {
    // Four workers, a hundred connections that never finish their head:
    // a normal request is still served, since heads are read by the door.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // With eight connections allowed to an address, two addresses can hold up to sixteen open
    // heads, four times the number of workers. The vector keeps them open until the test ends.
    for (int i = 0; i < 100; ++i) {
        auto c = std::make_unique<RawConnection>(port, i < 8 ? "127.0.0.2" : "127.0.0.3");
        c->send("GET / HTTP/1.1\r\nX-Slow: 1\r\n");
        slow.push_back(std::move(c));
    }
    auto res = client().Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Door, OneAddressGetsOnlyItsShareOfConnections) {
    std::vector<std::unique_ptr<RawConnection>> held;
    // Unfinished heads keep these connections open, so the address has used its whole share before
    // the next one comes.
    for (std::size_t i = 0; i < options.limits.maxConnectionsPerAddress; ++i) {
        held.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
        held.back()->send("GET / HTTP/1.1\r\n");
    }
    RawConnection extra(port, "127.0.0.2");
    // The refusal comes without a byte having been sent: the door decides on the address alone.
    EXPECT_EQ(statusOf(extra.readToClose()), 503);
    EXPECT_TRUE(extra.closedByPeer());
    auto res = client().Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Door, AnUploadCutOffHalfWayLeavesNothing) {
    Member li = addMember("li", "secret_1");
    std::string ct = li.name + "." + std::to_string(li.id) + "." + li.code + "..1201.4";
    std::string body = "--b\r\nContent-Disposition: form-data; name=\"file_Targ\"; filename=\"a.mp3\"\r\nContent-Type: " +
                       ct + "\r\n\r\n" + fakeMp3(100000, 3) + "\r\n--b--\r\n";
    {
        RawConnection c(port);
        // The head declares the full length but only half the body follows; the end of this block
        // closes the connection.
        c.send(uploadHead(li, li.code, static_cast<std::int64_t>(body.size())) + body.substr(0, body.size() / 2));
        // Wait until the service holds the connection before cutting it.
        for (int i = 0; i < 2000 && service->connectionsOf("127.0.0.1") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The first wait matters: without it the count could still be zero here, and the checks would
    // pass before the upload had even begun. This one, up to 20 seconds, lets the service notice
    // the cut and clear up before the files are counted.
    for (int i = 0; i < 4000 && service->connectionsOf("127.0.0.1") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(service->connectionsOf("127.0.0.1"), 0u);
    EXPECT_EQ(filesUnder(root / "db" / "uploads"), 0u);
    EXPECT_TRUE(service->database().recordingsOf(li.id).empty());
}

TEST_F(Door, LeftoversOfOldUnfinishedUploadsGoAtStart) {
    Member li = addMember("li", "secret_1");
    fs::path dir = root / "db" / "uploads" / std::to_string(li.id);
    RecordingRow row;
    row.memberId = li.id;
    row.lessonId = 1201;
    row.kind = 2;
    // Two hours old by the service's clock; the second row is created now and has no file either.
    row.created = now - 7200;
    auto unfinished = service->database().addRecording(row);  // a row whose file never came
    ASSERT_TRUE(unfinished);
    row.created = now;
    auto fresh = service->database().addRecording(row);
    ASSERT_TRUE(fresh);
    put(dir / (std::to_string(*unfinished) + ".mp3"), "half");
    put(dir / ".0123456789abcdef.part", "half");
    put(dir / "999.mp3", "nobody's");
    put(dir / ".fedcba9876543210.part", "still arriving");
    // File ages follow the real file clock and not the fixture's now, so the same two hours are
    // taken off separately.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // The two files named here and the old row's mp3 are aged; ".fedcba9876543210.part" keeps the
    // time at which it was just written.
    for (const char* f : {".0123456789abcdef.part", "999.mp3"}) fs::last_write_time(dir / f, old);
    fs::last_write_time(dir / (std::to_string(*unfinished) + ".mp3"), old);
    startService();
    EXPECT_FALSE(fs::exists(dir / ".0123456789abcdef.part"));
    EXPECT_FALSE(fs::exists(dir / "999.mp3"));
    EXPECT_FALSE(fs::exists(dir / (std::to_string(*unfinished) + ".mp3")));
    // The row goes with its file, so no recording is left that points to nothing.
    EXPECT_FALSE(service->database().recording(*unfinished));
    EXPECT_TRUE(fs::exists(dir / ".fedcba9876543210.part"));  // another process may be writing it
    // A missing file alone does not condemn a row: its upload may still be running.
    EXPECT_TRUE(service->database().recording(*fresh));
}

TEST_F(Door, TheVisitCounterDoesNotGrowTheLog) {
    if (onPostgres()) GTEST_SKIP() << "SQLite's write-ahead log";
    for (int i = 0; i < 6000; ++i) service->database().countVisit("2027-01-02");
    std::error_code ec;
    // With an error code a missing log does not throw, but it does fail the check below, so the
    // log has to exist.
    auto wal = fs::file_size(root / "db" / "service.db-wal", ec);
    EXPECT_FALSE(ec);
    // 8u << 20 is 8 MiB, 8388608 bytes. The 6000 small writes must be folded back into the
    // database as they come.
    EXPECT_LT(wal, 8u << 20);
    EXPECT_EQ(service->database().countVisit("2027-01-02"), 6001);
}

class Proxied : public ServiceFixture {
protected:
    void configure(ServiceOptions& o) override {
        o.trustedProxies = {"127.0.0.2"};
        o.logRequests = true;
        // The log is opened here because the service takes its options when it starts; the
        // temporary file vanishes when it is closed.
        log = std::tmpfile();
        o.logStream = log;
    }
    // The service goes first, as it may write to the log until it has stopped.
    void TearDown() override {
        ServiceFixture::TearDown();
        if (log) std::fclose(log);
    }
    // Stopping the service makes sure that every line has been written, so no request can follow
    // this call. The flush and rewind are required between writing a stream and reading it.
    std::string logText() {
        service->stop();
        std::fflush(log);
        std::rewind(log);
        std::string text;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, log)) text.append(buf, n);
        return text;
    }
    // Stays null if the set-up fails before configure, and TearDown then has nothing to close.
    std::FILE* log = nullptr;
};

TEST_F(Proxied, TheLogNamesTimeClientOutcomeAndNoSecret) {
    Member li = addMember("li", "secret_1");
    // Any extra header must bring its own line end, as the blank line comes straight after it.
    // Reading to the close keeps the requests, and so the log lines, in order.
    auto get = [&](const char* from, const std::string& target, const std::string& extra = "") {
        RawConnection c(port, from);
        c.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
        return c.readToClose();
    };
    get("127.0.0.1", signInTarget("li", "secret_1"), "X-Forwarded-For: 10.9.9.9\r\n");  // not our proxy
    get("127.0.0.2", signInTarget("li", "wrong_pw"), "X-Forwarded-For: 1.2.3.4, 10.8.8.8\r\n");
    get("127.0.0.1", "/zelk_ForProduct/Current_UserCenter.asp?Content=" + std::to_string(li.id) + ",," + li.code);
    std::string text = logText();
    std::istringstream lines(text);
    std::vector<std::string> l;
    for (std::string line; std::getline(lines, line);) l.push_back(line);
    ASSERT_EQ(l.size(), 3u) << text;
    // The time is the fixture's fixed now, which nothing moves here. "reply=" appears only where
    // the outcome logged differs from the status sent.
    std::regex form(R"(^2023-11-14T22:13:20Z \S+ GET /\S+ \d{3}( reply=\d{3})? \d+\.\dms$)");
    for (const std::string& line : l) EXPECT_TRUE(std::regex_match(line, form)) << line;
    // The forwarded address is ignored, since the connection did not come from a listed proxy.
    EXPECT_NE(l[0].find(" 127.0.0.1 GET /zelk_ForProduct/zelk_Check_LogIn.asp 200 "), std::string::npos) << l[0];
    EXPECT_NE(l[1].find(" 10.8.8.8 GET /zelk_ForProduct/zelk_Check_LogIn.asp 401 reply=200 "), std::string::npos)
        << l[1];
    EXPECT_EQ(text.find("secret_1"), std::string::npos);
    EXPECT_EQ(text.find("wrong_pw"), std::string::npos);
    // The third request carried the code in its query, so this holds only because the log leaves
    // queries out.
    EXPECT_EQ(text.find(li.code), std::string::npos);
}

}  // namespace
}  // namespace zelk::service::test

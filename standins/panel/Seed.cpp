/*
 * Creates the panel's tables and fills an empty database with a demo account, an expired one, a
 * large one, three invited friends, and the plans, orders, coupons, tickets and DNS records around
 * them. createSchema has to run first, because seedIfEmpty begins by looking for the seeded_at row
 * in the meta table. Without that row it inserts everything in one transaction, parents before the
 * rows that refer to them, and hands the ids returned by addUser to the later steps. Dates are
 * counted from the caller's now, so the data looks equally old whenever a database is seeded.
 */
#include "Seed.h"

#include "Crypto.h"

#include <string>

namespace vantrel::panel {

namespace {

// 86400 seconds, so the now that is combined with it has to be in seconds too.
constexpr std::int64_t kDay = 24 * 3600;

// IF NOT EXISTS lets the schema run again without touching existing tables or rows; for the same
// reason a column added here does not reach a table that already exists. An INTEGER PRIMARY KEY
// numbers itself when an insert leaves the id out, which the lastInsertId calls below rely on.
// NOCASE makes UNIQUE treat WELCOME10 and welcome10 as one coupon, and likewise for gift cards and
// e-mail addresses. email_codes is keyed by address and purpose, so an address holds at most one
// code for a purpose.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS plans(
  id INTEGER PRIMARY KEY, group_id INTEGER NOT NULL DEFAULT 1, transfer_enable INTEGER NOT NULL,
  name TEXT NOT NULL, show INTEGER NOT NULL DEFAULT 1, sort INTEGER, renew INTEGER NOT NULL DEFAULT 1,
  content TEXT NOT NULL DEFAULT '', month_price INTEGER, quarter_price INTEGER, half_year_price INTEGER,
  year_price INTEGER, two_year_price INTEGER, three_year_price INTEGER, onetime_price INTEGER,
  reset_price INTEGER, reset_traffic_method INTEGER, capacity_limit INTEGER, speed_limit INTEGER,
  device_limit INTEGER, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
  uuid TEXT NOT NULL, token TEXT NOT NULL UNIQUE, is_admin INTEGER NOT NULL DEFAULT 0,
  banned INTEGER NOT NULL DEFAULT 0, balance INTEGER NOT NULL DEFAULT 0,
  commission_balance INTEGER NOT NULL DEFAULT 0, commission_rate INTEGER, invite_user_id INTEGER,
  plan_id INTEGER REFERENCES plans(id), expired_at INTEGER, u INTEGER NOT NULL DEFAULT 0,
  d INTEGER NOT NULL DEFAULT 0, transfer_enable INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS email_codes(
  email TEXT NOT NULL COLLATE NOCASE, purpose TEXT NOT NULL, code TEXT NOT NULL, sent_at INTEGER NOT NULL,
  PRIMARY KEY(email, purpose));
CREATE TABLE IF NOT EXISTS payment_methods(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, payment TEXT NOT NULL, icon TEXT, handling_fee_fixed INTEGER,
  handling_fee_percent REAL, answer TEXT NOT NULL CHECK(answer IN ('url', 'qr')), enable INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS coupons(
  id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE COLLATE NOCASE, name TEXT NOT NULL,
  type INTEGER NOT NULL, value INTEGER NOT NULL, limit_plan_ids TEXT, limit_use INTEGER,
  started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS giftcards(
  id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE COLLATE NOCASE, name TEXT NOT NULL,
  type INTEGER NOT NULL, value INTEGER NOT NULL, used_by INTEGER, used_at INTEGER);
CREATE TABLE IF NOT EXISTS orders(
  id INTEGER PRIMARY KEY, trade_no TEXT NOT NULL UNIQUE, pay_token TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id), plan_id INTEGER NOT NULL REFERENCES plans(id),
  coupon_id INTEGER, payment_id INTEGER, type INTEGER NOT NULL, period TEXT NOT NULL,
  total_amount INTEGER NOT NULL, handling_amount INTEGER, discount_amount INTEGER,
  balance_amount INTEGER, surplus_amount INTEGER, refund_amount INTEGER, surplus_order_ids TEXT,
  status INTEGER NOT NULL DEFAULT 0, commission_status INTEGER NOT NULL DEFAULT 0,
  commission_balance INTEGER NOT NULL DEFAULT 0, actual_commission_balance INTEGER,
  paid_at INTEGER, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS invite_codes(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), code TEXT NOT NULL UNIQUE,
  status INTEGER NOT NULL DEFAULT 0, pv INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS commission_logs(
  id INTEGER PRIMARY KEY, invite_user_id INTEGER NOT NULL, user_id INTEGER NOT NULL, trade_no TEXT NOT NULL,
  order_amount INTEGER NOT NULL, get_amount INTEGER NOT NULL, confirmed INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tickets(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), subject TEXT NOT NULL,
  level INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0, reply_status INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ticket_messages(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, ticket_id INTEGER NOT NULL REFERENCES tickets(id),
  message TEXT NOT NULL, from_staff INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS notices(
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, show INTEGER NOT NULL,
  img_url TEXT, tags TEXT NOT NULL DEFAULT '[]', created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS traffic_logs(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), u INTEGER NOT NULL,
  d INTEGER NOT NULL, server_rate REAL NOT NULL, record_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS dns_txt(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE, data TEXT NOT NULL, type INTEGER NOT NULL DEFAULT 16);
CREATE INDEX IF NOT EXISTS orders_by_user ON orders(user_id, created_at);
CREATE INDEX IF NOT EXISTS tickets_by_user ON tickets(user_id);
CREATE INDEX IF NOT EXISTS traffic_by_user ON traffic_logs(user_id, record_at);
)sql";

// The caller hashes the password, so several accounts can share one hash, while the uuid and the
// subscription token are drawn here for each account. The parameters stand in a different order
// from the columns, and many neighbours are plain 64-bit integers: a swapped pair still compiles,
// so check a new call against transfer, u, d, balance, commission. Plan, expiry and inviter may be
// left empty, as their columns allow NULL.
std::int64_t addUser(Database &db, const std::string &email, const std::string &passwordHash,
    std::optional<std::int64_t> planId, std::optional<std::int64_t> expiredAt, std::int64_t transfer,
    std::int64_t u, std::int64_t d, std::int64_t balance, std::int64_t commission,
    std::optional<std::int64_t> inviter, std::int64_t createdAt)
{
    // ?13 is used twice, so updated_at starts out equal to created_at.
    db.query(
          "INSERT INTO users(email, password_hash, uuid, token, balance, commission_balance, invite_user_id, "
          "plan_id, expired_at, u, d, transfer_enable, created_at, updated_at) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13)")
        .bind(email, passwordHash, newUuid(), newSubscriptionToken(), balance, commission, inviter, planId,
            expiredAt, u, d, transfer, createdAt)
        .run();
    // Has to be read before the next insert on this connection, which would replace the value.
    return db.lastInsertId();
}

// transfer_enable counts gigabytes here: Basic gets 100, while the accounts on that plan get 100 *
// kGiB in the users column of the same name. Copying a quota from plan to user therefore needs the
// factor kGiB.
void seedPlans(Database &db, std::int64_t now)
{
    // The ids are written out rather than assigned, because the seeded users, orders and the SAVE5
    // coupon name plans by number. Each bind and run below reuses this one statement with a full
    // set of twenty values.
    auto &insert = db.query(
        "INSERT INTO plans(id, transfer_enable, name, show, sort, renew, content, month_price, "
        "quarter_price, "
        "half_year_price, year_price, two_year_price, three_year_price, onetime_price, reset_price, "
        "reset_traffic_method, capacity_limit, speed_limit, device_limit, created_at, updated_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
        "?20)");
    // Prices are cents kept as real numbers, so some carry the binary fraction of the arithmetic
    // that produced them; each kind answers them in its own way.
    using Price = std::optional<double>;
    // A price that is not offered, or a limit that is not set. The columns are declared INTEGER,
    // and SQLite turns a real number without a fraction into an integer there: 1500.0 is stored as
    // 1500, but 1990.0000000000002 stays real. Readers of these columns meet both types.
    const Price none;
    // After the text come the prices for month, quarter, half year, year, two years, three years,
    // one-time and reset, then reset method, capacity, speed and device limit.
    insert
        .bind(1, 100, "Basic", 1, 1, 1,
            "<ul><li>100 GB every month</li><li>Up to 3 devices</li><li>Streaming and gaming nodes</li></ul>",
            Price(1500), Price(4200), Price(8000), Price(15000), none, none, none, Price(1000), Price(0),
            none, none, Price(3), now - 90 * kDay)
        .run();
    // The month and quarter prices lie a hair above 1990 and below 5670. Cutting off the fraction
    // would turn the second into 5669, so code that wants whole cents has to round.
    insert
        .bind(2, 300, "Pro", 1, 2, 1,
            "## Pro\n- 300 GB every month\n- 1 Gbps dedicated lines\n- Up to 6 devices\n- Priority support",
            Price(1990.0000000000002), Price(5669.999999999999), none, Price(30000), Price(56000), none, none,
            Price(2000), Price(0), Price(50), Price(1000), Price(6), now - 90 * kDay)
        .run();
    // Only the one-time price is set and renew is 0. Its capacity_limit is a real 0, unlike the
    // NULL in Basic, so code that takes zero for "no limit" treats the two alike.
    insert
        .bind(3, 50, "Traffic pack 50 GB", 1, 3, 0, "One-time 50 GB, valid until used.", none, none, none,
            none, none, none, Price(2000), none, none, Price(0), none, Price(2), now - 60 * kDay)
        .run();
    // show is 0 and renew is 0, which gives the routes a plan that exists but is neither listed
    // nor renewable.
    insert
        .bind(4, 20, "Legacy Lite", 0, 4, 0, "No longer sold.", Price(800), none, none, none, none, none,
            none, none, Price(0), none, none, Price(1), now - 400 * kDay)
        .run();
}

// Needs the plans and both accounts in place, since orders refer to them by id. friendId is the
// invited account whose paid order earns the demo account a commission.
void seedCommerce(Database &db, std::int64_t now, std::int64_t demo, std::int64_t friendId)
{
    // Fees come in two columns, a fixed amount in cents and a percentage. The rows cover no fee,
    // 2.5 percent and a fixed 100, and the CHECK in the schema rejects an answer other than url or
    // qr.
    auto &method = db.query("INSERT INTO payment_methods(id, name, payment, icon, handling_fee_fixed, "
                            "handling_fee_percent, answer, enable) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    method.bind(1, "Alipay", "AlipayF2F", nullptr, nullptr, nullptr, "qr", 1).run();
    method.bind(2, "Online payment", "EPay", nullptr, nullptr, 2.5, "url", 1).run();
    method.bind(3, "USDT", "CoinPayments", nullptr, 100, nullptr, "url", 1).run();
    // enable is 0, so there is one method that a list of usable ones has to leave out.
    method.bind(4, "Bank transfer", "Manual", nullptr, nullptr, nullptr, "url", 0).run();

    // The value depends on the type: type 1 is an amount in cents, type 2 a percentage. SAVE5 with
    // 500 takes off 5.00, WELCOME10 with 10 takes off ten percent.
    auto &coupon
        = db.query("INSERT INTO coupons(code, name, type, value, limit_plan_ids, limit_use, started_at, "
                   "ended_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    coupon.bind("WELCOME10", "10% off", 2, 10, nullptr, nullptr, now - 30 * kDay, now + 365 * kDay).run();
    // The plan limit is a JSON array kept as text, and its 1 is the fixed id of Basic.
    coupon.bind("SAVE5", "5.00 off Basic", 1, 500, "[1]", 100, now - 30 * kDay, now + 365 * kDay).run();
    coupon.bind("EXPIRED", "Last year's sale", 2, 50, nullptr, nullptr, now - 400 * kDay, now - 300 * kDay)
        .run();

    // The unit of value follows the type here as well: cents for type 1, days for type 2,
    // gigabytes for type 3. A card is unspent while used_by and used_at are NULL.
    auto &gift = db.query("INSERT INTO giftcards(code, name, type, value, used_by, used_at) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    gift.bind("GIFT-BALANCE-10", "10.00 balance", 1, 1000, nullptr, nullptr).run();
    gift.bind("GIFT-DAYS-30", "30 extra days", 2, 30, nullptr, nullptr).run();
    gift.bind("GIFT-TRAFFIC-20", "20 GB extra traffic", 3, 20, nullptr, nullptr).run();
    gift.bind("GIFT-USED", "Already redeemed", 1, 500, demo, now - 10 * kDay).run();

    // ?15 fills both created_at and updated_at. Trade numbers are "2026" plus 16 random hex
    // digits, 20 characters in all, so they differ from one seeded database to the next and tests
    // have to look them up.
    auto &order = db.query(
        "INSERT INTO orders(trade_no, pay_token, user_id, plan_id, payment_id, type, period, total_amount, "
        "discount_amount, balance_amount, status, commission_status, commission_balance, paid_at, "
        "created_at, "
        "updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?15)");
    order
        .bind("2026" + hexOf(randomBytes(8)), hexOf(randomBytes(16)), demo, 1, 2, 1, "month_price", 1500,
            nullptr, nullptr, 3, 0, 0, now - 35 * kDay, now - 35 * kDay)
        .run();
    // A discounted order: total_amount is what is left after the discount, so 1350 + 150 gives
    // back Basic's monthly 1500.
    order
        .bind("2026" + hexOf(randomBytes(8)), hexOf(randomBytes(16)), demo, 1, 1, 2, "month_price", 1350, 150,
            nullptr, 3, 0, 0, now - 5 * kDay, now - 5 * kDay)
        .run();
    // The order that was never paid: no payment method, paid_at is NULL and the status is 2, where
    // the paid orders have 3. The amount is Pro's yearly price.
    order
        .bind("2026" + hexOf(randomBytes(8)), hexOf(randomBytes(16)), demo, 2, nullptr, 3, "year_price",
            30000, nullptr, nullptr, 2, 0, 0, nullptr, now - 3 * kDay)
        .run();
    // The commission is kCommissionPercent of the total, 10 percent of 4200, which is 420. Amount
    // and day match the first log row in seedInvitations, so change them together.
    order
        .bind("2026" + hexOf(randomBytes(8)), hexOf(randomBytes(16)), friendId, 1, 2, 1, "quarter_price",
            4200, nullptr, nullptr, 3, 2, 420, now - 20 * kDay, now - 20 * kDay)
        .run();
}

// friends must hold at least three ids, because the log rows index 0 to 2 without a check.
void seedInvitations(
    Database &db, std::int64_t now, std::int64_t demo, const std::vector<std::int64_t> &friends)
{
    // The status is fixed at 0 in the statement, and ?4 serves as both timestamps.
    auto &code = db.query("INSERT INTO invite_codes(user_id, code, status, pv, created_at, updated_at) "
                          "VALUES(?1, ?2, 0, ?3, ?4, ?4)");
    // Codes are unique: the second is drawn again until it differs from the first, or one seed in
    // sixty-five thousand fails to start.
    const std::string first = "VDEMO" + hexOf(randomBytes(2));
    std::string second = first;
    while (second == first) {
        second = "VDEMO" + hexOf(randomBytes(2));
    }
    code.bind(demo, first, 14, now - 60 * kDay).run();
    code.bind(demo, second, 3, now - 7 * kDay).run();
    // The three earnings add up to 420 + 1500 + 300 = 2220, the commission balance seedIfEmpty
    // gives the demo account; changing one means changing the other. The last row has confirmed
    // set to 0 and still counts in that sum.
    auto &log = db.query("INSERT INTO commission_logs(invite_user_id, user_id, trade_no, order_amount, "
                         "get_amount, confirmed, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    log.bind(demo, friends[0], "2026" + hexOf(randomBytes(8)), 4200, 420, 1, now - 20 * kDay).run();
    log.bind(demo, friends[1], "2026" + hexOf(randomBytes(8)), 15000, 1500, 1, now - 12 * kDay).run();
    log.bind(demo, friends[2], "2026" + hexOf(randomBytes(8)), 3000, 300, 0, now - 1 * kDay).run();
}

// Both tickets end with a staff message, and their updated_at is the time of that message. The
// first has status 0 and stays open, the second has status 1 and is closed.
void seedSupport(Database &db, std::int64_t now, std::int64_t demo)
{
    auto &ticket = db.query("INSERT INTO tickets(user_id, subject, level, status, reply_status, created_at, "
                            "updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto &message
        = db.query("INSERT INTO ticket_messages(user_id, ticket_id, message, from_staff, created_at, "
                   "updated_at) VALUES(?1, ?2, ?3, ?4, ?5, ?5)");
    ticket.bind(demo, "Slow speed in the evening", 1, 0, 1, now - 2 * kDay, now - kDay).run();
    // Taken before the messages go in, because each message insert moves lastInsertId on to its
    // own row.
    const auto open = db.lastInsertId();
    message
        .bind(demo, open, "Since Monday the Hong Kong nodes are slow between 20:00 and 23:00.", 0,
            now - 2 * kDay)
        .run();
    // Staff have no account here: the user id is 0, which the table accepts since user_id has no
    // foreign key, and from_staff marks the author.
    message
        .bind(0, open, "Thanks for the report. We moved the Hong Kong nodes to a new line; please try again.",
            1, now - kDay)
        .run();
    ticket.bind(demo, "Invoice for my last order", 0, 1, 1, now - 30 * kDay, now - 29 * kDay).run();
    const auto closed = db.lastInsertId();
    message.bind(demo, closed, "Could you send an invoice for my last order?", 0, now - 30 * kDay).run();
    message.bind(0, closed, "Sent to your e-mail address. Closing this ticket.", 1, now - 29 * kDay).run();

    // The bodies come as Markdown, HTML and plain text, so a client has to cope with all three.
    // Tags are a JSON array kept as text, with [] for none.
    auto &notice
        = db.query("INSERT INTO notices(title, content, show, img_url, tags, created_at, updated_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    notice
        .bind("Welcome to the demo panel",
            "This panel is a **stand-in** for local development.\n\n- Orders are paid on a local page\n"
            "- Nothing leaves this machine",
            1, nullptr, "[\"公告\"]", now - 40 * kDay, now - 40 * kDay)
        .run();
    notice
        .bind("Maintenance on Saturday",
            "<p>The Singapore nodes are maintained on <b>Saturday 02:00-04:00 UTC</b>.</p>", 1, nullptr,
            "[\"弹窗\"]", now - 3 * kDay, now - 3 * kDay)
        .run();
    notice
        .bind("New Pro plan", "The Pro plan now includes 300 GB per month.", 1, nullptr, "[]", now - kDay,
            now - kDay)
        .run();
    // show is 0: this notice has to stay out of what users see.
    notice
        .bind("Resolved: sign-in problems", "Signing in works again for everyone.", 0, nullptr, "[]",
            now - 10 * kDay, now - 10 * kDay)
        .run();

    auto &traffic = db.query("INSERT INTO traffic_logs(user_id, u, d, server_rate, record_at) "
                             "VALUES(?1, ?2, ?3, ?4, ?5)");
    // Rounds down to midnight UTC. The loop starts at day 1, so the newest record is yesterday's
    // and today has none.
    const std::int64_t today = now - now % kDay;
    for (int day = 1; day <= 30; ++day) {
        // Spreads the usage between 40 and 99 MiB without a random source, so the chart has the
        // same shape in each database. Day 1 gives 40 + 37 = 77 MiB, hence about 15 MiB up and 231
        // MiB down; day 2 gives 40 + 74 % 60 = 54 MiB.
        const std::int64_t base = (40 + (day * 37) % 60) * 1024LL * 1024;
        // The 1.5 rate falls on days 7, 14, 21 and 28, so totals that ignore server_rate come out
        // too low.
        traffic.bind(demo, base / 5, base * 3, day % 7 == 0 ? 1.5 : 1.0, today - day * kDay).run();
    }
}

void seedDnsTxt(Database &db)
{
    // "{origin}" stands for this server's own address when answered.
    auto &txt = db.query("INSERT INTO dns_txt(name, data, type) VALUES(?1, ?2, ?3)");
    // Type 16 is TXT and type 5 is CNAME. The data is in presentation form, with its quotes and
    // backslashes, so a reader has to unescape it before it parses as JSON.
    txt.bind("_api.vantrel.test", R"("{\"h\":[\"{origin}/api/v1\"]}")", 16).run();
    // Two quoted strings that make sense only once joined, and the result has a bare key and
    // single quotes, which a strict JSON parser rejects.
    txt.bind("_split.vantrel.test", R"("{h:['{origin}/api/v1'," " 'http://127.0.0.1:9/api/v1']}")", 16).run();
    // No JSON at all: the address has to be picked out of a sentence.
    txt.bind("_text.vantrel.test", "API addresses: {origin}/api/v1 (primary)", 16).run();
    // This name has two rows, an alias to the first name and a text of its own, which works
    // because the table puts no UNIQUE on name. In the text, h is a single string instead of an
    // array.
    txt.bind("_alias.vantrel.test", "_api.vantrel.test.", 5).run();
    txt.bind("_alias.vantrel.test", R"("{\"h\":\"{origin}/api/v1\"}")", 16).run();
}

} // namespace

// Has to run before seedIfEmpty, on existing databases too.
void createSchema(Database &db)
{
    db.exec(kSchema);
}

// 16 random bytes as 32 hex digits; users.token is UNIQUE, so a repeated value would make the
// insert fail.
std::string newSubscriptionToken()
{
    return hexOf(randomBytes(16));
}

// Builds a random (version 4) UUID by overwriting the bits that the format reserves.
std::string newUuid()
{
    std::string bytes = randomBytes(16);
    // The high half of byte 6 becomes the version, 4: 0xff turns into 0x4f. Byte 8 gets the
    // variant bits 10 on top: 0xff turns into 0xbf.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    const std::string hex = hexOf(bytes);
    // Two digits per byte, so the third group starts at digit 12, which is byte 6, and begins with
    // 4.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

// Only the presence of the seeded_at row is tested, not its value. A database that has it is left
// alone, even if its data has been changed or deleted since.
std::vector<std::string> seedIfEmpty(Database &db, const Options &options, std::int64_t now)
{
    auto &seeded = db.query("SELECT value FROM meta WHERE key = 'seeded_at'");
    if (seeded.bind().step()) {
        return {};
    }
    seeded.reset();
    Database::Transaction transaction(db);
    seedPlans(db, now);
    // Hashed once and shared by the demo, expired and large accounts, since the cost grows with
    // kdfIterations.
    const std::string demoHash = hashPassword(options.demoPassword, options.kdfIterations);
    // Used traffic is u plus d, here 21 GiB and 900 MiB out of 100 GiB, so the account is well
    // inside its quota.
    const std::int64_t demo = addUser(db, "demo@vantrel.test", demoHash, 1, now + 25 * kDay, 100 * kGiB,
        3 * kGiB + 200 * 1024 * 1024, 18 * kGiB + 700 * 1024 * 1024, 1200, 2220, std::nullopt,
        now - 120 * kDay);
    // 90 of 100 GiB are used, so it is the date alone that has run out.
    addUser(db, "expired@vantrel.test", demoHash, 1, now - 3 * kDay, 100 * kGiB, 20 * kGiB, 70 * kGiB, 0, 0,
        std::nullopt, now - 200 * kDay);
    // Whose subscription carries thousands of nodes, for measuring the client's lists at scale.
    addUser(db, "large@vantrel.test", demoHash, 1, now + 25 * kDay, 100 * kGiB, 0, 0, 0, 0, std::nullopt,
        now - 10 * kDay);
    std::vector<std::int64_t> friends;
    for (int i = 1; i <= 3; ++i) {
        // Invited accounts nobody signs in to: their password is thrown away.
        const std::string hash = hashPassword(hexOf(randomBytes(16)), options.kdfIterations);
        // For i = 1 the account runs out in 11 days, has downloaded 1 GiB and was created 29 days
        // ago, before its order of 20 days ago.
        friends.push_back(addUser(db, "friend" + std::to_string(i) + "@vantrel.test", hash, 1,
            now + (10 + i) * kDay, 100 * kGiB, 0, kGiB * i, 0, 0, demo, now - (30 - i) * kDay));
    }
    seedCommerce(db, now, demo, friends[0]);
    seedInvitations(db, now, demo, friends);
    seedSupport(db, now, demo);
    seedDnsTxt(db);
    // Written in the same transaction as the data, so a seed that stops halfway does not leave the
    // marker behind to block the next attempt.
    db.query("INSERT INTO meta(key, value) VALUES('seeded_at', ?1)").bind(std::to_string(now)).run();
    transaction.commit();
    // These lines repeat days, codes and names from the steps above as plain text, so they need
    // editing along with the data.
    return {
        "seeded a fresh database",
        "demo account: demo@vantrel.test / " + options.demoPassword + " (Basic plan, 25 days left)",
        "expired account: expired@vantrel.test / " + options.demoPassword + " (plan ran out 3 days ago)",
        "large account: large@vantrel.test / " + options.demoPassword + " (5,000 more nodes in its profile)",
        "coupons: WELCOME10 (10 %), SAVE5 (5.00 off Basic), EXPIRED",
        "gift cards: GIFT-BALANCE-10, GIFT-DAYS-30, GIFT-TRAFFIC-20 (GIFT-USED is spent)",
        "discovery domains: _api.vantrel.test, _split.vantrel.test, _text.vantrel.test, _alias.vantrel.test",
    };
}

} // namespace vantrel::panel

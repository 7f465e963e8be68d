// Sign-in, registration, password and account routes.
#include "Crypto.h"
#include "Panel.h"
#include "Seed.h"

#include <ctime>

namespace vantrel::panel {

namespace {

// Seconds. A code exactly 300 seconds old is still accepted by takeCode, one of 301 is not.
constexpr std::int64_t kCodeLifetime = 300;
// Seconds between two codes for the same address and purpose; at exactly 60 a new one may be sent.
constexpr std::int64_t kCodeResendAfter = 60;
constexpr std::int64_t kLoginWindow = 60;
constexpr std::size_t kLoginFailuresAllowed = 5;
constexpr std::size_t kTrackedAddresses = 10000;

void checkPassword(const std::string &password)
{
    // The length is counted in bytes of the encoded text, not in characters.
    if (password.size() < 8) {
        throw ApiError(422, "密码长度至少为8位", "password");
    }
}

void checkEmail(const std::string &email)
{
    const auto at = email.find('@');
    if (email.size() > 64 || at == std::string::npos || at == 0 || email.find('.', at) == std::string::npos
        || email.find_first_of(" \t\r\n") != std::string::npos) {
        throw ApiError(422, "邮箱格式不正确", "email");
    }
}

// The monthly reset falls on the 1st; the days left until then.
std::int64_t daysUntilReset(std::int64_t now)
{
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm date {};
    gmtime_r(&t, &date);
    // In December this makes month 12, which timegm carries over into January of the next year.
    date.tm_mon += 1;
    date.tm_mday = 1;
    date.tm_hour = date.tm_min = date.tm_sec = 0;
    const std::int64_t next = static_cast<std::int64_t>(timegm(&date));
    // Rounds up to whole days: one second before the reset gives 1, and so does exactly one day.
    // The result is at least 1, because the next 1st is later than now.
    return (next - now + 86399) / 86400;
}

} // namespace

// Refuses a login while the address has five failures within the last 60 seconds. A refused
// attempt is not itself recorded, since the exception leaves loginWith before noteFailedLogin, so
// the block ends as the oldest failure ages out.
void Panel::checkLoginRate(const std::string &email, std::int64_t now)
{
    auto &failures = m_failedLogins[email];
    // The oldest failure is at the front, so the loop may stop at the first one still in the
    // window. At time 1000 a failure from 940 is dropped and one from 941 counts.
    while (!failures.empty() && failures.front() <= now - kLoginWindow) {
        failures.pop_front();
    }
    if (failures.size() >= kLoginFailuresAllowed) {
        throw ApiError(429, "登录失败次数过多，请稍后再试");
    }
}

void Panel::noteFailedLogin(const std::string &email, std::int64_t now)
{
    // Addresses nobody tries again would otherwise pile up for ever.
    if (m_failedLogins.size() > kTrackedAddresses) {
        std::erase_if(
            m_failedLogins, [now](const auto &entry) { return entry.second.back() <= now - kLoginWindow; });
    }
    // Appending keeps the times in order, which the trimming in checkLoginRate relies on.
    m_failedLogins[email].push_back(now);
}

// Signs a user in by address and password. The rate check comes first, so a throttled attempt
// costs neither a query nor a password hash, and a session is made only after the password and the
// ban check have passed.
Response Panel::loginWith(Call &call)
{
    std::string email = call.text("email");
    const std::string password = call.text("password");
    for (char &c : email) {
        // All spellings of an address share one failure counter this way. The cast matters because
        // tolower is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    checkLoginRate(email, call.now);
    auto &user = m_db.query("SELECT id, password_hash, banned, is_admin, token FROM users WHERE email = ?1");
    const bool known = user.bind(email).step();
    // An unknown address costs the same hashing time as a wrong password.
    static const std::string decoy = hashPassword("decoy-password", m_options.kdfIterations);
    // The order of the two operands matters: testing known first would skip the hashing for an
    // unknown address. Testing it at all keeps someone who types the decoy password from matching.
    const bool matches = verifyPassword(password, known ? user.text(1) : decoy) && known;
    if (!matches) {
        noteFailedLogin(email, call.now);
        throw ApiError(400, "邮箱或密码错误");
    }
    // Checked after the password, so only someone who knows it learns that the account is banned.
    if (user.integer(2) != 0) {
        throw ApiError(400, "该账户已被停止使用");
    }
    const std::int64_t id = user.integer(0);
    const std::int64_t admin = user.integer(3);
    const std::string token = user.text(4);
    // A successful login wipes the earlier failures, so they do not count towards the next block.
    m_failedLogins.erase(email);
    const std::string session = newSession(id, call.now);
    // The two panel kinds differ in form: with xboard() is_admin is a boolean and auth_data starts
    // with Bearer, otherwise the flag is a number and the session stands alone.
    return ok(Json {{"token", token}, {"is_admin", xboard() ? Json(admin != 0) : Json(admin)},
        {"auth_data", xboard() ? "Bearer " + session : session}});
}

// Registers the handlers for accounts. Each captures this, so the panel must outlive its routes. A
// handler refuses by throwing ApiError and otherwise returns its answer; those that ask for
// call.user() are registered with true. Writes that belong together share a transaction and take
// effect at its commit.
void Panel::addAccountRoutes()
{
    const std::string api = "/api/v1";
    add("GET", api + "/guest/comm/config", false, BodyRule::None, [this](Call &) {
        return discovery("health", [this] {
            // is_email_verify reports the same option the register handler consults, so the client
            // can tell beforehand whether it has to ask for a code.
            return ok(overriddenGuestConfig(Json {{"tos_url", nullptr},
                {"is_email_verify", m_options.emailVerify ? 1 : 0}, {"is_invite_force", 0},
                {"email_whitelist_suffix", 0}, {"is_recaptcha", 0}, {"recaptcha_site_key", nullptr},
                {"app_description", "Local stand-in panel"}, {"app_url", origin()}, {"logo", nullptr}}));
        });
    });

    add("POST", api + "/passport/auth/login", false, BodyRule::JsonObject,
        [this](Call &call) { return loginWith(call); });

    add("POST", api + "/passport/comm/sendEmailVerify", false, BodyRule::JsonObject, [this](Call &call) {
        const std::string email = call.text("email");
        checkEmail(email);
        const auto flag = call.body.find("isForgetPassword");
        bool forget = false;
        if (xboard()) {
            // Here the flag must be the integer 0 or 1, so true is refused; in the other branch it
            // must be a boolean, so 1 is refused. The type is tested before the value is compared.
            if (flag == call.body.end() || !flag->is_number_integer() || (*flag != 0 && *flag != 1)) {
                throw ApiError(422, "参数 isForgetPassword 必须是整数 0 或 1", "isForgetPassword");
            }
            forget = *flag == 1;
        } else {
            if (flag == call.body.end() || !flag->is_boolean()) {
                throw ApiError(422, "参数 isForgetPassword 必须是布尔值", "isForgetPassword");
            }
            forget = flag->get<bool>();
        }
        const bool exists = m_db.query("SELECT 1 FROM users WHERE email = ?1").bind(email).step();
        // A reset needs an address that exists, a registration one that does not.
        if (forget && !exists) {
            throw ApiError(400, "该邮箱不存在系统中");
        }
        if (!forget && exists) {
            throw ApiError(400, "邮箱已在系统中存在");
        }
        const std::string purpose = forget ? "reset" : "register";
        auto &sent = m_db.query("SELECT sent_at FROM email_codes WHERE email = ?1 AND purpose = ?2");
        // At time 1000 a code sent at 941 blocks another one, a code sent at 940 does not. Reset
        // and registration codes are timed separately.
        if (sent.bind(email, purpose).step() && sent.integer(0) > call.now - kCodeResendAfter) {
            throw ApiError(429, "验证码已发送，请过一会儿再请求");
        }
        const std::string random = randomBytes(4);
        // Joins four random bytes into one 32-bit number and keeps its last six decimal digits.
        // Each byte goes through unsigned char, as a negative char would otherwise set the higher
        // bits too. The bytes 00 0F 42 41 make 1000001, which leaves 1.
        const auto number = (static_cast<std::uint32_t>(static_cast<unsigned char>(random[0])) << 24
                                | static_cast<std::uint32_t>(static_cast<unsigned char>(random[1])) << 16
                                | static_cast<std::uint32_t>(static_cast<unsigned char>(random[2])) << 8
                                | static_cast<unsigned char>(random[3]))
            % 1000000;
        char code[8];
        // Leading zeros are kept, so 1 becomes 000001; takeCode compares texts, not numbers. Six
        // digits and the terminator fit the buffer.
        std::snprintf(code, sizeof code, "%06u", number);
        // Both clocks, 60 seconds until a resend and 300 seconds of validity, start from the
        // sent_at stored here.
        m_db.query("INSERT OR REPLACE INTO email_codes(email, purpose, code, sent_at) VALUES(?1, ?2, ?3, ?4)")
            .bind(email, purpose, std::string(code), call.now)
            .run();
        // There is no mail here: the code waits in the outbox for whoever asks
        // on loopback, and is never printed.
        say("mail for " + email + " (" + purpose + "): read the code at /_standin/mail");
        return ok(true);
    });

    // Uses up a code: a match is deleted and cannot serve twice, while a wrong or late attempt
    // throws and leaves the row. Callers open their transaction first, so the deletion is
    // committed together with the new user or password. The handlers capture this lambda by copy
    // because it is local to the method.
    const auto takeCode = [this](const std::string &email, const std::string &purpose,
                              const std::string &code, std::int64_t now) {
        auto &stored = m_db.query("SELECT code, sent_at FROM email_codes WHERE email = ?1 AND purpose = ?2");
        // The row must be found before its columns are read, so the step comes first. A missing,
        // wrong or expired code gets the same answer.
        if (!stored.bind(email, purpose).step() || stored.text(0) != code
            || stored.integer(1) < now - kCodeLifetime) {
            throw ApiError(400, "邮箱验证码有误");
        }
        stored.reset();
        m_db.query("DELETE FROM email_codes WHERE email = ?1 AND purpose = ?2").bind(email, purpose).run();
    };

    add("POST", api + "/passport/auth/register", false, BodyRule::JsonObject, [this, takeCode](Call &call) {
        const std::string email = call.text("email");
        const std::string password = call.text("password");
        checkEmail(email);
        checkPassword(password);
        if (m_db.query("SELECT 1 FROM users WHERE email = ?1").bind(email).step()) {
            throw ApiError(400, "邮箱已在系统中存在");
        }
        // Stays empty when no invite code is given, and the user is then stored without an
        // inviter.
        std::optional<std::int64_t> inviter;
        if (const auto invite = call.optionalText("invite_code"); invite && !invite->empty()) {
            auto &code = m_db.query("SELECT user_id FROM invite_codes WHERE code = ?1 AND status = 0");
            if (!code.bind(*invite).step()) {
                throw ApiError(400, "邀请码无效");
            }
            inviter = code.integer(0);
            code.reset();
            // Only the counter pv changes; status is left alone, so this handler accepts the same
            // invite code again for another user.
            m_db.query("UPDATE invite_codes SET pv = pv + 1 WHERE code = ?1").bind(*invite).run();
        }
        // Covers the use of the code, the new user and the session, so a registration that fails
        // halfway does not commit a part of them.
        Database::Transaction transaction(m_db);
        if (m_options.emailVerify) {
            takeCode(email, "register", call.optionalText("email_code").value_or(""), call.now);
        }
        m_db.query("INSERT INTO users(email, password_hash, uuid, token, invite_user_id, created_at, "
                   "updated_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6)")
            .bind(email, hashPassword(password, m_options.kdfIterations), newUuid(), newSubscriptionToken(),
                inviter, call.now)
            .run();
        // Has to be read before another insert takes place, since it names the latest one.
        const std::int64_t id = m_db.lastInsertId();
        const std::string session = newSession(id, call.now);
        // The token was generated while binding the insert and kept in no variable, so it is read
        // back from the new row.
        auto &token = m_db.query("SELECT token FROM users WHERE id = ?1");
        token.bind(id).step();
        const std::string subscriptionToken = token.text(0);
        transaction.commit();
        return ok(Json {{"token", subscriptionToken}, {"is_admin", xboard() ? Json(false) : Json(0)},
            {"auth_data", xboard() ? "Bearer " + session : session}});
    });

    add("POST", api + "/passport/auth/forget", false, BodyRule::JsonObject, [this, takeCode](Call &call) {
        const std::string email = call.text("email");
        const std::string password = call.text("password");
        const std::string code = call.text("email_code");
        // Comes before takeCode, so a password that is too short does not use up the code.
        checkPassword(password);
        Database::Transaction transaction(m_db);
        // Also settles whether the address is acceptable: without a reset code for it the request
        // ends here, and such codes are issued only for existing users.
        takeCode(email, "reset", code, call.now);
        m_db.query("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE email = ?3")
            .bind(hashPassword(password, m_options.kdfIterations), call.now, email)
            .run();
        // Sessions opened under the old password end with it. They are found through the address
        // because this request carries no signed-in user.
        m_db.query("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE email = ?1)")
            .bind(email)
            .run();
        transaction.commit();
        return ok(true);
    });

    add("GET", api + "/user/info", true, BodyRule::None, [this](Call &call) {
        // The constant columns keep keys in the answer for which no column of the users table is
        // read.
        auto &user = m_db.query(
            "SELECT email, transfer_enable, NULL AS last_login_at, created_at, banned, 1 AS remind_expire, "
            "1 AS remind_traffic, expired_at, balance, commission_balance, plan_id, NULL AS discount, "
            "commission_rate, NULL AS telegram_id, uuid, NULL AS avatar_url FROM users WHERE id = ?1");
        user.bind(call.user()).step();
        return ok(user.row());
    });

    // The switch lets a test hold the answer back, as a slow panel does.
    add("GET", api + "/user/getSubscribe", true, BodyRule::None, [this](Call &call) {
        // The inner lambda holds call by reference, so it has to run before this handler returns.
        return discovery("subscribe", [this, &call] {
            auto &user = m_db.query(
                "SELECT plan_id, token, expired_at, u, d, transfer_enable, email, uuid, balance, "
                "commission_balance FROM users WHERE id = ?1");
            user.bind(call.user()).step();
            Json data = user.row();
            const std::string token = user.text(1);
            data["subscribe_url"] = apiBase() + "/client/subscribe?token=" + token;
            // Both stay null for a user without a plan or with a plan id that no longer has a row.
            data["plan"] = nullptr;
            data["reset_day"] = nullptr;
            if (!data["plan_id"].is_null()) {
                auto &plan = m_db.query("SELECT * FROM plans WHERE id = ?1");
                if (plan.bind(data["plan_id"].get<std::int64_t>()).step()) {
                    Json row = plan.row();
                    plan.reset();
                    // Only method 0 gets a countdown; for other values, and for null, reset_day
                    // stays null.
                    if (row["reset_traffic_method"] == 0) {
                        data["reset_day"] = daysUntilReset(call.now);
                    }
                    data["plan"] = subscribedPlanView(std::move(row), call.now);
                }
            }
            return ok(data);
        });
    });

    add("POST", api + "/user/changePassword", true, BodyRule::Form, [this](Call &call) {
        const std::string oldPassword = call.text("old_password");
        const std::string newPassword = call.text("new_password");
        auto &user = m_db.query("SELECT password_hash FROM users WHERE id = ?1");
        user.bind(call.user()).step();
        // The old password is judged before the new one, so a request with both wrong reports the
        // old one.
        if (!verifyPassword(oldPassword, user.text(0))) {
            throw ApiError(400, "旧密码有误");
        }
        checkPassword(newPassword);
        Database::Transaction transaction(m_db);
        m_db.query("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3")
            .bind(hashPassword(newPassword, m_options.kdfIterations), call.now, call.user())
            .run();
        // Ends every session of the user, including the one that made this request, so the client
        // has to sign in again.
        m_db.query("DELETE FROM sessions WHERE user_id = ?1").bind(call.user()).run();
        transaction.commit();
        return ok(true);
    });

    // Path and body key both depend on the panel kind: code on the one, giftcard on the other.
    const std::string giftPath = xboard() ? "/user/gift-card/redeem" : "/user/redeemgiftcard";
    add("POST", api + giftPath, true, BodyRule::JsonObject, [this](Call &call) {
        const std::string code = call.text(xboard() ? "code" : "giftcard");
        auto &card = m_db.query("SELECT id, type, value, used_by FROM giftcards WHERE code = ?1");
        if (!card.bind(code).step()) {
            throw ApiError(400, "兑换码无效");
        }
        // A card is unused as long as used_by is null; redeeming fills it in below.
        if (!card.isNull(3)) {
            throw ApiError(400, "该兑换码已被使用");
        }
        // The columns are copied out because the statement is reset before the writes.
        const std::int64_t id = card.integer(0);
        const std::int64_t type = card.integer(1);
        const std::int64_t value = card.integer(2);
        card.reset();
        Database::Transaction transaction(m_db);
        // What value means depends on the type: an amount for the balance with 1, days with 2, and
        // units of kGiB of traffic with any other type.
        if (type == 1) {
            m_db.query("UPDATE users SET balance = balance + ?1 WHERE id = ?2")
                .bind(value, call.user())
                .run();
        } else if (type == 2) {
            auto &user = m_db.query("SELECT expired_at, plan_id FROM users WHERE id = ?1");
            user.bind(call.user()).step();
            if (user.isNull(1)) {
                // Thrown before anything is written, so the card stays unused.
                throw ApiError(400, "当前没有订阅，无法增加时长");
            }
            // Days are added to the later of expiry and now, so time left is kept and time already
            // lapsed is not charged. With now at 1000000 and one day, an expiry of 900000 becomes
            // 1086400 and one of 1050000 becomes 1136400.
            const std::int64_t from = std::max(user.nullableInteger(0).value_or(call.now), call.now);
            user.reset();
            m_db.query("UPDATE users SET expired_at = ?1 WHERE id = ?2")
                .bind(from + value * 86400, call.user())
                .run();
        } else {
            m_db.query("UPDATE users SET transfer_enable = transfer_enable + ?1 WHERE id = ?2")
                .bind(value * kGiB, call.user())
                .run();
        }
        // Shares the transaction with the credit, so a card is not marked without its credit or
        // credited without the mark.
        m_db.query("UPDATE giftcards SET used_by = ?1, used_at = ?2 WHERE id = ?3")
            .bind(call.user(), call.now, id)
            .run();
        transaction.commit();
        if (xboard()) {
            return ok(Json {{"type", type}, {"value", value}});
        }
        return okWithExtra(true, Json {{"type", type}, {"value", value}});
    });

    add("GET", api + "/user/comm/config", true, BodyRule::None, [this](Call &) {
        // The answer is the same for each caller: defaults that pass through an override first,
        // like the guest configuration above.
        return ok(overriddenCommissionConfig(Json {{"is_telegram", 0}, {"telegram_discuss_link", nullptr},
            {"stripe_pk", nullptr}, {"withdraw_methods", Json::array({"Alipay", "USDT", "Bank card"})},
            {"withdraw_close", 0}, {"currency", "CNY"}, {"currency_symbol", "¥"},
            {"commission_distribution_enable", 0}, {"commission_distribution_l1", nullptr},
            {"commission_distribution_l2", nullptr}, {"commission_distribution_l3", nullptr}}));
    });
}

} // namespace vantrel::panel

// Notices, tickets, invitations with their commission, and traffic records.
#include "Crypto.h"
#include "Panel.h"

namespace vantrel::panel {

namespace {

// Compared directly with commission_balance, so it is in the same unit; a balance of exactly 100
// is enough.
constexpr std::int64_t kMinimumWithdrawal = 100;
// Limits the codes whose status is 0; codes with another status don't count towards it.
constexpr std::int64_t kMaxInviteCodes = 5;
// The submitted method must equal one of these exactly, case included: "usdt" is refused.
const std::vector<std::string> kWithdrawMethods = {"Alipay", "USDT", "Bank card"};

void checkLevel(std::int64_t level)
{
    if (level < 0 || level > 2) {
        throw ApiError(422, "参数 level 必须是 0、1 或 2", "level");
    }
}

// Tickets keep whether staff answered last; v2board answers 0 for that and 1 otherwise (a new
// ticket and a user's reply), xboard the other way round.
Json ticketView(Json row, bool xboard)
{
    if (!xboard) {
        // The rows are stored in the sense xboard uses, so only v2board's answer is turned round:
        // 1 becomes 0 and anything else becomes 1.
        row["reply_status"] = row["reply_status"] == 1 ? 0 : 1;
    }
    return row;
}

} // namespace

// The handlers keep a pointer to this panel, so it must outlive its routes. They refuse a request
// by throwing ApiError, and those that write do so before anything is committed. Queries on a
// user's own data carry call.user() in their conditions, which is what keeps accounts apart.
void Panel::addSupportRoutes()
{
    const std::string api = "/api/v1";
    add("GET", api + "/user/notice/fetch", true, BodyRule::None, [this](Call &) {
        Json notices = Json::array();
        auto &notice = m_db.query("SELECT id, title, content, show, img_url, tags, created_at, updated_at "
                                  "FROM notices ORDER BY created_at DESC, id DESC");
        for (notice.bind(); notice.step();) {
            Json row = notice.row();
            // Tags are stored as JSON text. With exceptions turned off, unreadable text gives a
            // discarded value, which isn't an array, so the client still gets a list, an empty
            // one.
            const Json tags = Json::parse(row["tags"].get<std::string>(), nullptr, false);
            row["tags"] = tags.is_array() ? tags : Json::array();
            notices.push_back(std::move(row));
        }
        const auto total = notices.size();
        return okWithExtra(notices, Json {{"total", total}});
    });

    add("GET", api + "/user/ticket/fetch", true, BodyRule::None, [this](Call &call) {
        const auto id = call.request.query.find("id");
        // One route serves two answers: the list of tickets without an id, and a single ticket
        // with its messages when an id is present.
        if (id == call.request.query.end()) {
            Json tickets = Json::array();
            for (Json &row :
                m_db.query("SELECT id, user_id, subject, level, status, reply_status, created_at, "
                           "updated_at FROM tickets WHERE user_id = ?1 ORDER BY created_at DESC, id DESC")
                    .bind(call.user())
                    .rows()) {
                tickets.push_back(ticketView(std::move(row), xboard()));
            }
            return ok(tickets);
        }
        auto &ticket
            = m_db.query("SELECT id, user_id, subject, level, status, reply_status, created_at, updated_at "
                         "FROM tickets WHERE id = ?1 AND user_id = ?2");
        // The user is part of the condition, so someone else's ticket gets the same answer as one
        // that doesn't exist.
        if (!ticket.bind(id->second, call.user()).step()) {
            throw ApiError(400, "工单不存在");
        }
        Json data = ticketView(ticket.row(), xboard());
        Json messages = Json::array();
        auto &message
            = m_db.query("SELECT id, user_id, ticket_id, message, created_at, updated_at, from_staff "
                         "FROM ticket_messages WHERE ticket_id = ?1 ORDER BY created_at, id");
        // Oldest first, with the id deciding between messages that share a created_at.
        for (message.bind(data["id"].get<std::int64_t>()); message.step();) {
            Json row = message.row();
            // Must come before the erase, as it is worked out from from_staff: 0 means the user's
            // side wrote the message and gives true. The column itself isn't sent.
            row["is_me"] = row["from_staff"] == 0;
            row.erase("from_staff");
            messages.push_back(std::move(row));
        }
        data["message"] = std::move(messages);
        return ok(data);
    });

    // Writes a ticket together with its first message, for both the ticket form and withdrawals.
    // The transaction keeps a ticket from being stored without its message. Handlers capture this
    // lambda by value because they run after the enclosing function has returned, when the local
    // is gone.
    const auto openTicket = [this](std::int64_t user, const std::string &subject, std::int64_t level,
                                const std::string &message, std::int64_t now) {
        Database::Transaction transaction(m_db);
        m_db.query("INSERT INTO tickets(user_id, subject, level, created_at, updated_at) VALUES(?1, ?2, ?3, "
                   "?4, ?4)")
            .bind(user, subject, level, now)
            .run();
        // Has to be read before the next INSERT, which would replace it with the message's id.
        const std::int64_t ticket = m_db.lastInsertId();
        m_db.query("INSERT INTO ticket_messages(user_id, ticket_id, message, created_at, updated_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?4)")
            .bind(user, ticket, message, now)
            .run();
        transaction.commit();
    };

    add("POST", api + "/user/ticket/save", true, BodyRule::FormOnV2board, [this, openTicket](Call &call) {
        const std::string subject = call.text("subject");
        const std::int64_t level = call.integer("level");
        const std::string message = call.text("message");
        // Checked before openTicket, so a bad level leaves nothing stored.
        checkLevel(level);
        openTicket(call.user(), subject, level, message, call.now);
        return ok(true);
    });

    add("POST", api + "/user/ticket/reply", true, BodyRule::FormOnV2board, [this](Call &call) {
        const std::int64_t id = call.integer("id");
        const std::string message = call.text("message");
        auto &ticket = m_db.query("SELECT status FROM tickets WHERE id = ?1 AND user_id = ?2");
        if (!ticket.bind(id, call.user()).step()) {
            throw ApiError(400, "工单不存在");
        }
        // Status 0 is an open ticket; any other value stops the reply before a message is written.
        if (ticket.integer(0) != 0) {
            throw ApiError(400, "工单已关闭，无法回复");
        }
        ticket.reset();
        Database::Transaction transaction(m_db);
        m_db.query("INSERT INTO ticket_messages(user_id, ticket_id, message, created_at, updated_at) "
                   "VALUES(?1, ?2, ?3, ?4, ?4)")
            .bind(call.user(), id, message, call.now)
            .run();
        // Zero records that the user, not staff, spoke last. The ticket's ownership was checked
        // above, so the id alone is enough here. It shares the transaction with the message so
        // that the two can't disagree.
        m_db.query("UPDATE tickets SET reply_status = 0, updated_at = ?1 WHERE id = ?2")
            .bind(call.now, id)
            .run();
        transaction.commit();
        return ok(true);
    });

    // One kind files withdrawals as tickets, the other under invitations; the
    // path of the other kind is simply not there (404).
    const std::string withdrawPath = xboard() ? "/user/invite/withdraw" : "/user/ticket/withdraw";
    add("POST", api + withdrawPath, true, BodyRule::FormOnV2board, [this, openTicket](Call &call) {
        const std::string method = call.text("withdraw_method");
        const std::string account = call.text("withdraw_account");
        if (std::find(kWithdrawMethods.begin(), kWithdrawMethods.end(), method) == kWithdrawMethods.end()) {
            throw ApiError(400, "不支持的提现方式");
        }
        auto &user = m_db.query("SELECT commission_balance FROM users WHERE id = ?1");
        user.bind(call.user()).step();
        const std::int64_t available = user.integer(0);
        user.reset();
        // The balance is only checked here, not changed: the request itself is a ticket for staff
        // to handle.
        if (available < kMinimumWithdrawal) {
            throw ApiError(400, "当前余额不足最低提现额度");
        }
        // Level 2 is the highest that checkLevel allows. The text holds the method and the account
        // on lines of their own.
        openTicket(call.user(), "[提现申请] 本工单由系统发出", 2,
            "提现方式：" + method + "\r\n提现账号：" + account + "\r\n", call.now);
        return ok(true);
    });

    add("POST", api + "/user/transfer", true, BodyRule::JsonObject, [this](Call &call) {
        const std::int64_t amount = call.integer("transfer_amount");
        // A negative amount would pass the balance condition below and run the transfer backwards:
        // -50 would add 50 to the commission and take 50 from the balance.
        if (amount <= 0) {
            throw ApiError(422, "参数 transfer_amount 必须大于 0", "transfer_amount");
        }
        Database::Transaction transaction(m_db);
        // Check and move are one statement, so the balance can't change between them. With a
        // commission of 300, an amount of 100 leaves 200 and adds 100 to the balance, while 400
        // matches no row.
        m_db.query("UPDATE users SET commission_balance = commission_balance - ?1, balance = balance + ?1, "
                   "updated_at = ?2 WHERE id = ?3 AND commission_balance >= ?1")
            .bind(amount, call.now, call.user())
            .run();
        // No changed row means the commission was too small; the throw leaves before the commit.
        if (m_db.changes() == 0) {
            throw ApiError(400, "推广佣金余额不足");
        }
        transaction.commit();
        return ok(true);
    });

    add("GET", api + "/user/invite/fetch", true, BodyRule::None, [this](Call &call) {
        Json codes
            = m_db.query("SELECT id, user_id, code, status, pv, created_at, updated_at FROM invite_codes "
                         "WHERE user_id = ?1 AND status = 0 ORDER BY created_at DESC, id DESC")
                  .bind(call.user())
                  .rows();
        // The query picks only status 0, so the boolean comes out false for each code listed.
        if (xboard()) {
            // No id, and whether the code is used as a boolean.
            for (Json &code : codes) {
                code.erase("id");
                code["status"] = code["status"] == 1;
            }
        }
        // The client gets these as a bare array, so their order is part of the answer: users
        // invited, confirmed commission, unconfirmed commission, rate, commission balance. SUM
        // over no rows is NULL, hence the zeros, and an account without its own rate gets
        // kCommissionPercent.
        auto &stat = m_db.query("SELECT (SELECT COUNT(*) FROM users WHERE invite_user_id = ?1), "
                                "(SELECT COALESCE(SUM(get_amount), 0) FROM commission_logs WHERE "
                                "invite_user_id = ?1 AND confirmed = 1), "
                                "(SELECT COALESCE(SUM(get_amount), 0) FROM commission_logs WHERE "
                                "invite_user_id = ?1 AND confirmed = 0), "
                                "COALESCE(commission_rate, ?2), commission_balance FROM users WHERE id = ?1");
        stat.bind(call.user(), kCommissionPercent).step();
        Json stats = Json::array();
        // The bound must match the number of columns selected above.
        for (int i = 0; i < 5; ++i) {
            stats.push_back(stat.integer(i));
        }
        return ok(Json {{"codes", codes}, {"stat", stats}});
    });

    // A GET that writes: each call adds a code until the limit is reached. With four unused codes
    // it makes a fifth; with five it refuses.
    add("GET", api + "/user/invite/save", true, BodyRule::None, [this](Call &call) {
        auto &count = m_db.query("SELECT COUNT(*) FROM invite_codes WHERE user_id = ?1 AND status = 0");
        count.bind(call.user()).step();
        if (count.integer(0) >= kMaxInviteCodes) {
            throw ApiError(400, "已达到创建数量上限");
        }
        count.reset();
        // Six random bytes make exactly eight base64 characters, so the code needs no padding.
        m_db.query("INSERT INTO invite_codes(user_id, code, created_at, updated_at) VALUES(?1, ?2, ?3, ?3)")
            .bind(call.user(), base64Url(randomBytes(6)), call.now)
            .run();
        return ok(true);
    });

    add("GET", api + "/user/stat/getTrafficLog", true, BodyRule::None, [this](Call &call) {
        // The window is 31 days of 86400 seconds, 2678400 in all, and a record exactly that old is
        // still included.
        return ok(m_db.query("SELECT user_id, u, d, record_at, server_rate FROM traffic_logs "
                             "WHERE user_id = ?1 AND record_at >= ?2 ORDER BY record_at DESC")
                      .bind(call.user(), call.now - 31 * 86400)
                      .rows());
    });
}

} // namespace vantrel::panel

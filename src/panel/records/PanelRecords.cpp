#include "panel/records/PanelRecords.h"

#include <QHash>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace vantrel::panel {

namespace conv {

std::optional<qint64> integerOrNone(const Json &value)
{
    return panelToNullableInt(value);
}

qint64 integerOr0(const Json &value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    return panelToNullableInt(value).value_or(0);
}

qint64 tolerantInteger(const Json &value)
{
    if (value.is_boolean()) {
        return 0;
    }
    return panelToNullableInt(value).value_or(0);
}

bool flag(const Json &value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return (value.is_number_integer() || value.is_number_unsigned()) && values::numberAsInteger(value) == 1;
}

std::optional<QString> textForm(const Json &value)
{
    return values::textForm(value);
}

QString textFormOrEmpty(const Json &value)
{
    return values::textForm(value).value_or(QString());
}

std::optional<qint64> orderNumber(const Json &value)
{
    if (value.is_number()) {
        return values::numberAsInteger(value);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = values::text(value).trimmed();
    auto number = values::parseNumber(text);
    if (!number) {
        // Thousands separators: "1,200".
        QString plain = text;
        plain.remove(u',');
        number = values::parseNumber(plain);
    }
    if (!number) {
        return std::nullopt;
    }
    return values::truncateToInteger(*number);
}

qint64 orderNumberOr0(const Json &value)
{
    return orderNumber(value).value_or(0);
}

std::optional<qint64> centsOrNone(const Json &value)
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return values::numberAsInteger(value);
    }
    if (!value.is_number_float() && !value.is_string()) {
        return std::nullopt;
    }
    const double cents = panelToNum(value, false, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(cents) || std::fabs(cents) >= 9.0e18) {
        return std::nullopt;
    }
    return std::llround(cents);
}

std::optional<qint64> capacityOrNone(const Json &value)
{
    // A panel says "Sold out" in place of a stock of none left; an empty text sets no limit.
    if (value.is_string()
        && values::text(value).trimmed().compare(QLatin1String("sold out"), Qt::CaseInsensitive) == 0) {
        return 0;
    }
    return integerOrNone(value);
}

} // namespace conv

namespace {

} // namespace

LoginResult LoginResult::fromJson(const Json &json)
{
    return model::readRecord<LoginResult>(json);
}

Json LoginResult::toJson() const
{
    return model::writeRecord(*this);
}

UserSubscribe UserSubscribe::fromJson(const Json &json)
{
    return model::readRecord<UserSubscribe>(json);
}

Json UserSubscribe::toJson() const
{
    return model::writeRecord(*this);
}

QString UserSubscribe::planName() const
{
    if (plan && plan->value.is_object()) {
        const auto name = plan->value.find("name");
        if (name != plan->value.end() && !name->is_null()) {
            return values::textForm(*name).value_or(QString());
        }
    }
    return QStringLiteral("套餐 ") + (planId ? QString::number(*planId) : QStringLiteral("null"));
}

GuestConfig GuestConfig::fromJson(const Json &json)
{
    return model::readRecord<GuestConfig>(values::withAlternateKeys(json,
        {{"is_email_verify", "isEmailVerify"}, {"is_invite_force", "isInviteForce"}, {"logo_url", "logo"}}));
}

UserNotice UserNotice::fromJson(const Json &json)
{
    return model::readRecord<UserNotice>(json);
}

InviteCode InviteCode::fromJson(const Json &json)
{
    InviteCode code = model::readRecord<InviteCode>(json);
    const auto id = json.find("id");
    if ((id == json.end() || id->is_null()) && code.code.isEmpty()) {
        const auto userId = json.find("user_id");
        if (userId != json.end() && !userId->is_null()) {
            code.id = conv::integerOr0(*userId);
        }
    }
    return code;
}

InviteData InviteData::fromJson(const Json &json)
{
    return model::readRecord<InviteData>(json);
}

namespace {

const Json *statItem(const QList<model::AnyJson> &stat, qsizetype index)
{
    return index < stat.size() ? &stat[index].value : nullptr;
}

double statCents(const QList<model::AnyJson> &stat, qsizetype index)
{
    const Json *item = statItem(stat, index);
    return item ? panelToNum(*item) / 100 : 0;
}

qint64 statInteger(const QList<model::AnyJson> &stat, qsizetype index)
{
    const Json *item = statItem(stat, index);
    return item ? conv::tolerantInteger(*item) : 0;
}

} // namespace

qint64 InviteData::totalInvites() const
{
    return statInteger(stat, 0);
}

double InviteData::totalEarned() const
{
    return statCents(stat, 1);
}

double InviteData::confirmingCommission() const
{
    return statCents(stat, 2);
}

qint64 InviteData::commissionRate() const
{
    return statInteger(stat, 3);
}

double InviteData::availableCommission() const
{
    return statCents(stat, 4);
}

UserCommConfig UserCommConfig::fromJson(const Json &json)
{
    return model::readRecord<UserCommConfig>(json);
}

Plan Plan::fromJson(const Json &json)
{
    return model::readRecord<Plan>(json);
}

Order Order::fromJson(const Json &json)
{
    return model::readRecord<Order>(json);
}

PaymentMethod PaymentMethod::fromJson(const Json &json)
{
    return model::readRecord<PaymentMethod>(values::withAlternateKeys(json, {{"payment", "name"}}));
}

QString PaymentMethod::toString() const
{
    return model::printRecord(*this);
}

size_t qHash(const PaymentMethod &method, size_t seed)
{
    return qHashMulti(seed, QStringLiteral("PaymentMethod"), method.id, method.name, method.payment,
        method.icon.value_or(QString()), method.icon.has_value(), method.handlingFeeFixed.value_or(0),
        method.handlingFeeFixed.has_value(), method.handlingFeePercent.value_or(0),
        method.handlingFeePercent.has_value());
}

TicketMessage TicketMessage::fromJson(const Json &json)
{
    return model::readRecord<TicketMessage>(json);
}

Ticket Ticket::fromJson(const Json &json)
{
    return model::readRecord<Ticket>(json);
}

TrafficLog TrafficLog::fromJson(const Json &json)
{
    return model::readRecord<TrafficLog>(json);
}

Json TrafficLog::toJson() const
{
    return model::writeRecord(*this);
}

QDateTime TrafficLog::recordDate() const
{
    return QDateTime::fromSecsSinceEpoch(recordAt, Qt::LocalTime);
}

} // namespace vantrel::panel

namespace vantrel::model::panelconv {

std::optional<qint64> resetDay(const Json &value)
{
    const auto day = panel::conv::integerOrNone(value);
    // The panel sends 0 for "at the end of the month"; screens count 31 days.
    return day == 0 ? std::optional<qint64>(31) : day;
}

std::optional<QString> trimmedTextOrNone(const Json &value)
{
    const QString text = panel::values::textForm(value).value_or(QString()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<AnyJson> objectOrNone(const Json &value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    return AnyJson {value};
}

qint64 noticeShow(const Json &value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return panel::values::numberAsInteger(value).value_or(0);
    }
    return 0;
}

QStringList textFormList(const Json &value)
{
    QStringList out;
    if (!value.is_array()) {
        return out;
    }
    for (const Json &item : value) {
        out.push_back(item.is_null() ? QStringLiteral("null") : *panel::values::textForm(item));
    }
    return out;
}

bool verifyFlag(const Json &value)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return panel::values::numberAsInteger(value) == 1;
    }
    if (value.is_string()) {
        const QString text = panel::values::text(value).trimmed().toLower();
        return text == QLatin1String("1") || text == QLatin1String("true");
    }
    return false;
}

QList<panel::InviteCode> inviteCodes(const Json &value)
{
    QList<panel::InviteCode> out;
    if (!value.is_array()) {
        return out;
    }
    std::size_t index = 0;
    for (const Json &item : value) {
        try {
            requireObject(item);
            out.push_back(panel::InviteCode::fromJson(item));
        } catch (const ReadError &e) {
            throw e.underIndex(index);
        }
        ++index;
    }
    return out;
}

QList<AnyJson> anyList(const Json &value)
{
    QList<AnyJson> out;
    if (value.is_array()) {
        for (const Json &item : value) {
            out.push_back(AnyJson {item});
        }
    }
    return out;
}

std::optional<double> looseReal(const Json &value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return panel::values::parseNumber(panel::values::text(value));
    }
    return std::nullopt;
}

double serverRate(const Json &value)
{
    return looseReal(value).value_or(1.0);
}

} // namespace vantrel::model::panelconv

/*
 * Turns one tracker record into the strings shown in its row and its details. Small formatters for
 * traffic, addresses, process and rule each settle how a missing part is written, and the list of
 * detail lines is put together from them, so a value is formatted in one place. The results are
 * plain strings made at the time of the call, so a caller has to ask again after a change of
 * language or record.
 */
#include "ui/connections/TrackerTexts.h"

#include "i18n/AgeText.h"
#include "i18n/LocalizedText.h"
#include "util/Extensions.h"
#include "util/TrafficFormat.h"

namespace vantrel::ui::connections {

namespace {

QString bytes(qint64 count)
{
    return util::traffic(static_cast<double>(count)).show();
}

// Without an ip the result is empty even if a port is known, which also drops the line from the
// details. Ip "h" with port "443" gives "h:443", and without a port just "h".
QString address(const QString &ip, const QString &port)
{
    if (ip.isEmpty()) {
        return {};
    }
    return port.isEmpty() ? ip : ip + u':' + port;
}

} // namespace

QString trackerSourceLine(const model::TrackerInfo &info, const util::MicroDateTime &now)
{
    const QString separator = QStringLiteral(" · ");
    QString line = i18n::ageText(i18n::appLocalizations(), util::lastUpdateTimeDesc(info.start, now));
    line += separator;
    const QString process = info.progressText();
    // The separator is added together with the process, so a record without one reads "3 minutes
    // ago · 1.5KB ↑ 2KB ↓" with no doubled dot.
    if (!process.isEmpty()) {
        line += process + separator;
    }
    return line + bytes(info.upload) + QStringLiteral(" ↑ ") + bytes(info.download) + QStringLiteral(" ↓");
}

QString trackerProcessText(const model::TrackerInfo &info)
{
    QString text = info.metadata.process;
    // A uid of 0 counts as none: "a.exe" with 1000 gives "a.exe(1000)", with 0 just "a.exe". An
    // empty process with uid 1000 still gives "(1000)", so the details keep its line.
    if (info.metadata.uid != 0) {
        text += u'(' + QString::number(info.metadata.uid) + u')';
    }
    return text;
}

QString trackerRuleText(const model::TrackerInfo &info)
{
    // Rule "R" with payload "p" gives "R(p)"; an empty payload leaves no empty brackets.
    return info.rulePayload.isEmpty() ? info.rule : info.rule + u'(' + info.rulePayload + u')';
}

QString trackerSourceAddress(const model::TrackerInfo &info)
{
    return address(info.metadata.sourceIP, info.metadata.sourcePort);
}

QString trackerDestinationAddress(const model::TrackerInfo &info)
{
    return address(info.metadata.destinationIP, info.metadata.destinationPort);
}

QList<DetailLine> trackerDetailLines(const model::TrackerInfo &info)
{
    const auto &texts = i18n::appLocalizations();
    const model::Metadata &m = info.metadata;
    QList<DetailLine> lines;
    // Lines appear in the order of the calls below. Those passing true are kept even when their
    // value is an empty string.
    const auto add = [&lines](const QString &label, const QString &value, bool shown) {
        if (shown) {
            lines.append(DetailLine {label, value});
        }
    };
    add(texts.creationTime(), util::showFull(info.start), true);
    const QString process = trackerProcessText(info);
    add(texts.process(), process, !process.isEmpty());
    add(texts.networkType(), m.network, true);
    add(texts.rule(), trackerRuleText(info), true);
    add(texts.host(), m.host, !m.host.isEmpty());
    const QString source = trackerSourceAddress(info);
    add(texts.source(), source, !source.isEmpty());
    const QString destination = trackerDestinationAddress(info);
    add(texts.destination(), destination, !destination.isEmpty());
    add(texts.upload(), bytes(info.upload), true);
    add(texts.download(), bytes(info.download), true);
    add(texts.destinationGeoIP(), m.destinationGeoIP.join(u' '), !m.destinationGeoIP.isEmpty());
    add(texts.destinationIPASN(), m.destinationIPASN, !m.destinationIPASN.isEmpty());
    // Arguments are evaluated before add looks at its flag, so the optional has to be tested here
    // too; dereferencing it while empty would be undefined behaviour.
    add(texts.dnsMode(), m.dnsMode ? QString::fromStdString(model::enumName(*m.dnsMode)) : QString(),
        m.dnsMode.has_value());
    add(texts.specialProxy(), m.specialProxy, !m.specialProxy.isEmpty());
    add(texts.specialRules(), m.specialRules, !m.specialRules.isEmpty());
    add(texts.remoteDestination(), m.remoteDestination, !m.remoteDestination.isEmpty());
    return lines;
}

} // namespace vantrel::ui::connections

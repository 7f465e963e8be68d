// Every text a person reads or a screen reader speaks comes from the message catalogues, so
// it follows the chosen language. This reads the client's sources and lists each text that
// reaches a person around them: a Qt translation call (there are no Qt translation files),
// a literal handed to a text setter or a text widget, in the interface a literal that reads as
// English words, and in the layers whose failures reach a notice (app, corelink, main and ui) a
// failure text in English words: a failure carries a message name, alone or before ": " and a
// detail. Names that are the same in every language are listed below, each
// with its reason.
#include "LocalizationFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

// Literals that are not words of any language, or are the same in every language.
const QHash<QString, QString> &allowed()
{
    static const QHash<QString, QString> list {
        {u"Dorvik"_s, u"the product's name"_s},
        {u"Windows"_s, u"a platform's name"_s},
        {u"Android"_s, u"a platform's name"_s},
        {u"Linux"_s, u"a platform's name"_s},
        {u"English"_s, u"the language menu names each language in itself"_s},
        {u"Material Icons"_s, u"an icon font's family"_s},
        {u"Material Icons Outlined"_s, u"an icon font's family"_s},
        {u"Heiti SC"_s, u"a font family"_s},
        {u"Microsoft YaHei UI"_s, u"a font family"_s},
        {u"Microsoft YaHei"_s, u"a font family"_s},
        {u"Source Han Sans SC"_s, u"a font family"_s},
        {u"Noto Sans CJK SC"_s, u"a font family"_s},
        {u"Noto Sans SC"_s, u"a font family"_s},
        {u"Aa"_s, u"the match-case toggle's glyph"_s},
        {u"IPv6"_s, u"a setting's fixed name, alike in every language"_s},
        {u"PreferH3"_s, u"a setting's fixed name, alike in every language"_s},
        {u"Geoip"_s, u"a setting's fixed name, alike in every language"_s},
        {u"Geosite"_s, u"a setting's fixed name, alike in every language"_s},
        {u"Hosts"_s, u"a setting's fixed name, alike in every language"_s},
        {u"DNS"_s, u"a setting's fixed name, alike in every language"_s},
        {u"VPN"_s, u"a setting's fixed name, alike in every language"_s},
        {u"Mbps"_s, u"a unit"_s},
        {u"Scheme"_s, u"the end of a computed message name"_s},
        {u"Proxy"_s, u"a provider's type as the core names it"_s},
        {u"Rule"_s, u"a provider's type as the core names it"_s},
        {u"timed out"_s, u"words looked for in a failure's text"_s},
        {u"cannot connect"_s, u"words looked for in a failure's text"_s},
        {u"name not resolved"_s, u"words looked for in a failure's text"_s},
        {u"unknown error"_s, u"a failure's detail for the log"_s},
        {u"the controller is gone"_s, u"a failure caught where it is raised, never shown"_s},
        {u"the answer to"_s, u"a failure caught where it is raised and logged"_s},
        {u"has data of the wrong kind:"_s, u"a failure caught where it is raised and logged"_s},
        {u"no request service"_s, u"only a client built by a test lacks the service"_s},
    };
    return list;
}

struct Finding {
    QString where;
    QString text;
};

const QRegularExpression &translationCall()
{
    static const QRegularExpression pattern(
        uR"re((?<![\w.])(tr|qsTr|qtTrId)\(|QCoreApplication::translate\()re"_s);
    return pattern;
}

const QRegularExpression &literal()
{
    static const QRegularExpression pattern(
        uR"re((?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8|QString::fromLatin1)\(\s*"((?:[^"\\]|\\.)*)"\s*\)|\bu"((?:[^"\\]|\\.)*)"(?:_s)?)re"_s);
    return pattern;
}

// What stands right before a literal that is a text shown as it is.
const QRegularExpression &textSink()
{
    static const QRegularExpression pattern(
        uR"re((\b(setAccessibleName|setAccessibleDescription|setToolTip|setPlaceholderText|setText|setWindowTitle|setStatusTip|setWhatsThis|setTitle|setLabelText|showMessage|showNotifier|fixedText)\((\s*[\w.>-]+\s*,)*|\bbarrierLabel\s*=|\bnew\s+[\w:]*(Text|Label)\()\s*$)re"_s);
    return pattern;
}

// A capitalised English word or phrase, or two or more lower-case words.
const QRegularExpression &englishWords()
{
    static const QRegularExpression pattern(
        uR"re(^[A-Z][a-z]+('[a-z]+)?([ -][A-Za-z0-9][A-Za-z0-9'-]*)*[.!?:]*$|^[a-z]+( [a-z0-9'-]+)+[.!?]*$)re"_s);
    return pattern;
}

// A line that raises a failure or hands one on towards a notice.
const QRegularExpression &failureLine()
{
    static const QRegularExpression pattern(
        uR"re(\bthrow\b|\b(tellStartFailure|showNotifier|showMessage|showNotice|resolve)\(|\b(why|error|userError|liveError|routeError|failure)\s*=[^=]|\bco_return\b)re"_s);
    return pattern;
}

// Any string literal, with or without a Qt wrapper: failures are often plain C strings.
const QRegularExpression &anyLiteral()
{
    static const QRegularExpression pattern(uR"re("((?:[^"\\]|\\.)*)")re"_s);
    return pattern;
}

// English words as a failure's text has them, its commas and a detail's colon included.
const QRegularExpression &failureWords()
{
    static const QRegularExpression pattern(
        uR"re(^[A-Z][a-z]+('[a-z]+)?,?([ -][A-Za-z0-9][A-Za-z0-9',-]*)*[.!?:]*$|^[a-z]+,?( [a-z0-9',-]+)+[.!?:]*$)re"_s);
    return pattern;
}

// The notice and message of the client's state, which take a failure by its message name.
const QRegularExpression &failureFunnel()
{
    static const QRegularExpression pattern(
        uR"re((?<!kit::)\b(showNotifier|showMessage)\((\s*[\w.>-]+\s*,)*\s*$)re"_s);
    return pattern;
}

// A failure's literal that is a message name, alone or before the colon of its detail.
bool isMessageName(QString text)
{
    if (text.endsWith(u':')) {
        text.chop(1);
    }
    const MessageLookup *english = findExact(u"en"_s);
    return english && english->contains(text);
}

// Lines that write to a log or name an object for code: their words are read by developers.
const QRegularExpression &developerLine()
{
    static const QRegularExpression pattern(
        uR"re(\b(print|qDebug|qWarning|qInfo|qCritical|addLog|setObjectName|findChild|findChildren)\b|\blog\(|"\[[A-Za-z]+\])re"_s);
    return pattern;
}

// The texts of one source line that reach a person without a catalogue. `previous` is the
// line before, for a call whose arguments begin on the next line.
std::vector<Finding> scanLine(const QString &where, bool interfaceFile, const QString &line,
    const QString &previous, bool failureFile = false)
{
    std::vector<Finding> found;
    const QString code = line.trimmed();
    if (code.startsWith(u"//"_s) || code.startsWith(u'*') || code.startsWith(u"/*"_s)) {
        return found;
    }
    if (translationCall().match(line).hasMatch()) {
        found.push_back({where, code});
    }
    const bool forDevelopers
        = developerLine().match(line).hasMatch() || developerLine().match(previous).hasMatch();
    auto it = literal().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString text = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
        if (allowed().contains(text) || !text.contains(QRegularExpression(u"[A-Za-z]"_s))) {
            continue;
        }
        QString before = line.left(match.capturedStart());
        if (before.trimmed().isEmpty()) {
            before = previous;
        }
        // The client's own notice and message funnels read a failure's message name in the
        // user's language; a widget's setter does not.
        const bool intoSink = textSink().match(before).hasMatch()
            && !(isMessageName(text) && failureFunnel().match(before).hasMatch());
        const bool reads = interfaceFile && !forDevelopers && englishWords().match(text).hasMatch();
        if (intoSink || reads) {
            found.push_back({where, text});
        }
    }
    // A failure raised on this line, or on the line before when its call goes on here.
    const bool raises = failureLine().match(line).hasMatch()
        || (failureLine().match(previous).hasMatch() && !previous.trimmed().endsWith(u';'));
    if (failureFile && raises && !forDevelopers) {
        auto each = anyLiteral().globalMatch(line);
        while (each.hasNext()) {
            const QString text = each.next().captured(1).trimmed();
            if (!allowed().contains(text) && !isMessageName(text) && failureWords().match(text).hasMatch()) {
                found.push_back({where, text});
            }
        }
    }
    return found;
}

// The rules themselves, on the kinds of line they must tell apart.
TEST(CatalogueBypass, TheRulesTellShownTextsFromNamesForCode)
{
    struct Case {
        const char16_t *line;
        bool interfaceFile;
        bool found;
    };
    const Case cases[] = {
        {u"    close->setAccessibleName(tr(\"Close\"));", true, true},
        {u"    setAccessibleDescription(QCoreApplication::translate(\"Switch\", \"Switch\"));", false, true},
        {u"    options.barrierLabel = QStringLiteral(\"Dismiss\");", true, true},
        {u"    setAccessibleName(QStringLiteral(\"loading\"));", true, true},
        {u"    m_field->setPlaceholderText(u\"search here\"_s);", true, true},
        {u"    kit::showNotifier(this, QStringLiteral(\"saved\"));", true, true},
        {u"    globalState.showMessage(item.label, QStringLiteral(\"Invalid url\"));", true, true},
        {u"            new CardText(QStringLiteral(\"timeout\"),", true, true},
        {u"        return QStringLiteral(\"Timeout\");", true, true},
        {u"    email->setText(subscribe.email.value_or(QStringLiteral(\"Unknown User\")));", true, true},
        {u"            QStringLiteral(\"Service provided by your subscription provider.\"), white,", true,
            true},
        {u"    , m_close(new IconButton(standard, QStringLiteral(\"close\"), QStringLiteral(\"Close\")))",
            true, true},
        // Not shown, or not in the interface, or alike everywhere.
        {u"    m_close->setObjectName(QStringLiteral(\"drawerClose\"));", true, false},
        {u"    auto *button = new IconButton(standard, QStringLiteral(\"close\"), QString());", true, false},
        {u"    print.log(QStringLiteral(\"Checking for updates\"));", true, false},
        {u"        return QStringLiteral(\"Timeout\");", false, false},
        {u"    const QString kTitle = QStringLiteral(\"Dorvik\");", true, false},
        {u"    painter.drawText(rect, Qt::AlignCenter, QStringLiteral(\"PRE\"));", true, false},
        {u"    QDateTime::currentDateTime().toString(QStringLiteral(\"yyyy-MM-dd\"));", true, false},
        {u"    const QString text = tr.translated(value);", true, false},
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf16(c.line);
        EXPECT_EQ(!scanLine(u"sample"_s, c.interfaceFile, line, QString()).empty(), c.found)
            << line.toStdString();
    }
    // Failures that reach a notice carry a message name; English stays in the logs.
    const Case failures[] = {
        {u"        throw corelink::CoreLinkError(\"The core is not running\");", false, true},
        {u"        throw CoreLinkError(\"The core is not running, so the configuration cannot be checked\");",
            false, true},
        {u"        throw std::runtime_error(\"the core did not initialise\");", false, true},
        {u"        co_return QStringLiteral(\"the core went\");", false, true},
        {u"        result.why = QStringLiteral(\"The client is closing\");", false, true},
        {u"        answer->resolve(QStringLiteral(\"The core is not running\"));", false, true},
        {u"        tellStartFailure(QStringLiteral(\"the data folder cannot be used: \") + detail);", false,
            true},
        {u"        throw corelink::CoreLinkError(\"coreNotRunning\");", false, false},
        {u"        throw CoreLinkError(\"coreNotStarted: \" + why.toStdString());", false, false},
        {u"        co_return QStringLiteral(\"coreWent\");", false, false},
        {u"        print.log(QStringLiteral(\"The core did not initialise\"), LogLevel::warning);", false,
            false},
        {u"        return QStringLiteral(\"no core runs a configuration\");", false, false},
        {u"        controller.globalState().showNotifier(QStringLiteral(\"providersSyncNoCore\"));", true,
            false},
        {u"        kit::showNotifier(this, QStringLiteral(\"providersSyncNoCore\"));", true, true},
    };
    for (const Case &c : failures) {
        const QString line = QString::fromUtf16(c.line);
        EXPECT_EQ(!scanLine(u"sample"_s, c.interfaceFile, line, QString(), true).empty(), c.found)
            << line.toStdString();
    }
    EXPECT_FALSE(scanLine(u"sample"_s, false, u"            \"The core did not answer the check\");"_s,
        u"        throw CoreLinkError("_s, true)
                     .empty());

    // A call whose text comes on the next line.
    EXPECT_FALSE(scanLine(u"sample"_s, true, u"        QStringLiteral(\"live\"));"_s,
        u"    m_banner->setAccessibleDescription("_s)
                     .empty());
}

TEST(CatalogueBypass, NoTextOfTheClientBypassesTheCatalogues)
{
    const QDir sources(QStringLiteral(VANTREL_SOURCE_DIR "/src"));
    ASSERT_TRUE(sources.exists(u"ui"_s)) << sources.path().toStdString();
    std::vector<Finding> found;
    int files = 0;
    QDirIterator it(sources.path(), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = sources.relativeFilePath(path);
        const bool failureFile = relative.startsWith(u"app/"_s) || relative.startsWith(u"corelink/"_s)
            || relative.startsWith(u"main/"_s) || relative.startsWith(u"ui/"_s);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
        ++files;
        QTextStream in(&file);
        QString previous;
        int number = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++number;
            for (const Finding &finding : scanLine(relative + u':' + QString::number(number),
                     relative.startsWith(u"ui/"_s), line, previous, failureFile)) {
                found.push_back(finding);
            }
            previous = line;
        }
    }
    EXPECT_GT(files, 100);
    for (const Finding &finding : found) {
        ADD_FAILURE() << finding.where.toStdString() << ": \"" << finding.text.toStdString()
                      << "\" is shown in English in every language; take it from the catalogues (a failure "
                         "carries a message name)";
    }
}

} // namespace
} // namespace vantrel::i18n

// Every text a person reads or a screen reader speaks comes from the message catalogues, so
// it follows the chosen language. This reads the client's sources and lists each text that
// reaches a person around them: a Qt translation call (there are no Qt translation files),
// a literal handed to a text setter or a text widget, and, in the interface, a literal that
// reads as English words. Names that are the same in every language are listed below, each
// with its reason.
#include "LocalizationFixture.h"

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

// Lines that write to a log or name an object for code: their words are read by developers.
const QRegularExpression &developerLine()
{
    static const QRegularExpression pattern(
        uR"re(\b(print|qDebug|qWarning|qInfo|qCritical|addLog|setObjectName|findChild|findChildren)\b|\blog\(|"\[[A-Za-z]+\])re"_s);
    return pattern;
}

// The texts of one source line that reach a person without a catalogue. `previous` is the
// line before, for a call whose arguments begin on the next line.
std::vector<Finding> scanLine(
    const QString &where, bool interfaceFile, const QString &line, const QString &previous)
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
        const bool intoSink = textSink().match(before).hasMatch();
        const bool reads = interfaceFile && !forDevelopers && englishWords().match(text).hasMatch();
        if (intoSink || reads) {
            found.push_back({where, text});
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
                     relative.startsWith(u"ui/"_s), line, previous)) {
                found.push_back(finding);
            }
            previous = line;
        }
    }
    EXPECT_GT(files, 100);
    for (const Finding &finding : found) {
        ADD_FAILURE() << finding.where.toStdString() << ": \"" << finding.text.toStdString()
                      << "\" is shown in English in every language; take it from the catalogues";
    }
}

} // namespace
} // namespace vantrel::i18n

// The generator is what makes a broken catalogue fail the build, so it is driven
// here as the build drives it, on one fixture per kind of fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString kFixtures = QStringLiteral(VANTREL_FIXTURES_DIR "/i18n");

struct GeneratorRun {
    int exitCode;
    QString errors;
};

GeneratorRun generate(const QString &caseDir, const QStringList &extra = {})
{
    QStringList args {QStringLiteral("--schema"), kFixtures + u"/messages.json"};
    args << extra;
    const QDir dir(kFixtures + u'/' + caseDir);
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        args << dir.filePath(file);
    }
    QProcess process;
    process.start(QStringLiteral(VANTREL_I18N_GEN), args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

struct BrokenCase {
    const char *dir;
    const char *message;

    friend void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.dir; }
};

class BrokenCatalogue : public ::testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenCatalogue, StopsTheBuildAndSaysWhy)
{
    const GeneratorRun result = generate(QString::fromLatin1(GetParam().dir));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.errors.toStdString(), ::testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenCatalogue,
    ::testing::Values(BrokenCase {"missing-name", "en.json: missing message 'greeting'"},
        BrokenCase {"unknown-name", "en.json: unknown message 'themeNmae'"},
        BrokenCase {"wrong-args", "'stepOf': argument list (step) differs from (step, limit)"},
        BrokenCase {"wrong-arg-order", "argument list (limit, step) differs from (step, limit)"},
        BrokenCase {"plain-with-args", "'stepOf': takes the arguments (step, limit) but is a plain text"},
        BrokenCase {"unknown-slot", "'{limt}' names no argument of the message"},
        BrokenCase {"bad-plural", "'few' is no plural category of en"},
        BrokenCase {"missing-plural-form", "the plural form 'one' is missing"},
        BrokenCase {"pending-written", "ja.json: 'ja' is marked not-yet-written"},
        BrokenCase {"duplicate-name", "'greeting' appears twice"},
        BrokenCase {"missing-file", "catalogues/en.json: missing"}),
    [](const auto &param) {
        std::string name = param.param.dir;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Generator, WritesTheAccessorForAGoodSet)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const GeneratorRun result = generate(QStringLiteral("good"), {QStringLiteral("--out"), out.path()});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();

    QFile header(out.filePath(QStringLiteral("AppLocalizations.h")));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const std::string text = header.readAll().toStdString();
    // The fixed limit is supplied by the accessor, and a computed name gets no operation.
    EXPECT_THAT(text, ::testing::HasSubstr("QString stepOf(qint64 step) const;"));
    EXPECT_THAT(text, ::testing::HasSubstr("QString filesLeft(qint64 count) const;"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("themeName")));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("AppLocalizations.cpp"))));
}

} // namespace

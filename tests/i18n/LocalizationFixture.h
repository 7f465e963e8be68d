#pragma once

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vantrel::i18n {

// Every test starts from the state before the first load: the localisation state is
// process-wide, and a run of the whole binary must not leak one test's locale.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::instance().reset(); }
    void TearDown() override { Localization::instance().reset(); }

    static AppLocalizations load(const QString &locale)
    {
        return AppLocalizations::load(LocaleId::fromText(locale));
    }
};

// A text as the accessor gives it, and as it must read. Compared as UTF-8 so a
// failure prints the words, not code units.
struct TextRow {
    QString actual, expected;
};

inline void expectRows(std::initializer_list<TextRow> rows)
{
    for (const auto &row : rows) {
        EXPECT_EQ(row.actual.toStdString(), row.expected.toStdString());
    }
}

} // namespace vantrel::i18n

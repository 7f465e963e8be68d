#pragma once

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"

#include <gtest/gtest.h>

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

} // namespace vantrel::i18n

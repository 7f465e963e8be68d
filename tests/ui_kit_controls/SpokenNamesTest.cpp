// What a screen reader says for the kit's controls comes from the catalogues and follows a
// change of language without the control being built again.
#include "ControlTestSupport.h"

#include "i18n/AppLocalizations.h"
#include "i18n/LocaleId.h"
#include "i18n/Localization.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/CommonCircleLoading.h"
#include "ui/kit/controls/Divider.h"
#include "ui/kit/controls/Switch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::ui::kit {
namespace {

// Resets the shared localization on both sides of a test, so a language left by an earlier test
// does not affect it and its own does not reach the next one.
class SpokenNames : public ::testing::Test {
protected:
    void SetUp() override { i18n::Localization::instance().reset(); }
    void TearDown() override { i18n::Localization::instance().reset(); }
    static void load(const QString &locale)
    {
        // The returned catalogue is dropped on purpose; what counts is that loading switches the
        // current language.
        i18n::AppLocalizations::load(i18n::LocaleId::fromText(locale));
    }
};

// Builds the controls once, under Russian, and then changes the language twice while they live.
TEST_F(SpokenNames, KitControlsSpeakTheChosenLanguage)
{
    load(u"ru"_s);
    vantrel::test::ControlWindow window;
    auto *toggle = new Switch(u"TUN"_s, &window);
    auto *divider = new Divider(Qt::Horizontal, &window);
    auto *chip = new CommonChip(u"example.com"_s, model::ChipType::remove, &window);
    auto *loading = new CommonCircleLoading(&window);
    // Asks the same four widgets again on each call, so stale text would show. No event loop runs
    // between a load and the reading, so the new language must be visible at once.
    const auto spoken = [&] {
        return QStringList {toggle->accessibleDescription(), divider->accessibleName(),
            chip->accessibleDescription(), loading->accessibleName()};
    };
    // Joining the texts checks the four in one comparison, in the order the lambda lists them.
    EXPECT_EQ(spoken().join(u'|').toStdString(),
        "Переключатель|Разделитель|Нажмите Delete, чтобы удалить|Загрузка...");
    load(u"zh_CN"_s);
    EXPECT_EQ(spoken().join(u'|').toStdString(), "开关|分隔线|按 Delete 键移除|加载中...");
    load(u"en"_s);
    EXPECT_EQ(spoken().join(u'|').toStdString(), "Switch|Divider|Press Delete to remove|Loading...");
}

} // namespace
} // namespace vantrel::ui::kit

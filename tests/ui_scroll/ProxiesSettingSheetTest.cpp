// The proxies screen's settings sheet in the real client, at the window's least size: every choice
// card shows whole at every text scale the client allows, set before the sheet opens or while it
// is open, and every text of the sheet follows a language switch made while it is open.

#include "ProxiesSheetClientTest.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"
#include "support/WidgetShot.h"
#include "ui/kit/TextStyle.h"
#include "ui/kit/lists/ListHeader.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

namespace vantrel::proxies::sheet::test {
namespace {

using namespace Qt::StringLiterals;

// The choice cards of the sheet whose box, or any part inside it, reaches past what its row's
// viewport shows top or bottom, or is laid out shorter than it needs: each with where it lies.
QStringList cutCards(ui::proxies::ProxiesSetting &sheet)
{
    static const QRegularExpression choice(u"^choice-"_s);
    QStringList cut;
    for (QWidget *card : sheet.findChildren<QWidget *>(choice)) {
        if (!card->isVisible()) {
            continue;
        }
        QAbstractScrollArea *row = nullptr;
        for (QWidget *at = card->parentWidget(); at != nullptr && row == nullptr; at = at->parentWidget()) {
            row = qobject_cast<QAbstractScrollArea *>(at);
        }
        if (row == nullptr || row == &sheet) {
            cut << card->objectName() + u" lies in no row of its own"_s;
            continue;
        }
        const QRect shown = row->viewport()->rect();
        QList<QWidget *> parts {card};
        parts += card->findChildren<QWidget *>();
        for (QWidget *part : parts) {
            if (!part->isVisible()) {
                continue;
            }
            const QRect place(part->mapTo(row->viewport(), QPoint(0, 0)), part->size());
            // A label narrower than its text shows it cut short.
            const bool narrow = qobject_cast<ui::kit::CardLabel *>(part) != nullptr
                && part->width() < part->sizeHint().width();
            if (narrow || place.top() < shown.top() || place.bottom() > shown.bottom()
                || part->height() < part->minimumSizeHint().height()) {
                cut << u"%1 %2: %3 high (needs %4) at y %5..%6, its row shows y %7..%8"_s
                           .arg(card->objectName(), QString::fromLatin1(part->metaObject()->className()))
                           .arg(part->height())
                           .arg(part->minimumSizeHint().height())
                           .arg(place.top())
                           .arg(place.bottom())
                           .arg(shown.top())
                           .arg(shown.bottom());
            }
        }
    }
    return cut;
}

class ProxiesSettingSheet : public vantrel::test::ProxiesSheetClientTest {
protected:
    // Waits until the sheet has laid itself out again after a change and the window paints the
    // same picture twice.
    void settle()
    {
        ASSERT_TRUE(waitForAStillPicture([this](const QImage &) { return routesSettled(); }));
    }

    // The sheet lays itself out again a few turns of the event loop after a change; once it has,
    // no card is cut. A card cut for good is named with where it lies.
    void noCardCut(ui::proxies::ProxiesSetting &sheet, const char *when)
    {
        QStringList cut;
        const bool whole = QTest::qWaitFor(
            [&] {
                cut = cutCards(sheet);
                return cut.isEmpty();
            },
            5000);
        EXPECT_TRUE(whole) << when << ":\n" << cut.join(u"\n"_s).toStdString();
    }

    void chooseDark()
    {
        root().configStates().themeSettingProvider().updateState([](model::ThemeProps next) {
            next.themeMode = model::ThemeMode::dark;
            return next;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui::kit::themeOf(&window()).dark(); }, kStepLimitMs));
    }
};

// Opened at the largest text scale, and with the scale then changed while it is open to the
// least, the usual and the largest again, in English and in Russian (whose longer words make
// rows wider than the sheet), light and dark: no card is cut.
TEST_F(ProxiesSettingSheet, EveryChoiceCardShowsWholeAtEveryTextScale)
{
    ui::proxies::ProxiesSetting *sheet = openProxiesSetting(u"ru"_s, ui::kit::kMaxTextScale);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(sheet, nullptr);
    noCardCut(*sheet, "opened at the largest text");
    ASSERT_NO_FATAL_FAILURE(settle());
    vantrel::test::saveWidgetShot(window(), u"proxies-setting-ru-opened-max"_s);

    const struct {
        const char *name;
        const char *locale;
        double scale;
        bool dark;
        // The change made while the tab style hides the icon-style section, shown again after.
        bool whileHidden;
    } steps[] = {
        {"en-least", "en", ui::kit::kMinTextScale, false, false},
        {"en-usual", "en", 1.0, false, false},
        {"en-max", "en", ui::kit::kMaxTextScale, false, false},
        {"ru-max", "ru", ui::kit::kMaxTextScale, false, false},
        {"ru-least", "ru", ui::kit::kMinTextScale, true, false},
        {"ru-usual", "ru", 1.0, true, false},
        {"ru-max-dark", "ru", ui::kit::kMaxTextScale, true, true},
        {"en-usual-dark", "en", 1.0, true, false},
        {"en-max-dark", "en", ui::kit::kMaxTextScale, true, true},
    };
    auto &style = root().configStates().proxiesStyleSettingProvider();
    const auto chooseType = [&style](model::ProxiesType type) {
        style.updateState([type](model::ProxiesStyle next) {
            next.type = type;
            return next;
        });
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.whileHidden) {
            chooseType(model::ProxiesType::tab);
            ASSERT_NO_FATAL_FAILURE(settle());
            ASSERT_FALSE(sheet->iconStyleSection()->isVisible());
        }
        ASSERT_NO_FATAL_FAILURE(chooseLocale(QString::fromLatin1(step.locale)));
        ASSERT_NO_FATAL_FAILURE(chooseTextScale(step.scale));
        if (step.dark) {
            ASSERT_NO_FATAL_FAILURE(chooseDark());
        }
        ASSERT_NO_FATAL_FAILURE(settle());
        if (step.whileHidden) {
            chooseType(model::ProxiesType::list);
            ASSERT_NO_FATAL_FAILURE(settle());
            ASSERT_TRUE(sheet->iconStyleSection()->isVisible());
        }
        noCardCut(*sheet, step.name);
        ASSERT_NO_FATAL_FAILURE(settle());
        vantrel::test::saveWidgetShot(window(), u"proxies-setting-"_s + QString::fromLatin1(step.name));
    }
}

// The texts a user reads on the sheet, each with the message it shows.
QList<std::pair<QString, QString>> sheetTexts(ui::proxies::ProxiesSetting &sheet)
{
    QList<std::pair<QString, QString>> texts;
    auto *scaffold = qobject_cast<ui::kit::AdaptiveSheetScaffold *>(sheet.parentWidget());
    if (scaffold != nullptr) {
        texts.append({u"settings"_s, scaffold->titleLabel()->text()});
    }
    const QStringList sections {u"style"_s, u"sort"_s, u"layout"_s, u"size"_s, u"iconStyle"_s};
    const QList<ui::kit::ListHeader *> headers = sheet.findChildren<ui::kit::ListHeader *>();
    for (qsizetype i = 0; i < headers.size() && i < sections.size(); ++i) {
        texts.append({sections[i], headers[i]->text()});
    }
    return texts;
}

// Opened in English, then Russian chosen while the sheet stays open: the sheet's title and every
// section title are the Russian ones at once, and back in English again.
TEST_F(ProxiesSettingSheet, TheSheetsTitlesFollowALanguageSwitchWhileItIsOpen)
{
    ui::proxies::ProxiesSetting *sheet = openProxiesSetting(u"en"_s, 1.0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(qobject_cast<ui::kit::AdaptiveSheetScaffold *>(sheet->parentWidget()), nullptr)
        << "the sheet's frame holds it";
    ASSERT_EQ(sheet->findChildren<ui::kit::ListHeader *>().size(), 5) << "five sections, in order";
    for (const char *locale : {"ru", "en"}) {
        SCOPED_TRACE(locale);
        const i18n::MessageLookup *catalogue = i18n::findExact(QString::fromLatin1(locale));
        ASSERT_NE(catalogue, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseLocale(QString::fromLatin1(locale)));
        for (const auto &[message, shown] : sheetTexts(*sheet)) {
            EXPECT_EQ(shown.toStdString(), catalogue->text(message, {}).value_or(u"?"_s).toStdString())
                << message.toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(settle());
        vantrel::test::saveWidgetShot(window(), u"proxies-setting-language-"_s + QString::fromLatin1(locale));
    }
}

} // namespace
} // namespace vantrel::proxies::sheet::test

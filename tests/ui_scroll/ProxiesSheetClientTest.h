#pragma once

// The whole client with the proxies screen's settings sheet opened as a user opens it, at the
// window's least size, in the language and at the text scale a case asks for.

#include "i18n/CatalogueRegistry.h"
#include "i18n/Localization.h"
#include "i18n/MessageLookup.h"
#include "support/WholeClientTest.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/proxies/ProxiesSetting.h"
#include "ui/proxies/ProxiesView.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QTest>

namespace vantrel::test {

template <typename T> T *shownIn(QWidget &window, const QString &name = QString())
{
    for (T *widget : window.findChildren<T *>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

class ProxiesSheetClientTest : public WholeClientTest {
protected:
    // The panel's notice pops up over the first page after sign-in; read, it is confirmed.
    void confirmNotice(int waitMs = 5000)
    {
        using namespace Qt::StringLiterals;
        QPointer<QAbstractButton> notice;
        // It comes once the account has loaded, a moment after the home page.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                notice = shownIn<QAbstractButton>(window(), u"noticePopupConfirm"_s);
                return notice != nullptr;
            },
            waitMs));
        if (notice != nullptr) {
            QTest::mouseClick(notice, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (notice.isNull() || !notice->isVisible()) && routesSettled(); }, kStepLimitMs));
        }
    }

    // Waits until the window paints the same picture twice in a row and `holds` is true of it:
    // a change has been laid out and any fade has ended.
    bool waitForAStillPicture(const std::function<bool(const QImage &)> &holds)
    {
        QImage last;
        return QTest::qWaitFor(
            [&] {
                const QImage shown = window().grab().toImage();
                const bool same = shown == last;
                last = shown;
                return same && holds(shown);
            },
            kStepLimitMs);
    }

    // The language as a user picks it on the application settings page, once the client speaks it.
    void chooseLocale(const QString &locale)
    {
        using namespace Qt::StringLiterals;
        const i18n::MessageLookup *catalogue = i18n::findExact(locale);
        ASSERT_NE(catalogue, nullptr) << locale.toStdString();
        const QString dashboard = catalogue->text(u"dashboard"_s, {}).value_or(QString());
        root().configStates().appSettingProvider().updateState([locale](model::AppSettingProps next) {
            next.locale = locale;
            return next;
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return i18n::Localization::instance().textForName(u"dashboard"_s) == dashboard; },
            kStepLimitMs))
            << "the client speaks " << locale.toStdString();
    }

    // The text scale as a user sets it on the theme page, once the window's theme has it.
    void chooseTextScale(double scale)
    {
        root().configStates().themeSettingProvider().updateState([scale](model::ThemeProps next) {
            next.textScale = {true, scale};
            return next;
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qFuzzyCompare(ui::kit::themeOf(&window()).textScale, scale); }, kStepLimitMs))
            << "the window's text is at " << scale;
    }

    // The sheet as the screen's settings action opens it, over the proxies page, in the window at
    // its least size, with the list style, which shows one section more.
    ui::proxies::ProxiesSetting *openProxiesSetting(const QString &locale, double textScale)
    {
        ui::proxies::ProxiesSetting *sheet = nullptr;
        openProxiesSettingInto(locale, textScale, sheet);
        return sheet;
    }

private:
    void openProxiesSettingInto(const QString &locale, double textScale, ui::proxies::ProxiesSetting *&sheet)
    {
        ASSERT_NO_FATAL_FAILURE(confirmNotice());
        ASSERT_NO_FATAL_FAILURE(chooseLocale(locale));
        ASSERT_NO_FATAL_FAILURE(chooseTextScale(textScale));
        root().configStates().proxiesStyleSettingProvider().updateState([](model::ProxiesStyle next) {
            next.type = model::ProxiesType::list;
            return next;
        });
        const QSize least = window().minimumSize();
        window().resize(least);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window().size() == least && routesSettled(); }, kStepLimitMs));
        ASSERT_NO_FATAL_FAILURE(toPage(model::PageLabel::proxies));
        auto *view = shownIn<ui::proxies::ProxiesView>(window());
        ASSERT_NE(view, nullptr);
        const RouteCounts before = routesNow();
        view->showSettings();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = shownIn<ui::proxies::ProxiesSetting>(window());
                return sheet != nullptr && routeAdded(before) && routesSettled();
            },
            kStepLimitMs))
            << "the settings sheet opens";
    }
};

} // namespace vantrel::test

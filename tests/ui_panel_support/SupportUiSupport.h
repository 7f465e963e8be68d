/*
 * Shared pieces for tests of the support chat's pages: a window to host them, a recorder for links
 * they open and a capture for what they log. A page is placed in the window's home widget, while
 * sheets go through its navigator. A capture must exist before the code under test logs, since it
 * sees nothing earlier.
 */
#pragma once

#include "colour/ColorScheme.h"
#include "panel/records/PanelDisplay.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace vantrel::ui::panel::test {

inline kit::Theme supportTheme(kit::ThemeMode mode)
{
    // Every mode except light gets the dark scheme.
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != kit::ThemeMode::light);
    return kit::buildClientTheme(generated, mode, 1.0);
}

// A themed window with a navigator for sheets, its animations ending at once.
class SupportWindow final : public QWidget {
public:
    explicit SupportWindow(kit::ThemeMode mode = kit::ThemeMode::light, QSize size = {900, 700})
    {
        kit::loadKitFonts();
        scope = new kit::ThemeScope(this, supportTheme(mode));
        scope->setReducedMotion(true);
        home = new QWidget();
        navigator = new kit::Navigator(home, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        resize(size);
        setAutoFillBackground(true);
        // The scope already has this theme; the call is needed for the palette, whose Window
        // colour the automatic background fill paints.
        setMode(mode);
    }

    void setMode(kit::ThemeMode mode)
    {
        const kit::Theme theme = supportTheme(mode);
        scope->setTheme(theme);
        QPalette shades = palette();
        shades.setColor(QPalette::Window, theme.color(colour::Role::surface));
        setPalette(shades);
    }

    kit::ThemeScope *scope;
    QWidget *home;
    kit::Navigator *navigator;
};

// Records the links a page asks to open; nothing launches a browser.
class RecordingOpener final : public vantrel::panel::ExternalUrlOpener {
public:
    bool canOpen(const QUrl &) override { return true; }
    bool open(const QUrl &url) override
    {
        // Reporting success lets the page carry on as if the link had opened.
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Collects the log lines of one category while it lives.
class LogCapture final {
public:
    explicit LogCapture(const char *category);
    ~LogCapture();
    // A copy's destructor would restore the previous handler while the original was still
    // capturing.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool contains(const QString &part) const;
    QStringList lines;

private:
    QtMessageHandler m_previous;
};

} // namespace vantrel::ui::panel::test

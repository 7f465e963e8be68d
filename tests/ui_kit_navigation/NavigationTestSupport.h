#pragma once

#include "async/AsyncTestSupport.h"
#include "colour/ColorScheme.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/navigation/Navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace vantrel::test {

inline ui::kit::Theme navigationTheme(ui::kit::ThemeMode mode)
{
    const auto generated
        = colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, mode != ui::kit::ThemeMode::light);
    return ui::kit::buildClientTheme(generated, mode, 1.0);
}

// A page that paints a flat colour with a caption, so a snapshot of it is
// easy to tell from another.
class FlatPage final : public QWidget {
public:
    explicit FlatPage(const QString &caption, QColor colour = QColor(0xE8, 0xEE, 0xF8))
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("caption"));
        layout->addWidget(label);
        layout->addStretch(1);
    }
};

// One themed window holding a navigator over a home page.
class NavigatorWindow final : public QWidget {
public:
    explicit NavigatorWindow(QSize size = {800, 600}, ui::kit::ThemeMode mode = ui::kit::ThemeMode::light,
        QWidget *homePage = nullptr)
    {
        ui::kit::loadKitFonts();
        scope = new ui::kit::ThemeScope(this, navigationTheme(mode));
        home = homePage != nullptr ? homePage : new FlatPage(QStringLiteral("Home"));
        navigator = new ui::kit::Navigator(home, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        resize(size);
    }

    bool showActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    void setWidth(int width)
    {
        resize(width, height());
        QCoreApplication::processEvents();
    }

    ui::kit::ThemeScope *scope;
    QWidget *home;
    ui::kit::Navigator *navigator;
};

// Runs every animation under the widget to its end, as virtual time would,
// and lets finished routes go.
inline void finishAnimations(QWidget &root)
{
    for (int round = 0; round < 20; ++round) {
        QList<QPointer<QVariantAnimation>> running;
        for (QVariantAnimation *animation : root.findChildren<QVariantAnimation *>()) {
            if (animation->state() == QAbstractAnimation::Running) {
                running.append(animation);
            }
        }
        if (running.isEmpty()) {
            break;
        }
        for (const QPointer<QVariantAnimation> &animation : running) {
            if (animation && animation->state() == QAbstractAnimation::Running) {
                animation->setCurrentTime(animation->duration());
            }
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Moves every running animation under the widget to the given share of
// its run.
inline void stepAnimations(QWidget &root, double share)
{
    for (QVariantAnimation *animation : root.findChildren<QVariantAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running) {
            animation->setCurrentTime(static_cast<int>(animation->duration() * share));
        }
    }
}

// A widget whose press handler runs an action that may replace or drop
// the widget itself, and which goes on using itself afterwards, as real
// handlers do: deleting it inside the handler is a use after free.
class ActsFromItsOwnHandler final : public QWidget {
public:
    explicit ActsFromItsOwnHandler(std::function<void()> action = {})
        : onPress(std::move(action))
    {
        setMinimumSize(40, 20);
    }

    std::function<void()> onPress;
    int handled = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onPress) {
            onPress();
        }
        ++handled;
        event->accept();
    }
};

// Counts the log lines of one category written while it lives.
class LogLineCount final {
public:
    explicit LogLineCount(const char *category)
        : m_previous(qInstallMessageHandler(&LogLineCount::collect))
    {
        current() = this;
        m_category = category;
    }
    ~LogLineCount()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogLineCount(const LogLineCount &) = delete;
    LogLineCount &operator=(const LogLineCount &) = delete;

    int count() const { return m_count; }

private:
    static LogLineCount *&current()
    {
        static LogLineCount *active = nullptr;
        return active;
    }
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &)
    {
        if (LogLineCount *self = current();
            self != nullptr && context.category != nullptr && self->m_category == context.category) {
            ++self->m_count;
        }
    }

    QtMessageHandler m_previous;
    QByteArray m_category;
    int m_count = 0;
};

// A press and release at a point of the widget.
inline void tapAt(QWidget *widget, QPoint point)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

} // namespace vantrel::test

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vantrel::ui::kit {

class ThemeOverride;
class ThemeScope;
struct Theme;

// Keeps a part subscribed to the theme of whatever window it is in, or of
// the ThemeOverride above it, as themeOf() answers: a part is often made
// before it is placed, and may move between windows and subtrees.
class ThemeListener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeListener)

public:
    ThemeListener(QWidget *widget, std::function<void()> onChange);

    // The theme of the override or scope it follows, found once rather
    // than on every paint; the default theme outside both.
    const Theme &theme() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();

    QWidget *m_widget;
    std::function<void()> m_onChange;
    QPointer<ThemeOverride> m_override;
    QPointer<ThemeScope> m_scope;
    QMetaObject::Connection m_connection;
};

} // namespace vantrel::ui::kit

#pragma once

#include "model/AppSettings.h"

#include <QScrollArea>

#include <functional>

namespace vantrel::app {
class AppController;
} // namespace vantrel::app

namespace vantrel::ui::proxies {

// The body of the proxies screen's settings sheet: layout style, order,
// density, card size and, for the list layout, the group headers' icon. Each
// choice is stored at once; the screens follow the stored value.
class ProxiesSetting final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxiesSetting)

public:
    explicit ProxiesSetting(app::AppController &controller, QWidget *parent = nullptr);

    // The icon-style section; shown only while the stored style is `list`.
    QWidget *iconStyleSection() const { return m_iconStyle; }

private:
    using Edit = std::function<void(model::ProxiesStyle &)>;
    // One section: its title and a row of choices; each choice card follows
    // whether the stored style carries its value.
    template <typename Value, typename Field>
    QWidget *section(const char *title, Field field, const QList<Value> &values,
        std::function<QWidget *(Value, bool, std::function<void()>)> card, bool isFirst);
    void store(const Edit &edit);

    app::AppController &m_controller;
    QWidget *m_iconStyle = nullptr;
};

} // namespace vantrel::ui::proxies

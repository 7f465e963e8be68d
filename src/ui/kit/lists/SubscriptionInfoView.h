#pragma once

#include "model/Profile.h"

#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class LinearProgress;
class ThemeListener;

// The usage bar of a subscription: a 6-high bar of used over total, then
// "used / total · expiry". Nothing shows without figures or with a total of
// 0; usage beyond the total fills the bar and the text tells the truth.
class SubscriptionInfoView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubscriptionInfoView)

public:
    explicit SubscriptionInfoView(
        std::optional<model::SubscriptionInfo> info = std::nullopt, QWidget *parent = nullptr);

    void setSubscriptionInfo(std::optional<model::SubscriptionInfo> info);
    // The line under the bar, empty when nothing shows.
    QString text() const;
    LinearProgress *bar() const { return m_bar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool shows() const;
    void refresh();

    std::optional<model::SubscriptionInfo> m_info;
    LinearProgress *m_bar;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit

#pragma once

#include <QWidget>

namespace vantrel::state {
class RunTimeStates;
}

namespace vantrel::ui::kit {
class CommonCircleLoading;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::shell {

// The busy card of the narrow layout: "Loading..." beside the client's busy
// star, while the busy flag is set and the view is narrow. It slides in from
// the end side and out again. The wide layout shows a bar in the sidebar
// instead.
class LoadingIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingIndicator)

public:
    static constexpr int kHeight = 54;
    static constexpr int kPadding = 14;
    static constexpr int kStar = 32;
    static constexpr int kSlideMs = 200;

    LoadingIndicator(state::RunTimeStates &runTime, QWidget *parent);

    // Whether the card is wanted now (it may still be sliding).
    bool wanted() const { return m_wanted; }
    // Places the card at the end of this row of the message area.
    void place(const QRect &row);

signals:
    void shownChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void applyGeometry();

    state::RunTimeStates &m_runTime;
    kit::CommonCircleLoading *m_star;
    kit::ThemeListener *m_listener;
    QString m_text;
    QRect m_row;
    bool m_wanted = false;
    // 0 out of view past the end side, 1 in place.
    double m_shown = 0;
};

} // namespace vantrel::ui::shell

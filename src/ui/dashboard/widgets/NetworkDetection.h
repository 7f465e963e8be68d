#pragma once

#include "ui/dashboard/widgets/DashboardCard.h"
#include "viewstate/ScreenStates.h"

#include <QString>

#include <functional>

namespace vantrel::app {
class DetectionState;
}

namespace vantrel::ui::kit {
class FadeThroughBox;
class IconButton;
class IconGlyph;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

class CardText;

// The flag of a two-letter country code as two regional indicator symbols
// ("us" and "US" give the same flag). Any other length comes back as given;
// the letters are not checked against real countries.
QString countryCodeToEmoji(const QString &countryCode);

// The public address the client is seen from, with its country's flag: a
// loading mark while the check runs and "timeout" when it found nothing.
class NetworkDetection final : public DashboardCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkDetection)

public:
    // `showMessage` shows a message dialog (title, text).
    NetworkDetection(app::DetectionState &detection,
        std::function<void(const QString &title, const QString &text)> showMessage,
        QWidget *parent = nullptr);

    // What the lower line shows.
    enum class Shown { address, loading, timeout };
    Shown shown() const { return m_shown; }
    CardText *flag() const { return m_flag; }
    kit::IconGlyph *placeholderIcon() const { return m_icon; }
    kit::IconButton *infoButton() const { return m_info; }
    kit::FadeThroughBox *switcher() const { return m_switcher; }
    // The text of the lower line (the address or "timeout"); empty while loading.
    QString lineText() const;

private:
    void show(const viewstate::NetworkDetectionState &state);

    std::function<void(const QString &, const QString &)> m_showMessage;
    CardText *m_flag;
    kit::IconGlyph *m_icon;
    kit::IconButton *m_info;
    kit::FadeThroughBox *m_switcher;
    Shown m_shown = Shown::loading;
};

} // namespace vantrel::ui::dashboard

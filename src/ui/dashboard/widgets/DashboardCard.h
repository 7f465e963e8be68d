#pragma once

#include "i18n/LocalizedText.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonCard;
class ThemeListener;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::dashboard {

// The height of a card of `rows` rows: 96 a row less the 16 of the gap
// below the last, grown with the text scale like spacing.
double getWidgetHeight(int rows, const kit::Theme &theme);

// The colours and line heights the cards share, from the scope of the
// window the widget is in (computed from its theme outside one).
QColor darken3PrimaryContainer(const QWidget *widget);
QColor darken2SecondaryContainer(const QWidget *widget);
double bodyMediumHeight(const QWidget *widget);
double titleMediumHeight(const QWidget *widget);

// A card's heading: a catalogue text that follows the language, and an icon.
struct CardHeading {
    i18n::TextOf label;
    QString iconName;
};

// The frame every dashboard card shares: a plain card `rows` rows high,
// headed when given a heading, over a body the card lays out. A press gives
// feedback and does nothing unless the card sets an action; a card that
// takes no presses says so.
class DashboardCard : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardCard)

public:
    enum class Press { feedbackOnly, none };

    int rows() const { return m_rows; }
    kit::CommonCard *card() const { return m_card; }
    QWidget *body() const { return m_body; }

protected:
    DashboardCard(int rows, std::optional<CardHeading> heading, Press press, QWidget *parent);

    // The body's column. Its margins follow the theme through `insets`,
    // which gets the base insets (16 adaptive pixels every side).
    QVBoxLayout *bodyLayout() const { return m_column; }
    void setInsets(std::function<QMarginsF(QMarginsF base)> insets);
    void setOnPressed(std::function<void()> onPressed);
    const kit::Theme &theme() const;

private:
    void applyTheme();

    int m_rows;
    kit::CommonCard *m_card;
    QWidget *m_body;
    QVBoxLayout *m_column;
    std::function<QMarginsF(QMarginsF)> m_insets;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::dashboard

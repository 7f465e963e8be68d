#pragma once

#include "colour/ColorScheme.h"
#include "panel/records/PanelRecords.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::panel {

struct PanelSnackBarOptions;

enum class TicketStatusKind { closed, replied, pending };

// A closed ticket reads closed whoever answered last; an open one reads replied when support
// answered last (`answeredBySupport`: the panel client's reading of the ticket for its kind).
TicketStatusKind ticketStatusKind(const vantrel::panel::Ticket &ticket, bool answeredBySupport);
QString ticketStatusText(TicketStatusKind kind);
// The palette's grey, green and orange.
QColor ticketStatusColour(TicketStatusKind kind);
// Low, Medium, High; Unknown for any other level.
QString ticketLevelText(qint64 level);

// The material palette's red, the background of a failed ticket action's message.
inline const QColor kTicketErrorRed {0xF4, 0x43, 0x36};

struct TicketTextAreaLook {
    double radius = 12;
    bool outlined = true;
    colour::Role fill = colour::Role::surfaceContainerHighest;
    double fillOpacity = 0.3;
};

PanelSnackBarOptions ticketErrorTone();

// A text field of a set number of lines (or growing from one to a maximum) on a rounded fill,
// with a hint while empty and an error line under it. A one-line field takes no line breaks.
class TicketTextArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TicketTextArea)

public:
    TicketTextArea(int minLines, int maxLines, TicketTextAreaLook look, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    void setErrorText(std::optional<QString> error);
    std::optional<QString> errorText() const { return m_error; }
    QPlainTextEdit *editor() const { return m_editor; }

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyle();
    void fitHeight();

    TicketTextAreaLook m_look;
    int m_minLines;
    int m_maxLines;
    QPlainTextEdit *m_editor;
    std::optional<QString> m_error;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::panel

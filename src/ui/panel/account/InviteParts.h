#pragma once

#include "i18n/LocalizedText.h"

#include "colour/ColorScheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vantrel::ui::kit {
class IconButton;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

// One section of the invitation page: a header (icon box, title, an optional action at the
// right) over its content, on a rounded card.
class InviteSectionCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InviteSectionCard)

public:
    InviteSectionCard(QString iconName, i18n::TextOf title, QWidget *action, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return m_content; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    QVBoxLayout *m_content;
};

// A figure with its label on a tile tinted by its accent colour. The value is shrunk to the
// tile's width rather than wrapped, so a large amount stays on one line.
class InviteTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InviteTile)

public:
    // Statistic tiles show the value in the accent colour, balance tiles in the text colour.
    InviteTile(QString iconName, i18n::TextOf label, colour::Role accent, bool accentValue,
        QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const { return m_value; }
    QString label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    QString m_value;
    colour::Role m_accent;
    bool m_accentValue;
};

// The small primary chip in a section header that creates an invite code.
class InviteChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InviteChip)

public:
    InviteChip(QString iconName, i18n::TextOf text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_icon;
};

// One invite code: the code above its creation time, and its copy button.
class InviteCodeRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InviteCodeRow)

public:
    InviteCodeRow(QString code, QString created, QWidget *parent = nullptr);

    QString code() const { return m_code; }
    kit::IconButton *copyButton() const { return m_copy; }

    QSize sizeHint() const override;

signals:
    void copyRequested(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_code;
    QString m_created;
    kit::IconButton *m_copy;
};

// A line of text in a text size, weight and colour role of the theme; plain text only.
class InviteText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InviteText)

public:
    InviteText(QString text, double size, colour::Role role, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setColour(std::optional<QColor> colour)
    {
        m_colour = colour;
        update();
    }
    void setCentred(bool centred)
    {
        m_centred = centred;
        update();
    }
    void setWeight(int weight)
    {
        m_weight = weight;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;

    QString m_text;
    double m_size;
    colour::Role m_role;
    std::optional<QColor> m_colour;
    bool m_centred = false;
    int m_weight = 400;
};

// The accent of a tile over the surface: 10 % of it, 18 % in a dark theme.
QColor inviteTileFill(const QColor &accent, const QColor &surface, bool dark);

} // namespace vantrel::ui::panel

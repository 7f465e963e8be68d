#pragma once

#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {

class ThemeListener;

// The insets of a section header: 16 left, 24 top, 8 right, 8 bottom, in
// adaptive pixels.
QMarginsF listHeaderPadding(const struct Theme &theme);

// The heading of a section of rows: the title in the large label style at
// weight 600, on-surface-variant at 80 %, and any actions at the end.
class ListHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListHeader)

public:
    explicit ListHeader(const QString &title, std::optional<QMarginsF> padding = std::nullopt,
        QList<QWidget *> actions = {}, QWidget *parent = nullptr);

    // setText lets i18n::bindText bind the title.
    void setText(const QString &title);
    QString text() const { return m_title; }
    QMarginsF padding() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyInsets();

    QString m_title;
    std::optional<QMarginsF> m_padding;
    QWidget *m_actions;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit

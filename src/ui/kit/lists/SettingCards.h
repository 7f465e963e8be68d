#pragma once

#include "ui/kit/lists/InfoHeader.h"

#include <QString>

#include <functional>

namespace vantrel::ui::kit {

class CommonCard;
class IconGlyph;
class ThemeListener;

// One line in the medium body style, in the content colour of the card it
// sits on (the palette's text colour).
class CardLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardLabel)

public:
    explicit CardLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ThemeListener *m_listener = nullptr;
};

// The option cards of the proxies settings: a plain card holding a text
// (12 inside, medium body style), or an icon, a gap of 8 and a label.
// setText lets i18n::bindText bind the shown text.
class SettingTextCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingTextCard)

public:
    SettingTextCard(
        const QString &text, bool isSelected, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setSelected(bool selected);
    CommonCard *card() const { return m_card; }

private:
    CommonCard *m_card;
    CardLabel *m_label;
};

class SettingInfoCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingInfoCard)

public:
    SettingInfoCard(
        const Info &info, bool isSelected, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setText(const QString &label);
    void setSelected(bool selected);
    CommonCard *card() const { return m_card; }
    IconGlyph *icon() const { return m_icon; }

private:
    CommonCard *m_card;
    CardLabel *m_label;
    IconGlyph *m_icon = nullptr;
};

} // namespace vantrel::ui::kit

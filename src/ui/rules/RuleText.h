#pragma once

#include <QString>
#include <QWidget>

namespace vantrel::ui::kit {
class ThemeListener;
}

namespace vantrel::ui::rules {

// A rule line in the monospaced body style. It wraps anywhere, since a line
// is one long word of commas and parentheses, and is plain text always.
class RuleText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RuleText)

public:
    explicit RuleText(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::rules

#pragma once

#include "panel/records/PanelRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::panel {
class ExternalUrlOpener;
}

namespace vantrel::ui::kit {
class Button;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelLabel;

// A plan's description as the panel sends it: a JSON list of feature items, or an HTML fragment.
struct PlanContentViewData {
    QList<vantrel::panel::Json> items;
    // The untrimmed content, when it is to be shown as HTML.
    std::optional<QString> html;
    bool operator==(const PlanContentViewData &) const = default;
};

PlanContentViewData parsePlanContent(const QString &content);

// A plan's HTML description, laid out once for the width it gets and painted in the card. It
// loads nothing: images and other resources of the fragment stay empty, and a link goes to the
// system's browser only when it is a web or mail link.
class PlanHtmlView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanHtmlView)

public:
    PlanHtmlView(vantrel::panel::ExternalUrlOpener &opener, QWidget *parent = nullptr);

    void setHtml(const QString &html);
    QTextDocument &document() { return m_document; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Document final : public QTextDocument {
    public:
        using QTextDocument::QTextDocument;

    protected:
        QVariant loadResource(int type, const QUrl &name) override;
    };

    void restyle();

    vantrel::panel::ExternalUrlOpener &m_opener;
    QString m_pressedAnchor;
    Document m_document;
    kit::ThemeListener *m_listener = nullptr;
    // Layouts ask the height at a few widths again and again; each answer
    // costs a layout of the whole document.
    mutable QHash<int, int> m_heights;
};

// One plan of the shop: name and stock, the lead price, the three limits, the features or the
// HTML description and the buy button.
class PlanCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanCard)

public:
    PlanCard(vantrel::panel::ExternalUrlOpener &opener, const vantrel::panel::Plan &plan,
        std::function<void()> onBuy, QWidget *parent = nullptr);

    // Parses the content again only when its text changed.
    void setPlan(const vantrel::panel::Plan &plan);
    const vantrel::panel::Plan &plan() const { return m_plan; }
    const PlanContentViewData &content() const { return m_content; }
    kit::Button *buyButton() const { return m_buy; }
    bool isSoldOut() const { return m_plan.capacityLimit == 0; }
    // The texts the card shows, top to bottom, for tests and accessibility.
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    vantrel::panel::ExternalUrlOpener &m_opener;
    vantrel::panel::Plan m_plan;
    PlanContentViewData m_content;
    std::function<void()> m_onBuy;
    QWidget *m_body = nullptr;
    kit::Button *m_buy = nullptr;
    kit::ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::panel

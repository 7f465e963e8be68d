#pragma once

#include "panel/records/PanelRecords.h"
#include "ui/kit/TextStyle.h"

#include <QTextBrowser>

#include <QCoroTask>

#include <optional>

namespace vantrel::panel {
class ExternalUrlOpener;
}

namespace vantrel::ui::kit {
class ThemeListener;
struct Theme;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

struct PanelScreenContext;

// The HTML a notice's text is shown as: its Markdown rendered, and each block quote redrawn as a
// one-cell table with a 4 px primary bar on the left, since the rich-text engine ignores
// "border-left". The colours come from the theme.
QString noticeHtml(const QString &content, const kit::Theme &theme);

// One notice's text, read-only, as tall as its content. Nothing is fetched from outside: images
// and other resources stay empty. A link opens in the system's browser (https added to one
// without a scheme); in-page anchors and links of other kinds open nothing.
class NoticeHtmlContent final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeHtmlContent)

public:
    static constexpr int kHintWidth = 320;

    NoticeHtmlContent(vantrel::panel::ExternalUrlOpener &opener, const QString &content,
        std::optional<kit::TextRole> textStyle = std::nullopt, QWidget *parent = nullptr);

    QString content() const { return m_content; }
    // Whether the last link was handed to the system.
    bool lastLinkOpened() const { return m_lastOpened; }
    // Follows a link as a click on it does.
    bool openLink(const QString &href);

    QVariant loadResource(int type, const QUrl &name) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    vantrel::panel::ExternalUrlOpener &m_opener;
    QString m_content;
    kit::TextRole m_role;
    bool m_lastOpened = false;
    kit::ThemeListener *m_listener = nullptr;
};

// The widest the notice pop-up may be on a screen this wide beside a sidebar this wide: the
// sidebar counts from 900 up; the rest less 48, at least 280 and at most 760 (wide) or 560.
double noticePopupMaxWidth(double screenWidth, double sideWidth);

// Shows one notice in full in a dialog centred over the content beside the sidebar; completes
// when it has closed, by its button or by dismissal.
QCoro::Task<void> showPanelNoticePopupDialog(
    const PanelScreenContext &context, QWidget *caller, vantrel::panel::UserNotice notice);

} // namespace vantrel::ui::panel

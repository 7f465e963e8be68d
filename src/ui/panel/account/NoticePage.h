#pragma once

#include "panel/records/PanelRecords.h"
#include "state/Listeners.h"
#include "ui/panel/common/PanelScreenContext.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vantrel::ui::kit {
class CommonCard;
class CommonScaffold;
} // namespace vantrel::ui::kit

namespace vantrel::ui::panel {

class PanelIcon;
using AccountIcon = PanelIcon;
class PanelLabel;
class PanelRefreshHelper;

// The one line a notice is announced with: its trimmed title, else its text without tags and
// Markdown marks; past 80 characters cut to 80 and followed by "...".
QString noticeHeadline(const vantrel::panel::UserNotice &notice);

// The dashboard's one-line card of the latest notice, shown only with the notice switch on, while
// signed in, once notices have loaded; a press hands the notice to the opener.
class NoticeMarqueeBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeMarqueeBanner)

public:
    using Opener = std::function<void(const vantrel::panel::UserNotice &notice)>;

    NoticeMarqueeBanner(PanelScreenContext context, Opener onOpenNotice, QWidget *parent = nullptr);

    // The notice shown, or none while hidden.
    std::optional<vantrel::panel::UserNotice> shownNotice() const { return m_notice; }
    QString headline() const;
    kit::CommonCard *card() const { return m_card; }

private:
    void refresh();

    PanelScreenContext m_context;
    Opener m_onOpen;
    std::optional<vantrel::panel::UserNotice> m_notice;
    kit::CommonCard *m_card;
    PanelLabel *m_text;
    QList<state::Subscription> m_subscriptions;
};

// One notice of the notice centre: a tinted header band, its picture when it has one, and its
// text that opens and closes with a press.
class NoticeCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeCard)

public:
    static constexpr int kMotionMs = 200;

    NoticeCard(PanelScreenContext context, vantrel::panel::UserNotice notice, QWidget *parent = nullptr);

    const vantrel::panel::UserNotice &notice() const { return m_notice; }
    bool expanded() const { return m_expanded; }
    void toggle();
    kit::CommonCard *card() const { return m_card; }
    QWidget *picture() const { return m_picture; }

private:
    void showSection(bool animate);

    PanelScreenContext m_context;
    vantrel::panel::UserNotice m_notice;
    bool m_expanded = false;
    kit::CommonCard *m_card;
    AccountIcon *m_arrow;
    QWidget *m_picture = nullptr;
    QWidget *m_section;
    QWidget *m_collapsed;
    QPointer<QWidget> m_details;
    QVariantAnimation *m_height;
    QVariantAnimation *m_turn;
};

// The notice centre: every notice as a card, loaded through the refresh helper.
class NoticePage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticePage)

public:
    explicit NoticePage(PanelScreenContext context, QWidget *parent = nullptr);

    QCoro::Task<void> fetchNotices(bool forceBlocking = false);
    QList<NoticeCard *> cards() const;
    bool hasList() const { return m_notices.has_value(); }
    PanelRefreshHelper *refresher() const { return m_refresh; }

private:
    void render();

    PanelScreenContext m_context;
    std::optional<QList<vantrel::panel::UserNotice>> m_notices;
    PanelRefreshHelper *m_refresh;
    kit::CommonScaffold *m_scaffold;
    QWidget *m_host;
    QVBoxLayout *m_hostLayout;
    QPointer<QWidget> m_body;
};

} // namespace vantrel::ui::panel

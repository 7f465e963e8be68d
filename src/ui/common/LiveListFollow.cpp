/*
 * Keeps the rows a user is reading in place while a live list grows. The model's two insertion
 * signals bracket the work: before, the top row in view and its offset are noted; after, the
 * scroll bar moves by the distance that row shifted. While following, nothing is noted and the end
 * box does the scrolling. A button press only calls the owner, and the switch flips when the owner
 * calls update.
 */
#include "ui/common/LiveListFollow.h"

#include "ui/kit/controls/Fab.h"
#include "ui/kit/navigation/SwitcherBox.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QScrollBar>

namespace vantrel::ui::common {

LiveListFollow::LiveListFollow(
    QAbstractItemView *view, std::function<void()> onCancel, std::function<void()> onToggle)
    : QObject(view)
    , m_view(view)
    , m_end(new EndBox(view, std::move(onCancel), true))
    , m_box(new kit::FadeRotationScaleBox(Qt::AlignCenter))
    , m_onToggle(std::move(onToggle))
{
    m_box->setObjectName(QStringLiteral("followButton"));
    // The signals come from the model set at this moment, so the view needs its model before this
    // object is built.
    QAbstractItemModel *model = view->model();
    Q_ASSERT(model != nullptr);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this](const QModelIndex &, int first, int) { beforeInsert(first); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { afterInsert(); });
    m_end->step(true, false);
    showButton();
}

void LiveListFollow::update(bool following, bool rowsChanged)
{
    m_following = following;
    m_end->step(following, rowsChanged);
    showButton();
}

void LiveListFollow::showButton()
{
    if (m_buttonBuilt && m_shownFollowing == m_following) {
        return;
    }
    m_buttonBuilt = true;
    m_shownFollowing = m_following;
    const QString icon = m_following ? QStringLiteral("block") : QStringLiteral("vertical_align_top");
    auto *fab = new kit::Fab(icon, icon);
    fab->setObjectName(QStringLiteral("followFab"));
    connect(fab, &QAbstractButton::clicked, this, [this] {
        if (m_onToggle) {
            m_onToggle();
        }
    });
    // Keyed by the switch, so a change of icon turns and fades over.
    m_box->setChild(fab, m_following ? QStringLiteral("following") : QStringLiteral("still"));
}

void LiveListFollow::beforeInsert(int first)
{
    m_anchor = QPersistentModelIndex();
    if (m_following || m_view == nullptr) {
        return;
    }
    const QModelIndex top = m_view->indexAt(QPoint(1, 1));
    // Rows inserted at the top row itself push it down too: with row 5 on top, first = 5 sets an
    // anchor and first = 6 does not.
    if (!top.isValid() || first > top.row()) {
        return;
    }
    m_anchor = top;
    m_anchorTop = m_view->visualRect(top).top();
}

void LiveListFollow::afterInsert()
{
    if (!m_anchor.isValid() || m_view == nullptr) {
        return;
    }
    // The rows above grew: lay out now and move the view by as much, so what the user reads
    // stays put.
    m_view->doItemsLayout();
    // With pixel scrolling, an anchor pushed from -4 to 56 by three rows of 20 adds 60 to the bar.
    const int moved = m_view->visualRect(m_anchor).top() - m_anchorTop;
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + moved);
    m_anchor = QPersistentModelIndex();
}

} // namespace vantrel::ui::common

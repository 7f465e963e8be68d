/*
 * Shows one profile as a card: name, usage and age on the left, and on the right either a spinner
 * or a popup menu. The item keeps its own copy of the profile, which setProfile() replaces, and
 * refresh() brings the widgets in line with that copy, so there is one path for first display and
 * later changes. The menu entries lead to the action methods, several of which are coroutines.
 * Those copy what they need out of the item before their first suspension, because the widget can
 * be destroyed while they wait. Reading, writing and YAML encoding go to a worker through the free
 * functions at the top.
 */
#include "ui/profiles/ProfileItem.h"

#include "async/RunOnWorker.h"
#include "async/UncaughtError.h"
#include "i18n/AgeText.h"
#include "i18n/Localization.h"
#include "i18n/LocalizedText.h"
#include "runtime/builder/YamlWriter.h"
#include "ui/editor/EditorPage.h"
#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/lists/SubscriptionInfoView.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/navigation/SwitcherBox.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"
#include "ui/kit/overlay/CommonPopup.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/Sheets.h"
#include "ui/profiles/EditProfileView.h"
#include "ui/profiles/OverwriteView.h"
#include "ui/profiles/ProfileSync.h"
#include "util/Extensions.h"
#include "util/MicroDateTime.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace vantrel::ui::profiles {

namespace {

// The trailing slot is a 40 pixel square in both states; the inset of 8 on each side leaves the
// spinner 40 - 2 * 8 = 24.
constexpr int kTrailingSize = 40;
constexpr int kSpinnerInset = 8;
constexpr int kTextGap = 8;

// Runs on a worker, so it takes its path by value and touches no widget. A file that cannot be
// opened ends in an exception, which comes out at the co_await in exportFile().
QByteArray readProfileFileForExport(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    return file.readAll();
}

void writeExportedFile(QString path, QByteArray bytes)
{
    QSaveFile file(path);
    // The order matters: QSaveFile writes to a temporary file, and only commit() puts it in place
    // of the target. If 60 of 100 bytes were written, the size test fails, commit() is not reached
    // and a file already at that path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

QString encodePreviewYaml(model::Json map)
{
    return QString::fromStdString(runtime::encodeYaml(map));
}

} // namespace

ProfileText::ProfileText(int role, int colour, double opacity, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_colour(colour)
    , m_opacity(opacity)
    , m_listener(new kit::ThemeListener(this, [this] {
        // The line height comes from the theme, so a theme change can alter the size hint as well
        // as the colours; a repaint alone would keep the old height.
        updateGeometry();
        update();
    }))
{
    // The width is whatever the layout gives, whatever the text asks for, so a long name cannot
    // widen the card. The height stays at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Presses on the text go through to the card below, which handles selection.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProfileText::setText(const QString &text)
{
    // refresh() sets the texts again on each change, so an equal text ends here without a repaint.
    // A new text needs no updateGeometry(), since the size hint does not depend on it.
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    update();
}

QSize ProfileText::sizeHint() const
{
    const kit::Theme &theme = m_listener->theme();
    const auto &style = theme.text[static_cast<kit::TextRole>(m_role)];
    // Rounded up so that a fractional line height is not cut: 19.2 gives 20.
    return QSize(80, static_cast<int>(std::ceil(style.lineHeight)));
}

QSize ProfileText::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ProfileText::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = theme.color(static_cast<colour::Role>(m_colour));
    // Scales the alpha the theme colour already has instead of replacing it: 0.5 at an opacity of
    // 0.8 gives 0.4.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * m_opacity));
    kit::paintTextLine(
        painter, QRectF(rect()), theme.text[static_cast<kit::TextRole>(m_role)], m_text, colour);
}

ProfileItem::ProfileItem(ProfilesContext context, model::Profile profile, std::optional<QString> groupValue,
    std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_profile(std::move(profile))
    , m_groupValue(std::move(groupValue))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("profile-") + m_profile.id);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_name = new ProfileText(
        static_cast<int>(kit::TextRole::titleMedium), static_cast<int>(colour::Role::onSurface), 1.0);
    m_usage = new kit::SubscriptionInfoView;
    m_age = new ProfileText(
        static_cast<int>(kit::TextRole::labelMedium), static_cast<int>(colour::Role::onSurfaceVariant), 0.8);
    column->addWidget(m_name);
    column->addSpacing(kTextGap);
    column->addWidget(m_usage);
    column->addWidget(m_age);
    // The text column takes all the width left over. In a row of 300 that is 300 - 24 for the side
    // margins - 8 spacing - 40 for the trailing slot = 228.
    row->addLayout(column, 1);
    m_trailing = new kit::FadeThroughBox(Qt::AlignCenter);
    m_trailing->setFixedSize(kTrailingSize, kTrailingSize);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);

    m_card = new kit::CommonCard(model::CommonCardType::plain, content);
    // A press only reports the id. The highlight follows m_groupValue, which changes when the
    // owner hands a new value to setProfile().
    m_card->setOnPressed([this] {
        if (m_onChanged) {
            m_onChanged(m_profile.id);
        }
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    // The age is worded in the current language.
    connect(
        &i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { updateAge(); });
    refresh();
}

void ProfileItem::setProfile(const model::Profile &profile, const std::optional<QString> &groupValue)
{
    if (profile == m_profile && groupValue == m_groupValue) {
        return;
    }
    m_profile = profile;
    m_groupValue = groupValue;
    refresh();
}

// Safe to call repeatedly: texts, usage and selection are set each time, but the trailing widget
// is replaced only when the updating state flips.
void ProfileItem::refresh()
{
    // An empty group value equals no id, so the card is then unselected.
    m_card->setSelected(m_groupValue == m_profile.id);
    m_name->setText(shownName(m_profile));
    const bool isUrl = m_profile.type() == model::ProfileType::url;
    m_usage->setSubscriptionInfo(isUrl ? m_profile.subscriptionInfo : std::nullopt);
    m_usage->setVisible(isUrl && m_profile.subscriptionInfo.has_value());
    updateAge();

    // m_built lets the first call through, when m_shownUpdating does not yet describe a real
    // widget. After that, an unrelated change such as a new name leaves the present menu or
    // spinner in place.
    if (m_built && m_shownUpdating == m_profile.isUpdating) {
        return;
    }
    m_built = true;
    m_shownUpdating = m_profile.isUpdating;
    if (m_profile.isUpdating) {
        m_menu = nullptr;
        auto *box = new QWidget;
        auto *inset = new QVBoxLayout(box);
        inset->setContentsMargins(kSpinnerInset, kSpinnerInset, kSpinnerInset, kSpinnerInset);
        auto *spinner = new kit::CircularProgress;
        spinner->setValue(std::nullopt);
        inset->addWidget(spinner);
        box->setFixedSize(kTrailingSize, kTrailingSize);
        m_trailing->setChild(box, QStringLiteral("updating"));
        return;
    }
    QPointer<ProfileItem> self(this);
    m_menu = new kit::CommonPopupBox(
        [](kit::CommonPopupBox::Open open) -> QWidget * {
            auto *button = new kit::IconButton(
                kit::IconButtonKind::standard, QStringLiteral("more_vert"), i18n::appLocalizations().more());
            // Bound rather than set once, because a language change does not rebuild the button.
            i18n::bindText(
                button, [](const i18n::AppLocalizations &l) { return l.more(); },
                [button](const QString &name) { button->setAccessibleName(name); });
            QObject::connect(button, &QAbstractButton::clicked, button, [open] { open({}); });
            return button;
        },
        [self]() -> QWidget * {
            // The entries are made from the profile held at the time of this call, not from the
            // one present when the box was built. If the item is gone, the menu is empty.
            return new kit::CommonPopupMenu(
                self.isNull() ? QList<kit::PopupMenuItemData>() : self->menuItems());
        });
    m_trailing->setChild(m_menu, QStringLiteral("menu"));
}

// Without an update date the text is empty, but the line keeps its height, so the card does not
// change size once a date arrives.
void ProfileItem::updateAge()
{
    QString text;
    if (m_profile.lastUpdateDate) {
        const auto now = util::MicroDateTime::fromLocal(m_context.clock.currentDateTime().toLocalTime());
        text = i18n::ageText(
            i18n::appLocalizations(), util::lastUpdateTimeDesc(*m_profile.lastUpdateDate, now));
    }
    m_age->setText(text);
}

// A URL profile gets five entries with three under "more"; another type gets four and two, lacking
// sync and copy link.
QList<kit::PopupMenuItemData> ProfileItem::menuItems()
{
    const auto &l = i18n::appLocalizations();
    const bool isUrl = m_profile.type() == model::ProfileType::url;
    QPointer<ProfileItem> self(this);
    // Both wrappers check the item at the moment of the click, as it may have been deleted while
    // the menu was open. The second is for coroutines and detaches them, since a menu callback
    // cannot await.
    auto run = [self](void (ProfileItem::*action)()) {
        return [self, action] {
            if (!self.isNull()) {
                (self.data()->*action)();
            }
        };
    };
    auto runTask = [self](QCoro::Task<void> (ProfileItem::*action)()) {
        return [self, action] {
            if (!self.isNull()) {
                async::detach((self.data()->*action)());
            }
        };
    };
    QList<kit::PopupMenuItemData> items;
    items.append(kit::PopupMenuItemData(l.edit(), run(&ProfileItem::edit), QStringLiteral("edit")));
    items.append(
        kit::PopupMenuItemData(l.preview(), runTask(&ProfileItem::preview), QStringLiteral("visibility")));
    if (isUrl) {
        items.append(kit::PopupMenuItemData(l.sync(), runTask(&ProfileItem::sync), QStringLiteral("sync")));
    }
    QList<kit::PopupMenuItemData> more;
    more.append(
        kit::PopupMenuItemData(l.override(), run(&ProfileItem::openOverride), QStringLiteral("rebase_edit")));
    if (isUrl) {
        more.append(kit::PopupMenuItemData(
            l.copyLink(), run(&ProfileItem::copyLink), QStringLiteral("content_copy")));
    }
    more.append(kit::PopupMenuItemData(
        l.exportFile(), runTask(&ProfileItem::exportFile), QStringLiteral("file_copy")));
    items.append(kit::PopupMenuItemData(l.more(), {}, QStringLiteral("more_horiz"), false, more));
    items.append(kit::PopupMenuItemData(
        l.delete_(), runTask(&ProfileItem::deleteProfile), QStringLiteral("delete"), true));
    return items;
}

void ProfileItem::edit()
{
    // The builder holds copies, so the sheet edits the profile as it was at the click and does not
    // depend on this item.
    ProfilesContext context = m_context;
    const model::Profile profile = m_profile;
    auto builder = [context, profile](kit::SheetType type) -> QWidget * {
        auto *frame = new kit::AdaptiveSheetScaffold(type, new EditProfileView(context, profile), QString());
        i18n::bindText(frame->titleLabel(),
            [](const i18n::AppLocalizations &l) -> QString { return l.edit() + l.profile(); });
        return frame;
    };
    async::detach(kit::showExtend(this, builder));
}

QCoro::Task<void> ProfileItem::preview()
{
    QPointer<ProfileItem> self(this);
    // The state reference and the title are taken now because m_context and m_profile must not be
    // read after a suspension unless self has been checked.
    app::GlobalState &state = m_context.globalState;
    const QString title = shownName(m_profile);
    auto building = state.getConfigMap(m_profile.id);
    model::Json map = co_await std::move(building);
    auto encoding = async::runOnWorker(encodePreviewYaml, std::move(map));
    const QString yaml = co_await std::move(encoding);
    // The page is pushed from this widget, so without it the finished text is dropped.
    if (self.isNull()) {
        co_return;
    }
    editor::EditorPageProps props;
    props.label = title;
    props.content = yaml;
    props.languages = {model::Language::yaml};
    props.titleEditable = false;
    props.allowImport = false;
    // The find bar takes the narrow layout in a narrow window, as in the profile's own editor.
    props.isMobileView = &state.root().runTimeStates().isMobileViewProvider();
    auto *page = new editor::EditorPage(std::move(props));
    page->setObjectName(QStringLiteral("profilePreview"));
    auto pushed = kit::BaseNavigator::pushPage(self, page);
    co_await std::move(pushed);
}

QCoro::Task<void> ProfileItem::sync()
{
    // Repeats the menu's condition, since the method can be reached without a freshly built menu.
    // The spinner is not started here; it appears when setProfile() brings a profile with
    // isUpdating set.
    if (m_profile.type() != model::ProfileType::url) {
        co_return;
    }
    app::AppController &controller = m_context.controller;
    const model::Profile profile = m_profile;
    auto running
        = controller.safeRunVoid([&controller, profile]() { return syncProfile(controller, profile); },
            i18n::appLocalizations().tip(), false, false);
    co_await std::move(running);
}

void ProfileItem::openOverride()
{
    // Only the id is passed on: the page reads the stored override itself, not this item's copy.
    async::detach(kit::BaseNavigator::pushPage(this, new OverwriteView(m_context, m_profile.id)));
}

void ProfileItem::copyLink()
{
    QGuiApplication::clipboard()->setText(m_profile.url);
    kit::showNotifier(this, i18n::appLocalizations().copySuccess());
}

QCoro::Task<void> ProfileItem::exportFile()
{
    QPointer<ProfileItem> self(this);
    app::AppController &controller = m_context.controller;
    platform::ProfileFiles *files = &m_context.globalState.profileFiles();
    const auto choose = m_context.chooseSavePath;
    const model::Profile profile = m_profile;
    auto running = controller.safeRun(
        [files, choose, profile]() -> QCoro::Task<bool> {
            // Made when missing, so that a profile without a file still exports.
            auto reading = async::runOnWorker(readProfileFileForExport, files->getFile(profile));
            QByteArray bytes = co_await std::move(reading);
            if (!choose) {
                co_return false;
            }
            auto choosing = choose(exportFileName(profile));
            const std::optional<QString> path = co_await std::move(choosing);
            // A cancelled choice gives false, as does a missing chooser, so neither leads to the
            // success notice.
            if (!path) {
                co_return false;
            }
            auto writing = async::runOnWorker(writeExportedFile, *path, std::move(bytes));
            co_await std::move(writing);
            co_return true;
        },
        i18n::appLocalizations().tip(), true);
    const std::optional<bool> saved = co_await std::move(running);
    if (saved.value_or(false) && !self.isNull()) {
        kit::showNotifier(self, i18n::appLocalizations().exportSuccess());
    }
}

QCoro::Task<void> ProfileItem::deleteProfile()
{
    QPointer<ProfileItem> self(this);
    app::AppController &controller = m_context.controller;
    // Copied before the question is shown. Nothing of the item is used after the answer, so a
    // confirmed deletion goes ahead even if the card has gone by then.
    const QString id = m_profile.id;
    const auto &l = i18n::appLocalizations();
    kit::MessageOptions options;
    options.title = l.tip();
    options.message = l.deleteTip(l.profile());
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the dialog without an answer counts as no.
    if (!answer.value_or(false)) {
        co_return;
    }
    auto deleting = controller.deleteProfile(id);
    co_await std::move(deleting);
}

} // namespace vantrel::ui::profiles

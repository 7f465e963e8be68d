#include "ui/proxies/ProvidersView.h"

#include "async/UncaughtError.h"
#include "corelink/CoreController.h"
#include "i18n/AgeText.h"
#include "i18n/AppLocalizations.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/Sections.h"
#include "ui/kit/lists/SubscriptionInfoView.h"
#include "ui/kit/overlay/AdaptiveSheetScaffold.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel::ui::proxies {

namespace {

const QString kHttp = QStringLiteral("HTTP");

util::MicroDateTime nowOf(app::AppController &controller)
{
    return util::MicroDateTime::fromLocal(controller.globalState().clock().currentDateTime().toLocalTime());
}

} // namespace

QString ProviderItem::providerDesc(const model::ExternalProvider &provider, const util::MicroDateTime &now)
{
    if (provider.updateAt.toLocalQDateTime().toMSecsSinceEpoch() <= 0) {
        return {};
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    QString desc = i18n::ageText(texts, util::lastUpdateTimeDesc(provider.updateAt, now));
    if (provider.count != 0) {
        desc += QStringLiteral("  ·  ") + QString::number(provider.count) + texts.entries();
    }
    return desc;
}

ProviderItem::ProviderItem(
    const model::ExternalProvider &provider, const util::MicroDateTime &now, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
{
    setObjectName(QStringLiteral("provider-") + provider.name);
    auto *listener = new kit::ThemeListener(this, [] {});
    const kit::Theme &theme = listener->theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(0);
    // Names come from the configuration: plain text only.
    auto *title = new QLabel(provider.name);
    title->setTextFormat(Qt::PlainText);
    title->setFont(theme.text[kit::TextRole::titleMedium].font());
    column->addWidget(title);
    column->addSpacing(4);
    const QString desc = providerDesc(provider, now);
    if (!desc.isEmpty()) {
        auto *line = new QLabel(desc);
        line->setObjectName(QStringLiteral("providerDesc"));
        line->setTextFormat(Qt::PlainText);
        line->setFont(theme.text.bodyMedium().font());
        column->addWidget(line);
    }
    column->addSpacing(4);
    if (provider.subscriptionInfo) {
        column->addWidget(new kit::SubscriptionInfoView(provider.subscriptionInfo));
    }
    column->addSpacing(8);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(12);
    auto *upload = new kit::CommonChip(i18n::appLocalizations().upload(), model::ChipType::action);
    upload->setObjectName(QStringLiteral("uploadChip"));
    upload->setAvatar(QStringLiteral("upload"));
    connect(upload, &QAbstractButton::clicked, this, &ProviderItem::uploadPressed);
    chips->addWidget(upload);
    if (provider.vehicleType == kHttp) {
        if (provider.isUpdating) {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("updatingRing"));
            box->setFixedSize(30, 30);
            auto *ring = new kit::CircularProgress(box);
            ring->setGeometry(2, 2, 26, 26);
            chips->addWidget(box);
        } else {
            auto *sync = new kit::CommonChip(i18n::appLocalizations().sync(), model::ChipType::action);
            sync->setObjectName(QStringLiteral("syncChip"));
            sync->setAvatar(QStringLiteral("sync"));
            connect(sync, &QAbstractButton::clicked, this, &ProviderItem::syncPressed);
            chips->addWidget(sync);
        }
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(4);
}

ProvidersView::ProvidersView(
    app::AppController &controller, kit::SheetType type, ProviderFilePicker pickFile, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_pickFile(std::move(pickFile))
{
    setObjectName(QStringLiteral("providersView"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *sync = new kit::IconButton(kit::IconButtonKind::standard, QStringLiteral("sync"), texts.sync());
    sync->setObjectName(QStringLiteral("syncAllButton"));
    m_syncAll = sync;
    connect(sync, &QAbstractButton::clicked, this, [this] { async::detach(updateProviders()); });
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 16);
    m_rows->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *frame = new kit::AdaptiveSheetScaffold(type, scroll, QString(), {sync});
    i18n::bindText(
        frame->titleLabel(), [](const i18n::AppLocalizations &shown) { return shown.providers(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    controller.root().runTimeStates().providersProvider().listen(this,
        state::Listener<QList<model::ExternalProvider>>(
            [this](const QList<model::ExternalProvider> *, const QList<model::ExternalProvider> &now) {
                rebuild(now);
            }),
        state::Delivery::Immediate);
}

QList<ProviderItem *> ProvidersView::items() const
{
    return findChildren<ProviderItem *>();
}

void ProvidersView::rebuild(const QList<model::ExternalProvider> &providers)
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const util::MicroDateTime now = nowOf(m_controller);
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const auto section = [&](const QString &type, const QString &title, bool first) {
        QList<QWidget *> rows;
        for (const model::ExternalProvider &provider : providers) {
            if (provider.type != type) {
                continue;
            }
            auto *item = new ProviderItem(provider, now);
            const QString name = provider.name;
            connect(item, &ProviderItem::syncPressed, this,
                [this, name] { async::detach(handleUpdateProvider(name)); });
            connect(item, &ProviderItem::uploadPressed, this,
                [this, name] { async::detach(handleSideLoadProvider(name)); });
            rows << item;
        }
        for (QWidget *widget : kit::generateSection(rows, title, first)) {
            m_rows->addWidget(widget);
        }
        return !rows.isEmpty();
    };
    const bool proxies = section(QStringLiteral("Proxy"), texts.proxyProviders(), true);
    section(QStringLiteral("Rule"), texts.ruleProviders(), !proxies);
    m_rows->addStretch(1);
}

std::optional<model::ExternalProvider> ProvidersView::providerNamed(const QString &name) const
{
    for (const model::ExternalProvider &provider :
        m_controller.root().runTimeStates().providersProvider().ref()) {
        if (provider.name == name) {
            return provider;
        }
    }
    return std::nullopt;
}

QCoro::Task<void> ProvidersView::updateProviders()
{
    app::AppController &controller = m_controller;
    // Only the core that runs the current profile knows its providers.
    const std::uint64_t epoch = controller.providersEpoch();
    if (epoch == 0) {
        controller.globalState().showNotifier(QStringLiteral("providersSyncNoCore"));
        co_return;
    }
    const QList<model::ExternalProvider> providers
        = controller.root().runTimeStates().providersProvider().ref();
    // Lines in the order the failures arrive, whatever order the providers are in.
    auto lines = std::make_shared<QStringList>();
    std::vector<QCoro::Task<void>> updates;
    for (const model::ExternalProvider &provider : providers) {
        updates.push_back(
            [](app::AppController &owner, model::ExternalProvider item, std::shared_ptr<QStringList> failures,
                std::uint64_t epoch) -> QCoro::Task<void> {
                model::ExternalProvider marked = item;
                marked.isUpdating = true;
                owner.setProvider(marked);
                auto &core = owner.globalState().coreController();
                QString error;
                try {
                    auto updating = core.updateExternalProvider(item.name);
                    error = co_await updating;
                } catch (...) {
                    error = app::errorText(std::current_exception());
                }
                if (!error.isEmpty()) {
                    failures->append(item.name + QStringLiteral(": ")
                        + i18n::Localization::instance().failureText(error) + QStringLiteral(" \n"));
                }
                auto asking = core.getExternalProvider(item.name);
                std::optional<model::ExternalProvider> fresh;
                try {
                    fresh = co_await asking;
                } catch (...) {
                    fresh = std::nullopt;
                }
                if (owner.providersEpoch() != epoch) {
                    // The core moved on meanwhile: what it said is not about the providers shown now.
                    co_return;
                }
                // A provider the core no longer knows loses its updating mark all the same.
                marked.isUpdating = false;
                owner.setProvider(fresh.value_or(marked));
            }(controller, provider, lines, epoch));
    }
    for (QCoro::Task<void> &update : updates) {
        co_await update;
    }
    controller.updateGroupsDebounce();
    if (!lines->isEmpty()) {
        controller.globalState().showMessage(
            i18n::appLocalizations().tip(), lines->join(QString()).trimmed());
    }
}

QCoro::Task<void> ProvidersView::handleUpdateProvider(QString name)
{
    const std::optional<model::ExternalProvider> provider = providerNamed(name);
    if (!provider || provider->vehicleType != kHttp) {
        co_return;
    }
    app::AppController &controller = m_controller;
    auto running = controller.safeRunVoid(
        [&controller, provider]() -> QCoro::Task<void> {
            model::ExternalProvider marked = *provider;
            marked.isUpdating = true;
            controller.setProvider(marked);
            auto updating = controller.globalState().coreController().updateExternalProvider(provider->name);
            const QString error = co_await updating;
            if (!error.isEmpty()) {
                throw std::runtime_error(error.toStdString());
            }
        },
        name, false, false);
    co_await running;
    auto refreshing = [](app::AppController &owner, model::ExternalProvider stale) -> QCoro::Task<void> {
        auto asking = owner.globalState().coreController().getExternalProvider(stale.name);
        std::optional<model::ExternalProvider> fresh;
        try {
            fresh = co_await asking;
        } catch (...) {
            fresh = std::nullopt;
        }
        // Without a fresh record the ring still has to end.
        stale.isUpdating = false;
        owner.setProvider(fresh.value_or(stale));
    }(controller, *provider);
    co_await refreshing;
    controller.updateGroupsDebounce();
}

QCoro::Task<void> ProvidersView::handleSideLoadProvider(QString name)
{
    app::AppController &controller = m_controller;
    const ProviderFilePicker pick = m_pickFile;
    auto running = controller.safeRunVoid([&controller, pick, name]() -> QCoro::Task<void> {
        if (!pick) {
            co_return;
        }
        auto picking = pick();
        const std::optional<app::ImportPickers::PickedFile> file = co_await picking;
        if (!file || file->bytes.isEmpty()) {
            co_return;
        }
        std::optional<QString> path;
        for (const model::ExternalProvider &provider :
            controller.root().runTimeStates().providersProvider().ref()) {
            if (provider.name == name) {
                path = provider.path;
            }
        }
        if (!path || path->isEmpty()) {
            co_return;
        }
        auto &core = controller.globalState().coreController();
        auto loading = core.sideLoadProviderFile(name, *path, file->bytes);
        const QString error = co_await loading;
        if (!error.isEmpty()) {
            throw std::runtime_error(error.toStdString());
        }
        auto asking = core.getExternalProvider(name);
        const std::optional<model::ExternalProvider> fresh = co_await asking;
        if (fresh) {
            controller.setProvider(*fresh);
        }
    });
    co_await running;
    controller.updateGroupsDebounce();
}

} // namespace vantrel::ui::proxies

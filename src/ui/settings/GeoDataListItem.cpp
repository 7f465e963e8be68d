#include "ui/settings/GeoDataListItem.h"

#include "async/UncaughtError.h"
#include "i18n/AgeText.h"
#include "i18n/LocalizedText.h"
#include "model/FieldTable.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/lists/ListItemStyle.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/settings/UpdateGeoUrlFormDialog.h"
#include "util/Extensions.h"
#include "util/MicroDateTime.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

#include <exception>
#include <stdexcept>

namespace vantrel::ui::settings {

namespace {

constexpr double kPadH = 16;
constexpr double kPadV = 4;
constexpr double kGapAboveInfo = 6;
constexpr double kGapAboveUrl = 4;
constexpr double kGapAboveActions = 12;
constexpr double kGapBelowActions = 6;
constexpr int kActionGap = 12;
constexpr int kSpinnerBox = 30;
constexpr int kSpinnerInset = 2;
// The height of a one-line row, so a row without an address keeps its place.
constexpr double kMinHeight = 56;

model::GeoXUrl withGeoUrl(const model::GeoXUrl &urls, const QString &key, const QString &url)
{
    model::Json json = model::writeRecord(urls);
    json[key.toStdString()] = url.toStdString();
    return model::readRecord<model::GeoXUrl>(json);
}

std::optional<model::FileInfo> readGeoFileInfo(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        return std::nullopt;
    }
    model::FileInfo result;
    result.size = info.size();
    result.lastModified = util::MicroDateTime::fromLocal(info.lastModified().toLocalTime());
    return result;
}

} // namespace

QList<GeoItem> geoItems()
{
    return {
        {QStringLiteral("GEOIP"), QStringLiteral("geoip"), QStringLiteral("GEOIP.dat")},
        {QStringLiteral("GEOSITE"), QStringLiteral("geosite"), QStringLiteral("GEOSITE.dat")},
        {QStringLiteral("MMDB"), QStringLiteral("mmdb"), QStringLiteral("GEOIP.metadb")},
        {QStringLiteral("ASN"), QStringLiteral("asn"), QStringLiteral("ASN.mmdb")},
    };
}

QString geoUrlOf(const model::GeoXUrl &urls, const QString &key)
{
    const model::Json json = model::writeRecord(urls);
    const auto found = json.find(key.toStdString());
    if (found == json.end() || !found->is_string()) {
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

GeoDataListItem::GeoDataListItem(GeoItem item, app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_controller(controller)
    , m_edit(new kit::CommonChip(QString(), model::ChipType::action, this))
    , m_sync(new kit::CommonChip(QString(), model::ChipType::action, this))
    , m_spinner(new QWidget(this))
    , m_listener(new kit::ThemeListener(this, [this] {
        placeParts();
        update();
    }))
{
    setObjectName(QStringLiteral("geo-") + m_item.key);
    m_edit->setAvatar(QStringLiteral("edit"));
    m_sync->setAvatar(QStringLiteral("sync"));
    i18n::bindText(m_edit, [](const i18n::AppLocalizations &l) { return l.edit(); });
    i18n::bindText(m_sync, [](const i18n::AppLocalizations &l) { return l.sync(); });
    connect(m_edit, &kit::CommonChip::activated, this, [this] { async::detach(updateUrl()); });
    connect(m_sync, &kit::CommonChip::activated, this, [this] { async::detach(handleUpdateGeoDataItem()); });

    m_spinner->setFixedSize(kSpinnerBox, kSpinnerBox);
    auto *spinnerLayout = new QVBoxLayout(m_spinner);
    spinnerLayout->setContentsMargins(kSpinnerInset, kSpinnerInset, kSpinnerInset, kSpinnerInset);
    auto *progress = new kit::CircularProgress;
    progress->setValue(std::nullopt);
    spinnerLayout->addWidget(progress);
    m_spinner->hide();

    auto &patch = m_controller.root().configStates().patchClashConfigProvider();
    const QString key = m_item.key;
    patch.select(
        this, [key](const model::ClashConfig &config) { return geoUrlOf(config.geoXUrl, key); },
        state::Listener<QString>([this](const QString *, const QString &url) { followUrl(url); }));
    followUrl(geoUrlOf(patch.value().geoXUrl, key));
    // The age is told again whenever the language changes.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] { refresh(); });
}

void GeoDataListItem::followUrl(const QString &url)
{
    m_url = url;
    refresh();
}

void GeoDataListItem::refresh()
{
    m_info.clear();
    if (!m_url.isEmpty()) {
        const QString path
            = QDir(m_controller.globalState().services().paths().homeDirPath()).filePath(m_item.fileName);
        if (const auto info = readGeoFileInfo(path)) {
            const auto texts = i18n::appLocalizations();
            const auto now = util::MicroDateTime::fromLocal(
                m_controller.globalState().clock().currentDateTime().toLocalTime());
            m_info = info->desc(now, [&texts](const util::Age &age) { return i18n::ageText(texts, age); });
        }
    }
    const bool shown = !m_url.isEmpty();
    m_edit->setVisible(shown);
    m_sync->setVisible(shown && !m_updating);
    m_spinner->setVisible(shown && m_updating);
    placeParts();
    updateGeometry();
    update();
}

double GeoDataListItem::infoLineHeight() const
{
    return m_listener->theme().text.bodyMedium().lineHeight;
}

QSize GeoDataListItem::sizeHint() const
{
    const kit::Theme &theme = m_listener->theme();
    const kit::ListItemStyle style = kit::listItemStyle(theme);
    double total = kPadV * 2 + style.tile.titleText.lineHeight;
    if (!m_url.isEmpty()) {
        const double actions = std::max<double>(m_edit->sizeHint().height(), kSpinnerBox);
        total += kGapAboveInfo + infoLineHeight() + kGapAboveUrl + theme.text.bodyMedium().lineHeight
            + kGapAboveActions + actions + kGapBelowActions;
    }
    return {320, qCeil(std::max(total, kMinHeight))};
}

void GeoDataListItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeParts();
}

void GeoDataListItem::placeParts()
{
    if (m_url.isEmpty()) {
        return;
    }
    const kit::Theme &theme = m_listener->theme();
    const double titleHeight = kit::listItemStyle(theme).tile.titleText.lineHeight;
    const double content = sizeHint().height() - kPadV * 2;
    // The text block sits in the middle of the row.
    const double top = std::max(kPadV, (height() - content) / 2);
    const double actionsTop = top + titleHeight + kGapAboveInfo + infoLineHeight() + kGapAboveUrl
        + theme.text.bodyMedium().lineHeight + kGapAboveActions;
    const int rowHeight = std::max(m_edit->sizeHint().height(), kSpinnerBox);
    int x = qRound(kPadH);
    const QSize editSize = m_edit->sizeHint();
    m_edit->setGeometry(
        x, qRound(actionsTop + (rowHeight - editSize.height()) / 2.0), editSize.width(), editSize.height());
    x += editSize.width() + kActionGap;
    const QSize syncSize = m_sync->sizeHint();
    m_sync->setGeometry(
        x, qRound(actionsTop + (rowHeight - syncSize.height()) / 2.0), syncSize.width(), syncSize.height());
    m_spinner->move(x, qRound(actionsTop + (rowHeight - kSpinnerBox) / 2.0));
}

void GeoDataListItem::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = m_listener->theme();
    const kit::ListItemStyle style = kit::listItemStyle(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double textWidth = width() - kPadH * 2;
    const double titleHeight = style.tile.titleText.lineHeight;
    double y;
    if (m_url.isEmpty()) {
        y = (height() - titleHeight) / 2;
    } else {
        const double content = sizeHint().height() - kPadV * 2;
        y = std::max(kPadV, (height() - content) / 2);
    }
    kit::paintTextLine(painter, QRectF(kPadH, y, textWidth, titleHeight), style.tile.titleText, m_item.label,
        style.tile.title);
    if (m_url.isEmpty()) {
        return;
    }
    const kit::TextStyle body = theme.text.bodyMedium();
    y += titleHeight + kGapAboveInfo;
    // The line keeps its height while the information is unknown, so the row does not jump.
    if (!m_info.isEmpty()) {
        kit::paintTextLine(
            painter, QRectF(kPadH, y, textWidth, infoLineHeight()), body, m_info, style.tile.subtitle);
    }
    y += infoLineHeight() + kGapAboveUrl;
    const QColor subtitle = style.tile.subtitle;
    QColor light = subtitle;
    light.setAlpha(subtitle.alpha() * 204 / 255);
    kit::paintTextLine(
        painter, QRectF(kPadH, y, textWidth, body.lineHeight), body.withColor(light), m_url, light);
}

void GeoDataListItem::setUpdating(bool updating)
{
    m_updating = updating;
    const bool shown = !m_url.isEmpty();
    m_sync->setVisible(shown && !updating);
    m_spinner->setVisible(shown && updating);
}

QCoro::Task<void> GeoDataListItem::updateUrl()
{
    const QPointer<GeoDataListItem> self(this);
    const QString current = m_url;
    const GeoItem item = m_item;
    app::GlobalState &globalState = m_controller.globalState();
    auto &patch = m_controller.root().configStates().patchClashConfigProvider();
    const QString fallback = geoUrlOf(model::GeoXUrl {}, item.key);
    const std::optional<QString> defaultUrl
        = fallback.isEmpty() ? std::nullopt : std::optional<QString>(fallback);
    auto asking = kit::showCommonInputDialogAs<QString>(
        this, new UpdateGeoUrlFormDialog(item.label, current, defaultUrl));
    const std::optional<QString> result = co_await asking;
    if (!self || !result || *result == current) {
        co_return;
    }
    if (!util::isUrl(*result)) {
        globalState.showMessage(item.label, i18n::appLocalizations().invalidUrl());
        co_return;
    }
    try {
        patch.updateState([&item, &result](const model::ClashConfig &config) {
            model::ClashConfig next = config;
            next.geoXUrl = withGeoUrl(config.geoXUrl, item.key, *result);
            return std::optional<model::ClashConfig>(std::move(next));
        });
    } catch (...) {
        globalState.showMessage(item.label, app::errorText(std::current_exception()));
    }
}

QCoro::Task<void> GeoDataListItem::handleUpdateGeoDataItem()
{
    const QPointer<GeoDataListItem> self(this);
    const QString title = m_item.label;
    auto running = m_controller.safeRunVoid([this] { return updateGeoDateItem(); }, title, false, false);
    co_await running;
    if (self) {
        refresh();
    }
}

QCoro::Task<void> GeoDataListItem::updateGeoDateItem()
{
    const QPointer<GeoDataListItem> self(this);
    setUpdating(true);
    model::UpdateGeoDataParams params;
    params.geoType = m_item.label;
    params.geoName = m_item.fileName;
    corelink::CoreController &core = m_controller.globalState().coreController();
    std::exception_ptr failure;
    QString error;
    try {
        auto updating = core.updateGeoData(std::move(params));
        error = co_await updating;
    } catch (...) {
        failure = std::current_exception();
    }
    // The spinner gives way to the chip again whatever happened.
    if (self) {
        setUpdating(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!error.isEmpty()) {
        throw std::runtime_error(error.toStdString());
    }
}

} // namespace vantrel::ui::settings

#include "ui/profiles/AddProfileView.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/lists/ListItem.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/InputDialog.h"
#include "util/Extensions.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::ui::profiles {

namespace {

kit::ListItem *makeSourceRow(
    i18n::TextOf title, i18n::TextOf subtitle, const QString &icon, std::function<void()> onTap)
{
    kit::ListItemProps props;
    props.leadingIcon = icon;
    props.titleAlignment = kit::TileTitleAlignment::center;
    props.onTap = std::move(onTap);
    auto *row = new kit::ListItem(std::move(props));
    i18n::bindText(row, std::move(title), [row](const QString &text) { row->setTitle(text); });
    i18n::bindText(row, std::move(subtitle), [row](const QString &text) { row->setSubtitle(text); });
    return row;
}

} // namespace

std::optional<QString> validateProfileUrl(const QString &text)
{
    const auto &l = i18n::appLocalizations();
    if (text.isEmpty()) {
        return l.emptyTip(QString()).trimmed();
    }
    if (!util::isUrl(text)) {
        return l.urlTip(QString()).trimmed();
    }
    return std::nullopt;
}

AddProfileView::AddProfileView(ProfilesContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    app::AppController *controller = &m_context.controller;
    m_qrCode = makeSourceRow([](const i18n::AppLocalizations &l) { return l.qrcode(); },
        [](const i18n::AppLocalizations &l) { return l.qrcodeDesc(); }, QStringLiteral("qr_code"),
        [controller] { async::detach(controller->addProfileFormQrCode()); });
    m_file = makeSourceRow([](const i18n::AppLocalizations &l) { return l.file(); },
        [](const i18n::AppLocalizations &l) { return l.fileDesc(); }, QStringLiteral("upload_file"),
        [controller] { async::detach(controller->addProfileFormFile()); });
    m_url = makeSourceRow([](const i18n::AppLocalizations &l) { return l.url(); },
        [](const i18n::AppLocalizations &l) { return l.urlDesc(); }, QStringLiteral("cloud_download"),
        [this] { async::detach(addFromUrl()); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    layout->addWidget(m_qrCode);
    layout->addWidget(m_file);
    layout->addWidget(m_url);
    layout->addStretch(1);
}

QCoro::Task<void> AddProfileView::addFromUrl()
{
    app::AppController *controller = &m_context.controller;
    const auto &l = i18n::appLocalizations();
    kit::InputDialogProps props;
    props.title = l.importFromURL();
    props.labelText = l.url();
    props.validator = validateProfileUrl;
    props.autovalidateMode = kit::ValidationMode::onFocusLoss;
    auto asking = kit::showCommonInputDialogAs<QString>(this, new kit::InputDialog(std::move(props)));
    const std::optional<QString> url = co_await std::move(asking);
    if (url) {
        async::detach(controller->addProfileFormURL(*url));
    }
}

} // namespace vantrel::ui::profiles

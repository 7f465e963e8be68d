#include "ui/settings/PaletteDialog.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/Colors.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/painted/ColorSchemeBox.h"
#include "ui/kit/painted/Palette.h"

#include <QLabel>
#include <QVBoxLayout>

#include <any>

namespace vantrel::ui::settings {

namespace {

constexpr int kAbovePalette = 8;
constexpr int kBelowPalette = 24;

} // namespace

PaletteDialog::PaletteDialog(QColor start, QWidget *parent)
    : QWidget(parent)
    , m_colour(new kit::ColorHolder(start, this))
    , m_palette(new kit::Palette(*m_colour))
    , m_confirm(new kit::Button(kit::ButtonKind::text, QString()))
    , m_cancel(new kit::Button(kit::ButtonKind::text, QString()))
{
    setObjectName(QStringLiteral("paletteDialog"));
    m_palette->setFixedSize(kPaletteSide, kPaletteSide);
    m_confirm->setObjectName(QStringLiteral("paletteConfirm"));
    m_cancel->setObjectName(QStringLiteral("paletteCancel"));
    i18n::bindText(m_confirm, [](const i18n::AppLocalizations &l) { return l.confirm(); });
    i18n::bindText(m_cancel, [](const i18n::AppLocalizations &l) { return l.cancel(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { kit::Navigator::closeRouteOf(this); });
    connect(m_confirm, &QAbstractButton::clicked, this,
        [this] { kit::Navigator::closeRouteOf(this, std::any(qint64(m_colour->value().rgba()))); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(kAbovePalette);
    column->addWidget(m_palette, 0, Qt::AlignHCenter);
    column->addSpacing(kBelowPalette);
    m_previewSlot = new QVBoxLayout;
    m_previewSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_previewSlot);
    showPreview(m_colour->value());
    connect(m_colour, &kit::ColorHolder::changed, this, [this](QColor colour) { showPreview(colour); });

    m_dialog = new kit::CommonDialog(QString(), content, {m_cancel, m_confirm}, std::nullopt, this);
    i18n::bindText(
        m_dialog, [](const i18n::AppLocalizations &l) { return l.palette(); },
        [this](const QString &title) { m_dialog->titleLabel()->setText(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    setFocusProxy(m_palette);
}

void PaletteDialog::showPreview(QColor colour)
{
    // The preview box grows its scheme once, from the colour it is made
    // with, so a new colour gets a new box.
    if (m_previewBox != nullptr) {
        m_previewSlot->removeWidget(m_previewBox);
        m_previewBox->hide();
        m_previewBox->deleteLater();
    }
    m_preview = new kit::Button(kit::ButtonKind::filled, kit::hex(colour));
    m_preview->setObjectName(QStringLiteral("palettePreview"));
    m_previewBox = new kit::PrimaryColorBox(colour, m_preview);
    m_previewSlot->addWidget(m_previewBox, 0, Qt::AlignHCenter);
}

} // namespace vantrel::ui::settings

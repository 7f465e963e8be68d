/*
 * Builds a scrollable grid of two columns from its own copy of a connection's record, with the
 * chain chips in the last row. The widgets are made once, in the constructor, and their texts stay
 * as they are. The labels and values are collected in lists while building, and restyle walks
 * these lists to set fonts and colours from the theme, at the end of construction and again
 * through the theme listener. A text left out of the lists would not follow the theme.
 */
#include "ui/connections/TrackerInfoDetailView.h"

#include "i18n/LocalizedText.h"
#include "ui/connections/TrackerTexts.h"
#include "ui/kit/CommonChip.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/lists/ListItemStyle.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/page/WrapLayout.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel::ui::connections {

namespace {

QLabel *plainLabel(const QString &text, bool value, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set before the text: by default a label guesses the format, and a value that looks like
    // markup would be shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment((value ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    label->setWordWrap(value);
    // A label takes no more than its natural width, while a value expands into the rest and wraps
    // there.
    label->setSizePolicy(value ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Preferred);
    return label;
}

} // namespace

TrackerInfoDetailView::TrackerInfoDetailView(model::TrackerInfo info, QWidget *parent)
    : QScrollArea(parent)
    , m_info(std::move(info))
{
    setObjectName(QStringLiteral("trackerInfoDetails"));
    setFrameShape(NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A drag that starts on its selectable text selects it; elsewhere it moves the details.
    kit::applyBaseScrollBehavior(this);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(16, 8, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    int row = 0;
    for (const DetailLine &line : trackerDetailLines(m_info)) {
        QLabel *label = plainLabel(line.label, false, content);
        QLabel *value = plainLabel(line.value, true, content);
        grid->addWidget(label, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        m_labels.append(label);
        m_values.append(value);
        ++row;
    }
    QLabel *chainLabel = plainLabel(i18n::appLocalizations().proxyChains(), false, content);
    grid->addWidget(chainLabel, row, 0, Qt::AlignTop);
    // The chain line has chips instead of a value label, so m_labels ends up with one entry more
    // than m_values.
    m_labels.append(chainLabel);
    auto *chains = new QWidget(content);
    auto *wrap = new kit::WrapLayout(chains, 8);
    for (const QString &name : std::as_const(m_info.chains)) {
        auto *chip = new kit::CommonChip(name, model::ChipType::action, chains);
        // Shown for reading; a tap here picks nothing.
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Letting the mouse through does not stop the keyboard, so the chips are taken out of the
        // tab order too.
        chip->setFocusPolicy(Qt::NoFocus);
        wrap->addWidget(chip);
        m_chips.append(chip);
    }
    grid->addWidget(chains, row, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // The empty row below takes the spare height and keeps the lines at the top. With 12 detail
    // lines in rows 0 to 11, the chains are in row 12 and row 13 stretches.
    grid->setRowStretch(row + 1, 1);
    // The scroll area takes ownership of the content here and turns its background fill on, so
    // switching the fill off has to come afterwards.
    setWidget(content);
    // The sheet's surface shows through; the area would fill with the window's colour.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    new kit::ThemeListener(this, [this] { restyle(); });
    restyle();
}

void TrackerInfoDetailView::restyle()
{
    const kit::Theme &theme = kit::themeOf(this);
    for (QLabel *label : std::as_const(m_labels)) {
        label->setFont(theme.text[kit::TextRole::bodyLarge].font());
        // Changing a copy of the label's own palette leaves its other colours as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.color(colour::Role::onSurface));
        label->setPalette(palette);
    }
    for (QLabel *value : std::as_const(m_values)) {
        value->setFont(theme.text.bodyMedium().font());
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, theme.color(colour::Role::onSurfaceVariant));
        value->setPalette(palette);
    }
}

} // namespace vantrel::ui::connections

#include "ui/panel/support/TicketCreatePage.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "panel/records/PanelDisplay.h"
#include "panel/state/UserNotifier.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Progress.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/page/CommonScaffold.h"
#include "ui/kit/painted/CommonTabBar.h"
#include "ui/panel/common/PanelSnackBar.h"
#include "ui/panel/support/SupportParts.h"
#include "ui/panel/support/TicketParts.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel::ui::panel {

namespace {

// The bar reads as one track with the chosen level raised on it, in light and dark alike.
kit::TabBarLook urgencyLook(const QWidget *widget)
{
    const kit::Theme &theme = kit::themeOf(widget);
    kit::TabBarLook look;
    look.insets = QMargins(3, 3, 3, 3);
    look.barRadius = 12;
    look.thumbRadius = 10;
    look.backgroundColor = theme.color(colour::Role::surfaceContainerHighest);
    look.thumbColor = theme.color(colour::Role::secondaryContainer);
    return look;
}

} // namespace

TicketCreatePage::TicketCreatePage(PanelScreenContext context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_subject(new TicketTextArea(1, 1, {}))
    , m_details(new TicketTextArea(8, 8, {}))
    , m_urgency(nullptr)
    , m_submit(nullptr)
    , m_spinner(nullptr)
{
    setObjectName(QStringLiteral("page-ticketCreate"));
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto *subjectLabel
        = new SupportText(texts.ticketSubject(), kit::TextRole::titleSmall, colour::Role::onSurface);
    i18n::bindText(subjectLabel, [](const i18n::AppLocalizations &all) { return all.ticketSubject(); });
    column->addWidget(subjectLabel);
    m_subject->setObjectName(QStringLiteral("ticketSubject"));
    i18n::bindText(
        m_subject, [](const i18n::AppLocalizations &all) { return all.ticketEnterSubjectPlaceholder(); },
        [this](const QString &hint) { m_subject->setHint(hint); });
    column->addWidget(m_subject);
    column->addSpacing(20 - 8);

    auto *urgencyLabel
        = new SupportText(texts.ticketUrgency(), kit::TextRole::titleSmall, colour::Role::onSurface);
    i18n::bindText(urgencyLabel, [](const i18n::AppLocalizations &all) { return all.ticketUrgency(); });
    column->addWidget(urgencyLabel);
    m_urgency = new kit::SegmentedBar(
        {texts.ticketPriorityLow(), texts.ticketPriorityMedium(), texts.ticketPriorityHigh()}, 1,
        urgencyLook(this));
    // The levels and the faults a submit found, in the language in force.
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this, [this] {
        const i18n::AppLocalizations &now = i18n::appLocalizations();
        m_urgency->setLabels({now.ticketPriorityLow(), now.ticketPriorityMedium(), now.ticketPriorityHigh()});
        if (m_subject->errorText()) {
            m_subject->setErrorText(now.ticketEnterSubjectShort());
        }
        if (m_details->errorText()) {
            m_details->setErrorText(now.ticketEnterDetailsPlaceholder());
        }
    });
    new kit::ThemeListener(m_urgency, [this] { m_urgency->setLook(urgencyLook(m_urgency)); });
    m_urgency->setObjectName(QStringLiteral("ticketUrgency"));
    column->addWidget(m_urgency);
    connect(m_urgency, &kit::SegmentedBar::chosen, this, [this](int index) {
        m_level = index;
        m_urgency->setSelectedIndex(index);
    });
    column->addSpacing(20 - 8);

    auto *detailsLabel
        = new SupportText(texts.ticketContentDetails(), kit::TextRole::titleSmall, colour::Role::onSurface);
    i18n::bindText(
        detailsLabel, [](const i18n::AppLocalizations &all) { return all.ticketContentDetails(); });
    column->addWidget(detailsLabel);
    m_details->setObjectName(QStringLiteral("ticketDetails"));
    i18n::bindText(
        m_details, [](const i18n::AppLocalizations &all) { return all.ticketDescribePlaceholder(); },
        [this](const QString &hint) { m_details->setHint(hint); });
    column->addWidget(m_details);
    column->addSpacing(32 - 8);

    m_submit = new kit::Button(kit::ButtonKind::filled, texts.ticketSubmit());
    m_submit->setObjectName(QStringLiteral("ticketSubmit"));
    m_submit->setMinimumHeight(48);
    m_submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = m_submit->font();
    bold.setBold(true);
    m_submit->setFont(bold);
    m_spinner = new kit::CircularProgress(m_submit);
    m_spinner->setValue(std::nullopt);
    m_spinner->setFixedSize(24, 24);
    m_spinner->hide();
    column->addWidget(m_submit);
    column->addStretch(1);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { async::detach(submit()); });
    // While it sends, the button shows the spinner instead of its text.
    i18n::bindText(
        m_submit, [](const i18n::AppLocalizations &all) { return all.ticketSubmit(); },
        [this](const QString &text) {
            if (!m_submitting) {
                m_submit->setText(text);
            }
        });

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(form);
    scroll->viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);

    kit::ScaffoldProps props;
    props.title = texts.ticketCreate();
    props.body = scroll;
    auto *scaffold = new kit::CommonScaffold(props, m_context.clock, this);
    i18n::bindText(
        scaffold, [](const i18n::AppLocalizations &all) { return all.ticketCreate(); },
        [scaffold](const QString &title) { scaffold->setTitle(title); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
}

TicketCreatePage::~TicketCreatePage() = default;

bool TicketCreatePage::validate()
{
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    const bool subjectOk = !m_subject->text().trimmed().isEmpty();
    const bool detailsOk = !m_details->text().trimmed().isEmpty();
    m_subject->setErrorText(subjectOk ? std::nullopt : std::optional(texts.ticketEnterSubjectShort()));
    m_details->setErrorText(detailsOk ? std::nullopt : std::optional(texts.ticketEnterDetailsPlaceholder()));
    if (!subjectOk) {
        m_subject->setFocus();
    } else if (!detailsOk) {
        m_details->setFocus();
    }
    return subjectOk && detailsOk;
}

void TicketCreatePage::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    m_submit->setText(submitting ? QString() : i18n::appLocalizations().ticketSubmit());
    m_spinner->move(
        (m_submit->width() - m_spinner->width()) / 2, (m_submit->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(submitting);
}

QCoro::Task<void> TicketCreatePage::submit()
{
    if (m_submitting || !validate()) {
        co_return;
    }
    QPointer<TicketCreatePage> self(this);
    setSubmitting(true);
    std::exception_ptr failure;
    bool saved = false;
    try {
        auto saving
            = m_context.user.saveTicket(m_level, m_details->text().trimmed(), m_subject->text().trimmed());
        saved = co_await saving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const i18n::AppLocalizations &texts = i18n::appLocalizations();
    if (failure) {
        showPanelSnackBar(m_context, vantrel::panel::formatPanelError(texts, failure), ticketErrorTone());
    }
    setSubmitting(false);
    if (saved) {
        PanelSnackBarOptions success;
        success.tone = PanelSnackBarTone::success;
        showPanelSnackBar(m_context, texts.ticketSubmitted(), success);
        kit::Navigator::closeRouteOf(this, true);
    }
}

} // namespace vantrel::ui::panel

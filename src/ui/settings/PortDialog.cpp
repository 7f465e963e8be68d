#include "ui/settings/PortDialog.h"

#include "async/UncaughtError.h"
#include "i18n/LocalizedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/ScrollBehavior.h"
#include "ui/kit/navigation/FadeScaleEnterBox.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/settings/SettingWrites.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;

constexpr qint64 kLowestPort = 1024;
constexpr qint64 kHighestPort = 49151;
constexpr int kFieldGap = 24;
constexpr int kFormTop = 8;

// The five ports in the order the dialog shows them.
using PortMember = qint64 model::ClashConfig::*;
constexpr PortMember kPortMembers[] = {&model::ClashConfig::mixedPort, &model::ClashConfig::port,
    &model::ClashConfig::socksPort, &model::ClashConfig::redirPort, &model::ClashConfig::tproxyPort};

QString portLabelAt(const AppLocalizations &l, qsizetype index)
{
    switch (index) {
    case 0:
        return l.mixedPort();
    case 1:
        return l.port();
    case 2:
        return l.socksPort();
    case 3:
        return l.redirPort();
    default:
        return l.tproxyPort();
    }
}

} // namespace

std::optional<qint64> portValueOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> portFieldError(const QList<PortFieldText> &fields, qsizetype index)
{
    const AppLocalizations &l = i18n::appLocalizations();
    const PortFieldText &field = fields[index];
    if (field.text.isEmpty()) {
        return l.emptyTip(field.label);
    }
    const std::optional<qint64> value = portValueOf(field.text);
    if (!value) {
        return l.numberTip(field.label);
    }
    if (*value == 0 && field.zeroTurnsOff) {
        return std::nullopt;
    }
    if (*value < kLowestPort || *value > kHighestPort) {
        return l.portTip(field.label);
    }
    for (qsizetype other = 0; other < fields.size(); ++other) {
        if (other != index && portValueOf(fields[other].text) == value) {
            return l.portConflictTip();
        }
    }
    return std::nullopt;
}

PortFieldsBox::PortFieldsBox(QWidget *column, QList<QWidget *> extra, QWidget *parent)
    : QWidget(parent)
    , m_column(column)
    , m_extra(std::move(extra))
{
    m_column->setParent(this);
    for (QWidget *field : m_extra) {
        field->hide();
    }
    m_height = targetHeight();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_column->installEventFilter(this);
}

bool PortFieldsBox::eventFilter(QObject *watched, QEvent *event)
{
    // A field grew or shrank (a long error wraps): the box follows, unless
    // the expand animation is on its way, which lands on the new height.
    if (watched == m_column && event->type() == QEvent::LayoutRequest && m_animation == nullptr) {
        QPointer<PortFieldsBox> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_animation == nullptr) {
                    self->setShownHeight(self->targetHeight());
                    self->m_column->resize(
                        self->width(), std::max(self->m_column->sizeHint().height(), self->m_height));
                }
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

int PortFieldsBox::targetHeight() const
{
    if (m_expanded) {
        return m_column->sizeHint().height();
    }
    // The mixed port alone, whatever the extra fields are doing now.
    const QMargins margins = m_column->layout()->contentsMargins();
    return m_column->layout()->itemAt(0)->sizeHint().height() + margins.top() + margins.bottom();
}

void PortFieldsBox::setExpanded(bool expanded)
{
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    if (expanded) {
        for (QWidget *field : m_extra) {
            field->show();
        }
    }
    const int from = m_height;
    const int to = targetHeight();
    QPointer<PortFieldsBox> self(this);
    m_animation = kit::motion::animate(this, kit::motion::Duration(kDurationMs),
        QEasingCurve(QEasingCurve::OutQuad), [self, from, to, expanded](double t) {
            if (!self || self->m_expanded != expanded) {
                return;
            }
            if (t < 1.0) {
                self->setShownHeight(from + static_cast<int>(std::lround((to - from) * t)));
                return;
            }
            if (!expanded) {
                for (QWidget *field : self->m_extra) {
                    field->hide();
                }
            }
            self->m_animation = nullptr;
            // Errors shown meanwhile may have changed the height.
            self->setShownHeight(self->targetHeight());
        });
}

void PortFieldsBox::setShownHeight(int height)
{
    if (height == m_height) {
        return;
    }
    m_height = height;
    // The dialog refits its content box to the new hint.
    updateGeometry();
}

QSize PortFieldsBox::sizeHint() const
{
    return {m_column->sizeHint().width(), m_height};
}

QSize PortFieldsBox::minimumSizeHint() const
{
    return {m_column->minimumSizeHint().width(), m_height};
}

void PortFieldsBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Anchored at the top: the column keeps its full height and the box
    // shows as much of it as the animation has reached.
    m_column->setGeometry(0, 0, event->size().width(), std::max(m_column->sizeHint().height(), m_height));
}

PortDialog::PortDialog(app::AppController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("portDialog"));
    m_form = new kit::Form(kit::ValidationMode::onInteraction, this);
    const model::ClashConfig &config = controller.root().configStates().patchClashConfigProvider().ref();

    auto *column = new QWidget;
    auto *fieldsLayout = new QVBoxLayout(column);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(kFieldGap);
    QList<QWidget *> extra;
    for (qsizetype i = 0; i < std::ssize(kPortMembers); ++i) {
        auto *field = new kit::OutlinedTextField;
        field->setObjectName(QStringLiteral("portField%1").arg(i));
        field->setText(QString::number(config.*kPortMembers[i]));
        i18n::bindText(
            field, [i](const AppLocalizations &l) { return portLabelAt(l, i); },
            [field](const QString &label) { field->setLabel(label); });
        field->setValidator([this, i](const QString &) { return portFieldError(fieldTexts(), i); });
        m_form->addField(field);
        fieldsLayout->addWidget(field);
        m_fields << field;
        if (i > 0) {
            extra << field;
        }
    }
    m_form->setOnSubmit([this] { handleUpdate(); });
    m_box = new PortFieldsBox(column, extra);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, kFormTop, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_box);

    // One row across the dialog: the expand button at the start, Reset and
    // Submit at the end.
    auto *bar = new QWidget;
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_more = new kit::IconButton(kit::IconButtonKind::tonal, QString(), QString());
    m_more->setObjectName(QStringLiteral("portMoreButton"));
    i18n::bindText(
        m_more, [](const AppLocalizations &l) { return l.more(); },
        [this](const QString &text) { m_more->setAccessibleName(text); });
    m_expandIcon = new kit::CommonExpandIcon(false, m_more);
    m_expandIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *iconLayout = new QHBoxLayout(m_more);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_expandIcon, 0, Qt::AlignCenter);
    connect(m_more, &QAbstractButton::clicked, this, [this] { handleMore(); });
    m_reset = new kit::Button(kit::ButtonKind::text, QString());
    i18n::bindText(m_reset, [](const AppLocalizations &l) { return l.reset(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { async::detach(handleReset()); });
    m_submit = new kit::Button(kit::ButtonKind::text, QString());
    i18n::bindText(m_submit, [](const AppLocalizations &l) { return l.submit(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { handleUpdate(); });
    barLayout->addWidget(m_more);
    barLayout->addStretch(1);
    barLayout->addWidget(m_reset);
    barLayout->addSpacing(4);
    barLayout->addWidget(m_submit);

    m_dialog = new kit::CommonDialog(QString(), content, {bar}, std::nullopt, this);
    // The five fields with their errors outgrow a short window; the bar
    // that scrolls them is the client's, in either theme.
    kit::applyBaseScrollBehavior(m_dialog->scrollArea());
    i18n::bindText(m_dialog->titleLabel(), [](const AppLocalizations &l) { return l.port(); });
    // The dialog puts its actions at the end; this one row spans it whole.
    if (auto *actionRow = qobject_cast<QBoxLayout *>(bar->parentWidget()->layout())) {
        actionRow->setStretch(0, 0);
        actionRow->setStretchFactor(bar, 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    setFocusProxy(m_fields.first()->editor());
}

QList<PortFieldText> PortDialog::fieldTexts() const
{
    QList<PortFieldText> texts;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        texts << PortFieldText {m_fields[i]->label(), m_fields[i]->text(), i > 0};
    }
    return texts;
}

void PortDialog::handleUpdate()
{
    // Every field is checked, the hidden ones too: a value that is not a
    // port must never reach the core's configuration.
    if (!m_form->validate()) {
        bool hiddenInvalid = false;
        for (qsizetype i = 1; i < m_fields.size(); ++i) {
            hiddenInvalid = hiddenInvalid || m_fields[i]->errorText().has_value();
        }
        if (hiddenInvalid && !m_expanded) {
            handleMore();
        }
        return;
    }
    QList<qint64> ports;
    for (kit::OutlinedTextField *field : m_fields) {
        ports << portValueOf(field->text()).value_or(0);
    }
    writePatch(m_controller, [&ports](model::ClashConfig &config) {
        for (qsizetype i = 0; i < ports.size(); ++i) {
            config.*kPortMembers[i] = ports[i];
        }
    });
    kit::Navigator::closeRouteOf(this);
}

QCoro::Task<void> PortDialog::handleReset()
{
    QPointer<PortDialog> self(this);
    kit::MessageOptions options;
    options.message = i18n::appLocalizations().resetTip();
    auto asking = kit::showMessage(this, options);
    const std::optional<bool> answer = co_await asking;
    if (!self || answer != std::optional<bool>(true)) {
        co_return;
    }
    writePatch(m_controller, [](model::ClashConfig &config) {
        config.mixedPort = kResetMixedPort;
        for (qsizetype i = 1; i < std::ssize(kPortMembers); ++i) {
            config.*kPortMembers[i] = 0;
        }
    });
    kit::Navigator::closeRouteOf(this);
}

void PortDialog::handleMore()
{
    m_expanded = !m_expanded;
    m_expandIcon->setExpand(m_expanded);
    m_box->setExpanded(m_expanded);
}

} // namespace vantrel::ui::settings

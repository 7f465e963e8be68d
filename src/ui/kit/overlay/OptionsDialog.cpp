#include "ui/kit/overlay/OptionsDialog.h"

#include "ui/kit/Paint.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Radio.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::ui::kit {

namespace {

// One option: the radio, then its text; a press anywhere on the row picks
// it.
class OptionRow final : public QWidget {
public:
    OptionRow(Radio *radio, const QString &text, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 16, 0);
        row->setSpacing(8);
        row->addWidget(radio);
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        new ThemeListener(this, [this, label] {
            const Theme &theme = themeOf(this);
            label->setFont(theme.text[TextRole::bodyLarge].font());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, theme.color(colour::Role::onSurface));
            label->setPalette(palette);
            setMinimumHeight(static_cast<int>(theme.ap(48)));
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

OptionsDialogView::OptionsDialogView(const QString &title, const QStringList &texts,
    std::optional<qsizetype> selected, std::function<std::any(qsizetype)> choose, QWidget *parent)
    : QWidget(parent)
    , m_group(new RadioGroup(this))
    , m_selected(selected)
    , m_choose(std::move(choose))
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *radio = new Radio(QVariant::fromValue(i), texts[i]);
        m_group->addRadio(radio);
        auto *row = new OptionRow(radio, texts[i], [this, i] { this->choose(i); });
        radio->installEventFilter(this);
        m_rows.append(row);
        column->addWidget(row);
    }
    if (selected) {
        m_group->setValue(QVariant::fromValue(*selected));
    }
    connect(m_group, &RadioGroup::valueChanged, this, [this](const QVariant &value) {
        if (value.isValid()) {
            this->choose(value.value<qsizetype>());
        }
    });
    m_dialog = new CommonDialog(title, list, {}, QMarginsF(8, 16, 8, 16), this);
    // The keyboard walks the options themselves, not their scroll area.
    m_dialog->scrollArea()->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
}

void OptionsDialogView::choose(qsizetype index)
{
    if (index < 0 || index >= m_rows.size()) {
        return;
    }
    Navigator::closeRouteOf(this, m_choose(index));
}

bool OptionsDialogView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (QWidget *row : std::as_const(m_rows)) {
            if (row->isAncestorOf(static_cast<QWidget *>(watched))) {
                m_dialog->scrollArea()->ensureWidgetVisible(row, 0, 0);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OptionsDialogView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_selected) {
        return;
    }
    // After the frame that lays the rows out, a long list is scrolled to
    // the current option.
    QPointer<QWidget> row = m_rows[*m_selected];
    QTimer::singleShot(0, this, [this, row] {
        if (row) {
            m_dialog->scrollArea()->ensureWidgetVisible(row, 0, 0);
        }
    });
}

} // namespace vantrel::ui::kit

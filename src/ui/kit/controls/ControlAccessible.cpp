/*
 * Supplies accessibility interfaces for widgets whose role is kept in a dynamic property.
 * setAccessibleRole stores that role and, on its first call, registers controlFactory with Qt.
 * When Qt asks for an interface, the factory reads the property back and builds a
 * ControlAccessible, which adds button state, label and press action to what QAccessibleWidget
 * reports.
 */
#include "ui/kit/controls/ControlAccessible.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QWidget>

namespace vantrel::ui::kit {

namespace {

constexpr auto kRoleProperty = "vantrelAccessibleRole";

class ControlAccessible final : public QAccessibleWidget {
public:
    ControlAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
            state.checkable = button->isCheckable();
            state.checked = button->isChecked();
            state.pressed = button->isDown();
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text = QAccessibleWidget::text(kind);
        // A name the base class finds wins; the button's label is only the fallback for an empty
        // one.
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
                text = button->text();
            }
        }
        return text;
    }

    QStringList actionNames() const override
    {
        if (qobject_cast<const QAbstractButton *>(widget()) != nullptr) {
            return {pressAction()};
        }
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        auto *button = qobject_cast<QAbstractButton *>(widget());
        // A disabled button or another action name falls through to the base class.
        if (button != nullptr && name == pressAction() && button->isEnabled()) {
            button->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *controlFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // Returning null for an object without the property leaves it to Qt's other factories.
    const QVariant role = widget->property(kRoleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new ControlAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    // The static initialiser runs once, so later calls only set the property.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    Q_UNUSED(installed)
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace vantrel::ui::kit

#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace vantrel::ui::panel {

// The choice of a withdrawal method: its label above a box showing the chosen method; a press
// opens a menu of every method just under the box, the chosen one marked.
class WithdrawMethodPopupField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WithdrawMethodPopupField)

public:
    static constexpr int kBoxHeight = 48;
    static constexpr int kMenuOffset = 52;
    static constexpr int kMenuItemHeight = 48;
    static constexpr int kMenuMinWidth = 220;
    static constexpr int kMenuMaxWidth = 360;

    WithdrawMethodPopupField(QString label, QString selected, QStringList methods,
        std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }
    void setSelected(const QString &method);
    QAbstractButton *box() const { return m_box; }
    // Opens the menu on the navigator holding the field.
    void openMenu();

private:
    QString m_label;
    QString m_selected;
    QStringList m_methods;
    std::function<void(const QString &)> m_onChanged;
    QAbstractButton *m_box;
};

// The open menu of methods, one 48-high entry each; a press picks the entry and closes it.
class WithdrawMethodMenu final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WithdrawMethodMenu)

public:
    WithdrawMethodMenu(QStringList methods, QString selected, int width,
        std::function<void(const QString &)> onPicked, QWidget *parent = nullptr);

    QList<QAbstractButton *> entries() const { return m_entries; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QAbstractButton *> m_entries;
    int m_width;
};

} // namespace vantrel::ui::panel

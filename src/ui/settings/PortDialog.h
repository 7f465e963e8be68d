#pragma once

#include "app/AppController.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace vantrel::ui::kit {
class Button;
class CommonDialog;
class CommonExpandIcon;
class Form;
class IconButton;
class OutlinedTextField;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

class PortFieldsBox;

// One port field as the check sees it.
struct PortFieldText {
    QString label;
    QString text;
    // The extra listeners are off at 0; the mixed port is never off.
    bool zeroTurnsOff = true;
};

// The port a text stands for: a decimal whole number, blanks around it
// ignored; nothing when the text is not one.
std::optional<qint64> portValueOf(const QString &text);

// The error of field `index` among the five, in the order the checks run:
// empty, not a number, out of range (0 is fine for the extra listeners),
// the same port as another field. Ports clash by value, so "07890" clashes
// with "7890": two listeners on one port keep the core from starting.
std::optional<QString> portFieldError(const QList<PortFieldText> &fields, qsizetype index);

// Edits the core's five listening ports: the mixed port always shown, the
// four others behind the expand button. Submit checks all five, shown or
// not, and stores them in one write; a confirmed Reset stores the mixed
// port 7890 and turns the others off. Closing it otherwise stores nothing.
class PortDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortDialog)

public:
    static constexpr qint64 kResetMixedPort = 7890;

    explicit PortDialog(app::AppController &controller, QWidget *parent = nullptr);

    kit::CommonDialog *dialog() const { return m_dialog; }
    // Mixed, HTTP, SOCKS, redirect and transparent-proxy port, in that order.
    QList<kit::OutlinedTextField *> fields() const { return m_fields; }
    kit::IconButton *moreButton() const { return m_more; }
    kit::CommonExpandIcon *expandIcon() const { return m_expandIcon; }
    kit::Button *resetButton() const { return m_reset; }
    kit::Button *submitButton() const { return m_submit; }
    PortFieldsBox *fieldsBox() const { return m_box; }
    bool isExpanded() const { return m_expanded; }

    void handleUpdate();
    QCoro::Task<void> handleReset();
    void handleMore();

private:
    QList<PortFieldText> fieldTexts() const;

    app::AppController &m_controller;
    kit::CommonDialog *m_dialog = nullptr;
    kit::Form *m_form = nullptr;
    PortFieldsBox *m_box = nullptr;
    QList<kit::OutlinedTextField *> m_fields;
    kit::IconButton *m_more = nullptr;
    kit::CommonExpandIcon *m_expandIcon = nullptr;
    kit::Button *m_reset = nullptr;
    kit::Button *m_submit = nullptr;
    bool m_expanded = false;
};

// The column of port fields, whose height follows the extra fields in and
// out over 200 ms, anchored at the top.
class PortFieldsBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortFieldsBox)

public:
    static constexpr int kDurationMs = 200;

    PortFieldsBox(QWidget *column, QList<QWidget *> extra, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    // The height shown now, and where it is going.
    int shownHeight() const { return m_height; }
    int targetHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShownHeight(int height);

    QWidget *m_column;
    QPointer<QVariantAnimation> m_animation;
    QList<QWidget *> m_extra;
    bool m_expanded = false;
    int m_height = 0;
};

} // namespace vantrel::ui::settings

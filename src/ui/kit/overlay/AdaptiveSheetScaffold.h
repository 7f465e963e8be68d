#pragma once

#include "ui/kit/overlay/Sheets.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace vantrel::ui::kit {

// The frame of a sheet's content, shaped for the form it is shown in: a
// drag handle and a compact bar over a bottom sheet, a full bar over a side
// sheet or a page. A side sheet without actions gets a close button at the
// right and no back button.
class AdaptiveSheetScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdaptiveSheetScaffold)

public:
    AdaptiveSheetScaffold(SheetType type, QWidget *body, const QString &title, QList<QWidget *> actions = {},
        QWidget *parent = nullptr);

    SheetType type() const { return m_type; }
    QWidget *body() const { return m_body; }
    // The back button on the left, or null.
    QWidget *leadingButton() const { return m_leading; }
    // The close button of a side sheet without actions, or null.
    QWidget *closeButton() const { return m_close; }
    bool isTitleCentred() const;
    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    SheetType m_type;
    QWidget *m_body;
    QLabel *m_title;
    QWidget *m_leading = nullptr;
    QWidget *m_close = nullptr;
    bool m_hasActions;
};

// Spaces the buttons of a top bar: `space` between two of them, 8 after the
// last (also after none).
QList<int> genActionGaps(qsizetype count, int space = 4);

} // namespace vantrel::ui::kit

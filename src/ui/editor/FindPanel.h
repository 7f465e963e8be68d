#pragma once

#include <QAbstractButton>
#include <QWidget>

class QBoxLayout;
class QLineEdit;

namespace vantrel::ui::kit {
class IconButton;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::editor {

class EditorText;
class FindController;

// A 28-square option of the search field ("Aa", ".*"): tonal while on.
class FindToggle final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindToggle)

public:
    static constexpr int kSize = 28;

    FindToggle(const QString &text, const QString &accessibleName, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::ThemeListener *m_listener;
};

// The editor's find bar: the search field with its two options, the
// position of the current match, previous, next and close. It only shows
// the find controller's state and forwards commands; while find mode is
// off it is hidden and takes no height.
class FindPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindPanel)

public:
    static constexpr int kDesktopHeight = 60;
    static constexpr int kMobileHeight = 112;
    static constexpr int kMaxFieldWidth = 360;

    FindPanel(FindController &controller, bool isMobile, QWidget *parent = nullptr);

    void setMobile(bool isMobile);
    bool isMobile() const { return m_mobile; }
    // The height it asks for now: 0 while find mode is off.
    int panelHeight() const;

    QLineEdit *searchField() const { return m_field; }
    QWidget *searchInput() const { return m_input; }
    FindToggle *caseToggle() const { return m_case; }
    FindToggle *regexToggle() const { return m_regex; }
    EditorText *positionText() const { return m_position; }
    kit::IconButton *previousButton() const { return m_previous; }
    kit::IconButton *nextButton() const { return m_next; }
    kit::IconButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void arrange();
    void enterPressed();

    FindController &m_controller;
    bool m_mobile;
    bool m_wasOpen = false;
    QBoxLayout *m_outer;
    QWidget *m_input;
    QWidget *m_fieldBox;
    QLineEdit *m_field;
    FindToggle *m_case;
    FindToggle *m_regex;
    QWidget *m_row;
    EditorText *m_position;
    kit::IconButton *m_previous;
    kit::IconButton *m_next;
    kit::IconButton *m_close;
    kit::ThemeListener *m_listener;
};

} // namespace vantrel::ui::editor

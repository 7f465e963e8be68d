#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace vantrel::ui::kit {

// A floating widget pinned to the bottom-right corner over the content
// (the save button of an editor page).
class FloatLayout final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatLayout)

public:
    FloatLayout(QWidget *floatingWidget, QWidget *child, QWidget *parent = nullptr);

    QWidget *floatingWidget() const { return m_floating; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_floating;
};

// Its child with 16 of room on every side.
class FloatWrapper final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FloatWrapper)

public:
    explicit FloatWrapper(QWidget *child, QWidget *parent = nullptr);
};

// Each of red, green and blue becomes 0.2126 R + 0.7152 G + 0.0722 B + 30,
// clamped to 255; alpha stays.
QRgb disabledMaskPixel(QRgb pixel);
QImage disabledMaskImage(QImage image);

// Draws the content grey and lightened while disabled. The content is
// the same widget throughout, so its state survives a toggle.
class DisabledMask final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisabledMask)

public:
    explicit DisabledMask(QWidget *child, bool disabled = false, QWidget *parent = nullptr);

    void setDisabled(bool disabled);
    bool isMasked() const { return m_disabled; }
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
    bool m_disabled = false;
};

// Lets the pointer reach its content only while active; keyboard input is
// untouched.
class ActivateBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivateBox)

public:
    explicit ActivateBox(QWidget *child, bool active = true, QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_active = true;
    QWidget *m_shield;
};

} // namespace vantrel::ui::kit

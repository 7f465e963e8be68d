#pragma once

#include "app/AppController.h"
#include "model/CommonRecords.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <cstdint>

class QLabel;
class QKeyEvent;

namespace vantrel::ui::kit {
class Button;
class CommonCard;
class CommonDialog;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// The boxed label of one physical key; it presses like a card but does
// nothing.
class KeyboardKeyBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardKeyBox)

public:
    explicit KeyboardKeyBox(std::uint32_t usage, QWidget *parent = nullptr);

    std::uint32_t usage() const { return m_usage; }
    QString text() const;

private:
    std::uint32_t m_usage;
    QLabel *m_label;
    kit::CommonCard *m_card;
};

// Records a key combination for one action while it is open: every key
// press of the application comes here first and goes nowhere else, so the
// keys that make a hotkey never act on the window. Confirm checks the
// combination and stores it; Remove clears the action's combination.
class HotKeyRecorder final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotKeyRecorder)

public:
    HotKeyRecorder(
        app::AppController &controller, model::HotKeyAction hotKeyAction, QWidget *parent = nullptr);
    ~HotKeyRecorder() override;

    const model::HotKeyAction &recorded() const { return m_recorded; }
    kit::CommonDialog *dialog() const { return m_dialog; }
    kit::Button *removeButton() const { return m_remove; }
    kit::Button *confirmButton() const { return m_confirm; }
    QList<KeyboardKeyBox *> keyBoxes() const { return m_keyBoxes; }
    // The prompt shown while nothing is recorded; null otherwise.
    QLabel *prompt() const { return m_prompt; }

    // The modifiers held with `key`, in the order they are named: a held
    // key counts for its modifier unless it is the recorded key itself.
    static util::OrderedSet<model::KeyboardModifier> heldModifiers(
        const QSet<std::uint32_t> &held, std::uint32_t key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(const QKeyEvent &event);
    // The keys that stand for the modifiers held as `event` happens.
    QSet<std::uint32_t> heldNow(const QKeyEvent &event) const;
    void rebuildContent();
    void handleConfirm();
    void handleRemove();
    void stopRecording();

    app::AppController &m_controller;
    model::HotKeyAction m_recorded;
    // Keys pressed here and not yet released; only caps lock and fn are
    // read from it, having no flag in a key event.
    QSet<std::uint32_t> m_held;
    bool m_recording = false;
    QWidget *m_content;
    QLabel *m_prompt = nullptr;
    QList<KeyboardKeyBox *> m_keyBoxes;
    kit::Button *m_remove;
    kit::Button *m_confirm;
    kit::CommonDialog *m_dialog;
};

} // namespace vantrel::ui::settings

#pragma once

#include "app/AppController.h"
#include "model/CommonRecords.h"
#include "viewstate/ConfigViewStates.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <vector>

namespace vantrel::ui::kit {
class ListItem;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// The five actions that can have a system-wide hotkey, each with its
// combination; a tap records a new one.
class HotKeyView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotKeyView)

public:
    explicit HotKeyView(app::AppController &controller, QWidget *parent = nullptr);

    // The rows in the order of the actions.
    QList<kit::ListItem *> rows() const { return m_rows; }

    // The catalogue's name of an action ("action_" and its name), or the
    // name itself when the catalogue has none.
    static QString actionMessage(model::HotAction action);
    // "No HotKey", or the modifiers' key labels joined by a space and "+",
    // then the key's label.
    static QString combinationText(const model::HotKeyAction &binding);

private:
    QCoro::Task<void> openRecorder(model::HotAction action);

    app::AppController &m_controller;
    QList<kit::ListItem *> m_rows;
    std::vector<viewstate::DerivedHandle<model::HotKeyAction>> m_bindings;
};

} // namespace vantrel::ui::settings

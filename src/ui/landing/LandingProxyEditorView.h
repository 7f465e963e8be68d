#pragma once

#include "runtime/builder/LandingProxy.h"
#include "ui/kit/overlay/Sheets.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class AdaptiveSheetScaffold;
class Button;
class CommonPopScope;
class Dropdown;
class Form;
class OutlinedTextField;
} // namespace vantrel::ui::kit

namespace vantrel::ui::landing {

// The form of one landing proxy, new or edited. It closes its sheet with
// the finished item on Save and with nothing when left; it never touches
// the store. Leaving with changes asks first.
class LandingProxyEditorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LandingProxyEditorView)

public:
    // The protocols the store keeps, in the order offered.
    static const QStringList &schemes();

    LandingProxyEditorView(
        kit::SheetType type, std::optional<runtime::LandingProxyItem> item, QWidget *parent = nullptr);

    kit::AdaptiveSheetScaffold *scaffold() const { return m_scaffold; }
    kit::CommonPopScope *backGuard() const { return m_guard; }
    kit::Button *saveButton() const { return m_save; }
    kit::OutlinedTextField *nameField() const { return m_name; }
    kit::Dropdown *schemeField() const { return m_scheme; }
    kit::OutlinedTextField *hostField() const { return m_host; }
    kit::OutlinedTextField *portField() const { return m_port; }
    kit::OutlinedTextField *usernameField() const { return m_username; }
    kit::OutlinedTextField *passwordField() const { return m_password; }
    bool isDirty() const { return m_dirty; }
    bool isClosing() const { return m_closing; }
    bool isConfirmOpen() const { return m_confirmOpen; }

    // Validates and, when the form is sound, closes with the item; false when it is not.
    bool handleSave();

private:
    QString currentScheme() const;
    void updateDirtyState();
    void closeEditor(std::optional<runtime::LandingProxyItem> result);
    QCoro::Task<void> handlePopRequested();
    QCoro::Task<bool> askAsTheSessionEnds();
    // What stops Save now, one line for each field in error (the errors shown on the fields).
    QStringList whySaveFails();

    std::optional<runtime::LandingProxyItem> m_item;
    kit::AdaptiveSheetScaffold *m_scaffold = nullptr;
    kit::CommonPopScope *m_guard = nullptr;
    kit::Button *m_save = nullptr;
    kit::Form *m_form = nullptr;
    kit::OutlinedTextField *m_name = nullptr;
    kit::Dropdown *m_scheme = nullptr;
    kit::OutlinedTextField *m_host = nullptr;
    kit::OutlinedTextField *m_port = nullptr;
    kit::OutlinedTextField *m_username = nullptr;
    kit::OutlinedTextField *m_password = nullptr;

    QString m_initialName;
    QString m_initialHost;
    QString m_initialPort;
    QString m_initialUsername;
    QString m_initialPassword;
    QString m_initialScheme;
    bool m_dirty = false;
    bool m_closing = false;
    bool m_confirmOpen = false;
};

// What the port field accepts: nothing when valid, else the message.
std::optional<QString> validateLandingPort(const QString &text);

} // namespace vantrel::ui::landing

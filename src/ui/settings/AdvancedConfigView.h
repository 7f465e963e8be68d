#pragma once

#include "app/AppController.h"
#include "ui/editor/EditorImports.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

namespace vantrel::ui::kit {
class IconButton;
class ListItem;
} // namespace vantrel::ui::kit

namespace vantrel::ui::settings {

// The DNS page: the DNS settings under a bar whose Reset returns the whole
// DNS section to its defaults once confirmed.
class DnsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DnsPage)

public:
    explicit DnsPage(app::AppController &controller, QWidget *parent = nullptr);

    kit::IconButton *resetButton() const { return m_reset; }
    QCoro::Task<void> handleReset();

private:
    app::AppController &m_controller;
    kit::IconButton *m_reset;
};

// The network page: the network settings under their bar.
class NetworkPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkPage)

public:
    explicit NetworkPage(app::AppController &controller, QWidget *parent = nullptr);
};

// The menu of the advanced configuration: the network page, the DNS page,
// the global added rules and the override scripts, each in a side sheet.
class AdvancedConfigView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdvancedConfigView)

public:
    static constexpr double kPageWidth = 760;

    // `imports` feed the script editor's imports.
    AdvancedConfigView(
        app::AppController &controller, editor::EditorImports imports, QWidget *parent = nullptr);

    // Network, DNS, added rules, scripts.
    QList<kit::ListItem *> rows() const { return m_rows; }

private:
    QList<kit::ListItem *> m_rows;
};

} // namespace vantrel::ui::settings

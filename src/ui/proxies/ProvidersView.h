#pragma once

#include "app/AppController.h"
#include "model/CoreLinkRecords.h"
#include "ui/kit/overlay/Sheets.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace vantrel::ui::proxies {

// The picker of the file a provider's content is replaced with; absent or
// answering nothing: nothing chosen.
using ProviderFilePicker = decltype(app::ImportPickers::pickFile);

// One provider: its name, age and entry count, its subscription figures,
// and its actions (Upload; Sync, or a ring while it updates, for a provider
// fetched from a URL). The row only reports presses; the sheet runs them.
class ProviderItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderItem)

public:
    ProviderItem(
        const model::ExternalProvider &provider, const util::MicroDateTime &now, QWidget *parent = nullptr);

    const model::ExternalProvider &provider() const { return m_provider; }
    // The age and entry line; empty for a provider never updated.
    static QString providerDesc(const model::ExternalProvider &provider, const util::MicroDateTime &now);

signals:
    void uploadPressed();
    void syncPressed();

private:
    model::ExternalProvider m_provider;
};

// The sheet of the proxy and rule providers the core reports, with the
// update of one or all of them and the side-load of a local file.
class ProvidersView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProvidersView)

public:
    ProvidersView(app::AppController &controller, kit::SheetType type, ProviderFilePicker pickFile = {},
        QWidget *parent = nullptr);

    QCoro::Task<void> updateProviders();
    QCoro::Task<void> handleUpdateProvider(QString name);
    QCoro::Task<void> handleSideLoadProvider(QString name);

    QList<ProviderItem *> items() const;
    QWidget *syncAllButton() const { return m_syncAll; }

private:
    void rebuild(const QList<model::ExternalProvider> &providers);
    std::optional<model::ExternalProvider> providerNamed(const QString &name) const;

    app::AppController &m_controller;
    ProviderFilePicker m_pickFile;
    QWidget *m_syncAll;
    QVBoxLayout *m_rows;
};

} // namespace vantrel::ui::proxies

#pragma once

#include "runtime/builder/LandingProxy.h"
#include "ui/landing/LandingContext.h"
#include "ui/landing/LandingParts.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::ui::kit {
class Button;
class LinearProgress;
} // namespace vantrel::ui::kit

namespace vantrel::ui::landing {

// The user's landing proxies: the list with the one that is active, adding,
// editing, enabling, disabling and deleting them. Every change goes to the
// store and then asks for the current profile to be applied again, so the
// core's configuration carries the active landing proxy or none.
class LandingProxyView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LandingProxyView)

public:
    using Change = std::function<runtime::LandingProxyStore(LandingProxyStoreAccess &)>;

    explicit LandingProxyView(LandingContext context, QWidget *parent = nullptr);
    ~LandingProxyView() override;

    const runtime::LandingProxyStore &store() const { return m_store; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    kit::Button *addButton() const { return m_add; }
    kit::LinearProgress *progressBar() const { return m_progress; }
    // The content shown now: spinner, error, empty state or list.
    QWidget *content() const { return m_content; }
    QList<LandingItemCard *> cards() const;
    LandingItemCard *card(const QString &id) const;

    // Loads the store (read again with `force`) and shows it.
    void refresh(bool force = false);
    void handleToggle(const runtime::LandingProxyItem &item);
    void handleMenuAction(LandingItemCard::MenuAction action, const runtime::LandingProxyItem &item);
    QCoro::Task<void> handleDelete(runtime::LandingProxyItem item);
    QCoro::Task<void> handleOpenEditor(std::optional<runtime::LandingProxyItem> item);
    // The one road by which the screen changes the store: one change at a
    // time, then the profile is applied again.
    void applyStoreMutation(const Change &change);

private:
    void load(bool force);
    void setBusy(bool busy);
    void rebuild();
    QWidget *buildList();

    app::GlobalState &m_globalState;
    std::shared_ptr<LandingProxyStoreAccess> m_access;
    runtime::LandingProxyStore m_store;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_loadError;

    kit::Button *m_add = nullptr;
    kit::LinearProgress *m_progress = nullptr;
    QWidget *m_contentHost = nullptr;
    QWidget *m_content = nullptr;
};

// Opens the manager over the window as an extended sheet, 440 wide at
// most; completes when it closes.
QCoro::Task<void> openLandingProxies(QWidget *context, LandingContext landing);

} // namespace vantrel::ui::landing

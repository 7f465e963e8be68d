#pragma once

#include "model/Enums.h"
#include "model/UiRecords.h"
#include "panel/records/AppConfig.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace vantrel::panel {
class PanelImageCache;
}

namespace vantrel::app {
class NetworkImageFileCache;
}

namespace vantrel::ui::kit {
class ImageFileCache;
}

namespace vantrel::ui::shell {

struct ShellContext;

// The client's main pages, one line each: icon, description, whether the
// page lives on while another is shown, and how it is built. The graph asks
// it for the navigation items before the shell exists; the builders reach
// the shell's context once the application has attached it. A page whose
// screen is not built yet shows its title.
class PageTable final {
public:
    PageTable();
    ~PageTable();
    PageTable(const PageTable &) = delete;
    PageTable &operator=(const PageTable &) = delete;

    // The item of a page, for the layout view-states' page-item factory.
    model::NavigationItem item(model::PageLabel page) const;
    std::function<model::NavigationItem(model::PageLabel)> factory() const
    {
        return [this](model::PageLabel page) { return item(page); };
    }

    // The panel pages' shared parts and the window's snack bars, made when the first panel page
    // is shown (held apart so that this header names no screen's namespace).
    struct PanelPages;

    // The sign-in pages' share of the panel screens' parts over the window: the image cache and
    // the support chat's opener; none without a loaded graph.
    struct SignInParts {
        ::vantrel::panel::PanelImageCache *imageCache = nullptr;
        std::function<QCoro::Task<void>(QWidget *caller, QString link, model::ChatType type, double width)>
            openOnlineSupport;
    };
    SignInParts signInParts(QWidget *window) const;

    void attach(ShellContext *context) { m_context = context; }
    ShellContext *context() const { return m_context; }

    // The page's title, the message named after its label.
    static QString title(model::PageLabel page);
    // The stand-in for a screen not built yet: its title, centred.
    static QWidget *placeholder(model::PageLabel page, QWidget *parent);

private:
    // The page's screen over the attached context; its placeholder until then.
    QWidget *build(model::PageLabel page, QWidget *parent) const;

    // The group icons' file cache, made with the first proxies page of a loaded graph.
    ::vantrel::ui::kit::ImageFileCache *groupIconCache() const;

    ShellContext *m_context = nullptr;
    mutable std::unique_ptr<PanelPages> m_panel;
    mutable std::unique_ptr<::vantrel::app::NetworkImageFileCache> m_groupIcons;
};

} // namespace vantrel::ui::shell

#pragma once

#include "model/Profile.h"
#include "ui/kit/overlay/Sheets.h"

#include <QList>
#include <QWidget>

namespace vantrel::app {
class AppController;
}

namespace vantrel::ui::kit {
class AdaptiveSheetScaffold;
class IconButton;
class ReorderableList;
} // namespace vantrel::ui::kit

namespace vantrel::ui::profiles {

// Reorders a copy of the profile list taken when the sheet opens; only the
// check button stores the order, applied to the profiles as they are then.
// Any other way out keeps the stored order.
class ReorderableProfilesSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReorderableProfilesSheet)

public:
    ReorderableProfilesSheet(app::AppController &controller, QList<model::Profile> profiles,
        kit::SheetType type, QWidget *parent = nullptr);

    const QList<model::Profile> &profiles() const { return m_profiles; }
    // Moves entry `from` to `to`, `to` counted before the entry is taken out.
    void reorder(int from, int to);
    // Closes the sheet, then stores the order.
    void confirm();

    kit::ReorderableList *list() const { return m_list; }
    kit::IconButton *checkButton() const { return m_check; }
    kit::AdaptiveSheetScaffold *scaffold() const { return m_scaffold; }

private:
    QWidget *buildRow(int index, bool isDecorator);

    app::AppController &m_controller;
    QList<model::Profile> m_profiles;
    kit::ReorderableList *m_list;
    kit::IconButton *m_check;
    kit::AdaptiveSheetScaffold *m_scaffold;
};

} // namespace vantrel::ui::profiles

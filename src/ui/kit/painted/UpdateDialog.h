#pragma once

#include "ui/kit/overlay/OverlayRoute.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace vantrel::ui::kit {

class ButtonBase;
class ThemeListener;

// What the program tells the update dialog about a newer version.
struct UpdateDialogParams {
    QString tagName;
    // Plain text; empty shows the dialog's title text instead.
    QString body;
    // The secondary action reads "Don't remind again" instead of "Cancel"
    // (an automatic check rather than one the user started).
    bool allowNoLongerRemind = false;
    bool forceUpdate = false;
    bool hasDownloadUrl = true;
    // The notice and the disabled action's label without a download address.
    QString downloadUnavailableText;
    QString downloadUnavailableActionText;
};

// The dialog's measures for a window width.
struct UpdateDialogLayout {
    bool compact = false;
    double horizontalInset = 24;
    double width = 360;
    double titleSize = 20;
    double tagLineSize = 14;
    double notesSize = 14.5;
    double actionTextSize = 14;
    double actionHeight = 56;
};

UpdateDialogLayout resolveUpdateDialogLayout(double windowWidth);

// The readable name of the system the client runs on, from Qt's product
// type; a Linux distribution reads "Linux".
QString updatePlatformName(const QString &productType, const QString &kernelType);
QString updatePlatformName();

// Announces a newer version: the tag, the notes, and a primary action that
// leads to the download. A forced update with a download address cannot be
// closed except through that action.
class UpdateDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialog)

public:
    enum class Arrangement { fullWidth, endBar, stacked, ratioRow };

    explicit UpdateDialog(UpdateDialogParams params, QWidget *parent = nullptr);

    const UpdateDialogParams &params() const { return m_params; }
    bool locked() const { return m_params.forceUpdate && m_params.hasDownloadUrl; }
    // How the actions are arranged at the dialog's present width.
    Arrangement arrangement() const { return m_arrangement; }
    ButtonBase *primaryAction() const { return m_primary; }
    // Null when a forced download hides it.
    ButtonBase *secondaryAction() const { return m_secondary; }
    QLabel *notesLabel() const { return m_notes; }
    QLabel *tagLabel() const { return m_tag; }
    QWidget *notice() const { return m_notice; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyTheme();
    // Places the actions for the width and returns the height they take.
    int layoutActions(int width, bool apply);

    UpdateDialogParams m_params;
    QWidget *m_header;
    QWidget *m_body;
    QLabel *m_title;
    QLabel *m_tag;
    QLabel *m_notes;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    // The text scale the notes' line spacing was set for.
    double m_textScale = 1.0;
    QWidget *m_actions;
    ButtonBase *m_primary;
    ButtonBase *m_secondary = nullptr;
    Arrangement m_arrangement = Arrangement::endBar;
    ThemeListener *m_listener = nullptr;
};

// The modal route of the update dialog: outside taps close it only when
// the update is not forced.
class UpdateDialogRoute final : public OverlayRoute {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateDialogRoute)

public:
    explicit UpdateDialogRoute(UpdateDialog *dialog);

    QRect placeContent(const QRect &area) const override;
    void paintContent(QPainter &painter, double t, const QPixmap &picture, const QRectF &box) const override;
    // A leave that closes the prompt (an exit, a sign-out) says "not now": false, never the
    // nothing that the user's own dismissal gives.
    std::optional<std::any> leftValue() const override { return std::any(false); }
};

// Shows the dialog over the root navigator of `context`: true when the
// download action was pressed, false when a leave closed it (not now), nothing otherwise (and, like every
// presenter, nothing when there is no navigator to show it on).
QCoro::Task<std::optional<bool>> showUpdateDialog(QWidget *context, UpdateDialogParams params);

} // namespace vantrel::ui::kit

#pragma once

#include "model/CommonRecords.h"
#include "model/Profile.h"
#include "ui/profiles/ProfilesContext.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class CommonChip;
class ExtendedFab;
class ListItem;
class OutlinedTextField;
} // namespace vantrel::ui::kit

namespace vantrel::ui::profiles {

class ProfileText;

// The minutes the interval field holds: a whole number, read as typed.
std::optional<qint64> parseIntervalMinutes(const QString &text);

// The form that changes one profile: its name, for a subscription its link
// and automatic updating, and its file, edited as text or replaced by an
// upload. Nothing is stored before Save; Save stores the edit directly,
// with a new file, or through a download from a changed link.
class EditProfileView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditProfileView)

public:
    EditProfileView(ProfilesContext context, model::Profile profile, QWidget *parent = nullptr);

    QCoro::Task<void> handleConfirm();
    QCoro::Task<void> editProfileFile();
    QCoro::Task<void> uploadProfileFile();
    void setAutoUpdate(bool value);

    bool hasPendingFile() const { return m_fileData.has_value(); }
    const std::optional<model::FileInfo> &fileInfo() const { return m_fileInfo; }

    kit::OutlinedTextField *nameField() const { return m_name; }
    // Null in a file form.
    kit::OutlinedTextField *urlField() const { return m_url; }
    kit::ListItem *autoUpdateRow() const { return m_autoUpdateRow; }
    kit::OutlinedTextField *intervalField() const { return m_interval; }
    QWidget *fileRow() const { return m_fileRow; }
    kit::CommonChip *editChip() const { return m_editChip; }
    kit::CommonChip *uploadChip() const { return m_uploadChip; }
    kit::ExtendedFab *saveButton() const { return m_save; }

signals:
    // The file information was read (or found missing).
    void fileInfoLoaded();

private:
    QCoro::Task<void> loadFileInfo();
    QCoro::Task<bool> handleBack(QWidget *guard);
    // Anything changed: a field, or a new file not stored yet.
    bool isEdited() const;
    QCoro::Task<void> handleSaveEdit(QWidget *editor, QString text);
    // The profile is still stored: a Save may write it. One deleted meanwhile (a password change,
    // the binder's clean-up) is never brought back; the user may copy what they typed.
    bool profileStillStored() const;
    QCoro::Task<void> tellProfileGone(QWidget *context, QString typed);
    QCoro::Task<bool> editorMayPop(QWidget *editor, QString text);
    bool validateShown();
    model::Profile editedProfile() const;
    void showFileInfo();
    void setPendingFile(QByteArray bytes);
    void closeForm();

    ProfilesContext m_context;
    const model::Profile m_profile;
    const bool m_isSubscription;
    bool m_autoUpdate;
    std::optional<model::FileInfo> m_fileInfo;
    std::optional<QString> m_fileText;
    std::optional<QByteArray> m_fileData;
    bool m_saving = false;
    // Save was answered on a road that takes the form away: it is stored before the form goes.
    bool m_savingOnALeave = false;

    kit::OutlinedTextField *m_name;
    kit::OutlinedTextField *m_url = nullptr;
    kit::ListItem *m_autoUpdateRow = nullptr;
    kit::OutlinedTextField *m_interval = nullptr;
    QWidget *m_fileRow;
    ProfileText *m_fileDesc;
    kit::CommonChip *m_editChip;
    kit::CommonChip *m_uploadChip;
    kit::ExtendedFab *m_save;
};

} // namespace vantrel::ui::profiles

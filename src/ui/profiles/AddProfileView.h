#pragma once

#include "ui/profiles/ProfilesContext.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::ui::kit {
class ListItem;
}

namespace vantrel::ui::profiles {

// Checks a subscription link as typed (no trimming): the error text, or
// none when it may be submitted.
std::optional<QString> validateProfileUrl(const QString &text);

// Where a new profile comes from: a QR code, a local file or a URL. It only
// collects the source; the controller reads, downloads and stores it.
class AddProfileView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddProfileView)

public:
    explicit AddProfileView(ProfilesContext context, QWidget *parent = nullptr);

    // The URL dialog; a submitted link is handed on without waiting.
    QCoro::Task<void> addFromUrl();

    kit::ListItem *qrCodeRow() const { return m_qrCode; }
    kit::ListItem *fileRow() const { return m_file; }
    kit::ListItem *urlRow() const { return m_url; }

private:
    ProfilesContext m_context;
    kit::ListItem *m_qrCode;
    kit::ListItem *m_file;
    kit::ListItem *m_url;
};

} // namespace vantrel::ui::profiles

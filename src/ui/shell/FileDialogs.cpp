/*
 * Answers file requests in two ways. The system version configures a dialog for each request and
 * passes it to one shared coroutine, which shows it, waits for it to finish and reads the choice.
 * The scripted version shows nothing: it logs the request and takes an answer from a queue.
 */
#include "ui/shell/FileDialogs.h"

#include <QFileDialog>

#include <QCoroSignal>

namespace vantrel::ui::shell {

namespace {

QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog *dialog)
{
    // Owned here; the window may close under it, which ends it as a cancel.
    QPointer<QFileDialog> guard = dialog;
    // The selection is read after the dialog closes, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    // The form with a time limit (none) answers empty if the dialog is gone.
    auto finishing = qCoro(dialog, &QFileDialog::finished, std::chrono::milliseconds(-1));
    const std::optional<int> result = co_await std::move(finishing);
    std::optional<QString> chosen;
    if (guard != nullptr) {
        // Only the first selected path is returned; the empty check guards `constFirst()`, which
        // needs a non-empty list.
        if (result && *result == QDialog::Accepted && !guard->selectedFiles().isEmpty()) {
            chosen = guard->selectedFiles().constFirst();
        }
        // Deferred because this may resume inside the dialog's own `finished` signal.
        guard->deleteLater();
    }
    co_return chosen;
}

} // namespace

SystemFileDialogs::SystemFileDialogs(QWidget *window)
    : m_window(window)
{
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::openFile(QString startDir)
{
    // If the window is gone, `m_window` is null and the dialog has no parent.
    auto *dialog = new QFileDialog(m_window, {}, startDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::openImage(QString startDir)
{
    auto *dialog = new QFileDialog(m_window, {}, startDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/bmp"), QStringLiteral("image/gif"), QStringLiteral("image/webp")});
    return runFileDialog(dialog);
}

QCoro::Task<std::optional<QString>> SystemFileDialogs::saveFile(QString proposedPath)
{
    auto *dialog = new QFileDialog(m_window, {}, proposedPath);
    // Unlike `ExistingFile`, this accepts a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    return runFileDialog(dialog);
}

// Takes answers in the order given. With a path and then a `nullopt` queued, the first call
// returns the path, the second the queued cancel, and later calls cancel because the queue is
// empty.
std::optional<QString> NextAnswerFileDialogs::next()
{
    if (m_answers.empty()) {
        return std::nullopt;
    }
    std::optional<QString> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

QCoro::Task<std::optional<QString>> NextAnswerFileDialogs::openFile(QString startDir)
{
    // Logged before the answer is taken, so a cancelled request is recorded too.
    m_asked << QStringLiteral("open ") + startDir;
    co_return next();
}

QCoro::Task<std::optional<QString>> NextAnswerFileDialogs::openImage(QString startDir)
{
    m_asked << QStringLiteral("image ") + startDir;
    co_return next();
}

QCoro::Task<std::optional<QString>> NextAnswerFileDialogs::saveFile(QString proposedPath)
{
    m_asked << QStringLiteral("save ") + proposedPath;
    co_return next();
}

} // namespace vantrel::ui::shell

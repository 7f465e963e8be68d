#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <deque>
#include <optional>

namespace vantrel::ui::shell {

// The system's file dialogs, each answering with the chosen path or none
// when the user cancelled. Tests give "next answers" instead.
class FileDialogs {
public:
    FileDialogs() = default;
    FileDialogs(const FileDialogs &) = delete;
    FileDialogs &operator=(const FileDialogs &) = delete;
    virtual ~FileDialogs() = default;

    virtual QCoro::Task<std::optional<QString>> openFile(QString startDir) = 0;
    virtual QCoro::Task<std::optional<QString>> openImage(QString startDir) = 0;
    // `proposedPath`: the folder and the file name offered.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString proposedPath) = 0;
};

// The dialogs of the desktop, modal to the window, without blocking the event loop.
class SystemFileDialogs final : public FileDialogs {
public:
    explicit SystemFileDialogs(QWidget *window);

    QCoro::Task<std::optional<QString>> openFile(QString startDir) override;
    QCoro::Task<std::optional<QString>> openImage(QString startDir) override;
    QCoro::Task<std::optional<QString>> saveFile(QString proposedPath) override;

private:
    QPointer<QWidget> m_window;
};

// Answers each dialog with the next answer given, or with a cancel when none
// is left; remembers where each dialog started.
class NextAnswerFileDialogs final : public FileDialogs {
public:
    void setNextAnswer(std::optional<QString> path) { m_answers.push_back(std::move(path)); }
    // "open <dir>", "image <dir>", "save <path>".
    const QStringList &asked() const { return m_asked; }

    QCoro::Task<std::optional<QString>> openFile(QString startDir) override;
    QCoro::Task<std::optional<QString>> openImage(QString startDir) override;
    QCoro::Task<std::optional<QString>> saveFile(QString proposedPath) override;

private:
    std::optional<QString> next();

    std::deque<std::optional<QString>> m_answers;
    QStringList m_asked;
};

} // namespace vantrel::ui::shell

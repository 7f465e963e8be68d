#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

namespace vantrel::ui::kit {

class CommonDialog;
class RadioGroup;

// A dialog that picks one of a list of options shown as radio rows; picking
// closes it with the option. It opens scrolled to the current option. From
// the keyboard the arrows walk the options (the list scrolls along), Home
// and End jump, and Enter or Space picks.
class OptionsDialogView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialogView)

public:
    // `choose` turns a row index into the value the dialog closes with.
    OptionsDialogView(const QString &title, const QStringList &texts, std::optional<qsizetype> selected,
        std::function<std::any(qsizetype)> choose, QWidget *parent = nullptr);

    CommonDialog *dialog() const { return m_dialog; }
    QList<QWidget *> rows() const { return m_rows; }
    RadioGroup *group() const { return m_group; }
    std::optional<qsizetype> selected() const { return m_selected; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(qsizetype index);

    CommonDialog *m_dialog;
    RadioGroup *m_group;
    QList<QWidget *> m_rows;
    std::optional<qsizetype> m_selected;
    std::function<std::any(qsizetype)> m_choose;
};

// The options dialog for any option type: `textBuilder` names each option.
template <typename T>
OptionsDialogView *makeOptionsDialog(const QString &title, const QList<T> &options,
    const std::optional<T> &value, const std::function<QString(const T &)> &textBuilder)
{
    QStringList texts;
    std::optional<qsizetype> selected;
    for (qsizetype i = 0; i < options.size(); ++i) {
        texts.append(textBuilder(options[i]));
        if (value && !selected && options[i] == *value) {
            selected = i;
        }
    }
    return new OptionsDialogView(
        title, texts, selected, [options](qsizetype i) { return std::any(options[i]); });
}

} // namespace vantrel::ui::kit

#pragma once

#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/navigation/Route.h"
#include "ui/kit/overlay/OptionsDialog.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <any>
#include <functional>
#include <optional>
#include <variant>

class QWidget;

namespace vantrel::ui::kit {

class RadioGroup;

// What a tap on a list row does. The delegates only describe it; the row
// carries it out and hands any answer back through the callback. None of
// them changes the value it shows: the owner hands the row a new delegate.

// A plain row: the tap runs the row's own onTap.
struct Delegate { };

// A switch at the end; a tap anywhere reports the negated value.
struct SwitchDelegate {
    bool value = false;
    std::function<void(bool)> onChanged;
};

// A radio at the start, for one option of `group`; a tap reports it.
struct RadioDelegate {
    QVariant value;
    RadioGroup *group = nullptr;
    std::function<void()> onTap;
};

// Opens a sub-page: the row grows into it on narrow windows, a side sheet
// (360 wide unless `maxWidth`) or, with `forceFull`, a full page shows it
// on wide ones. `onChanged` gets the value the page closed with, nothing
// when it closed without one.
struct OpenDelegate {
    std::function<QWidget *()> page;
    std::optional<double> maxWidth;
    bool blur = false;
    bool forceFull = false;
    std::function<void(std::optional<std::any>)> onChanged;

    // The same with the page's answer as the caller's type.
    template <typename T>
    static OpenDelegate typed(
        std::function<QWidget *()> page, std::function<void(std::optional<T>)> onChanged)
    {
        OpenDelegate delegate;
        delegate.page = std::move(page);
        if (onChanged) {
            delegate.onChanged = [onChanged = std::move(onChanged)](std::optional<std::any> value) {
                onChanged(resultAs<T>(std::move(value)));
            };
        }
        return delegate;
    }
};

// Picks one of a list of options in a dialog; `onChanged` gets the choice,
// or nothing when the dialog was dismissed.
struct OptionsDelegate {
    QString title;
    std::function<QWidget *()> dialog;
    std::function<void(std::optional<std::any>)> onChanged;

    template <typename T>
    static OptionsDelegate of(const QString &title, QList<T> options, std::optional<T> value,
        std::function<QString(const T &)> textBuilder, std::function<void(std::optional<T>)> onChanged)
    {
        OptionsDelegate delegate;
        delegate.title = title;
        delegate.dialog = [title, options = std::move(options), value = std::move(value),
                              textBuilder = std::move(textBuilder)]() -> QWidget * {
            return makeOptionsDialog<T>(title, options, value, textBuilder);
        };
        delegate.onChanged = [onChanged = std::move(onChanged)](std::optional<std::any> chosen) {
            if (onChanged) {
                onChanged(resultAs<T>(std::move(chosen)));
            }
        };
        return delegate;
    }
};

// Edits one text in a dialog; `onChanged` gets the text, or nothing when
// the dialog was dismissed.
struct InputDelegate {
    QString title;
    QString value;
    QString suffixText;
    std::function<void(std::optional<QString>)> onChanged;
    Validator validator;
    std::optional<QString> resetValue;
};

using ListItemDelegate
    = std::variant<Delegate, SwitchDelegate, RadioDelegate, OpenDelegate, OptionsDelegate, InputDelegate>;

} // namespace vantrel::ui::kit

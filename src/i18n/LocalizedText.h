#pragma once

#include "i18n/AppLocalizations.h"
#include "i18n/Localization.h"

#include <QObject>

#include <functional>
#include <utility>

namespace vantrel::i18n {

using TextOf = std::function<QString(const AppLocalizations &)>;

// Shows `text` through `apply` now and again after every change of locale, for as
// long as `owner` lives; the widget is never rebuilt for a new language.
inline void bindText(QObject *owner, TextOf text, std::function<void(const QString &)> apply)
{
    apply(text(appLocalizations()));
    QObject::connect(&Localization::instance(), &Localization::localeChanged, owner,
        [text = std::move(text), apply = std::move(apply)] { apply(text(appLocalizations())); });
}

// The common case: anything with setText (labels, buttons, actions).
template <typename Widget> void bindText(Widget *widget, TextOf text)
{
    bindText(widget, std::move(text), [widget](const QString &value) { widget->setText(value); });
}

} // namespace vantrel::i18n

#pragma once

#include "model/Enums.h"
#include "model/Operation.h"

#include <QList>
#include <QString>

#include <optional>

class QObject;

namespace vantrel::model {

// Records that the screens build. They carry operations, so they have no
// JSON form and compare their operations by identity.

// One field of an input form (named apart from the record toolkit's Field).
// The validator gives an error text, or none when the value is fine; a
// field may have no validator.
struct FormField {
    QString label;
    QString value;
    Operation<std::optional<QString>(const QString &)> validator;

    bool operator==(const FormField &) const = default;
};

// One entry of the app navigation. `icon` names the picture, which the
// interface layer draws, and `builder` makes the page under the given
// parent; this library links no widgets.
struct NavigationItem {
    QString icon;
    PageLabel label = PageLabel::dashboard;
    std::optional<QString> description; // name of the message that describes the page
    Operation<QObject *(QObject *parent)> builder;
    bool keep = true;
    std::optional<QString> path; // never set in this system
    QList<NavigationItemMode> modes;

    bool operator==(const NavigationItem &) const = default;
};

} // namespace vantrel::model

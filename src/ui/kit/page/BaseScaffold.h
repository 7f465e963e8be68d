#pragma once

#include <QList>
#include <QWidget>

namespace vantrel::ui::kit {

class CommonScaffold;

// The short frame of the settings pages: a title, actions and a body.
class BaseScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BaseScaffold)

public:
    BaseScaffold(
        const QString &title, QWidget *body, QList<QWidget *> actions = {}, QWidget *parent = nullptr);

    CommonScaffold *scaffold() const { return m_scaffold; }

private:
    CommonScaffold *m_scaffold;
};

} // namespace vantrel::ui::kit

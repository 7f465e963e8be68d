#pragma once

#include <QWidget>

namespace vantrel::ui::shell {

// The outermost layer: marks a pre-release build with a "PRE" banner in the
// top-end corner over everything else.
class AppEnvManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppEnvManager)

public:
    AppEnvManager(QWidget *child, QWidget *parent = nullptr);

    void setPre(bool pre);
    bool isPre() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QWidget *m_banner;
};

} // namespace vantrel::ui::shell

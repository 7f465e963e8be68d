#include "ui/panel/common/PanelModalSheetSurface.h"

#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::ui::panel {

PanelModalSheetSurface::PanelModalSheetSurface(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_options.padding);
    layout->setSpacing(0);
    layout->addWidget(child);
    new kit::ThemeListener(this, [this] { update(); });
}

int PanelModalSheetSurface::maxHeight(int windowHeight) const
{
    return static_cast<int>(std::floor(windowHeight * m_options.maxHeightFactor));
}

int PanelModalSheetSurface::bottomLift() const
{
    if (!m_options.liftWithKeyboard) {
        return 0;
    }
    const QInputMethod *input = QGuiApplication::inputMethod();
    return input != nullptr && input->isVisible() ? static_cast<int>(input->keyboardRectangle().height()) : 0;
}

int PanelModalSheetSurface::heightForWidth(int width) const
{
    const QLayout *box = layout();
    return box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
}

void PanelModalSheetSurface::paintEvent(QPaintEvent *)
{
    const kit::Theme &theme = kit::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double r = std::min({kTopRadius, box.width() / 2, box.height()});
    QPainterPath path;
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() + 1 - r, box.top());
    path.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    painter.fillPath(path, m_options.surfaceColor.value_or(theme.color(colour::Role::surface)));
}

} // namespace vantrel::ui::panel

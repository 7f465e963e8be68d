#include "ui/shell/AppEnvManager.h"

#include <QPainter>
#include <QPainterPath>

namespace vantrel::ui::shell {

namespace {

constexpr int kBannerSize = 60;
constexpr double kBannerText = 10.2;

// A red sash across the top-right corner with "PRE" on it.
class PreBanner final : public QWidget {
public:
    explicit PreBanner(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("preBanner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kBannerSize, kBannerSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(45);
        const QRectF sash(-kBannerSize, -9, 2.0 * kBannerSize, 18);
        painter.fillRect(sash.translated(0, -6), QColor(0xB0, 0x1E, 0x1E, 0xD8));
        QFont font;
        font.setPixelSize(static_cast<int>(kBannerText + 0.5));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(sash.translated(0, -6), Qt::AlignCenter, QStringLiteral("PRE"));
    }
};

} // namespace

AppEnvManager::AppEnvManager(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_banner(new PreBanner(this))
{
    setObjectName(QStringLiteral("appEnvManager"));
    child->setParent(this);
    m_banner->hide();
}

void AppEnvManager::setPre(bool pre)
{
    m_banner->setVisible(pre);
    m_banner->raise();
}

bool AppEnvManager::isPre() const
{
    return !m_banner->isHidden();
}

void AppEnvManager::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    m_banner->move(width() - m_banner->width(), 0);
    m_banner->raise();
    QWidget::resizeEvent(event);
}

} // namespace vantrel::ui::shell

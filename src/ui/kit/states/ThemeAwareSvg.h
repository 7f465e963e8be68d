#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace vantrel::ui::kit {

struct Theme;
class ThemeListener;

// "#rrggbb" in lower case, alpha dropped: how a theme colour is written
// into a drawing.
QString svgColorHex(QColor colour);

// The drawing with its four placeholder colours, written exactly as
// "#E8DEF8", "#6750A4", "#FDF7FF" and "#C4C7C5", replaced by the theme's
// surface container high, primary, surface and outline variant. Other
// spellings of the same colours stay as they are.
QByteArray themedSvg(QByteArray svg, const Theme &theme);

// A drawing from the assets in the current theme's colours, fitted into
// 200 by 200 and centred. A drawing that cannot be read shows the error
// icon instead.
class ThemeAwareSvg final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeAwareSvg)

public:
    static constexpr int kSide = 200;

    explicit ThemeAwareSvg(const QString &path, QWidget *parent = nullptr);
    ~ThemeAwareSvg() override;

    bool isLoaded() const;
    QString path() const { return m_path; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();

    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
    ThemeListener *m_listener = nullptr;
};

} // namespace vantrel::ui::kit

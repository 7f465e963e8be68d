/*
 * Derives sizes from a process-wide text scale that setCurrentTextScale() limits and the
 * one-argument ap() reads on each call. The function-local statics are computed on first use, so a
 * scale set later does not reach them.
 */
#include "i18n/Measures.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

#include <algorithm>

namespace vantrel::i18n {
namespace {

double g_textScale = 1.0;

} // namespace

void setCurrentTextScale(double scale)
{
    g_textScale = std::clamp(scale, 0.8, 1.4);
}

double currentTextScale()
{
    return g_textScale;
}

double ap(double value, double textScale)
{
    return value * (1 + (textScale - 1) * 0.5);
}

double ap(double value)
{
    return ap(value, currentTextScale());
}

double defaultTextScaleFactor()
{
    static const double factor = [] {
#ifdef Q_OS_WIN
        // Windows keeps "Make text bigger" as a percentage (100 to 225).
        const QSettings accessibility(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"), QSettings::NativeFormat);
        const int percent = accessibility.value(QStringLiteral("TextScaleFactor"), 100).toInt();
        // A value that is not a number turns into 0 in toInt() and so falls back to 1.0; 150 gives
        // 1.5.
        return percent > 0 ? percent / 100.0 : 1.0;
#else
        // Desktop Linux has no separate text-scale setting; fonts follow the DPI.
        return 1.0;
#endif
    }();
    return factor;
}

const BlurSpec &commonFilter()
{
    static const BlurSpec filter {5, 5, BlurSpec::Edges::Mirror};
    return filter;
}

const QMarginsF &baseInfoEdgeInsets()
{
    static const QMarginsF insets(ap(16), ap(16), ap(16), ap(16));
    return insets;
}

const QMarginsF &listHeaderPadding()
{
    static const QMarginsF padding(ap(16), ap(24), ap(8), ap(8));
    return padding;
}

double getWidgetHeight(int rows)
{
    // Two rows give 80 * 2 + 16 = 176 before scaling; zero rows would give -16, hence the lower
    // bound.
    return ap(std::max(0, 80 * rows + 16 * (rows - 1)));
}

} // namespace vantrel::i18n

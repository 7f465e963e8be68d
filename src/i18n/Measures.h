#pragma once

#include <QMarginsF>

// Sizes that follow the user's text scale, and the shared fixed measures.
namespace vantrel::i18n {

// The theme keeps the current text scale here (0.8 to 1.4); 1 until it does.
void setCurrentTextScale(double scale);
double currentTextScale();

// Half of the text scaling: ap(16) is 19.2 at a scale of 1.4 and 14.4 at 0.8.
double ap(double value, double textScale);
double ap(double value);

// The text scale the operating system reports, read once.
double defaultTextScaleFactor();

// Height of the window's own title area on desktop.
inline constexpr double kHeaderHeight = 40;

// The blur behind dialogs and sheets.
struct BlurSpec {
    enum class Edges { Mirror };
    double sigmaX;
    double sigmaY;
    Edges edges;
};
const BlurSpec &commonFilter();

// These keep the text scale of their first use.
const QMarginsF &baseInfoEdgeInsets();
const QMarginsF &listHeaderPadding();

// Height of a dashboard card spanning `rows` grid rows of 80 with gaps of 16.
double getWidgetHeight(int rows);

} // namespace vantrel::i18n

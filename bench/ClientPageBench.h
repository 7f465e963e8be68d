// The client's state on virtual time without a core, seen at a 1000 × 720
// window without a side bar, and a light window that holds one page and
// paints it into an image as a frame would: the setup of the benchmarks
// that measure one page of the client.
#pragma once

#include "app_run/AppRunFixture.h"
#include "colour/ColorScheme.h"
#include "ui/kit/ThemeScope.h"
#include "viewstate/PanelUser.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace vantrel::bench {

class NobodySignedIn final : public viewstate::PanelUser {
public:
    bool isLoggedIn() const override { return false; }
    state::Subscription listen(QObject *, state::Listener<bool>) override { return {}; }
};

struct ClientPageBench {
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 720;

    ClientPageBench()
    {
        h.controller->updateViewSize(QSizeF(kWidth, kHeight));
        h.run().sideWidthProvider().set(0);
    }

    // A new window holding `page`, shown; the previous window goes.
    void show(QWidget *page)
    {
        window = std::make_unique<QWidget>();
        new ui::kit::ThemeScope(window.get(),
            ui::kit::buildClientTheme(colour::makeScheme(0xFF4A90E2u, colour::Variant::tonalSpot, false),
                ui::kit::ThemeMode::light, 1.0));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->resize(kWidth, kHeight);
        window->show();
        frame = QImage(window->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // What is pending runs, then the window is painted once.
    void render()
    {
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        window->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }

    app::test::AppHarness h;
    NobodySignedIn user;
    std::unique_ptr<QWidget> window;
    QImage frame;
};

} // namespace vantrel::bench

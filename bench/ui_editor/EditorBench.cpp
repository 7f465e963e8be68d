// The editor page over a 3 MB profile of 5,000 proxies, offscreen: from
// building the page to its first painted frame (goal 300 ms), finding every
// match of "name" (goal 100 ms), and from a keystroke to the repainted
// frame (goal 16 ms).

#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorPage.h"
#include "ui/editor/FindController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>

#include <memory>

using namespace vantrel;

namespace {

// A profile as a large subscription delivers it: 5,000 proxies of a few
// kinds, one group naming them all, then rules, about 3 MB in all.
QString largeProfile()
{
    QString text
        = QStringLiteral("# 订阅配置\nmixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n"
                         "proxies:\n");
    // The capacity counts UTF-16 units, while the loop that ends the text measures UTF-8 bytes, so
    // this is only a hint that spares regrowth and not a limit.
    text.reserve(3 * 1024 * 1024 + 4096);
    for (int i = 0; i < 5000; ++i) {
        const QString n = QString::number(i);
        // The index makes each name, server and path distinct. Adding it to a twelve-digit base
        // keeps the last uuid group twelve digits wide: 42 gives 100000000042. A proxy holds
        // "name" twice, in its name and servername keys, so with the group's own key the text
        // holds it 10,001 times.
        text += QStringLiteral("  - name: \"节点-hk-") + n
            + QStringLiteral("\"\n    type: vmess\n    server: node") + n
            + QStringLiteral(".example-provider.net\n    port: 443\n    uuid: 8b0e1f4c-3c52-4a9b-9f0e-")
            + QString::number(100000000000LL + i)
            + QStringLiteral("\n    alterId: 0\n    cipher: auto\n    udp: true\n    tls: true\n"
                             "    skip-cert-verify: false\n    servername: cdn")
            + n + QStringLiteral(".example-provider.net\n    network: ws\n    ws-opts:\n      path: /ray/")
            + n + QStringLiteral("\n      headers:\n        Host: cdn") + n
            + QStringLiteral(".example-provider.net\n    client-fingerprint: chrome\n"
                             "    smux:\n      enabled: false\n      protocol: h2mux\n");
    }
    text += QStringLiteral("proxy-groups:\n  - name: Auto\n    type: url-test\n    proxies:\n");
    // These names must be spelled as in the proxies above, so that the group refers only to
    // proxies that exist.
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("      - \"节点-hk-") + QString::number(i) + QStringLiteral("\"\n");
    }
    text += QStringLiteral("rules:\n");
    int rule = 0;
    // Each check converts the whole text to UTF-8, so rules are added 2,000 at a time to keep the
    // checks few. The size can therefore pass 3 MB by up to one batch. The rule number runs on
    // across batches: the second starts at site2000.
    while (text.toUtf8().size() < 3 * 1024 * 1024) {
        for (int i = 0; i < 2000; ++i, ++rule) {
            text += QStringLiteral("  - DOMAIN-SUFFIX,site") + QString::number(rule)
                + QStringLiteral(".example.com,Auto\n");
        }
    }
    return text;
}

const QString &profile()
{
    // Built on the first call and shared from then on. Callers reach it before their timed loop,
    // which keeps the generating out of the figures.
    static const QString text = largeProfile();
    return text;
}

// Counts paints of one widget.
class PaintWatch final : public QObject {
public:
    // The watch filters the widget's events from here on, so it has to be made before the paint it
    // should see.
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counted as the event arrives, ahead of the painting itself. waitForPaint reads the count
        // only after processEvents returns, when that paint has finished.
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning true would swallow the event and the widget would not paint at all.
        return false;
    }
};

// The page comes back unparented and not yet shown: the caller owns it and attaches its PaintWatch
// before calling show.
std::unique_ptr<ui::editor::EditorPage> makePage()
{
    ui::editor::EditorPageProps props;
    props.label = QStringLiteral("profile");
    props.content = profile();
    props.languages = {model::Language::yaml};
    props.onSave = [](QWidget *, const QString &, const QString &) {};
    auto page = std::make_unique<ui::editor::EditorPage>(std::move(props));
    page->resize(1040, 720);
    return page;
}

// The caller must read the count before triggering the paint. Read afterwards, it could already
// include that paint, and the loop would wait for another. There is no timeout, so a repaint has
// to be on its way. The 5 ms bounds one round of event handling, not the whole wait.
void waitForPaint(const PaintWatch &watch, int before)
{
    while (watch.paints == before) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_EditorFirstPaint(benchmark::State &state)
{
    // Besides reporting the size, this call builds the profile before the first timer starts.
    state.counters["bytes"] = static_cast<double>(profile().toUtf8().size());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto page = makePage();
        PaintWatch watch(page->editor()->viewport());
        page->show();
        waitForPaint(watch, 0);
        // Manual time is given in seconds: 250,000,000 ns is reported as 0.25. Whatever follows in
        // the iteration, here tearing down the page, is not counted.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        page.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditorFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_FindEveryName(benchmark::State &state)
{
    auto page = makePage();
    page->show();
    QCoreApplication::processEvents();
    ui::editor::FindController &find = page->findController();
    // Mode and pattern are set once, outside the loop, so that the iterations repeat the same
    // search over the same text.
    find.findMode();
    find.setPattern(QStringLiteral("name"));
    for (auto _ : state) {
        find.search(true);
        benchmark::DoNotOptimize(find.result());
    }
    // The result is tested before it is read; without one the counter shows 0.
    state.counters["matches"] = find.result() ? static_cast<double>(find.result()->matches.size()) : 0;
}
BENCHMARK(BM_FindEveryName)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeystrokeToRepaint(benchmark::State &state)
{
    auto page = makePage();
    PaintWatch watch(page->editor()->viewport());
    page->show();
    // The page's first paint must be over before typing starts, or the first keystroke would be
    // credited with it.
    waitForPaint(watch, 0);
    ui::editor::CodeEditor *editor = page->editor();
    editor->setFocus();
    // Typing in the middle of the text, where an edit moves the most after it.
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, editor->byteLength() / 2);
    // The caret's line has to be on screen for the typed letter to show. Handling the events
    // afterwards gets the repaint from this jump out of the way before the first count is read.
    editor->ensureCursorVisible();
    QCoreApplication::processEvents();
    // Iterations alternate between typing "a" and deleting it, so the text is never more than one
    // character longer than at the start. The 200 iterations make 100 such pairs and leave it
    // unchanged.
    bool insert = true;
    for (auto _ : state) {
        // Taken before the key is sent, because sendEvent delivers it at once: a paint made during
        // that call then counts too, and the wait ends immediately.
        const int before = watch.paints;
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, insert ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
            insert ? QStringLiteral("a") : QString());
        QApplication::sendEvent(editor, &press);
        waitForPaint(watch, before);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        insert = !insert;
    }
}
BENCHMARK(BM_KeystrokeToRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

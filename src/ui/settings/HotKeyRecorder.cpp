#include "ui/settings/HotKeyRecorder.h"

#include "i18n/KeyLabels.h"
#include "i18n/LocalizedText.h"
#include "platform/keys/KeyCodes.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemeListener.h"
#include "ui/kit/ThemeScope.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/lists/CommonCard.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/page/WrapLayout.h"
#include "ui/settings/HotKeyView.h"
#include "ui/settings/ThemeText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel::ui::settings {

namespace {

using i18n::AppLocalizations;
using model::KeyboardModifier;

// The recorder's content is this wide whatever the window.
constexpr int kRecorderWidth = 300;
constexpr int kKeyGap = 8;
constexpr double kKeyFontSize = 16;
constexpr int kKeyPadding = 12;

} // namespace

KeyboardKeyBox::KeyboardKeyBox(std::uint32_t usage, QWidget *parent)
    : QWidget(parent)
    , m_usage(usage)
    , m_label(new QLabel(i18n::label(i18n::PhysicalKey(usage))))
{
    m_label->setObjectName(QStringLiteral("keyLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(kKeyPadding, kKeyPadding, kKeyPadding, kKeyPadding);
    innerLayout->addWidget(m_label);
    m_card = new kit::CommonCard(model::CommonCardType::filled, inner);
    // Pressable for the look of it: a key box acts on nothing.
    m_card->setOnPressed([] {});
    m_card->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    QFont font = m_label->font();
    font.setPixelSize(int(kKeyFontSize));
    m_label->setFont(font);
}

QString KeyboardKeyBox::text() const
{
    return m_label->text();
}

HotKeyRecorder::HotKeyRecorder(
    app::AppController &controller, model::HotKeyAction hotKeyAction, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_recorded(std::move(hotKeyAction))
    , m_content(new QWidget)
    , m_remove(new kit::Button(kit::ButtonKind::text, QString()))
    , m_confirm(new kit::Button(kit::ButtonKind::text, QString()))
{
    setObjectName(QStringLiteral("hotKeyRecorder"));
    m_remove->setObjectName(QStringLiteral("hotKeyRemove"));
    m_confirm->setObjectName(QStringLiteral("hotKeyConfirm"));
    i18n::bindText(m_remove, [](const AppLocalizations &l) { return l.remove(); });
    i18n::bindText(m_confirm, [](const AppLocalizations &l) { return l.confirm(); });
    // The keyboard belongs to the recording; the buttons answer the pointer.
    m_remove->setFocusPolicy(Qt::NoFocus);
    m_confirm->setFocusPolicy(Qt::NoFocus);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { handleRemove(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { handleConfirm(); });

    m_content->setFixedWidth(kRecorderWidth);
    new QVBoxLayout(m_content);
    m_content->layout()->setContentsMargins(0, 0, 0, 0);
    m_dialog = new kit::CommonDialog(
        HotKeyView::actionMessage(m_recorded.action), m_content, {m_remove, m_confirm}, std::nullopt, this);
    connect(&i18n::Localization::instance(), &i18n::Localization::localeChanged, this,
        [this] { m_dialog->titleLabel()->setText(HotKeyView::actionMessage(m_recorded.action)); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    setFocusPolicy(Qt::StrongFocus);
    rebuildContent();

    // Before the focus system sees a key: an application filter, installed
    // last and so asked first.
    qApp->installEventFilter(this);
    m_recording = true;
}

HotKeyRecorder::~HotKeyRecorder()
{
    stopRecording();
}

void HotKeyRecorder::stopRecording()
{
    if (m_recording) {
        m_recording = false;
        qApp->removeEventFilter(this);
    }
}

util::OrderedSet<KeyboardModifier> HotKeyRecorder::heldModifiers(
    const QSet<std::uint32_t> &held, std::uint32_t key)
{
    util::OrderedSet<KeyboardModifier> modifiers;
    for (const KeyboardModifier modifier : model::enumValues<KeyboardModifier>()) {
        const std::vector<std::uint32_t> &keys = model::physicalKeys(modifier);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            continue;
        }
        if (std::any_of(keys.begin(), keys.end(), [&held](std::uint32_t k) { return held.contains(k); })) {
            modifiers.insert(modifier);
        }
    }
    return modifiers;
}

QSet<std::uint32_t> HotKeyRecorder::heldNow(const QKeyEvent &event) const
{
    // The event says which of these are down at this moment, whether they
    // went down before the recorder opened or came up while another window
    // had the keyboard.
    static const std::pair<Qt::KeyboardModifier, KeyboardModifier> reported[] {
        {Qt::AltModifier, KeyboardModifier::alt},
        {Qt::ControlModifier, KeyboardModifier::control},
        {Qt::MetaModifier, KeyboardModifier::meta},
        {Qt::ShiftModifier, KeyboardModifier::shift},
    };
    QSet<std::uint32_t> held;
    for (const auto &[flag, modifier] : reported) {
        if (event.modifiers().testFlag(flag)) {
            held.insert(model::physicalKeys(modifier).front());
        }
    }
    // Caps lock and fn have no flag: they count while their key is down
    // since it went down here.
    for (const KeyboardModifier modifier : {KeyboardModifier::capsLock, KeyboardModifier::fn}) {
        for (const std::uint32_t key : model::physicalKeys(modifier)) {
            if (m_held.contains(key)) {
                held.insert(key);
            }
        }
    }
    return held;
}

bool HotKeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so no shortcut of the window fires for the key.
        event->accept();
        return true;
    case QEvent::KeyPress:
        record(*static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::KeyRelease:
        if (const auto usage = platform::keys::usageOf(*static_cast<QKeyEvent *>(event))) {
            m_held.remove(*usage);
        }
        return true;
    case QEvent::ApplicationDeactivate:
        // Keys let go of elsewhere send no release here.
        m_held.clear();
        return QWidget::eventFilter(watched, event);
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void HotKeyRecorder::record(const QKeyEvent &event)
{
    const auto usage = platform::keys::usageOf(event);
    if (!usage) {
        // A key without a place on the table cannot be grabbed by any
        // desktop; it changes nothing.
        return;
    }
    m_held.insert(*usage);
    model::HotKeyAction next;
    next.action = m_recorded.action;
    next.key = qint64(*usage);
    next.modifiers = heldModifiers(heldNow(event), *usage);
    if (next == m_recorded) {
        return;
    }
    m_recorded = next;
    rebuildContent();
}

void HotKeyRecorder::rebuildContent()
{
    QLayout *column = m_content->layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_prompt = nullptr;
    m_keyBoxes.clear();
    if (!m_recorded.key) {
        m_prompt = new QLabel;
        m_prompt->setObjectName(QStringLiteral("pressKeyboard"));
        m_prompt->setWordWrap(true);
        i18n::bindText(m_prompt, [](const AppLocalizations &l) { return l.pressKeyboard(); });
        followTextStyle(m_prompt, kit::TextRole::titleMedium, std::nullopt);
        column->addWidget(m_prompt);
        return;
    }
    auto *row = new QWidget;
    auto *wrap = new kit::WrapLayout(row, kKeyGap);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const KeyboardModifier modifier : m_recorded.modifiers) {
        auto *box = new KeyboardKeyBox(model::physicalKeys(modifier).front());
        m_keyBoxes << box;
        wrap->addWidget(box);
    }
    if (!m_recorded.modifiers.empty()) {
        auto *plus = new QLabel(QStringLiteral("+"));
        plus->setObjectName(QStringLiteral("plus"));
        plus->setAlignment(Qt::AlignCenter);
        followTextStyle(plus, kit::TextRole::titleMedium);
        plus->setMinimumHeight(m_keyBoxes.front()->sizeHint().height());
        wrap->addWidget(plus);
    }
    auto *keyBox = new KeyboardKeyBox(std::uint32_t(*m_recorded.key));
    m_keyBoxes << keyBox;
    wrap->addWidget(keyBox);
    column->addWidget(row);
}

void HotKeyRecorder::handleConfirm()
{
    const model::HotKeyAction recorded = m_recorded;
    stopRecording();
    kit::Navigator::closeRouteOf(this);
    app::GlobalState &global = m_controller.globalState();
    const AppLocalizations texts = i18n::appLocalizations();
    if (!recorded.key || recorded.modifiers.empty()) {
        global.showMessage(texts.tip(), texts.inputCorrectHotkey());
        return;
    }
    const auto sameSet
        = [](const util::OrderedSet<KeyboardModifier> &a, const util::OrderedSet<KeyboardModifier> &b) {
              return a.size() == b.size()
                  && std::all_of(a.begin(), a.end(), [&b](KeyboardModifier m) { return b.contains(m); });
          };
    // This action's own binding counts too: confirming it unchanged is a
    // conflict like any other.
    for (const model::HotKeyAction &stored :
        m_controller.root().configStates().hotKeyActionsProvider().value()) {
        if (stored.key == recorded.key && sameSet(stored.modifiers, recorded.modifiers)) {
            global.showMessage(texts.tip(), texts.hotkeyConflict());
            return;
        }
    }
    m_controller.updateOrAddHotKeyAction(recorded);
}

void HotKeyRecorder::handleRemove()
{
    stopRecording();
    kit::Navigator::closeRouteOf(this);
    model::HotKeyAction cleared;
    cleared.action = m_recorded.action;
    m_controller.updateOrAddHotKeyAction(cleared);
}

} // namespace vantrel::ui::settings

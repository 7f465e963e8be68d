/*
 * Edits one rule line through fields for its type, content, target and two options.
 * readEditedLine() takes an existing line apart, initState() loads the fields from it, and
 * ruleLine() joins them again when submit() finds them valid. The type lives in two members:
 * m_ruleAction, and m_keptKeyword, which wins over it in the button text and in the written line
 * for as long as it is set. Changes to the type or the options are made in the members first, and
 * refresh() then carries them to the widgets.
 */
#include "ui/rules/AddOrEditRuleDialog.h"

#include "i18n/LocalizedText.h"
#include "ui/kit/controls/Button.h"
#include "ui/kit/controls/Dropdown.h"
#include "ui/kit/controls/IconButton.h"
#include "ui/kit/controls/OutlinedTextField.h"
#include "ui/kit/lists/SettingCards.h"
#include "ui/kit/navigation/Navigator.h"
#include "ui/kit/overlay/CommonDialog.h"
#include "ui/kit/overlay/DialogPresenters.h"
#include "ui/kit/overlay/OptionsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::ui::rules {

using model::RuleAction;

namespace {

// The target field is narrower than the dialog: targets are short names.
constexpr int kTargetWidth = 200;
constexpr double kTargetListMaxHeight = 250;

// What the fields start with when a rule is edited.
struct EditedLine {
    // Stands as the default when the line names no known type.
    RuleAction action = RuleAction::DOMAIN;
    // Set when the line's keyword must be written back as it is instead of the text of `action`.
    std::optional<QString> keptKeyword;
    QString content;
    QString target;
    bool src = false;
    bool noResolve = false;
};

bool isOffered(RuleAction action)
{
    return addedRuleActions().contains(action);
}

// Lets the model's parser read the line first. A line it refuses is split by hand below, so that
// whatever can be recognised still reaches the fields.
EditedLine readEditedLine(const QString &value)
{
    EditedLine line;
    try {
        const model::ParsedRule parsed = model::ParsedRule::parseString(value);
        line.action = parsed.ruleAction;
        line.src = parsed.src;
        line.noResolve = parsed.noResolve;
        if (parsed.unknownKeyword) {
            line.keptKeyword = *parsed.unknownKeyword;
        } else if (!isOffered(parsed.ruleAction)) {
            line.keptKeyword = model::enumQtText(parsed.ruleAction);
        }
        // A rule set names its provider, a sub-rule its sub-rule, where
        // other types have content and target; the fields show them so
        // that saving gives the same line back.
        line.content = parsed.ruleProvider.value_or(parsed.content.value_or(QString()));
        // A part the line lacks becomes empty text. MATCH, for one, may come without content, and
        // the dialog's content validator lets that pass.
        line.target = parsed.subRule.value_or(parsed.ruleTarget.value_or(QString()));
        return line;
    } catch (const model::RuleParseError &) {
        // Fewer than two parts: at most a keyword to keep; the user fills in
        // the rest.
    }
    // The option words are picked out wherever they stand, and of the parts left only the first is
    // used, as the keyword. The line `DOMAIN` alone gives that type with empty content and target.
    QStringList parts;
    for (const QString &part : value.split(u',')) {
        if (part == QLatin1String("src")) {
            line.src = true;
        } else if (part == QLatin1String("no-resolve")) {
            line.noResolve = true;
        } else {
            parts.append(part);
        }
    }
    // value(0) yields an empty string when no part is left, as for the line `src`; the type then
    // stays at its default and no keyword is kept.
    const QString keyword = parts.value(0);
    if (const auto action = model::enumFromText<RuleAction>(keyword.toStdString())) {
        line.action = *action;
        if (!isOffered(*action)) {
            line.keptKeyword = keyword;
        }
    } else if (!keyword.isEmpty()) {
        line.keptKeyword = keyword;
    }
    return line;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. initState() takes its first entry as the type of a new rule, so it must not be
// empty.
const QList<RuleAction> &addedRuleActions()
{
    static const QList<RuleAction> actions = [] {
        QList<RuleAction> offered;
        for (const RuleAction action : model::enumValues<RuleAction>()) {
            if (action != RuleAction::RULE_SET && action != RuleAction::SUB_RULE
                && action != RuleAction::MATCH) {
                offered.append(action);
            }
        }
        return offered;
    }();
    return actions;
}

AddOrEditRuleDialog::AddOrEditRuleDialog(std::optional<model::Rule> rule, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(rule))
    , m_type(new kit::Button(kit::ButtonKind::tonal, QString()))
    , m_content(new kit::OutlinedTextField)
    , m_target(new kit::EditableDropdown(QString()))
    , m_options(new QWidget)
    , m_sourceIp(new kit::SettingTextCard(QString(), false,
          [this] {
              // The member is what counts: the card shows the new state only once refresh() has
              // copied it there.
              m_src = !m_src;
              refresh();
          }))
    , m_noResolveCard(new kit::SettingTextCard(QString(), false,
          [this] {
              m_noResolve = !m_noResolve;
              refresh();
          }))
    , m_confirm(new kit::Button(kit::ButtonKind::text, QString()))
{
    connect(m_type, &QAbstractButton::clicked, this, [this] { chooseType(); });

    i18n::bindText(
        m_content, [](const i18n::AppLocalizations &l) { return l.content(); },
        [this](const QString &label) { m_content->setLabel(label); });
    m_content->setValidator([this](const QString &text) -> std::optional<QString> {
        // MATCH is the one kept type without content.
        if (text.isEmpty() && m_keptKeyword != QStringLiteral("MATCH")) {
            const auto &l = i18n::appLocalizations();
            return l.emptyTip(l.content());
        }
        return std::nullopt;
    });
    connect(m_content, &kit::OutlinedTextField::submitted, this, [this] { submit(); });

    m_target->setFixedWidth(kTargetWidth);
    m_target->setMaxMenuHeight(kTargetListMaxHeight);
    i18n::bindText(
        m_target, [](const i18n::AppLocalizations &l) { return l.ruleTarget(); },
        [this](const QString &label) {
            m_target->field()->setLabel(label);
            m_target->setAccessibleName(label);
            m_target->arrowButton()->setAccessibleName(label);
        });
    // The target is required whatever the type, a kept MATCH included.
    m_target->field()->setValidator([](const QString &text) -> std::optional<QString> {
        if (text.isEmpty()) {
            const auto &l = i18n::appLocalizations();
            return l.emptyTip(l.ruleTarget());
        }
        return std::nullopt;
    });

    i18n::bindText(m_sourceIp, [](const i18n::AppLocalizations &l) { return l.sourceIp(); });
    i18n::bindText(m_noResolveCard, [](const i18n::AppLocalizations &l) { return l.noResolve(); });
    auto *cards = new QHBoxLayout(m_options);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    cards->addWidget(m_sourceIp, 1);
    cards->addWidget(m_noResolveCard, 1);

    i18n::bindText(m_confirm, [](const i18n::AppLocalizations &l) { return l.confirm(); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { submit(); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_type, 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(m_content);
    column->addWidget(m_target, 0, Qt::AlignLeft);
    column->addWidget(m_options);
    m_dialog = new kit::CommonDialog(QString(), content, {m_confirm}, std::nullopt, this);
    const bool editing = m_rule.has_value();
    i18n::bindText(m_dialog->titleLabel(),
        [editing](const i18n::AppLocalizations &l) { return editing ? l.editRule() : l.addRule(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);

    // Must come last: it fills the fields and calls refresh(), which use the widgets made above.
    initState();
}

void AddOrEditRuleDialog::initState()
{
    m_targetEntries.clear();
    // The model's own targets are offered as a menu; the field can hold other names too, as the
    // target of an edited rule is set as plain text.
    for (const model::RuleTarget target : model::enumValues<model::RuleTarget>()) {
        m_targetEntries.append(model::enumQtText(target));
    }
    m_target->setItems(m_targetEntries);
    // A new rule leaves both options at their initial false.
    if (!m_rule) {
        m_ruleAction = addedRuleActions().first();
        m_keptKeyword.reset();
        m_content->setText(QString());
        m_target->setText(m_targetEntries.first());
    } else {
        const EditedLine line = readEditedLine(m_rule->value);
        m_ruleAction = line.action;
        m_keptKeyword = line.keptKeyword;
        m_src = line.src;
        m_noResolve = line.noResolve;
        m_content->setText(line.content);
        m_target->setText(line.target);
    }
    refresh();
}

QString AddOrEditRuleDialog::keyword() const
{
    return m_keptKeyword.value_or(model::enumQtText(m_ruleAction));
}

bool AddOrEditRuleDialog::takesOptions() const
{
    // A kept keyword hides the option cards, but the flags read from its line stay in the members,
    // and ruleLine() still writes them.
    return !m_keptKeyword && model::hasParams(m_ruleAction);
}

void AddOrEditRuleDialog::setRuleAction(RuleAction action)
{
    m_ruleAction = action;
    // Without this, keyword() and ruleLine() would go on using the old keyword and the picked type
    // would have no effect.
    m_keptKeyword.reset();
    refresh();
}

void AddOrEditRuleDialog::refresh()
{
    m_type->setText(keyword());
    m_type->setAccessibleName(keyword());
    m_sourceIp->setSelected(m_src);
    m_noResolveCard->setSelected(m_noResolve);
    m_options->setVisible(takesOptions());
}

QString AddOrEditRuleDialog::ruleLine() const
{
    if (m_keptKeyword) {
        // Written back as it came, with the options it had: this client
        // cannot tell which of them such a type takes.
        QStringList parts {*m_keptKeyword};
        const QString content = m_content->text();
        // Only a MATCH without content leaves the content part out, giving `MATCH,DIRECT`. Another
        // kept type keeps an empty part, as in `FOO,,DIRECT`, so that the target does not slip
        // into the content's place.
        if (!content.isEmpty() || *m_keptKeyword != QStringLiteral("MATCH")) {
            parts.append(content);
        }
        parts.append(m_target->text());
        if (m_src) {
            parts.append(QStringLiteral("src"));
        }
        if (m_noResolve) {
            parts.append(QStringLiteral("no-resolve"));
        }
        return parts.join(u',');
    }
    // An offered type leaves the layout of the line to the model, the counterpart of the parser
    // that readEditedLine() uses.
    model::ParsedRule parsed;
    parsed.ruleAction = m_ruleAction;
    parsed.content = m_content->text();
    parsed.ruleTarget = m_target->text();
    parsed.noResolve = m_noResolve;
    parsed.src = m_src;
    return parsed.value();
}

void AddOrEditRuleDialog::submit()
{
    // Every field shows its error at once, not only the first.
    const bool contentValid = m_content->validate();
    // Called ahead of the condition, because `||` would skip this check once the content had
    // failed.
    const bool targetValid = m_target->field()->validate();
    if (!contentValid || !targetValid) {
        return;
    }
    const QString line = ruleLine();
    const model::Rule result = m_rule ? model::Rule {m_rule->id, line} : model::Rule::fromLine(line);
    // The result travels as a std::any holding a model::Rule, so whoever takes it from the route
    // must ask for exactly that type.
    kit::Navigator::closeRouteOf(this, std::any(result));
}

QCoro::Task<void> AddOrEditRuleDialog::chooseType()
{
    // A second click while the list is still open ends here, so no two lists can be open for one
    // dialog.
    if (m_choosing) {
        co_return;
    }
    m_choosing = true;
    // The dialog may be destroyed while the list is awaited. After the wait no member may be
    // touched, not even m_choosing, before this pointer has been checked.
    QPointer<AddOrEditRuleDialog> self(this);
    // With a kept keyword nothing is marked as current, since m_ruleAction may then be a mere
    // default that the line never named.
    const std::optional<RuleAction> current = m_keptKeyword ? std::nullopt : std::optional(m_ruleAction);
    auto *options = kit::makeOptionsDialog<RuleAction>(i18n::appLocalizations().ruleName(),
        addedRuleActions(), current, [](const RuleAction &action) { return model::enumQtText(action); });
    auto shown = kit::showCommonDialogAs<RuleAction>(this, options);
    const std::optional<RuleAction> chosen = co_await shown;
    if (!self) {
        co_return;
    }
    m_choosing = false;
    // No value means the list was dismissed; a kept keyword then survives.
    if (chosen) {
        setRuleAction(*chosen);
    }
}

} // namespace vantrel::ui::rules

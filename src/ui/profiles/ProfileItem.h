#pragma once

#include "model/Profile.h"
#include "ui/kit/overlay/CommonPopupMenu.h"
#include "ui/profiles/ProfilesContext.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::ui::kit {
class CommonCard;
class CommonPopupBox;
class FadeThroughBox;
class SubscriptionInfoView;
class ThemeListener;
} // namespace vantrel::ui::kit

namespace vantrel::ui::profiles {

// One line of a card, painted in a text role and a colour role, cut with an
// ellipsis. Profile names are data: always plain text.
class ProfileText final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileText)

public:
    ProfileText(int role, int colour, double opacity, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_role;
    int m_colour;
    double m_opacity;
    QString m_text;
    kit::ThemeListener *m_listener;
};

// The card of one profile: its name, usage and age, the mark of the current
// profile, and the menu of what can be done with it. It holds no state of
// its own; every action goes through the controller or the global state.
class ProfileItem final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileItem)

public:
    ProfileItem(ProfilesContext context, model::Profile profile, std::optional<QString> groupValue,
        std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    // The grid hands over the stored profile after each change.
    void setProfile(const model::Profile &profile, const std::optional<QString> &groupValue);
    const model::Profile &profile() const { return m_profile; }

    // The menu's entries as they stand now.
    QList<kit::PopupMenuItemData> menuItems();

    void edit();
    QCoro::Task<void> preview();
    QCoro::Task<void> sync();
    void openOverride();
    void copyLink();
    QCoro::Task<void> exportFile();
    QCoro::Task<void> deleteProfile();

    kit::CommonCard *card() const { return m_card; }
    ProfileText *nameText() const { return m_name; }
    ProfileText *ageText() const { return m_age; }
    kit::SubscriptionInfoView *usage() const { return m_usage; }
    kit::FadeThroughBox *trailing() const { return m_trailing; }
    // The menu while the profile is not updating, else null.
    kit::CommonPopupBox *menuBox() const { return m_menu; }

private:
    void refresh();
    void updateAge();

    ProfilesContext m_context;
    model::Profile m_profile;
    std::optional<QString> m_groupValue;
    std::function<void(const QString &)> m_onChanged;
    kit::CommonCard *m_card;
    ProfileText *m_name;
    kit::SubscriptionInfoView *m_usage;
    ProfileText *m_age;
    kit::FadeThroughBox *m_trailing;
    kit::CommonPopupBox *m_menu = nullptr;
    bool m_shownUpdating = false;
    bool m_built = false;
};

} // namespace vantrel::ui::profiles

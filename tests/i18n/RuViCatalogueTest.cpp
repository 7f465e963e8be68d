// The Russian and Vietnamese catalogues as users read them: the fixed wording that
// screens and support notes depend on, the Russian count forms, and what each
// catalogue leaves in English on purpose.
#include "LocalizationFixture.h"

#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

// Sorted and in UTF-8, so a failure names the messages rather than code units.
std::string sortedNames(const QSet<QString> &names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(u", "_s).toStdString();
}

const CatalogueData &generated(QStringView locale)
{
    const auto all = generatedCatalogues();
    const auto found = std::find_if(all.begin(), all.end(), [&](const CatalogueData &data) {
        return QStringView(data.localeName.data(), qsizetype(data.localeName.size())) == locale;
    });
    EXPECT_NE(found, all.end()) << locale.toString().toStdString();
    return found != all.end() ? *found : all.front();
}

// A name that screens compute at run time, asked for as they ask.
QString named(const QString &name)
{
    return Localization::instance().textForName(name);
}

QString nameOf(const EntrySpec &entry)
{
    return QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
}

TEST_F(LocalizationTest, RussianQuotedTextsStandExactly)
{
    const AppLocalizations texts = load(u"ru"_s);
    expectRows({
        {texts.deleteTip(u"профиль"_s), u"Вы уверены, что хотите удалить текущий профиль?"_s},
        {texts.portTip(texts.port()), u"Порт должен быть числом от 1024 до 49151"_s},
        {texts.panelCachedConfigStale(u"3"_s), u"Кэшированная облачная конфигурация старше 3 дн."_s},
        {texts.panelSubscribeProfileUpdateFailed(u"тайм-аут"_s),
            u"Не удалось обновить конфигурацию узлов: тайм-аут"_s},
        {texts.retryStopped(3), u"Повтор остановлен (попытка 3/5)"_s},
        {texts.retryAfterSeconds(10, 2), u"Повтор через 10с (попытка 2/5)"_s},
        {*findExact(u"ru"_s)->text(u"loginPrompt", {u"панель"_s}), u"Войти в панель"_s},
        {texts.port(), u"Порт"_s},
        {texts.profile(), u"Профиль"_s},
        {named(u"rule"_s), u"Правило"_s},
        {named(u"global"_s), u"Глобальный"_s},
        {named(u"direct"_s), u"Прямой"_s},
        {named(u"expand"_s), u"Стандартный"_s},
        {named(u"shrink"_s), u"Сжать"_s},
        {named(u"min"_s), u"Мин"_s},
        {named(u"tab"_s), u"Вкладка"_s},
        {named(u"list"_s), u"Список"_s},
        {named(u"dashboard"_s), u"Панель управления"_s},
        {named(u"shop"_s), u"Магазин"_s},
        {named(u"proxies"_s), u"Прокси"_s},
        {named(u"profiles"_s), u"Профили"_s},
        {named(u"requests"_s), u"Запросы"_s},
        {named(u"connections"_s), u"Соединения"_s},
        {named(u"resources"_s), u"Ресурсы"_s},
        {named(u"logs"_s), u"Логи"_s},
        {named(u"account"_s), u"Аккаунт"_s},
        {named(u"requestsDesc"_s), u"Просмотр последних записей запросов"_s},
        {named(u"connectionsDesc"_s), u"Просмотр текущих данных о соединениях"_s},
        {named(u"resourcesDesc"_s), u"Информация, связанная с внешними ресурсами"_s},
        {named(u"logsDesc"_s), u"Записи захвата логов"_s},
        {named(u"tonalSpotScheme"_s), u"Тональный акцент"_s},
        {named(u"fidelityScheme"_s), u"Точная передача"_s},
        {named(u"monochromeScheme"_s), u"Монохром"_s},
        {named(u"neutralScheme"_s), u"Нейтральные"_s},
        {named(u"vibrantScheme"_s), u"Яркие"_s},
        {named(u"expressiveScheme"_s), u"Экспрессивные"_s},
        {named(u"contentScheme"_s), u"Контентная тема"_s},
        {named(u"rainbowScheme"_s), u"Радужные"_s},
        {named(u"fruitSaladScheme"_s), u"Фруктовый микс"_s},
        {named(u"action_start"_s), u"Старт/Стоп"_s},
        {named(u"action_view"_s), u"Показать/Скрыть"_s},
        {named(u"action_mode"_s), u"Переключить режим"_s},
        {named(u"action_proxy"_s), u"Системный прокси"_s},
        {named(u"action_tun"_s), u"TUN"_s},
        {texts.tun(), u"TUN"_s},
        {named(u"ru"_s), u"Русский"_s},
        {named(u"zh_TW"_s), u"中文繁體"_s},
        // Status 4 is a paid order credited to the account, not a failure.
        {texts.orderStatus4(), u"Зачтён"_s},
    });
}

// A template cannot know a label's gender or case, nor inflect a count passed as
// text, so labels stand after a colon or in brackets and counts take forms that
// fit every number. Checked with the labels and counts the screens pass.
TEST_F(LocalizationTest, RussianTemplatesAgreeWithRealLabelsAndCounts)
{
    const AppLocalizations texts = load(u"ru"_s);
    expectRows({
        {texts.numberTip(texts.port()), u"Порт должен быть числом"_s},
        {texts.numberTip(texts.interval()), u"Интервал должен быть числом"_s},
        {texts.emptyTip(texts.port()), u"Заполните поле Порт"_s},
        {texts.emptyTip(texts.ruleTarget()), u"Заполните поле Цель правила"_s},
        {texts.existsTip(texts.value()), u"Значение: такое значение уже существует"_s},
        {texts.existsTip(texts.name()), u"Название: такое значение уже существует"_s},
        {texts.nullTip(texts.rule()), u"Правило: пока пусто"_s},
        {texts.nullTip(texts.script()), u"Скрипт: пока пусто"_s},
        {texts.deleteMultipTip(texts.rule()),
            u"Вы уверены, что хотите удалить выбранные элементы (Правило)?"_s},
        {texts.details(texts.connection()), u"Соединение: подробности"_s},
        {texts.details(texts.profile()), u"Профиль: подробности"_s},
        {texts.urlTip(texts.value()), u"Значение не является URL-адресом"_s},
        {texts.overrideScriptWarningTitle(), u"Важное предупреждение"_s},
        {texts.overrideScriptWarningSupport(),
            u"Служба поддержки не консультирует по скриптам переопределения"_s},
        // The referral reward is earned, not a fee.
        {texts.commissionBalance(), u"Баланс вознаграждений"_s},
        {texts.totalCommission(), u"Всего вознаграждений"_s},
        {texts.ruleName(), u"Тип правила"_s},
        {texts.tcpConcurrent(), u"Параллельные TCP-соединения"_s},
    });
    for (const int count : {1, 2, 5, 21}) {
        const QString n = QString::number(count);
        expectRows({
            {texts.selectedCountTitle(n), u"Выбрано: "_s + n},
            {n + texts.entries(), n + u" шт."_s},
            {n + texts.unitDevice(), n + u" устр."_s},
        });
    }
}

// Each counted message gives its one, few and many forms by the Russian rule; few
// and other read alike, and other serves only counts with a fraction.
TEST_F(LocalizationTest, RussianCountsPickTheirPluralForm)
{
    const AppLocalizations texts = load(u"ru"_s);
    struct Counted {
        const char *name;
        std::function<QString(qint64)> text;
        QString prefix, one, few, many;
    };
    const Counted messages[] = {
        {"minutesAgo", [&](qint64 n) { return texts.minutesAgo(n); }, {}, u" минута назад"_s,
            u" минуты назад"_s, u" минут назад"_s},
        {"hoursAgo", [&](qint64 n) { return texts.hoursAgo(n); }, {}, u" час назад"_s, u" часа назад"_s,
            u" часов назад"_s},
        {"daysAgo", [&](qint64 n) { return texts.daysAgo(n); }, {}, u" день назад"_s, u" дня назад"_s,
            u" дней назад"_s},
        {"monthsAgo", [&](qint64 n) { return texts.monthsAgo(n); }, {}, u" месяц назад"_s, u" месяца назад"_s,
            u" месяцев назад"_s},
        {"yearsAgo", [&](qint64 n) { return texts.yearsAgo(n); }, {}, u" год назад"_s, u" года назад"_s,
            u" лет назад"_s},
        {"trafficResetInDays", [&](qint64 n) { return texts.trafficResetInDays(n); },
            u"Сброс трафика через "_s, u" день"_s, u" дня"_s, u" дней"_s},
    };
    enum Form { One, Few, Many };
    const std::pair<qint64, Form> counts[] = {{1, One}, {2, Few}, {5, Many}, {11, Many}, {21, One}, {22, Few},
        {25, Many}, {0, Many}, {12, Many}, {14, Many}, {24, Few}, {111, Many}, {101, One}};
    for (const auto &message : messages) {
        for (const auto &[count, form] : counts) {
            const QString suffix = form == One ? message.one : form == Few ? message.few : message.many;
            EXPECT_EQ(message.text(count).toStdString(),
                QString(message.prefix + QString::number(count) + suffix).toStdString())
                << message.name << " " << count;
        }
    }
    expectRows({
        {texts.yearsAgo(21), u"21 год назад"_s},
        {texts.trafficResetInDays(31), u"Сброс трафика через 31 день"_s},
        {texts.minutesAgo(59), u"59 минут назад"_s},
    });

    // A count such as 1.5 falls under other, which the Russian rule gives no whole
    // count, so that form is read straight from the catalogue's table.
    const CatalogueData &russian = generated(u"ru");
    for (const auto &message : messages) {
        const auto entry = std::find_if(russian.entries.begin(), russian.entries.end(),
            [&](const EntrySpec &e) { return nameOf(e) == QLatin1String(message.name); });
        ASSERT_NE(entry, russian.entries.end()) << message.name;
        EXPECT_EQ(entry->formCount, 4) << message.name;
        // A locale without plural rules classes every count as other.
        EXPECT_EQ(evaluateEntry(russian, *entry, {u"1.5"_s}, u"und").toStdString(),
            QString(message.prefix + u"1.5"_s + message.few).toStdString())
            << message.name;
    }
}

TEST_F(LocalizationTest, VietnameseQuotedTextsStandExactly)
{
    const AppLocalizations texts = load(u"vi"_s);
    expectRows({
        {texts.deleteMultipTip(u"hồ sơ"_s), u"Bạn có chắc muốn xóa hồ sơ đã chọn không?"_s},
        {texts.deleteTip(u"hồ sơ"_s), u"Bạn có chắc muốn xóa hồ sơ hiện tại không?"_s},
        {texts.details(u"Kết nối"_s), u"Chi tiết Kết nối"_s},
        {texts.emptyTip(u"Cổng"_s), u"Cổng không được để trống"_s},
        {texts.existsTip(u"Khóa"_s), u"Khóa đã tồn tại"_s},
        {texts.nullTip(u"hồ sơ"_s), u"Không có hồ sơ"_s},
        {texts.numberTip(u"Chu kỳ"_s), u"Chu kỳ phải là số"_s},
        {texts.portTip(u"Cổng"_s), u"Cổng phải nằm trong khoảng 1024 đến 49151"_s},
        {texts.urlTip(u"Địa chỉ"_s), u"Địa chỉ phải là URL"_s},
        {texts.panelCachedConfigStale(u"3"_s), u"Cấu hình đám mây trong bộ nhớ đệm đã cũ hơn 3 ngày"_s},
        {texts.panelSubscribeProfileUpdateFailed(u"timeout"_s), u"Cập nhật cấu hình nút thất bại: timeout"_s},
        {texts.retryAfterSeconds(10, 2), u"Thử lại sau 10 giây (lần 2/5)"_s},
        {texts.retryStopped(3), u"Đã dừng thử lại (lần 3/5)"_s},
        {texts.selectedCountTitle(u"4"_s), u"Đã chọn 4 mục"_s},
        {texts.trafficResetInDays(1), u"Đặt lại lưu lượng sau 1 ngày"_s},
        {*findExact(u"vi"_s)->text(u"loginPrompt", {u"bảng điều khiển"_s}),
            u"Đăng nhập vào bảng điều khiển"_s},
        // Screens write the count straight before it, as in English.
        {u"5"_s + texts.entries(), u"5 mục"_s},
        {named(u"global"_s), u"Proxy toàn cục"_s},
        {named(u"direct"_s), u"Trực tiếp"_s},
        {named(u"expand"_s), u"Chuẩn"_s},
        {named(u"shrink"_s), u"Gọn"_s},
        {named(u"min"_s), u"Tối thiểu"_s},
        {named(u"tab"_s), u"Tab"_s},
        {named(u"list"_s), u"Danh sách"_s},
        {named(u"dashboard"_s), u"Bảng điều khiển"_s},
        {named(u"shop"_s), u"Cửa hàng"_s},
        {named(u"proxies"_s), u"Proxy"_s},
        {named(u"profiles"_s), u"Hồ sơ"_s},
        {named(u"requests"_s), u"Yêu cầu"_s},
        {named(u"connections"_s), u"Kết nối"_s},
        {named(u"resources"_s), u"Tài nguyên"_s},
        {named(u"logs"_s), u"Nhật ký"_s},
        {named(u"account"_s), u"Của tôi"_s},
        {named(u"requestsDesc"_s), u"Xem bản ghi yêu cầu gần đây"_s},
        {named(u"connectionsDesc"_s), u"Xem dữ liệu kết nối hiện tại"_s},
        {named(u"resourcesDesc"_s), u"Thông tin liên quan tài nguyên bên ngoài"_s},
        {named(u"logsDesc"_s), u"Bản ghi thu thập nhật ký"_s},
        {named(u"contentScheme"_s), u"Chủ đề nội dung"_s},
        {named(u"expressiveScheme"_s), u"Biểu cảm"_s},
        {named(u"fidelityScheme"_s), u"Độ trung thực cao"_s},
        {named(u"fruitSaladScheme"_s), u"Sắc màu"_s},
        {named(u"monochromeScheme"_s), u"Đơn sắc"_s},
        {named(u"neutralScheme"_s), u"Trung tính"_s},
        {named(u"rainbowScheme"_s), u"Cầu vồng"_s},
        {named(u"tonalSpotScheme"_s), u"Điểm nhấn tông màu"_s},
        {named(u"vibrantScheme"_s), u"Sống động"_s},
        {named(u"action_mode"_s), u"Chuyển chế độ"_s},
        {named(u"action_proxy"_s), u"Proxy hệ thống"_s},
        {named(u"action_start"_s), u"Bắt đầu/Dừng"_s},
        {named(u"action_tun"_s), u"Card mạng ảo"_s},
        {named(u"action_view"_s), u"Hiện/Ẩn"_s},
        {named(u"vi"_s), u"Tiếng Việt"_s},
        {named(u"ko"_s), u"한국어"_s},
        // The accessor's built-in text is Chinese here; the catalogue still answers.
        {texts.myTickets(), u"Phiếu hỗ trợ của tôi"_s},
        // Lacking these two, Vietnamese shows the English texts.
        {texts.leavePaymentTitle(), u"Leave payment?"_s},
        {texts.leavePaymentMessage(),
            u"The order has been created. You can continue it later from Order History."_s},
    });
}

// Every text is written with its tone marks, a rule line is "quy tắc", the landing
// proxy is the exit hop ("đích" is the destination), and a node is never "nút",
// which reads as "button".
TEST_F(LocalizationTest, VietnameseTextsReadWithTheirToneMarksAndTerms)
{
    const AppLocalizations texts = load(u"vi"_s);
    expectRows({
        {texts.addLandingProxy(), u"Thêm proxy đầu ra"_s},
        {texts.editLandingProxy(), u"Sửa proxy đầu ra"_s},
        {texts.noLandingProxyConfig(), u"Chưa có cấu hình proxy đầu ra"_s},
        {texts.landingProxyFlowTip(),
            u"Sau khi bật: Thiết bị -> node của gói đăng ký -> proxy đầu ra -> trang web đích\n"
            u"Chỉ có thể bật một proxy đầu ra tại một thời điểm"_s},
        {texts.authenticationInfo(), u"Thông tin xác thực"_s},
        {texts.clickAddToCreate(), u"Nhấn “Thêm” ở góc trên bên phải để tạo"_s},
        {texts.enable(), u"Bật"_s},
        {texts.disable(), u"Tắt"_s},
        {*findExact(u"vi"_s)->text(u"turnOn", {}), u"Bật"_s},
        {*findExact(u"vi"_s)->text(u"turnOff", {}), u"Tắt"_s},
        {texts.protocolType(), u"Loại giao thức"_s},
        {texts.serverAddress(), u"Địa chỉ máy chủ"_s},
        {texts.username(), u"Tên người dùng"_s},
        {named(u"rule"_s), u"Quy tắc"_s},
        {texts.landingProxy(), u"Proxy đầu ra"_s},
        {texts.passthroughWarning(), u"Đang bật chế độ bỏ qua. Lưu lượng sẽ không đi qua proxy đầu ra."_s},
        {texts.nodeSelect(), u"Chọn node"_s},
        {texts.updateNode(), u"Cập nhật node"_s},
        {texts.noAvailableNodes(), u"Không có node khả dụng"_s},
        {texts.overrideScriptWarningTitle(), u"Cảnh báo quan trọng"_s},
        {texts.overrideScriptWarningRisk(), u"Script sai có thể gây lỗi kết nối hoặc khiến lõi gặp sự cố!"_s},
        // An order offset against a new one, not money credited by a bank.
        {texts.orderStatus4(), u"Đã khấu trừ"_s},
        {texts.ruleName(), u"Loại quy tắc"_s},
        {u"3"_s + texts.unitDevice(), u"3 thiết bị"_s},
    });
    // No plain text may fall back to a node called "nút"; the one text function
    // that still says so is held above as it stands.
    const MessageLookup *vietnamese = findExact(u"vi"_s);
    for (const auto &entry : generated(u"vi").entries) {
        if (entry.argCount == 0) {
            const QString text = vietnamese->text(nameOf(entry), {}).value_or(QString());
            EXPECT_FALSE(text.contains(u"nút"_s, Qt::CaseInsensitive)) << nameOf(entry).toStdString();
        }
    }
}

// Vietnamese has one form for every number: 1 and 0 read like any other count.
TEST_F(LocalizationTest, VietnameseCountsHaveOneForm)
{
    const AppLocalizations texts = load(u"vi"_s);
    for (const qint64 count : {0, 1, 2, 21, 111}) {
        const QString n = QString::number(count);
        expectRows({
            {texts.minutesAgo(count), n + u" phút trước"_s},
            {texts.hoursAgo(count), n + u" giờ trước"_s},
            {texts.daysAgo(count), n + u" ngày trước"_s},
            {texts.monthsAgo(count), n + u" tháng trước"_s},
            {texts.yearsAgo(count), n + u" năm trước"_s},
            {texts.trafficResetInDays(count), u"Đặt lại lưu lượng sau "_s + n + u" ngày"_s},
        });
    }
}

// Each catalogue holds the whole vocabulary with the English argument lists, less
// the names it is meant to lack, and reads as English only where it means to: a text
// left untranslated by mistake (the override-script risk warning once was) shows up here.
TEST(RuViCatalogues, HoldTheVocabularyAndKeepEnglishOnlyWhereMeant)
{
    const QSet<QString> selfNames = {u"en"_s, u"ko"_s, u"ja"_s, u"ru"_s, u"vi"_s, u"zh_CN"_s, u"zh_TW"_s};
    struct Case {
        QString locale;
        QSet<QString> lacks, english;
    };
    const Case cases[] = {
        {u"ru"_s, {}, selfNames + QSet<QString> {u"action_tun"_s, u"tun"_s, u"url"_s, u"logcat"_s}},
        {u"vi"_s, {u"leavePaymentMessage"_s, u"leavePaymentTitle"_s},
            selfNames
                + QSet<QString> {u"dnsHijacking"_s, u"email"_s, u"fallback"_s, u"host"_s, u"internet"_s,
                    u"script"_s, u"tab"_s, u"tun"_s, u"url"_s}},
    };
    const MessageLookup *english = findExact(u"en"_s);
    ASSERT_NE(english, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.toStdString());
        const MessageLookup *catalogue = findExact(c.locale);
        ASSERT_NE(catalogue, nullptr);
        EXPECT_EQ(catalogue->localeName(), c.locale);
        EXPECT_EQ(catalogue->size(), 759 - c.lacks.size());
        QSet<QString> lacking, readingAsEnglish;
        for (const auto &entry : generated(u"en").entries) {
            const QString name = nameOf(entry);
            if (!catalogue->contains(name)) {
                lacking.insert(name);
                continue;
            }
            EXPECT_EQ(catalogue->argumentCount(name), entry.argCount) << name.toStdString();
            if (entry.argCount == 0) {
                const QString text = catalogue->text(name, {}).value_or(QString());
                EXPECT_FALSE(text.trimmed().isEmpty()) << name.toStdString();
                if (text == english->text(name, {})) {
                    readingAsEnglish.insert(name);
                }
            }
        }
        EXPECT_EQ(sortedNames(lacking), sortedNames(c.lacks));
        EXPECT_EQ(sortedNames(readingAsEnglish), sortedNames(c.english));
    }
}

} // namespace
} // namespace vantrel::i18n

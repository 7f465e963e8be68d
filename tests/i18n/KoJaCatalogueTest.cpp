#include "LocalizationFixture.h"

#include "i18n/CatalogueData.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

struct Named {
    const char16_t *name;
    QString expected;
};

// Names that screens build at run time (a page label, a mode, "action_" and a hot
// key) reach the catalogue only through the computed-name lookup.
void expectComputed(std::initializer_list<Named> rows)
{
    Localization &localization = Localization::instance();
    for (const auto &row : rows) {
        const QString name = QString::fromUtf16(row.name);
        EXPECT_EQ(localization.textForName(name), row.expected) << name.toStdString();
    }
}

QString englishText(const QString &name)
{
    return findExact(u"en"_s)->text(name, {}).value_or(QString());
}

TEST_F(LocalizationTest, KoreanTextFunctionsJoinTheirPieces)
{
    const AppLocalizations texts = load(u"ko_KR"_s);
    expectRows({
        // One form for every count: Korean has no plural categories.
        {texts.daysAgo(1), u"1일 전"_s},
        {texts.daysAgo(2), u"2일 전"_s},
        {texts.hoursAgo(3), u"3 시간 전"_s},
        {texts.minutesAgo(3), u"3분 전"_s},
        {texts.minutesAgo(0), u"0분 전"_s},
        {texts.monthsAgo(1), u"1개월 전"_s},
        {texts.yearsAgo(21), u"21년 전"_s},
        {texts.trafficResetInDays(1), u"1일 후 트래픽 재설정"_s},
        {texts.selectedCountTitle(u"4"_s), u"4 항목이 선택됨"_s},
        {texts.retryStopped(2), u"재시도 중지됨(2/5번째)"_s},
        {texts.panelCachedConfigStale(QString()), u"캐시된 클라우드 구성이 일보다 오래되었습니다"_s},
        {texts.panelCachedConfigStale(u"7"_s), u"캐시된 클라우드 구성이 7일보다 오래되었습니다"_s},
        {texts.panelSubscribeProfileUpdateFailed(u"timeout"_s), u"노드 구성 업데이트 실패: timeout"_s},
        {texts.deleteTip(u"프로필"_s), u"현재 프로필을(를) 삭제하시겠습니까?"_s},
        {texts.deleteMultipTip(u"규칙"_s), u"선택한 규칙을(를) 삭제하시겠습니까?"_s},
        {texts.details(u"트래픽"_s), u"트래픽상세정보"_s},
        {texts.portTip(u"혼합 포트"_s), u"혼합 포트는 1024에서 49151 사이여야 합니다."_s},
        {texts.urlTip(u"URL"_s), u"URL은 URL이어야 합니다."_s},
        {findExact(u"ko"_s)->text(u"loginPrompt", {u"패널"_s}).value_or(QString()), u"패널에 로그인"_s},
        // Screens put the count straight before it, so the Korean counter joins it.
        {u"12"_s + texts.entries(), u"12개 항목"_s},
        // Status 4 is a paid order whose value was credited.
        {texts.orderStatus4(), u"정산 완료"_s},
    });
}

TEST_F(LocalizationTest, KoreanLacksThePaymentSheetTextsSoTheyShowInEnglish)
{
    const AppLocalizations texts = load(u"ko"_s);
    const MessageLookup *korean = findExact(u"ko"_s);
    ASSERT_NE(korean, nullptr);
    EXPECT_EQ(korean->localeName(), u"ko"_s);
    EXPECT_EQ(korean->size(), 757);
    EXPECT_FALSE(korean->contains(u"leavePaymentTitle"));
    EXPECT_FALSE(korean->contains(u"leavePaymentMessage"));
    EXPECT_EQ(texts.leavePaymentTitle(), u"Leave payment?"_s);
    EXPECT_EQ(texts.leavePaymentMessage(),
        u"The order has been created. You can continue it later from Order History."_s);
    // Neighbouring texts of the same sheet are Korean.
    EXPECT_EQ(texts.waitingForPayment(), u"결제 대기 중..."_s);
}

TEST_F(LocalizationTest, KoreanComputedNamesFindTheirTexts)
{
    load(u"ko"_s);
    expectComputed({
        {u"direct", u"직접 연결"_s},
        {u"shrink", u"콤팩트"_s},
        {u"min", u"가장 작은"_s},
        {u"tab", u"탭 페이지"_s},
        {u"list", u"목록"_s},
        {u"shop", u"가게"_s},
        {u"requestsDesc", u"최근 요청 내역 보기"_s},
        {u"connectionsDesc", u"현재 연결 데이터 보기"_s},
        {u"resourcesDesc", u"외부 리소스에 대한 정보"_s},
        {u"logsDesc", u"로그 캡쳐 기록"_s},
        {u"fidelityScheme", u"높은 충실도"_s},
        {u"monochromeScheme", u"단색화"_s},
        {u"neutralScheme", u"중립적"_s},
        {u"vibrantScheme", u"활력"_s},
        {u"expressiveScheme", u"표현력"_s},
        {u"rainbowScheme", u"무지개"_s},
        {u"fruitSaladScheme", u"다채로운 과일"_s},
        {u"action_start", u"시작/중지"_s},
        {u"action_view", u"표시/숨기기"_s},
        {u"action_tun", u"가상 네트워크 카드"_s},
        {u"ko", u"한국어"_s},
        {u"zh_TW", u"中文繁體"_s},
    });
    // Page labels in the words Korean network tools use; a literal dictionary
    // sense ("smoke", "timber", "to ask", "will") would read as nonsense.
    expectComputed({
        {u"proxies", u"프록시"_s},
        {u"logs", u"로그"_s},
        {u"requests", u"요청"_s},
        {u"resources", u"리소스"_s},
    });
    // Likewise the other names that came from a word-for-word rendering: "agent" for
    // proxy, a car's instrument panel, "mine", the verb "to connect", a "criterion"
    // for the standard card size, and scheme names turned into ordinary words.
    expectComputed({
        {u"rule", u"규칙"_s},
        {u"global", u"글로벌"_s},
        {u"action_proxy", u"시스템 프록시"_s},
        {u"action_mode", u"모드 전환"_s},
        {u"dashboard", u"대시보드"_s},
        {u"account", u"계정"_s},
        {u"connections", u"연결"_s},
        {u"profiles", u"프로필"_s},
        {u"expand", u"표준"_s},
        {u"contentScheme", u"콘텐츠"_s},
        {u"tonalSpotScheme", u"톤 스폿"_s},
    });
}

// The label templates with the labels their callers really pass: a particle written
// as 은(는) or 이(가) fits a label ending in a vowel or a consonant, and the empty
// state puts the label before 없음, as 데이터 없음 does.
TEST_F(LocalizationTest, KoreanLabelTemplatesReadWithRealLabels)
{
    const AppLocalizations texts = load(u"ko"_s);
    expectRows({
        {texts.nullTip(texts.logs()), u"로그 없음"_s},
        {texts.nullTip(texts.profile()), u"프로필 없음"_s},
        {texts.emptyTip(texts.value()), u"값은(는) 비워 둘 수 없습니다."_s},
        {texts.emptyTip(texts.name()), u"이름은(는) 비워 둘 수 없습니다."_s},
        {texts.numberTip(texts.interval()), u"간격은(는) 숫자여야 합니다."_s},
        {texts.existsTip(texts.value()), u"이미 존재하는 값입니다."_s},
        {texts.existsTip(texts.key()), u"이미 존재하는 키입니다."_s},
        // A countdown to the automatic retry, counted as retryStopped counts.
        {texts.retryAfterSeconds(30, 2), u"30초 후 재시도(2/5번째)"_s},
        {texts.retryStopped(2), u"재시도 중지됨(2/5번째)"_s},
        {texts.autoRun(), u"자동 연결"_s},
        {texts.autoRunDesc(), u"앱을 열면 자동으로 연결합니다"_s},
        {texts.onlyStatisticsProxy(), u"프록시 트래픽만 집계"_s},
        {findExact(u"ko"_s)->text(u"confirmForceCrashCore", {}).value_or(QString()),
            u"코어를 강제로 비정상 종료시키시겠습니까?"_s},
    });
}

// Language names, the warning block and a few technical terms stay as English has
// them in both catalogues.
TEST_F(LocalizationTest, SharedRowsKeepTheEnglishText)
{
    const std::initializer_list<const char16_t *> common = {u"en", u"ja", u"ko", u"ru", u"vi", u"zh_CN",
        u"zh_TW", u"url", u"overrideScriptWarningTitle", u"overrideScriptWarningDescription",
        u"overrideScriptWarningGuidance", u"overrideScriptWarningRisk", u"overrideScriptWarningSuggestion",
        u"overrideScriptWarningSupport"};
    struct Case {
        QString locale;
        const char16_t *extra;
    };
    for (const Case &c : {Case {u"ko"_s, u"fallback"}, Case {u"ja"_s, u"action_tun"}}) {
        load(c.locale);
        QStringList names {QString::fromUtf16(c.extra)};
        for (const char16_t *name : common) {
            names << QString::fromUtf16(name);
        }
        for (const QString &name : names) {
            EXPECT_EQ(Localization::instance().textForName(name), englishText(name))
                << c.locale.toStdString() << " " << name.toStdString();
        }
    }
}

TEST_F(LocalizationTest, JapaneseTextFunctionsJoinTheirPieces)
{
    const AppLocalizations texts = load(u"ja_JP"_s);
    expectRows({
        // One form for every count, 0 and 1 included.
        {texts.daysAgo(1), u"1日前"_s},
        {texts.daysAgo(0), u"0日前"_s},
        {texts.hoursAgo(1), u"1時間前"_s},
        {texts.minutesAgo(21), u"21分前"_s},
        {texts.monthsAgo(2), u"2ヶ月前"_s},
        {texts.yearsAgo(1), u"1年前"_s},
        {texts.trafficResetInDays(1), u"1日後にトラフィックをリセット"_s},
        {texts.selectedCountTitle(u"3"_s), u"3 項目が選択されています"_s},
        {texts.retryAfterSeconds(10, 2), u"10秒後に再試行（2/5回目）"_s},
        {texts.retryStopped(5), u"再試行を停止しました（5/5回）"_s},
        {texts.panelCachedConfigStale(u"7"_s), u"キャッシュされたクラウド設定は 7 日以上前のものです"_s},
        {texts.panelSubscribeProfileUpdateFailed(u"timeout"_s), u"ノード設定の更新に失敗しました: timeout"_s},
        {texts.deleteTip(u"ルール"_s), u"現在のルールを削除してもよろしいですか？"_s},
        {texts.deleteMultipTip(u"ルール"_s), u"選択されたルールを削除してもよろしいですか？"_s},
        {texts.existsTip(u"プロファイル"_s), u"現在のプロファイルは既に存在しています"_s},
        {texts.nullTip(texts.logs()), u"まだログはありません"_s},
        {texts.details(u"トラフィック"_s), u"トラフィック詳細"_s},
        {texts.emptyTip(u"名前"_s), u"名前は空欄にできません"_s},
        {texts.numberTip(u"ポート"_s), u"ポートは数字でなければなりません"_s},
        {texts.urlTip(u"URL"_s), u"URLはURLである必要があります"_s},
        {texts.portTip(u"混合ポート"_s), u"混合ポート は 1024 から 49151 の間でなければなりません"_s},
        {findExact(u"ja"_s)->text(u"loginPrompt", {u"パネル"_s}).value_or(QString()), u"パネル にログイン"_s},
        {u"12"_s + texts.entries(), u"12 エントリ"_s},
        {texts.orderStatus4(), u"精算済み"_s},
        // Japanese has the payment-sheet texts that Korean lacks.
        {texts.leavePaymentTitle(), u"支払いを中断しますか？"_s},
    });
    EXPECT_EQ(findExact(u"ja"_s)->size(), 759);
}

TEST_F(LocalizationTest, JapaneseComputedNamesFindTheirTexts)
{
    load(u"ja"_s);
    expectComputed({
        {u"rule", u"ルール"_s},
        {u"global", u"グローバル"_s},
        {u"direct", u"ダイレクト"_s},
        {u"expand", u"標準"_s},
        {u"shrink", u"縮小"_s},
        // The smallest card size; 最小化 would be the action "minimise".
        {u"min", u"最小"_s},
        {u"tab", u"タブ"_s},
        {u"list", u"リスト"_s},
        {u"dashboard", u"ダッシュボード"_s},
        {u"shop", u"ショップ"_s},
        {u"proxies", u"プロキシ"_s},
        {u"profiles", u"プロファイル一覧"_s},
        {u"requests", u"リクエスト"_s},
        {u"connections", u"接続"_s},
        {u"resources", u"リソース"_s},
        {u"logs", u"ログ"_s},
        {u"account", u"アカウント"_s},
        {u"requestsDesc", u"最近のリクエスト記録を表示"_s},
        {u"connectionsDesc", u"現在の接続データを表示"_s},
        {u"resourcesDesc", u"外部リソース関連情報"_s},
        {u"logsDesc", u"ログキャプチャ記録"_s},
        {u"tonalSpotScheme", u"トーンスポット"_s},
        {u"fidelityScheme", u"ハイファイデリティー"_s},
        {u"monochromeScheme", u"モノクローム"_s},
        {u"neutralScheme", u"ニュートラル"_s},
        {u"vibrantScheme", u"ビブラント"_s},
        {u"expressiveScheme", u"エクスプレッシブ"_s},
        {u"contentScheme", u"コンテンツテーマ"_s},
        {u"rainbowScheme", u"レインボー"_s},
        {u"fruitSaladScheme", u"フルーツサラダ"_s},
        {u"action_start", u"開始/停止"_s},
        {u"action_view", u"表示/非表示"_s},
        {u"action_mode", u"モード切替"_s},
        {u"action_proxy", u"システムプロキシ"_s},
    });
}

// The start-up connect setting must not read like launching at system start, and
// the app is clicked, not tapped.
TEST_F(LocalizationTest, JapaneseSettingsSayWhatTheyDo)
{
    const AppLocalizations texts = load(u"ja"_s);
    expectRows({
        {texts.autoRun(), u"自動接続"_s},
        {texts.autoLaunch(), u"自動起動"_s},
        {texts.autoRunDesc(), u"アプリを開いたときに自動で接続します"_s},
        {texts.onlyStatisticsProxy(), u"プロキシのトラフィックのみ集計"_s},
        {texts.clickAddToCreate(), u"右上の追加ボタンをクリックして作成してください"_s},
    });
}

// Whatever the wording, a plain text must keep the English text's line breaks and
// hold no placeholder; blanks at the ends are allowed only where the locale says.
class CatalogueShape : public ::testing::TestWithParam<const char16_t *> { };

TEST_P(CatalogueShape, PlainTextsMirrorTheEnglishLayout)
{
    const QString locale = QString::fromUtf16(GetParam());
    const MessageLookup *catalogue = findExact(locale);
    ASSERT_NE(catalogue, nullptr);
    const CatalogueData *data = nullptr;
    for (const auto &candidate : generatedCatalogues()) {
        if (QStringView(candidate.localeName.data(), qsizetype(candidate.localeName.size())) == locale) {
            data = &candidate;
        }
    }
    ASSERT_NE(data, nullptr);
    int plain = 0;
    for (const auto &entry : data->entries) {
        const QString name = QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
        if (entry.argCount > 0) {
            continue;
        }
        ++plain;
        const QString text = catalogue->text(name, {}).value_or(QString());
        const QString english = englishText(name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_EQ(text.count(u'\n'), english.count(u'\n'));
        EXPECT_FALSE(text.contains(u'{') || text.contains(u'}'));
        // Korean joins its counter to the number; Japanese keeps the English blank.
        const bool blankEndsAllowed = locale == u"ja" && name == u"entries";
        if (!blankEndsAllowed) {
            EXPECT_EQ(text, text.trimmed());
        }
    }
    EXPECT_EQ(plain + 34, catalogue->size());
}

INSTANTIATE_TEST_SUITE_P(Locales, CatalogueShape, ::testing::Values(u"ko", u"ja"),
    [](const auto &param) { return QString::fromUtf16(param.param).toStdString(); });

} // namespace
} // namespace vantrel::i18n

#include "LocalizationFixture.h"

#include "i18n/CatalogueData.h"
#include "i18n/CatalogueRegistry.h"
#include "i18n/MessageLookup.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vantrel::i18n {
namespace {

struct Row {
    QString actual, expected;
};

void expectRows(std::initializer_list<Row> rows)
{
    for (const auto &row : rows) {
        EXPECT_EQ(row.actual, row.expected);
    }
}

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
        {texts.retryAfterSeconds(30, 2), u"30초(2/5회) 후에 다시 시도하세요."_s},
        {texts.panelCachedConfigStale(QString()), u"캐시된 클라우드 구성이 일보다 오래되었습니다"_s},
        {texts.panelCachedConfigStale(u"7"_s), u"캐시된 클라우드 구성이 7일보다 오래되었습니다"_s},
        {texts.panelSubscribeProfileUpdateFailed(u"timeout"_s), u"노드 구성 업데이트 실패: timeout"_s},
        {texts.deleteTip(u"프로필"_s), u"현재 프로필을(를) 삭제하시겠습니까?"_s},
        {texts.deleteMultipTip(u"규칙"_s), u"선택한 규칙을(를) 삭제하시겠습니까?"_s},
        {texts.existsTip(u"규칙"_s), u"규칙이(가) 현재 존재합니다."_s},
        {texts.nullTip(texts.logs()), u"없음 로그"_s},
        {texts.details(u"트래픽"_s), u"트래픽상세정보"_s},
        {texts.emptyTip(u"이름"_s), u"이름는 비워둘 수 없습니다."_s},
        {texts.numberTip(u"포트"_s), u"포트는 숫자여야 합니다."_s},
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
    EXPECT_EQ(korean->size(), 695);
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
        {u"rule", u"지능적인 전환"_s},
        {u"global", u"글로벌 에이전트"_s},
        {u"direct", u"직접 연결"_s},
        {u"expand", u"기준"_s},
        {u"shrink", u"콤팩트"_s},
        {u"min", u"가장 작은"_s},
        {u"tab", u"탭 페이지"_s},
        {u"list", u"목록"_s},
        {u"dashboard", u"계기반"_s},
        {u"shop", u"가게"_s},
        {u"profiles", u"구성"_s},
        {u"connections", u"연결하다"_s},
        {u"account", u"내 거"_s},
        {u"requestsDesc", u"최근 요청 내역 보기"_s},
        {u"connectionsDesc", u"현재 연결 데이터 보기"_s},
        {u"resourcesDesc", u"외부 리소스에 대한 정보"_s},
        {u"logsDesc", u"로그 캡쳐 기록"_s},
        {u"tonalSpotScheme", u"색조 장식"_s},
        {u"fidelityScheme", u"높은 충실도"_s},
        {u"monochromeScheme", u"단색화"_s},
        {u"neutralScheme", u"중립적"_s},
        {u"vibrantScheme", u"활력"_s},
        {u"expressiveScheme", u"표현력"_s},
        {u"contentScheme", u"콘텐츠 주제"_s},
        {u"rainbowScheme", u"무지개"_s},
        {u"fruitSaladScheme", u"다채로운 과일"_s},
        {u"action_start", u"시작/중지"_s},
        {u"action_view", u"표시/숨기기"_s},
        {u"action_mode", u"스위치 모드"_s},
        {u"action_proxy", u"시스템 에이전트"_s},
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
}

TEST_F(LocalizationTest, KoreanKeepsTheEnglishWhereItIsMeantToBeShared)
{
    load(u"ko"_s);
    for (const char16_t *name : {u"en", u"ja", u"ko", u"ru", u"vi", u"zh_CN", u"zh_TW", u"fallback", u"url",
             u"overrideScriptWarningTitle", u"overrideScriptWarningDescription",
             u"overrideScriptWarningGuidance", u"overrideScriptWarningRisk",
             u"overrideScriptWarningSuggestion", u"overrideScriptWarningSupport"}) {
        const QString key = QString::fromUtf16(name);
        EXPECT_EQ(Localization::instance().textForName(key), englishText(key)) << key.toStdString();
    }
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
    EXPECT_EQ(plain + 21, catalogue->size());
}

INSTANTIATE_TEST_SUITE_P(Locales, CatalogueShape, ::testing::Values(u"ko"),
    [](const auto &param) { return QString::fromUtf16(param.param).toStdString(); });

} // namespace
} // namespace vantrel::i18n

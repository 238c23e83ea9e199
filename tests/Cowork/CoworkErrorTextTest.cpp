#include <gtest/gtest.h>

#include <stdexcept>

#include "Cowork/CoworkErrorText.h"
#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"

namespace corvanta::cowork {
namespace {

TEST(CoworkErrorText, InvalidWorkspaceNoticeInEveryLanguage) {
    const CoworkError invalid(CoworkError::Kind::invalidWorkspace);
    const std::string zh = "剪影工作区无效或无访问权限，请重新选择文件夹以授权。";
    const std::vector<std::pair<AppLanguage, std::string>> cases = {
        {AppLanguage::en, "Vodiro workspace is invalid or inaccessible. Please reselect the folder to grant permission."},
        {AppLanguage::zh, zh},
        {AppLanguage::zhHant, text::toTraditionalChinese(zh)},
        {AppLanguage::ja, "シャドウのワークスペースが無効、またはアクセスできません。権限を付与するためにフォルダを再選択してください。"},
        {AppLanguage::ko, "섀도우 작업 공간이 유효하지 않거나 접근할 수 없습니다. 권한을 부여하려면 폴더를 다시 선택하세요."},
        {AppLanguage::es,
         "El espacio de trabajo de Sombra no es válido o no es accesible. Vuelva a seleccionar la carpeta para conceder "
         "permiso."},
    };
    for (const auto& [language, expected] : cases) EXPECT_EQ(describeCoworkError(invalid, language), expected);
    // The Traditional text really is converted (工作區, not 工作区).
    EXPECT_NE(describeCoworkError(invalid, AppLanguage::zhHant).find("區"), std::string::npos);
}

TEST(CoworkErrorText, OtherErrorsKeepTheirOwnTextAndTheCurrentLanguageIsFollowed) {
    EXPECT_EQ(describeCoworkError(CoworkError(CoworkError::Kind::emptyTask), AppLanguage::ja), "No task provided.");
    EXPECT_EQ(describeCoworkError(std::runtime_error("disk full"), AppLanguage::zh), "disk full");
    uitext::setCurrentLanguage(AppLanguage::ko);
    EXPECT_TRUE(describeCoworkError(std::make_exception_ptr(CoworkError(CoworkError::Kind::invalidWorkspace)))
                    .starts_with("섀도우"));
    uitext::setCurrentLanguage(AppLanguage::en);
    EXPECT_EQ(describeCoworkError(std::make_exception_ptr(42)), "Unknown error");
}

}  // namespace
}  // namespace corvanta::cowork

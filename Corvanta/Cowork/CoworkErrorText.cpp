#include "Cowork/CoworkErrorText.h"

#include "Cowork/CoworkShared.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"

namespace corvanta::cowork {

namespace {

constexpr const char* kInvalidWorkspaceSimplified = "剪影工作区无效或无访问权限，请重新选择文件夹以授权。";

std::string invalidWorkspaceText(AppLanguage language) {
    switch (language) {
        case AppLanguage::en:
            return CoworkError::description(CoworkError::Kind::invalidWorkspace);
        case AppLanguage::zh:
            return kInvalidWorkspaceSimplified;
        case AppLanguage::zhHant: {
            std::string converted = text::toTraditionalChinese(kInvalidWorkspaceSimplified);
            return converted.empty() ? std::string(kInvalidWorkspaceSimplified) : converted;
        }
        case AppLanguage::ja:
            return "シャドウのワークスペースが無効、またはアクセスできません。権限を付与するためにフォルダを再選択してください。";
        case AppLanguage::ko:
            return "섀도우 작업 공간이 유효하지 않거나 접근할 수 없습니다. 권한을 부여하려면 폴더를 다시 선택하세요.";
        case AppLanguage::es:
            break;
    }
    return "El espacio de trabajo de Sombra no es válido o no es accesible. Vuelva a seleccionar la carpeta para "
           "conceder permiso.";
}

}  // namespace

std::string describeCoworkError(const std::exception& error, AppLanguage language) {
    if (const auto* cowork = dynamic_cast<const CoworkError*>(&error);
        cowork != nullptr && cowork->kind() == CoworkError::Kind::invalidWorkspace) {
        return invalidWorkspaceText(language);
    }
    return error.what();
}

std::string describeCoworkError(const std::exception& error) {
    return describeCoworkError(error, uitext::currentLanguage());
}

std::string describeCoworkError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return describeCoworkError(failure);
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace corvanta::cowork

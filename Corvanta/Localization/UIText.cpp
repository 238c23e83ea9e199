#include "Localization/UIText.h"

#include <array>
#include <atomic>
#include <unordered_map>

#include "Foundation/Text.h"

namespace corvanta::uitext {

namespace {

std::atomic<AppLanguage> gCurrentLanguage{AppLanguage::en};

struct TranslationRow {
    std::string_view english;
    std::string_view japanese;
    std::string_view korean;
    std::string_view spanish;
};

// The Japanese, Korean and Spanish texts of the two-language accessors that have them.
constexpr std::array<TranslationRow, 33> kTranslationRows = {{
    {"Settings", "設定", "설정", "Configuración"},
    {"Role Management", "ロール管理", "역할 관리", "Gestión de roles"},
    {"AI Models", "AIモデル", "AI 모델", "Modelos de IA"},
    {"Providers", "プロバイダー", "제공자", "Proveedores"},
    {"History", "履歴", "기록", "Historial"},
    {"Notes", "メモ", "노트", "Notas"},
    {"Permissions", "権限", "권한", "Permisos"},
    {"Privacy & Permissions", "プライバシーと権限", "개인정보 및 권한", "Privacidad y permisos"},
    {"Search settings", "設定を検索", "설정 검색", "Buscar ajustes"},
    {"Search history", "履歴を検索", "기록 검색", "Buscar historial"},
    {"Help", "ヘルプ", "도움말", "Ayuda"},
    {"Active", "アクティブ", "활성", "Activo"},
    {"Paused", "一時停止", "일시 중지", "Pausado"},
    {"Done", "完了", "완료", "Listo"},
    {"Enabled", "有効", "활성화", "Habilitado"},
    {"Disabled", "無効", "비활성화", "Deshabilitado"},
    {"Granted", "許可済み", "허용됨", "Concedido"},
    {"Grant", "許可", "허용", "Permitir"},
    {"Language", "言語", "언어", "Idioma"},
    {"Switch language", "言語を切替", "언어 전환", "Cambiar idioma"},
    {"Hotkeys", "ホットキー", "단축키", "Atajos"},
    {"Restore Defaults", "既定に戻す", "기본값 복원", "Restaurar valores"},
    {"Enable AI", "AIを有効化", "AI 사용", "Activar IA"},
    {"Local Memory", "ローカルメモリ", "로컬 메모리", "Memoria local"},
    {"Share Improvements", "改善を共有", "개선 사항 공유", "Compartir mejoras"},
    {"Image Prompt Enhancement", "画像プロンプト強化", "이미지 프롬프트 향상", "Mejora de prompts de imagen"},
    {"Hotkeys Enabled", "ホットキー有効", "단축키 활성화", "Atajos habilitados"},
    {"Text Input", "テキスト入力", "텍스트 입력", "Entrada de texto"},
    {"Hotkeys Toggle", "ホットキー切替", "단축키 전환", "Alternar atajos"},
    {"Voice Input", "音声入力", "음성 입력", "Entrada de voz"},
    {"Voice Dictation", "音声ディクテーション", "음성 딕테이션", "Dictado por voz"},
    {"Auto Reply", "自動返信", "자동 답장", "Respuesta automática"},
    {"Interrupt", "中断", "중단", "Interrumpir"},
}};

using TranslationTable = std::unordered_map<std::string_view, const TranslationRow*>;

// Built once at the first lookup (a function-local static: thread-safe) and never changed.
const TranslationTable& translationTable() {
    static const TranslationTable table = [] {
        TranslationTable built;
        built.reserve(kTranslationRows.size());
        for (const TranslationRow& row : kTranslationRows) built.emplace(row.english, &row);
        return built;
    }();
    return table;
}

std::string traditionalFrom(std::string_view simplified) {
    std::string traditional = ::corvanta::text::toTraditionalChinese(simplified);
    return traditional.empty() ? std::string(simplified) : traditional;
}

}  // namespace

AppLanguage currentLanguage() { return gCurrentLanguage.load(std::memory_order_relaxed); }

void setCurrentLanguage(AppLanguage language) { gCurrentLanguage.store(language, std::memory_order_relaxed); }

std::optional<std::string> localizedText(std::string_view english, AppLanguage language) {
    const TranslationTable& table = translationTable();
    const auto found = table.find(english);
    if (found == table.end()) return std::nullopt;
    const TranslationRow& row = *found->second;
    switch (language) {
        case AppLanguage::ja: return std::string(row.japanese);
        case AppLanguage::ko: return std::string(row.korean);
        case AppLanguage::es: return std::string(row.spanish);
        case AppLanguage::en:
        case AppLanguage::zh:
        case AppLanguage::zhHant: break;
    }
    return std::nullopt;
}

std::vector<std::string_view> translationKeys() {
    std::vector<std::string_view> keys;
    keys.reserve(kTranslationRows.size());
    for (const TranslationRow& row : kTranslationRows) keys.push_back(row.english);
    return keys;
}

std::string resolve(std::string_view english, std::string_view simplifiedChinese, AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return std::string(english);
        case AppLanguage::zh: return std::string(simplifiedChinese);
        case AppLanguage::zhHant: return traditionalFrom(simplifiedChinese);
        case AppLanguage::ja:
        case AppLanguage::ko:
        case AppLanguage::es: break;
    }
    return localizedText(english, language).value_or(std::string(english));
}

std::string resolve(std::string_view english, std::string_view simplifiedChinese, std::string_view japanese,
                    std::string_view korean, std::string_view spanish, AppLanguage language) {
    switch (language) {
        case AppLanguage::ja: return std::string(japanese);
        case AppLanguage::ko: return std::string(korean);
        case AppLanguage::es: return std::string(spanish);
        case AppLanguage::en:
        case AppLanguage::zh:
        case AppLanguage::zhHant: break;
    }
    return resolve(english, simplifiedChinese, language);
}

std::string stepProgress(int current, int total) {
    const std::string numbers = std::to_string(current) + "/" + std::to_string(total);
    return resolve("Step " + numbers, "步骤 " + numbers, currentLanguage());
}

#define CORVANTA_UI_TEXT(name, english, chinese) \
    std::string name() { return resolve(english, chinese, currentLanguage()); }
#define CORVANTA_UI_TEXT6(name, english, chinese, japanese, korean, spanish) \
    std::string name() { return resolve(english, chinese, japanese, korean, spanish, currentLanguage()); }
#include "Localization/UITextList.h"
#undef CORVANTA_UI_TEXT
#undef CORVANTA_UI_TEXT6

const std::vector<Accessor>& allAccessors() {
    static const std::vector<Accessor> accessors = {
#define CORVANTA_UI_TEXT(name, english, chinese) Accessor{#name, english, chinese, {}, {}, {}, &name},
#define CORVANTA_UI_TEXT6(name, english, chinese, japanese, korean, spanish) \
    Accessor{#name, english, chinese, japanese, korean, spanish, &name},
#include "Localization/UITextList.h"
#undef CORVANTA_UI_TEXT
#undef CORVANTA_UI_TEXT6
    };
    return accessors;
}

}  // namespace corvanta::uitext

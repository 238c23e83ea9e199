#include "Foundation/DocumentText.h"

#include "Foundation/DocumentLibrary.h"
#include "Foundation/LoadableModule.h"
#include "Foundation/Text.h"

#include <array>
#include <cctype>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace corvanta {

namespace {

// ---- RTF ----

// Windows-1252 bytes 0x80–0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

void appendCodePoint(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t windows1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80];
    return byte;
}

const std::set<std::string_view>& ignoredDestinations() {
    static const std::set<std::string_view> names = {
        "fonttbl",   "colortbl", "stylesheet", "info",    "pict",      "header",    "headerl",   "headerr",
        "headerf",   "footer",   "footerl",    "footerr", "footerf",   "listtable", "listoverridetable",
        "revtbl",    "rsidtbl",  "generator",  "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
        "datastore", "fldinst",  "filetbl",    "object",  "mmathPr",   "pgdsctbl",  "operator",  "author",
    };
    return names;
}

class RtfReader {
public:
    explicit RtfReader(std::string_view bytes) : in_(bytes) {}

    std::string read() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                groups_.push_back(state_);
            } else if (c == '}') {
                if (!groups_.empty()) {
                    state_ = groups_.back();
                    groups_.pop_back();
                }
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                character(static_cast<unsigned char>(c));
            }
        }
        return out_;
    }

private:
    struct State {
        bool skip = false;
        int unicodeSkip = 1;
    };

    void put(char32_t cp) {
        if (state_.skip) return;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        appendCodePoint(out_, cp);
    }

    void character(unsigned char byte) { put(windows1252(byte)); }

    void control() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            symbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        std::optional<long> parameter;
        const std::size_t numberStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        if (pos_ > numberStart && std::isdigit(static_cast<unsigned char>(in_[pos_ - 1]))) {
            parameter = std::stol(std::string(in_.substr(numberStart, std::min<std::size_t>(pos_ - numberStart, 10))));
        } else {
            pos_ = numberStart;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        controlWord(word, parameter);
    }

    void symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            put(static_cast<unsigned char>(c));
            break;
        case '\'': {
            if (pos_ + 2 > in_.size()) return;
            const std::string hex(in_.substr(pos_, 2));
            pos_ += 2;
            if (std::isxdigit(static_cast<unsigned char>(hex[0])) && std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                character(static_cast<unsigned char>(std::stoi(hex, nullptr, 16)));
            }
            break;
        }
        case '~':
            put(0x00A0);
            break;
        case '_':
            put(0x2011);
            break;
        case '*':
            state_.skip = true;
            break;
        case '\n':
        case '\r':
            put('\n');
            break;
        default:
            break;
        }
    }

    void controlWord(std::string_view word, std::optional<long> parameter) {
        if (ignoredDestinations().contains(word)) {
            state_.skip = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            put('\n');
        } else if (word == "tab" || word == "cell") {
            put('\t');
        } else if (word == "uc" && parameter) {
            state_.unicodeSkip = static_cast<int>(std::max(0L, *parameter));
        } else if (word == "u" && parameter) {
            unicode(*parameter);
        } else if (const char32_t named = namedCharacter(word)) {
            put(named);
        }
    }

    void unicode(long value) {
        if (value < 0) value += 65536;
        const auto unit = static_cast<char32_t>(value);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_) {
            put(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
            highSurrogate_ = 0;
        } else {
            put(unit);
        }
        pendingSkip_ = state_.skip ? 0 : state_.unicodeSkip;
    }

    static char32_t namedCharacter(std::string_view word) {
        if (word == "emdash") return 0x2014;
        if (word == "endash") return 0x2013;
        if (word == "bullet") return 0x2022;
        if (word == "lquote") return 0x2018;
        if (word == "rquote") return 0x2019;
        if (word == "ldblquote") return 0x201C;
        if (word == "rdblquote") return 0x201D;
        return 0;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
    State state_;
    std::vector<State> groups_;
    int pendingSkip_ = 0;
    char32_t highSurrogate_ = 0;
};

}  // namespace

std::string rtfPlainText(std::string_view bytes) {
    if (!bytes.starts_with("{\\rtf")) throw std::runtime_error("The file is not an RTF document.");
    return RtfReader(bytes).read();
}

namespace {

// The readers of libcorvanta_documents.so, loaded on the first call; null when it cannot be loaded.
const DocumentLibrary* documentLibrary() {
    static const DocumentLibrary* const library = [] {
        auto* entry = reinterpret_cast<decltype(&corvanta_document_library)>(
            loadableModuleSymbol("libcorvanta_documents.so", "corvanta_document_library", "Documents"));
        return entry != nullptr ? entry() : nullptr;
    }();
    return library;
}

}  // namespace

std::string htmlPlainText(std::string_view bytes) {
    const DocumentLibrary* library = documentLibrary();
    if (library == nullptr) throw std::runtime_error("HTML documents cannot be read here: the HTML reader is missing.");
    return library->htmlPlainText(bytes);
}

std::optional<std::string> pdfPlainText(const std::filesystem::path& file, std::optional<std::size_t> maxCharacters) {
    const DocumentLibrary* library = documentLibrary();
    if (library == nullptr) return std::nullopt;
    std::function<bool(const std::string&)> enough;
    if (maxCharacters) {
        enough = [limit = *maxCharacters](const std::string& text) {
            return text::hasMoreGraphemesThan(text::trimmed(text), limit);
        };
    }
    return library->pdfPlainText(file, enough);
}

std::optional<std::string> commonMarkHtml(std::string_view markdown) {
    const DocumentLibrary* library = documentLibrary();
    return library != nullptr ? library->commonMarkHtml(markdown) : std::nullopt;
}

}  // namespace corvanta

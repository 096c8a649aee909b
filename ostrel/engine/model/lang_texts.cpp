/*
 * Finds texts by section and numeric key in a language file and falls back to the caller's
 * default, cutting either to the same length. LoadLangText goes through ProfileReadString on each
 * call, while CLangTexts loads the file's bytes once and remembers each lookup. The path for both
 * can come from ChooseLangFile, which turns the configured language code into a relative file name
 * and resolves it against the application folder.
 */
#include "lang_texts.h"

#include <array>
#include <fstream>
#include <sstream>

#include "dvr_protocol.h"
#include "utf8_cut.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/paths.h"
#include "zelvo/profile.h"

namespace zelvo::ostrel {
namespace {

// The platform reader offers 1023 characters of a 1024-character buffer, terminator
// included: at most 1022 characters of text come back.
constexpr size_t kMaxTextChars = 1022;
constexpr size_t kMaxCodeChars = 255;

// Each code is also a folder name under "Language/". The element count is written out, so a new
// code needs a higher count to compile.
constexpr std::array<std::string_view, 7> kLanguageCodes = {"ko",  "en", "ch_si", "ch_tr",
                                                            "jpn", "sp", "pt"};

}  // namespace

std::string LoadLangText(std::string_view section, int32_t key, std::string_view defaultText,
                         const std::filesystem::path& file) {
    return CutToUtf8Chars(zelvo::ProfileReadString(file, section, std::to_string(key), defaultText),
                          kMaxTextChars);
}

CLangTexts::CLangTexts(std::filesystem::path file) : m_file(std::move(file)) {
    std::error_code error;
    // The error_code overload does not throw. For a missing file or a directory, m_bRead stays
    // false and Text serves defaults.
    if (!std::filesystem::is_regular_file(m_file, error)) return;
    std::ifstream in(m_file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets failbit on `bytes`, not on `in`, so it still counts as read; a failed
    // open shows on `in`.
    m_bRead = in.good() || in.eof();
    if (m_bRead) m_bytes = std::move(bytes).str();
}

CLangTexts::CLangTexts(CLangTexts&& other) noexcept {
    *this = std::move(other);
}

CLangTexts& CLangTexts::operator=(CLangTexts&& other) noexcept {
    // Must come before the lock: on self-assignment it would take the same std::mutex twice, which
    // is undefined.
    if (this == &other) return *this;
    const std::scoped_lock lock(m_mutex, other.m_mutex);
    m_file = std::move(other.m_file);
    m_bytes = std::move(other.m_bytes);
    m_bRead = other.m_bRead;
    m_found = std::move(other.m_found);
    return *this;
}

std::string CLangTexts::Text(std::string_view section, int32_t key,
                             std::string_view defaultText) const {
    if (!m_bRead) return CutToUtf8Chars(std::string(defaultText), kMaxTextChars);
    // Held until the return, because this const method may insert into m_found and then copies the
    // text out of it.
    const std::lock_guard lock(m_mutex);
    auto& sections = m_found[key];
    auto found = sections.find(section);
    if (found == sections.end()) {
        std::string value;
        // Stays empty when the key is absent, which keeps that case apart from a present entry
        // with an empty value.
        std::optional<std::string> entry;
        if (zelvo::ProfileLookup(m_bytes, section, std::to_string(key), &value)) {
            entry = CutToUtf8Chars(value, kMaxTextChars);
        }
        found = sections.emplace(std::string(section), std::move(entry)).first;
    }
    // The default is never cached, so two calls for the same absent key with different defaults
    // each get their own.
    return found->second ? *found->second : CutToUtf8Chars(std::string(defaultText), kMaxTextChars);
}

// Plain concatenation, so appDir must end with a separator: "/a/" gives
// "/a/Language/ko/RBresource.ini", but "/a" gives "/aLanguage/...".
std::filesystem::path DefaultLangFile(const std::string& appDir) {
    return std::filesystem::path(appDir + LangFileForCode("ko"));
}

std::string ReadLanguageCode(const std::string& appDir) {
    const auto settings = zelvo::FindWithDefaults(appDir, "Config/zelvo.ini");
    return CutToUtf8Chars(zelvo::ProfileReadString(settings, "LANGUAGE", "USE", "ko"),
                          kMaxCodeChars);
}

std::string LangFileForCode(std::string_view code) {
    for (std::string_view known : kLanguageCodes) {
        if (code == known) return "Language/" + std::string(known) + "/RBresource.ini";
    }
    // The comparison is case-sensitive, so "KO" ends here with the English file.
    return "Language/en/RBresource.ini";
}

std::filesystem::path ChooseLangFile(const std::string& appDir) {
    return zelvo::FindWithDefaults(appDir, LangFileForCode(ReadLanguageCode(appDir)));
}

std::vector<std::pair<int, std::string>> LoadCaptions(std::string_view section,
                                                      std::span<const CaptionText> captions,
                                                      const std::filesystem::path& file) {
    std::vector<std::pair<int, std::string>> texts;
    texts.reserve(captions.size());
    for (const CaptionText& caption : captions)
        texts.emplace_back(caption.controlId,
                           LoadLangText(section, caption.key, caption.defaultText, file));
    return texts;
}

std::vector<std::string> SearchModeTexts(int dvrKind, const std::filesystem::path& file) {
    // The index is the search mode, so kinds with three modes use the first three entries of the
    // table.
    const size_t count = dvrKind == dvr::DVR_KIND_DVR ? std::size(kSearchModeTexts) : 3;
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i)
        texts.push_back(LoadLangText(kSectionSearchMode, kSearchModeTexts[i], file));
    return texts;
}

int ShowLangMessage(const MessageBoxFn& box, std::string_view section, int32_t key,
                    std::string_view defaultText, int flags, const CLangTexts& texts) {
    const std::string text = texts.Text(section, key, defaultText);
    return box ? box(text, std::string(), flags) : zelvo::IDCANCEL;
}

int ShowLangMessage(const MessageBoxFn& box, std::string_view section, int32_t key,
                    std::string_view defaultText, int flags,
                    const std::filesystem::path& langFile) {
    const std::string text = LoadLangText(section, key, defaultText, langFile);
    return box ? box(text, std::string(), flags) : zelvo::IDCANCEL;
}

}  // namespace zelvo::ostrel

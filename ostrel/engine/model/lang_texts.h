#pragma once
// Texts of the backup client by section and numeric key from the language file that
// the suite's Config/zelvo.ini chooses, each with a built-in English default so that
// the program runs without any language file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::ostrel {

// Section of the main window's texts: its caption.
inline constexpr char kMainWindowCaption[] = "Zelvo 2.1 Remote Backup";
inline constexpr char kSectionSearchMode[] = "SEARCH MODE";
inline constexpr char kSectionListbox[] = "LISTBOX";
inline constexpr char kSectionMessage[] = "Message";
inline constexpr char kSectionOptionDialog[] = "OPTION DIALOG";

// One text: its key in the language file and its built-in default.
struct LangText {
    int32_t key;
    const char* defaultText;
};

// Section "Message".
inline constexpr LangText kMsgUncompletedFile{105, "Uncompleted file exist. Continue this?"};
inline constexpr LangText kMsgTransferNotCompleted{
    107, "File transport is not completed. Continue this later?"};
inline constexpr LangText kMsgNoSelection{113, "A selection file does not exist."};
inline constexpr LangText kMsgNetworkDisconnected{114, "Network is disconnected"};
inline constexpr LangText kMsgConnectionFailed{115, "Connection failed! - No response"};
inline constexpr LangText kMsgNoRecordInMode{
    116, "A record information does not exist in current Search_Mode."};
// OK box, followed by the file's path on a line of its own: the target ".avi" exists
// with another size than the DVR's file, so it is neither counted nor overwritten.
inline constexpr LangText kMsgDifferentFileExists{130, "A different file of that name exists."};

// Section "SEARCH MODE", indexed by search mode 0-5 (VADA offers the first three).
inline constexpr LangText kSearchModeTexts[] = {
    {117, "Continuous"}, {118, "Motion"}, {119, "Sensor"},
    {120, "Audio"},      {121, "Aux"},    {122, "Emergency"},
};

// Section "LISTBOX", indexed by transfer row state 0-3.
inline constexpr LangText kTransferStateTexts[] = {
    {108, "Waiting"}, {109, "Transmitting"}, {112, "Completed"}, {110, "Canceled"}};

// A control's caption: the control that shows it, its key and default.
struct CaptionText {
    int controlId;
    int32_t key;
    const char* defaultText;
};

// Main window, section = the window's caption, in the order they are applied.
inline constexpr CaptionText kMainWindowCaptions[] = {
    {1010, 1010, "&Option"}, {1007, 1007, "&Transmission"}, {1008, 1008, "&Stop"},
    {1018, 1018, "&Close"},  {1022, 1022, "Search Mode"},   {1023, 1023, "Progress :"},
};

// Option dialog, section kSectionOptionDialog.
inline constexpr CaptionText kOptionDialogCaptions[] = {
    {1024, 1024, "Backup Path"},
    {1025, 1025, "Trans Speed"},
    {1010, 1010, "Change(&C)..."},
    {1026, 1026, "Min"},
    {1027, 1027, "Max"},
    {1, 1, "OK"},
    {2, 2, "Cancel"},
};

// Port dialog, section kSectionOptionDialog (its label 1032 has key 1028).
inline constexpr CaptionText kPortDialogCaptions[] = {
    {1032, 1028, "Control Port"}, {1, 1, "OK"}, {2, 2, "Cancel"}};

// The value of `key` (as "%d") in `section` of `file`, at most 1022 characters;
// `defaultText` when the file, section or key is missing; "" for a present empty entry.
std::string LoadLangText(std::string_view section, int32_t key, std::string_view defaultText,
                         const std::filesystem::path& file);
inline std::string LoadLangText(std::string_view section, const LangText& text,
                                const std::filesystem::path& file) {
    return LoadLangText(section, text.key, text.defaultText, file);
}

// The texts of one language file, read from disk once and served from memory: a job of
// many files shows a state text per row. A missing or unreadable file serves every
// default, as LoadLangText does.
class CLangTexts final {
  public:
    CLangTexts() = default;
    explicit CLangTexts(std::filesystem::path file);
    CLangTexts(CLangTexts&& other) noexcept;
    CLangTexts& operator=(CLangTexts&& other) noexcept;

    const std::filesystem::path& File() const { return m_file; }
    // What LoadLangText(section, key, defaultText, File()) gave when the file was read.
    std::string Text(std::string_view section, int32_t key, std::string_view defaultText) const;
    std::string Text(std::string_view section, const LangText& text) const {
        return Text(section, text.key, text.defaultText);
    }

  private:
    std::filesystem::path m_file;
    std::string m_bytes;  // the file's content; empty when it could not be read
    bool m_bRead = false;
    // Entries looked up so far: key -> section -> the value, or none when absent.
    mutable std::mutex m_mutex;
    mutable std::map<int32_t, std::map<std::string, std::optional<std::string>, std::less<>>>
        m_found;
};

// The language file before the suite's choice is read: appDir + "Language/ko/RBresource.ini".
std::filesystem::path DefaultLangFile(const std::string& appDir);
// Language code of appDir + "Config/zelvo.ini", section "LANGUAGE", key "USE" (at most
// 255 characters; "ko" when missing).
std::string ReadLanguageCode(const std::string& appDir);
// Relative language file of a code, compared exactly: "ko", "en", "ch_si", "ch_tr",
// "jpn", "sp", "pt"; any other code gives the English file.
std::string LangFileForCode(std::string_view code);
// The full path of the language file that the suite chooses (found case-blind). For an
// installed copy, files missing from appDir (the user's settings folder) are read from
// the shipped defaults, as is Config/zelvo.ini.
std::filesystem::path ChooseLangFile(const std::string& appDir);

// (control id, text) for each caption of `captions`, in order, read from `section`.
std::vector<std::pair<int, std::string>> LoadCaptions(std::string_view section,
                                                      std::span<const CaptionText> captions,
                                                      const std::filesystem::path& file);

// Entries of the search-mode list: six for DVR_KIND_DVR, three otherwise.
std::vector<std::string> SearchModeTexts(int dvrKind, const std::filesystem::path& file);

// Shows a message box: (text, caption, flags) -> IDOK, IDYES, IDNO or IDCANCEL.
using MessageBoxFn =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;

// The text of `section`/`key` from `langFile` in a message box with an empty caption.
// Without a box function the answer is IDCANCEL, as for a box closed unanswered.
int ShowLangMessage(const MessageBoxFn& box, std::string_view section, int32_t key,
                    std::string_view defaultText, int flags, const std::filesystem::path& langFile);
int ShowLangMessage(const MessageBoxFn& box, std::string_view section, int32_t key,
                    std::string_view defaultText, int flags, const CLangTexts& texts);
inline int ShowLangMessage(const MessageBoxFn& box, std::string_view section, const LangText& text,
                           int flags, const CLangTexts& texts) {
    return ShowLangMessage(box, section, text.key, text.defaultText, flags, texts);
}
inline int ShowLangMessage(const MessageBoxFn& box, std::string_view section, const LangText& text,
                           int flags, const std::filesystem::path& langFile) {
    return ShowLangMessage(box, section, text.key, text.defaultText, flags, langFile);
}

}  // namespace zelvo::ostrel

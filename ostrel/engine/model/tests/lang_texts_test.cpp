// Choice of the language file and reading texts from it.

#include "lang_texts.h"

#include "dvr_protocol.h"
#include "model_fixture.h"
#include "zelvo/message_box_codes.h"
#include "zelvo/paths.h"

namespace zelvo::ostrel::test {
namespace {

class LangTextsTest : public ModelTest {};

// Every text that the program reads, by section.
std::vector<std::pair<std::string, LangText>> EveryText() {
    // Gathers the tables and single message keys into one list of section, key and default. A new
    // table or message has to be added here, or the check of the shipped files passes over it.
    std::vector<std::pair<std::string, LangText>> texts;
    for (const CaptionText& c : kMainWindowCaptions)
        texts.push_back({kMainWindowCaption, {c.key, c.defaultText}});
    for (const LangText& t : kSearchModeTexts) texts.push_back({kSectionSearchMode, t});
    for (const LangText& t : kTransferStateTexts) texts.push_back({kSectionListbox, t});
    for (const LangText& t : {kMsgUncompletedFile, kMsgTransferNotCompleted, kMsgNoSelection,
                              kMsgNetworkDisconnected, kMsgConnectionFailed, kMsgNoRecordInMode})
        texts.push_back({kSectionMessage, t});
    // The spans give two arrays of possibly different length one type, so that a single loop can
    // go through both.
    for (const auto& dialog : {std::span<const CaptionText>(kOptionDialogCaptions),
                               std::span<const CaptionText>(kPortDialogCaptions)}) {
        for (const CaptionText& c : dialog)
            texts.push_back({kSectionOptionDialog, {c.key, c.defaultText}});
    }
    return texts;
}

// Uses no temporary directory: it reads the language files in ZELVO_SHARE_DIR as they are.
TEST(ShippedLanguageFiles, HoldEveryTextOfTheProgram) {
    const std::filesystem::path shipped = ZELVO_SHARE_DIR;
    // The leading control character keeps this default from matching a real text, so getting it
    // back means that the key is absent.
    constexpr char kMissing[] = "\x01missing";
    for (const char* code : {"en", "ko"}) {
        const auto file = zelvo::FindCaseBlind(shipped, LangFileForCode(code));
        // Stops here if the file is missing, as otherwise every text would be reported as well.
        ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
        for (const auto& [section, text] : EveryText()) {
            const std::string value = LoadLangText(section, text.key, kMissing, file);
            EXPECT_NE(value, kMissing) << code << " [" << section << "] " << text.key;
            // A key that is present without a value gives an empty string, not the default, so the
            // check above would let it pass.
            EXPECT_FALSE(value.empty()) << code << " [" << section << "] " << text.key;
            // The English file says what the program says without one.
            if (std::string_view(code) == "en") {
                EXPECT_EQ(value, text.defaultText) << "[" << section << "] " << text.key;
            }
        }
    }
    // The suite's settings that ship choose one of them.
    const std::string code = ReadLanguageCode(shipped.string() + "/");
    EXPECT_TRUE(std::filesystem::is_regular_file(shipped / LangFileForCode(code))) << code;
}

// With no settings file the choice falls on the Korean path, even though nothing exists there.
// Each text then comes from its built-in default, which is why the captions are English.
TEST_F(LangTextsTest, WithoutSuiteSettingsTheKoreanFileAndEnglishDefaults) {
    const auto file = ChooseLangFile(AppDir());
    EXPECT_EQ(file, std::filesystem::path(AppDir() + "Language/ko/RBresource.ini"));
    EXPECT_EQ(DefaultLangFile(AppDir()), file);
    const auto captions = LoadCaptions(kMainWindowCaption, kMainWindowCaptions, file);
    // One pair of key and text for each entry of the table, in the table's order.
    const std::vector<std::pair<int, std::string>> expected = {
        {1010, "&Option"}, {1007, "&Transmission"}, {1008, "&Stop"},
        {1018, "&Close"},  {1022, "Search Mode"},   {1023, "Progress :"}};
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(LoadLangText(kSectionMessage, kMsgConnectionFailed, file),
              "Connection failed! - No response");
}

// Only an exact match selects a language's own folder. Wrong case, an unknown code and an empty
// value all lead to "en", unlike a missing settings file, which leads to "ko".
TEST_F(LangTextsTest, CodeIsComparedExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"ko", "ko"},   {"en", "en"}, {"ch_si", "ch_si"}, {"ch_tr", "ch_tr"},
        {"jpn", "jpn"}, {"sp", "sp"}, {"pt", "pt"},       {"PT", "en"},
        {"KO", "en"},   {"de", "en"}, {"", "en"},         {"pt_BR", "en"},
    };
    for (const auto& [code, folder] : cases) {
        // Each case overwrites the same settings file, so ChooseLangFile has to read it anew on
        // every call.
        WriteFile("app/Config/zelvo.ini", std::string("[LANGUAGE]\nUSE=") + code + "\n");
        EXPECT_EQ(ChooseLangFile(AppDir()),
                  std::filesystem::path(AppDir() + "Language/" + folder + "/RBresource.ini"))
            << code;
    }
}

TEST_F(LangTextsTest, ChosenFileIsFoundWithoutRegardToCase) {
    // Directory, file name, section and key all differ in case from the usual spelling, but the
    // value is the exact code "pt".
    WriteFile("app/config/ZELVO.INI", "[language]\nuse=pt\n");
    const auto real = WriteFile("app/language/PT/rbresource.ini",
                                "[Zelvo 2.1 Remote Backup]\n1007=&Transmitir\n1008=\n");
    const auto file = ChooseLangFile(AppDir());
    // The result has the spelling found on disk, not the one built from the code.
    EXPECT_EQ(file, real);
    EXPECT_EQ(LoadLangText(kMainWindowCaption, 1007, "&Transmission", file), "&Transmitir");
    // Present but empty beats the default.
    EXPECT_EQ(LoadLangText(kMainWindowCaption, 1008, "&Stop", file), "");
    EXPECT_EQ(LoadLangText(kMainWindowCaption, 1018, "&Close", file), "&Close");
    // The section is the window caption: another section gives the defaults.
    EXPECT_EQ(LoadLangText("Zelvo 2.0 Remote Backup", 1007, "&Transmission", file),
              "&Transmission");
}

TEST_F(LangTextsTest, ReadsUtf16FilesAndCutsLongTexts) {
    std::u16string text = u"\uFEFF[Message]\r\n114=ネットワークが切断されました\r\n";
    std::string bytes;
    // Writes the low byte of each unit first. The mark U+FEFF at the front becomes the bytes FF
    // FE, which identify little-endian UTF-16.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    const auto utf16 = WriteFile("utf16.ini", bytes);
    EXPECT_EQ(LoadLangText(kSectionMessage, kMsgNetworkDisconnected, utf16),
              "ネットワークが切断されました");

    const auto longFile = WriteFile("long.ini", "[Message]\n-5=" + std::string(2000, 'z') + "\n");
    // Of 2000 characters 1022 are kept. The key is negative, which the lookup has to accept too.
    EXPECT_EQ(LoadLangText(kSectionMessage, -5, "d", longFile), std::string(1022, 'z'));
}

// The texts of a file are read once: what the file said then is what every later
// lookup gives, the same as the reader gave for each case while the file was there.
TEST_F(LangTextsTest, TextsAreReadOnceAndServedFromMemory) {
    const auto file = WriteFile("texts.ini",
                                "[LISTBOX]\n108=Esperando\n109=\n[listbox]\n112=second section\n"
                                "[Message]\n-5=" +
                                    std::string(2000, 'z') + "\n");
    struct Case {
        const char* section;
        int32_t key;
        const char* defaultText;
    };
    const Case cases[] = {
        {"LISTBOX", 108, "Waiting"},      {"listbox", 108, "Waiting"},  // section without case
        {"LISTBOX", 109, "Transmitting"},                               // present but empty
        {"LISTBOX", 112, "Completed"},  // only the first section of a name counts
        {"LISTBOX", 110, "Canceled"},     {"Message", -5, "d"},  // cut to 1022 characters
        {"Other", 108, "Waiting"},
    };
    std::vector<std::string> fromDisk;
    for (const Case& c : cases)
        fromDisk.push_back(LoadLangText(c.section, c.key, c.defaultText, file));
    // The object must be built before the file is removed, since it reads the texts on
    // construction. Everything after that has to come from memory.
    const CLangTexts texts(file);
    std::filesystem::remove(file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts.Text(cases[i].section, cases[i].key, cases[i].defaultText), fromDisk[i]);
        // Asked a second time on purpose: a lookup must not change what the next one gives.
        EXPECT_EQ(texts.Text(cases[i].section, cases[i].key, cases[i].defaultText), fromDisk[i]);
    }
    // Shows that the file was really read. Otherwise both sides could agree on nothing but
    // defaults.
    EXPECT_EQ(fromDisk[0], "Esperando");

    // The file is gone by now, so an object built from a missing file gives the defaults.
    const CLangTexts missing(file);
    EXPECT_EQ(missing.Text(kSectionListbox, kTransferStateTexts[0]), "Waiting");
}

// The file holds one translated mode, the second; the others fall back to their defaults. The kind
// decides the length of the list, three modes for DVR_KIND_VADA and six for DVR_KIND_DVR.
TEST_F(LangTextsTest, SearchModesByKind) {
    const auto file = WriteFile("modes.ini", "[SEARCH MODE]\n118=Bewegung\n");
    EXPECT_EQ(SearchModeTexts(dvr::DVR_KIND_VADA, file),
              (std::vector<std::string>{"Continuous", "Bewegung", "Sensor"}));
    EXPECT_EQ(SearchModeTexts(dvr::DVR_KIND_DVR, file),
              (std::vector<std::string>{"Continuous", "Bewegung", "Sensor", "Audio", "Aux",
                                        "Emergency"}));
}

TEST_F(LangTextsTest, MessageHasAnEmptyCaptionAndReturnsTheAnswer) {
    const auto file = WriteFile("msg.ini", "[Message]\n107=Später fortsetzen?\n");
    // The start values differ from everything expected below, so an empty caption proves that the
    // box was called with one and not that it was never called.
    std::string shownText = "unset";
    std::string shownCaption = "unset";
    int shownFlags = -1;
    auto box = [&](const std::string& text, const std::string& caption, int flags) {
        shownText = text;
        shownCaption = caption;
        shownFlags = flags;
        return zelvo::IDNO;
    };
    EXPECT_EQ(ShowLangMessage(box, kSectionMessage, kMsgTransferNotCompleted, zelvo::MB_YESNOCANCEL,
                              file),
              zelvo::IDNO);
    EXPECT_EQ(shownText, "Später fortsetzen?");
    EXPECT_EQ(shownCaption, "");
    EXPECT_EQ(shownFlags, zelvo::MB_YESNOCANCEL);
    // Without a box to show, the answer is IDCANCEL, even for MB_OK, which offers no Cancel
    // button.
    EXPECT_EQ(ShowLangMessage(nullptr, kSectionMessage, kMsgNoSelection, zelvo::MB_OK, file),
              zelvo::IDCANCEL);
}

}  // namespace
}  // namespace zelvo::ostrel::test

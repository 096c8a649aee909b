/*
 * Builds the starting inputs for the fuzz targets, so that fuzzing begins from inputs shaped like
 * real ones instead of random bytes. Small helpers turn integers, frames and argument lists into
 * raw byte strings; one function per group of targets combines them into seeds, and SeedCorpus
 * joins the groups into a single list. A seed carries the name of its target, a name of its own
 * and the input bytes. Those bytes follow the layout that the target decodes, so a change to how a
 * target reads its input needs the matching change here. Nothing is kept between calls.
 */
#include "seed_corpus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "clock_packet.h"
#include "dvr_protocol.h"
#include "file_time.h"
#include "frame_reader.h"
#include "zelvo/profile.h"

namespace zelvo::fuzz {
namespace {

using dvr::DayEntry;
using dvr::DayListLayout;
using dvr::DvrDate;
using dvr::DvrTime;
using dvr::FileEntry;
using dvr::Frame;

// The day that the engine target's session is set to (2026-01-05), as the DVR writes it.
constexpr DvrDate kDay{56, 1, 5};
// 2026-01-05 08:00:00 UTC.
constexpr int64_t kMorning = 1767600000;
// Ten minutes, 09:00:00 to 09:10:00, starting with the first file of kFiles. As a char array it
// cannot be added to a string literal; one side of such a + has to be a std::string.
constexpr char kSpan[] = "/id:3/product:DVR/sdate:20260105090000/edate:20260105091000/ch:0/evid:00";

// Copies the bytes, so a frame built inside the call expression may be a temporary: it lives until
// the copy is done. Zero bytes are kept because the length is passed along.
std::string Bytes(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A plain literal among the parts becomes a std::string up to its first NUL, so a part that holds
// zero bytes has to be passed with an explicit length.
std::string Concat(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) out += part;
    return out;
}

// Lowest byte first, whatever the byte order of the host: Le(40000, 2) is 0x9C40 and gives 40 9C.
// Higher bytes that do not fit are dropped without notice, and `bytes` must not exceed 8, the
// width of the value.
std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}

// Arguments as the options target takes them: separated by NUL bytes.
std::string NulJoined(std::initializer_list<std::string_view> args) {
    // The target starts with one argument and opens another at each NUL, so separators go between
    // arguments and none follows the last. An empty argument later in the list survives as two
    // adjacent NULs; an empty first one would vanish, since no separator is written while `out` is
    // still empty.
    std::string out;
    for (std::string_view arg : args) {
        if (!out.empty()) out += '\0';
        out += arg;
    }
    return out;
}

// --- DVR frames ------------------------------------------------------------------------

// A frame that some DVRs send on either link and that every reader must drop.
std::string Filler() {
    // A keep-alive supplies a valid header and length; replacing the 16-bit type at offset 8 is
    // enough to make it a filler.
    Frame frame = dvr::BuildKeepAlive();
    dvr::StoreLe16(frame.data() + 8, dvr::DVR_FILLER);
    return Bytes(frame);
}

// The payload counts 0, 1, 2 and so on, wrapping to 0 after 255, so a shifted or lost byte shows
// in a dump. `length` must not be negative, as it is converted to size_t.
std::string CountingBlock(uint32_t blockNumber, int length) {
    std::vector<uint8_t> payload(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return Bytes(dvr::BuildDataBlock(blockNumber, payload));
}

// Part index and last index are both 0, so this one part is a complete list. The second entry is
// the day after kDay, and the two set different masks, so days and masks that get mixed up give
// different results.
std::string DayListPart(DayListLayout layout, uint16_t type) {
    const DayEntry entries[] = {
        {kDay, {0x0000000F, 0x00000003, 0, 0x00000001, 0, 0}},
        {{56, 1, 6}, {0x00000001, 0, 0x00000002, 0, 0, 0x00000008}},
    };
    return Bytes(dvr::BuildDayListPart(layout, type, 0, 0, entries));
}

// Also a complete list in one part. An empty span is accepted and gives a list frame without
// entries, which KeshFrames uses.
std::string FileListPart(std::span<const FileEntry> entries) {
    return Bytes(dvr::BuildFileListPart(0, 0, kDay, entries));
}

// With lengths in seconds, the first file ends at 09:10:00 exactly where the second begins, and
// the last ends exactly at midnight: the two borders where a comparison is easily off by one.
constexpr FileEntry kFiles[] = {{{9, 0, 0}, 600}, {{9, 10, 0}, 300}, {{23, 59, 30}, 30}};

// The target hands every input to all of its readers, so one well-formed frame per kind is enough
// to get past the header checks of each. Some values are chosen for their size: block 70000 does
// not fit in 16 bits, and 0xC0000000 has the top bit set, so it would turn negative in a signed
// 32-bit integer.
std::vector<Seed> DvrProtocolFrames() {
    const std::string t = "fuzz_dvr_protocol_frames";
    return {
        {t, "login", Bytes(dvr::BuildLogin("admin", "secret"))},
        {t, "keepalive", Bytes(dvr::BuildKeepAlive())},
        {t, "day_list_request", Bytes(dvr::BuildDayListRequest())},
        {t, "file_list_request", Bytes(dvr::BuildFileListRequest(dvr::kModeMotion, 3, kDay))},
        {t, "transfer_start", Bytes(dvr::BuildTransferStart(7))},
        {t, "transfer_stop", Bytes(dvr::BuildTransferStop())},
        {t, "block_request", Bytes(dvr::BuildBlockRequest(70000))},
        {t, "login_reply_dvr", Bytes(dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_DVR, 16, 1))},
        {t, "login_reply_vada_wide",
         Bytes(dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_VADA, 32, dvr::kWideMaskVersion))},
        {t, "login_reply_vada_narrow",
         Bytes(dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_VADA, 8, 0x03000000))},
        {t, "day_list_dvr", DayListPart(DayListLayout::Dvr, dvr::DVR_DAY_LIST)},
        {t, "day_list_ex_vada_wide", DayListPart(DayListLayout::VadaWide, dvr::DVR_DAY_LIST_EX)},
        {t, "day_list_vada_narrow", DayListPart(DayListLayout::VadaNarrow, dvr::DVR_DAY_LIST)},
        {t, "file_list", FileListPart(kFiles)},
        {t, "file_info", Bytes(dvr::BuildFileInfo(0xC0000000u, {12, 34, 56}))},
        {t, "data_block", CountingBlock(1, 100)},
    };
}

// These are raw streams without length prefixes, as they would arrive on the socket. The target
// itself appends the zero bytes and the marker frame, so a seed may end anywhere. The second one
// makes the reader find the next frame again after stray bytes.
std::vector<Seed> TransportReadLoop() {
    const std::string t = "fuzz_ostrel_transport_readloop";
    return {
        {t, "session",
         Concat({Bytes(dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_DVR, 4, 1)),
                 DayListPart(DayListLayout::Dvr, dvr::DVR_DAY_LIST), FileListPart(kFiles),
                 Bytes(dvr::BuildFileInfo(40000, {9, 0, 0}))})},
        {t, "garbage_between_frames",
         Concat({"xx", Bytes(dvr::BuildKeepAlive()), "PJS", Filler(), "garbage",
                 Bytes(dvr::BuildFileInfo(40000, {9, 0, 0}))})},
    };
}

// The engine target: a first byte for the session (DVR kind, wide masks, automatic
// selection, channel count), then frames as [length:2][bytes].
std::string EngineInput(bool dvrKind, bool wideMasks, int channels,
                        std::initializer_list<std::string> frames) {
    // Example: DVR kind, narrow masks and 4 channels give 32 + 4 + 0 + 1 = 37. The channel count
    // has the upper five bits, so 31 is the largest that fits; automatic selection is on in all of
    // these inputs.
    std::string out(
        1, static_cast<char>((channels << 3) | (1 << 2) | (wideMasks ? 2 : 0) | (dvrKind ? 1 : 0)));
    // The prefix has 16 bits, so a frame must stay below 65536 bytes; a longer one would get a
    // wrapped length and the target would look for the next prefix in the middle of it.
    for (const std::string& frame : frames) out += Le(frame.size(), 2) + frame;
    return out;
}

std::vector<Seed> EngineFrames() {
    const std::string t = "fuzz_ostrel_engine_frames";
    return {
        {t, "dvr_day_files_and_info",
         EngineInput(true, false, 4,
                     {DayListPart(DayListLayout::Dvr, dvr::DVR_DAY_LIST), FileListPart(kFiles),
                      Bytes(dvr::BuildFileInfo(40000, {9, 0, 0}))})},
        {t, "vada_wide_day_list_ex",
         EngineInput(
             false, true, 16,
             {DayListPart(DayListLayout::VadaWide, dvr::DVR_DAY_LIST_EX), FileListPart(kFiles)})},
        {t, "vada_narrow_after_login_reply",
         EngineInput(false, false, 8,
                     {Bytes(dvr::BuildLoginReply(dvr::DVR_LOGIN_REPLY_VADA, 8, 0x03000000)),
                      DayListPart(DayListLayout::VadaNarrow, dvr::DVR_DAY_LIST)})},
    };
}

// The target reads frames until Receive returns something other than Ok and traps if a filler is
// handed out, so fillers are placed before and between good frames. "mixed" ends with at most the
// first 100 bytes of a list, to reach the end of the stream with a frame begun.
std::vector<Seed> KeshFrames() {
    const std::string t = "fuzz_kesh_frames";
    const std::string fileList = FileListPart({});
    return {
        {t, "block", CountingBlock(1, 100)},
        {t, "list", Concat({fileList, Filler(), CountingBlock(1, 100)})},
        {t, "mixed",
         Concat({"xx", Filler(), Bytes(dvr::BuildFileInfo(40000, {1, 2, 3})), "garbage",
                 CountingBlock(1, 100), fileList.substr(0, 100)})},
    };
}

// --- clock messages ----------------------------------------------------------------------

int64_t FileTimeOf(int64_t unixSeconds) {
    // The seconds are scaled before the addition because the epoch constant is already in file
    // time units.
    return zelvo::clock::kFileTimeUnixEpoch + unixSeconds * zelvo::clock::kFileTimePerSecond;
}

// The clock target: [flags][expected T1:8][arrival T4:8][answer]; bit 0 of the flags
// takes the answer's own T1 as the expected one, the rest is the smallest correction.
std::string ClockAnswer(bool ownT1, int rangeMin, int64_t serverAhead) {
    const int64_t t1 = FileTimeOf(kMorning);
    zelvo::clock::ClockBytes packet = zelvo::clock::BuildClockRequest(static_cast<uint64_t>(t1));
    const int64_t ahead = serverAhead * zelvo::clock::kFileTimePerSecond;
    // The server's times lie 1000 and 2000 units after the request and the arrival 3000 after it,
    // all but the arrival shifted by `ahead`. The delay is thus 1000 each way, and the usual NTP
    // offset ((T2 - T1) + (T3 - T4)) / 2 comes out as exactly `ahead`.
    zelvo::clock::StampServerTimes(&packet, static_cast<uint64_t>(t1 + ahead + 1000),
                                   static_cast<uint64_t>(t1 + ahead + 2000));
    // A minimum of 2 with the answer's own T1 gives 5, which the target shifts right by one to get
    // 2 back. It reads the byte as signed, so the minimum has to lie between -64 and 63.
    const auto flags = static_cast<uint8_t>((rangeMin << 1) | (ownT1 ? 1 : 0));
    // The expected T1 is 7 units off on purpose. With bit 0 set the target replaces it by the T1
    // in the answer; with the bit clear it stays, and the answer belongs to some other request.
    return Concat({std::string(1, static_cast<char>(flags)), Le(static_cast<uint64_t>(t1 + 7), 8),
                   Le(static_cast<uint64_t>(t1 + 3000), 8), Bytes(packet)});
}

// With the target's upper limit of 3600, 90 seconds either way lies inside the range, while
// "in_step" has no offset at all against a minimum of 10.
std::vector<Seed> ClockAnswers() {
    const std::string t = "fuzz_kronvel_clock_answer";
    return {
        {t, "server_ahead", ClockAnswer(true, 2, 90)},
        {t, "server_behind", ClockAnswer(true, 2, -90)},
        {t, "in_step", ClockAnswer(true, 10, 0)},
        {t, "not_our_request", ClockAnswer(false, 2, 90)},
    };
}

// --- libVantel's framing -----------------------------------------------------------------

std::string VantelMessage(std::string_view text) {
    return Bytes(vantel::FrameMessage({{text.data(), static_cast<uint32_t>(text.size())}}));
}

// The framing target: [limit = 1 + 97 * byte][piece size = 1 + byte][stream].
std::vector<Seed> VantelFrames() {
    // The bytes 0A 06 mean a limit of 1 + 97 * 10 = 971 and pieces of 7 bytes, so the 300-byte
    // message is allowed but arrives in many pieces. Two zero bytes mean a limit of 1, which "too
    // long" exceeds; they need the explicit length 2, or the string would be empty.
    const std::string t = "fuzz_vantel_frame_reader";
    return {
        {t, "three_messages",
         Concat({"\x0A\x06", VantelMessage("first"), VantelMessage(""),
                 VantelMessage(std::string(300, 't'))})},
        {t, "over_the_limit", Concat({std::string("\x00\x00", 2), VantelMessage("too long")})},
    };
}

// --- profile files -----------------------------------------------------------------------

std::string Rewritten(std::string file,
                      std::initializer_list<std::array<std::string_view, 3>> entries) {
    // Each entry is written into the result of the one before. A rewrite that fails leaves the
    // file as it was and the next entry is still tried.
    for (const auto& [section, key, value] : entries) {
        std::string out;
        if (zelvo::ProfileRewrite(file, section, key, value, &out)) file = out;
    }
    return file;
}

// The profile target: three pieces [length % 16][bytes] (section, key, value to write),
// then the file.
std::string ProfileInput(std::string_view section, std::string_view key, std::string_view value,
                         const std::string& file) {
    // The target takes the length modulo 16, so a piece may have at most 15 bytes. One of 16 would
    // be read as empty, and its bytes would be taken for the next length and piece.
    std::string out;
    for (std::string_view piece : {section, key, value}) {
        out += static_cast<char>(piece.size());
        out += piece;
    }
    return out + file;
}

// The names in "port" and in the last seed differ from the file in case or surrounding blanks,
// which the lookup has to ignore. The last file also repeats both the key and the section. Korean
// names are not printable ASCII, so for that seed the target skips the read-back check and
// compares just the other entries.
std::vector<Seed> Profiles() {
    const std::string t = "fuzz_common_profile";
    const std::string utf8 = Rewritten(
        "; Remote backup\r\n",
        {{"OPTION", "FT Speed", "10"}, {"PORT", "10.0.0.1", "6800"}, {"a", "b", "\"quoted\""}});
    const std::string korean = "\xEC\xB4\x88\xEA\xB8\xB0";  // 초기
    return {
        {t, "utf8", ProfileInput("OPTION", "FT Speed", "20", utf8)},
        {t, "utf8_bom_new_section",
         ProfileInput(korean, "Title", korean,
                      Rewritten("\xEF\xBB\xBF", {{"LANGUAGE", "Name", korean}}))},
        {t, "utf16le_bom",
         ProfileInput("port", "10.0.0.1", "6801",
                      Rewritten("\xFF\xFE", {{"PORT", "10.0.0.1", "6800"}, {"a", "b", "1"}}))},
        {t, "duplicate_and_blank_keys",
         ProfileInput("a", "b", "2", "[a]\nb=1\nb=3\n  B  =  4  \n[A]\nb=5\n")},
    };
}

// --- command lines and other texts ---------------------------------------------------------

std::vector<Seed> Texts() {
    // The digest has 64 characters, the length of a SHA-256 in hex, so the entry has the shape of
    // a real one when the target makes its SHA256SUMS lines from "files".
    QJsonObject file{{"file", "2026_01_05-09_00_00-01.avi"},
                     {"sha256", QString(64, QLatin1Char('a'))},
                     {"size", 40000},
                     {"channel", 1}};
    QJsonObject run{{"started", "2026-01-05T09:00:00Z"}, {"dvr", "Lab DVR"}, {"status", "ok"}};
    const QByteArray manifest =
        QJsonDocument(QJsonObject{{"files", QJsonArray{file}}, {"runs", QJsonArray{run}}})
            .toJson(QJsonDocument::Indented);
    // Some values matter to their target. The session ids 12 and 4 are even, because its server
    // table does not know odd ones. "bad" in "every_form" is the value that the option table's
    // check refuses. In the mounts table, \040 is the octal escape for a space, which getmntent
    // decodes.
    return {
        {"fuzz_common_command_pairs", "slashes", "/id=3 /product=DVR /port=9000 /tch=16"},
        {"fuzz_common_command_pairs", "paths",
         "/path=C:\\My Images\\a.jpg /save=/tmp/out b.jpg /mode=1"},
        {"fuzz_common_command_pairs", "spaces", "ip 10.1.2.3 port 9000 tch 16"},

        {"fuzz_ostrel_session_command_line", "full_line",
         "/id:12/product:VADA/sdate:20140707093000/edate:20140707103000/ch:1/evid:00"},
        {"fuzz_ostrel_session_command_line", "name_with_spaces",
         "/id:4/product:Lab DVR 2 /sdate:20260105090000 /edate:20260105235959 /ch:3/evid:0"},

        {"fuzz_ostrel_cli_options", "span", kSpan},
        {"fuzz_ostrel_cli_options", "options",
         NulJoined({"--resume", "no", "--backup-path", "/b", "--ft-speed=10", "--timeout", "5",
                    "--channels", "1,2,5", "--json", kSpan})},
        {"fuzz_ostrel_cli_options", "jobs",
         NulJoined({"--jobs", "nightly.jobs", "--parallel", "3", "--ft-speed", "0"})},
        {"fuzz_ostrel_cli_options", "verify", NulJoined({"--verify", "/b/Lab DVR"})},
        {"fuzz_ostrel_cli_options", "every_form",
         NulJoined({"-f", "--flag", "--value=bad", "-many", "a", "--many=", "-json", "pos",
                    "--resume", "--", "-", "", "--", "--quiet"})},

        {"fuzz_ostrel_cli_jobs", "nightly",
         "# nightly\n"
         "--last-days 1 --channels all --backup-path /srv/zelvo-backup "
         "/id:1/product:DVR/sdate:00000000000000/edate:00000000000000/ch:0/evid:00\n"
         "\n"
         "--backup-path '/srv/my backups' --channels 1,2 " +
             std::string(kSpan) +
             "\n"
             "--backup-path \"/srv/a \\\"b\\\"\" a\\ b '' " +
             kSpan + "\n"},

        {"fuzz_ostrel_cli_manifest", "manifest", manifest.toStdString()},

        {"fuzz_harbex_command_line", "export",
         "/ip=10.1.2.3 /port=9000 /user=admin /passwd=pw /name=Lab /tch=16 /st=1767603600 "
         "/et=1767607200 /dateIndex=2"},
        {"fuzz_harbex_command_line", "setup", "/setup=1 /ip=127.0.0.1 /user=admin /port=6800"},
        {"fuzz_harbex_command_line", "spaces", "ip 10.1.2.3 port 9000 tch 4 passwd -"},

        {"fuzz_harbex_mounts", "mounts",
         "/dev/sda2 / ext4 rw,relatime 0 0\n"
         "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
         "tmpfs /run tmpfs rw,nosuid,nodev,size=1620000k,mode=755 0 0\n"
         "/dev/sdb1 /media/my\\040stick vfat rw,nosuid,nodev 0 0\n"
         "/dev/sr0 /media/cd iso9660 ro,nosuid 0 0\n"
         "//nas/backup /mnt/nas cifs rw,relatime 0 0\n"
         "/dev/sdc1 /media/ro ext4 ro,relatime 0 0\n"},

        {"fuzz_pixmute_command_line", "windows_paths",
         "/path=C:\\My Images\\a.jpg /save=D:\\out\\a.jpg"},
        {"fuzz_pixmute_command_line", "unix_paths", "/path=/home/me/a.jpg /save=/tmp/out_b.jpg"},
    };
}

// --- images --------------------------------------------------------------------------------

// The image target: [depth][channels][width][height][corner a][corner b][scale][view]
// [samples], sizes taken modulo their bounds, corners offset by 32768.
std::string PixmuteImage(int depthIndex, int channels, int width, int height, int scalePercent) {
    // The target adds 1 to the channels and sizes after the modulo, hence the - 1 here. Usable
    // ranges are 1 to 4 channels and 1 to 96 for width and height; beyond them the values wrap.
    std::string out;
    out += static_cast<char>(depthIndex);
    out += static_cast<char>(channels - 1);
    out += static_cast<char>(width - 1);
    out += static_cast<char>(height - 1);
    // The offset lets negative corners be stored unsigned: 2 is written as 32770, and the target
    // subtracts 32768 again.
    for (const int coordinate : {2, 3, 12, 9})
        out += Le(static_cast<uint64_t>(coordinate) + 32768, 2);
    // Hundredths: 150 is read back as a scale of 1.5. The target takes it modulo 4000, so 4000
    // would become 0.
    out += Le(static_cast<uint64_t>(scalePercent), 2);
    out += static_cast<char>(width - 1);
    out += static_cast<char>(height - 1);
    // Two bytes per sample fill a 16-bit image exactly; an 8-bit one uses the first half, since
    // the target copies no more than the image holds. The pattern runs 0, 37, 74 up to 222, then
    // 8, and neighbouring bytes always differ, so a blur has something to change.
    for (int i = 0; i < width * height * channels * 2; ++i)
        out += static_cast<char>((i * 37) % 251);
    return out;
}

std::vector<Seed> PixmuteImages() {
    const std::string t = "fuzz_pixmute_image";
    return {
        {t, "colour_8bit", PixmuteImage(0, 3, 16, 12, 100)},
        {t, "grey_16bit_scaled", PixmuteImage(2, 1, 24, 8, 150)},
        {t, "four_channels", PixmuteImage(0, 4, 8, 8, 50)},
    };
}

}  // namespace

// A new group of seeds has to be added to this list to be part of the corpus. Seed names are
// unique only within a target ("spaces" occurs for two of them), so a seed is identified by target
// and name together.
std::vector<Seed> SeedCorpus() {
    std::vector<Seed> all;
    for (auto part : {Profiles(), DvrProtocolFrames(), TransportReadLoop(), EngineFrames(),
                      KeshFrames(), ClockAnswers(), VantelFrames(), Texts(), PixmuteImages()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace zelvo::fuzz

#pragma once
// The DVR's binary protocol: every frame that the backup client sends or accepts, and
// the frames a DVR answers with, as pure functions on byte buffers.
//
// All integers are little-endian. Every frame starts with DVR_FRAME_HEADER. Readers take
// the frame and the number of bytes available at that address; they never look past the
// smaller of that count and the frame's own length field, and they return nullopt for a
// frame that is too short for its layout or carries the wrong type or sub-code, so that
// the caller drops it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::dvr {

#pragma pack(push, 1)
struct DVR_FRAME_HEADER {
    uint32_t magic;   // "PJSP"
    uint32_t length;  // whole frame, header included
    uint16_t type;    // message type (catalogue below)
    uint16_t sub;     // request sub-code; list part bytes; data block payload length
};
#pragma pack(pop)
static_assert(sizeof(DVR_FRAME_HEADER) == 12);

using Frame = std::vector<uint8_t>;

inline constexpr uint32_t kDvrMagic = 0x50534A50;  // the bytes 'P' 'J' 'S' 'P'
inline constexpr uint32_t kFrameHeaderSize = 12;

// Message catalogue (type field).
inline constexpr uint16_t DVR_LOGIN = 1;
inline constexpr uint16_t DVR_LOGIN_REPLY_VADA = 2;
inline constexpr uint16_t DVR_KEEPALIVE = 4;
inline constexpr uint16_t DVR_FILLER = 5;  // sent by some DVRs on either link; always dropped
inline constexpr uint16_t DVR_DAY_LIST = 22;
inline constexpr uint16_t DVR_SEARCH = 23;
inline constexpr uint16_t DVR_FILE_LIST = 24;
inline constexpr uint16_t DVR_TRANSFER = 25;
inline constexpr uint16_t DVR_BLOCK_REQUEST = 26;
inline constexpr uint16_t DVR_FILE_INFO = 27;
inline constexpr uint16_t DVR_DATA_BLOCK = 28;
inline constexpr uint16_t DVR_DAY_LIST_EX = 56;
inline constexpr uint16_t DVR_LOGIN_REPLY_DVR = 105;

// Sub-codes.
inline constexpr uint16_t kSearchSubDayList = 0;
inline constexpr uint16_t kSearchSubFileList = 1;
inline constexpr uint16_t kTransferSubStart = 4;
inline constexpr uint16_t kTransferSubStop = 2;
inline constexpr uint16_t kBlockRequestSub = 1;
inline constexpr uint16_t kFileInfoSub = 4;

// Frame sizes.
inline constexpr uint32_t kLoginSize = 36;
inline constexpr uint32_t kKeepAliveSize = 12;
inline constexpr uint32_t kSearchDayListSize = 12;
inline constexpr uint32_t kSearchFileListSize = 20;
inline constexpr uint32_t kTransferStartSize = 28;
inline constexpr uint32_t kTransferStopSize = 12;
inline constexpr uint32_t kBlockRequestSize = 16;
inline constexpr uint32_t kLoginReplySize = 20;  // bytes the client reads of a login reply
inline constexpr uint32_t kFileListSize = 288;
inline constexpr uint32_t kFileInfoSize = 19;  // bytes the client reads of DVR_FILE_INFO
inline constexpr uint32_t kDataBlockHeaderSize = 16;

inline constexpr uint32_t kLoginUserField = 11;      // 10 characters and the NUL
inline constexpr uint32_t kLoginPasswordField = 13;  // 12 characters and the NUL
inline constexpr uint8_t kTransferStartConstant = 2;
inline constexpr uint16_t kDefaultBlockSize = 16384;
inline constexpr uint32_t kWideMaskVersion = 0x03010001;  // this version and later: wide masks

inline constexpr int kDayListEntries = 10;   // entries per day list part at most
inline constexpr int kFileListEntries = 30;  // entries per file list part at most
inline constexpr int kSearchModeCount = 6;
inline constexpr int kMaxChannels = 32;

// Search modes by index; on the wire a mode is the bit 1 << index.
enum SearchMode : int {
    kModeContinuous = 0,
    kModeMotion = 1,
    kModeSensor = 2,
    kModeAudio = 3,
    kModeAux = 4,
    kModeEmergency = 5,
};
constexpr uint8_t ModeBit(int modeIndex) {
    return static_cast<uint8_t>(1u << modeIndex);
}

// DVR kinds as the product of the command line and then the login reply set them
// (m_nDvrKind).
inline constexpr int DVR_KIND_VADA = 0;  // login reply type 2
inline constexpr int DVR_KIND_DVR = 1;   // login reply type 105

// --- little-endian field access -------------------------------------------------------
constexpr uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
constexpr uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
constexpr void StoreLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// --- header ---------------------------------------------------------------------------
// Fields of a frame whose first 12 bytes are present (no check of the magic).
inline uint32_t FrameLength(const uint8_t* frame) {
    return LoadLe32(frame + 4);
}
inline uint16_t FrameType(const uint8_t* frame) {
    return LoadLe16(frame + 8);
}
inline uint16_t FrameSub(const uint8_t* frame) {
    return LoadLe16(frame + 10);
}
inline uint8_t FramePartIndex(const uint8_t* frame) {
    return frame[10];
}
inline uint8_t FrameLastPart(const uint8_t* frame) {
    return frame[11];
}

// The header of a frame, or nullopt when fewer than 12 bytes are there or the magic is wrong.
std::optional<DVR_FRAME_HEADER> ReadHeader(const uint8_t* data, size_t size);

// True when the 12 bytes at `p` start a frame that a receive buffer of `capacity` bytes
// accepts: magic "PJSP" and 12 <= length < capacity.
bool IsHeaderCandidate(const uint8_t* p, uint32_t capacity);

// Offset of the first header candidate in data[0, size); when there is none, the first
// offset from which fewer than 12 bytes remain (max(size - 11, 0)), so that the bytes
// from there on are kept for the next read.
size_t FindHeader(const uint8_t* data, size_t size, uint32_t capacity);

// --- dates and times ------------------------------------------------------------------
struct DvrDate {
    uint8_t year = 0;  // year minus 1970
    uint8_t month = 0;
    uint8_t day = 0;
    bool IsValid() const { return year != 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31; }
    bool operator==(const DvrDate&) const = default;
};
struct DvrTime {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    bool IsValid() const { return hour < 24 && minute < 60 && second < 60; }
    bool operator==(const DvrTime&) const = default;
};
// The fields as the DVR sent them, for a report: "2015-13-01" (year = 1970 + the year
// byte) and "255:255:255".
std::string DvrDateText(const DvrDate& date);
std::string DvrTimeText(const DvrTime& time);

// Calendar value (seconds since 1970 UTC) of a local date and time; daylight saving is
// decided by the system. -1 when the system cannot represent it.
std::time_t LocalCalendarTime(const DvrDate& date, int hour, int minute, int second);

// --- requests (client to DVR) ---------------------------------------------------------
// Builders fill the whole frame including its length field; bytes without a value are 0.
Frame BuildLogin(std::string_view user, std::string_view password);  // texts cut to 10/12
Frame BuildKeepAlive();
Frame BuildDayListRequest();  // DVR_SEARCH sub 0
Frame BuildFileListRequest(int modeIndex, int channelNumber, const DvrDate& day);  // sub 1
Frame BuildTransferStart(uint32_t fileIndex, uint16_t blockSize = kDefaultBlockSize);
Frame BuildTransferStop();
Frame BuildBlockRequest(uint32_t blockNumber);

// Request readers, for the DVR side and for tests.
struct LoginRequest {
    std::string user;
    std::string password;
};
std::optional<LoginRequest> ReadLogin(const uint8_t* frame, size_t size);

struct SearchRequest {
    uint16_t sub = 0;     // kSearchSubDayList or kSearchSubFileList
    uint8_t modeBit = 0;  // file list only
    uint8_t channel = 0;  // 1-based; file list only
    DvrDate day;          // file list only
};
std::optional<SearchRequest> ReadSearch(const uint8_t* frame, size_t size);

struct TransferRequest {
    uint16_t sub = 0;        // kTransferSubStart or kTransferSubStop
    uint32_t fileIndex = 0;  // start only
    uint16_t blockSize = 0;  // start only
};
std::optional<TransferRequest> ReadTransfer(const uint8_t* frame, size_t size);

std::optional<uint32_t> ReadBlockRequest(const uint8_t* frame, size_t size);

// --- login reply ----------------------------------------------------------------------
enum class DayListLayout { Dvr, VadaWide, VadaNarrow };

// Layout of the day lists after a login reply of `replyType` (2 or 105) and `version`.
DayListLayout ChooseDayListLayout(uint16_t replyType, uint32_t version);
// Layout from the engine's session values (m_nDvrKind, m_bWideMasks).
DayListLayout DayListLayoutFor(int dvrKind, bool wideMasks);
// Frame length of a day list part in a layout: 164, 204 or 124.
uint32_t DayListFrameLength(DayListLayout layout);

struct LoginReply {
    uint16_t type = 0;          // DVR_LOGIN_REPLY_VADA or DVR_LOGIN_REPLY_DVR
    int dvrKind = 0;            // DVR_KIND_VADA or DVR_KIND_DVR
    uint16_t channelCount = 0;  // highest channel number
    uint32_t version = 0;
    bool wideMasks = false;  // version >= kWideMaskVersion
    DayListLayout layout = DayListLayout::Dvr;
};
std::optional<LoginReply> ReadLoginReply(const uint8_t* frame, size_t size);
Frame BuildLoginReply(uint16_t replyType, uint16_t channelCount, uint32_t version);

// --- day lists ------------------------------------------------------------------------
// One day with a channel mask (bit i = channel i+1) per search mode.
struct DayRecord {
    std::time_t day = 0;  // 05:00:00 local time of the day
    std::array<uint32_t, kSearchModeCount> masks{};
    DvrDate date;  // the DVR's own date fields, which no local-time rule can move
    bool operator==(const DayRecord&) const = default;
};
// A day entry as it travels.
struct DayEntry {
    DvrDate date;
    std::array<uint32_t, kSearchModeCount> masks{};
    bool operator==(const DayEntry&) const = default;
};
struct DayListPart {
    uint8_t partIndex = 0;
    uint8_t lastPart = 0;
    std::vector<DayEntry> entries;  // the valid entries only, in order
};
// Reads a DVR_DAY_LIST or DVR_DAY_LIST_EX part in `layout`. Invalid entries are left out;
// in a VADA layout mode 3 is read only from DVR_DAY_LIST_EX. nullopt: wrong type or frame
// shorter than the layout.
std::optional<DayListPart> ReadDayListPart(const uint8_t* frame, size_t size, DayListLayout layout);
DayRecord ToDayRecord(const DayEntry& entry);
// Builds one part; at most 10 entries are written (the rest are ignored). Masks that the
// layout cannot carry are cut to its width; mode 3 of a VADA layout goes out only in
// DVR_DAY_LIST_EX.
Frame BuildDayListPart(DayListLayout layout, uint16_t type, uint8_t partIndex, uint8_t lastPart,
                       std::span<const DayEntry> entries);

// --- file lists -----------------------------------------------------------------------
struct FileRecord {
    std::time_t start = 0;  // the listed day at the file's start time
    uint32_t duration = 0;  // seconds
    DvrTime time;           // the DVR's own start fields: a label never moves off them
    bool operator==(const FileRecord&) const = default;
};
struct FileEntry {
    DvrTime start;
    uint32_t duration = 0;
    bool operator==(const FileEntry&) const = default;
};
struct FileListPart {
    uint8_t partIndex = 0;
    uint8_t lastPart = 0;
    DvrDate day;
    std::vector<FileEntry> entries;  // empty when the day is invalid
    size_t listed = 0;               // entries the part names (at most 30), read or not
};
std::optional<FileListPart> ReadFileListPart(const uint8_t* frame, size_t size);
std::vector<FileRecord> ToFileRecords(const FileListPart& part);
// Builds one part of 288 bytes; at most 30 entries are written.
Frame BuildFileListPart(uint8_t partIndex, uint8_t lastPart, const DvrDate& day,
                        std::span<const FileEntry> entries);

// --- file info and data blocks --------------------------------------------------------
struct FileInfo {
    uint32_t size = 0;  // bytes; unsigned, files above 2 GiB are valid
    DvrTime start;
};
// nullopt when the sub-code is not 4, the size is 0 or the frame is too short.
std::optional<FileInfo> ReadFileInfo(const uint8_t* frame, size_t size);
Frame BuildFileInfo(uint32_t fileSize, const DvrTime& start);

struct DataBlock {
    uint32_t blockNumber = 0;  // from 1
    uint16_t payloadLength = 0;
    const uint8_t* payload = nullptr;  // inside the frame
};
// nullopt when the frame is not type 28, shorter than 16 bytes, or its payload length
// does not fit inside the frame's length.
std::optional<DataBlock> ReadDataBlock(const uint8_t* frame, size_t size);
// The 16 bytes that precede a payload of `payloadLength` bytes (length = 16 + payload).
std::array<uint8_t, kDataBlockHeaderSize> BuildDataBlockHeader(uint32_t blockNumber,
                                                               uint16_t payloadLength);
Frame BuildDataBlock(uint32_t blockNumber, std::span<const uint8_t> payload);

// --- block arithmetic -----------------------------------------------------------------
// Number of blocks of a file: whole blocks plus one for a remainder. 0 for an empty file.
uint32_t BlockCount(uint64_t fileSize, uint16_t blockSize);
// Payload length of block `blockNumber` (from 1): the block size, or the remainder for
// the last block (a whole block when there is none); 0 outside 1..BlockCount.
uint32_t BlockPayloadLength(uint64_t fileSize, uint16_t blockSize, uint32_t blockNumber);
// Offset in the file of the first byte of block `blockNumber` (from 1).
uint64_t BlockOffset(uint32_t blockNumber, uint16_t blockSize);

}  // namespace zelvo::dvr

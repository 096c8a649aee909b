#include "dvr_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelvo::dvr {
namespace {

// The bytes a reader may look at: what is there, but never past the frame's own length.
size_t Readable(const uint8_t* frame, size_t size) {
    // The length field is read only once a whole header is known to be there. A result of 0 makes
    // the callers' size checks fail.
    if (frame == nullptr || size < kFrameHeaderSize) return 0;
    return std::min<size_t>(size, FrameLength(frame));
}

// The readable bytes of a frame of `type` that is at least `needed` bytes long, else 0.
size_t CheckFrame(const uint8_t* frame, size_t size, uint16_t type, size_t needed) {
    const size_t readable = Readable(frame, size);
    // The size test must come first: it stops null or short input before the magic and type are
    // loaded. That works only while needed is above zero.
    if (readable < needed || LoadLe32(frame) != kDvrMagic || FrameType(frame) != type) return 0;
    return readable;
}

// Bytes that a builder does not set stay zero. The length must cover at least the twelve header
// bytes written here.
Frame NewFrame(uint32_t length, uint16_t type, uint16_t sub) {
    Frame frame(length, 0);
    StoreLe32(frame.data(), kDvrMagic);
    StoreLe32(frame.data() + 4, length);
    StoreLe16(frame.data() + 8, type);
    StoreLe16(frame.data() + 10, sub);
    return frame;
}

void PutText(uint8_t* field, size_t fieldSize, std::string_view text) {
    // One byte is held back so that the zeroed frame supplies the terminator: in a field of 11
    // bytes, a text of 20 keeps its first 10. fieldSize must not be 0, or the subtraction wraps.
    const size_t n = std::min(text.size(), fieldSize - 1);
    std::memcpy(field, text.data(), n);
}

std::string GetText(const uint8_t* field, size_t fieldSize) {
    // A field filled to its end without a zero is taken whole; the search does not run into the
    // next field.
    const auto* end = std::find(field, field + fieldSize, uint8_t{0});
    return std::string(field, end);
}

// A date takes three bytes: year, month, day. The year is counted from 1970, as LocalCalendarTime
// shows.
DvrDate GetDate(const uint8_t* p) {
    return DvrDate{p[0], p[1], p[2]};
}
void PutDate(uint8_t* p, const DvrDate& d) {
    p[0] = d.year;
    p[1] = d.month;
    p[2] = d.day;
}

// The 30 bytes between the two offsets hold ten dates of three bytes.
constexpr size_t kDayDatesOffset = 14;
constexpr size_t kDayMasksOffset = 44;

}  // namespace

// Needs only the header, so it works before the rest of a frame has arrived. The length is passed
// on unchecked; IsHeaderCandidate is the one that tests its range.
std::optional<DVR_FRAME_HEADER> ReadHeader(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kFrameHeaderSize || LoadLe32(data) != kDvrMagic)
        return std::nullopt;
    return DVR_FRAME_HEADER{kDvrMagic, FrameLength(data), FrameType(data), FrameSub(data)};
}

// The caller must guarantee a full header at p, as nothing here checks it.
bool IsHeaderCandidate(const uint8_t* p, uint32_t capacity) {
    if (LoadLe32(p) != kDvrMagic) return false;
    const uint32_t length = FrameLength(p);
    // A length equal to capacity is refused as well. The lower bound keeps out frames that claim
    // to be shorter than their own header.
    return length >= kFrameHeaderSize && length < capacity;
}

// Returns the position of the first plausible header, or else how many leading bytes cannot start
// one. With a 12-byte header and 100 bytes of garbage that is 89; the last 11 stay because they
// may be the beginning of a header still arriving. The result alone does not tell the two cases
// apart.
size_t FindHeader(const uint8_t* data, size_t size, uint32_t capacity) {
    if (size < kFrameHeaderSize) return 0;
    const size_t last = size - kFrameHeaderSize;
    // The magic is stored lowest byte first, so this is the byte a header begins with.
    static constexpr uint8_t kFirst = static_cast<uint8_t>(kDvrMagic);
    for (size_t pos = 0; pos <= last;) {
        // memchr skips long runs of garbage quickly; the result is the same as a byte walk.
        const void* hit = std::memchr(data + pos, kFirst, last - pos + 1);
        if (hit == nullptr) break;
        pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (IsHeaderCandidate(data + pos, capacity)) return pos;
        // Steps past a false match, which memchr would otherwise find again without end.
        ++pos;
    }
    return last + 1;
}

std::time_t LocalCalendarTime(const DvrDate& date, int hour, int minute, int second) {
    std::tm tm{};
    // tm_year counts from 1900 and the date's year from 1970, so year 56 becomes 126, meaning
    // 2026.
    tm.tm_year = 70 + date.year;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving applies; a fixed 0 or 1 could shift the result
    // by an hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::string DvrDateText(const DvrDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1970 + date.year, date.month, date.day);
    return text;
}

std::string DvrTimeText(const DvrTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

// --- requests -------------------------------------------------------------------------

Frame BuildLogin(std::string_view user, std::string_view password) {
    Frame frame = NewFrame(kLoginSize, DVR_LOGIN, 0);
    // Overlong names and passwords are cut by PutText without notice. ReadLogin uses the same two
    // offsets.
    PutText(frame.data() + 12, kLoginUserField, user);
    PutText(frame.data() + 23, kLoginPasswordField, password);
    return frame;
}

Frame BuildKeepAlive() {
    return NewFrame(kKeepAliveSize, DVR_KEEPALIVE, 0);
}

Frame BuildDayListRequest() {
    return NewFrame(kSearchDayListSize, DVR_SEARCH, kSearchSubDayList);
}

Frame BuildFileListRequest(int modeIndex, int channelNumber, const DvrDate& day) {
    Frame frame = NewFrame(kSearchFileListSize, DVR_SEARCH, kSearchSubFileList);
    // A mode index out of range leaves no mode bit set instead of shifting by a bad amount.
    frame[12] = (modeIndex >= 0 && modeIndex < kSearchModeCount) ? ModeBit(modeIndex) : 0;
    // Only the low byte of the channel number is sent.
    frame[13] = static_cast<uint8_t>(channelNumber);
    PutDate(frame.data() + 14, day);
    return frame;
}

Frame BuildTransferStart(uint32_t fileIndex, uint16_t blockSize) {
    // The bytes between the fields stay zero; ReadTransfer reads the index and block size from the
    // same offsets.
    Frame frame = NewFrame(kTransferStartSize, DVR_TRANSFER, kTransferSubStart);
    frame[12] = kTransferStartConstant;
    StoreLe32(frame.data() + 16, fileIndex);
    StoreLe16(frame.data() + 24, blockSize);
    return frame;
}

Frame BuildTransferStop() {
    return NewFrame(kTransferStopSize, DVR_TRANSFER, kTransferSubStop);
}

Frame BuildBlockRequest(uint32_t blockNumber) {
    Frame frame = NewFrame(kBlockRequestSize, DVR_BLOCK_REQUEST, kBlockRequestSub);
    StoreLe32(frame.data() + 12, blockNumber);
    return frame;
}

std::optional<LoginRequest> ReadLogin(const uint8_t* frame, size_t size) {
    if (CheckFrame(frame, size, DVR_LOGIN, kLoginSize) == 0) return std::nullopt;
    return LoginRequest{GetText(frame + 12, kLoginUserField),
                        GetText(frame + 23, kLoginPasswordField)};
}

std::optional<SearchRequest> ReadSearch(const uint8_t* frame, size_t size) {
    // The shorter day list size is enough to read the sub code. A file list request is then
    // checked again for its greater length before its extra fields are read.
    if (CheckFrame(frame, size, DVR_SEARCH, kSearchDayListSize) == 0) return std::nullopt;
    SearchRequest request;
    request.sub = FrameSub(frame);
    // A day list request carries nothing more, so the other fields keep their defaults.
    if (request.sub == kSearchSubDayList) return request;
    if (request.sub != kSearchSubFileList ||
        CheckFrame(frame, size, DVR_SEARCH, kSearchFileListSize) == 0)
        return std::nullopt;
    request.modeBit = frame[12];
    request.channel = frame[13];
    request.day = GetDate(frame + 14);
    return request;
}

std::optional<TransferRequest> ReadTransfer(const uint8_t* frame, size_t size) {
    // Works in two stages like ReadSearch: first the size of a stop request, then the larger one
    // if the sub code says start.
    if (CheckFrame(frame, size, DVR_TRANSFER, kTransferStopSize) == 0) return std::nullopt;
    TransferRequest request;
    request.sub = FrameSub(frame);
    if (request.sub == kTransferSubStop) return request;
    if (request.sub != kTransferSubStart ||
        CheckFrame(frame, size, DVR_TRANSFER, kTransferStartSize) == 0)
        return std::nullopt;
    request.fileIndex = LoadLe32(frame + 16);
    request.blockSize = LoadLe16(frame + 24);
    return request;
}

std::optional<uint32_t> ReadBlockRequest(const uint8_t* frame, size_t size) {
    if (CheckFrame(frame, size, DVR_BLOCK_REQUEST, kBlockRequestSize) == 0) return std::nullopt;
    return LoadLe32(frame + 12);
}

// --- login reply ----------------------------------------------------------------------

DayListLayout ChooseDayListLayout(uint16_t replyType, uint32_t version) {
    // For this reply type the version plays no part.
    if (replyType == DVR_LOGIN_REPLY_DVR) return DayListLayout::Dvr;
    return version >= kWideMaskVersion ? DayListLayout::VadaWide : DayListLayout::VadaNarrow;
}

DayListLayout DayListLayoutFor(int dvrKind, bool wideMasks) {
    if (dvrKind == DVR_KIND_DVR) return DayListLayout::Dvr;
    return wideMasks ? DayListLayout::VadaWide : DayListLayout::VadaNarrow;
}

// The lengths follow from ten entries: 44 + 10 * 12 = 164 for Dvr, 164 + 10 * 4 = 204 for
// VadaWide, and 104 + 10 * 2 = 124 for VadaNarrow. They must agree with the offsets in
// DayMaskPlace.
uint32_t DayListFrameLength(DayListLayout layout) {
    switch (layout) {
        case DayListLayout::Dvr:
            return 164;
        case DayListLayout::VadaWide:
            return 204;
        case DayListLayout::VadaNarrow:
            return 124;
    }
    // Reached only by a value outside the enumeration.
    return 164;
}

std::optional<LoginReply> ReadLoginReply(const uint8_t* frame, size_t size) {
    if (Readable(frame, size) < kLoginReplySize || LoadLe32(frame) != kDvrMagic)
        return std::nullopt;
    const uint16_t type = FrameType(frame);
    if (type != DVR_LOGIN_REPLY_VADA && type != DVR_LOGIN_REPLY_DVR) return std::nullopt;
    LoginReply reply;
    reply.type = type;
    reply.dvrKind = type == DVR_LOGIN_REPLY_DVR ? DVR_KIND_DVR : DVR_KIND_VADA;
    reply.channelCount = LoadLe16(frame + 14);
    reply.version = LoadLe32(frame + 16);
    reply.wideMasks = reply.version >= kWideMaskVersion;
    reply.layout = ChooseDayListLayout(type, reply.version);
    return reply;
}

Frame BuildLoginReply(uint16_t replyType, uint16_t channelCount, uint32_t version) {
    Frame frame = NewFrame(kLoginReplySize, replyType, 0);
    StoreLe16(frame.data() + 14, channelCount);
    StoreLe32(frame.data() + 16, version);
    return frame;
}

// --- day lists ------------------------------------------------------------------------
namespace {

// Where the mask of `mode` of entry `i` lives in a layout, and its width in bytes;
// width 0 when the layout has no such mask.
struct MaskPlace {
    size_t offset;
    int width;
};
// In the Dvr layout the masks of an entry lie together: entry 1, mode 2 is at 44 + 12 + 4 = 60.
// The Vada layouts keep modes 0 to 2 together but put mode 3 in a table of its own behind them, so
// in VadaWide entry 2, mode 3 is at 164 + 8 = 172.
MaskPlace DayMaskPlace(DayListLayout layout, size_t i, int mode) {
    const auto m = static_cast<size_t>(mode);
    switch (layout) {
        case DayListLayout::Dvr:
            return {kDayMasksOffset + 12 * i + 2 * m, 2};
        case DayListLayout::VadaWide:
            if (mode < 3) return {kDayMasksOffset + 12 * i + 4 * m, 4};
            if (mode == 3) return {164 + 4 * i, 4};
            return {0, 0};
        case DayListLayout::VadaNarrow:
            if (mode < 3) return {kDayMasksOffset + 6 * i + 2 * m, 2};
            if (mode == 3) return {104 + 2 * i, 2};
            return {0, 0};
    }
    return {0, 0};
}

// Must be asked before DayMaskPlace is used: modes without a place get offset 0 there, and reading
// or writing at it would hit the frame's magic.
bool CarriesMode(DayListLayout layout, uint16_t type, int mode) {
    if (layout == DayListLayout::Dvr) return true;
    if (mode == kModeAudio) return type == DVR_DAY_LIST_EX;
    return mode < kModeAudio;
}

}  // namespace

std::optional<DayListPart> ReadDayListPart(const uint8_t* frame, size_t size,
                                           DayListLayout layout) {
    const size_t needed = DayListFrameLength(layout);
    // Requiring the full length of the layout keeps every later offset inside the frame, whatever
    // count it claims.
    if (Readable(frame, size) < needed || LoadLe32(frame) != kDvrMagic) return std::nullopt;
    const uint16_t type = FrameType(frame);
    if (type != DVR_DAY_LIST && type != DVR_DAY_LIST_EX) return std::nullopt;

    DayListPart part;
    part.partIndex = FramePartIndex(frame);
    part.lastPart = FrameLastPart(frame);
    // The count comes from the frame and is capped at what the tables can hold; a larger one would
    // read dates out of the mask area.
    const size_t count = std::min<size_t>(LoadLe16(frame + 12), kDayListEntries);
    // In the VADA layouts an entry counts only with a recording of modes 0..2.
    const int decisiveModes = layout == DayListLayout::Dvr ? kSearchModeCount : kModeAudio;
    for (size_t i = 0; i < count; ++i) {
        DayEntry entry;
        entry.date = GetDate(frame + kDayDatesOffset + 3 * i);
        for (int mode = 0; mode < kSearchModeCount; ++mode) {
            if (!CarriesMode(layout, type, mode)) continue;
            const MaskPlace place = DayMaskPlace(layout, i, mode);
            entry.masks[mode] =
                place.width == 4 ? LoadLe32(frame + place.offset) : LoadLe16(frame + place.offset);
        }
        // With masks {0, 0, 0, 5} an entry is dropped in a Vada layout but kept in the Dvr one.
        const bool anyMask = std::any_of(entry.masks.begin(), entry.masks.begin() + decisiveModes,
                                         [](uint32_t m) { return m != 0; });
        // Skipped entries make the result shorter than the frame's count. A part left with no
        // entries is still returned, so its part numbers are not lost.
        if (entry.date.IsValid() && anyMask) part.entries.push_back(entry);
    }
    return part;
}

DayRecord ToDayRecord(const DayEntry& entry) {
    // Each record of a date gets the same moment, 05:00 local time, so the time stands for the day
    // and not for a recording's start.
    return DayRecord{LocalCalendarTime(entry.date, 5, 0, 0), entry.masks, entry.date};
}

Frame BuildDayListPart(DayListLayout layout, uint16_t type, uint8_t partIndex, uint8_t lastPart,
                       std::span<const DayEntry> entries) {
    Frame frame = NewFrame(DayListFrameLength(layout), type, 0);
    // These two bytes are the halves of the header's sub field, which NewFrame has just set to 0.
    frame[10] = partIndex;
    frame[11] = lastPart;
    // Entries beyond the table's room are left out, so a longer list has to be split into parts by
    // the caller.
    const size_t count = std::min<size_t>(entries.size(), kDayListEntries);
    StoreLe16(frame.data() + 12, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        PutDate(frame.data() + kDayDatesOffset + 3 * i, entries[i].date);
        for (int mode = 0; mode < kSearchModeCount; ++mode) {
            if (!CarriesMode(layout, type, mode)) continue;
            const MaskPlace place = DayMaskPlace(layout, i, mode);
            // A 2-byte place keeps only the low 16 bits of a mask: 0x00010001 is stored as 0x0001.
            if (place.width == 4)
                StoreLe32(frame.data() + place.offset, entries[i].masks[mode]);
            else
                StoreLe16(frame.data() + place.offset,
                          static_cast<uint16_t>(entries[i].masks[mode]));
        }
    }
    return frame;
}

// --- file lists -----------------------------------------------------------------------
namespace {
constexpr size_t kFileDayOffset = 14;
// Start times take three bytes each and durations four, in separate tables; the 90 bytes up to 168
// give room for 30 start times.
constexpr size_t kFileStartsOffset = 78;
constexpr size_t kFileDurationsOffset = 168;
}  // namespace

std::optional<FileListPart> ReadFileListPart(const uint8_t* frame, size_t size) {
    if (CheckFrame(frame, size, DVR_FILE_LIST, kFileListSize) == 0) return std::nullopt;
    FileListPart part;
    part.partIndex = FramePartIndex(frame);
    part.lastPart = FrameLastPart(frame);
    part.day = GetDate(frame + kFileDayOffset);
    part.listed = std::min<size_t>(LoadLe16(frame + 12), kFileListEntries);
    if (!part.day.IsValid()) return part;
    for (size_t i = 0; i < part.listed; ++i) {
        const uint8_t* t = frame + kFileStartsOffset + 3 * i;
        part.entries.push_back(
            FileEntry{DvrTime{t[0], t[1], t[2]}, LoadLe32(frame + kFileDurationsOffset + 4 * i)});
    }
    return part;
}

// Joins the part's single day with each start time, read as local time, and keeps the order of the
// entries.
std::vector<FileRecord> ToFileRecords(const FileListPart& part) {
    std::vector<FileRecord> records;
    records.reserve(part.entries.size());
    for (const FileEntry& e : part.entries)
        records.push_back(
            FileRecord{LocalCalendarTime(part.day, e.start.hour, e.start.minute, e.start.second),
                       e.duration, e.start});
    return records;
}

Frame BuildFileListPart(uint8_t partIndex, uint8_t lastPart, const DvrDate& day,
                        std::span<const FileEntry> entries) {
    Frame frame = NewFrame(kFileListSize, DVR_FILE_LIST, 0);
    frame[10] = partIndex;
    frame[11] = lastPart;
    // As with day lists, entries that do not fit are dropped and the stored count is the reduced
    // one.
    const size_t count = std::min<size_t>(entries.size(), kFileListEntries);
    StoreLe16(frame.data() + 12, static_cast<uint16_t>(count));
    PutDate(frame.data() + kFileDayOffset, day);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* t = frame.data() + kFileStartsOffset + 3 * i;
        t[0] = entries[i].start.hour;
        t[1] = entries[i].start.minute;
        t[2] = entries[i].start.second;
        StoreLe32(frame.data() + kFileDurationsOffset + 4 * i, entries[i].duration);
    }
    return frame;
}

// --- file info and data blocks --------------------------------------------------------

std::optional<FileInfo> ReadFileInfo(const uint8_t* frame, size_t size) {
    if (CheckFrame(frame, size, DVR_FILE_INFO, kFileInfoSize) == 0) return std::nullopt;
    if (FrameSub(frame) != kFileInfoSub) return std::nullopt;
    const uint32_t fileSize = LoadLe32(frame + 12);
    // A size of zero is treated as no file information, so callers do not have to handle a file
    // without blocks.
    if (fileSize == 0) return std::nullopt;
    return FileInfo{fileSize, DvrTime{frame[16], frame[17], frame[18]}};
}

Frame BuildFileInfo(uint32_t fileSize, const DvrTime& start) {
    Frame frame = NewFrame(20, DVR_FILE_INFO, kFileInfoSub);
    StoreLe32(frame.data() + 12, fileSize);
    frame[16] = start.hour;
    frame[17] = start.minute;
    frame[18] = start.second;
    return frame;
}

std::optional<DataBlock> ReadDataBlock(const uint8_t* frame, size_t size) {
    const size_t readable = CheckFrame(frame, size, DVR_DATA_BLOCK, kDataBlockHeaderSize);
    if (readable == 0) return std::nullopt;
    // In data blocks the header's sub field holds the payload length.
    const uint16_t payloadLength = FrameSub(frame);
    // The payload must lie within both the received bytes and the frame's own length; surplus
    // bytes behind it are tolerated.
    if (kDataBlockHeaderSize + payloadLength > readable) return std::nullopt;
    // Passes an address inside the caller's buffer, so that buffer has to outlive the use of the
    // payload.
    return DataBlock{LoadLe32(frame + 12), payloadLength, frame + kDataBlockHeaderSize};
}

// Makes the header alone, which lets a sender put it in front of payload bytes kept elsewhere.
std::array<uint8_t, kDataBlockHeaderSize> BuildDataBlockHeader(uint32_t blockNumber,
                                                               uint16_t payloadLength) {
    std::array<uint8_t, kDataBlockHeaderSize> header{};
    StoreLe32(header.data(), kDvrMagic);
    // The frame length counts the header as well as the payload.
    StoreLe32(header.data() + 4, kDataBlockHeaderSize + payloadLength);
    StoreLe16(header.data() + 8, DVR_DATA_BLOCK);
    StoreLe16(header.data() + 10, payloadLength);
    StoreLe32(header.data() + 12, blockNumber);
    return header;
}

Frame BuildDataBlock(uint32_t blockNumber, std::span<const uint8_t> payload) {
    // The length field has 16 bits: of a 70000-byte payload the first 65535 bytes are taken and
    // the rest is left out.
    const auto length = static_cast<uint16_t>(std::min<size_t>(payload.size(), 0xFFFF));
    const auto header = BuildDataBlockHeader(blockNumber, length);
    Frame frame(kDataBlockHeaderSize + length);
    std::memcpy(frame.data(), header.data(), header.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (length != 0) std::memcpy(frame.data() + kDataBlockHeaderSize, payload.data(), length);
    return frame;
}

// --- block arithmetic -----------------------------------------------------------------

uint32_t BlockCount(uint64_t fileSize, uint16_t blockSize) {
    if (blockSize == 0) return 0;
    // Rounds up without adding to fileSize, which could overflow near its maximum: 2500 bytes in
    // blocks of 1000 make 3. The count has to fit 32 bits.
    return static_cast<uint32_t>(fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0));
}

// For 2500 bytes in blocks of 1000, blocks 1 and 2 hold 1000 bytes, block 3 holds 500, and 0 or 4
// give 0. A block size of 0 yields no blocks and so returns before the remainder is taken.
uint32_t BlockPayloadLength(uint64_t fileSize, uint16_t blockSize, uint32_t blockNumber) {
    const uint32_t blocks = BlockCount(fileSize, blockSize);
    if (blockNumber == 0 || blockNumber > blocks) return 0;
    if (blockNumber < blocks) return blockSize;
    const uint64_t remainder = fileSize % blockSize;
    // A remainder of 0 means the last block is full, as with block 3 of a 3000-byte file.
    return remainder != 0 ? static_cast<uint32_t>(remainder) : blockSize;
}

uint64_t BlockOffset(uint32_t blockNumber, uint16_t blockSize) {
    // Widened before the multiplication: block 100001 at 50000 bytes starts at 5,000,000,000,
    // beyond 32 bits. Block 0 is caught first because subtracting 1 would wrap.
    return blockNumber == 0 ? 0 : static_cast<uint64_t>(blockNumber - 1) * blockSize;
}

}  // namespace zelvo::dvr

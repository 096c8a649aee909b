// Every frame reader and the list assembly on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvr_protocol.h"
#include "list_assembly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zelvo::dvr;
    // An exact-size copy, so that a read past the input is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* p = copy.data();
    (void)ReadHeader(p, size);
    (void)FindHeader(p, size, 5000);
    (void)ReadLogin(p, size);
    (void)ReadSearch(p, size);
    (void)ReadTransfer(p, size);
    (void)ReadBlockRequest(p, size);
    (void)ReadLoginReply(p, size);
    (void)ReadFileInfo(p, size);
    if (const auto block = ReadDataBlock(p, size)) {
        volatile uint8_t sink = 0;
        for (uint16_t i = 0; i < block->payloadLength; ++i) sink = sink ^ block->payload[i];
    }
    static std::vector<DayRecord> days;
    for (const DayListLayout layout :
         {DayListLayout::Dvr, DayListLayout::VadaWide, DayListLayout::VadaNarrow}) {
        if (const auto part = ReadDayListPart(p, size, layout)) {
            std::vector<DayRecord> records;
            for (const DayEntry& e : part->entries) records.push_back(ToDayRecord(e));
            static ListAssembly dayAssembly;
            if (dayAssembly.Add(days, part->partIndex, part->lastPart, records) !=
                ListPartResult::InProgress)
                days.clear();
        }
    }
    if (const auto part = ReadFileListPart(p, size)) {
        // The checked assembly never grows past 256 parts, whatever the parts say; a part
        // index of 0xFF with last index 0 asks for a new list, as a new request would.
        static ListAssembly assembly;
        static std::vector<FileRecord> checked;
        if (part->partIndex == 0xFF && part->lastPart == 0) assembly.Reset();
        (void)assembly.Add(checked, part->partIndex, part->lastPart, ToFileRecords(*part));
        if (checked.size() > size_t{256} * kFileListEntries) __builtin_trap();
    }
    return 0;
}

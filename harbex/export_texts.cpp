#include "export_texts.h"

#include <cstring>

#include "zelvo/profile.h"

namespace zelvo::harbex {
namespace {

struct KeyDefault {
    const char* key;
    const char* text;
};

constexpr KeyDefault kDefaults[] = {
    {"IDS_FILEEXPORT_TITLE", "File Export"},
    {"IDS_FE_OK", "&OK"},
    {"IDS_FE_CANCEL", "&Cancel"},
    {"IDS_FE_FILETYPE_EXE", "executable(*.exe) file"},
    {"IDS_FE_FILETYPE_AVI", "avi(*.avi) file"},
    {"IDS_FE_SELECT_ALL", "Select All"},
    {"IDS_FE_SELECT_NONE", "Unselect All"},
    {"IDS_FE_SAVEFOLDER", "Backup Drive"},
    {"IDS_FE_EXPORTTIME", "Export Time"},
    {"IDS_FE_SELECT_CHANNEL", "Select Channels"},
    {"IDS_FE_CAPACITY_DISPLAY", "Selected Size:"},
    {"IDS_FE_BTN_ESTIMATION", "Estimation"},
    {"IDS_FE_BACKUP", "&Backup"},
    {"IDS_FE_READY", "Ready"},
    {"IDS_FE_CONNECT", "DVR connected."},
    {"IDS_FE_CONNECT_FAIL", "DVR connect failed."},
    {"IDS_FE_DISCONNECT", "DVR disconnected."},
    {"IDS_FE_WRITE", "Disk Writting..."},
    {"IDS_FE_COMPLETE", "Backup Complete !!!"},
    {"IDS_FE_BACKUPCANCEL", "Backup Canceled."},
    {"IDS_FE_BACKUPERROR", "Backup Error !!!"},
    {"IDS_FE_NO_RECORDING", "No recordings on this day."},
    {"IDS_FE_MSG_SAVEFILE_DELETE", "Do you want to delete backup file ?"},
    {"IDS_FE_MSG_SAVE_CANCEL", "Saving...Are you sure to cancel?"},
    {"IDS_FE_MSG_REPLACE", "The backup file already exists.\nDo you want to replace it?"},
    {"IDS_FE_MSG_INVALID_SIZE",
     "Not enough disk capacity.\nPlease check if the disk has sufficient storage space."},
};

}  // namespace

// Returns a pointer to a string literal, valid for the whole run. An unknown key gives an empty
// string, never null, so the result can go straight into a std::string.
const char* DefaultText(const char* key) {
    for (const auto& entry : kDefaults) {
        if (std::strcmp(entry.key, key) == 0) return entry.text;
    }
    return "";
}

QString ExportTexts::Text(const char* key) const {
    return Text(key, DefaultText(key));
}

QString ExportTexts::Text(const char* key, const char* def) const {
    const std::string value = m_file.empty()
                                  ? std::string(def)
                                  : zelvo::ProfileReadString(m_file, "FILEEXPORT", key, def);
    // The cut is made after the conversion, so it counts QString characters and not UTF-8 bytes: a
    // text of 300 characters keeps its first 259.
    return QString::fromStdString(value).left(kTextBufferSize - 1);
}

}  // namespace zelvo::harbex

#pragma once
// The user-visible texts of Harbex, read from the texts file (section FILEEXPORT) each
// time they are shown; a missing file or key gives the built-in default. Each text is
// cut to 259 characters, as the tool reads it into a buffer of 260.

#include <QString>
#include <string>

namespace zelvo::harbex {

class ExportTexts final {
  public:
    ExportTexts() = default;
    explicit ExportTexts(std::string file) : m_file(std::move(file)) {}

    // The text of `key` with its default from the table of keys.
    QString Text(const char* key) const;
    // The text of `key` with an explicit default (for keys whose default depends on
    // where they are shown, such as IDS_FE_OK and IDS_FE_CANCEL).
    QString Text(const char* key, const char* def) const;

    const std::string& File() const { return m_file; }

  private:
    std::string m_file;
};

// The built-in default of `key`, empty for an unknown key.
const char* DefaultText(const char* key);

inline constexpr int kTextBufferSize = 260;

}  // namespace zelvo::harbex

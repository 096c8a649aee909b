#pragma once
// The Harbex application: single instance, command line, texts file, the binding of the
// remote-access library, and one of the two flows (remote set-up, or kind + export).

#include <memory>
#include <string>

#include "drive_list.h"
#include "export_texts.h"
#include "harbex_params.h"
#include "kesh_library.h"
#include "zelvo/single_instance.h"

namespace zelvo::harbex {

inline constexpr const char* kInstanceLockName = "Harbex_Mutex";

class CHarbexApp final {
  public:
    CHarbexApp() = default;

    // Runs the whole program for the text after the program name; returns its exit code.
    int Run(const std::string& commandLine);

    const HarbexParams& Params() const { return m_params; }
    const ExportTexts& Texts() const { return m_texts; }

  private:
    bool InitInstance(const std::string& commandLine, int* exitCode);
    void RunSetup();
    void RunExport();

    HarbexParams m_params;
    ExportTexts m_texts;
    KeshLibrary m_kesh;
    SystemDriveSource m_drives;
    zelvo::SingleInstanceLock m_lock;
};

// Usage text of --help.
std::string HarbexUsage();

}  // namespace zelvo::harbex

#pragma once
// The main window's side of the engine contract: the engine's events become the window's
// usable controls, progress texts and bar, its questions become the window's message
// boxes, and its transfer rows the list's texts, all in the words of the language file.
// The window's own services (server tree, search modes, trees) are passed on.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_view.h"
#include "lang_texts.h"

namespace zelvo::ostrel {

class COstrelDlg;

class CWindowAdapter final : public IEngineView {
  public:
    explicit CWindowAdapter(COstrelDlg& window) : m_window(window) {}

    // The language file of the texts; read once, here.
    void SetLangFile(const std::filesystem::path& file) { m_texts = CLangTexts(file); }
    // Called with each event once the window shows it (for tests and tools that watch
    // the window follow the engine).
    void SetObserver(std::function<void(const EngineEvent&)> observer) {
        m_observer = std::move(observer);
    }

    void OnEvent(const EngineEvent& event) override;
    Answer Ask(const Question& question) override;

    void ShowTransferList(const std::vector<TransferListRow>& rows) override;
    void UpdateTransferItem(int index, const TransferListRow& row) override;
    std::vector<int> SelectedTransferItems() const override;
    void MarkServerConnected(const std::string& serverName) override;
    void MarkAllServersDisconnected() override;
    std::string SelectedServerName() const override;
    void FillSearchModes(int dvrKind, int selected) override;
    void FocusCalendar() override;
    void SetChannelTreeBusy(bool busy) override;
    void RepaintChannelTree() override;
    void RepaintCalendar() override;

  private:
    void OnState(const StateChanged& changed);
    void OnProgress(const Progress& progress);

    COstrelDlg& m_window;
    CLangTexts m_texts;
    std::function<void(const EngineEvent&)> m_observer;
};

}  // namespace zelvo::ostrel

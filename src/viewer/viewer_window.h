#pragma once
// The result viewer window: ten pages of result tables over the viewer core, the run
// stepping, the search edits, history saving and CSV export. The core loads and orders; this
// window binds its widgets to the core's grid and chart models and copies the core's control
// states into its widgets after every call.
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/widgets/paint_box_g.h"
#include "support/widgets/string_grid_plus.h"
#include "viewer/core/viewer_window_model.h"
#include "viewer/core/viewer_core.h"

namespace kes {

class TViewForm : public Gtk::Window, public IViewerHost {
public:
    TViewForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TViewForm() override;
    static TViewForm* Create();
    const Glib::RefPtr<Gtk::Builder>& Builder() const { return builder_; }  // the layout's widgets

    // Set by the main window before it shows the window and loads the results.
    std::string ResultsFileName;
    std::string HistoryFileName;
    bool CompareWithHistory = false;
    std::string NameFilterText;

    // The main window's load entry: the four fields go to the core, which loads the first run.
    void ShowData(bool cycles, bool nameFilterOn, double excludeThreshold);

    TViewerCore Core;

    // The grid widget of page 0..9 and the charts (tests look at them).
    TStringGridPlusWidget* GridOfPage(std::int32_t page);
    TStringGridPlusWidget* GridWidget(const TStringGridPlus& model);
    std::int32_t ActivePage() const;

    // Where the user is asked: message boxes ("Brennick", OK), the overwrite question, and the
    // save dialogs (empty: cancelled). Tests replace them.
    std::function<void(const std::string&)> MessageHandler;
    std::function<bool(const std::string&)> AskYesNo;
    std::function<std::string(bool history)> ChooseSaveFile;

    // Fields of the window.
    std::int32_t MouseDownX = 0, MouseDownY = 0;
    std::int32_t InitialWidth = 0, MinimumHeight = 0, MinimumWidth = 0;
    std::int32_t GridClientWidth = 0, GridClientHeight = 0, GridWidthMargin = 0;

    // Handlers.
    void Aktivieren();
    void GroesseAendern();
    void Schliessen();
    void FensterWeg();
    void Tabwechsel(std::int32_t page);
    void MausKlick(TStringGridPlusWidget& grid, std::int32_t x, std::int32_t y);
    void MausLos(TStringGridPlusWidget& grid, guint button, guint state);
    void Gescrollt();
    void MinMaxRTOnOff();
    void MinMaxRTChildOnOff();
    void DetCheck();
    void HintsOnOff();
    void DoPrevious();
    void DoNext();
    void RunNr();
    void ChangeSort();
    void ChangeSortCH();
    void SaveHistory();
    void CSVExport();
    void ShowTree() override;
    void ShowneverTree();
    // The search edits: click, and a key released (Key a GDK key value).
    void SearchClicked(std::int32_t which);
    void SearchKeyReleased(std::int32_t which, guint key, guint state);
    // A key pressed there; True when the press is consumed (Ctrl with a paging key).
    bool SearchKeyPressed(guint key, guint state);

    void ShowCallGraphForRow(TStringGridPlusWidget& grid, std::int32_t row);
    bool ShowRuntimeHistory(TStringGridPlusWidget& grid, std::int32_t row);
    void SelectMethodRow(const std::string& unitName, const std::string& className, const std::string& methodName);
    // The control states of the core into the widgets, and the grids repainted.
    void SyncControls();
    void Loaded();
    // Clean ran: when it deleted the results, the call graph and never-called windows close.
    void ResultsDeleted();
    // What the last clicks opened (for tests and the call graph's hand-over).
    std::int32_t LastCallGraphRecord = 0;
    THistoryTexts LastHistoryTexts;

    // Widgets of the layout.
    Gtk::Notebook* PageControl1 = nullptr;
    Gtk::Label* RTLabel = nullptr;
    Gtk::Label* RunComment = nullptr;
    Gtk::Label* LabDetails = nullptr;
    Gtk::Entry* RunEdit = nullptr;
    Gtk::Entry* SearchUnit = nullptr;
    Gtk::Entry* SearchObject = nullptr;
    Gtk::Entry* SearchMethod = nullptr;
    Gtk::Button *PrevBut = nullptr, *NextBut = nullptr, *HistBut = nullptr, *Button1 = nullptr;
    Gtk::Button *NotCalledBut = nullptr, *TreeBut = nullptr, *SortButMax = nullptr, *SortButMaxCH = nullptr;
    Gtk::CheckButton *MinMaxBox = nullptr, *MinMaxChildBox = nullptr, *HintBox = nullptr, *DetBut = nullptr;

    // IViewerHost.
    void StatusChanged(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ProcessPendingEvents() override;
    void Wait(std::int32_t ms) override;
    void LabDetailsChanged() override;
    void ShowTimeStampWarning() override;
    void HideHistForm() override;
    void HideBTForm() override;
    bool BrowserTreeShown() override;
    // ShowTree above is also the core's call after a new run while the browser is shown.
    void ResetCallGraphHistory() override;
    void GridsRepaint() override;

protected:
    bool on_delete_event(GdkEventAny* event) override;
    void on_hide() override;
    void on_size_allocate(Gtk::Allocation& a) override;

private:
    template <class W>
    W* Widget(const char* id);
    void BuildGrids();
    void Guarded(const char* what, const std::function<void()>& f);
    void RefreshGrids();
    void Sorted();
    void ShowStatus(const std::string& text);
    void FitToWidth(std::int32_t page);
    Gtk::Entry* SearchEdit(std::int32_t which);
    TGridView DetView();
    void ApplyDetView(const TGridView& v);
    void RepaintNow(Gtk::Widget& w);

    Glib::RefPtr<Gtk::Builder> builder_;
    TTextMeasurer* measurer_ = nullptr;
    std::array<std::unique_ptr<TStringGridPlusPanel>, TViewerGrids::kPages> panels_;
    std::array<std::unique_ptr<TPaintBoxGWidget>, 5> charts_;
    std::array<Gtk::Widget*, 16> legend_{};
    std::array<Gtk::Widget*, 9> legendLabels_{};
    sigc::connection switchPage_, activeNotify_;
    bool resizing_ = false;
    bool pageKeyCtrl_ = false;  // Ctrl was down when the paging key now held was pressed
    std::array<std::int32_t, TViewerGrids::kPages> fitWidths_{};  // the client width of each grid's last fit
    std::string statusText_;  // whole, as the core gave it; the label may show it in two lines
    bool statusSized_ = false;  // the label asks for the room of statusText_
    std::int32_t lastWidth_ = 0, lastHeight_ = 0;
};

extern TViewForm* ViewForm;

}  // namespace kes

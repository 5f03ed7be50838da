#pragma once
// The call graph: one routine in the middle, its callers above and its callees below as
// procedure boxes, Back and Next through the routines shown before. The graph's logic is
// TCallGraphModel; this window binds its widgets to it and draws the lines.
//
// The viewer window opens the graph for a clicked row with ShowGraphFor(tables, record, runText)
// and calls ResetHistory() after every load (also a failed one).
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "support/grid_model.h"
#include "support/widgets/ext_shape.h"
#include "support/widgets/string_grid_plus.h"
#include "viewer/core/call_graph_model.h"

namespace kes {

// The graph's background: draws the lines, bus segments and connectors of the model under
// the labels and boxes it holds.
class TGraphPanel : public Gtk::Fixed {
public:
    TGraphPanel(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    const TCallGraphModel* Model = nullptr;
    // Labels that stand on lines: the lines stop behind their text, so it stays readable.
    std::vector<Gtk::Label*> OverLines;

protected:
    bool on_expose_event(GdkEventExpose* event) override;

private:
    void Render(const Cairo::RefPtr<Cairo::Context>& cr);
};

class TCGForm : public Gtk::Window {
public:
    TCGForm(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TCGForm() override;
    static TCGForm* Create();

    // The viewer's entry: GraphMethodCount and GraphRunText from the loaded run, PrepareGraph,
    // SetzeCaller, KritischenPfadAnzeigen, show the window.
    void ShowGraphFor(const TMessTables& tables, std::int32_t record, const std::string& runText);
    // A load of a run: both histories empty, Back and Next disabled; the contents stay.
    void ResetHistory();
    // A new run while the graph is open: the routine of that run shown in place, neither moved
    // nor raised, and the critical path refreshed when it is shown.
    void ShowNewRun(const TMessTables& tables, std::int32_t record, const std::string& runText);
    // Unit (1), class (2) and method (3) of the routine shown; empty before any.
    std::string ShownName(std::int32_t column) const;

    // The operations the viewer and the critical-path window call one by one.
    void SetTables(const TMessTables* tables);
    std::string& GraphRunText() { return model_.GraphRunText; }
    std::int32_t& GraphMethodCount() { return model_.GraphMethodCount; }
    std::int32_t CurrentRecord() const { return model_.CurrentRecord; }
    void PrepareGraph(std::int32_t r);
    void SetzeCaller(std::int32_t r);
    void CallGraphAnzeigen(std::int32_t methodIndex);
    void CallGraphAnzeigen(TExtShape& box) { CallGraphAnzeigen(box.Model.MethodIndex); }
    void KritischenPfadAnzeigen();
    void Reset();
    void SetCallGraphCaption();

    // Handlers (public so tests drive them as the user would).
    void SelectNewData(TExtShape& box, guint button);
    void MausLos(guint button);
    void Zurueck();
    void Vorwaerts();

    const TCallGraphModel& Model() const { return model_; }
    TExtShape& CallerBox(std::int32_t slot) { return *callerBoxes_[static_cast<std::size_t>(slot)]; }
    TExtShape& CalleeBox(std::int32_t slot) { return *calleeBoxes_[static_cast<std::size_t>(slot)]; }
    Gtk::Label& CallerCallLabel(std::int32_t slot) { return *callerCalls_[static_cast<std::size_t>(slot)]; }
    Gtk::Label& CallerTimeLabel(std::int32_t slot) { return *callerTimes_[static_cast<std::size_t>(slot)]; }
    Gtk::Label& CalleeCallLabel(std::int32_t slot) { return *calleeCalls_[static_cast<std::size_t>(slot)]; }
    Gtk::Label& CalleeTimeLabel(std::int32_t slot) { return *calleeTimes_[static_cast<std::size_t>(slot)]; }
    Gtk::Label* OtherCallers = nullptr;
    Gtk::Label* OthersCalled = nullptr;
    Gtk::Label* RekuKenn = nullptr;
    Gtk::Button* BackBut = nullptr;
    Gtk::Button* NextBut = nullptr;
    TStringGridPlus GridModel{kGridMaxCols, 2};
    TStringGridPlusWidget* StringGridPlus1 = nullptr;

protected:
    bool on_delete_event(GdkEventAny* e) override;
    void on_hide() override;

private:
    void Erzeugen();
    void Fill(const TMessTables& tables, std::int32_t record, const std::string& runText);
    void ShowModel();
    void RaisePath();
    void BuildSide(bool callerSide);
    void KeepNotesClear(const Glib::RefPtr<Gtk::Builder>& builder);

    TCallGraphModel model_;
    // A summary grows left up to these: past the callers' title above, past Next below.
    std::int32_t summaryLeftLimit_[2] = {304 + 130, 400 + 75 + 6};
    bool placed_ = false;  // moved to its first position
    TGraphPanel* panel_ = nullptr;
    // Declared after GridModel so it goes first: the widget lets go of its model when freed.
    std::unique_ptr<TStringGridPlusWidget> grid_;
    std::array<std::unique_ptr<TExtShape>, kGraphSlots> callerBoxes_, calleeBoxes_;
    std::array<std::unique_ptr<Gtk::Label>, kGraphSlots> callerCalls_, callerTimes_, calleeCalls_, calleeTimes_;
};

extern TCGForm* CGForm;

}  // namespace kes
